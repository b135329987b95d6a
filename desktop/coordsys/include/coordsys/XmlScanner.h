// A pull scanner over an XML text: the whole text is parsed first (pugixml), so
// a damaged document is refused before any of it is used, then its parts are
// handed out in order: start tags, empty tags, end tags, text content (blank
// runs dropped, surrounding blanks trimmed) and CDATA sections, each with its
// name, attributes, text and byte span in the source. The document's own
// encoding declaration is ignored: the bytes are read as UTF-8. Elements
// nested deeper than MaxDepth are refused as not well-formed, so readers that
// descend the tree by recursion stay within the stack; a document of more
// than MaxParts parts is refused too, which bounds the memory the parts take
// (about 110 bytes each) whatever the document's size.
#pragma once

#include "utils/XmlEscape.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qvx {

struct XmlPart {
    enum Kind { StartTag, EmptyTag, EndTag, Content, CData };
    Kind kind = Content;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    size_t start = 0;  // byte span in the source, end exclusive
    size_t end = 0;

    // The attribute's value; empty when missing.
    std::string Attribute(std::string_view attributeName) const;
    bool HasAttribute(std::string_view attributeName) const;
    // Name compared without regard to case.
    bool Is(std::string_view elementName) const;
};

class XmlScanner {
public:
    static constexpr int kDefaultMaxDepth = 256;
    static constexpr size_t kDefaultMaxParts = 8'000'000;

    // False (and the error text with its byte position) when the text is not
    // well-formed; nothing can be scanned then.
    bool Load(std::string_view source);
    const std::string& Error() const { return error_; }
    size_t ErrorPosition() const { return errorPosition_; }

    // Moves to the next part; false at the end.
    bool Scan();
    const XmlPart& Current() const { return parts_[index_ - 1]; }
    // A position to come back to (the part last scanned).
    size_t Mark() const { return index_; }
    void Restore(size_t mark) { index_ = mark; }
    std::string_view Source(size_t start, size_t end) const;

    // The deepest element nesting Load accepts (the root is level 1).
    void SetMaxDepth(int levels) { maxDepth_ = levels; }
    // The most parts (tags and texts) Load accepts.
    void SetMaxParts(size_t parts) { maxParts_ = parts; }

private:
    friend struct XmlScannerBuilder;
    std::string source_;
    std::vector<XmlPart> parts_;
    size_t index_ = 0;
    std::string error_;
    size_t errorPosition_ = 0;
    int maxDepth_ = kDefaultMaxDepth;
    size_t maxParts_ = kDefaultMaxParts;
};

// 0 when the text is well-formed XML, else the 1-based byte position of the error.
size_t IsWellFormedXml(std::string_view text);

// Text safe inside XML element content, or inside an attribute value
// (where tabs and line ends become references).
std::string XmlEscape(std::string_view text, xml::Context context = xml::Context::Text);

}  // namespace qvx
