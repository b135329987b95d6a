/*
 * Writes XML piece by piece to a string or a stream, with Put as the one way out. Start leaves its
 * tag unfinished so that attributes can follow; the next content closes it, and End picks the
 * short or the paired form by whether it is still unfinished. The open_ stack holds the names End
 * needs and whether each element has had text or children, which decides where automatic line
 * breaks may go. Calls out of order and bad names throw before they write anything.
 */
#include "utils/XmlWriter.h"

#include "utils/Text.h"
#include "utils/XmlEscape.h"

#include <ostream>
#include <stdexcept>

namespace xml {

namespace {

bool NameStart(unsigned char c) {
    // Bytes above 0x7F belong to UTF-8 letters; XML allows most of them.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool NameChar(unsigned char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool Ascii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A document declared UTF-8 holds well-formed UTF-8 only: each ill-formed
// part of a value becomes U+FFFD (as text::Utf8ToUtf16 replaces it), and so
// do U+FFFE and U+FFFF, which are no XML characters.
std::string WellFormed(std::string_view s) {
    if (Ascii(s)) return std::string(s);
    std::u16string wide;
    std::string out = text::Utf8ToUtf16Strict(s, wide) ? std::string(s) : text::Utf16ToUtf8(text::Utf8ToUtf16(s));
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8, and U+FFFD is EF BF BD, so changing
    // the third byte is enough and the length stays.
    for (size_t at = 0; (at = out.find("\xEF\xBF", at)) != std::string::npos; at += 3)
        if (at + 2 < out.size() && (out[at + 2] == '\xBE' || out[at + 2] == '\xBF')) out[at + 2] = '\xBD';
    return out;
}

}  // namespace

// Only the address of out is kept, so it must outlive the writer. What it already holds stays in
// front and does not count as written.
Writer::Writer(std::string& out, Layout layout) : string_(&out), layout_(std::move(layout)) {}

Writer::Writer(std::ostream& out, Layout layout) : stream_(&out), layout_(std::move(layout)) {}

void Writer::CheckName(std::string_view name) {
    bool ok = !name.empty() && NameStart(static_cast<unsigned char>(name[0]));
    for (const char c : name) ok = ok && NameChar(static_cast<unsigned char>(c));
    if (!ok) throw std::invalid_argument("not an XML name: \"" + std::string(name) + "\"");
}

void Writer::Put(std::string_view bytes) {
    if (string_)
        string_->append(bytes);
    else
        stream_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    wroteAnything_ = wroteAnything_ || !bytes.empty();
}

// Put does not look at the stream's state, so a caller writing to a stream learns of a failed
// write by asking here.
bool Writer::Good() const { return !stream_ || stream_->good(); }

void Writer::CloseStartTag() {
    if (!startTagOpen_) return;
    Put(">");
    startTagOpen_ = false;
}

// Runs before each child element or comment. The mark it leaves on the parent makes End put the
// parent's end tag on its own line.
void Writer::BeforeChild() {
    CloseStartTag();
    const bool inText = !open_.empty() && open_.back().hasText;
    if (!open_.empty()) open_.back().hasElements = true;
    // A break after text would add white space to the element's content, and one before the first
    // output would open the document with an empty line.
    if (layout_.automatic && wroteAnything_ && !inText) Break(Depth());
}

Writer& Writer::Declaration(std::string_view encoding, bool standalone) {
    if (wroteAnything_) throw std::logic_error("the XML declaration must open the document");
    Put("<?xml version=\"1.0\"");
    if (!encoding.empty()) {
        Put(" encoding=\"");
        Put(Escape(encoding, Context::Attribute));
        Put("\"");
    }
    if (standalone) Put(" standalone=\"yes\"");
    Put("?>");
    return *this;
}

Writer& Writer::Start(std::string_view name) {
    CheckName(name);
    BeforeChild();
    Put("<");
    Put(name);
    // The name is copied, since End writes it long after the caller's view may have gone.
    open_.push_back({std::string(name)});
    startTagOpen_ = true;
    return *this;
}

void Writer::CheckSpace(std::string_view lead) {
    bool ok = !lead.empty();
    for (const char c : lead) ok = ok && (c == ' ' || c == '\t' || c == '\r' || c == '\n');
    if (!ok) throw std::invalid_argument("not white space before an attribute or a tag's end");
}

Writer& Writer::Attribute(std::string_view name, std::string_view value) { return Attribute(name, value, " "); }

Writer& Writer::Attribute(std::string_view name, std::string_view value, std::string_view lead) {
    if (!startTagOpen_) throw std::logic_error("an attribute outside a start tag: \"" + std::string(name) + "\"");
    CheckName(name);
    CheckSpace(lead);
    Put(lead);
    Put(name);
    Put("=\"");
    Put(Escape(WellFormed(value), Context::Attribute, layout_.escaping));
    Put("\"");
    return *this;
}

Writer& Writer::Text(std::string_view text) {
    // Returns before the start tag is closed, so Element with empty text still ends in the
    // layout's form for empty elements.
    if (text.empty()) return *this;
    CloseStartTag();
    if (!open_.empty()) open_.back().hasText = true;
    Put(Escape(WellFormed(text), Context::Text, layout_.escaping));
    return *this;
}

Writer& Writer::CData(std::string_view value) {
    // Nothing can be escaped inside a section, so control characters are taken out instead. An
    // empty value still writes a section, unlike Text.
    const std::string text = WithoutControls(WellFormed(value));
    CloseStartTag();
    if (!open_.empty()) open_.back().hasText = true;
    // "]]>" ends a section: the first section keeps "]]", the next one ">".
    Put("<![CDATA[");
    size_t from = 0;
    // "a]]>b" is written as "a]]" in one section and ">b" in the next; moving on by two keeps the
    // ">" for the second.
    for (size_t at; (at = text.find("]]>", from)) != std::string::npos; from = at + 2) {
        Put(text.substr(from, at + 2 - from));
        Put("]]><![CDATA[");
    }
    Put(text.substr(from));
    Put("]]>");
    return *this;
}

Writer& Writer::Comment(std::string_view text) {
    BeforeChild();
    std::string body = WithoutControls(WellFormed(text));
    // XML forbids "--" inside a comment. Each search starts afresh, so runs are parted too:
    // "a---b" becomes "a- --b", then "a- - -b". A final "-" would run into the closing mark, hence
    // the space after it.
    for (size_t at; (at = body.find("--")) != std::string::npos;) body.insert(at + 1, " ");
    if (!body.empty() && body.back() == '-') body += ' ';
    Put("<!--");
    Put(body);
    Put("-->");
    return *this;
}

Writer& Writer::Element(std::string_view name, std::string_view text) { return Start(name).Text(text).End(); }

Writer& Writer::End() {
    if (open_.empty()) throw std::logic_error("no XML element is open");
    const Open& o = open_.back();
    // A start tag still open here means that nothing was written inside the element.
    if (startTagOpen_) {
        startTagOpen_ = false;
        switch (layout_.empty) {
            case EmptyElement::Short:
                Put("/>");
                break;
            case EmptyElement::ShortSpaced:
                Put(" />");
                break;
            case EmptyElement::Pair:
                Put("></");
                Put(o.name);
                Put(">");
                break;
        }
    } else {
        // The element is still on the stack, so one level less lines the end tag up with its start
        // tag. Elements with text get no break.
        if (layout_.automatic && o.hasElements && !o.hasText) Break(Depth() - 1);
        Put("</");
        Put(o.name);
        Put(">");
    }
    open_.pop_back();
    return *this;
}

Writer& Writer::EndAll() {
    while (!open_.empty()) End();
    return *this;
}

Writer& Writer::Break(int level) {
    CloseStartTag();
    Put(layout_.eol);
    for (int i = 0; i < level; ++i) Put(layout_.indent);
    return *this;
}

// Ends the start tag now, with lead as white space before its ">". An End after this writes a full
// end tag even if nothing came between.
Writer& Writer::Flush(std::string_view lead) {
    if (startTagOpen_ && !lead.empty()) {
        CheckSpace(lead);
        Put(lead);
    }
    CloseStartTag();
    return *this;
}

// The markup goes out as given, neither escaped nor checked, and marks the open element as having
// neither text nor children.
Writer& Writer::Raw(std::string_view markup) {
    CloseStartTag();
    Put(markup);
    return *this;
}

}  // namespace xml
