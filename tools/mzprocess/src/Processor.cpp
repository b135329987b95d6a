#include "Processor.h"
#include "utils/OutputCheck.h"

#include "utils/Text.h"

#include "Engine.h"
#include "ProjectGuard.h"
#include "Settings.h"
#include "WorkerPool.h"

#include "core/BaseObject.h"
#include "core/Database.h"
#include "core/ResStrings.h"
#include "gnss/files/Antex.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/NgsAntinfo.h"
#include "gnss/files/RinexObs.h"
#include "utils/SatSystem.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ProjectFiles.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "core/VersionControl.h"
#include "importexport/AntennaDatabase.h"
#include "gnss/Antenna.h"
#include "gnss/GpsTime.h"
#include "gnss/SatArray.h"
#include "gnss/Satellites.h"
#include "platform/ShellFolders.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "reports/ReportManager.h"
#include "project/Line.h"
#include "project/ProcessSettings.h"
#include "project/ProjectProperties.h"
#include "project/Recordset.h"
#include "project/Vector.h"
#include "rawfiles/PreciseClockFiles.h"
#include "rawfiles/ProcessingFiles.h"
#include "rawfiles/Rinex3Writer.h"
#include "utils/DurableReplace.h"
#include "utils/TempFolder.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace qvx;

namespace mzp {

namespace {

// Messages the libraries would show in a window go to standard error.
class ConsoleMessages : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        std::cerr << "mzprocess: " << r.text << "\n";
        return mrNo;
    }
    void ShowStandardError(const std::string& text) override { std::cerr << "mzprocess: " << text << "\n"; }
};

void InstallConsoleMessages() {
    static bool done = false;
    if (!done) SetMessageDialogService(std::make_shared<ConsoleMessages>());
    done = true;
}

std::string Fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// "2026-12-30 18:00" in UTC.
std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%Y-%m-%d %H:%M", &tm);
    return b;
}

bool LooksLikeSqlite(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, 16);
    return in.gcount() == 16 && std::string(head, 15) == "SQLite format 3";
}

