// RINEX meteo files as the GNSS layer's reader takes them, and the kind the
// layer tells any text to be.
#include "gnss/files/FileKind.h"
#include "gnss/files/RinexMet.h"
#include "gnss/files/TextLines.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)gnss::files::KindOfText(text);
    (void)gnss::files::PackingOf(text);
    gnss::files::Lines lines{text};
    gnss::files::RinexMetReader reader([&](std::string& l) {
        std::string_view v;
        if (!lines.Next(v)) return false;
        l.assign(v);
        return true;
    });
    gnss::files::MetHeader h;
    if (!reader.ReadHeader(h, [](const gnss::files::MetHeader&) { return true; })) {
        if (reader.Problem().What == gnss::files::MetProblem::None) __builtin_trap();  // a failure always says why
        return 0;
    }
    for (gnss::files::MetRecord r;;) {
        const auto step = reader.Next(r);
        if (step == gnss::files::RinexMetReader::Step::End) break;
        if (step == gnss::files::RinexMetReader::Step::Problem) continue;
        if (reader.Values(r) && r.Values.size() != h.Types.size()) __builtin_trap();
    }
    return 0;
}
