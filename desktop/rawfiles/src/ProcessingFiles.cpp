/*
 * Keeps the auxiliary files of the processing, such as antenna calibrations, code biases, ocean
 * loading and Earth rotation, in the project database. A file's kind is told from its text, then
 * the parser for that kind must find something in it before it is stored gzipped with a one-line
 * summary. Writing unpacks the kept files to a folder and also returns their texts; listing and
 * deleting work from the same table. A kept file is known by its name without a .gz ending.
 */
#include "rawfiles/ProcessingFiles.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "gnss/files/Antex.h"
#include "gnss/files/Blq.h"
#include "gnss/files/CodeBias.h"
#include "gnss/files/Erp.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/NgsAntinfo.h"
#include "utils/Text.h"

#include <filesystem>
#include <fstream>

namespace qvx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTable = "Processing_File";

// Splits into at most limit lines, dropping a carriage return at the end of each. The views point
// into text, which must outlive them. A final newline adds no empty line: "a\r\nb\n" gives a and
// b.
std::vector<std::string_view> Lines(std::string_view text, size_t limit) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < limit) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// An entry's first line: a type in columns 1-20, and the three lines of a
// band that read after it.
bool NgsEntryAt(const std::vector<std::string_view>& lines, size_t i) {
    // The three band lines are read below, so an entry too near the end is refused first.
    if (i + 3 >= lines.size()) return false;
    const std::string_view type = lines[i].substr(0, std::min<size_t>(20, lines[i].size()));
    // The blank test comes first because it also catches an empty line, on which front() would be
    // undefined.
    if (type.find_first_not_of(' ') == std::string_view::npos || type.front() == ' ') return false;
    gnss::files::NgsBand band;
    std::string error;
    return gnss::files::ParseNgsBand(lines[i + 1], lines[i + 2], lines[i + 3], band, error);
}

// Counts type lines that are followed by a readable band; lines that fit no entry are stepped over
// one at a time.
int CountNgsEntries(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text, std::string_view::npos);
    int n = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (NgsEntryAt(lines, i)) {
            ++n;
            // With the loop's own step this moves seven lines on, so an entry at index 10 is
            // followed by a try at 17 and its band lines are not tested as type lines.
            i += 6;  // the type line and two bands of three
        }
    return n;
}

// Only 1 takes the singular; 0 reads as the plural.
std::string Plural(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// What the reader the engine uses finds in the text; raises naming why not.
std::string Summarise(ProcessingFileKind kind, std::string_view text) {
    std::string error;
    switch (kind) {
        case ProcessingFileKind::Antex: {
            gnss::files::Antex antex;
            if (!gnss::files::ParseAntex(text, antex, error)) throw ExceptionQVX(error);
            size_t satellites = 0, receivers = 0;
            // An entry without a serial counts as a receiver antenna type, one with a serial as a
            // satellite antenna.
            for (const auto& e : antex.Entries) (e.Serial.empty() ? receivers : satellites)++;
            if (antex.Entries.empty()) throw ExceptionQVX("holds no antenna");
            return Plural(satellites, "satellite antenna", "satellite antennas") + " and " +
                   Plural(receivers, "receiver antenna type", "receiver antenna types");
        }
        // The count is the only check here, so text without a single readable entry is refused.
        case ProcessingFileKind::NgsCalibrations: {
            const int n = CountNgsEntries(text);
            if (n == 0) throw ExceptionQVX("holds no antenna calibration");
            return Plural(static_cast<size_t>(n), "receiver antenna type", "receiver antenna types");
        }
        case ProcessingFileKind::BiasSinex:
        case ProcessingFileKind::Dcb: {
            gnss::files::CodeBiases biases;
            const bool ok = kind == ProcessingFileKind::BiasSinex ? gnss::files::ParseBiasSinex(text, biases, error)
                                                                  : gnss::files::ParseDcb(text, biases, error);
            if (!ok) throw ExceptionQVX(error);
            // A file with either sort of bias will do; it is refused only when both lists are
            // empty.
            if (biases.Osb.empty() && biases.Dsb.empty()) throw ExceptionQVX("holds no code bias");
            return Plural(biases.Osb.size(), "observable-specific bias", "observable-specific biases") + ", " +
                   Plural(biases.Dsb.size(), "differential bias", "differential biases");
        }
        case ProcessingFileKind::OceanLoading: {
            std::vector<gnss::files::BlqStation> stations;
            if (!gnss::files::ParseBlq(text, stations, error)) throw ExceptionQVX(error);
            if (stations.empty()) throw ExceptionQVX("holds no station");
            return Plural(stations.size(), "station", "stations");
        }
        case ProcessingFileKind::EarthRotation: {
            std::vector<gnss::files::ErpRow> rows;
            if (!gnss::files::ParseErp(text, rows, error)) throw ExceptionQVX(error);
            if (rows.empty()) throw ExceptionQVX("holds no day");
            return Plural(rows.size(), "day", "days");
        }
    }
    return {};
}

}  // namespace

