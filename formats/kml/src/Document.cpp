#include "kml/Document.h"

#include <pugixml.hpp>

#include "utils/Text.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace kml {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && Blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The position after the ">" of the tag starting at `at` ("<"), quoted
// attribute values skipped; npos when the text ends first.
size_t TagEnd(std::string_view s, size_t at) {
    char quote = 0;
    for (size_t i = at + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

// The end of the markup (comment, CDATA, processing instruction,
// declaration) starting at `at`, or of the tag there.
// The character after the '<' at `at`, 0 at the end: it tells a tag from
// other markup ('!' or '?') and an end tag ('/') without a compare call.
char SecondChar(std::string_view s, size_t at) { return at + 1 < s.size() ? s[at + 1] : '\0'; }

size_t MarkupEnd(std::string_view s, size_t at) {
    // Element tags, by far the most of a file's markup, go straight on.
    if (const char c = SecondChar(s, at); c != '!' && c != '?') return TagEnd(s, at);
    // The close is looked for after the opener: "<!--->" opens a comment
    // and does not close it, as the parser reads it.
    auto past = [&](std::string_view open, std::string_view close) {
        const size_t e = s.find(close, at + open.size());
        return e == std::string_view::npos ? e : e + close.size();
    };
    if (s.compare(at, 4, "<!--") == 0) return past("<!--", "-->");
    if (s.compare(at, 9, "<![CDATA[") == 0) return past("<![CDATA[", "]]>");
    if (s.compare(at, 2, "<?") == 0) return past("<?", "?>");
    if (s.compare(at, 2, "<!") == 0) {
        // A declaration whose internal subset may hold '>': the one after the subset ends it.
        int brackets = 0;
        char quote = 0;
        for (size_t i = at + 2; i < s.size(); ++i) {
            const char c = s[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return i + 1;
            }
        }
        return std::string_view::npos;
    }
    return TagEnd(s, at);
}

// The element name of the tag starting at `at` ("<" or "</").
std::string_view TagName(std::string_view s, size_t at) {
    size_t from = at + (s.compare(at, 2, "</") == 0 ? 2 : 1), to = from;
    while (to < s.size() && !Blank(s[to]) && s[to] != '/' && s[to] != '>') ++to;
    return s.substr(from, to - from);
}

}  // namespace

struct Document::Impl {
    std::string source;        // the bytes as given (byte order mark removed)
    std::vector<char> buffer;  // parsed in place
    pugi::xml_document doc;
};

Document::Document(std::string_view bytes, int maxDepth) : impl_(std::make_unique<Impl>()) {
    if (bytes.size() > kMaxDocumentBytes)
        throw Error("The document is larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MiB");
    bytes = text::WithoutUtf8Bom(bytes);
    // XML has no NUL character, and the parser would stop at one and take
    // what came before for the whole document: NUL padding after the
    // document is dropped, a NUL inside it refused.
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos)
        throw Error("Not well-formed: a NUL byte at byte " + std::to_string(nul));
    // The elements counted by their start tags before any is made.
    size_t elements = 0;
    for (size_t at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
        const unsigned char next = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0;
        if (next != '/' && next != '!' && next != '?' && ++elements > kMaxElements)
            throw Error("The document holds more than " + std::to_string(kMaxElements) + " elements");
    }
    impl_->source.assign(bytes);
    impl_->buffer.assign(bytes.begin(), bytes.end());
    const pugi::xml_parse_result r =
        impl_->doc.load_buffer_inplace(impl_->buffer.data(), impl_->buffer.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) throw Error(std::string("Not well-formed: ") + r.description() + " at byte " + std::to_string(r.offset));
    // pugixml takes several top-level elements too: one root is required.
    int roots = 0;
    for (pugi::xml_node c = impl_->doc.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) ++roots;
    if (roots != 1) throw Error(roots == 0 ? "Not well-formed: no root element" : "Not well-formed: more than one root element");
    // Depth of every element, without recursion.
    if (maxDepth == kAnyDepth) return;
    std::vector<std::pair<pugi::xml_node, int>> stack{{impl_->doc.document_element(), 1}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > maxDepth) throw Error("Not well-formed: elements nested deeper than " + std::to_string(maxDepth));
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) stack.emplace_back(c, depth + 1);
    }
}

Document::~Document() = default;

