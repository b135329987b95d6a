// Writing the exchange files: UTF-8 text with CR LF line ends (and the byte
// order mark where the format has one), numbers with '.' whatever the locale,
// texts from a job made safe for a TAB-separated line.
#pragma once

#include "GpsCivilTime.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fieldlink {

class TextFile {
public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Creates or truncates the file; bom writes EF BB BF first.
    bool Open(const std::filesystem::path& path, bool bom);
    bool IsOpen() const { return file_ != nullptr; }
    // "\n" in the text becomes CR LF.
    void Put(std::string_view text);
    // False when any write failed.
    bool Close();

private:
    std::FILE* file_ = nullptr;
    bool ok_ = true;
    std::string buffer_;
};

// printf's "%.<decimals>f" in the C locale.
std::string Fixed(double value, int decimals);
// "%lf": six decimals.
inline std::string Lf(double value) { return Fixed(value, 6); }
std::string Int(long long value);
// "%0<width>d".
std::string Padded(long long value, int width);
// "%04d-%02d-%02d %02d:%02d:%02d".
std::string TimeText(const CivilTime& t);

// The same, appended to a line without temporaries.
void AppendFixed(std::string& line, double value, int decimals);
void AppendInt(std::string& line, long long value);
void AppendTime(std::string& line, const CivilTime& t);
// A job text as a TAB-separated field: UTF-8, TAB, CR and LF as blanks.
void AppendField(std::string& line, std::u16string_view text);

// UTF-8 of a job text for a TAB-separated field: TAB, CR and LF become blanks.
std::string FieldText(const std::u16string& text);
std::string Utf8(const std::u16string& text);

}  // namespace fieldlink
