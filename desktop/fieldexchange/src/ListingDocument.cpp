/*
 * Reads and writes a listing kept as a pugixml tree, through small wrapper objects that each work
 * on one element and keep no parsed copy of it. Getters and setters go through the helpers at the
 * top, which match children by local name and create missing ones under the parent's prefix, so a
 * change made through one wrapper shows in any other on the same element. Lists are recounted from
 * the tree at each call, so an index holds only until the next insertion. Loading parses the file,
 * then checks the root's name and namespace before the object can be used.
 */
#include "fieldexchange/ListingDocument.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace yqv {

namespace {

// The view points into the node's own name, so it must not outlive a rename or removal of the
// node. "f:File" gives "f" and "File" gives an empty view.
std::string_view Prefix(pugi::xml_node node) {
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
}

std::string_view LocalName(pugi::xml_node node) {
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The namespace URI of the node's own prefix, declared on it or an ancestor.
std::string_view NamespaceOf(pugi::xml_node node) {
    const std::string_view prefix = Prefix(node);
    const std::string decl = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    // The walk ends at the document node, which is not an element. The nearest declaration wins,
    // even an empty one; with none found the result is empty.
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute a = n.attribute(decl.c_str())) return a.value();
    return {};
}

// Children are matched by local name: they share the parent's namespace.
bool IsChild(pugi::xml_node child, const char* local) { return child.type() == pugi::node_element && LocalName(child) == local; }

// A new child takes the parent's prefix and so falls in the same namespace without a declaration
// of its own: under "f:Files", "File" becomes "f:File".
std::string QualifiedName(pugi::xml_node parent, const char* local) {
    const std::string_view prefix = Prefix(parent);
    return prefix.empty() ? std::string(local) : std::string(prefix) + ":" + local;
}

pugi::xml_node FindChild(pugi::xml_node parent, const char* local) {
    for (pugi::xml_node c : parent.children())
        if (IsChild(c, local)) return c;
    return {};
}

pugi::xml_node ChildElement(pugi::xml_node parent, const char* local) {
    // With duplicates the first match is used and later ones stay untouched.
    if (pugi::xml_node c = FindChild(parent, local)) return c;
    return parent.append_child(QualifiedName(parent, local).c_str());
}

pugi::xml_node NthChild(pugi::xml_node parent, const char* local, int index) {
    if (index < 0) return {};
    // The index drops only on a matching child, since && skips the decrement for others. For index
    // 1 the first match sees 1 and leaves 0, and the second is returned.
    for (pugi::xml_node c : parent.children())
        if (IsChild(c, local) && index-- == 0) return c;
    return {};
}

int CountChildren(pugi::xml_node parent, const char* local) {
    int n = 0;
    for (pugi::xml_node c : parent.children())
        if (IsChild(c, local)) ++n;
    return n;
}

pugi::xml_node InsertChild(pugi::xml_node parent, const char* local, int index) {
    const int count = CountChildren(parent, local);
    // An index equal to the count is allowed here and means append, unlike in ItemAt: with three
    // items, 0 to 3 can be inserted at but only 0 to 2 read.
    if (index < 0 || index > count) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    const std::string name = QualifiedName(parent, local);
    if (index == count) return parent.append_child(name.c_str());
    return parent.insert_child_before(name.c_str(), NthChild(parent, local, index));
}

pugi::xml_node ItemAt(pugi::xml_node parent, const char* local, int index) {
    pugi::xml_node c = NthChild(parent, local, index);
    if (!c) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return c;
}

std::string Attr(pugi::xml_node node, const char* name) { return node.attribute(name).value(); }

void SetAttr(pugi::xml_node node, const char* name, const std::string& value) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) a = node.append_attribute(name);
    a.set_value(value.c_str());
}

// A missing child reads as an empty string, the same as an empty one, because pugixml's null
// handles pass through; nothing is created by reading.
std::string ChildText(pugi::xml_node node, const char* local) { return FindChild(node, local).text().get(); }

void SetChildText(pugi::xml_node node, const char* local, const std::string& value) {
    ChildElement(node, local).text().set(value.c_str());
}

}  // namespace

std::string TXMLReceiverInfo::Get(const char* name) const { return Attr(node_, name); }
void TXMLReceiverInfo::Set(const char* name, const std::string& value) { SetAttr(node_, name, value); }

