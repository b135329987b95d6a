// A writer of indented XML documents, tag by tag, in UTF-8, over the one XML
// writer (utils/XmlWriter.h): the caller lays the document out (indentation
// of four blanks a level, line ends). Element values given to the value-tag
// writers are escaped; Write puts its text out as given.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace xml {
class Writer;
}

class CXMLWriter {
public:
    // Opens (and replaces) the file; writes the declaration line.
    explicit CXMLWriter(const std::u16string& fileName);
    // Writes to a stream the caller keeps open; writes the declaration line.
    explicit CXMLWriter(std::FILE* file);
    virtual ~CXMLWriter();
    CXMLWriter(const CXMLWriter&) = delete;
    CXMLWriter& operator=(const CXMLWriter&) = delete;

    // False once any write has failed (or the file could not be opened); the
    // written text is flushed first, so that a full disk shows here.
    bool IsOK();

    void Write(const std::u16string& text);
    void Write(const char16_t* text);
    void WriteIndent();
    void WriteEOL();
    void SetIndent(int count);
    void WriteOpenTag(const std::u16string& name);
    // Closes the innermost element opened by WriteOpenTag; a tag opened by a
    // raw Write is closed by name.
    void WriteCloseTag(const std::u16string& name, bool lineBreak, bool indent);
    void WriteStringTag(const std::u16string& name, const std::u16string& text, bool lineBreak);
    void WriteIntTag(const std::u16string& name, int value, bool lineBreak);
    void WriteDoubleTag(const std::u16string& name, double value, bool lineBreak);  // six decimals
    // "<!-- text -->" on a line of its own ("--" in the text as "- -").
    void WriteComment(const std::u16string& text);

    // "&", "<" and ">" as entities, so that a value cannot change the document's structure.
    static std::u16string EscapeText(const std::u16string& text);

private:
    // Writes what the XML writer has put into the buffer.
    void Emit();

    std::FILE* file_ = nullptr;
    std::string buffer_;
    std::unique_ptr<xml::Writer> xml_;
    bool ownsFile_ = false;
    bool ok_ = false;
    std::u16string indent_;
};
