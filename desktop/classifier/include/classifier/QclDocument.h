// The installed classifier data file data.qcl (every value an attribute)
// through a typed binding, and the symbol drawings of feature codes looked
// up in it. The program only reads this file; the speech analyzer gets its
// path.
#pragma once

#include "classifier/XmlBinding.h"

#include <string>
#include <vector>

namespace qvx::qcl {

using xmlbind::TXMLList;
using xmlbind::TXMLNode;

// Gives typed access to a tree whose Document root has two branches: Classifier, with folders and
// placemarks nested to any depth, and Commands, with Type elements that list Command elements and
// their keywords. LoadClassifierDocument supplies the root handle and the accessors step down from
// it. Each handle reached that way shares ownership of the parsed document, so it may outlive the
// root handle, but removing an element through a list leaves other handles to that element
// dangling. Values are converted from attribute text on each call. The setters also serve the
// instructions document, which reuses several of these classes.
inline constexpr char kFolder[] = "Folder", kPlacemark[] = "Placemark", kAttribute[] = "Attribute", kType[] = "Type",
                      kCommand[] = "Command", kKeyword[] = "Keyword";

// An element called Attribute that carries a name and value pair, not an attribute in the XML
// sense. Both parts are text, so converting a numeric value is left to the caller.
class TXMLAttribute : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_name() const { return GetText("name"); }
    std::string Get_value() const { return GetText("value"); }
    void Set_name(std::string_view v) { SetText("name", v); }
    void Set_value(std::string_view v) { SetText("value", v); }
};
using TXMLAttributes = TXMLList<TXMLAttribute, kAttribute>;

class TXMLBackground : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // XML names are case-sensitive and this reads an attribute: the BackColor child element that
    // the classifier export writes under BackGround is not found here and would read as empty
    // text.
    std::string Get_backcolor() const { return GetText("backcolor"); }
    bool Get_halo() const { return GetBoolean("halo"); }
    bool Get_shadow() const { return GetBoolean("shadow"); }
    void Set_backcolor(std::string_view v) { SetText("backcolor", v); }
    void Set_halo(bool v) { SetBoolean("halo", v); }
    void Set_shadow(bool v) { SetBoolean("shadow", v); }
};

class TXMLSymbolStyle : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_font() const { return GetText("font"); }
    // Whole numbers only: "12" gives 12, while other text gives 0, the same as a missing
    // attribute.
    int32_t Get_size() const { return GetInteger("size"); }
    std::string Get_color() const { return GetText("color"); }
    // The character is held as its number, so "65" gives 65, while the letter "A" is no whole
    // number and gives 0.
    int32_t Get_char() const { return GetInteger("char"); }
    bool Get_bold() const { return GetBoolean("bold"); }
    bool Get_italic() const { return GetBoolean("italic"); }
    bool Get_underline() const { return GetBoolean("underline"); }
    void Set_font(std::string_view v) { SetText("font", v); }
    void Set_size(int32_t v) { SetInteger("size", v); }
    void Set_color(std::string_view v) { SetText("color", v); }
    void Set_char(int32_t v) { SetInteger("char", v); }
    void Set_bold(bool v) { SetBoolean("bold", v); }
    void Set_italic(bool v) { SetBoolean("italic", v); }
    void Set_underline(bool v) { SetBoolean("underline", v); }
    TXMLBackground Background() const { return Child<TXMLBackground>("Background"); }
};

class TXMLCommandGuid : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_guid() const { return GetText("guid"); }
    void Set_guid(std::string_view v) { SetText("guid", v); }
};

class TXMLPlacemark : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_guid() const { return GetText("guid"); }
    std::string Get_png() const { return GetText("png"); }
    std::string Get_dwg() const { return GetText("dwg"); }
    // The text uses '.', so "0.5" reads as one half. A missing scale reads as 0, which a caller
    // must rule out before dividing by it.
    double Get_scale() const { return GetDouble("scale"); }
    int32_t Get_number() const { return GetInteger("number"); }
    std::string Get_code() const { return GetText("code"); }
    std::string Get_description() const { return GetText("description"); }
    void Set_guid(std::string_view v) { SetText("guid", v); }
    void Set_png(std::string_view v) { SetText("png", v); }
    void Set_dwg(std::string_view v) { SetText("dwg", v); }
    void Set_scale(double v) { SetDouble("scale", v); }
    void Set_number(int32_t v) { SetInteger("number", v); }
    void Set_code(std::string_view v) { SetText("code", v); }
    void Set_description(std::string_view v) { SetText("description", v); }
    TXMLAttributes Attributes() const { return Child<TXMLAttributes>("Attributes"); }
    TXMLSymbolStyle SymbolStyle() const { return Child<TXMLSymbolStyle>("SymbolStyle"); }
    // A placemark without this child gets an empty one on the first call, whose guid then reads as
    // empty text. To test for presence without changing the document, look at
    // Node().child("CommandGuid") instead.
    TXMLCommandGuid CommandGuid() const { return Child<TXMLCommandGuid>("CommandGuid"); }
};
using TXMLPlacemarkList = TXMLList<TXMLPlacemark, kPlacemark>;

// A folder hands out a list of folders, so the list alias has to exist before the class is
// complete. Naming the alias needs only this declaration, and the member bodies below are compiled
// once the class is complete.
class TXMLFolder;
using TXMLFolderList = TXMLList<TXMLFolder, kFolder>;

