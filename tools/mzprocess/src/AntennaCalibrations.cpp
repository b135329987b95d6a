/*
 * Turns antenna type names into calibration text for a processing engine. A type is looked up in
 * an ordered list of databases, and the resulting pairs of name and entry text are handed to the
 * writer, which puts them into one antennas.pcv in the run's folder. The writer also rewrites the
 * caller's type strings in place, so it has to run before those strings go into an engine's input.
 * A separate check searches calibration files directly and touches neither the databases nor the
 * run's folder.
 */
#include "AntennaCalibrations.h"

#include "core/ProgramDatabase.h"
#include "core/TextRoutines.h"
#include "utils/Text.h"
#include "gnss/Antenna.h"
#include "gnss/files/Antex.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/NgsAntinfo.h"
#include "platform/ShellFolders.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;
using namespace qvx;

namespace mzp {

// On success `a` is left holding the antenna that matched, and the caller reads its name and text
// from there.
bool FindCalibration(TXNV_Database* param, const std::string& type, TQVX_Antenna& a) {
    std::vector<std::string> names{text::Trim(type)};
    if (names[0].empty()) return false;
    if (const std::string columns = gnss::files::AntennaTypeColumns(type); columns != names[0]) names.push_back(columns);
    for (const std::string& n : names) {
        a.LoadByID(n);
        if (a.TypeNotFound) continue;
        const int kind = a.CalibrType ? 1 : 0;
        // A name that is found still does not count when it has no calibration of its kind and its
        // three L1 offsets are all zero; the next name is tried.
        if (a.HasCalibration(kind, 0) || a.UpL1() != 0 || a.NorthL1() != 0 || a.EastL1() != 0) return true;
    }
    return false;
}

// The order of params is the priority, and null entries are skipped. The Id returned is the
// database's name, which can differ from the type asked for.
Calibration LookUpCalibration(const std::vector<TXNV_Database*>& params, const std::string& type) {
    for (TXNV_Database* param : params) {
        if (!param) continue;
        TQVX_Antenna a(param);
        if (!FindCalibration(param, type, a)) continue;
        // The engine's options file ends a value at '#'.
        if (a.ID.find('#') != std::string::npos) return {};
        // The engine matches a type against the whole first line: no description there.
        a.Comment.clear();
        return {a.ID, a.CalibrationText()};
    }
    return {};
}

bool CalibrationFilesHold(const std::vector<std::string>& paths, const std::string& type) {
    std::vector<std::string> all = paths;
    for (const char* name : {"igs05.atx", "ngs_abs.pcv"}) all.push_back((platform::ProgramDir() / "Antennas" / name).string());
    for (const std::string& path : all) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {}), error;
        // The bytes 1f 8b open a gzip file. One that fails to unpack is skipped, and the search
        // goes on.
        if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1f && static_cast<unsigned char>(text[1]) == 0x8b) {
            std::string plain;
            if (!gnss::files::Gunzip(text, plain, error, path)) continue;
            text = std::move(plain);
        }
        const auto kind = gnss::files::KindOfText(text).Kind;
        if (kind == gnss::files::TextKind::Antex) {
            gnss::files::Antex antex;
            if (gnss::files::ParseAntex(text, antex, error) && antex.Receiver(type)) return true;
        } else if (path.ends_with(".pcv")) {
            gnss::files::Antex one;
            if (gnss::files::AddNgsReceiverEntry(text, type, one, error)) return true;
        }
    }
    return false;
}

// found runs parallel to types, so found[k] must exist for each type. A calibrated type becomes
// its database name, and one without a calibration is emptied.
void WriteAntennaCalibrations(const std::vector<Calibration>& found, const std::string& folder,
                              const std::vector<std::string*>& types, std::string& pcvFile, std::vector<std::string>& notes) {
    std::vector<Calibration> entries;
    std::vector<std::string*> calibrated;
    // Counted before the loop, so that the rover's note already knows whether the base lacks a
    // calibration too.
    const size_t lacking =
        static_cast<size_t>(std::count_if(found.begin(), found.end(), [](const Calibration& c) { return c.Id.empty(); }));
    for (size_t k = 0; k < types.size(); ++k) {
        std::string* type = types[k];
        const Calibration& c = found[k];
        if (c.Id.empty()) {
            const std::string name = text::Trim(*type).empty() ? std::string("(no type)") : text::Trim(*type);
            // one end alone: which, and that the other's offsets are applied;
            // both ends of one type: told once
            const bool oneEnd = types.size() == 2 && lacking == 1;
            const std::string note = oneEnd ? std::string(k == 0 ? "rover" : "base") + " antenna " + name +
                                                  " has no calibration: its phase centre offsets not applied, the " +
                                                  (k == 0 ? "base" : "rover") + "'s are"
                                            : "antenna " + name + " has no calibration: phase centre offsets not applied";
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
            type->clear();
            continue;
        }
        *type = c.Id;
        calibrated.push_back(type);
        if (!entries.empty() && entries.front().Id == c.Id) continue;
        entries.push_back(c);
    }
    // The engine takes the first entry whose first line holds each of the
    // type's first two words: an entry that holds the other's words goes second.
    auto holds = [](const std::string& line, const std::string& type) {
        // Runs of spaces are skipped: "ABC 12  NONE" gives "ABC" and "12".
        std::vector<std::string> words;
        for (size_t i = 0; i < type.size() && words.size() < 2;) {
            const size_t j = type.find(' ', i);
            const size_t e = j == std::string::npos ? type.size() : j;
            if (e > i) words.push_back(type.substr(i, e - i));
            i = e + 1;
        }
        // A word matches anywhere in the line, so "ABC 12" holds "ABC 1".
        for (const std::string& w : words)
            if (line.find(w) == std::string::npos) return false;
        return !words.empty();
    };
    if (entries.size() == 2) {
        // With "ABC 12" before "ABC 1", the engine would take the first entry for both, so they
        // are swapped. "ABC 1" does not hold "12", and the test below then passes over the pair.
        if (holds(entries[0].Id, entries[1].Id)) std::swap(entries[0], entries[1]);
        if (holds(entries[0].Id, entries[1].Id)) {
            // Neither order tells them apart: the second is left uncalibrated.
            for (std::string* type : calibrated)
                if (*type == entries[1].Id) {
                    // The note is built before the clear because it reads the name from *type.
                    notes.push_back("antenna " + *type + " cannot be told apart from " + entries[0].Id +
                                    " by the engine: phase centre offsets not applied");
                    type->clear();
                }
            entries.pop_back();
        }
    }
    // Emptied first, so that a run without entries, which writes no file, does not keep an earlier
    // name.
    pcvFile.clear();
    if (entries.empty()) return;
    std::ofstream f(fs::path(folder) / "antennas.pcv", std::ios::binary | std::ios::trunc);
    for (const Calibration& e : entries) f << e.Text;
    // A failed open is caught here as well, since writes to a failed stream leave it failed.
    if (!f) throw std::runtime_error("cannot write the antenna calibrations in " + folder);
    pcvFile = "antennas.pcv";
}

}  // namespace mzp
