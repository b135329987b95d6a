/*
 * Turns values into text and writes that text to disk. The Append functions each add one value to
 * the end of a caller's line, and Fixed, Int, TimeText and FieldText wrap them for callers that
 * want a new string. Text handed to TextFile::Put gets its line ends changed and gathers in
 * buffer_ until it reaches 64 KiB or the file is closed. A failed write is remembered in ok_ and
 * reported by Close.
 */
#include "TextOut.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"

#include <charconv>
#include <cmath>

namespace fieldlink {

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const std::filesystem::path& path, bool bom) {
    // An object can be opened again: the earlier file is flushed and closed first, and its result
    // is dropped when ok_ is set anew.
    Close();
    ok_ = true;
    file_ = std::fopen(path.c_str(), "wbe");
    if (!file_) return false;
    if (bom) Put("\xEF\xBB\xBF");
    return true;
}

void TextFile::Put(std::string_view text) {
    if (!file_) return;
    // Each piece up to a line feed is copied without it and CR LF is added, so "a\nb" is buffered
    // as a, CR, LF, b. A CR already in the text is kept, so callers pass bare line feeds.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            buffer_.append(text.substr(pos));
            break;
        }
        buffer_.append(text.substr(pos, nl - pos));
        buffer_.append("\r\n");
        pos = nl + 1;
    }
    if (buffer_.size() >= 1 << 16) {
        // The write stands left of && so that it still runs after an earlier failure; a later
        // success cannot turn ok_ back to true.
        ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size() && ok_;
        buffer_.clear();
    }
}

bool TextFile::Close() {
    if (!file_) return ok_;
    if (!buffer_.empty()) ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size() && ok_;
    buffer_.clear();
    // fclose flushes the C library's own buffer and can fail where every fwrite passed, so its
    // result counts too.
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}

void AppendFixed(std::string& line, double value, int decimals) {
    if (std::isnan(value)) {
        line += std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        line += value < 0 ? "-inf" : "inf";
    } else {
        // The largest double has 309 digits before the point; with sign, point and six decimals
        // that makes 317 characters.
        char buf[400];
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        line.append(buf, r.ptr);
    }
}

void AppendInt(std::string& line, long long value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    line.append(buf, r.ptr);
}

std::string Fixed(double value, int decimals) {
    std::string s;
    AppendFixed(s, value, decimals);
    return s;
}

std::string Int(long long value) {
    std::string s;
    AppendInt(s, value);
    return s;
}

std::string TimeText4(const CivilTime& t);

void AppendTime(std::string& line, const CivilTime& t) {
    // The template below has room for exactly four year digits and no sign, so other years take
    // the slower form.
    if (t.year < 0 || t.year > 9999) {
        line += TimeText4(t);
        return;
    }
    char c[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0', ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
    auto two = [&](int at, int v) {
        c[at] = char('0' + (v / 10) % 10);
        c[at + 1] = char('0' + v % 10);
    };
    // The year goes in as two pairs: 2024 gives 20 at position 0 and 24 at position 2.
    two(0, t.year / 100);
    two(2, t.year % 100);
    two(5, t.month);
    two(8, t.day);
    two(11, t.hour);
    two(14, t.minute);
    two(17, t.second);
    line.append(c, 19);
}

void AppendField(std::string& line, std::u16string_view text) {
    line.reserve(line.size() + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            // A run of ASCII goes in at once.
            std::size_t end = i;
            while (end < text.size() && text[end] < 0x80) ++end;
            const std::size_t start = line.size();
            line.resize(start + (end - i));
            for (std::size_t k = i; k < end; ++k) {
                const char ch = static_cast<char>(text[k]);
                line[start + (k - i)] = (ch == '\t' || ch == '\r' || ch == '\n') ? ' ' : ch;
            }
            // The loop's own ++i then lands on the first unit after the run.
            i = end - 1;
            continue;
        }
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. A surrogate without its partner becomes U+FFFD below.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            line += char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            line += char(0xE0 | (c >> 12));
            line += char(0x80 | ((c >> 6) & 0x3F));
        } else {
            line += char(0xF0 | (c >> 18));
            line += char(0x80 | ((c >> 12) & 0x3F));
            line += char(0x80 | ((c >> 6) & 0x3F));
        }
        // The last six bits are written here for each length; U+20AC has put out E2 82 above and
        // gets AC here.
        line += char(0x80 | (c & 0x3F));
    }
}

std::string Padded(long long value, int width) {
    // The sign counts towards the width, as in printf: -5 at width 4 has two places left for zeros
    // and gives "-005".
    std::string digits = Int(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    const int pad = width - static_cast<int>(digits.size()) - static_cast<int>(out.size());
    if (pad > 0) out.append(static_cast<std::size_t>(pad), '0');
    return out + digits;
}

// The printf form for years of more or less than four digits.
std::string TimeText4(const CivilTime& t) {
    return Padded(t.year, 4) + "-" + Padded(t.month, 2) + "-" + Padded(t.day, 2) + " " + Padded(t.hour, 2) + ":" +
           Padded(t.minute, 2) + ":" + Padded(t.second, 2);
}

std::string TimeText(const CivilTime& t) {
    std::string s;
    AppendTime(s, t);
    return s;
}

std::string Utf8(const std::u16string& text) { return text::Utf16ToUtf8(text); }

std::string FieldText(const std::u16string& text) {
    std::string s;
    AppendField(s, text);
    return s;
}

}  // namespace fieldlink
