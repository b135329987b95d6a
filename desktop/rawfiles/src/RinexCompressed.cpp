// Compressed and compact RINEX (and the unpacking of any packed receiver
// file): gzip, compress, bzip2 and zip are unpacked in this process (within
// the bounds of a file from outside and the job's unpacking budget, counted
// as written; an archive's unsafe entries refuse it), crx2rnx restores
// compact RINEX, into a private temporary folder (mode 0700, a name no one
// can take first) that is removed in every case. crx2rnx is started with an
// argument vector, never through a shell, so a file name cannot change what
// runs.
#include "rawfiles/RinexReader.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "gnss/files/CompactRinex.h"
#include "platform/Process.h"
#include "platform/ShellFolders.h"
#include "utils/TempFolder.h"
#include "utils/Unpack.h"
#include "utils/Unzipper.h"
#include "rawfiles/FileKinds.h"
#include "rawfiles/Sp3Reader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace qvx {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kToolTimeoutMs = 120000;

void Run(const std::string& program, const std::vector<std::string>& args, const fs::path& folder) {
    int code = 0;
    if (platform::RunAndWait(program, args, platform::SW_HIDE, kToolTimeoutMs, folder.string(), &code)) return;
    if (code == platform::kStartFailedExitCode)
        throw ExceptionQVX::CreateFmt("%s could not be started (it belongs beside the program or on the PATH)", program);
    throw ExceptionQVX::CreateFmt("%s failed with exit code %d", fs::path(program).filename().string(), code);
}

// Regular files in the folder (with its subfolders: an archive's one file
// may stand in a folder of its own), by name; links are not followed.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::error_code ec;
        if (entry.symlink_status(ec).type() == fs::file_type::regular) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void ImportFile(TQVX_RinexReader& reader, const fs::path& file) {
    reader.Open(file.string());
    try {
        reader.Import();
    } catch (...) {
        reader.Close();
        throw;
    }
    reader.Close();
}

// An unpacked file as its content says: compact RINEX, SP3 or RINEX.
void ReadUnpacked(TQVX_RinexReader& reader, const fs::path& file) {
    const GnssFileKind kind = RecogniseGnssFile(file.string()).Kind;
    if (kind == GnssFileKind::CompactObservation) {
        ReadHatanaka(reader, file.string());
    } else if (kind == GnssFileKind::PreciseOrbits) {
        TQVX_Sp3Reader sp3(file.string(), reader.Database);
        sp3.ParamDatabase = reader.ParamDatabase;
        sp3.Init();
        sp3.Import();
        reader.Account() = RinexImportAccount{};
        reader.Account().Kind = 5;
    } else {
        ImportFile(reader, file);
    }
}

}  // namespace

void ReadHatanaka(TQVX_RinexReader& reader, const std::string& fileName) {
    if (reader.HeaderFileName.empty()) reader.HeaderFileName = fileName;
    utils::TempFolder temp(platform::UserTempDir(), "rnx-");
    // crx2rnx names what it restores after the compact name: a file that
    // is compact by its content but not by its name gets a name it knows
    const std::string name = fs::path(fileName).filename().string();
    const fs::path copy = temp.Path() / (gnss::files::RestoredRinexName(name).empty() ? name + ".crx" : name);
    fs::copy_file(fileName, copy, fs::copy_options::overwrite_existing);
    const fs::path tools = reader.ToolFolder.empty() ? platform::ProgramDir() : fs::path(reader.ToolFolder);
    Run((tools / "crx2rnx").string(), {"./" + copy.filename().string()}, temp.Path());
    // the tool writes the name the compact one stands for, beside it
    const fs::path found = gnss::files::RestoredRinexName(copy.string());
    std::error_code ec;
    if (found.empty() || fs::symlink_status(found, ec).type() != fs::file_type::regular)
        throw ExceptionQVX::CreateFmt("No RINEX file restored from %s", fs::path(fileName).filename().string());
    ImportFile(reader, found);
}

fs::path UnpackFile(const std::string& fileName, const fs::path& folder, unpack::Held* held) {
    // the packing is told by the file's first bytes, whatever its name says
    const FilePacking packing = RecogniseGnssFile(fileName).Packing;
    const std::string shown = fs::path(fileName).filename().string();
    if (packing == FilePacking::None)
        throw ExceptionQVX::CreateFmt("%s is not packed with gzip, compress, bzip2 or zip", shown);
    if (packing == FilePacking::Zip) {
        // as every archive from outside: an entry that would leave the
        // folder, a link or an archive past the bounds is refused
        microzip::Unzipper::Report report;
        microzip::Unzipper::Limits limits = microzip::Unzipper::kOutsideArchive;
        limits.held = held;
        if (microzip::Unzipper::Unzip(fileName, (folder / "x").string(), 1, limits, &report) != 0)
            throw ExceptionQVX::CreateFmt("%s: refused: %s", shown, report.Refused);
        const auto files = FilesIn(folder / "x");
        if (files.empty()) throw ExceptionQVX::CreateFmt("Nothing unpacked from %s", shown);
        return files.front();
    }
    // gzip, compress and bzip2 unpacked in this process, counted as written:
    // the unpacked file takes the packed one's name without its suffix
    std::string name = shown;
    const std::string lower = text::ToLowerAscii(name);
    for (const char* packed : {".gz", ".z", ".bz2"}) {
        const std::string p = packed;
        if (lower.size() > p.size() && lower.compare(lower.size() - p.size(), p.size(), p) == 0) {
            name.resize(name.size() - p.size());
            break;
        }
    }
    if (name.empty() || name == "." || name == "..") name = "unpacked";
    const fs::path unpacked = folder / name;
    if (const std::string why = unpack::UnpackFile(fileName, packing, unpacked, microzip::Unzipper::kOutsideArchive, held);
        !why.empty())
        throw ExceptionQVX::CreateFmt("%s: refused: %s", shown, why);
    return unpacked;
}

void ReadCompressedFile(TQVX_RinexReader& reader, const std::string& fileName) {
    if (reader.HeaderFileName.empty()) reader.HeaderFileName = fileName;
    // What this file unpacks to counts against the job's budget while it is
    // on disk (the temporary folder goes before the budget gets it back).
    unpack::Held held(reader.UnpackBudget);
    utils::TempFolder temp(platform::UserTempDir(), "rnx-");
    ReadUnpacked(reader, UnpackFile(fileName, temp.Path(), &held));
}

void ImportRinexFile(TQVX_RinexReader& reader, const std::string& fileName) {
    const GnssFileRecognition r = RecogniseGnssFile(fileName);
    if (r.Packing != FilePacking::None) {
        ReadCompressedFile(reader, fileName);
    } else {
        ReadUnpacked(reader, fileName);
    }
}

}  // namespace qvx
