/*
 * Finds and builds event messages in a byte stream. A message is "==", three hex digits giving the
 * length of what follows, the time of day, a kind byte, the text and a checksum byte.
 * FindEventMessage reads the layout that MakeEventMessage writes, and tells its caller whether to
 * wait for more bytes.
 */
#include "receivers/EventMessages.h"

#include "rawfiles/QrlFraming.h"

#include <cstdio>

namespace qvx {

namespace {
int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

EventSearch FindEventMessage(std::span<const uint8_t> data, size_t& offset, size_t& length, RFreeEventQRL& event) {
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] != '=' || data[i + 1] != '=') continue;
        // Incomplete leaves length unset; offset marks the first byte to keep until more arrive.
        if (data.size() - i < 5) {
            offset = i;
            return EventSearch::Incomplete;
        }
        const int a = HexDigit(data[i + 2]), b = HexDigit(data[i + 3]), c = HexDigit(data[i + 4]);
        // Going on by one byte matters for "===": the second '=' may start the real message.
        if (a < 0 || b < 0 || c < 0) continue;
        const size_t body = static_cast<size_t>(a * 256 + b * 16 + c);
        if (data.size() - i < 5 + body) {
            offset = i;
            return EventSearch::Incomplete;
        }
        // The time and the kind need 5 bytes before the checksum.
        if (body < 6) continue;
        const uint8_t* m = data.data() + i;
        if (Checksum8(m, 4 + body) != m[4 + body]) continue;
        const uint8_t* p = m + 5;
        event.TimeOfDayMs = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        event.Kind = p[4];
        event.Text.assign(reinterpret_cast<const char*>(p + 5), body - 6);
        offset = i;
        length = 5 + body;
        return EventSearch::Found;
    }
    return EventSearch::None;
}

std::string MakeEventMessage(uint32_t timeOfDayMs, uint8_t kind, const std::string& text) {
    char head[6];
    // The length counts 4 time bytes, the kind, the text and the checksum: "AB" gives "==008", 13
    // bytes in all. Three digits limit the text to 4089 bytes.
    std::snprintf(head, sizeof head, "==%03X", static_cast<unsigned>(text.size() + 6));
    std::string m(head, 5);
    for (int s = 0; s < 32; s += 8) m.push_back(static_cast<char>((timeOfDayMs >> s) & 0xFF));
    m.push_back(static_cast<char>(kind));
    m += text;
    m.push_back(static_cast<char>(Checksum8(reinterpret_cast<const uint8_t*>(m.data()), m.size())));
    return m;
}

}  // namespace qvx
