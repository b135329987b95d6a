// The frame of the typed XML bindings of the classifier documents: an
// element class is a light handle on one element of a document held in
// memory; single children are created when they are missing, lists count
// and index only the elements of their item name, every value lives in the
// document. Numbers are read and written with '.', booleans as "true" and
// "false" (read in any case, and "1"/"0").
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qvx::xmlbind {

class TXMLNode {
public:
    TXMLNode() = default;
    TXMLNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}

    pugi::xml_node Node() const { return node_; }
    const std::shared_ptr<pugi::xml_document>& Owner() const { return doc_; }
    bool HasAttribute(const char* name) const { return static_cast<bool>(node_.attribute(name)); }

    std::string GetText(const char* name) const { return node_.attribute(name).value(); }
    // 0 for an absent attribute or one that is no whole number.
    int32_t GetInteger(const char* name) const;
    // 0 for an absent attribute or one that is no number.
    double GetDouble(const char* name) const;
    bool GetBoolean(const char* name) const;

    void SetText(const char* name, std::string_view value);
    void SetInteger(const char* name, int32_t value);
    void SetDouble(const char* name, double value);
    void SetBoolean(const char* name, bool value);

protected:
    // The first child of that name, appended empty when there is none.
    template <class T>
    T Child(const char* name) const {
        pugi::xml_node self = node_;
        pugi::xml_node c = self.child(name);
        if (!c) c = self.append_child(name);
        return T(doc_, c);
    }

    std::shared_ptr<pugi::xml_document> doc_;
    pugi::xml_node node_;
};

// A list of the children named Name of one element; other children are
// neither counted nor indexed.
template <class Item, const char* Name>
class TXMLList : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    int Count() const {
        int n = 0;
        for (pugi::xml_node c = node_.child(Name); c; c = c.next_sibling(Name)) ++n;
        return n;
    }
    // An empty handle past the end.
    Item Get(int index) const { return Item(doc_, Nth(index)); }
    Item operator[](int index) const { return Get(index); }
    Item Add() { return Item(doc_, node_.append_child(Name)); }
    // Before the item now at that index; at the end for an index past it.
    Item Insert(int index) {
        pugi::xml_node at = Nth(index);
        return Item(doc_, at ? node_.insert_child_before(Name, at) : node_.append_child(Name));
    }
    void Delete(int index) {
        if (pugi::xml_node at = Nth(index)) node_.remove_child(at);
    }
    void Remove(const Item& item) { node_.remove_child(item.Node()); }
    void Clear() {
        while (pugi::xml_node c = node_.child(Name)) node_.remove_child(c);
    }

private:
    pugi::xml_node Nth(int index) const {
        if (index < 0) return {};
        pugi::xml_node c = node_.child(Name);
        for (; c && index > 0; --index) c = c.next_sibling(Name);
        return c;
    }
};

// Parses the file into a document of its own; raises ExceptionQVX with the
// parser's message (and offset) when it is not well-formed XML.
std::shared_ptr<pugi::xml_document> LoadXmlFile(const std::string& fileName);
// The root element of that name, created on an empty document.
pugi::xml_node RootElement(pugi::xml_document& doc, const char* name);

}  // namespace qvx::xmlbind