std::string TXMLFile_::FileName() const { return Attr(node_, "FileName"); }
void TXMLFile_::SetFileName(const std::string& v) { SetAttr(node_, "FileName", v); }

int64_t TXMLFile_::Size() const {
    const std::string_view text = node_.attribute("Size").value();
    int64_t v = 0;
    // The whole text must be a number: "120" gives 120, while "120 KB", " 120", an empty or
    // missing attribute and a value beyond 64 bits all give 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

void TXMLFile_::SetSize(int64_t v) { SetAttr(node_, "Size", std::to_string(v)); }

int TXMLFiles::Count() const { return CountChildren(node_, "File"); }
TXMLFile_ TXMLFiles::Item(int index) const { return TXMLFile_(ItemAt(node_, "File", index)); }
TXMLFile_ TXMLFiles::Add() { return TXMLFile_(InsertChild(node_, "File", Count())); }
TXMLFile_ TXMLFiles::Insert(int index) { return TXMLFile_(InsertChild(node_, "File", index)); }

// Folders are direct children of the owner's element, beside its other children, which the count
// skips.
int TXMLFolderList::Count() const { return CountChildren(owner_, "Folder"); }
TXMLFolder TXMLFolderList::Item(int index) const { return TXMLFolder(ItemAt(owner_, "Folder", index)); }
TXMLFolder TXMLFolderList::Add() { return TXMLFolder(InsertChild(owner_, "Folder", Count())); }
TXMLFolder TXMLFolderList::Insert(int index) { return TXMLFolder(InsertChild(owner_, "Folder", index)); }

std::string TXMLFolder::type() const { return Attr(node_, "type"); }
void TXMLFolder::Settype(const std::string& v) { SetAttr(node_, "type", v); }
std::string TXMLFolder::guid() const { return Attr(node_, "guid"); }
void TXMLFolder::Setguid(const std::string& v) { SetAttr(node_, "guid", v); }
std::string TXMLFolder::name() const { return ChildText(node_, "name"); }
void TXMLFolder::Setname(const std::string& v) { SetChildText(node_, "name", v); }
// Although const, this adds an empty "Files" element when there is none, so merely looking at a
// folder's files can change the document.
TXMLFiles TXMLFolder::Files() const { return TXMLFiles(ChildElement(node_, "Files")); }
TXMLReceiverInfo TXMLFolder::ReceiverInfo() const { return TXMLReceiverInfo(ChildElement(node_, "ReceiverInfo")); }

std::string TXMLDocument::version() const { return Attr(node_, "version"); }
void TXMLDocument::Setversion(const std::string& v) { SetAttr(node_, "version", v); }
std::string TXMLDocument::id() const { return Attr(node_, "id"); }
void TXMLDocument::Setid(const std::string& v) { SetAttr(node_, "id", v); }
std::string TXMLDocument::name() const { return ChildText(node_, "name"); }
void TXMLDocument::Setname(const std::string& v) { SetChildText(node_, "name", v); }

TXMLDocument GetListingDocument(pugi::xml_document& doc) {
    pugi::xml_node root = doc.document_element();
    if (!root) {
        root = doc.append_child("Document");
        // Declared as the default namespace, so the unprefixed children added later inherit it.
        root.append_attribute("xmlns").set_value(kListingNamespace);
        return TXMLDocument(root);
    }
    // The prefix itself is free: a root "f:Document" passes if "xmlns:f" holds the expected
    // namespace.
    if (LocalName(root) != "Document" || NamespaceOf(root) != kListingNamespace)
        throw ListingError("Root element \"" + std::string(root.name()) + "\" in namespace \"" + std::string(NamespaceOf(root)) +
                           "\" is not a listing (\"Document\" in \"YQV\" expected)");
    return TXMLDocument(root);
}

LoadedListing::LoadedListing(const std::string& path) {
    const pugi::xml_parse_result r = doc_.load_file(path.c_str(), pugi::parse_default, pugi::encoding_auto);
    if (!r) throw ListingError(std::string(r.description()) + " at offset " + std::to_string(r.offset) + " of \"" + path + "\"");
    // Must come before the call below, which would give a rootless document a new root and let it
    // pass as an empty listing.
    if (!doc_.document_element()) throw ListingError("No root element in \"" + path + "\"");
    // Called for its check alone; the wrapper it returns is dropped.
    GetListingDocument(doc_);
}

}  // namespace yqv
