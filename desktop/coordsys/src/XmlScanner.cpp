#include "coordsys/XmlScanner.h"
#include "utils/Text.h"

#include "coordsys/DefinitionText.h"
#include "utils/XmlEscape.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace qvx {

namespace {

}  // namespace

std::string XmlPart::Attribute(std::string_view attributeName) const {
    for (const auto& [n, v] : attributes)
        if (n == attributeName) return v;
    return {};
}

bool XmlPart::HasAttribute(std::string_view attributeName) const {
    for (const auto& a : attributes)
        if (a.first == attributeName) return true;
    return false;
}

bool XmlPart::Is(std::string_view elementName) const { return SameTextNoCase(name, elementName); }

struct XmlScannerBuilder {
    XML_Parser parser = nullptr;
    XmlScanner* scanner = nullptr;
    std::string pendingText;
    size_t pendingStart = 0;
    bool inCData = false;
    std::string cdata;
    size_t cdataStart = 0;
    int depth = 0;
    bool tooDeep = false;
    bool tooMany = false;

    // False (and the parser stopped) once the document has as many parts as allowed.
    bool Room() {
        if (scanner->parts_.size() < scanner->maxParts_) return true;
        if (!tooMany) XML_StopParser(parser, XML_FALSE);
        tooMany = true;
        return false;
    }

    void FlushText() {
        if (pendingText.empty()) return;
        std::string t = text::Trim(pendingText, text::kCSpace);
        if (!t.empty() && Room()) {
            XmlPart p;
            p.kind = XmlPart::Content;
            p.text = std::move(t);
            p.start = pendingStart;
            p.end = static_cast<size_t>(XML_GetCurrentByteIndex(parser));
            scanner->parts_.push_back(std::move(p));
        }
        pendingText.clear();
    }

    static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* b = static_cast<XmlScannerBuilder*>(data);
        if (++b->depth > b->scanner->maxDepth_) {
            b->tooDeep = true;
            XML_StopParser(b->parser, XML_FALSE);
            return;
        }
        b->FlushText();
        if (!b->Room()) return;
        XmlPart p;
        p.kind = XmlPart::StartTag;
        p.name = name;
        for (const XML_Char** a = attributes; a && *a; a += 2) p.attributes.emplace_back(a[0], a[1]);
        p.start = static_cast<size_t>(XML_GetCurrentByteIndex(b->parser));
        p.end = p.start + static_cast<size_t>(XML_GetCurrentByteCount(b->parser));
        b->scanner->parts_.push_back(std::move(p));
    }

    static void OnEnd(void* data, const XML_Char* name) {
        auto* b = static_cast<XmlScannerBuilder*>(data);
        --b->depth;
        b->FlushText();
        const int count = XML_GetCurrentByteCount(b->parser);
        auto& parts = b->scanner->parts_;
        // An empty-element tag comes as a start and an end of no length.
        if (count == 0 && !parts.empty() && parts.back().kind == XmlPart::StartTag && parts.back().name == name) {
            parts.back().kind = XmlPart::EmptyTag;
            return;
        }
        if (!b->Room()) return;
        XmlPart p;
        p.kind = XmlPart::EndTag;
        p.name = name;
        p.start = static_cast<size_t>(XML_GetCurrentByteIndex(b->parser));
        p.end = p.start + static_cast<size_t>(count);
        parts.push_back(std::move(p));
    }

    static void OnText(void* data, const XML_Char* text, int length) {
        auto* b = static_cast<XmlScannerBuilder*>(data);
        if (b->inCData) {
            b->cdata.append(text, static_cast<size_t>(length));
            return;
        }
        if (b->pendingText.empty()) b->pendingStart = static_cast<size_t>(XML_GetCurrentByteIndex(b->parser));
        b->pendingText.append(text, static_cast<size_t>(length));
    }

    static void OnCDataStart(void* data) {
        auto* b = static_cast<XmlScannerBuilder*>(data);
        b->FlushText();
        b->inCData = true;
        b->cdata.clear();
        b->cdataStart = static_cast<size_t>(XML_GetCurrentByteIndex(b->parser));
    }

    static void OnCDataEnd(void* data) {
        auto* b = static_cast<XmlScannerBuilder*>(data);
        b->inCData = false;
        if (!b->Room()) return;
        XmlPart p;
        p.kind = XmlPart::CData;
        p.start = b->cdataStart;
        const size_t close = static_cast<size_t>(XML_GetCurrentByteIndex(b->parser));
        p.end = close + 3;
        // The section's bytes as written (the parser's copy has its line ends normalised).
        const size_t open = p.start + 9;
        p.text = close >= open ? b->scanner->source_.substr(open, close - open) : std::move(b->cdata);
        b->scanner->parts_.push_back(std::move(p));
        b->cdata.clear();
    }
};

bool XmlScanner::Load(std::string_view source) {
    source_.assign(source);
    parts_.clear();
    index_ = 0;
    error_.clear();
    errorPosition_ = 0;
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
    if (!parser) {
        error_ = "Out of memory";
        return false;
    }
    XmlScannerBuilder builder;
    builder.parser = parser.get();
    builder.scanner = this;
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), &XmlScannerBuilder::OnStart, &XmlScannerBuilder::OnEnd);
    XML_SetCharacterDataHandler(parser.get(), &XmlScannerBuilder::OnText);
    XML_SetCdataSectionHandler(parser.get(), &XmlScannerBuilder::OnCDataStart, &XmlScannerBuilder::OnCDataEnd);
    // The parser takes an int length: a text past 2 GiB goes in pieces.
    constexpr size_t kPiece = size_t{1} << 30;
    XML_Status status = XML_STATUS_OK;
    for (size_t at = 0; status == XML_STATUS_OK;) {
        const size_t n = std::min(kPiece, source_.size() - at);
        const bool last = at + n == source_.size();
        status = XML_Parse(parser.get(), source_.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        at += n;
        if (last) break;
    }
    if (status == XML_STATUS_ERROR) {
        error_ = builder.tooDeep   ? "elements nested deeper than " + std::to_string(maxDepth_) + " levels"
                 : builder.tooMany ? "more than " + std::to_string(maxParts_) + " tags and texts"
                                   : XML_ErrorString(XML_GetErrorCode(parser.get()));
        errorPosition_ = static_cast<size_t>(XML_GetCurrentByteIndex(parser.get())) + 1;
        if (errorPosition_ == 0) errorPosition_ = source_.size() + 1;
        parts_.clear();
        return false;
    }
    return true;
}

bool XmlScanner::Scan() {
    if (index_ >= parts_.size()) return false;
    ++index_;
    return true;
}

std::string_view XmlScanner::Source(size_t start, size_t end) const {
    if (start > source_.size() || end < start) return {};
    return std::string_view(source_).substr(start, end - start);
}

size_t IsWellFormedXml(std::string_view text) {
    XmlScanner s;
    if (s.Load(text)) return 0;
    return s.ErrorPosition() ? s.ErrorPosition() : 1;
}

std::string XmlEscape(std::string_view text, xml::Context context) { return xml::Escape(text, context); }

}  // namespace qvx
