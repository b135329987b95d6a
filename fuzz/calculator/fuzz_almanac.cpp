// Arbitrary bytes as an almanac file of each kind (the first byte picks
// Yuma, SEM, GLONASS text or .agl) loaded into a project: rows or a warning
// and a non-zero result, never a crash.
#include "FuzzProject.h"
#include "calculator/LoadManager.h"
#include "core/MessageDialog.h"
#include "mztest/ProjectCopy.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

class Silent : public qvx::MessageDialogService {
public:
    int Show(const qvx::MessageDialogRequest&) override { return qvx::mrOk; }
    void ShowStandardError(const std::string&) override {}
};

qvx::TXNV_Database& Project() {
    static std::unique_ptr<qvx::TXNV_Database> db = mztest::OpenProjectCopy(fuzzproject::TempPath("almanac", ".wqa"));
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = (qvx::SetMessageDialogService(std::make_shared<Silent>()), true);
    (void)silenced;
    if (size == 0) return 0;
    static const int kinds[4] = {qvx::afYuma, qvx::afSem, qvx::afGlonassText, qvx::afGlonassAgl};
    static const std::string path = fuzzproject::TempPath("almanac", ".txt");
    fuzzproject::WriteInput(path, data + 1, size - 1);
    try {
        qvx::TMP_LoadManager m(kinds[data[0] % 4], path, &Project());
        m.Load();
    } catch (const std::exception&) {
    }
    std::remove(path.c_str());
    return 0;
}
