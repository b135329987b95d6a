#include "TextOut.h"

#include "microutil/Utf8.h"

#include <charconv>
#include <cmath>

namespace fieldlink {

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const std::filesystem::path& path, bool bom) {
    Close();
    ok_ = true;
    file_ = std::fopen(path.c_str(), "wbe");
    if (!file_) return false;
    if (bom) Put("\xEF\xBB\xBF");
    return true;
}

void TextFile::Put(std::string_view text) {
    if (!file_) return;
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
        ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size() && ok_;
        buffer_.clear();
    }
}

bool TextFile::Close() {
    if (!file_) return ok_;
    if (!buffer_.empty()) ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size() && ok_;
    buffer_.clear();
    ok_ = std::fclose(file_) == 0 && ok_;
    file_ = nullptr;
    return ok_;
}

std::string Fixed(double value, int decimals) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

std::string Int(long long value) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string Padded(long long value, int width) {
    std::string digits = Int(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    const int pad = width - static_cast<int>(digits.size()) - static_cast<int>(out.size());
    if (pad > 0) out.append(static_cast<std::size_t>(pad), '0');
    return out + digits;
}

std::string TimeText(const CivilTime& t) {
    return Padded(t.year, 4) + "-" + Padded(t.month, 2) + "-" + Padded(t.day, 2) + " " + Padded(t.hour, 2) + ":" +
           Padded(t.minute, 2) + ":" + Padded(t.second, 2);
}

std::string Utf8(const std::u16string& text) { return microutil::ToUtf8(text); }

std::string FieldText(const std::u16string& text) {
    std::string s = Utf8(text);
    for (char& c : s)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return s;
}

std::string XmlText(const std::u16string& text) {
    const std::string s = Utf8(text);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters other than TAB, CR and LF are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n')
                out += ' ';
            else
                out += c;
        }
    }
    return out;
}

}  // namespace fieldlink
