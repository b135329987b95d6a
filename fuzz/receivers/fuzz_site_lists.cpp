// Arbitrary bytes as a reference-station configuration (aps.cfg) and as a
// station list of each layout read into a parameter database: rows or a
// refusal with a message, never a crash.
#include "../rawfiles/FuzzProject.h"
#include "receivers/SiteSystems.h"
#include "receivers/StationImport.h"
#include "mztest/ProjectCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

qvx::TXNV_Database& Param() {
    static std::unique_ptr<qvx::TXNV_Database> db = mztest::OpenParamsCopy(fuzzproject::TempPath("sites", ".zqd"));
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzproject::TempPath("sites", ".txt");
    static const std::string common = fuzzproject::TempPath("sites-common", "");
    fuzzproject::WriteInput(path, data, size);
    try {
        qvx::UpdateSiteSystemsFromConfig(Param(), path, common);
    } catch (const std::exception&) {
    }
    const int sysId = size ? 1 + data[0] % 3 : 4;
    try {
        qvx::MakeStationImporter(sysId, path, &Param())->Import(sysId);
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