// Commits of a connection to a file that is not yet or never the user's
// (the output before its replacement commits and syncs it once, the run's
// parameter copy) need not each wait for the disk: a crash loses the file
// whatever it holds.
void CommitWithoutSync(TXNV_Database& db) {
    sqlite3_exec(db.Database().Handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
}

std::string TempBase() {
    const char* base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// A private folder of this run under $TMPDIR (else /tmp), marked as a
// living run's until the run ends.
utils::TempFolder MakeWorkFolder(const std::string& prefix) {
    utils::TempFolder folder(TempBase(), prefix);
    folder.Lock();
    return folder;
}

// How long a killed run's leftovers must have lain before a new run takes
// them: the moment between a file's making and its lock, and more.
constexpr std::chrono::seconds kLeftoverAge{30};

// What killed runs left: their work folders and the temporaries beside out.
void RemoveLeftovers(const fs::path& out) {
    for (const char* prefix : {"mzprocess-", "mzprocess-new-"}) utils::RemoveDeadTempFolders(TempBase(), prefix, kLeftoverAge);
    durable::RemoveDeadTemporaries(out, kLeftoverAge);
}

// Rewrites the progress file as a whole (write, then rename); a device, a
// pipe or a terminal is written in place, as a rename would replace it.
class ProgressFile {
public:
    explicit ProgressFile(std::string path) : path_(std::move(path)) {}
    void Write(const std::string& text) {
        if (path_.empty()) return;
        std::lock_guard<std::mutex> g(lock_);
        try {
            struct stat st {};
            if (::stat(path_.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
                // Never blocks on a pipe without a reader, never becomes the controlling terminal.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
                if (fd >= 0) {
                    const std::string line = text + "\n";
                    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
                    ::close(fd);
                }
                return;
            }
            durable::Replacement part(path_);
            {
                std::ofstream out(part.Path(), std::ios::binary | std::ios::trunc);
                out << text << "\n";
            }
            part.Commit();
        } catch (const std::exception&) {
            // the progress file is a courtesy; processing goes on without it
        }
    }

private:
    std::string path_;
    std::mutex lock_;
};

const char* KindName(int kind) { return kind == 1 ? "kinematic" : kind == 2 ? "stop and go" : "static"; }

// An antenna type's calibration as the engine gets it, from the first
// parameter database that has one (the user's parameter database of the
// program, with the user's own antennas, then the shipped calibrations):
// its name there and its NGS (ANTINFO) entry; Id empty when none has it.
struct Calibration {
    std::string Id, Text;
};

// One vector's run: inputs, jobs and what became of it.
struct VectorRun {
    TQVX_Vector* Vector = nullptr;
    std::string Name;
    int Kind = 0;
    int SettingsRow = 0;
    EngineOptions Options;
    VectorInputs Inputs;
    EngineJob Forward, Backward;
    bool Decided = false;   // to be run, its inputs not yet written
    bool Prepared = false;  // its inputs written and its jobs handed to the pool
    std::string Failure;   // why no solution
    // The own engine's reason when a run failed (": " and its last line), read before its folder goes.
    std::string ForwardWhy, BackwardWhy;
    // The own engine's notes of its forward run (EngineLines), read as ForwardWhy is.
    std::vector<std::string> EngineNotes;
    std::string FloatWhy;  // why a solution is float
    bool Written = false, Fixed = false;
    bool Partial = false;  // some ambiguities fixed, too few: counted apart from float
    bool LeftOut = false;  // by the project's own rules, not a failure
    const BaselineEngine* Engine = nullptr;  // the engine that runs it
    gnss::models::SatSet Excluded;                         // the project's and the vector's
    // The rover's and the base's antenna calibrations, looked up by the main
    // thread (else why they could not be).
    std::vector<Calibration> Calibrations;
    std::string CalibrationError;
    // Read by the threads that write the inputs and run the jobs.
    std::vector<gnss::models::GpsTime> RoverTimes;
    std::vector<PosEpoch> ForwardEpochs, BackwardEpochs;
    std::vector<SatResidual> Residuals;
    std::exception_ptr ForwardError, ResidualsError, BackwardError;
    // The vector's satellite list when it has none yet (the solution copies
    // it): read by the thread that wrote the inputs, stored by the main one.
    bool NeedsSatellites = false;
    std::unique_ptr<TQVX_SatArrayNew> Satellites;
    // The base's and the rover's RINEX are written by two threads at once;
    // the one that ends second finishes the vector's inputs.
    std::vector<std::string> RoverNav;
    std::string WriteError[2];
    std::string KeptFolder;  // the folder an earlier run's jobs still use (the inputs written beside it)
};

// The satellite number of the program's numbering for an RTKLIB satellite.
int SatNumberOf(char system, int prn) {
    const int sys = gnss::models::SystemLetterToIndex(std::string(1, system), true);
    if (sys < 1) return 0;
    return gnss::models::MakeSatNumber(prn, sys);
}

double Wavelength(char system, int frequency) {
    const int sys = gnss::models::SystemLetterToIndex(std::string(1, system), true);
    const double w = gnss::models::CarrierWavelengthOrOne(sys, frequency == 2 ? 2 : 1, 0);
    return w > 0 ? w : 1;
}

// The import's closing message ("4 files imported, 1 refused: ..."), kept
// for the account a run prints.
class MessageKeepingHost : public TQVX_ProcessHost {
public:
    void ShowError(const std::string& text) override { Messages.push_back(text); }
    std::vector<std::string> Messages;
};

struct Project {
    std::unique_ptr<TXNV_Database> Db, Param;
    std::unique_ptr<TQVX_ProjectProperties> Props;
    std::unique_ptr<TQVX_Params> Params;
    std::unique_ptr<TQVX_ProcessManager> Manager;

    void Open(const std::string& path, const std::string& paramPath, TQVX_ProcessHost* host = nullptr) {
        Open(TXNV_Database::Create(path, TXNV_Database::DatabasesPassword()), path, paramPath, host);
    }
    // With the project's connection already open (each connection reads the whole schema as it opens).
    void Open(std::unique_ptr<TXNV_Database> db, const std::string& path, const std::string& paramPath,
              TQVX_ProcessHost* host = nullptr) {
        Db = std::move(db);
        Param = TXNV_Database::Create(paramPath, TXNV_Database::DatabasesPassword());
        Props = std::make_unique<TQVX_ProjectProperties>(Db.get(), Param.get());
        Props->ProjectFile = path;
        Props->Load(0, false);
        Props->MakeCurrent();
        Params = std::make_unique<TQVX_Params>(Param.get());
        SetProcessParams(Params.get());
        Manager = std::make_unique<TQVX_ProcessManager>(Db.get(), Param.get(), Props.get(), host);
    }
    void Load() {
        Manager->ImportFiles({}, false);
        Manager->LoadSolutions();
    }
    ~Project() {
        Manager.reset();
        SetProcessParams(nullptr);
        Params.reset();
        Props.reset();
        Param.reset();
        Db.reset();
    }
};

// The parameter template with the shipped antenna calibrations already in
// it, written beside the program when it is built: reading the 390 shipped
// antennas into an empty template took most of a run's start-up.
constexpr const char* kParamTemplate = "mzprocess-param.zqd";

void FillParam(const fs::path& to) {
    fs::copy_file(platform::ProgramDir() / "paramclear.zqd", to, fs::copy_options::overwrite_existing);
    auto param = TXNV_Database::Create(to.string(), TXNV_Database::DatabasesPassword());
    LoadShippedAntennas(*param, (platform::ProgramDir() / "Antennas").string());
}

// The parameter database of a run in its work folder: the filled template,
// or (when the program was not built with it) the empty one filled here
// with the antenna calibrations the program ships, for the engine's phase
// centres.
std::string ParamCopy(const std::string& workDir) {
    const fs::path filled = platform::ProgramDir() / kParamTemplate;
    const fs::path to = fs::path(workDir) / "Param.zqd";
    std::error_code ec;
    if (fs::is_regular_file(filled, ec))
        fs::copy_file(filled, to, fs::copy_options::overwrite_existing);
    else
        FillParam(to);
    return to.string();
}

// A copy of the user's parameter database of the program in the work
// folder, so that the user's file is only read; null when there is none or
// it does not open (told in notes).
std::unique_ptr<TXNV_Database> UserParamCopy(const std::string& workDir, std::vector<std::string>& notes) {
    const fs::path from = UserParamDatabasePath();
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return nullptr;
    try {
        const fs::path to = fs::path(workDir) / "UserParam.zqd";
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        auto db = TXNV_Database::Create(to.string(), TXNV_Database::DatabasesPassword());
        dao::Variant rows;
        db->QueryValue("SELECT Count(*) FROM Antenna", {}, 0, rows);
        return db;
    } catch (const std::exception& e) {
        notes.push_back("the antennas of the program's parameter database were not read (" + std::string(e.what()) +
                        "); the shipped calibrations used");
        return nullptr;
    }
}

// The calibration of an antenna type of the project in the parameter
// database: the type as stored, else as ANTEX names it (its radome in
// columns 17-20, "NONE" where none is written). False when neither has a
// calibration.
bool FindCalibration(TXNV_Database* param, const std::string& type, TQVX_Antenna& a) {
    std::vector<std::string> names{text::Trim(type)};
    if (names[0].empty()) return false;
    if (const std::string columns = gnss::files::AntennaTypeColumns(type); columns != names[0]) names.push_back(columns);
    for (const std::string& n : names) {
        a.LoadByID(n);
        if (a.TypeNotFound) continue;
        const int kind = a.CalibrType ? 1 : 0;
        if (a.HasCalibration(kind, 0) || a.UpL1() != 0 || a.NorthL1() != 0 || a.EastL1() != 0) return true;
    }
    return false;
}

// The calibration of type in params, the first that has one.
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

// Whether an antenna type's calibration is in the ANTEX files among paths
// (told by their content, gzipped or not) or in those shipped beside the
// program (Antennas/igs05.atx, ngs_abs.pcv), with its radome or as the bare
// antenna: precise point positioning then calibrates it from them itself.
bool CalibrationFilesHold(const std::vector<std::string>& paths, const std::string& type) {
    std::vector<std::string> all = paths;
    for (const char* name : {"igs05.atx", "ngs_abs.pcv"}) all.push_back((platform::ProgramDir() / "Antennas" / name).string());
    for (const std::string& path : all) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {}), error;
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

// Writes the calibrations of a run's antennas (a vector's two, a receiver
// positioned alone's one; found holds each type's, as LookUpCalibration gives
// it) as an ANTINFO (NGS .pcv) file in its folder and names them for the
// engine (pcvFile, empty when none); an antenna without a calibration is
// left to the engine uncalibrated and told in the notes, by its end (types
// of a vector: the rover's, then the base's) where the other end's is
// applied, since the vector then holds that antenna's offsets alone.
void WriteAntennaCalibrations(const std::vector<Calibration>& found, const std::string& folder,
                              const std::vector<std::string*>& types, std::string& pcvFile, std::vector<std::string>& notes) {
    std::vector<Calibration> entries;
    std::vector<std::string*> calibrated;
    const size_t lacking = static_cast<size_t>(std::count_if(found.begin(), found.end(), [](const Calibration& c) { return c.Id.empty(); }));
    for (size_t k = 0; k < types.size(); ++k) {
        std::string* type = types[k];
        const Calibration& c = found[k];
        if (c.Id.empty()) {
            const std::string name = text::Trim(*type).empty() ? std::string("(no type)") : text::Trim(*type);
            // one end alone: which, and that the other's offsets are applied;
            // both ends of one type: told once
            const bool oneEnd = types.size() == 2 && lacking == 1;
            const std::string note =
                oneEnd ? std::string(k == 0 ? "rover" : "base") + " antenna " + name +
                             " has no calibration: its phase centre offsets not applied, the " + (k == 0 ? "base" : "rover") +
                             "'s are"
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
        std::vector<std::string> words;
        for (size_t i = 0; i < type.size() && words.size() < 2;) {
            const size_t j = type.find(' ', i);
            const size_t e = j == std::string::npos ? type.size() : j;
            if (e > i) words.push_back(type.substr(i, e - i));
            i = e + 1;
        }
        for (const std::string& w : words)
            if (line.find(w) == std::string::npos) return false;
        return !words.empty();
    };
    if (entries.size() == 2) {
        if (holds(entries[0].Id, entries[1].Id)) std::swap(entries[0], entries[1]);
        if (holds(entries[0].Id, entries[1].Id)) {
            // Neither order tells them apart: the second is left uncalibrated.
            for (std::string* type : calibrated)
                if (*type == entries[1].Id) {
                    notes.push_back("antenna " + *type + " cannot be told apart from " + entries[0].Id +
                                    " by the engine: phase centre offsets not applied");
                    type->clear();
                }
            entries.pop_back();
        }
    }
    pcvFile.clear();
    if (entries.empty()) return;
    std::ofstream f(fs::path(folder) / "antennas.pcv", std::ios::binary | std::ios::trunc);
    for (const Calibration& e : entries) f << e.Text;
    if (!f) throw std::runtime_error("cannot write the antenna calibrations in " + folder);
    pcvFile = "antennas.pcv";
}

// Writes one record set over [begin, end] as RINEX 3.03 into folder;
// the observation file and the navigation files, relative to root.
void WriteRinex(TXNV_Database& db, TXNV_Database& param, const TQVX_Recordset& r, gnss::models::GpsTime begin, gnss::models::GpsTime end, const gnss::models::SatSet& excluded,
                const fs::path& root, const std::string& sub, std::string& obs, std::vector<std::string>& nav) {
    const fs::path folder = root / sub;
    fs::create_directories(folder);
    TQVX_Rinex3Writer w(&db, &param);
    w.Settings.Version = 8;  // 3.03
    w.Settings.Systems = RinexVersionSystems(8);
    w.Settings.ExcludedSats = excluded;
    w.Settings.FreeEvents = false;
    w.Settings.NoOccupations = true;
    w.Settings.ProgramName = "mzprocess";
    // Only the broadcast records of the span: the engine searches them all.
    w.Settings.NavTimeWindow = true;
    w.TimeWindow.Start = begin;
    w.TimeWindow.Final = end;
    w.TimeWindow.Flags = twStartChanged | twFinalChanged;
    const std::string base = RinexExportBasePath(folder.string() + "/", r.Name, begin);
    if (base.empty()) throw std::runtime_error("no free RINEX name in " + folder.string());
    w.SetBaseName(base);
    w.RecID = r.ID;
    w.WriteObsFile();
    obs = (fs::path(sub) / fs::path(w.OutputFile()).filename()).string();
    for (const std::string& f : w.CreatedFiles) {
        if (fs::path(f).filename() == fs::path(w.OutputFile()).filename()) continue;
        if (fs::exists(f)) nav.push_back((fs::path(sub) / fs::path(f).filename()).string());
    }
}

// Whether a RINEX 3 observation file lists signal-strength observations.
// The header of a written RINEX 3 observation file; false where it cannot be read.
bool ReadObsHeader(const fs::path& obs, gnss::files::RinexObsHeader& header) {
    std::ifstream in(obs);
    std::string line;
    gnss::files::RinexObsReader reader([&](std::string_view& out) {
        if (!std::getline(in, line)) return false;
        out = line;
        return true;
    });
    std::string error;
    return reader.ReadHeader(header, error);
}

bool HasSignalStrength(const fs::path& obs) {
    gnss::files::RinexObsHeader header;
    if (!ReadObsHeader(obs, header)) return false;
    for (const auto& [system, types] : header.Types3)
        for (const std::string& t : types)
            if (t.starts_with('S')) return true;
    return false;
}

// The systems of both files' observation types, as RTKLIB bits.
int SystemsOfBoth(const fs::path& a, const fs::path& b) {
    int both = ~0;
    for (const fs::path& f : {a, b}) {
        gnss::files::RinexObsHeader header;
        int bits = 0;
        if (ReadObsHeader(f, header))
            for (const auto& [letter, types] : header.Types3)
                if (const auto s = gnss::SatSystemFromLetter(letter); s != gnss::SatSystem::None && !types.empty())
                    bits |= gnss::RtklibSystemBit(s);
        both &= bits;
    }
    return both;
}

// Where the files share none of the chosen systems (GPS alone unless the
// settings choose: a GLONASS- or Galileo-only receiver against a base of
// every system), the systems they share, so that the vector is of them.
void UseSharedSystems(const fs::path& rover, const fs::path& base, EngineOptions& o) {
    const int both = SystemsOfBoth(rover, base);
    using gnss::RtklibSystemBit, gnss::SatSystem;
    int shared = 0;
    std::string names;
    // the systems the own engine positions with
    for (const SatSystem s : {SatSystem::Gps, SatSystem::Glonass, SatSystem::Galileo, SatSystem::Beidou})
        if ((both & RtklibSystemBit(s)) != 0)
            shared |= RtklibSystemBit(s), names += (names.empty() ? "" : ", ") + std::string(gnss::EnglishName(s));
    if ((o.NavSystems & both) != 0 || shared == 0) return;
    o.NavSystems = shared;
    o.Notes.push_back("the chosen systems are not in both files; " + names + " used");
}

double Distance(const TQVX_Site* a, const TQVX_Site* b) {
    return std::sqrt(std::pow(a->GetX() - b->GetX(), 2) + std::pow(a->GetY() - b->GetY(), 2) +
                     std::pow(a->GetZ() - b->GetZ(), 2));
}

// The scaled sigma of a formal one.
double Scaled(double sigma, double scale) { return std::max(sigma * scale, kSigmaFloor); }

// The epochs of the rover's record set, to join engine epochs onto.
std::vector<gnss::models::GpsTime> RoverEpochTimes(TXNV_Database& db, int32_t recId, gnss::models::GpsTime beg, gnss::models::GpsTime end) {
    std::vector<gnss::models::GpsTime> out;
    auto rs = db.OpenRecordsetBound("SELECT GPSTime FROM [Epochs] WHERE RecID = ? AND GPSTime >= ? AND GPSTime <= ? ORDER BY GPSTime",
                                    {recId, dao::Currency{beg}, dao::Currency{end}});
    while (!rs->Eof()) {
        out.push_back(rs->GetInt64("GPSTime"));
        rs->MoveNext();
    }
    return out;
}

// The stored epoch time an engine epoch stands for: the engine prints its
// epochs corrected by the receiver clock it estimates (a few milliseconds
// off the tags), so the nearest tag within 0.1 s is taken; -1 for none.
gnss::models::GpsTime JoinEpoch(const std::vector<gnss::models::GpsTime>& times, double seconds) {
    constexpr gnss::models::GpsTime kTolerance = gnss::models::kTicksPerSecond / 10;
    const gnss::models::GpsTime t = std::llround(seconds * gnss::models::kTicksPerSecond);
    auto it = std::lower_bound(times.begin(), times.end(), t);
    gnss::models::GpsTime best = -1;
    if (it != times.end() && *it - t <= kTolerance) best = *it;
    if (it != times.begin() && t - *std::prev(it) <= kTolerance && (best < 0 || t - *std::prev(it) < best - t))
        best = *std::prev(it);
    return best;
}

// A track's position on its solution row: the mean of the fixed epochs
// (all epochs when none is fixed), the sigmas and the rest of the last.
PosEpoch TrackMean(const std::vector<PosEpoch>& epochs) {
    bool anyFixed = false;
    for (const PosEpoch& e : epochs) anyFixed = anyFixed || e.Quality == 1;
    PosEpoch result = epochs.back();
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    for (const PosEpoch& e : epochs)
        if (e.Quality == 1 || !anyFixed) sx += e.X, sy += e.Y, sz += e.Z, ++n;
    result.X = sx / n, result.Y = sy / n, result.Z = sz / n;
    return result;
}

// A track's points: one RTK_Results row per solved epoch that joins one of
// the receiver's epochs, relative to the solution's base, with the
// epoch's carrier residuals where they are kept.
void WriteTrackEpochs(TXNV_Database& db, const TQVX_Solution& s, const std::string& site, const std::vector<PosEpoch>& epochs,
                      const std::vector<gnss::models::GpsTime>& roverTimes, double scale, const std::vector<SatResidual>* residuals) {
    std::multimap<gnss::models::GpsTime, const SatResidual*> byTime;
    if (residuals)
        for (const SatResidual& r : *residuals)
            if (r.Valid) byTime.emplace(std::llround((r.Week * 604800.0 + r.Tow) * gnss::models::kTicksPerSecond), &r);
    for (const PosEpoch& e : epochs) {
        const gnss::models::GpsTime t = JoinEpoch(roverTimes, e.GpsSeconds());
        if (t < 0) continue;
        const double sxx = std::pow(Scaled(e.Sx, scale), 2), syy = std::pow(Scaled(e.Sy, scale), 2),
                     szz = std::pow(Scaled(e.Sz, scale), 2);
        db.ExecuteBound(
            "INSERT INTO [RTK_Results] (SolutionID, GPSTime, numb, site, GPS, GLO, fix, dX, dY, dZ, sXX, sXY, sXZ, sYY, sYZ, sZZ, pdop, Enabled, Ratio, VX, VY, VZ) "
            "VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, True, ?, 0, 0, 0)",
            {s.ID, dao::Currency{t}, e.Satellites, site, e.Satellites, e.Quality == 1 ? 1 : 0,
             e.X - s.BaseX, e.Y - s.BaseY, e.Z - s.BaseZ, sxx, e.Cxy * scale * scale, e.Czx * scale * scale, syy,
             e.Cyz * scale * scale, szz, e.Ratio});
        if (!residuals) continue;
        dao::Variant id;
        db.QueryValueBound("SELECT Max (ResultID) FROM [RTK_Results]", {}, 0, id);
        const gnss::models::GpsTime rt = std::llround(e.GpsSeconds() * gnss::models::kTicksPerSecond);
        std::map<std::pair<int, int>, double> rows;
        for (auto [it, end] = byTime.equal_range(rt); it != end; ++it) {
            const SatResidual& r = *it->second;
            const int sn = SatNumberOf(r.System, r.Prn);
            if (sn > 0 && sn <= 239) rows[{sn, r.Frequency == 2 ? 1 : 0}] = r.PhaseResidual / Wavelength(r.System, r.Frequency);
        }
        for (const auto& [key, value] : rows)
            db.ExecuteBound("INSERT INTO [RTK_Residuals] (ResultID, SatNum, Chanell, Residual) VALUES (?, ?, ?, ?)",
                            {id, key.first, key.second, value});
    }
}

// Stop and go: each stop of the rover's record set gets the mean of the
// fixed epochs inside its span as a single-point solution; a free
// (stand-alone) stop is snapped to it.
void WriteStops(TXNV_Database& db, TQVX_Vector& v, TQVX_Solution& s, const std::vector<PosEpoch>& epochs,
                const std::vector<gnss::models::GpsTime>& roverTimes, double scale) {
    struct StopRow {
        int32_t id;
        gnss::models::GpsTime beg, end;
        int snap;
    };
    std::vector<StopRow> stops;
    {
        auto rs = db.OpenRecordsetBound("SELECT StopID, GPSTimeBeg, GPSTimeEnd, SnapedObjType FROM [Stops] WHERE StopRecID = ? ORDER BY GPSTimeBeg",
                                        {v.Rec2->ID});
        while (!rs->Eof()) {
            stops.push_back({rs->GetInteger("StopID"), rs->GetInt64("GPSTimeBeg"), rs->GetInt64("GPSTimeEnd"),
                             rs->GetInteger("SnapedObjType")});
            rs->MoveNext();
        }
    }
    for (const StopRow& stop : stops) {
        double sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0}, formal[3] = {0, 0, 0};
        int n = 0;
        for (const PosEpoch& e : epochs) {
            const gnss::models::GpsTime t = JoinEpoch(roverTimes, e.GpsSeconds());
            if (t < stop.beg || t > stop.end || e.Quality != 1) continue;
            const double p[3] = {e.X - s.BaseX, e.Y - s.BaseY, e.Z - s.BaseZ};
            const double f[3] = {e.Sx, e.Sy, e.Sz};
            for (int k = 0; k < 3; ++k) sum[k] += p[k], sq[k] += p[k] * p[k], formal[k] += f[k];
            ++n;
        }
        if (n == 0) continue;
        double mean[3], sigma[3];
        for (int k = 0; k < 3; ++k) {
            mean[k] = sum[k] / n;
            // The scatter of the stop's epochs or the scaled formal sigma, whichever is larger.
            const double spread = n > 1 ? std::sqrt(std::max(0.0, (sq[k] - n * mean[k] * mean[k]) / (n - 1))) : 0;
            sigma[k] = std::max(spread, Scaled(formal[k] / n, scale));
        }
        db.ExecuteBound("INSERT INTO [SNG_Solution] (ParentSolutionID, VectorID, SiteID, StopID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, Visible) "
                        "VALUES (?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, True)",
                        {s.ID, v.ID, stop.id, mean[0], mean[1], mean[2], sigma[0], sigma[1], sigma[2]});
        if (stop.snap != 0) continue;
        dao::Variant id;
        db.QueryValueBound("SELECT Max (SolutionID) FROM [SNG_Solution]", {}, 0, id);
        db.ExecuteBound("UPDATE [Stops] SET SnapedObjType = 2, SnapID = ?, StopRMS = ?, X = ?, Y = ?, Z = ? WHERE StopID = ?",
                        {id, std::sqrt(sigma[0] * sigma[0] + sigma[1] * sigma[1] + sigma[2] * sigma[2]), s.BaseX + mean[0],
                         s.BaseY + mean[1], s.BaseZ + mean[2], stop.id});
    }
}

// One receiver's record set without a base and its precise point positioning.
struct PointRun {
    TQVX_Recordset* Rec = nullptr;
    std::string Name, Failure;
    std::vector<std::string> Notes;
    EngineJob Job;
    bool Kinematic = false;  // a moving receiver: a position every epoch
    PosEpoch Result;         // the final epoch of the engine's file
    double FirstSeconds = 0; // GPS seconds of its first epoch
    std::vector<PosEpoch> Epochs;  // kinematic: every epoch of the engine's file
    std::vector<gnss::models::GpsTime> Times;    // kinematic: the record set's epoch times
    std::string Frame = "ITRF";  // its orbits' frame, as the engine tells it
    int EpochsUsed = 0;          // epochs of the engine's solution
    bool Submitted = false;  // its job was written and handed to the workers or the cluster
    bool Positioned = false, Written = false;
    // The part of its span the precise orbits cover, when they do not cover all of it.
    std::optional<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>> Span;
};

// The engine's time arguments: "2020/06/25" and "23:45:00" of a GPS time.
std::string GpsDate(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u/%02u/%02u", c.year, c.month, c.day);
    return buf;
}
std::string GpsText(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", c.hour, c.minute, static_cast<unsigned>(std::lround(std::floor(c.seconds))));
    return buf;
}

// The part of [from, to] the project's precise orbit files span, first
// file's start to last file's end ({0, 0} for none).
std::pair<gnss::models::GpsTime, gnss::models::GpsTime> PreciseCoverage(TXNV_Database& db, gnss::models::GpsTime from,
                                                                        gnss::models::GpsTime to) {
    auto rs = db.OpenRecordsetBound("SELECT Min (GPSTimeBeg) AS First, Max (GPSTimeEnd) AS Last FROM PreciseNav_Header "
                                    "WHERE GPSTimeEnd >= ? AND GPSTimeBeg <= ?",
                                    {dao::Currency{from}, dao::Currency{to}});
    if (rs->Eof() || rs->GetValue("First").IsNull()) return {0, 0};
    const auto ticks = [&](const char* column) {
        return static_cast<gnss::models::GpsTime>(std::llround(rs->GetDouble(column) * gnss::models::kTicksPerSecond));
    };
    return {std::max(from, ticks("First")), std::min(to, ticks("Last"))};
}

// The connections of a thread that writes vectors' inputs: the project and
// the run's parameter database, each read only.
struct ReadConnections {
    std::unique_ptr<TXNV_Database> Db, Param;
};

// Writes one record set of a vector (part 0 the base, 1 the rover) as
// RINEX 3.03 with its navigation files into the vector's folder, with the
// calling thread's connections; what failed is kept for FinishInputs.
void WriteRecordset(VectorRun& run, int part, ReadConnections& c) {
    TQVX_Vector* v = run.Vector;
    VectorInputs& in = run.Inputs;
    try {
        if (part == 0)
            WriteRinex(*c.Db, *c.Param, *v->Rec1, v->GPSTimeBeg, v->GPSTimeEnd, run.Excluded, in.Folder, "base", in.BaseObs, in.Nav);
        else
            WriteRinex(*c.Db, *c.Param, *v->Rec2, v->GPSTimeBeg, v->GPSTimeEnd, run.Excluded, in.Folder, "rover", in.RoverObs,
                       run.RoverNav);
    } catch (const std::exception& e) {
        run.WriteError[part] = e.what();
        // None of the record set's satellites is processed: say where that is chosen.
        if (run.WriteError[part] == GetStr(303) && run.Excluded.any())
            run.WriteError[part] += " (every satellite of " + (part == 0 ? v->Rec1 : v->Rec2)->Name +
                                    " is left out by the project's satellites: Project > Properties, Satellites; a new "
                                    "project takes the systems of Options > Satellites, Process)";
    }
}

// Completes one vector's inputs once both record sets are written (the
// antenna calibrations and the engine's configuration) with the calling
// thread's connections, and reads the rover's epoch times. On success the
// vector's jobs are made and Prepared is set; otherwise Failure says why.
// Fields of the shared project objects are only read.
void FinishInputs(VectorRun& run, ReadConnections& c, bool keepFolder) {
    TQVX_Vector* v = run.Vector;
    VectorInputs& in = run.Inputs;
    const fs::path folder = in.Folder;
    for (const std::string& e : run.WriteError)
        if (!e.empty()) {
            run.Failure = "RINEX files could not be written: " + e;
            return;
        }
    // Both writers take the records of the project's one store: the base's suffice.
    if (in.Nav.empty()) in.Nav = run.RoverNav;
    if (run.Options.SnrMask > 0 && !(HasSignalStrength(folder / in.BaseObs) && HasSignalStrength(folder / in.RoverObs))) {
        run.Options.SnrMask = 0;
        run.Options.Notes.push_back("the SNR mask is not applied: the files hold no signal strengths");
    }
    if (in.Nav.empty()) {
        run.Failure = "no navigation data";
        return;
    }
    UseSharedSystems(folder / in.RoverObs, folder / in.BaseObs, run.Options);
    // Both engines take the project's precise orbits where the settings ask
    // for them: the own engine with the broadcast ones for satellites they
    // lack, rnx2rtkp without those satellites.
    if (run.Options.PreciseOrbits) {
        auto& notes = run.Options.Notes;
        notes.erase(std::remove(notes.begin(), notes.end(), std::string(kNoPreciseOrbitsNote)), notes.end());
        std::string why;
        if (WritePreciseOrbits(*c.Db, *c.Param, v->GPSTimeBeg, v->GPSTimeEnd, (folder / "precise.sp3").string(), why)) {
            in.Nav.push_back("precise.sp3");
            notes.push_back("precise orbits of the project used");
        } else {
            notes.push_back("precise orbits not used (" + why + "); broadcast orbits used");
        }
    }
    if (!run.CalibrationError.empty()) {
        run.Failure = run.CalibrationError;
        return;
    }
    try {
        WriteAntennaCalibrations(run.Calibrations, in.Folder, {&in.RoverAntennaType, &in.BaseAntennaType}, in.PcvFile,
                                 run.Options.Notes);
    } catch (const std::exception& e) {
        run.Failure = e.what();
        return;
    }
    run.RoverTimes = RoverEpochTimes(*c.Db, v->Rec2->ID, v->GPSTimeBeg, v->GPSTimeEnd);
    run.Forward = run.Engine->MakeJob(in, run.Options, Direction::Forward);
    run.Backward = run.Engine->MakeJob(in, run.Options, Direction::Backward);
    // Each run's results are parsed by the worker that ran it; the worker
    // that reads the second removes the vector's folder (unless kept), so
    // that the removal overlaps the other vectors' runs.
    auto unread = std::make_shared<std::atomic<int>>(2);
    auto read = [&run, unread, keepFolder] {
        if (--*unread > 0 || keepFolder) return;
        std::error_code ec;
        fs::remove_all(run.Inputs.Folder, ec);  // what stays goes with the work folder
    };
    // The own engine's last line says why it failed ("mzbaseline: ..."); rnx2rtkp's error stream is its progress.
    auto why = [&run](const EngineJob& j) -> std::string {
        if (!dynamic_cast<const OwnEngine*>(run.Engine) || j.Outcome != EngineJob::State::Done || j.Signal != 0)
            return {};
        const std::vector<std::string> lines = EngineLines(ReadWholeFile(j.StderrFile));
        return lines.empty() ? std::string() : ": " + lines.back();
    };
    run.Forward.Then = [&run, read, why] {
        if (!run.Forward.Succeeded()) run.ForwardWhy = why(run.Forward);
        if (run.Forward.Succeeded() && dynamic_cast<const OwnEngine*>(run.Engine))
            run.EngineNotes = EngineLines(ReadWholeFile(run.Forward.StderrFile));
        if (run.Forward.Succeeded()) {
            try {
                run.ForwardEpochs = run.Engine->ReadEpochs(run.Inputs, Direction::Forward);
                try {
                    run.Residuals = run.Engine->ReadResiduals(run.Inputs, Direction::Forward);
                } catch (...) {
                    run.ResidualsError = std::current_exception();
                }
            } catch (...) {
                run.ForwardError = std::current_exception();
            }
        }
        read();
    };
    run.Backward.Then = [&run, read, why] {
        if (!run.Backward.Succeeded()) run.BackwardWhy = why(run.Backward);
        if (run.Backward.Succeeded()) {
            try {
                run.BackwardEpochs = run.Engine->ReadEpochs(run.Inputs, Direction::Backward);
            } catch (...) {
                run.BackwardError = std::current_exception();
            }
        }
        read();
    };
    run.Prepared = true;
}

// Reads the satellite list a vector without one gets when its solution
// copies it (what TQVX_Vector::RebuildSatellites reads), with the calling
// thread's connection; on failure the main thread rebuilds it itself.
void ReadSatellites(VectorRun& run, ReadConnections& c) {
    if (!run.NeedsSatellites) return;
    const TQVX_Vector& v = *run.Vector;
    try {
        auto sats = std::make_unique<TQVX_SatArrayNew>();
        sats->LoadCommonFromSatArray(*c.Db, v.Rec1->FileID, v.Rec2->FileID, v.CommonBeg, v.CommonEnd);
        run.Satellites = std::move(sats);
    } catch (const std::exception&) {
        run.Satellites.reset();
    }
}

// The vector's satellite list as TQVX_Vector::GetSatellites gives it: the
// list read beforehand, stored as the rebuild stores it, when the vector
// still has none.
const TQVX_SatArrayNew& VectorSatellites(TQVX_Vector& v, VectorRun& run) {
    if (run.Satellites && (v.Satellites->Count() == 0 || v.Satellites->Items(0).IntervalCount() == 0)) {
        std::swap(v.Satellites, run.Satellites);
        run.Satellites.reset();
        v.Write();
        return *v.Satellites;
    }
    return v.GetSatellites();
}

// The most threads that write the vectors' inputs at once. A record set's
// RINEX is written in about a fifteenth of the time of an rnx2rtkp run on
// it and a third of the own engine's, whatever the span, so that four
// writers keep fifteen workers' engines fed once the first runs have
// started; each writer more costs its two connections' schema reads (some
// 34 M instructions a writer) on the cores the engines need.
constexpr size_t kMaxInputWriters = 4;

// The threads that write the vectors' inputs. Each opens its read-only
// connections as it starts, while the main thread still loads the project
// (SQLite reads the whole schema for each connection), then takes the
// record sets handed over one at a time, a vector's base and rover in turn,
// so that two threads write a vector at once; a thread's connections close
// with it.
class InputWriters {
public:
    // Write writes one record set of a vector (0 the base, 1 the rover);
    // Finish runs in the thread that wrote the vector's second.
    using Write = std::function<void(VectorRun&, int, ReadConnections&)>;
    using Finish = std::function<void(VectorRun&, ReadConnections&)>;
    InputWriters(size_t count, std::string project, std::string param, const sqlbridge::StatementDeadline& deadline)
        : project_(std::move(project)), param_(std::move(param)), deadline_(deadline) {
        for (size_t t = 0; t < count; ++t) threads_.emplace_back([this] { Loop(); });
    }
    ~InputWriters() {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        go_.notify_all();
        Join();
    }
    InputWriters(const InputWriters&) = delete;
    InputWriters& operator=(const InputWriters&) = delete;

    // Hands the vectors over; the work runs for each in the threads.
    void Start(std::vector<VectorRun*> runs, Write write, Finish finish) {
        // Before anything starts: a thread that cannot be made leaves the work untouched.
        if (threads_.empty() && !runs.empty()) threads_.emplace_back([this] { Loop(); });
        {
            std::lock_guard<std::mutex> g(lock_);
            runs_ = std::move(runs);
            left_ = std::make_unique<std::atomic<int>[]>(runs_.size());
            for (size_t k = 0; k < runs_.size(); ++k) left_[k] = 2;
            units_ = 2 * runs_.size();
            write_ = std::move(write);
            finish_ = std::move(finish);
            started_ = true;
        }
        go_.notify_all();
    }
    // Waits for the threads; the first error one of them met is thrown.
    void Wait() {
        Join();
        if (error_) std::rethrow_exception(error_);
    }

private:
    void Join() {
        for (std::thread& t : threads_) t.join();
        threads_.clear();
    }
    void Fail() {
        std::lock_guard<std::mutex> g(lock_);
        if (!error_) error_ = std::current_exception();
        next_ = units_;
    }
    void Loop() {
        ReadConnections c;
        std::exception_ptr opening;
        try {
            const std::string password = TXNV_Database::DatabasesPassword();
            c.Db = TXNV_Database::OpenReadOnly(project_, password);
            GuardConnection(c.Db->Database().Handle(), deadline_);
            c.Param = TXNV_Database::OpenReadOnly(param_, password);
        } catch (...) {
            opening = std::current_exception();
        }
        {
            std::unique_lock<std::mutex> g(lock_);
            go_.wait(g, [&] { return started_ || stop_; });
            if (stop_) return;
        }
        try {
            if (opening) std::rethrow_exception(opening);
            for (size_t k; (k = next_++) < units_;) {
                VectorRun& run = *runs_[k / 2];
                write_(run, static_cast<int>(k % 2), c);
                // The second to end sees the first's writes (acquire and release on the count).
                if (--left_[k / 2] == 0) finish_(run, c);
            }
        } catch (...) {
            Fail();
        }
    }

    std::string project_, param_;
    const sqlbridge::StatementDeadline& deadline_;
    std::mutex lock_;
    std::condition_variable go_;
    bool started_ = false, stop_ = false;
    std::vector<VectorRun*> runs_;
    std::unique_ptr<std::atomic<int>[]> left_;
    size_t units_ = 0;
    Write write_;
    Finish finish_;
    std::atomic<size_t> next_{0};
    std::exception_ptr error_;
    std::vector<std::thread> threads_;
};

// One processing of a project, in the order of its steps: the output's
// copy and the version check, the project loaded, the vectors listed and
// what to run decided, the engine runs, the results written in one
// transaction with the summary, and the output put in place.
class ProjectRun {
public:
    ProjectRun(const ProcessRequest& req, ProcessOutcome& outcome, std::string& error)
        : req_(req), outcome_(outcome), error_(error), t0_(std::chrono::steady_clock::now()),
          profile_(getenv("MZ_PROFILE") != nullptr), progress_(req.ProgressFile), rtklib_(EngineProgram(req.Engine)),
          own_(OwnEngineProgram()) {}

    int Execute() {
        if (const int rc = OpenCopy(); rc != kExitProcessed) return Damaged() ? kExitNotProject : rc;
        stage("opened");
        // The copy's bytes go to the disk while the project loads and the
        // engines run, so that the syncs of the results' commit and of the
        // replacement write only what changed (the sync's outcome that counts
        // is the replacement's own).
        earlySync_ = std::async(std::launch::async, [path = part_->Path()] {
            std::error_code ignored;
            durable::SyncFile(path, ignored);
        });
        try {
            LoadProject();
            ListVectors();
            ListUnformedVectors();
            ListSinglePoints();
            for (VectorRun& run : runs_) DecideRun(run);
            RunEngines();
            if (Damaged()) return kExitNotProject;
            RunSinglePoints();
            WriteResults();
        } catch (const std::exception& e) {
            if (Damaged()) return kExitNotProject;
            error_ = deadline_.Passed() ? "processing failed: the project was still being read or written when its time ran out"
                                        : std::string("processing failed: ") + e.what();
            return kExitFailure;
        }
        return PutInPlace();
    }

private:
    void stage(const char* what) const {
        if (profile_)
            std::cerr << what << " " << std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count() << "\n";
    }

    // The input copied to the output's replacement, the run's work folder,
    // and the copy's version checked (a newer project is refused untouched).
    int OpenCopy() {
        std::error_code ec;
        if (!fs::is_regular_file(req_.In, ec)) {
            error_ = req_.In + " is not a project: " + outputcheck::NotRegularFile(req_.In);
            return kExitNotProject;
        }
        if (!LooksLikeSqlite(req_.In)) {
            error_ = req_.In + " is not a project";
            return kExitNotProject;
        }
        outPath_ = fs::absolute(req_.Out);
        RemoveLeftovers(outPath_);
        // The project is someone else's file: every statement on it ends by the
        // budget and a tenth more, a minute at least, whatever its content does.
        if (req_.BudgetSeconds > 0)
            deadline_.Set(sqlbridge::StatementDeadline::Clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(1100 * req_.BudgetSeconds) + 60000));
        // The input's pages are checked while it is copied and loaded, its damage told before any engine runs (Damaged).
        if (const int rc = CheckUploadedProject(req_.In, deadline_, error_, &pagesCheck_); rc != kExitProcessed) return rc;
        try {
            part_ = std::make_unique<durable::Replacement>(outPath_);
            fs::copy_file(req_.In, part_->Path(), fs::copy_options::overwrite_existing);
        } catch (const std::exception& e) {
            error_ = "cannot write " + outPath_.string() + ": " + e.what();
            return kExitFailure;
        }
        workFolder_.emplace(MakeWorkFolder("mzprocess-"));
        work_ = workFolder_->Path().string();
        workFolder_->Keep(req_.KeepWork);
        if (req_.KeepWork) outcome_.WorkDir = work_;
        progress_.Write("Opening " + fs::path(req_.In).filename().string());
        try {
            auto db = TXNV_Database::Create(part_->Path().string(), TXNV_Database::DatabasesPassword());
            GuardConnection(db->Database().Handle(), deadline_);
            CommitWithoutSync(*db);
            TQVX_VersionControl vc(db.get(), nullptr);
            const int version = vc.GetProjectVersion();
            if (version > vc.StepCount) {
                error_ = "the project's version " + std::to_string(version) + " is newer than this program's " +
                         std::to_string(vc.StepCount) + "; it needs a newer mzprocess";
                return kExitNewerProject;
            }
            if (version != vc.StepCount) {
                vc.Execute();
                notes_.push_back("project upgraded from version " + std::to_string(version) + " to " +
                                 std::to_string(vc.StepCount));
            }
            dao::Variant count;
            db->QueryValueBound("SELECT Count (*) FROM [Recordset]", {}, 0, count);
            recordsets_ = count.IsNull() ? 0 : static_cast<size_t>(std::max(0, count.AsInt32()));
            projectDb_ = std::move(db);
        } catch (const std::exception& e) {
            error_ = deadline_.Passed() ? "the project was still being opened when its time ran out"
                                        : std::string("cannot open the project: ") + e.what();
            return kExitFailure;
        }
        return kExitProcessed;
    }

    // Whether the check of the input's pages found it damaged (waiting for
    // it the first time), with the reason in error then.
    bool Damaged() {
        if (pagesCheck_.valid()) {
            damage_ = pagesCheck_.get();
            stage("pages checked");
        }
        if (damage_.empty()) return false;
        error_ = damage_;
        return true;
    }

    // The parameter copies, the input writers' connections (opened while
    // the project loads) and the project's objects.
    void LoadProject() {
        projectPath_ = part_->Path().string();
        paramPath_ = ParamCopy(work_);
        userParam_ = UserParamCopy(work_, notes_);
        // A writer a worker, two at least (each vector's two record sets
        // written at once, so that the first runs start after one record set's
        // writing) and kMaxInputWriters at most, and no more than the record
        // sets of the vectors they can form.
        const size_t writerCount = std::clamp(static_cast<size_t>(std::max(req_.Jobs, 1)), size_t{2}, kMaxInputWriters);
        writers_.emplace(std::min<size_t>(writerCount, recordsets_ * (recordsets_ - 1)), projectPath_, paramPath_, deadline_);
        p_.Open(std::move(projectDb_), projectPath_, paramPath_);
        CommitWithoutSync(*p_.Param);
        stage("checked");
        p_.Load();
        stage("loaded");
        TQVX_ProjectProperties& props = *p_.Props;
        if (props.Sats) projectExcluded_ = props.Sats->ExcludedSatsSet(false);
        // The engine: the command line's choice, else the processing settings'; the own engine
        // unless rnx2rtkp is named (it takes static, kinematic and stop-and-go vectors).
        ownChosen_ = req_.EngineKind.empty() ? props.StaticEngine != kRtklibStaticEngine : req_.EngineKind == "own";
    }

    void ListVectors() {
        TQVX_ProcessManager& m = *p_.Manager;
        for (int i = 0; i < m.Vectors().Count(); ++i) {
            auto* v = static_cast<TQVX_Vector*>(m.Vectors().Items(i));
            VectorRun run;
            run.Vector = v;
            run.Name = v->GetName();
            run.Kind = v->IsKinematic();
            runs_.push_back(std::move(run));
        }
    }

    // Stored vectors the project no longer forms (its length limits) are told too.
    void ListUnformedVectors() {
        TQVX_ProcessManager& m = *p_.Manager;
        std::vector<std::pair<int32_t, int32_t>> stored;
        auto rs = p_.Db->OpenRecordset("SELECT VectorID, RecID1, RecID2 FROM [Vector] ORDER BY VectorID");
        while (!rs->Eof()) {
            const int32_t id = rs->GetInteger("VectorID");
            if (!m.Vectors().FindByID(id)) stored.emplace_back(rs->GetInteger("RecID1"), rs->GetInteger("RecID2"));
            rs->MoveNext();
        }
        for (const auto& [a, b] : stored) {
            TQVX_Recordset* r1 = m.RecordsetByID(a);
            TQVX_Recordset* r2 = m.RecordsetByID(b);
            if (!r1 || !r2) continue;
            VectorRun run;
            run.Name = r1->Name + " - " + r2->Name;
            const TQVX_Site* s1 = r1->GetSite();
            const TQVX_Site* s2 = r2->GetSite();
            run.Failure = s1 && s2 && !p_.Props->VectorLengthAccepted(Distance(s1, s2)) ? "outside the vector-length limits"
                                                                                         : "not formed by the project";
            run.LeftOut = true;
            runs_.push_back(std::move(run));
        }
    }

    // Each engine is checked once, when a vector first needs it.
    bool Usable(const BaselineEngine& e) {
        Checked& c = &e == &rtklib_ ? rtklibCheck_ : ownCheck_;
        if (!c.done) c.ok = e.Check(c.why), c.done = true;
        return c.ok;
    }

    // Whether the vector is run, with which settings and engine; otherwise why not.
    void DecideRun(VectorRun& run) {
        TQVX_ProjectProperties& props = *p_.Props;
        TQVX_Vector* v = run.Vector;
        if (!v) return;
        if (!v->Rec1 || !v->Rec2) {
            run.Failure = "its record sets are missing";
            return;
        }
        TQVX_Site* baseSite = v->Rec1->GetSite();
        TQVX_Site* roverSite = v->Rec2->GetSite();
        if (!baseSite) {
            run.Failure = "the base record set has no site";
            return;
        }
        if (run.Kind == 0 && roverSite && !props.VectorLengthAccepted(Distance(baseSite, roverSite))) {
            run.Failure = "outside the vector-length limits";
            run.LeftOut = true;
            return;
        }
        TQVX_ProcessSettings* settings = v->GetProcessSettings();
        run.SettingsRow = settings ? settings->ID : 0;
        if (run.SettingsRow < 0) run.SettingsRow = 0;
        // A resend: a solution over the same span with the same settings is current.
        bool current = false;
        for (TQVX_Solution* s : v->Solutions)
            if (s->GPSTimeBeg == v->GPSTimeBeg && s->GPSTimeEnd == v->GPSTimeEnd && s->SettingsID == run.SettingsRow &&
                (s->NumMeas > 0 || s->NumFixed > 0 || s->EpochCount > 0))
                current = true;
        if (current) {
            run.Failure = "skipped: its solution is current";
            ++skippedCount_;
            return;
        }
        v->CountCommonEpochs();
        if (v->EpochQuantity <= 0 || v->GPSTimeEnd <= v->GPSTimeBeg) {
            run.Failure = "no common epochs";
            return;
        }
        run.Options = OptionsFromSettings(settings, run.Kind, props);
        if (run.Kind == 0 && !req_.ArMode.empty()) {
            run.Options.ArMode = req_.ArMode == "fix-and-hold" ? EngineOptions::Ambiguity::FixAndHold
                                                               : EngineOptions::Ambiguity::Continuous;
        }
        run.Engine = &rtklib_;
        if (ownChosen_) {
            if (OwnEngine::Handles(run.Options)) {
                run.Engine = &own_;
                run.Options.Notes.push_back("processed by the program's own engine");
            }
            else run.Options.Notes.push_back("the own engine processes carrier-phase vectors from a fixed base only; rnx2rtkp used");
        }
        if (run.Engine == &rtklib_) RtklibEngine::Adapt(run.Options);
        if (!Usable(*run.Engine)) {
            run.Failure = "engine missing";
            const std::string& why = run.Engine == &rtklib_ ? rtklibCheck_.why : ownCheck_.why;
            if (engineWhy_.find(why) == std::string::npos) engineWhy_ += (engineWhy_.empty() ? "" : "; ") + why;
            return;
        }
        run.Decided = true;
    }

    // What the inputs need of the project's objects, read in the main
    // thread before the writer threads write the files.
    void FillInputs(VectorRun& run) {
        TQVX_Vector* v = run.Vector;
        TQVX_Site* baseSite = v->Rec1->GetSite();
        run.Excluded = projectExcluded_;
        if (v->Satellites) run.Excluded |= v->Satellites->ExcludedSatsSet(false);
        VectorInputs& in = run.Inputs;
        in.Folder = (fs::path(folders_) / ("v" + std::to_string(v->ID))).string();
        in.TimeLimit = req_.TimeLimitSeconds;
        in.BaseX = baseSite->GetX(), in.BaseY = baseSite->GetY(), in.BaseZ = baseSite->GetZ();
        in.BaseAntennaHeight = v->Rec1->Antenna->VerticalHeight();
        in.BaseAntennaEast = v->Rec1->Antenna->DeltaE, in.BaseAntennaNorth = v->Rec1->Antenna->DeltaN;
        in.BaseAntennaType = v->Rec1->Antenna->ID;
        in.RoverAntennaHeight = v->Rec2->Antenna->VerticalHeight();
        in.RoverAntennaEast = v->Rec2->Antenna->DeltaE, in.RoverAntennaNorth = v->Rec2->Antenna->DeltaN;
        in.RoverAntennaType = v->Rec2->Antenna->ID;
        // Looked up here, with the connections the main thread holds, so that
        // the writer threads need no connection to the user's parameter database.
        try {
            run.Calibrations = {CalibrationOf(in.RoverAntennaType), CalibrationOf(in.BaseAntennaType)};
        } catch (const std::exception& e) {
            run.CalibrationError = e.what();
        }
        run.NeedsSatellites = v->Satellites && (v->Satellites->Count() == 0 || v->Satellites->Items(0).IntervalCount() == 0);
    }

    // An antenna type's calibration, looked up once a run.
    const Calibration& CalibrationOf(const std::string& type) {
        const auto known = calibrations_.find(type);
        if (known != calibrations_.end()) return known->second;
        return calibrations_.emplace(type, LookUpCalibration({userParam_.get(), &*p_.Param}, type)).first->second;
    }

    // Whether the user's parameter database holds the type as an antenna the user defined.
    bool UserDefinedAntenna(const std::string& type) {
        if (!userParam_ || text::Trim(type).empty()) return false;
        TQVX_Antenna a(userParam_.get());
        return FindCalibration(userParam_.get(), type, a) && a.UserDefined;
    }

    bool OnCluster() const { return req_.Scheduler == "slurm"; }

    // The products given for single receivers, for a cluster run's fingerprint (none: nothing).
    std::string Products() const {
        std::string s;
        for (const std::string& f : req_.Products) s += "|" + fs::absolute(f).string();
        return s;
    }

    // The local workers, or the tasks of a cluster job with the vectors'
    // folders in its run folder (opened here, so that the folders are known).
    std::unique_ptr<JobPool> MakePool(size_t jobs, LocalPool::Clock::time_point deadline) {
        if (!OnCluster()) {
            folders_ = work_;
            return std::make_unique<LocalPool>(req_.Jobs, deadline);
        }
        // What the tasks are made of: a run of the same name takes over only the jobs of the same project and options.
        const std::string options = req_.Engine + "|" + req_.EngineKind + "|" + req_.ArMode + "|" +
                                    std::to_string(req_.TimeLimitSeconds) + "|" + EngineProgram(req_.Engine) + "|" +
                                    OwnEngineProgram() + Products();
        auto pool = std::make_unique<SlurmPool>(req_.Cluster, jobs, Fingerprint(req_.In, options), req_.TimeLimitSeconds,
                                                deadline, work_, req_.KeepWork);
        pool->Open();
        folders_ = pool->RunFolder();
        if (pool->TookOver()) notes_.push_back("the cluster jobs of an earlier run of this project were taken over");
        return pool;
    }

    // Readies a vector's folder for its inputs; where an earlier run of the
    // same project left them there for jobs that still use them, they are
    // written beside it (for what the results need) and the jobs point back
    // (FinishVector).
    void BeginVector(VectorRun& run, const JobPool& pool) {
        const std::string folder = run.Inputs.Folder;
        std::error_code ec;
        if (pool.KeepsInputs(folder)) {
            run.KeptFolder = folder;
            run.Inputs.Folder = folder + ".again";
        }
        fs::remove_all(run.Inputs.Folder, ec);  // what a stopped run began there
        fs::create_directories(run.Inputs.Folder);
    }

    // A vector's inputs completed once both record sets are written, and its jobs named.
    void FinishVector(VectorRun& run, ReadConnections& c) {
        // On a cluster the folders go with the run's folder, once the results are written.
        FinishInputs(run, c, req_.KeepWork || OnCluster());
        if (!run.KeptFolder.empty()) {
            const std::string aside = run.Inputs.Folder, folder = run.KeptFolder;
            std::error_code ec;
            fs::remove_all(aside, ec);
            run.Inputs.Folder = folder;
            for (EngineJob* j : {&run.Forward, &run.Backward}) {
                j->Folder = folder;
                for (std::string* f : {&j->StdoutFile, &j->StderrFile})
                    if (f->rfind(aside, 0) == 0) *f = folder + f->substr(aside.size());
            }
        }
        const std::string name = "v" + std::to_string(run.Vector->ID);
        run.Forward.Name = name + "-fwd";
        run.Backward.Name = name + "-bwd";
    }

    // The record sets of no vector: one receiver without a base, positioned
    // alone by the own engine (precise point positioning), static or kinematic.
    void ListSinglePoints() {
        std::set<int32_t> paired;
        for (auto rs = p_.Db->OpenRecordset("SELECT RecID1, RecID2 FROM [Vector]"); !rs->Eof(); rs->MoveNext())
            paired.insert(rs->GetInteger("RecID1")), paired.insert(rs->GetInteger("RecID2"));
        TQVX_ProcessManager& m = *p_.Manager;
        for (int i = 0; i < m.Recordsets().Count(); ++i) {
            auto* r = static_cast<TQVX_Recordset*>(m.Recordsets().Items(i));
            if (paired.count(r->ID)) continue;
            PointRun run;
            run.Rec = r;
            run.Name = r->Name;
            run.Kinematic = r->RecType == 1;
            if (r->RecType == 2) run.Failure = "a stop-and-go receiver without a base is not positioned alone";
            else if (!run.Kinematic && !r->GetSite()) run.Failure = "its record set has no site";
            else if (r->GPSTimeEnd <= r->GPSTimeBeg) run.Failure = "no epochs";
            points_.push_back(std::move(run));
        }
    }

    // Whether the own engine can position single receivers; where it cannot,
    // those to be positioned fail with why.
    bool PppReady() {
        bool any = false;
        for (const PointRun& run : points_) any = any || run.Failure.empty();
        if (!any) return false;
        std::string why;
        if (!Usable(own_) || !own_.CheckPpp(why)) {
            if (why.empty()) why = ownCheck_.why;
            for (PointRun& run : points_)
                if (run.Failure.empty()) run.Failure = "engine missing";
            if (engineWhy_.find(why) == std::string::npos) engineWhy_ += (engineWhy_.empty() ? "" : "; ") + why;
            return false;
        }
        return true;
    }

    // A single receiver's files (its record set as RINEX 3.03, the project's
    // broadcast and precise orbits, or the products given: on a cluster
    // copied into its folder, which every node sees) and its run of
    // mzbaseline --ppp; false with run.Failure when they cannot be written.
    bool PreparePoint(PointRun& run) {
        const fs::path folder = fs::path(folders_) / ("p" + std::to_string(run.Rec->ID));
        std::string obs;
        std::vector<std::string> files;
        try {
            fs::create_directories(folder);
            WriteRinex(*p_.Db, *p_.Param, *run.Rec, run.Rec->GPSTimeBeg, run.Rec->GPSTimeEnd, projectExcluded_, folder,
                       "rover", obs, files);
        } catch (const std::exception& e) {
            run.Failure = std::string("RINEX files could not be written: ") + e.what();
            return false;
        }
        // The navigation files of the systems the engine positions with (no QZSS or SBAS records).
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const std::string& f) { return !PositioningNavigation(folder / f); }),
                    files.end());
        std::string pcv;
        // Where the receiver's antenna may be calibrated beside the program's database.
        std::vector<std::string> calibrationFiles = req_.Products;
        if (req_.Products.empty()) {
            // The project's precise orbits over the span, or over the part of it they cover (an hour
            // at least; a day's file ends 15 minutes before the day does): the rest is left out.
            int64_t from = run.Rec->GPSTimeBeg, to = run.Rec->GPSTimeEnd;
            std::string orbits;
            bool written = WritePreciseOrbits(*p_.Db, *p_.Param, from, to, (folder / "precise.sp3").string(), orbits);
            if (!written) {
                const auto [begin, end] = PreciseCoverage(*p_.Db, from, to);
                if (end - begin >= 3600 * gnss::models::kTicksPerSecond) {
                    std::string why;
                    written = WritePreciseOrbits(*p_.Db, *p_.Param, begin, end, (folder / "precise.sp3").string(), why);
                    if (written) {
                        from = begin, to = end;
                        run.Span = {from, to};
                        run.Notes.push_back("precise orbits cover " + GpsText(from) + " to " + GpsText(to) +
                                            " (GPS) of its data: the epochs outside are left out");
                    }
                }
            }
            std::vector<std::string> clocks;
            if (written) {
                files.push_back("precise.sp3");
                // The clock files the project keeps for the span; without them the SP3 file's clocks.
                const double seconds = static_cast<double>(gnss::models::kTicksPerSecond);
                try {
                    clocks = WriteClockFiles(*p_.Db, static_cast<double>(from) / seconds, static_cast<double>(to) / seconds,
                                             folder.string());
                } catch (const std::exception& e) {
                    run.Failure = e.what();
                    return false;
                }
                std::string names;
                for (const std::string& c : clocks) names += (names.empty() ? "" : ", ") + c;
                run.Notes.push_back(clocks.empty() ? "precise orbits and clocks of the project used"
                                                   : "precise orbits of the project used, and its precise clocks: " + names);
            } else {
                run.Notes.push_back("precise orbits not used (" + orbits + ")");
            }
            // The products the project keeps (antenna calibrations, biases, ocean loading, ERP), as
            // the engine's command line takes them; a kept NGS file that holds the receiver's
            // antenna is its calibration, a kept ANTEX file the engine searches as one given by hand.
            try {
                std::string names;
                for (const WrittenProcessingFile& f : WriteProcessingFiles(*p_.Db, folder.string())) {
                    names += (names.empty() ? "" : ", ") + f.Name;
                    if (f.Kind == ProcessingFileKind::NgsCalibrations) {
                        gnss::files::NgsEntry entry;
                        std::string error;
                        if (pcv.empty() && !text::Trim(run.Rec->Antenna->ID).empty() &&
                            gnss::files::FindNgsEntry(f.Text, gnss::files::AntennaTypeColumns(run.Rec->Antenna->ID), entry,
                                                      error))
                            pcv = f.Name;
                        continue;
                    }
                    if (f.Kind == ProcessingFileKind::Antex) calibrationFiles.push_back((folder / f.Name).string());
                    files.push_back(f.Name);
                }
                if (!names.empty()) run.Notes.push_back("the project's processing files used: " + names);
            } catch (const std::exception& e) {
                run.Failure = e.what();
                return false;
            }
            files.insert(files.end(), clocks.begin(), clocks.end());
        } else {
            int n = 0;
            for (const std::string& f : req_.Products) {
                if (!OnCluster()) {
                    files.push_back(fs::absolute(f).string());
                    continue;
                }
                // Each in a numbered folder of its own, so that two products of
                // one name in different folders stay two and each keeps its
                // name (the engine's notes name the files as the user gave them).
                const std::string sub = "product" + std::to_string(++n);
                const std::string name = sub + "/" + fs::path(f).filename().string();
                std::error_code ec;
                fs::create_directories(folder / sub, ec);
                if (!ec) fs::copy_file(f, folder / name, fs::copy_options::overwrite_existing, ec);
                if (ec) {
                    run.Failure = "the product " + f + " could not be copied to the cluster's shared folder: " + ec.message();
                    return false;
                }
                files.push_back(name);
            }
        }
        // The receiver antenna: an antenna the user defined in the program, as
        // the user defined it; else the engine's own search (the products'
        // ANTEX, then the calibrations shipped beside it), and where those lack
        // the type, the program's antenna database (one imported by the user).
        // A kept NGS file of the type (pcv) and kept ANTEX files count as the
        // products given do.
        std::string type = run.Rec->Antenna->ID;
        if (UserDefinedAntenna(type) || (pcv.empty() && !CalibrationFilesHold(calibrationFiles, type))) {
            try {
                WriteAntennaCalibrations({CalibrationOf(type)}, folder.string(), {&type}, pcv, run.Notes);
            } catch (const std::exception& e) {
                run.Failure = e.what();
                return false;
            }
        }
        EngineJob& job = run.Job;
        job.Folder = folder.string();
        job.Argv = {own_.Program(), "--ppp", obs};
        job.Argv.insert(job.Argv.end(), files.begin(), files.end());
        if (run.Kinematic) job.Argv.push_back("--kinematic");
        if (!pcv.empty()) job.Argv.insert(job.Argv.end(), {"--pcv", pcv});
        if (run.Span) {
            const auto [first, last] = *run.Span;
            job.Argv.insert(job.Argv.end(), {"-ts", GpsDate(first), GpsText(first), "-te", GpsDate(last), GpsText(last)});
        }
        job.Argv.insert(job.Argv.end(), {"-o", "ppp.pos"});
        job.StdoutFile = (folder / "ppp.out").string();
        job.StderrFile = (folder / "ppp.err").string();
        job.TimeLimit = req_.TimeLimitSeconds;
        job.Name = "p" + std::to_string(run.Rec->ID);
        run.Submitted = true;
        return true;
    }

    // A single receiver's outcome from its run's files.
    void CollectPoint(PointRun& run) {
        const EngineJob& job = run.Job;
        const fs::path folder = job.Folder;
        // The engine's notes: its lines but those of the files read and the result's figures.
        const std::vector<std::string> lines = EngineLines(ReadWholeFile(job.StderrFile));
        const std::string last = lines.empty() ? "" : lines.back();
        if (job.Succeeded())
            for (const std::string& line : lines) {
                if (line.rfind("ppp ", 0) == 0) continue;
                run.Notes.push_back(line);
                // "frame: IGb14 at epoch 2020.4822 (...)": the orbits' frame; the epoch is the stored one's.
                if (line.rfind("frame: ", 0) == 0) {
                    const std::string frame = line.substr(7, line.find(' ', 7) - 7);
                    if (!frame.empty() && frame != "none") run.Frame = frame;
                }
            }
        if (!job.Succeeded()) {
            // The own engine refusing the data (its exit code 1, its reason last) is no failure of the engine.
            if (job.Outcome == EngineJob::State::Done && job.Signal == 0 && job.ExitCode == 1 && !last.empty())
                run.Failure = "not positioned: " + last;
            else
                run.Failure = "the engine failed (" + job.Describe() + (last.empty() ? "" : ": " + last) + ")";
            return;
        }
        // Broadcast orbits give a metre or so: no known point for an adjustment to hold fixed.
        if (std::any_of(run.Notes.begin(), run.Notes.end(),
                        [](const std::string& n) { return n.rfind("WARNING: no precise orbits", 0) == 0; })) {
            run.Notes.clear();
            run.Failure = "not positioned: no precise orbits cover its data (the project's or those given with "
                          "--products); broadcast orbits give a metre or so";
            return;
        }
        std::vector<PosEpoch> epochs = ParsePosText(ReadWholeFile((folder / "ppp.pos").string()));
        if (epochs.empty()) {
            run.Failure = "the engine gave no solution";
            return;
        }
        run.Result = epochs.back();
        run.FirstSeconds = epochs.front().GpsSeconds();
        run.EpochsUsed = static_cast<int>(epochs.size());
        if (run.Kinematic) {
            run.Times = RoverEpochTimes(*p_.Db, run.Rec->ID, run.Rec->GPSTimeBeg, run.Rec->GPSTimeEnd);
            run.Epochs = std::move(epochs);
        }
        run.Positioned = true;
        // On a cluster the folder goes with the run's folder.
        if (!req_.KeepWork && !OnCluster()) {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    }

    // Each single receiver positioned alone: on this machine one after the
    // other, in this thread after the vectors'; on a cluster they were tasks
    // of the vectors' job (RunEngines) and their outcomes are read here.
    void RunSinglePoints() {
        if (OnCluster()) {
            for (PointRun& run : points_)
                if (run.Failure.empty() && run.Submitted) CollectPoint(run);
            return;
        }
        if (!PppReady()) return;
        const auto deadline = req_.BudgetSeconds > 0
                                  ? t0_ + std::chrono::milliseconds(static_cast<long long>(req_.BudgetSeconds * 1000))
                                  : LocalPool::Clock::time_point::max();
        int index = 0;
        for (PointRun& run : points_) {
            if (!run.Failure.empty()) continue;
            progress_.Write("Single receiver " + std::to_string(++index) + ": " + run.Name + ", precise point positioning");
            if (!PreparePoint(run)) continue;
            LocalPool::RunOne(run.Job, deadline);
            CollectPoint(run);
        }
    }

    // A single receiver's position: a reference point of group "PPP" in the
    // global frame at the data's mean epoch with its sigmas and
    // correlations, and the site placed on it and tied to it as a known
    // point, so that an adjustment holds it fixed.
    void WriteSinglePoint(PointRun& run) {
        TXNV_Database& db = *p_.Db;
        TQVX_Site* site = run.Rec->GetSite();
        const PosEpoch& f = run.Result;
        const double sx = std::max(f.Sx, kSigmaFloor), sy = std::max(f.Sy, kSigmaFloor), sz = std::max(f.Sz, kSigmaFloor);
        const auto corr = [](double c, double a, double b) { return a > 0 && b > 0 ? std::clamp(c / (a * b), -1.0, 1.0) : 0.0; };
        const double cxy = corr(f.Cxy, f.Sx, f.Sy), cxz = corr(f.Czx, f.Sx, f.Sz), cyz = corr(f.Cyz, f.Sy, f.Sz);
        const gnss::models::GpsTime mid = std::llround((run.FirstSeconds + f.GpsSeconds()) / 2 * gnss::models::kTicksPerSecond);
        const double epoch = GpsTimeToDecimalYear(mid);
        // The epochs of its data: those of the record set's span, as exported to the engine;
        // the first and last it solved as stored (the engine's are corrected by the receiver clock).
        const std::vector<gnss::models::GpsTime> times = RoverEpochTimes(db, run.Rec->ID, run.Rec->GPSTimeBeg, run.Rec->GPSTimeEnd);
        const size_t epochs = times.size();
        gnss::models::GpsTime first = JoinEpoch(times, run.FirstSeconds), last = JoinEpoch(times, f.GpsSeconds());
        if (first < 0) first = std::llround(run.FirstSeconds * gnss::models::kTicksPerSecond);
        if (last < 0) last = std::llround(f.GpsSeconds() * gnss::models::kTicksPerSecond);
        std::string comment = std::string(kSinglePointComment) + run.Frame + " at epoch " + Fmt("%.4f", epoch) +
                              "; epochs used " + std::to_string(run.EpochsUsed) + " of " +
                              std::to_string(epochs) + "; sigmas " + Fmt("%.4f", sx) + " " + Fmt("%.4f", sy) + " " +
                              Fmt("%.4f", sz) + " m (X Y Z), correlations XY XZ YZ " + Fmt("%.3f", cxy) + " " +
                              Fmt("%.3f", cxz) + " " + Fmt("%.3f", cyz);
        for (const std::string& n : run.Notes) comment += "; " + n;
        const int32_t group = TQVX_Fiducial::GetGroupID(&db, kSinglePointGroup);
        // A resend replaces the site's earlier single-point position.
        db.ExecuteBound("DELETE FROM [ReferencePoint] WHERE Name = ? AND GroupID = ?", {site->SiteName, group});
        db.ExecuteBound("INSERT INTO [ReferencePoint] (Name, X, Y, Z, GroupID, Comment, SX, SY, SZ, SXY, SXZ, SYZ, Type, Epoch, "
                        "EpochsUsed, EpochCount, GPSTimeBeg, GPSTimeEnd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)",
                        // A reference point keeps covariances (m²), as the network adjustment weights it by.
                        {site->SiteName, f.X, f.Y, f.Z, group, comment, sx, sy, sz, cxy * sx * sy, cxz * sx * sz,
                         cyz * sy * sz, epoch, run.EpochsUsed, static_cast<int32_t>(epochs), dao::Currency{first},
                         dao::Currency{last}});
        dao::Variant id;
        db.QueryValueBound("SELECT Max (PointID) FROM [ReferencePoint]", {}, 0, id);
        db.ExecuteBound("UPDATE [Site] SET X = ?, Y = ?, Z = ?, SnapedObjType = 1, SnapID = ?, FiducialName = ?, "
                        "FiducialGroupName = ?, FiducialSX = ?, FiducialSY = ?, FiducialSZ = ?, FiducialExists = -1 "
                        "WHERE SiteID = ?",
                        {f.X, f.Y, f.Z, id, site->SiteName, std::string(kSinglePointGroup), sx, sy, sz, site->ID});
        run.Written = true;
    }

    // A moving receiver's track: a kinematic solution of its record set and
    // of no vector, from the global frame's origin (its points are the
    // engine's ECEF positions), its points stored as a kinematic vector's
    // are, its frame and mean epoch in Frame, the method and the engine's
    // notes in its name.
    void WriteSingleTrack(PointRun& run) {
        TXNV_Database& db = *p_.Db;
        const gnss::models::GpsTime mid = std::llround((run.FirstSeconds + run.Result.GpsSeconds()) / 2 * gnss::models::kTicksPerSecond);
        // A resend replaces the record set's earlier track.
        for (const int32_t id : SingleReceiverSolutions(db, run.Rec->ID)) {
            db.ExecuteBound("DELETE FROM [RTK_Residuals] WHERE ResultID IN (SELECT ResultID FROM [RTK_Results] WHERE SolutionID = ?)", {id});
            db.ExecuteBound("DELETE FROM [RTK_Results] WHERE SolutionID = ?", {id});
            db.ExecuteBound("DELETE FROM [Solution] WHERE SolutionID = ?", {id});
        }
        TQVX_Solution s(&db, nullptr);
        s.SetKinematic(1);
        s.RecID = run.Rec->ID;
        s.Frame = run.Frame + " at " + Fmt("%.4f", GpsTimeToDecimalYear(mid));
        s.ProcessDateTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
        s.BaseX = s.BaseY = s.BaseZ = 0;
        const std::vector<PosEpoch>& epochs = run.Epochs;
        const gnss::models::GpsTime first = JoinEpoch(run.Times, epochs.front().GpsSeconds()), last = JoinEpoch(run.Times, epochs.back().GpsSeconds());
        s.GPSTimeBeg = first >= 0 ? first : std::llround(epochs.front().GpsSeconds() * gnss::models::kTicksPerSecond);
        s.GPSTimeEnd = last >= 0 ? last : std::llround(epochs.back().GpsSeconds() * gnss::models::kTicksPerSecond);
        s.EpochCount = static_cast<int32_t>(epochs.size());
        if (epochs.size() > 1)
            s.Interval = (epochs.back().GpsSeconds() - epochs.front().GpsSeconds()) / static_cast<double>(epochs.size() - 1);
        const PosEpoch mean = TrackMean(epochs);
        s.dX = mean.X, s.dY = mean.Y, s.dZ = mean.Z;
        s.SX = static_cast<float>(std::max(mean.Sx, kSigmaFloor));
        s.SY = static_cast<float>(std::max(mean.Sy, kSigmaFloor));
        s.SZ = static_cast<float>(std::max(mean.Sz, kSigmaFloor));
        s.NumMeas = s.NumUsed = s.NumAmbig = static_cast<int32_t>(epochs.size());
        std::string name = kSingleTrackMethod;
        for (const std::string& n : run.Notes) name += "; " + n;
        s.Name = name.size() > 255 ? name.substr(0, 252) + "..." : name;
        // A float track: an adjustment holds none of its points.
        s.EnableForAdjust = false;
        s.Visible = true;
        s.Write();
        WriteTrackEpochs(db, s, run.Rec->Name, epochs, run.Times, 1.0, nullptr);
        run.Written = true;
    }

    // The engine runs, started as each vector's inputs are written.
    void RunEngines() {
        std::map<const EngineJob*, VectorRun*> owner;
        std::map<const VectorRun*, int> index;
        int vectorsTotal = 0;
        for (VectorRun& run : runs_)
            if (run.Decided) {
                index[&run] = ++vectorsTotal;
                owner[&run.Forward] = owner[&run.Backward] = &run;
            }
        const int total = 2 * vectorsTotal;
        int done = 0;
        for (VectorRun& run : runs_)
            if (run.Decided) {
                progress_.Write("Vector 1 of " + std::to_string(vectorsTotal) + ": " + run.Name + ", " + KindName(run.Kind) + ", 0 %");
                break;
            }
        const auto deadline = req_.BudgetSeconds > 0
                                  ? LocalPool::Clock::now() + std::chrono::milliseconds(static_cast<long long>(req_.BudgetSeconds * 1000))
                                  : LocalPool::Clock::time_point::max();
        // On a cluster the single receivers are tasks of the same job.
        size_t points = 0;
        if (OnCluster() && PppReady())
            for (const PointRun& p : points_) points += p.Failure.empty();
        // A cluster's run folder and jobs are made for a sound file only.
        if (OnCluster() && Damaged()) return;
        pool_ = MakePool(2 * static_cast<size_t>(vectorsTotal) + points, deadline);
        JobPool& pool = *pool_;
        // Called by the workers, one at a time; the maps above stay as they are meanwhile.
        pool.Start([&](EngineJob& j) {
            ++done;
            const auto it = owner.find(&j);
            if (it == owner.end()) return;  // a single receiver's
            const VectorRun* r = it->second;
            progress_.Write("Vector " + std::to_string(index.at(r)) + " of " + std::to_string(vectorsTotal) + ": " + r->Name + ", " +
                            KindName(r->Kind) + ", " + std::to_string(done * 100 / std::max(total, 1)) + " %");
        });
        // The files are written by the writer threads, each with connections
        // of its own, and each vector's jobs start as soon as its inputs are there.
        std::vector<VectorRun*> toPrepare;
        for (VectorRun& run : runs_) {
            if (!run.Decided) continue;
            FillInputs(run);
            toPrepare.push_back(&run);
        }
        stage("decided");
        std::vector<EngineJob*> jobs;
        std::mutex jobsLock;
        for (VectorRun* run : toPrepare) BeginVector(*run, pool);
        writers_->Start(toPrepare, WriteRecordset, [&](VectorRun& run, ReadConnections& c) {
            FinishVector(run, c);
            if (!run.Prepared) return;
            {
                std::lock_guard<std::mutex> g(jobsLock);
                // The input's pages were checked while the first inputs were
                // written: no engine runs on a damaged file (Execute tells it).
                if (jobs.empty()) stage("first inputs written");
                if (jobs.empty() && Damaged()) throw std::runtime_error(damage_);
                jobs.push_back(&run.Forward);
                jobs.push_back(&run.Backward);
                if (jobs.size() == 2) stage("first runs handed over");
            }
            pool.Add(run.Forward);
            pool.Add(run.Backward);
            // Read while the vector's runs go on.
            ReadSatellites(run, c);
        });
        try {
            writers_->Wait();
        } catch (...) {
            pool.Finish();
            throw;
        }
        stage("inputs written");
        // Where no vector's inputs could be written, the verdict is still awaited before the single receivers' runs.
        if (Damaged()) {
            pool.Finish();
            return;
        }
        if (points > 0) {
            int n = 0;
            for (PointRun& run : points_) {
                if (!run.Failure.empty()) continue;
                progress_.Write("Single receiver " + std::to_string(++n) + ": " + run.Name +
                                ", precise point positioning on the cluster");
                try {
                    if (PreparePoint(run)) pool.Add(run.Job);
                } catch (...) {
                    pool.Finish();
                    throw;
                }
            }
        }
        pool.Finish();

        stage("engine done");
        if (profile_) {
            double sum = 0;
            for (const EngineJob* j : jobs) sum += j->Seconds;
            std::cerr << "engine runs " << sum << " s in all\n";
        }
    }

    // Results, all in one transaction, with the summary in the project's comment.
    void WriteResults() {
        progress_.Write("Writing results");
        TXNV_Database& db = *p_.Db;
        ScopedTransaction transaction(db);
        for (VectorRun& run : runs_) {
            if (!run.Prepared) continue;
            for (EngineJob* j : {&run.Forward, &run.Backward})
                if (!j->Note.empty()) run.Options.Notes.push_back(j->Note);
            for (EngineJob* j : {&run.Forward, &run.Backward})
                if (!j->Succeeded() && run.Failure.empty())
                    run.Failure = (j == &run.Forward ? "forward run: " : "backward run: ") + j->Describe() +
                                  (j == &run.Forward ? run.ForwardWhy : run.BackwardWhy);
            if (!run.Failure.empty()) continue;
            for (const std::exception_ptr& e : {run.ForwardError, run.BackwardError})
                if (e) std::rethrow_exception(e);
            if (run.ForwardEpochs.empty()) {
                run.Failure = "the engine gave no solution (no common epochs with data)";
                continue;
            }
            if (run.ResidualsError) std::rethrow_exception(run.ResidualsError);
            WriteSolution(run);
            run.Written = true;
        }
        for (PointRun& run : points_)
            if (run.Positioned) run.Kinematic ? WriteSingleTrack(run) : WriteSinglePoint(run);
        const std::string summary = Summary();
        std::string comment = p_.Props->Comment;
        if (!comment.empty() && comment.back() != '\n') comment += "\r\n";
        comment += summary;
        db.ExecuteBound("UPDATE [Project] SET Comment = ? WHERE ProjID = 0", {comment});
        transaction.Commit();
        stage("results written");
        outcome_.Summary = summary;
    }

    // The solution of a vector whose runs both gave epochs: the vector, its
    // sigmas, the residuals' statistics, the fix validation, and the rows
    // of its residuals, track epochs and stops.
    void WriteSolution(VectorRun& run) {
        TXNV_Database& db = *p_.Db;
        TQVX_ProjectProperties& props = *p_.Props;
        TQVX_Vector* v = run.Vector;
        const std::vector<PosEpoch>& fwd = run.ForwardEpochs;
        const std::vector<PosEpoch>& bwd = run.BackwardEpochs;
        const std::vector<SatResidual>& residuals = run.Residuals;
        const double scale = req_.SigmaScale;

        TQVX_Solution s(&db, v);
        s.SetSettingsID(run.SettingsRow);
        s.ProcessDateTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
        s.BaseX = run.Inputs.BaseX, s.BaseY = run.Inputs.BaseY, s.BaseZ = run.Inputs.BaseZ;
        const std::vector<gnss::models::GpsTime>& roverTimes = run.RoverTimes;
        int fixedEpochs = 0;
        for (const PosEpoch& e : fwd) fixedEpochs += e.Quality == 1 ? 1 : 0;
        const PosEpoch& f = fwd.back();
        // The processed span: the epochs the engine solved.
        gnss::models::GpsTime first = JoinEpoch(roverTimes, fwd.front().GpsSeconds()), last = JoinEpoch(roverTimes, f.GpsSeconds());
        s.GPSTimeBeg = first >= 0 ? first : std::llround(fwd.front().GpsSeconds() * gnss::models::kTicksPerSecond);
        s.GPSTimeEnd = last >= 0 ? last : std::llround(f.GpsSeconds() * gnss::models::kTicksPerSecond);
        s.EpochCount = static_cast<int32_t>(fwd.size());

        const PosEpoch result = run.Kind != 0 ? TrackMean(fwd) : f;
        s.dX = result.X - s.BaseX, s.dY = result.Y - s.BaseY, s.dZ = result.Z - s.BaseZ;
        s.SX = static_cast<float>(Scaled(f.Sx, scale));
        s.SY = static_cast<float>(Scaled(f.Sy, scale));
        s.SZ = static_cast<float>(Scaled(f.Sz, scale));
        const auto corr = [](double c, double a, double b) { return a > 0 && b > 0 ? std::clamp(c / (a * b), -1.0, 1.0) : 0.0; };
        s.CXY = static_cast<float>(corr(f.Cxy, f.Sx, f.Sy));
        s.CXZ = static_cast<float>(corr(f.Czx, f.Sx, f.Sz));
        s.CYZ = static_cast<float>(corr(f.Cyz, f.Sy, f.Sz));
        s.Contrast = f.Ratio;

        // Residuals statistics: carrier residuals of the satellites the engine used.
        double sum2 = 0;
        int used = 0, measured = 0;
        std::map<int, bool> sats;
        for (const SatResidual& r : residuals) {
            ++measured;
            const int sn = SatNumberOf(r.System, r.Prn);
            if (sn > 0) sats[sn] = sats[sn] || r.Valid;
            if (!r.Valid) continue;
            ++used;
            sum2 += r.PhaseResidual * r.PhaseResidual;
        }
        s.NumMeas = measured;
        s.NumUsed = used;
        s.RmsResID = static_cast<float>(used ? std::sqrt(sum2 / used) : 0);
        int satsUsed = 0;
        for (const auto& [sn, u] : sats) satsUsed += u ? 1 : 0;
        s.SatUsed = satsUsed;
        s.NumAmbig = satsUsed > 0 ? satsUsed - 1 : 0;
        if (run.Kind != 0) {
            // A track counts epochs: all solved, those used, float and fixed.
            s.NumMeas = s.NumUsed = static_cast<int32_t>(fwd.size());
            s.NumAmbig = static_cast<int32_t>(fwd.size()) - fixedEpochs;
            s.NumFixed = fixedEpochs;
        }

        // Fix validation.
        if (run.Kind == 0) {
            const std::string why = run.Engine->FloatReason(fwd, bwd, run.Options, run.EngineNotes);
            run.Fixed = why.empty();
            run.Partial = why.rfind("partial fix: ", 0) == 0;
            run.FloatWhy = why;
            // A static solution counts ambiguities: the double differences
            // of the satellites used, all fixed or none. Whatever number of
            // epochs an engine writes, the count is the same.
            s.NumFixed = run.Fixed ? s.NumAmbig : 0;
        } else {
            run.Fixed = fixedEpochs > 0;
            if (!run.Fixed) run.FloatWhy = "no fixed epoch";
        }
        if (run.Kind == 0 && run.Options.ArMode == EngineOptions::Ambiguity::Off) run.FloatWhy = "float processing asked";
        // What the own engine found in the receivers' data is told with the
        // vector: an end's own notes (its clock's steps, a file without an
        // approximate position), the code noise it measured and weighted, and
        // whether it fixed GLONASS (the receivers' makes, by their files).
        for (const std::string& n : run.EngineNotes)
            if (n.rfind("base: ", 0) == 0 || n.rfind("rover: ", 0) == 0 || n.rfind("code noise measured: ", 0) == 0 ||
                n.rfind("GLONASS ambiguities ", 0) == 0)
                run.Options.Notes.push_back(n);
        // The program's readers (solution report, vector export, solution list)
        // take a static solution as fixed when ContrastRatio is 1 or more, and
        // an engine's ratio is never below 1. A solution the validation leaves
        // float therefore carries 0 there; Contrast keeps the engine's ratio.
        s.ContrastRatio = run.Kind != 0 || run.Fixed ? static_cast<float>(f.Ratio) : 0.0f;
        // The observations and satellites the engine used.
        bool second = run.Options.Frequencies >= 2;
        if (run.Options.Frequencies == 0)
            for (const SatResidual& r : residuals) second = second || (r.Valid && r.Frequency == 2);
        s.SetObs = (1u << 0) | (1u << 4) | (second ? (1u << 9) | (1u << 10) : 0u);
        if (s.Satellites) {
            s.Satellites->Assign(VectorSatellites(*v, run));
            for (int k = 0; k < s.Satellites->Count(); ++k) {
                TQVX_SatNew& sat = s.Satellites->Items(k);
                const auto it = sats.find(sat.Number);
                sat.SetUsed(it != sats.end() && it->second);
            }
        }
        s.EnableForAdjust = run.Fixed;
        s.HasResiduals = props.SaveResiduals && !residuals.empty();
        s.Write();

        if (s.HasResiduals && run.Kind == 0) {
            std::map<std::tuple<gnss::models::GpsTime, int, int>, double> rows;
            for (const SatResidual& r : residuals) {
                if (!r.Valid) continue;
                const int sn = SatNumberOf(r.System, r.Prn);
                if (sn <= 0 || sn > 239) continue;
                gnss::models::GpsTime t = JoinEpoch(roverTimes, r.Week * 604800.0 + r.Tow);
                if (t < 0) t = std::llround((r.Week * 604800.0 + r.Tow) * gnss::models::kTicksPerSecond);
                rows[{t, sn, r.Frequency == 2 ? 2 : 1}] = r.PhaseResidual / Wavelength(r.System, r.Frequency);
            }
            for (const auto& [key, value] : rows)
                db.ExecuteBound("INSERT INTO [Residuals] (SolutionID, GPSTime, SatNum, sv_ref, Flags, Residual) VALUES (?, ?, ?, 0, ?, ?)",
                                {s.ID, dao::Currency{std::get<0>(key)}, std::get<1>(key), std::get<2>(key), value});
        }
        if (run.Kind != 0)
            WriteTrackEpochs(db, s, v->Rec2->Name, fwd, roverTimes, scale, props.SaveResiduals ? &residuals : nullptr);
        if (run.Kind == 2) WriteStops(db, *v, s, fwd, roverTimes, scale);
    }

    // The summary appended to the project's comment.
    std::string Summary() const {
        int fixedCount = 0, floatCount = 0, partialCount = 0, failedCount = 0, leftOutCount = 0;
        for (const VectorRun& run : runs_) {
            if (run.Written) {
                if (run.Fixed) ++fixedCount; else if (run.Partial) ++partialCount; else ++floatCount;
            } else if (run.LeftOut) {
                ++leftOutCount;
            } else if (run.Failure.rfind("skipped", 0) != 0) {
                ++failedCount;
            }
        }
        std::string summary = NowText() + " mzprocess: " + std::to_string(runs_.size()) + " vectors, " +
                              std::to_string(fixedCount) + " fixed, " + std::to_string(floatCount) + " float";
        if (partialCount) summary += ", " + std::to_string(partialCount) + " partial";
        if (failedCount) summary += ", " + std::to_string(failedCount) + " failed";
        if (skippedCount_) summary += ", " + std::to_string(skippedCount_) + " current";
        if (leftOutCount) summary += ", " + std::to_string(leftOutCount) + " left out";
        if (!points_.empty()) {
            int positioned = 0;
            for (const PointRun& run : points_) positioned += run.Written ? 1 : 0;
            summary += ", " + std::to_string(points_.size()) + " single receiver" + (points_.size() == 1 ? "" : "s") +
                       ", " + std::to_string(positioned) + " positioned";
        }
        std::string details;
        // A note every prepared vector shares is told once.
        std::map<std::string, int> noteCount;
        int prepared = 0;
        for (const VectorRun& run : runs_) {
            if (!run.Prepared) continue;
            ++prepared;
            for (const std::string& n : run.Options.Notes) ++noteCount[n];
        }
        for (const VectorRun& run : runs_) {
            std::string why = !run.Failure.empty() ? run.Failure : run.Written && !run.Fixed ? "float: " + run.FloatWhy : "";
            if (!why.empty()) details += "; " + run.Name + ": " + why;
            for (const std::string& n : run.Options.Notes)
                if (!run.Prepared || prepared < 2 || noteCount[n] < prepared) details += "; " + run.Name + ": " + n;
        }
        if (prepared >= 2)
            for (const auto& [n, count] : noteCount)
                if (count == prepared) details += "; all vectors: " + n;
        for (const PointRun& run : points_) {
            if (!run.Failure.empty()) details += "; " + run.Name + ": " + run.Failure;
            if (run.Written && run.Kinematic)
                details += "; " + run.Name + ": " + kSingleTrackMethod + ", " + std::to_string(run.Epochs.size()) + " epochs";
            for (const std::string& n : run.Notes) details += "; " + run.Name + ": " + n;
        }
        if (!engineWhy_.empty()) details += "; " + engineWhy_;
        for (const std::string& n : notes_) details += "; " + n;
        summary += details;
        return summary;
    }

    // The output put in place once every connection to it is closed.
    int PutInPlace() {
        p_.Manager.reset();
        p_.Db.reset();
        p_.Param.reset();
        userParam_.reset();
        // The results' pages go to the disk while the file is checked, so
        // that the replacement's own sync (the one that counts) writes
        // nothing more; a file that fails its check is never named.
        std::future<void> sync = std::async(std::launch::async, [path = part_->Path()] {
            std::error_code ignored;
            durable::SyncFile(path, ignored);
        });
        // What takes the output's name is a sound file.
        const std::string damage = CheckWrittenFile(part_->Path().string());
        stage("output checked");
        sync.wait();
        if (!damage.empty()) {
            error_ = "the processed copy failed its check (" + damage + "); " + outPath_.string() + " was not written";
            return kExitFailure;
        }
        try {
            part_->Commit();
        } catch (const std::exception& e) {
            error_ = "cannot write " + outPath_.string() + ": " + e.what();
            return kExitFailure;
        }
        stage("committed");
        progress_.Write("Done: " + outcome_.Summary);
        if (!engineWhy_.empty()) {
            error_ = engineWhy_;
            return kExitNoEngine;
        }
        return kExitProcessed;
    }

    struct Checked {
        bool done = false, ok = false;
        std::string why;
    };

    const ProcessRequest& req_;
    ProcessOutcome& outcome_;
    std::string& error_;
    const std::chrono::steady_clock::time_point t0_;
    const bool profile_;
    fs::path outPath_;
    sqlbridge::StatementDeadline deadline_;  // of every statement on the project
    std::future<std::string> pagesCheck_;    // the input's pages, checked beside the first steps
    std::string damage_;                     // what that check found
    std::unique_ptr<durable::Replacement> part_;
    std::optional<utils::TempFolder> workFolder_;
    std::string work_;
    std::vector<std::string> notes_;  // told in the summary
    ProgressFile progress_;
    std::unique_ptr<TXNV_Database> projectDb_;  // the connection of the version check, kept for the project
    size_t recordsets_ = 0;
    std::future<void> earlySync_;
    RtklibEngine rtklib_;
    OwnEngine own_;
    Checked rtklibCheck_, ownCheck_;
    std::string engineWhy_;  // a missing engine a vector needed
    Project p_;
    std::unique_ptr<TXNV_Database> userParam_;
    std::map<std::string, Calibration> calibrations_;  // by antenna type
    std::string paramPath_, projectPath_;
    std::vector<VectorRun> runs_;
    int skippedCount_ = 0;
    std::vector<PointRun> points_;
    gnss::models::SatSet projectExcluded_;
    bool ownChosen_ = false;
    std::optional<InputWriters> writers_;
    std::string folders_;               // where the vectors' folders go
    std::unique_ptr<JobPool> pool_;     // kept until the output is in place (a cluster run's folder with it)
};

}  // namespace

