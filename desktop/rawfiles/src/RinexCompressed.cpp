// Compressed and compact RINEX: the outside programs unpack into a private
// temporary folder (mode 0700, a name no one can take first) that is removed
// in every case. They
// are started with an argument vector, never through a shell, so a file
// name cannot change what runs.
#include "rawfiles/RinexReader.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "crx2rnx/CompactRinex.h"
#include "platform/Process.h"
#include "platform/ShellFolders.h"
#include "utils/TempFolder.h"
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

// Regular files directly in the folder, by name (links are not followed).
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::error_code ec;
        if (entry.symlink_status(ec).type() == fs::file_type::regular) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

fs::path CopyInto(const std::string& fileName, const fs::path& folder) {
    const fs::path target = folder / fs::path(fileName).filename();
    fs::copy_file(fileName, target, fs::copy_options::overwrite_existing);
    return target;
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

}  // namespace

void ReadHatanaka(TQVX_RinexReader& reader, const std::string& fileName) {
    if (reader.HeaderFileName.empty()) reader.HeaderFileName = fileName;
    utils::TempFolder temp(platform::UserTempDir(), "rnx-");
    const fs::path copy = CopyInto(fileName, temp.Path());
    const fs::path tools = reader.ToolFolder.empty() ? platform::ProgramDir() : fs::path(reader.ToolFolder);
    Run((tools / "crx2rnx").string(), {"./" + copy.filename().string()}, temp.Path());
    // the tool writes the name the compact one stands for, beside it
    const fs::path found = crx::RestoredName(copy.string());
    std::error_code ec;
    if (found.empty() || fs::symlink_status(found, ec).type() != fs::file_type::regular)
        throw ExceptionQVX::CreateFmt("No RINEX file restored from %s", fs::path(fileName).filename().string());
    ImportFile(reader, found);
}

void ReadCompressedFile(TQVX_RinexReader& reader, const std::string& fileName) {
    if (reader.HeaderFileName.empty()) reader.HeaderFileName = fileName;
    const std::string ext = text::ToUpperAscii(fs::path(fileName).extension().string());
    std::string program;
    if (ext == ".Z" || ext == ".GZ")
        program = "gzip";
    else if (ext == ".ZIP")
        program = "unzip";
    else if (ext == ".BZ2")
        program = "bunzip2";
    else
        throw ExceptionQVX::CreateFmt("Unknown extension %s", fs::path(fileName).extension().string());
    utils::TempFolder temp(platform::UserTempDir(), "rnx-");
    const fs::path copy = CopyInto(fileName, temp.Path());
    // "./": a file named like an option stays a file
    const std::string name = "./" + copy.filename().string();
    if (program == "unzip")
        Run(program, {"-o", "-qq", name}, temp.Path());
    else
        Run(program, {"-d", "-f", name}, temp.Path());
    std::error_code ec;
    if (fs::exists(copy, ec)) fs::remove(copy, ec);
    const auto files = FilesIn(temp.Path());
    if (files.empty()) throw ExceptionQVX::CreateFmt("Nothing unpacked from %s", fs::path(fileName).filename().string());
    const fs::path& first = files.front();
    const std::string inner = text::ToUpperAscii(first.extension().string());
    if ((!inner.empty() && inner.back() == 'D') || inner == ".CRX") {
        ReadHatanaka(reader, first.string());
    } else if (inner == ".SP3") {
        TQVX_Sp3Reader sp3(first.string(), reader.Database);
        sp3.ParamDatabase = reader.ParamDatabase;
        sp3.Init();
        sp3.Import();
    } else {
        ImportFile(reader, first);
    }
}

}  // namespace qvx