// The wording goes into stored summaries and error messages, so a change here leaves summaries
// already kept with the old text.
std::string DescribeProcessingFile(ProcessingFileKind kind) {
    switch (kind) {
        case ProcessingFileKind::Antex:
            return "ANTEX antenna calibrations";
        case ProcessingFileKind::NgsCalibrations:
            return "NGS antenna calibrations";
        case ProcessingFileKind::BiasSinex:
            return "Bias-SINEX code biases";
        case ProcessingFileKind::Dcb:
            return "CODE DCB code biases";
        case ProcessingFileKind::OceanLoading:
            return "BLQ ocean loading";
        case ProcessingFileKind::EarthRotation:
            return "IGS ERP Earth rotation parameters";
    }
    return "processing file";
}

// Looks for one readable entry near the top, within the first 64 KiB and 40 lines. As an entry
// needs three lines after its type, the last index that can match is 36.
bool LooksLikeNgsAntinfo(std::string_view text) {
    // the header of ngs_abs.pcv and its kin is ten lines; an entry follows
    const std::vector<std::string_view> lines = Lines(text.substr(0, 64 * 1024), 40);
    for (size_t i = 0; i < lines.size(); ++i)
        if (NgsEntryAt(lines, i)) return true;
    return false;
}

// Sets kind only when it returns true. Text recognised as some other kind of file is refused by
// the default case.
bool ProcessingFileKindOf(std::string_view text, ProcessingFileKind& kind) {
    using gnss::files::TextKind;
    switch (gnss::files::KindOfText(text).Kind) {
        case TextKind::Antex:
            kind = ProcessingFileKind::Antex;
            return true;
        case TextKind::Blq:
            kind = ProcessingFileKind::OceanLoading;
            return true;
        case TextKind::Erp:
            kind = ProcessingFileKind::EarthRotation;
            return true;
        case TextKind::BiasSinex:
            kind = ProcessingFileKind::BiasSinex;
            return true;
        case TextKind::Dcb:
            kind = ProcessingFileKind::Dcb;
            return true;
        // The NGS test is a trial parse, so it runs only on text that KindOfText could not place.
        case TextKind::Unknown:
            if (LooksLikeNgsAntinfo(text)) {
                kind = ProcessingFileKind::NgsCalibrations;
                return true;
            }
            return false;
        default:
            return false;
    }
}

// Reads, unpacks, recognises and summarises before it touches the database, so a file that fails
// any of these leaves the project unchanged. Throws with the reason, and Replaced tells whether a
// file of the same name gave way.
KeptProcessingFile KeepProcessingFile(TXNV_Database& project, const std::string& path) {
    KeptProcessingFile kept;
    kept.Name = fs::path(path).filename().string();
    std::string bytes, text, error;
    if (!text::ReadWholeFile(path, bytes, error, kMaxProcessingFileBytes)) throw ExceptionQVX(error);
    if (gnss::files::PackingOf(bytes) == gnss::files::Packing::Gzip) {
        if (!gnss::files::Gunzip(bytes, text, error, kept.Name)) throw ExceptionQVX(error);
        // The earlier limit applied to the packed size, and a small gzip file can unpack to far
        // more.
        if (text.size() > kMaxProcessingFileBytes) throw ExceptionQVX(kept.Name + ": larger than 64 MiB unpacked");
        // kept under the name of what it unpacks to
        if (kept.Name.size() > 3 && text::ToLowerAscii(kept.Name.substr(kept.Name.size() - 3)) == ".gz")
            kept.Name.resize(kept.Name.size() - 3);
    } else {
        // From here text is always the plain content and bytes always the gzip to be stored,
        // whichever form the file came in.
        text = std::move(bytes);
        bytes = gnss::files::Gzip(text);
    }
    if (!ProcessingFileKindOf(text, kept.Kind)) throw ExceptionQVX(kept.Name + ": not a file the processing takes");
    // The parsers' errors do not reliably say which file they concern, so the name and kind are
    // put in front.
    try {
        kept.Summary = DescribeProcessingFile(kept.Kind) + ", " + Summarise(kept.Kind, text);
    } catch (const std::exception& e) {
        throw ExceptionQVX(kept.Name + ": " + DescribeProcessingFile(kept.Kind) + ": " + e.what());
    }
    project.BeginTrans();
    try {
        dao::Variant id;
        project.QueryValueBound("SELECT ProcessingFileID FROM Processing_File WHERE FileName = ?", {kept.Name}, 0, id);
        kept.Replaced = !id.IsNull();
        // Deleted inside the transaction: if the insert fails, the rollback restores the earlier
        // file.
        if (kept.Replaced) project.ExecuteBound("DELETE FROM Processing_File WHERE ProcessingFileID = ?", {id});
        // Kind is stored as the enum's number, so renumbering ProcessingFileKind would change what
        // existing rows mean. The stored summary is cut to 255 characters while the returned one
        // stays whole.
        project.ExecuteBound(
            "INSERT INTO Processing_File (FileName, Kind, Summary, Contents) VALUES (?, ?, ?, ?)",
            {kept.Name, static_cast<int32_t>(kept.Kind), kept.Summary.substr(0, 255), dao::Bytes(bytes.begin(), bytes.end())});
        project.CommitTrans();
    } catch (...) {
        project.Rollback();
        throw;
    }
    return kept;
}

