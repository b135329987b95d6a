#include "microutil/XmlParser.h"

#include "microutil/FileFuncs.h"

bool CXMLParser::LoadXML(const std::u16string& fileName) {
    CFileMapping map;
    if (!map.LoadFile(fileName)) return false;
    return ParseXML(map.GetMapAsStringEx());
}

bool CXMLParser::SaveXML(const std::u16string& fileName) {
    const std::u16string text = CollectXML();
    if (text.empty()) return false;
    // Written as UTF-8 in full; the result tells whether it reached the file.
    CFileMapping map;
    return map.SaveFile(fileName, text);
}

std::u16string CXMLParser::GetCloseTag(const std::u16string& tag) {
    if (tag.empty()) return u"/";
    std::u16string close = tag;
    close.insert(1, 1, u'/');
    return close;
}

bool CXMLParser::IsSimpleTag(const std::u16string& text, const std::u16string& tag) {
    return text.find(tag) != std::u16string::npos;
}

std::u16string CXMLParser::GetTagBody(const std::u16string& text, const std::u16string& tag, int& pos, int& end) {
    const std::size_t from = pos < 0 ? 0 : static_cast<std::size_t>(pos);
    const std::size_t at = from > text.size() ? std::u16string::npos : text.find(tag, from);
    if (at == std::u16string::npos) {
        pos = -1;
        return {};
    }
    const std::size_t bodyStart = at + tag.size();
    pos = static_cast<int>(bodyStart);
    const std::size_t close = text.find(GetCloseTag(tag), bodyStart);
    if (close == std::u16string::npos) {
        end = -1;
        return {};
    }
    end = static_cast<int>(close);
    pos = end;
    return text.substr(bodyStart, close - bodyStart);
}

std::u16string CXMLParser::GetTagBody(const std::u16string& text, const std::u16string& tag) {
    int pos = 0, end = 0;
    return GetTagBody(text, tag, pos, end);
}
