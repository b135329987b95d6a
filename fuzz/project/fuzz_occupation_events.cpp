// Free events come from receiver logs: any sequence of "name=value" lines
// drives the occupation state machine to a result or a clear error, never a
// crash. The file's first epoch lies beyond every event, so nothing is stored.
#include "project/Occupation.h"

#include "core/Exceptions.h"

#include <cstdint>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    qvx::TQVX_Occupation occ(nullptr, nullptr);
    occ.FileBeg = std::numeric_limits<int64_t>::max();
    qvx::TQVX_FreeEvent ev(nullptr, nullptr);
    int64_t t = 1;
    for (size_t p = 0; p <= text.size();) {
        size_t e = text.find('\n', p);
        if (e == std::string_view::npos) e = text.size();
        ev.ParseText(text.substr(p, e - p));
        ev.Time = t++;
        try {
            occ.AddEvent(ev);
        } catch (const qvx::ExceptionWide&) {
            // a malformed GUID or height is the reader's error
        } catch (const std::exception&) {
        }
        p = e + 1;
    }
    try {
        occ.FinishAt(t);
        (void)occ.RinexHeaderBlock();
    } catch (const std::exception&) {
    }
    return 0;
}
