// Arbitrary bytes as a RINEX navigation or meteo file imported into a
// project: rows, logged bad records or a refusal with a message, never a crash.
#include "FuzzProject.h"
#include "rawfiles/RinexNavReader.h"
#include "mztest/ProjectCopy.h"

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
    static std::unique_ptr<qvx::TXNV_Database> db = mztest::OpenProjectCopy(fuzzproject::TempPath("nav", ".wqa"));
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzproject::TempPath("nav", ".rnx");
    fuzzproject::WriteInput(path, data, size);
    try {
        qvx::TQVX_RinexNavReader reader(path, &Project());
        reader.Import();
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
