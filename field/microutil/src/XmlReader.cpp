#include "microutil/XmlReader.h"
#include "utils/Text.h"

#include "microutil/FileFuncs.h"
#include "microutil/Utf8.h"

namespace {

// Markup whose content may hold ">": read up to its own end mark.
struct LongMarkup {
    std::string_view start, end;
};
constexpr LongMarkup kLongMarkup[] = {{"<![CDATA[", "]]>"}, {"<!--", "-->"}};

}  // namespace

bool CXMLReader::ReadTill(char stop, bool include, std::u16string& text) {
    const std::size_t start = pos_;
    // A CDATA section or comment at the start of a tag runs to its own end
    // mark, whatever ">" it holds; its final ">" is then the stop.
    if (stop != '<') {
        for (const auto& m : kLongMarkup) {
            if (input_.substr(start, m.start.size()) != m.start) continue;
            const std::size_t end = input_.find(m.end, start + m.start.size());
            pos_ = end == std::string_view::npos ? input_.size() : end + m.end.size() - 1;
            break;
        }
    }
    // 0xFF is the end-of-file byte of the device's files.
    const char stops[] = {stop, '\xFF'};
    const std::size_t at = input_.find_first_of(std::string_view(stops, 2), pos_);
    bool found = false;
    std::size_t end = input_.size();
    if (at != std::string_view::npos) {
        end = at;
        if (input_[at] == stop) {
            found = true;
            if (include) ++end;
            pos_ = end;
        } else {
            pos_ = input_.size();
        }
    } else {
        pos_ = input_.size();
    }
    text = text::Utf8ToUtf16(input_.substr(start, end - start));
    return found;
}

void CXMLReader::ReadBuffer(std::string_view bytes) {
    input_ = bytes;
    pos_ = 0;
    std::u16string text, tag;
    for (;;) {
        if (!ReadTill('<', false, text)) break;  // text after the last tag is not delivered
        if (!text.empty()) OnText(text);
        if (!ReadTill('>', true, tag)) break;  // an unfinished last tag is dropped
        if (tag.size() < 2 || tag.front() != u'<' || tag.back() != u'>') continue;
        if (tag[1] == u'/')
            OnTag(TAG_CLOSE, tag.substr(2, tag.size() - 3));
        else if (tag[1] == u'!' && tag.size() > 10)
            OnTag(TAG_SPECIAL, tag.substr(4, tag.size() - 6));
        else if (tag[1] == u'?')
            OnTag(TAG_INSTRUCTION, tag.substr(1, tag.size() - 2));
        else
            OnTag(TAG_OPEN, tag.substr(1, tag.size() - 2));
    }
    input_ = {};
    pos_ = 0;
}

bool CXMLReader::Read(const std::u16string& fileName) {
    if (!FileFuncs::IsFileExist(fileName) || FileFuncs::IsDirExist(fileName)) {
        ok_ = false;
        return false;
    }
    CFileMapping map;
    if (!map.LoadFile(fileName)) {
        // An empty file has nothing to map and nothing to read.
        std::uint32_t low = 0, high = 0;
        ok_ = FileFuncsEx::GetPathSize(fileName, &low, &high) && low == 0 && high == 0;
        return ok_;
    }
    ok_ = true;
    ReadBuffer(std::string_view(map.data(), map.GetFileLength()));
    return true;
}
