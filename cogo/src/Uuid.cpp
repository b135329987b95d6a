#include "Uuid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace cogo_impl {

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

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
    Uuid id;
    if (ParseCanonical(text, id)) return id;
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
