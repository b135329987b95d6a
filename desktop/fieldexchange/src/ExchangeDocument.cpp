/*
 * Gives typed access to a pugixml tree that holds the exchange document, and creates and saves
 * that tree. The node wrappers are handles, so their const methods still change the document.
 * NewYQVDocument sets up the root and the declaration, the setters fill the tree, and
 * SaveYQVDocument writes it out, reporting failure as TExchangeError.
 */
#include "fieldexchange/ExchangeDocument.h"

#include "kml/Writer.h"
#include "utils/DurableReplace.h"
#include "xml/DomWriter.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace yqvdoc {

// Gets the child or appends it, so even a read through GetText leaves an empty element behind when
// there was none.
pugi::xml_node TXMLNode::Child(const char* name) const {
    pugi::xml_node n = node_;
    if (pugi::xml_node c = n.child(name)) return c;
    return n.append_child(name);
}

pugi::xml_attribute TXMLNode::Attribute(const char* name) const {
    pugi::xml_node n = node_;
    if (pugi::xml_attribute a = n.attribute(name)) return a;
    return n.append_attribute(name);
}

std::string TXMLNode::GetAttr(const char* name) const { return Attribute(name).value(); }
void TXMLNode::SetAttr(const char* name, const std::string& value) const { Attribute(name).set_value(value.c_str()); }

std::string TXMLNode::GetText(const char* name) const { return Child(name).child_value(); }

// The old children go first; otherwise a second call would put its text beside the first one.
void TXMLNode::SetText(const char* name, const std::string& value) const {
    pugi::xml_node c = Child(name);
    while (c.first_child()) c.remove_child(c.first_child());
    if (!value.empty()) c.append_child(pugi::node_pcdata).set_value(value.c_str());
}

std::string TXMLTextList::Items(int index) const { return TXMLNodeCollection::Items(index).Node().child_value(); }

TXMLNode TXMLTextList::Add(const std::string& text) const {
    TXMLNode n = TXMLNodeCollection::Add();
    if (!text.empty()) n.Node().append_child(pugi::node_pcdata).set_value(text.c_str());
    return n;
}

TXMLNode TXMLTextList::Insert(int index, const std::string& text) const {
    TXMLNode n = TXMLNodeCollection::Insert(index);
    if (!text.empty()) n.Node().append_child(pugi::node_pcdata).set_value(text.c_str());
    return n;
}

// Reads as far as the digits go: "12abc" gives 12. Empty text, a leading space or plus sign, and a
// number out of range give 0 without an error.
int32_t ToInt(const std::string& text) {
    int32_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

int64_t ToInt64(const std::string& text) {
    int64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The decimal point is a dot whatever the locale, so "1,5" reads as 1.
double ToDouble(const std::string& text) {
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string Float32Text(float v) { return kml::GeneralNumber(v); }
std::string Float64Text(double v) { return kml::GeneralNumber(v); }

void TXMLCoordSys::Setdatum(const std::string& definition) const {
    pugi::xml_document parsed;
    const pugi::xml_parse_result r = parsed.load_buffer(definition.data(), definition.size());
    if (!r)
        throw TExchangeError(std::string("The coordinate-system definition is no XML: ") + r.description() + " at " +
                             std::to_string(r.offset));
    // Copying the root element alone keeps the definition's own XML declaration out of the datum.
    // The copy is appended, so earlier content of the datum stays.
    const pugi::xml_node root = parsed.document_element();
    if (!root) throw TExchangeError("The coordinate-system definition has no root element");
    Child("datum").append_copy(root);
}

TXMLIYQVDocument GetYQVDocument(pugi::xml_document& doc) {
    pugi::xml_node root = doc.document_element();
    if (!root) root = doc.append_child("Document");
    return TXMLIYQVDocument(root);
}

TXMLIYQVDocument NewYQVDocument(pugi::xml_document& doc) {
    doc.reset();
    TXMLIYQVDocument root = GetYQVDocument(doc);
    // The declaration is prepended because XML allows nothing before it.
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version").set_value("1.0");
    decl.append_attribute("encoding").set_value("utf-8");
    root.Setversion("1.2");
    root.Setid("YQV");
    return root;
}

void SaveYQVDocument(const pugi::xml_document& doc, const std::string& path) {
    // The declaration node is written as it stands; no default one, no indentation.
    const std::string text = xml::DomText(doc, {"", true, false});
    std::error_code ec;
    if (!durable::ReplaceFileContents(path, text, ec)) throw TExchangeError("Can't write file " + path + ": " + ec.message());
}

}  // namespace yqvdoc
