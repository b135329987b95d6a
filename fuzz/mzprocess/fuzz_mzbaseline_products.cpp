// The precise point positioning products' readers: the kind of a file by
// its text, RINEX clock files and ANTEX; a read clock file is interpolated over its span, a read ANTEX's
// entries looked up and their variations evaluated.
#include "PppProducts.h"
#include "gnss/files/FileKind.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    (void)gnss::files::KindOfText(text);
    mzb::ClockFile clocks;
    if (mzb::ParseClock(text, clocks, error)) {
        for (const auto& [sat, records] : clocks.Satellites) {
            if (records.empty()) continue;
            const double first = records.front().first, last = records.back().first;
            double c = 0;
            for (int k = 0; k <= 8; ++k) (void)clocks.At(sat, first + (last - first) * k / 8, c);
        }
    }
    mzb::Antex antex;
    if (mzb::ParseAntex(text, antex, error)) {
        for (const auto& e : antex.Entries) {
            (void)antex.Receiver(e.Type);
            (void)antex.Satellite(e.Serial, e.ValidFrom);
            for (const auto& [code, f] : e.Frequencies)
                for (double z = 0; z <= 90; z += 7.5) (void)f.VariationAt(z);
        }
    }
    return 0;
}
