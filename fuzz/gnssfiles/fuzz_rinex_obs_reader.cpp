// The one RINEX observation reader: header and every epoch of any input,
// read on after each refused epoch as a lenient caller does; and the header
// applied line by line with each line's values, as the import maps them.
#include "gnss/files/RinexObs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        gnss::files::RinexObsReader lines{std::string_view()};
        gnss::files::RinexHeaderItem item;
        std::string error;
        int number = 0;
        for (size_t at = 0; at < text.size() && number < 2000;) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(at, end - at);
            at = end + 1;
            (void)lines.ApplyHeaderLine(line, ++number, error, item);
            if (item.Kind == gnss::files::RinexHeaderKind::End) break;
        }
    }
    for (const double below : {5.0, 4.0}) {
        gnss::files::RinexObsReader reader(text, below);
        gnss::files::RinexObsHeader header;
        std::string error;
        if (!reader.ReadHeader(header, error)) continue;
        gnss::files::RinexObsEpoch epoch;
        size_t values = 0;
        for (int errors = 0; errors < 1000;) {
            const auto r = reader.Next(epoch, error);
            if (r == gnss::files::RinexObsReader::Result::End) break;
            if (r == gnss::files::RinexObsReader::Result::Error) ++errors;
            for (const auto& s : epoch.Sats) values += s.Values.size();
        }
        (void)values;
    }
    return 0;
}
