// The KML reader: a KML, KMZ member or project exchange document parsed
// whole (pugixml) into a tree of elements that the importers walk. Bytes are
// read as UTF-8 whatever the declaration says (a UTF-8 byte order mark is
// skipped); entity and character references are decoded. Element texts are
// given as the desktop's import reads them (each run between tags trimmed of
// blanks, blank runs dropped, CDATA kept as written); the source bytes of an
// element or of its start tag are available for readers that keep embedded
// XML byte for byte. A damaged document, one over kMaxDocumentBytes or one
// nested deeper than kMaxDepth is refused with kml::Error before any of it
// is used. A stray "&" or an unknown entity stays as text, as files of
// other programs have it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
}

namespace kml {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parser holds the whole text and its tree in memory (about three times
// the file's size), so larger files are refused (and read in parts, see
// Skeleton, by the importers of large files).
inline constexpr size_t kMaxDocumentBytes = size_t{256} << 20;
// Each element of a parsed document costs some 60 bytes beside its text
// (100 MB of empty tags would take gigabytes): a document of more elements
// is refused before it is parsed. The importers of large files parse their
// outline and each placemark as documents of their own.
inline constexpr size_t kMaxElements = 4000000;
// Readers descend folders by recursion: deeper nesting is refused.
inline constexpr int kMaxDepth = 256;
inline constexpr int kAnyDepth = 0x7FFFFFFF;

class Document;

// A view of one element of a Document; valid while the Document lives. A
// default-constructed Element is empty (false).
class Element {
public:
    Element() = default;
    explicit operator bool() const { return node_ != nullptr; }

    std::string_view Name() const;
    // The name compared without regard to ASCII case.
    bool Is(std::string_view name) const;
    // The attribute's decoded value (exact name); empty when missing.
    std::string Attribute(std::string_view name) const;
    bool HasAttribute(std::string_view name) const;
    size_t AttributeCount() const;
    // The i-th attribute's value in document order; empty past the last.
    std::string_view AttributeValue(size_t i) const;

    // The texts directly inside the element joined: each run of character
    // data trimmed of blanks (blank runs dropped), CDATA sections as written.
    std::string Text() const;
    // The content of the last CDATA section directly inside; empty when none.
    std::string LastCData() const;

    // Calls visit(child) for each child element in document order.
    void ForChildren(const std::function<void(const Element&)>& visit) const;
    // The first element below this one (any depth, document order) whose
    // name is `name` without regard to case; empty when none.
    Element FindDescendant(std::string_view name) const;

    // The element's bytes in the source, from its "<" to the ">" of its end
    // tag (or of its empty tag).
    std::string_view Source() const;
    // The bytes between "<" and ">" of the start tag, attributes as written;
    // an empty-element tag keeps its trailing "/".
    std::string_view StartTagSource() const;
    // Written as an empty-element tag ("<x/>").
    bool IsEmptyTag() const;

    // The element and everything inside it in document order, for readers
    // that keep a tag state machine: start and end of each element (an
    // empty-element tag has a start only), decoded
    // character data as written (untrimmed) and CDATA sections. Iterative:
    // any depth the document was read with.
    struct Visitor {
        virtual ~Visitor() = default;
        virtual void OnStart(const Element& element) = 0;
        virtual void OnEnd(const Element& element) = 0;
        virtual void OnText(std::string_view text) = 0;
        virtual void OnCData(std::string_view text) = 0;
    };
    void Stream(Visitor& visitor) const;

private:
    friend class Document;
    Element(const Document* doc, pugi::xml_node_struct* node) : doc_(doc), node_(node) {}
    // The offset of the start tag's "<" in the source; npos when unknown.
    size_t TagStart() const;
    const Document* doc_ = nullptr;
    pugi::xml_node_struct* node_ = nullptr;
};

class Document {
public:
    // Parses bytes (a copy is kept); throws Error with the reason and the
    // byte position of a damaged document. maxDepth bounds the nesting for
    // readers that recurse; streaming readers may pass kAnyDepth.
    explicit Document(std::string_view bytes, int maxDepth = kMaxDepth);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The root element ("kml", or "Document" for the 1.2 exchange form).
    Element Root() const;
    // The first element named `name` (ASCII case ignored) in document order,
    // the root included; empty when none.
    Element Find(std::string_view name) const;

private:
    friend class Element;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A document read in parts, so that only one placemark's tree is in memory
// at a time: the text with every Placemark element (its name compared
// without regard to case; not an empty-element tag) left out, each run of
// them side by side (only blanks and comments between) standing as one
// element <Placemark>#F-L</Placemark>, F and L the numbers of its first and
// last in `placemarks`; and for each placemark the span of its whole
// element in the bytes given and the level it lies at (the root is level
// 1). An importer parses the skeleton as a Document, and a placemark as a
// Document of its own (at most kMaxDepth - level + 1 deep) when it comes to
// it. Markup left open (a tag, a comment, a placemark without its end) is
// refused with Error; everything else is for the Documents to check.
struct Skeleton {
    struct Part {
        size_t begin = 0, end = 0;
        int level = 0;
    };
    std::string text;
    std::vector<Part> placemarks;
};
Skeleton MakeSkeleton(std::string_view bytes);

// Entity and character references of raw XML text decoded ("&amp;" is "&"),
// for readers that take attribute values out of Element::Source: the five
// named entities and decimal or hexadecimal references to a Unicode scalar
// value; any other "&" stays as it is.
std::string DecodeEntities(std::string_view text);

}  // namespace kml
