// Native logs with damaged message bodies imported into a project: every
// body is checked against its layout and the satellite list, so any bytes
// give epochs, log lines or a refusal with a message, never a crash. Inputs
// are framed with valid checksums so that the bodies, not the framing, are
// what varies.
#include "FuzzProject.h"
#include "rawfiles/EmbeddedSources.h"
#include "rawfiles/QrlFraming.h"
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
    static std::unique_ptr<qvx::TXNV_Database> db = [] {
        auto d = mztest::OpenProjectCopy(fuzzproject::TempPath("qrl", ".wqa"));
        d->Execute("DROP INDEX [RecID] ON [Epochs]");
        return d;
    }();
    return *db;
}

// Input: repeated [identifier index byte][length byte][body bytes]; each
// becomes a message of that identifier with the right trailer.
std::string Frame(const uint8_t* data, size_t size) {
    std::string out;
    for (size_t at = 0; at + 2 <= size;) {
        const int index = data[at] % qvx::kQrlIdCount;
        const size_t len = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string body(reinterpret_cast<const char*>(data + at + 2), len);
        at += 2 + len;
        out += qvx::FrameQrlMessage(index, body);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzproject::TempPath("qrl", ".qrl");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << Frame(data, size);
    try {
        qvx::RFileInfo info;
        info.FileName = path;
        info.ShortName = "f.qrl";
        qvx::TQVX_QRL_AutoRTC_Reader reader(info, nullptr, &Project());
        reader.Init();
        reader.SetLogSink([](const std::string&) {});
        reader.Import();
    } catch (const std::exception&) {
    }
    return 0;
}