namespace {

// Only blanks and comments: what may stand between placemarks of one run.
bool BlanksAndComments(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        if (Blank(s[i])) {
            ++i;
        } else if (s.compare(i, 4, "<!--") == 0) {
            const size_t e = s.find("-->", i + 4);
            if (e == std::string_view::npos) return false;
            i = e + 3;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

Skeleton MakeSkeleton(std::string_view s) {
    Skeleton out;
    const size_t first = s.starts_with(text::kUtf8Bom) ? text::kUtf8Bom.size() : 0;
    auto open = [](size_t at) { return Error("Not well-formed: markup left open at byte " + std::to_string(at)); };
    size_t copied = first, at = first;
    int level = 0;
    // Placemarks side by side (only blanks and comments between them) share
    // one element of the skeleton, "#first-last", so that the skeleton's
    // tree grows with the folders, not with the placemarks.
    bool run = false;
    int runLevel = 0;
    size_t runFirst = 0;
    auto closeRun = [&] {
        if (!run) return;
        out.text += "<Placemark>#" + std::to_string(runFirst) + "-" + std::to_string(out.placemarks.size() - 1) + "</Placemark>";
        run = false;
    };
    while ((at = s.find('<', at)) != std::string_view::npos) {
        const size_t end = MarkupEnd(s, at);
        if (end == std::string_view::npos) throw open(at);
        const char c = SecondChar(s, at);
        if (c == '?' || (c == '!' && s.compare(at, 4, "<!--") == 0)) {
            at = end;
            continue;
        }
        const bool close = c == '/', declaration = c == '!';
        const bool empty = !close && !declaration && s[end - 2] == '/';
        if (close || declaration || empty || !SameNoCase(TagName(s, at), "Placemark")) {
            closeRun();
            if (close)
                --level;
            else if (!declaration && !empty)
                ++level;
            at = end;
            continue;
        }
        ++level;
        // The placemark's end: every tag counted, other markup skipped.
        int depth = 1;
        size_t j = end;
        while (depth > 0) {
            j = s.find('<', j);
            if (j == std::string_view::npos) throw open(at);
            const size_t e = MarkupEnd(s, j);
            if (e == std::string_view::npos) throw open(j);
            const char c = SecondChar(s, j);
            if (c == '/')
                --depth;
            else if (c != '!' && c != '?' && s[e - 2] != '/')
                ++depth;
            j = e;
        }
        if (!run || runLevel != level || !BlanksAndComments(s.substr(copied, at - copied))) {
            closeRun();
            out.text.append(s.substr(copied, at - copied));
            run = true;
            runLevel = level;
            runFirst = out.placemarks.size();
        }
        // Stray end tags (the outline is then refused as it is parsed) count no level below the root.
        out.placemarks.push_back({at, j, std::max(level, 1)});
        --level;
        copied = at = j;
    }
    closeRun();
    out.text.append(s.substr(copied));
    return out;
}

Element Document::Root() const { return Element(this, impl_->doc.document_element().internal_object()); }

Element Document::Find(std::string_view name) const {
    const Element root = Root();
    if (root.Is(name)) return root;
    return root.FindDescendant(name);
}

std::string_view Element::Name() const { return node_ ? pugi::xml_node(node_).name() : std::string_view(); }

bool Element::Is(std::string_view name) const { return node_ && SameNoCase(Name(), name); }

std::string Element::Attribute(std::string_view name) const {
    if (!node_) return {};
    for (pugi::xml_attribute a = pugi::xml_node(node_).first_attribute(); a; a = a.next_attribute())
        if (name == a.name()) return a.value();
    return {};
}

bool Element::HasAttribute(std::string_view name) const {
    if (!node_) return false;
    for (pugi::xml_attribute a = pugi::xml_node(node_).first_attribute(); a; a = a.next_attribute())
        if (name == a.name()) return true;
    return false;
}

size_t Element::AttributeCount() const {
    size_t n = 0;
    if (node_)
        for (pugi::xml_attribute a = pugi::xml_node(node_).first_attribute(); a; a = a.next_attribute()) ++n;
    return n;
}

std::string_view Element::AttributeValue(size_t i) const {
    if (!node_) return {};
    for (pugi::xml_attribute a = pugi::xml_node(node_).first_attribute(); a; a = a.next_attribute(), --i)
        if (i == 0) return a.value();
    return {};
}

std::string Element::Text() const {
    std::string out;
    if (!node_) return out;
    for (pugi::xml_node c = pugi::xml_node(node_).first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata)
            out += Trimmed(c.value());
        else if (c.type() == pugi::node_cdata)
            out += c.value();
    }
    return out;
}

std::string Element::LastCData() const {
    std::string out;
    if (!node_) return out;
    for (pugi::xml_node c = pugi::xml_node(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_cdata) out = c.value();
    return out;
}

void Element::ForChildren(const std::function<void(const Element&)>& visit) const {
    if (!node_) return;
    for (pugi::xml_node c = pugi::xml_node(node_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) visit(Element(doc_, c.internal_object()));
}

Element Element::FindDescendant(std::string_view name) const {
    if (!node_) return {};
    const pugi::xml_node top(node_);
    // Document order without recursion: down first, then along, then up.
    pugi::xml_node n = top.first_child();
    while (n && n != top) {
        if (n.type() == pugi::node_element && SameNoCase(n.name(), name)) return Element(doc_, n.internal_object());
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != top && !n.next_sibling()) n = n.parent();
        if (n != top) n = n.next_sibling();
    }
    return {};
}

std::string_view Element::StartTagSource() const {
    const size_t start = TagStart();
    if (start == std::string_view::npos) return {};
    const std::string_view s = doc_->impl_->source;
    const size_t end = TagEnd(s, start);
    if (end == std::string_view::npos) return {};
    return s.substr(start + 1, end - start - 2);
}

size_t Element::TagStart() const {
    if (!node_) return std::string_view::npos;
    const std::string_view s = doc_->impl_->source;
    const ptrdiff_t name = pugi::xml_node(node_).offset_debug();
    if (name < 1 || static_cast<size_t>(name) > s.size() || s[static_cast<size_t>(name) - 1] != '<')
        return std::string_view::npos;
    return static_cast<size_t>(name) - 1;
}

bool Element::IsEmptyTag() const {
    const std::string_view t = StartTagSource();
    return !t.empty() && t.back() == '/';
}

std::string_view Element::Source() const {
    const size_t start = TagStart();
    if (start == std::string_view::npos) return {};
    const std::string_view s = doc_->impl_->source;
    // The matching end tag: every tag counted, other markup skipped.
    int depth = 0;
    for (size_t at = start; at < s.size();) {
        at = s.find('<', at);
        if (at == std::string_view::npos) break;
        const char c = SecondChar(s, at);
        const bool close = c == '/';
        const bool other = c == '!' || c == '?';
        const size_t end = MarkupEnd(s, at);
        if (end == std::string_view::npos) break;
        if (!other) {
            if (close)
                --depth;
            else if (s[end - 2] != '/')
                ++depth;
            if (depth == 0) return s.substr(start, end - start);
        }
        at = end;
    }
    return {};
}

void Element::Stream(Visitor& visitor) const {
    if (!node_) return;
    const pugi::xml_node top(node_);
    auto start = [&](pugi::xml_node n) {
        if (n.type() == pugi::node_element)
            visitor.OnStart(Element(doc_, n.internal_object()));
        else if (n.type() == pugi::node_pcdata)
            visitor.OnText(n.value());
        else if (n.type() == pugi::node_cdata)
            visitor.OnCData(n.value());
    };
    auto end = [&](pugi::xml_node n) {
        if (n.type() != pugi::node_element) return;
        const Element e(doc_, n.internal_object());
        if (!e.IsEmptyTag()) visitor.OnEnd(e);
    };
    // Down first, then along, then up; each element ends when it is left.
    pugi::xml_node n = top;
    start(n);
    while (true) {
        if (n.first_child()) {
            n = n.first_child();
            start(n);
            continue;
        }
        while (n != top && !n.next_sibling()) {
            end(n);
            n = n.parent();
        }
        end(n);
        if (n == top) return;
        n = n.next_sibling();
        start(n);
    }
}

std::string DecodeEntities(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t semi = text[i] == '&' ? text.find(';', i) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - i > 12) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semi - i - 1);
        char32_t c = 0;
        if (name == "amp")
            c = '&';
        else if (name == "lt")
            c = '<';
        else if (name == "gt")
            c = '>';
        else if (name == "quot")
            c = '"';
        else if (name == "apos")
            c = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long v = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
            // A Unicode scalar value: no surrogate, no NUL.
            if (r.ec == std::errc() && r.ptr == digits.data() + digits.size() && !digits.empty() && v > 0 && v <= 0x10FFFF &&
                !(v >= 0xD800 && v < 0xE000))
                c = static_cast<char32_t>(v);
        }
        if (c == 0) {
            out += text[i];
            continue;
        }
        text::AppendUtf8(out, c);
        i = semi;
    }
    return out;
}

}  // namespace kml
