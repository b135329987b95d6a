#include "xml/XmlEvents.h"
#include "utils/Text.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace xml {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A character XML 1.0 allows in a document (its production [2]).
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Length of the reference starting at text[at] == '&' when it names one of
// the five predefined entities or a valid character; 0 otherwise.
size_t ReferenceLength(std::string_view text, size_t at) {
    // The longest reference allowed, "&#x10FFFF;" with leading zeros, is short.
    const size_t semi = text.substr(0, std::min(text.size(), at + 13)).find(';', at + 1);
    if (semi == std::string_view::npos) return 0;
    const std::string_view name = text.substr(at + 1, semi - at - 1);
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") return semi - at + 1;
    if (name.size() < 2 || name[0] != '#') return 0;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
        if (value > 0x10FFFF) return 0;
    }
    return IsXmlChar(value) ? semi - at + 1 : 0;
}

int LineAt(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// The offset of the '>' closing a start tag whose name begins at `from`;
// npos when the tag is damaged, with where and why in `at` and `why` where it says.
size_t StartTagEnd(std::string_view src, size_t from, size_t& at, const char*& why) {
    char quote = 0;
    for (size_t i = from; i < src.size(); ++i) {
        const char c = src[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '<') {
                at = i, why = "not well-formed ('<' in an attribute value)";
                return std::string_view::npos;
            } else if (c == '&' && ReferenceLength(src, i) == 0) {
                at = i, why = "undefined entity";
                return std::string_view::npos;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string_view::npos;
}

// The offset of the '>' closing a document type declaration begun before
// `from`, past its quoted strings and its internal subset.
size_t DoctypeEnd(std::string_view src, size_t from) {
    char quote = 0;
    int bracket = 0;
    for (size_t i = from; i < src.size(); ++i) {
        const char c = src[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            --bracket;
        } else if (c == '>' && bracket <= 0) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool RepeatedAttribute(pugi::xml_node element) {
    std::unordered_set<std::string_view> names;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (!names.insert(a.name()).second) return true;
    return false;
}

}  // namespace

void EventReader::Fail(size_t offset, std::string message, bool limit) {
    stop_ = std::min(stop_, offset);
    if (!error_.empty() && errorOffset_ <= offset) return;
    error_ = std::move(message);
    errorOffset_ = offset;
    errorLine_ = LineAt(source_, offset);
    limitExceeded_ = limit;
}

bool EventReader::Load(std::string_view text, Encoding encoding, Limits limits) {
    events_.clear();
    error_.clear();
    errorOffset_ = 0;
    errorLine_ = 0;
    limitExceeded_ = false;
    limits_ = limits;
    if (encoding == Encoding::Auto) encoding = ::text::ValidUtf8(text) ? Encoding::Utf8 : Encoding::Latin1;
    source_ = encoding == Encoding::Latin1 ? ::text::Latin1ToUtf8(text) : std::string(text);
    stop_ = source_.size();

    // Bytes no XML 1.0 document may hold: invalid UTF-8 and the C0 controls
    // but tab and line ends.
    size_t bad = 0;
    if (!::text::ValidUtf8(source_, &bad)) Fail(bad, "not well-formed (invalid UTF-8)");
    for (size_t i = 0; i < std::min(stop_, source_.size()); ++i) {
        const auto c = static_cast<unsigned char>(source_[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            Fail(i, "not well-formed (invalid character)");
            break;
        }
    }

    doc_ = std::make_unique<pugi::xml_document>();
    // pugixml reads the buffer in place of its own copy; no DTD is followed
    // and no external entity fetched.
    const unsigned options =
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_declaration | pugi::parse_doctype;
    const pugi::xml_parse_result result = doc_->load_buffer(source_.data(), source_.size(), options, pugi::encoding_utf8);
    if (!result) {
        size_t at = static_cast<size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
        // An element left open at the end is reported on the last byte: what
        // came before it is complete.
        if (result.status == pugi::status_end_element_mismatch && at + 1 >= source_.size()) at = source_.size();
        Fail(at, result.description());
    }
    Walk();
    if (error_.empty()) {
        // A walk that stopped with an element still open (markup the parser
        // took otherwise than the source reads) is no whole document.
        std::ptrdiff_t open = 0;
        for (const Event& e : events_) open += e.kind == Event::Start ? 1 : e.kind == Event::End ? -1 : 0;
        if (open != 0) Fail(events_.back().end, "not well-formed");
    }
    if (error_.empty() && events_.empty()) Fail(source_.size(), "no element found");
    return error_.empty();
}

bool EventReader::Emit(Event::Kind kind, pugi::xml_node node, size_t start, size_t end, bool empty) {
    if (events_.size() >= limits_.maxEvents) {
        Fail(start, "more than " + std::to_string(limits_.maxEvents) + " tags and texts", true);
        return false;
    }
    events_.push_back(Event{kind, empty, node, start, end});
    return true;
}

// Only blanks may stand between two nodes pugixml reports.
bool EventReader::Gap(size_t from, size_t to, bool top, bool rootSeen) {
    const std::string_view src = source_;
    for (size_t i = from; i < to && i < src.size(); ++i) {
        if (IsSpace(src[i])) continue;
        Fail(i, top ? (rootSeen ? "junk after document element" : "text outside the root element") : "not well-formed");
        return false;
    }
    return true;
}

// Checks the references of a run of character data.
bool EventReader::References(size_t from, size_t to) {
    const std::string_view src = source_;
    // Searched within the run only: a search to the document's end for
    // each text would make the walk quadratic.
    const std::string_view run = src.substr(0, to);
    for (size_t i = run.find('&', from); i != std::string_view::npos; i = run.find('&', i + 1))
        if (ReferenceLength(src, i) == 0) {
            Fail(i, "undefined entity");
            return false;
        }
    return true;
}

// A start tag whose name begins at `off` (at `depth` open elements) and, of
// an empty element, its end; false where the walk stops.
bool EventReader::StartTag(pugi::xml_node node, size_t off, size_t depth, size_t& pos, bool& rootSeen, bool& empty) {
    const std::string_view src = source_;
    const bool top = depth == 0;
    const size_t start = off - 1;
    if (!Gap(pos, start, top, rootSeen)) return false;
    if (top && rootSeen) {
        Fail(start, "junk after document element");
        return false;
    }
    if (depth + 1 > limits_.maxDepth) {
        Fail(start, "elements nested deeper than " + std::to_string(limits_.maxDepth) + " levels", true);
        return false;
    }
    size_t failAt = 0;
    const char* why = nullptr;
    const size_t close = StartTagEnd(src, off, failAt, why);
    if (why) Fail(failAt, why);
    if (close == std::string_view::npos || close + 1 > stop_) return false;
    if (RepeatedAttribute(node)) {
        Fail(start, "duplicate attribute");
        return false;
    }
    rootSeen = rootSeen || top;
    empty = src[close - 1] == '/';
    if (!Emit(Event::Start, node, start, close + 1, empty)) return false;
    pos = close + 1;
    return !empty || Emit(Event::End, node, pos, pos, true);
}

// The end tag of `element`, after blanks; false where the walk stops.
bool EventReader::EndTag(pugi::xml_node element, size_t& pos) {
    const std::string_view src = source_;
    size_t at = pos;
    while (at < src.size() && IsSpace(src[at])) ++at;
    if (src.compare(at, 2, "</") != 0) {
        if (at < stop_) Fail(at, "not well-formed");
        return false;
    }
    const size_t close = src.find('>', at);
    if (close == std::string_view::npos || close + 1 > stop_) return false;
    if (!Emit(Event::End, element, at, close + 1, false)) return false;
    pos = close + 1;
    return true;
}

void EventReader::Walk() {
    const std::string_view src = source_;
    const size_t npos = std::string_view::npos;
    size_t pos = src.starts_with(text::kUtf8Bom) ? text::kUtf8Bom.size() : 0;
    bool rootSeen = false;
    struct Frame {
        pugi::xml_node element;
        pugi::xml_node next;  // the next child to visit
    };
    std::vector<Frame> stack;
    pugi::xml_node next = doc_->first_child();
    for (;;) {
        if (!next) {
            if (stack.empty()) break;
            if (!EndTag(stack.back().element, pos)) return;
            next = stack.back().next;
            stack.pop_back();
            continue;
        }
        const pugi::xml_node node = next;
        next = node.next_sibling();
        const std::ptrdiff_t debug = node.offset_debug();
        if (debug < 0) return;
        const auto off = static_cast<size_t>(debug);
        const bool top = stack.empty();
        size_t start = off, end = npos;
        switch (node.type()) {
            case pugi::node_element: {
                bool empty = false;
                if (!StartTag(node, off, stack.size(), pos, rootSeen, empty)) return;
                if (!empty) {
                    stack.push_back({node, next});
                    next = node.first_child();
                }
                continue;
            }
            case pugi::node_pcdata:
                if (!Gap(pos, start, top, rootSeen)) return;
                end = std::min(src.find('<', off), src.size());
                if (top) {
                    Gap(start, end, true, rootSeen);
                    return;
                }
                if (end > stop_ || !References(start, end)) return;
                if (!Emit(Event::Text, node, start, end, false)) return;
                pos = end;
                continue;
            case pugi::node_cdata:
                start = off - 9;  // "<![CDATA["
                if (!Gap(pos, start, top, rootSeen)) return;
                if (top) {
                    Fail(start, "text outside the root element");
                    return;
                }
                end = src.find("]]>", off);
                if (end == npos || end + 3 > stop_) return;
                end += 3;
                if (!Emit(Event::CData, node, start, end, false)) return;
                pos = end;
                continue;
            case pugi::node_comment:
                start = off - 4;  // "<!--"
                end = src.find("-->", off);
                if (end != npos) end += 3;
                break;
            case pugi::node_pi:
            case pugi::node_declaration:
                start = off - 2;  // "<?"
                end = src.find("?>", off);
                if (end != npos) end += 2;
                break;
            case pugi::node_doctype:
                start = src.rfind("<!", off);
                end = DoctypeEnd(src, off);
                if (end != npos) ++end;
                break;
            default:
                return;
        }
        if (start == npos || !Gap(pos, start, top, rootSeen)) return;
        if (end == npos || end > stop_) return;
        pos = end;
    }
    if (stop_ >= src.size() && error_.empty()) Gap(pos, src.size(), true, rootSeen);
}

}  // namespace xml
