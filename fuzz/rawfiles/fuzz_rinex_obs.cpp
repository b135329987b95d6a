// Arbitrary bytes as a RINEX observation file imported into a project:
// epochs, logged bad epochs or a refusal with a message, never a crash.
#include "rawfiles/RinexReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

std::unique_ptr<qvx::TXNV_Database> Copy(const char* from, const char* suffix) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-obs-" + std::to_string(getpid()) + suffix)).string();
    std::filesystem::copy_file(from, path, std::filesystem::copy_options::overwrite_existing);
    return qvx::TXNV_Database::Create(path, "");
}

qvx::TXNV_Database& Project() {
    static std::unique_ptr<qvx::TXNV_Database> db = Copy(MZ_PROJECT_TEMPLATE, ".wqa");
    return *db;
}

qvx::TXNV_Database& Param() {
    static std::unique_ptr<qvx::TXNV_Database> db = Copy(MZ_PARAM_TEMPLATE, ".zqd");
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-obs-" + std::to_string(getpid()) + ".rnx")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        qvx::TQVX_RinexReader reader(path, &Project(), &Param());
        // positions need ephemerides the fuzzed project lacks: the epochs go
        // through the reading and the alignment alone
        reader.ComputePositions = false;
        reader.Import();
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
