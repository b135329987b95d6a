// Values under the program's registry key (HKEY_CURRENT_USER\Software\KWNS\Morvex
// Zava\<section>). Reads never fail: a missing value gives "" for
// texts, 2147483647 for integers and NaN for reals; failed writes are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

constexpr const char* kProgramRegKey = "Software\\KWNS\\Morvex Zava\\";
constexpr int32_t kRegMissingInt = 2147483647;

std::string RegReadStr(std::string_view section, std::string_view name);
int32_t RegReadInt(std::string_view section, std::string_view name);
double RegReadFloat(std::string_view section, std::string_view name);
void RegWriteStr(std::string_view section, std::string_view name, std::string_view value);
void RegWriteInt(std::string_view section, std::string_view name, int32_t value);
void RegWriteFloat(std::string_view section, std::string_view name, double value);
// A text under any key path of HKEY_CURRENT_USER.
void RegWriteStrKey(std::string_view keyPath, std::string_view name, std::string_view value);

}  // namespace qvx
