// The 8-bit code pages of DXF texts: $DWGCODEPAGE names, encoding UTF-8
// texts into a drawing's code page (with \U+XXXX for what it lacks), the
// choice of a code page that holds a drawing's texts, and the encoding of a
// whole drawing's lines, whose names (layers, blocks, line types, styles)
// readers take in the code page alone.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dxf {

// The 8-bit code page drawings are written in unless a setting names another.
inline constexpr const char* kDefaultDxfCodePage = "windows-1252";

// The name of an 8-bit code page (an iconv name such as "windows-1250")
// as $DWGCODEPAGE gives it ("ANSI_1250"); ANSI_1252 for names it lacks.
std::string DxfCodePageName(const std::string& codePage);
// The iconv name of a $DWGCODEPAGE value ("ANSI_1251" as "windows-1251",
// "ANSI_936" as "CP936"); windows-1252 for values it does not know.
std::string IconvCodePage(const std::string& dwgCodePage);
// Text of a drawing in an 8-bit or double-byte code page (an iconv name) as
// UTF-8; bytes of no character of the page become U+FFFD.
std::string DecodeDxfText(std::string_view bytes, const std::string& codePage);
// UTF-8 text in the code page (an iconv name); characters it lacks become
// \U+XXXX, which R12 readers show as the character, and bytes that are no
// UTF-8 become '?'. Raises std::invalid_argument for an unknown code page.
std::string EncodeDxfText(std::string_view utf8, const std::string& codePage = kDefaultDxfCodePage);
// Whether the code page holds every character of the UTF-8 text.
bool DxfCodePageHolds(std::string_view utf8, const std::string& codePage);
// The code page of a drawing of these texts: the preferred one when it
// holds them all, else the first Windows code page that does, else the one
// that holds the most of their letters (the preferred one among equals).
std::string DxfCodePageFor(const std::vector<std::string>& texts, const std::string& preferred = kDefaultDxfCodePage);

// A drawing's lines (group code and value lines in turn, UTF-8) put into
// the code page for readers before AC1021: first every line is seen (the
// code page and the readable names need them all), then each is encoded.
// A name (the values of group codes 2, 3, 6, 7 and 8: blocks, table
// entries and what refers to them) the page cannot hold is replaced by a
// readable one, romanised (utils' Transliteration.h, 'Москва' as 'Moskva'),
// numbered where that meets another name (DXF names are compared without
// case): ezdxf refuses a \U+XXXX escape in a name.
// Other texts keep \U+XXXX for the letters the page lacks, which R12
// readers show as the letter.
class DxfPageEncoder {
public:
    explicit DxfPageEncoder(std::string preferred = kDefaultDxfCodePage) : preferred_(std::move(preferred)) {}
    // A run of pairs starts (its first line is a group code).
    void Restart() { value_ = false; }
    void See(std::string_view line);
    // After the last See: the code page and the names it replaces.
    void Choose();
    std::string Encode(std::string_view line);
    const std::string& CodePage() const { return page_; }
    // Each replaced name and the name written for it, in the order of the names.
    std::vector<std::pair<std::string, std::string>> Renamed() const;

private:
    bool NameGroup() const;
    void Step(std::string_view line);

    std::string preferred_, page_;
    bool value_ = false;
    int group_ = -1;
    std::vector<std::string> texts_;
    std::set<std::string> seenTexts_, names_;
    std::map<std::string, std::string> renamed_;
};

// Texts of drawings that name no code page of their own: UTF-8 when they
// are, else the bytes taken as Latin-1.
std::string Utf8OrLatin1(const std::string& s);

}  // namespace dxf
