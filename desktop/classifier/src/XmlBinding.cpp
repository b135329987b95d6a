/*
 * Reads and writes typed XML attributes on pugixml nodes and opens the documents that hold them.
 * The getters trim the text and fall back to 0 or false, so a missing or malformed attribute does
 * not throw. The other setters go through SetText, which creates an absent attribute.
 */
#include "classifier/XmlBinding.h"
#include "utils/Text.h"

#include "core/Exceptions.h"

#include <jet/Database.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qvx::xmlbind {

namespace {}  // namespace

int32_t TXMLNode::GetInteger(const char* name) const {
    std::string_view t = text::TrimView(node_.attribute(name).value(), " \t\r\n");
    // from_chars does not accept a leading plus. "+12" gives 12, while "12x" gives 0 because the
    // whole text must be used up.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    int32_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() ? v : 0;
}

double TXMLNode::GetDouble(const char* name) const {
    std::string_view t = text::TrimView(node_.attribute(name).value(), " \t\r\n");
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // from_chars also reads "inf" and "nan"; both become 0 here.
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v) ? v : 0;
}

bool TXMLNode::GetBoolean(const char* name) const {
    const std::string_view t = text::TrimView(node_.attribute(name).value(), " \t\r\n");
    if (dao::NamesEqual(t, "true")) return true;
    if (dao::NamesEqual(t, "false") || t.empty()) return false;
    int v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && v != 0;
}

void TXMLNode::SetText(const char* name, std::string_view value) {
    pugi::xml_attribute a = node_.attribute(name);
    if (!a) a = node_.append_attribute(name);
    a.set_value(std::string(value).c_str());
}

void TXMLNode::SetInteger(const char* name, int32_t value) { SetText(name, std::to_string(value)); }

void TXMLNode::SetDouble(const char* name, double value) {
    // The shortest text that reads back as the same double needs at most 24 characters, so the
    // buffer suffices.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    SetText(name, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

void TXMLNode::SetBoolean(const char* name, bool value) { SetText(name, value ? "true" : "false"); }

std::shared_ptr<pugi::xml_document> LoadXmlFile(const std::string& fileName) {
    auto doc = std::make_shared<pugi::xml_document>();
    // parse_default alone would drop the XML declaration.
    const pugi::xml_parse_result r = doc->load_file(fileName.c_str(), pugi::parse_default | pugi::parse_declaration);
    if (!r) throw ExceptionQVX(std::string(r.description()) + " at offset " + std::to_string(r.offset) + " of " + fileName);
    return doc;
}

pugi::xml_node RootElement(pugi::xml_document& doc, const char* name) {
    // An existing root is returned whatever its name; the name is used only for an empty document.
    pugi::xml_node root = doc.document_element();
    if (!root) root = doc.append_child(name);
    return root;
}

}  // namespace qvx::xmlbind
