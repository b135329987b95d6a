#include "microutil/XmlWriter.h"
#include "utils/Text.h"

#include "microutil/Utf8.h"
#include "utils/XmlEscape.h"

#include "Scan.h"

CXMLWriter::CXMLWriter(const std::u16string& fileName)
    : file_(std::fopen(text::Utf16ToUtf8(fileName).c_str(), "we")), ownsFile_(true), ok_(file_ != nullptr) {
    WriteDeclaration();
}

CXMLWriter::CXMLWriter(std::FILE* file) : file_(file), ownsFile_(false), ok_(file != nullptr) { WriteDeclaration(); }

CXMLWriter::~CXMLWriter() {
    if (ownsFile_ && file_) std::fclose(file_);
    ok_ = false;
}

bool CXMLWriter::IsOK() {
    if (ok_ && file_ && std::fflush(file_) != 0) ok_ = false;
    return ok_;
}

void CXMLWriter::WriteDeclaration() {
    WriteOpenTag(u"?xml version=\"1.0\"?");
    WriteEOL();
    SetIndent(0);
}

void CXMLWriter::Write(const char16_t* text) {
    if (!text) {
        ok_ = false;
        return;
    }
    Write(std::u16string(text));
}

void CXMLWriter::Write(const std::u16string& text) {
    if (!file_) {
        ok_ = false;
        return;
    }
    if (text.empty() || !ok_) return;
    // UTF-8, the encoding of a document whose declaration names none.
    const std::string bytes = text::Utf16ToUtf8(text);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
}

void CXMLWriter::WriteIndent() { Write(indent_); }

void CXMLWriter::WriteEOL() { Write(u"\n"); }

void CXMLWriter::SetIndent(int count) { indent_.assign(count > 0 ? static_cast<std::size_t>(count) : 0, u' '); }

void CXMLWriter::WriteOpenTag(const std::u16string& name) {
    WriteIndent();
    Write(u"<" + name + u">");
    indent_.append(4, u' ');
}

void CXMLWriter::WriteCloseTag(const std::u16string& name, bool lineBreak, bool indent) {
    SetIndent(static_cast<int>(indent_.size()) - 4);
    if (indent) WriteIndent();
    Write(u"</" + name + u">");
    if (lineBreak) WriteEOL();
}

void CXMLWriter::WriteStringTag(const std::u16string& name, const std::u16string& text, bool lineBreak) {
    WriteOpenTag(name);
    Write(EscapeText(text));
    WriteCloseTag(name, lineBreak, false);
}

void CXMLWriter::WriteIntTag(const std::u16string& name, int value, bool lineBreak) {
    WriteStringTag(name, text::Utf8ToUtf16(microutil::detail::FormatInt(value)), lineBreak);
}

void CXMLWriter::WriteDoubleTag(const std::u16string& name, double value, bool lineBreak) {
    WriteStringTag(name, text::Utf8ToUtf16(microutil::detail::FormatFixed(value, 6)), lineBreak);
}

void CXMLWriter::WriteComment(const std::u16string& text) {
    WriteIndent();
    Write(u"<!-- " + text + u" -->");
    WriteEOL();
}

std::u16string CXMLWriter::EscapeText(const std::u16string& text) { return xml::Escape(text); }
