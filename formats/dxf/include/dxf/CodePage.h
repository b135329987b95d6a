// The 8-bit code pages of DXF texts: $DWGCODEPAGE names, encoding UTF-8
// texts into a drawing's code page (with \U+XXXX for what it lacks) and the
// choice of a code page that holds a drawing's texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dxf {

// The 8-bit code page drawings are written in unless a setting names another.
inline constexpr const char* kDefaultDxfCodePage = "windows-1252";

// The name of an 8-bit code page (an iconv name such as "windows-1250")
// as $DWGCODEPAGE gives it ("ANSI_1250"); ANSI_1252 for names it lacks.
std::string DxfCodePageName(const std::string& codePage);
// UTF-8 text in the code page (an iconv name); characters it lacks become
// \U+XXXX, which R12 readers show as the character, and bytes that are no
// UTF-8 become '?'. Raises std::invalid_argument for an unknown code page.
std::string EncodeDxfText(std::string_view utf8, const std::string& codePage = kDefaultDxfCodePage);
// Whether the code page holds every character of the UTF-8 text.
bool DxfCodePageHolds(std::string_view utf8, const std::string& codePage);
// The code page of a drawing of these texts: the preferred one when it
// holds them all, else the first Windows code page that does (R12 readers
// such as ezdxf show \U+XXXX escapes as they are), else the preferred one.
std::string DxfCodePageFor(const std::vector<std::string>& texts, const std::string& preferred = kDefaultDxfCodePage);

// Texts of drawings that name no code page of their own: UTF-8 when they
// are, else the bytes taken as Latin-1.
std::string Utf8OrLatin1(const std::string& s);

}  // namespace dxf
