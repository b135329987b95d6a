// buf.xml of a classifier package from anywhere: any bytes import into the
// parameter database or are refused with the program's exception; each
// run is rolled back so that the database stays small.
#include "FuzzProject.h"
#include "classifier/ClassifierImport.h"
#include "core/Exceptions.h"
#include "mztest/ProjectCopy.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

qvx::TXNV_Database& Param() {
    static std::unique_ptr<qvx::TXNV_Database> db = [] {
        auto d = mztest::OpenParamsCopy(fuzzproject::TempPath("classifier", ".zqd"));
        qvx::EnsureClassifierColumns(*d);
        return d;
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const std::string d = fuzzproject::TempPath("classifier_pkg", "");
        std::filesystem::create_directories(d);
        return d + "/";
    }();
    fuzzproject::WriteInput(dir + "buf.xml", data, size);
    qvx::TXNV_Database& db = Param();
    db.BeginTrans();
    try {
        qvx::ImportPackageXml(db, 0, dir + "buf.xml");
    } catch (const std::exception&) {
    }
    db.Rollback();
    return 0;
}
