// A streaming XML reader: cuts a document into tags and the texts between
// them and hands each piece to the handlers of a derived class, without
// parsing attributes, decoding entities or checking well-formedness.
#pragma once

#include <cstdio>
#include <string>

class CXMLReader {
public:
    // Kinds of tags passed to OnTag.
    enum ETagKind {
        TAG_OPEN = 0,         // start and empty-element tags: name and attributes (a final "/" kept)
        TAG_CLOSE = 1,        // end tags: the element name
        TAG_SPECIAL = 2,      // "<!" markup over 10 characters: comments, CDATA sections, declarations
        TAG_INSTRUCTION = 3,  // "<?...?>": the text between the angle brackets
    };

    CXMLReader() = default;
    virtual ~CXMLReader() = default;

    // The text of a TAG_SPECIAL tag is the tag without its first four and
    // last two characters: a CDATA section arrives as "DATA[x]", a comment
    // "<!-- c -->" as " c -", a declaration "<!DOCTYPE job>" as "CTYPE jo".
    virtual void OnTag(int kind, const std::u16string& tag) = 0;
    // Every non-empty text between tags, unchanged (white space included).
    virtual void OnText(const std::u16string& text) = 0;

protected:
    // Reads the whole file and calls the handlers; false when it cannot be opened.
    bool Read(const std::u16string& fileName);
    // The same over a document in memory.
    void ReadBuffer(std::string_view bytes);
    // Reads up to the stop character (kept when include is set, else left for
    // the next read); false at the end of the input.
    bool ReadTill(char stop, bool include, std::u16string& text);

private:
    std::string_view input_;
    std::size_t pos_ = 0;
    bool ok_ = false;
};
