// Reads an XML document in the order of its text: start tags (an
// empty-element tag is a start followed by an end of no length), end tags,
// character data (entities decoded, line ends normalised) and CDATA
// sections, each with its byte span in the text it was read from.
//
// The document is parsed whole by pugixml first. A document that is not
// well-formed still yields the parts that were complete before the point of
// the error, as a streaming parser would have reported them before stopping;
// Ok() is false then and Error(), ErrorOffset() and ErrorLine() say where.
// Beyond pugixml's own checks the reader refuses what a conforming parser
// refuses: bytes that are not UTF-8, undefined entity and character
// references, '<' inside an attribute value, an attribute given twice, a
// second root element and text outside the root. No DTD is read and no
// external entity is ever fetched. Comments and processing instructions are
// skipped.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xml {

enum class Encoding {
    Utf8,    // the bytes as they stand, whatever the declaration names
    Latin1,  // every byte one ISO-8859-1 character, converted to UTF-8 first
    Auto,    // UTF-8 when the bytes are valid UTF-8, else ISO-8859-1
};

struct Event {
    enum Kind { Start, End, Text, CData };
    Kind kind = Text;
    bool empty = false;   // Start and End of an empty-element tag
    pugi::xml_node node;  // the element, or the text or CDATA node
    size_t start = 0;     // byte span in Source(), end exclusive
    size_t end = 0;

    const char* Name() const { return node.name(); }
    // Decoded character data of a Text or CData event.
    const char* Value() const { return node.value(); }
};

struct Limits {
    // Elements nested deeper are refused (the root is level 1).
    size_t maxDepth = 256;
    // Documents with more events are refused; bounds the memory they take.
    size_t maxEvents = 16'000'000;
};

class EventReader {
public:
    // False when the text is not well-formed; Events() then holds the parts
    // complete before the error.
    bool Load(std::string_view text, Encoding encoding = Encoding::Utf8, Limits limits = {});

    bool Ok() const { return error_.empty(); }
    const std::vector<Event>& Events() const { return events_; }
    // The text the spans refer to (after any conversion to UTF-8).
    std::string_view Source() const { return source_; }

    const std::string& Error() const { return error_; }
    // 0-based byte offset of the error in Source(), and its 1-based line.
    size_t ErrorOffset() const { return errorOffset_; }
    int ErrorLine() const { return errorLine_; }
    // True when the error is one of Limits, not of the text's syntax.
    bool LimitExceeded() const { return limitExceeded_; }

private:
    void Fail(size_t offset, std::string message, bool limit = false);
    void Walk();
    bool Emit(Event::Kind kind, pugi::xml_node node, size_t start, size_t end, bool empty);
    bool Gap(size_t from, size_t to, bool top, bool rootSeen);
    bool References(size_t from, size_t to);
    bool StartTag(pugi::xml_node node, size_t off, size_t depth, size_t& pos, bool& rootSeen, bool& empty);
    bool EndTag(pugi::xml_node element, size_t& pos);

    std::string source_;
    std::unique_ptr<pugi::xml_document> doc_;
    std::vector<Event> events_;
    Limits limits_;
    size_t stop_ = 0;  // events end before this offset
    std::string error_;
    size_t errorOffset_ = 0;
    int errorLine_ = 0;
    bool limitExceeded_ = false;
};

}  // namespace xml
