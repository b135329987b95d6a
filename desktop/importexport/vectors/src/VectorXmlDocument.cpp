/*
 * Keeps an XML document of vectors in a pugixml tree, with tabs and line breaks held as real text
 * nodes. TXMLNode adds, reads and writes child elements and keeps that layout right,
 * TXMLVectorList manages the Vector elements under the root, and TXMLVectorDocument owns the tree
 * and creates the data root on first demand. Each change to the element children must go through
 * these methods, or the whitespace nodes no longer fit. Numbers are written in a form of their
 * own, which ReadNumber reads back.
 */
#include "importexport/VectorXmlDocument.h"

#include "importexport/VectorExportSupport.h"
#include "xml/DomWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qvx {

namespace {

constexpr const char* kLineBreak = "\r\n";

// An empty text node counts as whitespace as well.
bool IsWhitespaceText(pugi::xml_node n) {
    if (n.type() != pugi::node_pcdata) return false;
    for (const char* p = n.value(); *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return false;
    return true;
}

bool HasElementChild(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return true;
    return false;
}

std::string Tabs(int n) { return std::string(static_cast<size_t>(n), '\t'); }

}  // namespace

// Writes up to 15 significant digits without trailing zeros, as a plain decimal for exponents -4
// to 14 and with E otherwise. So 1234.5 stays 1234.5, 0.00012 stays 0.00012, and 1e15 becomes
// 1E15.
std::string XmlVectorNumberText(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Catches negative zero too, so "-0" is never written.
    if (value == 0) return "0";
    // The digits and the decimal exponent of the value rounded to 15 significant digits.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::string_view s(buf);
    const bool negative = s.front() == '-';
    if (negative) s.remove_prefix(1);
    const size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    const int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 15) {
        if (exponent < 0) {
            // For 0.00012 the exponent is -4 and the digits are 12: three zeros go between the
            // point and the digits.
            out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<int>(digits.size()) <= exponent + 1) {
            // Puts back the trailing zeros that were stripped: 1200 has digits 12 and exponent 3,
            // so 4 - 2 = 2 zeros are added.
            out += digits + std::string(static_cast<size_t>(exponent + 1) - digits.size(), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(exponent + 1)) + "." + digits.substr(static_cast<size_t>(exponent + 1));
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += "E" + std::to_string(exponent);
    }
    return out;
}

// ---- TXMLNode -----------------------------------------------------------

int TXMLNode::Depth() const {
    // Counts only the elements above this one, so the root element has depth 0 and its children
    // are indented by one tab.
    int depth = 0;
    for (pugi::xml_node p = node_.parent(); p && p.type() == pugi::node_element; p = p.parent()) ++depth;
    return depth;
}

void TXMLNode::Indent(pugi::xml_node child) {
    const std::string own = Tabs(Depth());
    // The child was appended last: the text before it opens its line, the text after closes the parent.
    pugi::xml_node before = child.previous_sibling();
    // Whitespace before the child is what closed the previous sibling's line: a break and the
    // parent's tabs. One more tab completes the child's indent. A first child has no such text and
    // needs the whole of it.
    if (before && IsWhitespaceText(before)) {
        node_.insert_child_before(pugi::node_pcdata, child).set_value("\t");
    } else {
        node_.insert_child_before(pugi::node_pcdata, child).set_value((kLineBreak + own + "\t").c_str());
    }
    node_.insert_child_after(pugi::node_pcdata, child).set_value((kLineBreak + own).c_str());
}

pugi::xml_node TXMLNode::AppendChild(const char* name) {
    // Leaf text of an element that now gets children would break the layout; elements only hold one or the other.
    pugi::xml_node child = node_.append_child(name);
    Indent(child);
    return child;
}

// The index counts element children and ignores the whitespace nodes. An index that matches none,
// negative ones included, appends instead.
pugi::xml_node TXMLNode::InsertChild(int index, const char* name) {
    pugi::xml_node target;
    int i = 0;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (i++ == index) {
            target = c;
            break;
        }
    }
    if (!target) return AppendChild(name);
    pugi::xml_node child = node_.insert_child_before(name, target);
    // Indent handles only a child appended last, so an insertion in the middle rebuilds the layout
    // of the whole parent.
    Reindent();
    return child;
}

