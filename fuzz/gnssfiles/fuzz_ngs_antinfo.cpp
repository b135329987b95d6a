// An ANTINFO entry's lines (type, then per band offsets and two lines of
// variations) as the GNSS layer's one parser reads them, and the entry
// found by its type.
#include "gnss/files/NgsAntinfo.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    for (size_t p = 0; p <= text.size();) {
        size_t e = text.find('\n', p);
        if (e == std::string_view::npos) e = text.size();
        lines.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    std::string type, description, error;
    gnss::files::ParseNgsTypeLine(lines[0], type, description);
    // The whole text searched for the first line's type: found, it is that
    // type's entry; refused, it says why.
    gnss::files::NgsEntry entry;
    if (gnss::files::FindNgsEntry(text, type, entry, error)) {
        if (entry.Type != type || !(std::fabs(entry.Bands[1].Zenith[18]) <= 10)) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    error.clear();
    for (size_t at = 1; at + 2 < lines.size(); at += 3) {
        gnss::files::NgsBand band;
        if (!gnss::files::ParseNgsBand(lines[at], lines[at + 1], lines[at + 2], band, error)) {
            if (error.empty()) __builtin_trap();  // a failure always says why
            return 0;
        }
        // What reads is a finite number of at most 10 m.
        if (!(std::fabs(band.Up) <= 10) || !(std::fabs(band.Zenith[18]) <= 10)) __builtin_trap();
    }
    return 0;
}
