// Arbitrary bytes as an SP3 file imported into a project: rows or a refusal
// with a message, never a crash.
#include "FuzzProject.h"
#include "rawfiles/Sp3Reader.h"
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
    static std::unique_ptr<qvx::TXNV_Database> db = mztest::OpenProjectCopy(fuzzproject::TempPath("sp3", ".wqa"));
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzproject::TempPath("sp3", ".sp3");
    fuzzproject::WriteInput(path, data, size);
    try {
        qvx::TQVX_Sp3Reader reader(path, &Project());
        reader.Init();
        reader.Import();
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
