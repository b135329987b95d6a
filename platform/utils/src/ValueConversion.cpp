/*
 * Converts between GUID and boost uuid, between UTF-8 and UTF-16 and between numbers and text, and
 * makes random uuids. The argument types pick the ConvertValueType overload. All UTF conversion
 * ends in the text namespace, so its rules for ill-formed input hold here too.
 */
#include "utils/ValueConversion.h"

#include "utils/Text.h"

#include <boost/uuid/random_generator.hpp>

#include <cctype>
#include <charconv>

namespace Util {

boost::uuids::uuid ConvertValueType(const GUID& id) {
    // Field order, most significant byte first: the uuid prints as the GUID does.
    boost::uuids::uuid u{};
    // Shifts, not a memory copy, keep the result free of the host's byte order: Data1 0x12345678
    // gives the bytes 12 34 56 78.
    for (int i = 0; i < 4; ++i) u.data[i] = static_cast<uint8_t>(id.Data1 >> (24 - 8 * i));
    u.data[4] = static_cast<uint8_t>(id.Data2 >> 8);
    u.data[5] = static_cast<uint8_t>(id.Data2);
    u.data[6] = static_cast<uint8_t>(id.Data3 >> 8);
    u.data[7] = static_cast<uint8_t>(id.Data3);
    for (int i = 0; i < 8; ++i) u.data[8 + i] = id.Data4[i];
    return u;
}

GUID ConvertValueType(const boost::uuids::uuid& u) {
    GUID g;
    for (int i = 0; i < 4; ++i) g.Data1 = (g.Data1 << 8) | u.data[i];
    g.Data2 = static_cast<uint16_t>((u.data[4] << 8) | u.data[5]);
    g.Data3 = static_cast<uint16_t>((u.data[6] << 8) | u.data[7]);
    for (int i = 0; i < 8; ++i) g.Data4[i] = u.data[8 + i];
    return g;
}

void ConvertValueType(const std::u16string& from, std::string& to) { to = Utf16ToUtf8(from); }

void ConvertValueType(const std::string& from, std::u16string& to) { to = Utf8ToUtf16(from); }

boost::uuids::uuid RandomUuid() {
    // One generator a thread, seeded once from the system's entropy.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

std::string ConvertValueType(int value) { return std::to_string(value); }

// Reads the number at the start of the text, whatever the locale: " +1.5kg" gives 1.5. Empty text,
// no number or one out of range gives 0.0, which a caller cannot tell from a real zero.
double ConvertValueType(const std::u16string& text) {
    std::string ascii;
    size_t i = 0;
    while (i < text.size() && text[i] < 128 && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    for (; i < text.size() && text[i] < 128; ++i) ascii += static_cast<char>(text[i]);
    const char* b = ascii.data();
    // from_chars takes a minus sign but no plus, so a leading plus is stepped over.
    if (!ascii.empty() && ascii[0] == '+') ++b;
    double v = 0.0;
    auto r = std::from_chars(b, ascii.data() + ascii.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

std::u16string Utf8ToUtf16(std::string_view s) { return text::Utf8ToUtf16(s); }

std::string Utf16ToUtf8(std::u16string_view s) { return text::Utf16ToUtf8(s); }

bool Utf16ToUtf8Strict(std::u16string_view s, std::string& out) { return text::Utf16ToUtf8Strict(s, out); }

}  // namespace Util
