// Identifiers of coordinate systems: 16-byte UUIDs, their 36-character
// lowercase text, and version-4 UUIDs from one process-wide generator.
#pragma once

#include <boost/uuid/uuid.hpp>

#include <string>

namespace cogo_impl {

using Uuid = boost::uuids::uuid;

// Boost's reading (braces, hyphens optional as a group, either case); anything
// else, null and empty included, is the nil UUID.
Uuid ParseUuid(const char* text);
std::string UuidText(const Uuid& id);
Uuid RandomUuid();

// A UUID with its text form.
struct UuidSlot {
    Uuid id{};
    std::string text = UuidText(Uuid{});
    void set(const Uuid& u) {
        id = u;
        text = UuidText(u);
    }
};

}  // namespace cogo_impl
