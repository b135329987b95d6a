#include "core/RegistryValues.h"

#include "platform/Registry.h"

#include <limits>

namespace qvx {

namespace {
// The two parts are joined as they are; no separator is added between them.
std::string Key(std::string_view section) { return std::string(kProgramRegKey) + std::string(section); }
}  // namespace

std::string RegReadStr(std::string_view section, std::string_view name) {
    return platform::Registry::CurrentUser().ReadString(Key(section), name).value_or(std::string());
}

int32_t RegReadInt(std::string_view section, std::string_view name) {
    const auto v = platform::Registry::CurrentUser().ReadInteger(Key(section), name);
    // A number outside the 32-bit range is treated like a missing one instead of being cut down by
    // the cast.
    if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max()) return kRegMissingInt;
    return static_cast<int32_t>(*v);
}

// A missing value comes back as NaN, which equals nothing, itself included; test it with
// std::isnan.
double RegReadFloat(std::string_view section, std::string_view name) {
    return platform::Registry::CurrentUser().ReadFloat(Key(section), name).value_or(std::numeric_limits<double>::quiet_NaN());
}

void RegWriteStr(std::string_view section, std::string_view name, std::string_view value) {
    (void)platform::Registry::CurrentUser().WriteString(Key(section), name, value);
}

void RegWriteInt(std::string_view section, std::string_view name, int32_t value) {
    (void)platform::Registry::CurrentUser().WriteInteger(Key(section), name, value);
}

void RegWriteFloat(std::string_view section, std::string_view name, double value) {
    (void)platform::Registry::CurrentUser().WriteFloat(Key(section), name, value);
}

// Takes the complete key path, so kProgramRegKey is not put in front.
void RegWriteStrKey(std::string_view keyPath, std::string_view name, std::string_view value) {
    (void)platform::Registry::CurrentUser().WriteString(keyPath, name, value);
}

}  // namespace qvx
