/*
 * Turns DXF text into pairs of group code and value, and writes such pairs back. Line sources cut
 * bytes or a streamed file into lines, treating CR LF, LF and a lone CR alike; GroupReader takes
 * two lines at a time from a source or a ready list. A line view from a streamed file lasts only
 * until the next read, so callers must copy what they keep.
 */
#include "dxf/Groups.h"

#include <charconv>
#include <cstdio>

namespace dxf {

GroupError::GroupError(Kind k, size_t l, std::string text)
    : std::runtime_error(k == BadCode ? "group code expected" : "value of a group code missing"),
      kind(k),
      line(l),
      codeText(std::move(text)) {}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// std::from_chars takes no leading plus, so one is removed. The whole text has to be a number:
// "1.5x" returns false but has already set value to 1.5, so value counts only on true.
bool ParseReal(std::string_view text, double& value) {
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool TextLines::Next(std::string_view& line) {
    if (pos_ >= bytes_.size()) return false;
    // A plain scan: find_first_of searches its set once a byte.
    const char* const data = bytes_.data();
    size_t end = pos_;
    while (end < bytes_.size() && data[end] != '\n' && data[end] != '\r') ++end;
    line = bytes_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (end < bytes_.size() && bytes_[end] == '\r' && pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
    return true;
}

FileLines::FileLines(const std::string& path) : in_(path, std::ios::binary) { buf_.resize(1 << 16); }

bool FileLines::Fill() {
    if (!in_) return false;
    in_.read(buf_.data(), static_cast<std::streamsize>(buf_.size()));
    len_ = static_cast<size_t>(in_.gcount());
    pos_ = 0;
    return len_ > 0;
}

bool FileLines::Next(std::string_view& line) {
    line_.clear();
    // Tells a last line without a line end, which is still returned, from the end of the file.
    bool any = false;
    while (true) {
        if (pos_ == len_ && !Fill()) {
            line = line_;
            return any;
        }
        const char c = buf_[pos_++];
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // The CR may be the last byte in the buffer, so the next block is loaded to see
            // whether an LF belongs to it. Otherwise that LF would count as an empty line and swap
            // codes and values.
            if (pos_ == len_) Fill();
            if (pos_ < len_ && buf_[pos_] == '\n') ++pos_;
            break;
        }
        line_ += c;
    }
    line = line_;
    return true;
}

std::vector<std::string> AllLines(LineSource& source) {
    std::vector<std::string> lines;
    for (std::string_view l; source.Next(l);) lines.emplace_back(l);
    return lines;
}

bool GroupReader::NextLine(std::string_view& line) {
    if (lines_) {
        if (index_ >= lines_->size()) return false;
        line = (*lines_)[index_++];
    } else if (!source_->Next(line)) {
        return false;
    }
    ++lineNo_;
    return true;
}

bool GroupReader::Next() {
    if (pushed_) {
        pushed_ = false;
        if (lines_) value_ = (*lines_)[codeLine_];  // the caller may have rewritten the value line
        return true;
    }
    while (true) {
        std::string_view codeText;
        if (!NextLine(codeText)) {
            atEnd_ = true;
            return false;
        }
        codeLine_ = lineNo_;
        codeText = TrimBlanks(codeText);
        int code = 0;
        const auto [end, ec] = std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
        // "2.5" stops at the point and 99999999999 overflows int; both are rejected, as is a blank
        // line.
        if (codeText.empty() || ec != std::errc() || end != codeText.data() + codeText.size())
            throw GroupError(GroupError::BadCode, codeLine_, std::string(codeText));
        std::string codeCopy;  // a streamed code line is gone once the value is read
        if (!lines_) codeCopy.assign(codeText);
        if (!NextLine(value_)) throw GroupError(GroupError::MissingValue, codeLine_, lines_ ? std::string(codeText) : codeCopy);
        if (code == 999) continue;  // a comment carries no data
        code_ = code;
        return true;
    }
}

void AppendPair(std::string& out, int code, std::string_view value, std::string_view lineEnd, bool endValueLine) {
    // The code right-aligned in three places, as printf's %3d writes it.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, code);
    const size_t n = static_cast<size_t>(r.ptr - buf);
    // Codes of four digits, such as 1071, stay unpadded; without the test 3 - n would wrap round.
    if (n < 3) out.append(3 - n, ' ');
    out.append(buf, n);
    out += lineEnd;
    out += value;
    if (endValueLine) out += lineEnd;
}

}  // namespace dxf
