// Arbitrary bytes as a RINEX observation file imported into a project:
// epochs, logged bad epochs or a refusal with a message, never a crash.
#include "FuzzProject.h"
#include "rawfiles/RinexReader.h"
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
    static std::unique_ptr<qvx::TXNV_Database> db = mztest::OpenProjectCopy(fuzzproject::TempPath("obs", ".wqa"));
    return *db;
}

qvx::TXNV_Database& Param() {
    static std::unique_ptr<qvx::TXNV_Database> db = mztest::OpenParamsCopy(fuzzproject::TempPath("obs", ".zqd"));
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzproject::TempPath("obs", ".rnx");
    fuzzproject::WriteInput(path, data, size);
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
