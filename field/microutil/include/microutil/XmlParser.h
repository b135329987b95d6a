// Base of the field software's whole-document XML classes: loads a UTF-8
// document into one text for a derived ParseXML, saves what a derived
// CollectXML produces, and finds element bodies by plain text search.
#pragma once

#include <string>

class CXMLParser {
public:
    CXMLParser() = default;
    virtual ~CXMLParser() = default;

    // False when the file cannot be loaded; else what ParseXML returns.
    virtual bool LoadXML(const std::u16string& fileName);
    // False when CollectXML gives nothing or the file cannot be written.
    virtual bool SaveXML(const std::u16string& fileName);

protected:
    // "<tag>" becomes "</tag>".
    static std::u16string GetCloseTag(const std::u16string& tag);
    static bool IsSimpleTag(const std::u16string& text, const std::u16string& tag);
    // The body between tag (searched from pos) and its closing tag. pos ends
    // at the closing tag (or -1 when tag is missing), end at it too (or -1).
    static std::u16string GetTagBody(const std::u16string& text, const std::u16string& tag, int& pos, int& end);
    static std::u16string GetTagBody(const std::u16string& text, const std::u16string& tag);

private:
    virtual bool ParseXML(const std::u16string& text) { return false; }
    virtual std::u16string CollectXML() { return {}; }
};
