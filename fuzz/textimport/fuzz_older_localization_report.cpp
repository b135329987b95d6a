// The older product's localization report read from a file, with the error
// boxes answered quietly.
#include "importexport/OlderLocalizationReport.h"

#include "core/MessageDialog.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

class Quiet : public qvx::MessageDialogService {
public:
    int Show(const qvx::MessageDialogRequest&) override { return qvx::mrOk; }
    void ShowStandardError(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (qvx::SetMessageDialogService(std::make_shared<Quiet>()), true);
    (void)installed;
    static const std::string path = "/tmp/fuzz-older-report-" + std::to_string(::getpid()) + ".txt";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    qvx::TFilePonderaLocalization report;
    const bool whole = report.LoadFromText(path);
    size_t names = 0;
    for (const auto& p : report.Points) names += p.Name.size();
    return whole && names == static_cast<size_t>(-1);
}