// Writes each file unpacked, in order of id, and returns its name, kind and text so that the
// caller need not read it back. An absent table gives an empty list; a file that fails to unpack
// or write ends the run with an exception, and files written before it remain.
std::vector<WrittenProcessingFile> WriteProcessingFiles(TXNV_Database& project, const std::string& folder) {
    std::vector<WrittenProcessingFile> written;
    if (!project.TableExists(kTable)) return written;
    auto rs = project.OpenRecordsetBound("SELECT FileName, Kind, Contents FROM Processing_File ORDER BY ProcessingFileID", {});
    for (; !rs->Eof(); rs->MoveNext()) {
        // Named as kept, but never outside the folder.
        const std::string name = fs::path(rs->GetString("FileName")).filename().string();
        if (name.empty() || name == "." || name == "..") continue;
        TArrayOfByte bytes;
        rs->GetBytes("Contents", bytes);
        WrittenProcessingFile f;
        f.Name = name;
        f.Kind = static_cast<ProcessingFileKind>(rs->GetInteger("Kind"));
        std::string error;
        // Contents are gzip for every row KeepProcessingFile stores, so no test of the packing is
        // made here.
        if (!gnss::files::Gunzip(std::string(bytes.begin(), bytes.end()), f.Text, error, name))
            throw ExceptionQVX("The kept file " + name + " does not unpack: " + error);
        std::ofstream out(fs::path(folder) / name, std::ios::binary | std::ios::trunc);
        out.write(f.Text.data(), static_cast<std::streamsize>(f.Text.size()));
        if (!out) throw ExceptionQVX("The kept file " + name + " cannot be written to " + folder);
        // The text can be as large as 64 MiB, so it is moved into the list instead of copied.
        written.push_back(std::move(f));
    }
    return written;
}

// Reads only name, kind and summary, leaving the contents in the database, so listing stays cheap
// however large the files are.
std::vector<KeptProcessingFile> ListProcessingFiles(TXNV_Database& project) {
    std::vector<KeptProcessingFile> out;
    if (!project.TableExists(kTable)) return out;
    auto rs = project.OpenRecordsetBound("SELECT FileName, Kind, Summary FROM Processing_File ORDER BY ProcessingFileID", {});
    for (; !rs->Eof(); rs->MoveNext()) {
        KeptProcessingFile k;
        k.Name = rs->GetString("FileName");
        k.Kind = static_cast<ProcessingFileKind>(rs->GetInteger("Kind"));
        // A null summary becomes an empty string.
        k.Summary = rs->GetValue("Summary").IsNull() ? std::string() : rs->GetString("Summary");
        out.push_back(std::move(k));
    }
    return out;
}

// The name must be the kept one, without .gz if the file came packed: sites.blq.gz is deleted as
// sites.blq. Returns false, changing nothing, when the table or the name is absent.
bool DeleteProcessingFile(TXNV_Database& project, const std::string& name) {
    if (!project.TableExists(kTable)) return false;
    dao::Variant id;
    project.QueryValueBound("SELECT ProcessingFileID FROM Processing_File WHERE FileName = ?", {name}, 0, id);
    if (id.IsNull()) return false;
    project.ExecuteBound("DELETE FROM Processing_File WHERE ProcessingFileID = ?", {id});
    return true;
}

}  // namespace qvx