int CheckEngine(const std::string& engine, std::string& error, const std::string& kind) {
    // Without a kind, both: the default sends to rnx2rtkp what the own engine does not handle.
    if (kind != "rtklib") {
        OwnEngine e(OwnEngineProgram());
        if (!e.Check(error)) return kExitNoEngine;
        if (kind == "own") return kExitProcessed;
        // "ppp": whether projects of one receiver are processed (the own engine's precise point positioning).
        if (kind == "ppp") return e.CheckPpp(error) ? kExitProcessed : kExitNoEngine;
    }
    RtklibEngine e(EngineProgram(engine));
    if (!e.Check(error)) return kExitNoEngine;
    return kExitProcessed;
}

int CheckScheduler(const ClusterSettings& cluster, std::string& text) {
    return CheckCluster(cluster, text) ? kExitProcessed : kExitNoEngine;
}

int RunClusterTask(const std::string& file, std::string& error) {
    return RunTask(file, error) ? kExitProcessed : kExitFailure;
}

int ProcessProject(const ProcessRequest& req, ProcessOutcome& outcome, std::string& error) {
    InstallConsoleMessages();
    return ProjectRun(req, outcome, error).Execute();
}

int WriteParamTemplate(const std::string& out, std::string& error) {
    try {
        durable::Replacement part(out);
        FillParam(part.Path());
        part.Commit();
        return kExitProcessed;
    } catch (const std::exception& e) {
        error = "cannot write the parameter template " + out + ": " + e.what();
        return kExitFailure;
    }
}

