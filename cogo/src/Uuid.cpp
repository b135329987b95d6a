#include "Uuid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace cogo_impl {

namespace {

// Each byte's hex digit value, -1 for a byte that is none (ids are read on
// every conversion).
constexpr auto kHexDigits = [] {
    std::array<std::int8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = c >= '0' && c <= '9'   ? static_cast<std::int8_t>(c - '0')
                   : c >= 'a' && c <= 'f' ? static_cast<std::int8_t>(c - 'a' + 10)
                   : c >= 'A' && c <= 'F' ? static_cast<std::int8_t>(c - 'A' + 10)
                                          : std::int8_t{-1};
    return table;
}();

int Hex(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

// The library's own 8-4-4-4-12 form, read without Boost's exceptions.
bool ParseCanonical(const char* text, Uuid& out) {
    for (int i = 0, byte = 0; i < 36; ++byte) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-') return false;
        }
        const int hi = Hex(text[i]), lo = hi < 0 ? -1 : Hex(text[i + 1]);
        if (lo < 0) return false;
        out.data[byte] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return text[36] == 0;
}

}  // namespace

Uuid ParseUuid(const char* text) {
    if (!text || !*text) return Uuid{};
    if (std::strlen(text) == 36) {
        // Callers name the same few systems over and over (one id per point of
        // a conversion run): the last id read on this thread is kept.
        thread_local char lastText[37] = {};
        thread_local Uuid lastId{};
        if (std::memcmp(text, lastText, 37) == 0) return lastId;
        Uuid id;
        if (ParseCanonical(text, id)) {
            std::memcpy(lastText, text, 37);
            lastId = id;
            return id;
        }
    }
    try {
        return boost::uuids::string_generator()(text, text + std::strlen(text));
    } catch (...) {
        return Uuid{};
    }
}

std::string UuidText(const Uuid& id) { return boost::uuids::to_string(id); }

Uuid RandomUuid() {
    static std::mutex lock;
    static boost::uuids::random_generator_mt19937 generator;
    std::lock_guard guard(lock);
    return generator();
}

}  // namespace cogo_impl
