// Arbitrary bytes as the header of a navigation file (line by line through
// the header reader, each line as an ionosphere line, the whole as a RINEX 4
// ION record): values or a refusal with a message, never a crash.
#include "rawfiles/RinexNavReader.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) lines.push_back(l);
    }
    try {
        size_t next = 0;
        gnss::files::RinexNavReader reader([&](std::string& l) {
            if (next >= lines.size()) return false;
            l = lines[next++];
            return true;
        });
        const qvx::RinexNavHeader h = qvx::ReadRinexNavHeader(reader);
        (void)h.Iono.Describe();
    } catch (const std::exception&) {
    }
    gnss::files::NavIonosphere iono;
    for (const std::string& l : lines) (void)gnss::files::ReadIonosphereLine(l, iono);
    if (!lines.empty()) (void)gnss::files::ReadIonosphereRecord(lines[0], {lines.begin() + 1, lines.end()}, iono);
    (void)iono.Describe();
    return 0;
}