class TXMLFolder : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_guid() const { return GetText("guid"); }
    std::string Get_name() const { return GetText("name"); }
    void Set_guid(std::string_view v) { SetText("guid", v); }
    void Set_name(std::string_view v) { SetText("name", v); }
    // The folder's own sub-folders and placemarks (the element itself is
    // the list of both, as in the file).
    TXMLFolderList Folder() const { return TXMLFolderList(doc_, node_); }
    // Both lists are views of the same element, filtered by name, and create nothing. With
    // children Placemark, Folder, Placemark, Folder().Count() is 1, Placemark().Count() is 2 and
    // Placemark()[1] is the third child. Clearing one list leaves the elements of the other in
    // place.
    TXMLPlacemarkList Placemark() const { return TXMLPlacemarkList(doc_, node_); }
};

// The top level has the same mixed shape as a folder but is a type of its own, so a recursive walk
// handles this level first and then recurses on TXMLFolder.
class TXMLClassifier : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_version() const { return GetText("version"); }
    void Set_version(std::string_view v) { SetText("version", v); }
    TXMLFolderList Folder() const { return TXMLFolderList(doc_, node_); }
    TXMLPlacemarkList Placemark() const { return TXMLPlacemarkList(doc_, node_); }
};

class TXMLKeyword : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_id() const { return GetText("id"); }
    std::string Get_value() const { return GetText("value"); }
    void Set_id(std::string_view v) { SetText("id", v); }
    void Set_value(std::string_view v) { SetText("value", v); }
};
using TXMLKeywords = TXMLList<TXMLKeyword, kKeyword>;

class TXMLCommand : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_guid() const { return GetText("guid"); }
    std::string Get_name() const { return GetText("name"); }
    std::string Get_code() const { return GetText("code"); }
    // The polyline and polygon flags are separate attributes; setting one does not clear the
    // other.
    bool Get_polyline() const { return GetBoolean("polyline"); }
    bool Get_polygon() const { return GetBoolean("polygon"); }
    std::string Get_description() const { return GetText("description"); }
    void Set_guid(std::string_view v) { SetText("guid", v); }
    void Set_name(std::string_view v) { SetText("name", v); }
    void Set_code(std::string_view v) { SetText("code", v); }
    void Set_polyline(bool v) { SetBoolean("polyline", v); }
    void Set_polygon(bool v) { SetBoolean("polygon", v); }
    void Set_description(std::string_view v) { SetText("description", v); }
    TXMLKeywords Keywords() const { return Child<TXMLKeywords>("Keywords"); }
};

// One Type element, being itself the list of its Command children. Its guid and name sit on that
// same element, so Clear() removes the commands but keeps both.
class TXMLType_ : public TXMLList<TXMLCommand, kCommand> {
public:
    using TXMLList::TXMLList;
    std::string Get_guid() const { return GetText("guid"); }
    std::string Get_name() const { return GetText("name"); }
    void Set_guid(std::string_view v) { SetText("guid", v); }
    void Set_name(std::string_view v) { SetText("name", v); }
};

// Commands here holds Type elements, which in turn hold the commands. The instructions document
// has its own TXMLCommands, where Command elements lie directly under Commands, so the two types
// are not interchangeable.
class TXMLCommands : public TXMLList<TXMLType_, kType> {
public:
    using TXMLList::TXMLList;
    std::string Get_version() const { return GetText("version"); }
    void Set_version(std::string_view v) { SetText("version", v); }
};

class TXMLDocument : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    std::string Get_id() const { return GetText("id"); }
    std::string Get_name() const { return GetText("name"); }
    std::string Get_version() const { return GetText("version"); }
    std::string Get_vendor() const { return GetText("vendor"); }
    void Set_id(std::string_view v) { SetText("id", v); }
    void Set_name(std::string_view v) { SetText("name", v); }
    void Set_version(std::string_view v) { SetText("version", v); }
    void Set_vendor(std::string_view v) { SetText("vendor", v); }
    // If the root has no Classifier child, an empty one is added in memory, so walking its folders
    // and placemarks finds none instead of failing.
    TXMLClassifier Classifier() const { return Child<TXMLClassifier>("Classifier"); }
    TXMLCommands Commands() const { return Child<TXMLCommands>("Commands"); }
};

// Loads the file and binds its root element; raises ExceptionQVX when it
// does not parse or its root is not Document.
TXMLDocument LoadClassifierDocument(const std::string& fileName);

// The classifier folder of the common data folder (with '/'), and its
// data file.
std::string ClassifierDir();
std::string ClassifierDataFile();

// Entry i: the dwg of the placemark whose code equals codes[i] in any case,
// walked top-level placemarks first, then each folder depth first with its
// sub-folders before its own placemarks; a later match wins. A missing file
// leaves every entry empty; a failure while reading is shown through
// onError (when set), keeping the entries found up to then.
using TShowError = void (*)(const std::string& message);
// The two vectors run in parallel: drawings[i] belongs to codes[i]. Because a folder's own
// placemarks come after its sub-folders, a code present at top level, in folder A and in A's
// sub-folder takes the drawing from A. TShowError is a plain function pointer, so a lambda that
// captures cannot be passed.
void GetClassifierDrawings(const std::vector<std::string>& codes, std::vector<std::string>& drawings, const std::string& dataFile,
                           TShowError onError = nullptr);
// The data file has no default in the overload above, so a call with just the two vectors can only
// mean this one.
void GetClassifierDrawings(const std::vector<std::string>& codes, std::vector<std::string>& drawings);

}  // namespace qvx::qcl
