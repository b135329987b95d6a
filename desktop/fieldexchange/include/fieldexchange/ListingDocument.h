// Receiver listing document: root "Document" in the default namespace "YQV",
// the receiver and project folders (nested to any depth), the receiver's
// identity and each project's files with 64-bit sizes. The classes are views
// on the live pugixml document; they hold no copies. Reading a child element
// accessor (name, Files, ReceiverInfo) creates it when absent, so a writer
// can fill a document by accessors alone.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace yqv {

inline constexpr const char* kListingNamespace = "YQV";

// A listing file that does not parse, or whose root is not a listing.
class ListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TXMLFolder;

class TXMLReceiverInfo {
public:
    explicit TXMLReceiverInfo(pugi::xml_node node) : node_(node) {}
    std::string ID() const { return Get("ID"); }
    std::string SerialNumber() const { return Get("SerialNumber"); }
    std::string Code() const { return Get("Code"); }
    std::string Organization() const { return Get("Organization"); }
    std::string Division() const { return Get("Division"); }
    std::string Operator() const { return Get("Operator"); }
    void SetID(const std::string& v) { Set("ID", v); }
    void SetSerialNumber(const std::string& v) { Set("SerialNumber", v); }
    void SetCode(const std::string& v) { Set("Code", v); }
    void SetOrganization(const std::string& v) { Set("Organization", v); }
    void SetDivision(const std::string& v) { Set("Division", v); }
    void SetOperator(const std::string& v) { Set("Operator", v); }

private:
    std::string Get(const char* name) const;
    void Set(const char* name, const std::string& value);
    pugi::xml_node node_;
};

class TXMLFile_ {
public:
    explicit TXMLFile_(pugi::xml_node node) : node_(node) {}
    std::string FileName() const;
    void SetFileName(const std::string& v);
    // A missing or unreadable size reads as 0.
    int64_t Size() const;
    void SetSize(int64_t v);

private:
    pugi::xml_node node_;
};

class TXMLFiles {
public:
    explicit TXMLFiles(pugi::xml_node node) : node_(node) {}
    int Count() const;
    TXMLFile_ Item(int index) const;  // throws std::out_of_range
    TXMLFile_ Add();
    TXMLFile_ Insert(int index);

private:
    pugi::xml_node node_;
};

class TXMLFolderList {
public:
    explicit TXMLFolderList(pugi::xml_node owner) : owner_(owner) {}
    int Count() const;
    TXMLFolder Item(int index) const;  // throws std::out_of_range
    TXMLFolder Add();
    TXMLFolder Insert(int index);

private:
    pugi::xml_node owner_;
};

class TXMLFolder {
public:
    explicit TXMLFolder(pugi::xml_node node) : node_(node) {}
    std::string type() const;
    void Settype(const std::string& v);
    std::string guid() const;
    void Setguid(const std::string& v);
    std::string name() const;
    void Setname(const std::string& v);
    TXMLFolderList Folder() const { return TXMLFolderList(node_); }
    TXMLFiles Files() const;
    TXMLReceiverInfo ReceiverInfo() const;

private:
    pugi::xml_node node_;
};

class TXMLDocument {
public:
    explicit TXMLDocument(pugi::xml_node root) : node_(root) {}
    std::string version() const;
    void Setversion(const std::string& v);
    std::string id() const;
    void Setid(const std::string& v);
    std::string name() const;
    void Setname(const std::string& v);
    TXMLFolderList Folder() const { return TXMLFolderList(node_); }

private:
    pugi::xml_node node_;
};

// The bound root of doc: creates "Document" in namespace "YQV" when the
// document is empty, binds the existing root otherwise (ListingError when it
// is not a listing root).
TXMLDocument GetListingDocument(pugi::xml_document& doc);

// A loaded listing file and its bound root; ListingError with the parser's
// message for a file that is not well-formed, or a wrong root.
class LoadedListing {
public:
    explicit LoadedListing(const std::string& path);
    TXMLDocument Root() { return GetListingDocument(doc_); }

private:
    pugi::xml_document doc_;
};

}  // namespace yqv
