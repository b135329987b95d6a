// Native logs come from receivers and may be damaged anywhere: the read
// step resynchronises over any bytes, never reads outside its window, and
// every message it accepts has a body of the length it announced.
#include "rawfiles/QrlFraming.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class CheckingReader : public qvx::TQVX_QRL_BaseReader {
public:
    using TQVX_QRL_BaseReader::TQVX_QRL_BaseReader;
    void AcceptMessage() override {
        if (static_cast<int>(Body().size()) != MessageLength()) std::abort();
        TQVX_QRL_BaseReader::AcceptMessage();
    }
};

const std::string& Path() {
    static const std::string p = "/tmp/fuzz_qrl_framing." + std::to_string(getpid());
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CheckingReader r(Path());
    r.Init();
    r.SetLogSink([](const std::string&) {});
    r.Open(Path());
    r.StartPass();
    size_t steps = 0;
    while (r.ReadMessage())
        if (++steps > 2 * size + 10) std::abort();  // every step moves on
    return 0;
}
