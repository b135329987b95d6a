// The instructions document of a recognition run (data.qcli written for
// the speech analyzer, result.txt read back in the same form): folders of
// instructions, one a field point, with the point's media file and its
// candidate texts and, in the answer, the classifier entries recognised.
#pragma once

#include "classifier/QclDocument.h"

namespace qvx::qcli {

using xmlbind::TXMLList;
using xmlbind::TXMLNode;

// Maps XML elements to light handles: a document lists Folder elements, a folder lists Instruction
// elements, and an instruction reaches its Media, whose Results hold the texts, plus its
// Placemarks and Commands. Handles share one pugixml document through a shared_ptr, so a value set
// through one is seen at once through another on the same element. The element names are named
// arrays because TXMLList takes its name as a template argument, which cannot be a string literal.
inline constexpr char kFolder[] = "Folder", kInstruction[] = "Instruction", kResult[] = "Result", kPlacemark[] = "Placemark",
                      kCommand[] = "Command";

// The classifier entries share the elements of the classifier document.
using qcl::TXMLAttribute;
using qcl::TXMLAttributes;
using qcl::TXMLBackground;
using qcl::TXMLCommand;
using qcl::TXMLCommandGuid;
using qcl::TXMLKeyword;
using qcl::TXMLKeywords;
using qcl::TXMLPlacemark;
using qcl::TXMLSymbolStyle;

class TXMLResult : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_text() const { return GetText("text"); }
    double Get_confidence() const { return GetDouble("confidence"); }
    bool Get_selected() const { return GetBoolean("selected"); }
    bool Get_invalid() const { return GetBoolean("invalid"); }
    void Set_text(std::string_view v) { SetText("text", v); }
    void Set_confidence(double v) { SetDouble("confidence", v); }
    void Set_selected(bool v) { SetBoolean("selected", v); }
    void Set_invalid(bool v) { SetBoolean("invalid", v); }
};
using TXMLResults = TXMLList<TXMLResult, kResult>;

class TXMLMedia : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_file() const { return GetText("file"); }
    void Set_file(std::string_view v) { SetText("file", v); }
    // Although const, this appends an empty Results element when the media has none, so merely
    // asking for Results().Count() can change the document before it answers 0.
    TXMLResults Results() const { return Child<TXMLResults>("Results"); }
};

using TXMLPlacemarks = TXMLList<TXMLPlacemark, kPlacemark>;
using TXMLCommands = TXMLList<TXMLCommand, kCommand>;

class TXMLInstruction : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_guid() const { return GetText("guid"); }
    int32_t Get_number() const { return GetInteger("number"); }
    std::string Get_objectId() const { return GetText("objectId"); }
    // A missing attribute and a stored zero both read as 0; HasAttribute("objectValue") tells them
    // apart.
    double Get_objectValue() const { return GetDouble("objectValue"); }
    void Set_guid(std::string_view v) { SetText("guid", v); }
    void Set_number(int32_t v) { SetInteger("number", v); }
    void Set_objectId(std::string_view v) { SetText("objectId", v); }
    void Set_objectValue(double v) { SetDouble("objectValue", v); }
    // This and the next two accessors create their element on first use, behind the children
    // already there. On a new instruction, calling Commands() before Media() puts Commands first
    // in the XML.
    TXMLMedia Media() const { return Child<TXMLMedia>("Media"); }
    TXMLPlacemarks Placemarks() const { return Child<TXMLPlacemarks>("Placemarks"); }
    TXMLCommands Commands() const { return Child<TXMLCommands>("Commands"); }
};

// The Folder element is itself the list, so Add() puts an Instruction directly under it, without a
// wrapper such as Results. Get(i) walks from the first Instruction, so Get(3) takes three sibling
// steps and an indexed loop over a long folder costs quadratic time.
class TXMLFolder : public TXMLList<TXMLInstruction, kInstruction> {
public:
    using TXMLList::TXMLList;
    std::string Get_guid() const { return GetText("guid"); }
    std::string Get_name() const { return GetText("name"); }
    // A stored attribute, not a count: Add() and Delete() leave it unchanged, so code that needs
    // it to equal Count() must set it after changing the list.
    int32_t Get_instructions() const { return GetInteger("instructions"); }
    bool Get_polyline() const { return GetBoolean("polyline"); }
    bool Get_polygon() const { return GetBoolean("polygon"); }
    void Set_guid(std::string_view v) { SetText("guid", v); }
    void Set_name(std::string_view v) { SetText("name", v); }
    void Set_instructions(int32_t v) { SetInteger("instructions", v); }
    void Set_polyline(bool v) { SetBoolean("polyline", v); }
    void Set_polygon(bool v) { SetBoolean("polygon", v); }
};

class TXMLDocument : public TXMLList<TXMLFolder, kFolder> {
public:
    using TXMLList::TXMLList;
    std::string Get_id() const { return GetText("id"); }
    std::string Get_name() const { return GetText("name"); }
    std::string Get_version() const { return GetText("version"); }
    std::string Get_vendor() const { return GetText("vendor"); }
    void Set_id(std::string_view v) { SetText("id", v); }
    void Set_name(std::string_view v) { SetText("name", v); }
    void Set_version(std::string_view v) { SetText("version", v); }
    void Set_vendor(std::string_view v) { SetText("vendor", v); }
};

// The root Document of an open document, created on an empty one.
TXMLDocument GetInstructionsDocument(const std::shared_ptr<pugi::xml_document>& doc);
// Parses the file; raises ExceptionQVX with the parser's message.
TXMLDocument LoadInstructionsDocument(const std::string& fileName);

}  // namespace qvx::qcli