int NewProject(const std::string& out, const std::vector<std::string>& files, std::string& summary, std::string& error,
               std::vector<std::string>* account, uint64_t unpackBudget) {
    InstallConsoleMessages();
    if (files.empty()) {
        error = "no receiver files given";
        return kExitFailure;
    }
    const fs::path outPath = fs::absolute(out);
    const utils::TempFolder workFolder = MakeWorkFolder("mzprocess-new-");
    const std::string work = workFolder.Path().string();
    int rc = kExitProcessed;
    try {
        // The files are read where they are: the project keeps the path and
        // name the user gave, and a stream is dated by its own file time.
        std::vector<std::string> given;
        for (const std::string& f : files) {
            if (!fs::is_regular_file(f)) {
                error = f + ": " + outputcheck::NotRegularFile(f);
                return kExitFailure;
            }
            given.push_back(fs::absolute(f).lexically_normal().string());
        }
        durable::Replacement part(outPath);
        fs::copy_file(ProjectTemplatePath(), part.Path(), fs::copy_options::overwrite_existing);
        MessageKeepingHost host;
        {
            Project p;
            p.Open(part.Path().string(), ParamCopy(work), &host);
            // made now, as the program's new projects are (the template carries no date)
            p.Db->ExecuteBound("UPDATE Project SET CreationDate = ?", {dao::Date{NowLocalDateTime()}});
            // each file as its content says, whatever its name, what it unpacks
            // to within the run's budget
            p.Manager->UnpackBudget = unpackBudget;
            p.Manager->ImportGnssFiles(given, false);
            if (account) {
                *account = p.Manager->ImportAccount();
                // the count of what became something, as the program tells it (the refused ones named above)
                for (const std::string& m : host.Messages) {
                    std::string first = m.substr(0, m.find('\n'));
                    if (first.ends_with(':')) first.pop_back();
                    account->push_back(first);
                }
            }
            summary = std::to_string(p.Manager->Recordsets().Count()) + " record sets, " +
                      std::to_string(p.Manager->Sites().Count()) + " sites, " +
                      std::to_string(p.Manager->Vectors().Count()) + " vectors";
            // The receiver files that ended in no vector (a file merged into
            // another counts as that one).
            std::set<int32_t> inVectors;
            for (int i = 0; i < p.Manager->Vectors().Count(); ++i) {
                const auto* v = static_cast<const TQVX_Vector*>(p.Manager->Vectors().Items(i));
                if (v->Rec1) inVectors.insert(v->Rec1->ID);
                if (v->Rec2) inVectors.insert(v->Rec2->ID);
            }
            int without = 0;
            for (const std::string& c : p.Manager->ReceiverFilesRead()) {
                bool vector = false;
                if (auto rows = p.Manager->FileRowsRead().find(c); rows != p.Manager->FileRowsRead().end())
                    for (const int32_t fileId : rows->second) {
                        auto rs = p.Db->OpenRecordsetBound("SELECT RecID FROM [Recordset] WHERE FileID = ?", {fileId});
                        for (; !rs->Eof(); rs->MoveNext()) vector = vector || inVectors.count(rs->GetInteger("RecID")) > 0;
                    }
                without += vector ? 0 : 1;
            }
            if (without >= 2) {
                error = std::to_string(without) + " receiver files gave no vector (the account above says why)";
                rc = kExitNoVector;
            }
        }
        part.Commit();
    } catch (const std::exception& e) {
        error = std::string("cannot make the project: ") + e.what();
        return kExitFailure;
    }
    return rc;
}

}  // namespace mzp
