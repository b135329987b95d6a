// Arbitrary bytes as a RINEX navigation or meteo file imported into a
// project: rows, logged bad records or a refusal with a message, never a crash.
#include "rawfiles/RinexNavReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

qvx::TXNV_Database& Project() {
    static std::unique_ptr<qvx::TXNV_Database> db = [] {
        const std::string path =
            (std::filesystem::temp_directory_path() / ("fuzz-nav-" + std::to_string(getpid()) + ".wqa")).string();
        std::filesystem::copy_file(MZ_PROJECT_TEMPLATE, path, std::filesystem::copy_options::overwrite_existing);
        return qvx::TXNV_Database::Create(path, "");
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-nav-" + std::to_string(getpid()) + ".rnx")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        qvx::TQVX_RinexNavReader reader(path, &Project());
        reader.Import();
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
