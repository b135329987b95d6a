// UTF-16/UTF-8 conversion and fixed-point number texts with '.' whatever the
// locale, for statements, XML and log lines.
#pragma once

#include <string>
#include <string_view>

namespace storage {

std::string ToUtf8(std::u16string_view s);
std::u16string ToUtf16(std::string_view s);
// "%.<decimals>f" with '.'; decimals 6 for a plain "%lf".
std::string Fixed(double v, int decimals = 6);
std::u16string FixedW(double v, int decimals = 6);
std::u16string IntW(long long v);
// The leading decimal integer of a text, 0 when it has none.
int LeadingInt(std::u16string_view s);
bool Contains(std::u16string_view s, std::u16string_view part);
std::u16string ReplaceAll(std::u16string s, std::u16string_view from, std::u16string_view to);

}  // namespace storage