void TXMLNode::Reindent() {
    for (pugi::xml_node c = node_.first_child(); c;) {
        // The successor is fetched first because a removed node can no longer lead to it.
        pugi::xml_node next = c.next_sibling();
        if (IsWhitespaceText(c)) node_.remove_child(c);
        c = next;
    }
    // Without element children no whitespace is put back, so an emptied parent holds no stray line
    // breaks.
    if (!HasElementChild(node_)) return;
    const std::string own = Tabs(Depth());
    bool first = true;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        // Only the first child needs the break and the parent's tabs; for later ones the text
        // after the previous child already holds them, so a single tab is enough.
        node_.insert_child_before(pugi::node_pcdata, c).set_value(((first ? kLineBreak + own : std::string()) + "\t").c_str());
        node_.insert_child_after(pugi::node_pcdata, c).set_value((kLineBreak + own).c_str());
        c = c.next_sibling();
        first = false;
    }
}

// Creates the element when it is missing. The Read methods go through here too, so even a read can
// add an empty element to the document.
pugi::xml_node TXMLNode::Child(const char* name) {
    if (pugi::xml_node c = node_.child(name)) return c;
    return AppendChild(name);
}

std::string TXMLNode::ReadText(const char* name) { return Child(name).text().get(); }

double TXMLNode::ReadNumber(const char* name) {
    const std::string t = ReadText(name);
    if (t == "NAN") return std::nan("");
    if (t == "INF") return HUGE_VAL;
    if (t == "-INF") return -HUGE_VAL;
    double v = 0;
    const char* b = t.data();
    const auto [p, ec] = std::from_chars(b, b + t.size(), v);
    // The whole text must be a number: "1.5x" and an empty text both give NaN. Unlike strtod,
    // from_chars ignores the locale, so the decimal separator is always a point.
    return ec == std::errc() && p == b + t.size() ? v : std::nan("");
}

int32_t TXMLNode::ReadInteger(const char* name) {
    const std::string t = ReadText(name);
    int32_t v = 0;
    // More lenient than ReadNumber: "12abc" gives 12, and a text without a leading number or
    // beyond 32 bits leaves 0.
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
}

void TXMLNode::WriteText(const char* name, const std::string& value) {
    pugi::xml_node c = Child(name);
    while (c.first_child()) c.remove_child(c.first_child());
    // An empty value leaves the element without a text node.
    if (!value.empty()) c.append_child(pugi::node_pcdata).set_value(value.c_str());
}

void TXMLNode::WriteNumber(const char* name, double value) { WriteText(name, XmlVectorNumberText(value)); }

void TXMLNode::WriteInteger(const char* name, int32_t value) { WriteText(name, std::to_string(value)); }

// ---- TXMLVectorList -----------------------------------------------------

int TXMLVectorList::Count() const {
    int n = 0;
    for (pugi::xml_node c = root_.Node().child("Vector"); c; c = c.next_sibling("Vector")) ++n;
    return n;
}

TXMLVector TXMLVectorList::Items(int index) const {
    int i = 0;
    for (pugi::xml_node c = root_.Node().child("Vector"); c; c = c.next_sibling("Vector"))
        if (i++ == index) return TXMLVector(c);
    // An index out of range gives a wrapper around a null node, which Delete tests for.
    return TXMLVector(pugi::xml_node());
}

TXMLVector TXMLVectorList::Add() { return TXMLVector(root_.AppendChild("Vector")); }

TXMLVector TXMLVectorList::Insert(int index) { return TXMLVector(root_.InsertChild(index, "Vector")); }

void TXMLVectorList::Delete(int index) {
    pugi::xml_node n = Items(index).Node();
    if (!n) return;
    root_.Node().remove_child(n);
    // Removing the element leaves its surrounding whitespace behind, and this clears it up.
    root_.Reindent();
}

void TXMLVectorList::Clear() {
    while (Count() > 0) Delete(0);
}

// ---- TXMLVectorDocument -------------------------------------------------

TXMLVectorDocument::TXMLVectorDocument() {
    // The declaration has to come first in the document, so it is added before anything else.
    pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
}

TXMLData& TXMLVectorDocument::GetDataRoot() {
    // The wrapper is made once and owned by the document, so the returned reference lasts only as
    // long as the document does. An existing data element is reused.
    if (!root_) {
        pugi::xml_node data = doc_.child("data");
        if (!data) {
            doc_.append_child(pugi::node_pcdata).set_value(kLineBreak);
            data = doc_.append_child("data");
            doc_.append_child(pugi::node_pcdata).set_value(kLineBreak);
        }
        root_ = std::make_unique<TXMLData>(data);
    }
    return *root_;
}

// Until GetDataRoot has been called for the first time, the tree holds only the declaration.
std::string TXMLVectorDocument::Text() const { return xml::DomText(doc_, {"\t", true, true}); }

void TXMLVectorDocument::SaveToFile(const std::string& path) const { WriteFileReplacing(path, Text()); }

}  // namespace qvx
