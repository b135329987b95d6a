// An SP3 text as the GNSS layer's one reader takes it.
#include "gnss/files/Sp3.h"
#include "gnss/files/TextLines.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
// Reading past the last line, as the desktop's file reader refuses it.
struct End {
    int unused = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const bool ok = gnss::files::ReadSp3(
        text, {},
        [](const gnss::files::Sp3Position& p) {
            // What is handed on is a satellite 1-99 with a finite position inside the limit.
            if (p.Number < 1 || p.Number > 99 || !(std::fabs(p.X) <= 1e8) || !(std::fabs(p.Y) <= 1e8) ||
                !(std::fabs(p.Z) <= 1e8) || !std::isfinite(p.Time) || !std::isfinite(p.Clock))
                __builtin_trap();
        },
        error);
    if (!ok && error.empty()) __builtin_trap();  // a refusal always says why

    // The line-driven reader the desktop import uses, every line decoded.
    gnss::files::Lines lines{text};
    bool atEnd = false;
    gnss::files::Sp3Stream stream(
        [&](std::string& line) {
            if (atEnd) throw End{};
            std::string_view l;
            atEnd = !lines.Next(l);
            line.assign(l);
            if (lines.pos >= text.size()) atEnd = true;
        },
        [&] { return atEnd; });
    try {
        gnss::files::Sp3Header h;
        gnss::files::Sp3Refusal why;
        if (!stream.ReadTimes(h, why) || !stream.ReadSatellites(h, why)) {
            if (why.What == gnss::files::Sp3Refusal::None) __builtin_trap();
            return 0;
        }
        if (h.Satellites.size() > 255 || h.Accuracy.size() > h.Satellites.size()) __builtin_trap();
        gnss::files::Sp3Line l;
        while (stream.Next(l, why))
            if (!stream.Decode(l, why)) break;
    } catch (const End&) {
    }
    return 0;
}
