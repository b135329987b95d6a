// Camera event files come from outside: every line of either layout is an
// event or is skipped, never a crash.
#include "gnss/EventFiles.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qvx::CameraEventLine ev;
    for (size_t p = 0; p <= text.size();) {
        size_t e = text.find('\n', p);
        if (e == std::string_view::npos) e = text.size();
        const std::string_view line = text.substr(p, e - p);
        (void)qvx::ParseXALine(line, ev);
        (void)qvx::ParseAscotLine(line, ev);
        double tod;
        (void)qvx::ParseXATimeOfDay(line, tod);
        p = e + 1;
    }
    return 0;
}
