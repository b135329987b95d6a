// The Windows GUID structure (32-bit Data1, 16-bit Data2 and Data3, eight
// bytes Data4) as stored in the maps databases' interface, with its usual
// text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    std::array<uint8_t, 8> Data4{};

    auto operator<=>(const GUID&) const = default;
};

namespace Util {

// Upper-case text form with braces, as StringFromGUID2 writes it.
std::string GuidToString(const GUID& g);

// Reads "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces.
std::optional<GUID> GuidFromString(std::string_view text);

}  // namespace Util
