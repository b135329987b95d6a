#include "microutil/IndentedXmlWriter.h"
#include "utils/Text.h"

#include "utils/XmlEscape.h"
#include "utils/XmlWriter.h"

#include "Scan.h"

#include <stdexcept>

namespace {

// The caller lays the document out; an element with no value as a start and an end tag.
const xml::Layout kLayout{"    ", "\n", false, xml::EmptyElement::Pair};

}  // namespace

CXMLWriter::CXMLWriter(const std::u16string& fileName)
    : file_(std::fopen(text::Utf16ToUtf8(fileName).c_str(), "we")),
      xml_(std::make_unique<xml::Writer>(buffer_, kLayout)),
      ownsFile_(true),
      ok_(file_ != nullptr) {
    xml_->Declaration("").Break();
    Emit();
}

CXMLWriter::CXMLWriter(std::FILE* file)
    : file_(file), xml_(std::make_unique<xml::Writer>(buffer_, kLayout)), ownsFile_(false), ok_(file != nullptr) {
    xml_->Declaration("").Break();
    Emit();
}

CXMLWriter::~CXMLWriter() {
    if (ownsFile_ && file_) std::fclose(file_);
    ok_ = false;
}

bool CXMLWriter::IsOK() {
    if (ok_ && file_ && std::fflush(file_) != 0) ok_ = false;
    return ok_;
}

void CXMLWriter::Emit() {
    const std::string bytes = std::move(buffer_);
    buffer_.clear();
    if (!file_) {
        ok_ = false;
        return;
    }
    if (bytes.empty() || !ok_) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
}

void CXMLWriter::Write(const char16_t* text) {
    if (!text) {
        ok_ = false;
        return;
    }
    Write(std::u16string(text));
}

void CXMLWriter::Write(const std::u16string& text) {
    // UTF-8, the encoding of a document whose declaration names none.
    xml_->Raw(text::Utf16ToUtf8(text));
    Emit();
}

void CXMLWriter::WriteIndent() { Write(indent_); }

void CXMLWriter::WriteEOL() {
    xml_->Break();
    Emit();
}

void CXMLWriter::SetIndent(int count) { indent_.assign(count > 0 ? static_cast<std::size_t>(count) : 0, u' '); }

void CXMLWriter::WriteOpenTag(const std::u16string& name) {
    WriteIndent();
    xml_->Start(text::Utf16ToUtf8(name)).Flush();
    Emit();
    indent_.append(4, u' ');
}

void CXMLWriter::WriteCloseTag(const std::u16string& name, bool lineBreak, bool indent) {
    SetIndent(static_cast<int>(indent_.size()) - 4);
    if (indent) WriteIndent();
    if (xml_->Depth() > 0 && xml_->Innermost() == text::Utf16ToUtf8(name))
        xml_->End();
    else
        xml_->Raw("</" + text::Utf16ToUtf8(name) + ">");
    if (lineBreak) xml_->Break();
    Emit();
}

void CXMLWriter::WriteStringTag(const std::u16string& name, const std::u16string& text, bool lineBreak) {
    WriteIndent();
    xml_->Element(text::Utf16ToUtf8(name), text::Utf16ToUtf8(text));
    if (lineBreak) xml_->Break();
    Emit();
}

void CXMLWriter::WriteIntTag(const std::u16string& name, int value, bool lineBreak) {
    WriteStringTag(name, text::Utf8ToUtf16(microutil::detail::FormatInt(value)), lineBreak);
}

void CXMLWriter::WriteDoubleTag(const std::u16string& name, double value, bool lineBreak) {
    WriteStringTag(name, text::Utf8ToUtf16(microutil::detail::FormatFixed(value, 6)), lineBreak);
}

void CXMLWriter::WriteComment(const std::u16string& text) {
    WriteIndent();
    xml_->Comment(" " + text::Utf16ToUtf8(text) + " ").Break();
    Emit();
}

std::u16string CXMLWriter::EscapeText(const std::u16string& text) { return xml::Escape(text); }
