#include "coordsys/XmlScanner.h"
#include "utils/Text.h"

#include "coordsys/DefinitionText.h"
#include "utils/XmlEscape.h"

#include "xml/XmlEvents.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>

namespace qvx {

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

bool XmlScanner::Load(std::string_view source) {
    source_.assign(source);
    parts_.clear();
    index_ = 0;
    error_.clear();
    errorPosition_ = 0;
    xml::EventReader reader;
    xml::Limits limits;
    limits.maxDepth = static_cast<size_t>(std::max(maxDepth_, 0));
    // A part is at most two events but for texts split by comments: three
    // times the parts bounds the reader's memory as the parts bound ours.
    limits.maxEvents =
        maxParts_ > std::numeric_limits<size_t>::max() / 4 ? std::numeric_limits<size_t>::max() : 3 * maxParts_ + 3;
    const bool wellFormed = reader.Load(source_, xml::Encoding::Utf8, limits);
    if (!wellFormed && reader.LimitExceeded() && reader.Error().rfind("more than", 0) == 0) {
        error_ = "more than " + std::to_string(maxParts_) + " tags and texts";
        errorPosition_ = reader.ErrorOffset() + 1;
        return false;
    }
    const auto fail = [&](std::string message, size_t offset) {
        error_ = std::move(message);
        errorPosition_ = offset + 1;
        parts_.clear();
        return false;
    };
    if (!wellFormed) return fail(reader.Error(), reader.ErrorOffset());

    // Character data runs from its first byte to the next tag or section
    // (comments inside it do not split it); blank runs are dropped.
    std::string pendingText;
    size_t pendingStart = 0;
    const auto room = [&] { return parts_.size() < maxParts_; };
    const auto flushText = [&](size_t at) {
        if (pendingText.empty()) return true;
        std::string t = text::Trim(pendingText, text::kCSpace);
        pendingText.clear();
        if (t.empty()) return true;
        if (!room()) return false;
        XmlPart p;
        p.kind = XmlPart::Content;
        p.text = std::move(t);
        p.start = pendingStart;
        p.end = at;
        parts_.push_back(std::move(p));
        return true;
    };
    for (const xml::Event& e : reader.Events()) {
        if (e.kind == xml::Event::Text) {
            if (pendingText.empty()) pendingStart = e.start;
            pendingText += e.Value();
            continue;
        }
        if (!flushText(e.start)) return fail("more than " + std::to_string(maxParts_) + " tags and texts", e.start);
        if (e.kind == xml::Event::End && e.empty) {
            parts_.back().kind = XmlPart::EmptyTag;  // its start tag, just added
            continue;
        }
        if (!room()) return fail("more than " + std::to_string(maxParts_) + " tags and texts", e.start);
        XmlPart p;
        p.start = e.start;
        p.end = e.end;
        switch (e.kind) {
            case xml::Event::Start:
                p.kind = XmlPart::StartTag;
                p.name = e.Name();
                for (pugi::xml_attribute a = e.node.first_attribute(); a; a = a.next_attribute())
                    p.attributes.emplace_back(a.name(), a.value());
                break;
            case xml::Event::End:
                p.kind = XmlPart::EndTag;
                p.name = e.Name();
                break;
            default:
                // The section's bytes as written (the parser's copy has its line ends normalised).
                p.kind = XmlPart::CData;
                p.text = source_.substr(e.start + 9, e.end - e.start - 12);
                break;
        }
        parts_.push_back(std::move(p));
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
