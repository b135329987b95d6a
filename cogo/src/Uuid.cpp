#include "Uuid.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <cstring>
#include <mutex>

namespace cogo_impl {

Uuid ParseUuid(const char* text) {
  if (!text || !*text) return Uuid{};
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
