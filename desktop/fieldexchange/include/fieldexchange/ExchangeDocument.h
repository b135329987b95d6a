// Typed binding of the project exchange document (version "1.2"): the root
// "Document" in no namespace with its styles, coordinate systems, classifier
// and the tree of folders and placemarks. Every class is a view on one
// element of a live pugixml document and holds nothing of its own.
//
// Getters create what they reach: reading a child element or an attribute
// that is missing appends it (an element as the last child, an attribute as
// the last attribute), so a writer builds nested elements in one statement
// and attributes come out in the order of their first setting. Repeated
// children are reached through list objects that share the parent's element
// and see only the children of their tag.
//
// Numbers are written with '.' whatever the locale: integers in decimal,
// float32 values widened to 64 bits and float64 values in general format with
// up to 15 significant digits. The latitude, longitude and height of a
// Coordinate are kept in full 64-bit precision (a float32 latitude would
// move a point by up to 0.8 m).
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace yqvdoc {

// A definition text that is no XML, or a document that cannot be saved.
class TExchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One element and typed access to its attributes and children.
class TXMLNode {
public:
    TXMLNode() = default;
    explicit TXMLNode(pugi::xml_node node) : node_(node) {}
    pugi::xml_node Node() const { return node_; }
    explicit operator bool() const { return static_cast<bool>(node_); }

protected:
    pugi::xml_node Child(const char* name) const;
    pugi::xml_attribute Attribute(const char* name) const;
    std::string GetAttr(const char* name) const;
    void SetAttr(const char* name, const std::string& value) const;
    std::string GetText(const char* name) const;
    void SetText(const char* name, const std::string& value) const;

    pugi::xml_node node_;
};

// The items of one tag among the children of an element: the children of a
// collection element, or the repeated children of a parent (list classes).
template <class Item>
class TXMLNodeCollection {
public:
    TXMLNodeCollection(pugi::xml_node parent, const char* tag) : parent_(parent), tag_(tag) {}
    int Count() const;
    // The item at that position among the items, from 0 (std::out_of_range beyond).
    Item Items(int index) const;
    // A new item appended as the last child of the parent element.
    Item Add() const;
    // A new item at that child position of the parent element (appended past the end).
    Item Insert(int index) const;
    pugi::xml_node Parent() const { return parent_; }

protected:
    pugi::xml_node parent_;
    const char* tag_;
};

// A list of plain text items of one tag.
class TXMLTextList : public TXMLNodeCollection<TXMLNode> {
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    std::string Items(int index) const;
    TXMLNode Add(const std::string& text) const;
    TXMLNode Insert(int index, const std::string& text) const;
};

#define YQV_ATTR_TEXT(N)                          \
    std::string N() const { return GetAttr(#N); } \
    void Set##N(const std::string& v) const { SetAttr(#N, v); }
#define YQV_ATTR_INT(N)                              \
    int32_t N() const { return ToInt(GetAttr(#N)); } \
    void Set##N(int32_t v) const { SetAttr(#N, std::to_string(v)); }
#define YQV_ATTR_INT64(N)                              \
    int64_t N() const { return ToInt64(GetAttr(#N)); } \
    void Set##N(int64_t v) const { SetAttr(#N, std::to_string(v)); }
#define YQV_ATTR_F32(N)                                                   \
    float N() const { return static_cast<float>(ToDouble(GetAttr(#N))); } \
    void Set##N(float v) const { SetAttr(#N, Float32Text(v)); }
#define YQV_ATTR_F64(N)                                \
    double N() const { return ToDouble(GetAttr(#N)); } \
    void Set##N(double v) const { SetAttr(#N, Float64Text(v)); }
#define YQV_TEXT(N)                               \
    std::string N() const { return GetText(#N); } \
    void Set##N(const std::string& v) const { SetText(#N, v); }
#define YQV_INT(N)                                   \
    int32_t N() const { return ToInt(GetText(#N)); } \
    void Set##N(int32_t v) const { SetText(#N, std::to_string(v)); }
#define YQV_F32(N)                                                        \
    float N() const { return static_cast<float>(ToDouble(GetText(#N))); } \
    void Set##N(float v) const { SetText(#N, Float32Text(v)); }
#define YQV_CHILD(T, N) \
    T N() const { return T(Child(#N)); }
#define YQV_LIST(T, N) \
    T N() const { return T(node_, #N); }
#define YQV_NODE(T)             \
    class T : public TXMLNode { \
    public:                     \
        using TXMLNode::TXMLNode;
#define YQV_LIST_CLASS(L, Item)                       \
    class L : public TXMLNodeCollection<Item> {       \
    public:                                           \
        using TXMLNodeCollection::TXMLNodeCollection; \
    };

// Value conversions of the document (typed getters read an empty or
// malformed value as 0).
int32_t ToInt(const std::string& text);
int64_t ToInt64(const std::string& text);
double ToDouble(const std::string& text);
std::string Float32Text(float v);
std::string Float64Text(double v);

class TXMLString_List : public TXMLTextList {
public:
    using TXMLTextList::TXMLTextList;
};
class TXMLFileNameList : public TXMLTextList {
public:
    using TXMLTextList::TXMLTextList;
};

YQV_NODE(TXMLKMLStyle_IconStyle_Icon)
YQV_TEXT(href)
};
YQV_NODE(TXMLKMLStyle_LineStyle)
YQV_TEXT(color)
YQV_INT(width)
}
;
YQV_NODE(TXMLKMLStyle_PolyStyle)
YQV_TEXT(color)
}
;
YQV_NODE(TXMLKMLStyle_IconStyle)
YQV_CHILD(TXMLKMLStyle_IconStyle_Icon, Icon)
YQV_F32(scale)
}
;
YQV_NODE(TXMLKMLStyle_LabelStyle)
YQV_F32(scale)
}
;
YQV_NODE(TXMLKMLStyle)
YQV_ATTR_TEXT(id)
YQV_CHILD(TXMLKMLStyle_LineStyle, LineStyle)
YQV_CHILD(TXMLKMLStyle_PolyStyle, PolyStyle)
YQV_CHILD(TXMLKMLStyle_IconStyle, IconStyle)
YQV_CHILD(TXMLKMLStyle_LabelStyle, LabelStyle)
}
;
YQV_LIST_CLASS(TXMLKMLStyleList, TXMLKMLStyle)

YQV_NODE(TXMLCoordSys)
YQV_ATTR_TEXT(guid)
YQV_TEXT(name)
YQV_TEXT(type)
// The text under datum.
std::string datum() const { return Child("datum").child_value(); }
// Parses the definition as a document of its own and appends a copy of
// its root element under datum; TExchangeError with the parser's
// message when it is no XML (nothing appended).
void Setdatum(const std::string& definition) const;
}
;
YQV_LIST_CLASS(TXMLCoordSysList, TXMLCoordSys)

YQV_NODE(TXMLCoordSystems)
YQV_TEXT(name)
YQV_LIST(TXMLCoordSysList, CoordSys)
}
;
YQV_LIST_CLASS(TXMLCoordSystemsList, TXMLCoordSystems)

YQV_NODE(TXMLCoordinateSystems)
YQV_LIST(TXMLCoordSystemsList, CoordSystems)
YQV_LIST(TXMLCoordSysList, CoordSys)
}
;

YQV_NODE(TXMLAttributes_Attribute)
YQV_TEXT(name)
YQV_TEXT(Value)
}
;
// The collection element "Attributes" with its "Attribute" items.
class TXMLAttributes : public TXMLNodeCollection<TXMLAttributes_Attribute> {
public:
    explicit TXMLAttributes(pugi::xml_node node) : TXMLNodeCollection(node, "Attribute") {}
    pugi::xml_node Node() const { return parent_; }
};

YQV_NODE(TXMLSymbolStyle_BackGround)
YQV_ATTR_TEXT(BackColor)
YQV_ATTR_INT(Halo)
YQV_ATTR_INT(Shadow)
}
;
YQV_NODE(TXMLSymbolStyle)
YQV_ATTR_TEXT(Font)
YQV_ATTR_F32(Size)
YQV_ATTR_TEXT(color)
YQV_ATTR_INT(Char)
YQV_ATTR_INT(Bold)
YQV_ATTR_INT(Italic)
YQV_ATTR_INT(Underline)
YQV_CHILD(TXMLSymbolStyle_BackGround, BackGround)
}
;
YQV_NODE(TXMLCode)
YQV_ATTR_TEXT(guid)
YQV_ATTR_INT(Number)
YQV_ATTR_F32(scale)
YQV_TEXT(name)
YQV_TEXT(Description)
YQV_TEXT(Png)
YQV_TEXT(Dwg)
YQV_CHILD(TXMLSymbolStyle, SymbolStyle)
YQV_CHILD(TXMLAttributes, Attributes)
}
;
YQV_LIST_CLASS(TXMLCodeList, TXMLCode)

class TXMLCodes;
class TXMLCodesList : public TXMLNodeCollection<TXMLCodes> {
public:
    using TXMLNodeCollection::TXMLNodeCollection;
};
YQV_NODE(TXMLCodes)
YQV_TEXT(name)
YQV_LIST(TXMLCodesList, Codes)
YQV_LIST(TXMLCodeList, Code)
}
;
YQV_NODE(TXMLClassifier)
YQV_LIST(TXMLCodesList, Codes)
YQV_LIST(TXMLCodeList, Code)
}
;

YQV_NODE(TXMLAntenna)
YQV_ATTR_TEXT(SerialNumber)
YQV_ATTR_F64(Height)
YQV_ATTR_TEXT(HeightType)
YQV_ATTR_TEXT(Type)
YQV_ATTR_F64(VO)
YQV_ATTR_F64(NO)
YQV_ATTR_F64(EO)
}
;
YQV_NODE(TXMLStatistics_CovMatrix)
YQV_ATTR_F32(xx)
YQV_ATTR_F32(xy)
YQV_ATTR_F32(xz)
YQV_ATTR_F32(xt)
YQV_ATTR_F32(yy)
YQV_ATTR_F32(yz)
YQV_ATTR_F32(yt)
YQV_ATTR_F32(zz)
YQV_ATTR_F32(zt)
YQV_ATTR_F32(tt)
}
;
YQV_NODE(TXMLStatistics)
YQV_ATTR_F32(HRMS)
YQV_ATTR_F32(VRMS)
YQV_ATTR_F32(PDOP)
YQV_ATTR_F32(TDOP)
YQV_ATTR_F32(VDOP)
YQV_ATTR_F32(HDOP)
YQV_ATTR_F32(GDOP)
YQV_ATTR_INT(NGPS)
YQV_ATTR_INT(NGLO)
YQV_ATTR_INT(NGAL)
YQV_ATTR_INT(Epochs)
YQV_CHILD(TXMLStatistics_CovMatrix, CovMatrix)
}
;
YQV_NODE(TXMLCoordinates_Coordinate)
YQV_ATTR_TEXT(Type)
YQV_ATTR_F64(X)
YQV_ATTR_F64(Y)
YQV_ATTR_F64(Z)
YQV_ATTR_TEXT(Time)
YQV_ATTR_TEXT(CoordSys)
YQV_ATTR_TEXT(SolutionType)
YQV_ATTR_INT(SequenceNumber)
YQV_CHILD(TXMLAntenna, Antenna)
YQV_CHILD(TXMLStatistics, Statistics)
}
;
YQV_LIST_CLASS(TXMLCoordinates_CoordinateList, TXMLCoordinates_Coordinate)

YQV_NODE(TXMLCoordinates)
YQV_ATTR_TEXT(ActiveCoord)
YQV_ATTR_TEXT(snap_guid)
YQV_TEXT(CoordinateTable)
YQV_LIST(TXMLCoordinates_CoordinateList, Coordinate)
}
;
YQV_NODE(TXMLParams_Code)
YQV_ATTR_TEXT(guid)
}
;
YQV_NODE(TXMLSigmas)
YQV_ATTR_F32(X)
YQV_ATTR_F32(Y)
YQV_ATTR_F32(Z)
YQV_ATTR_F32(XY)
YQV_ATTR_F32(XZ)
YQV_ATTR_F32(YZ)
}
;
YQV_NODE(TXMLVelocity)
YQV_ATTR_F32(X)
YQV_ATTR_F32(Y)
YQV_ATTR_F32(Z)
YQV_ATTR_F32(N)
YQV_ATTR_F32(E)
YQV_ATTR_F32(U)
}
;
YQV_NODE(TXMLParams_Resources)
YQV_LIST(TXMLFileNameList, Image)
YQV_LIST(TXMLFileNameList, Audio)
YQV_LIST(TXMLFileNameList, Raw)
}
;
YQV_NODE(TXMLParams)
YQV_ATTR_TEXT(RefType)
YQV_ATTR_F32(Epoch)
YQV_TEXT(GeodeticType)
YQV_TEXT(RecognizeText)
YQV_TEXT(Comment)
YQV_CHILD(TXMLAttributes, Attributes)
YQV_CHILD(TXMLCoordinates, Coordinates)
YQV_CHILD(TXMLParams_Code, Code)
YQV_CHILD(TXMLSigmas, Sigmas)
YQV_CHILD(TXMLVelocity, Velocity)
YQV_CHILD(TXMLParams_Resources, Resources)
}
;
// Point, LineString and LinearRing alike: their coordinates text.
YQV_NODE(TXMLKMLLineString)
YQV_TEXT(coordinates)
}
;
YQV_NODE(TXMLKMLPoint)
YQV_TEXT(coordinates)
}
;
YQV_NODE(TXMLKMLPolygon_outerBoundaryIs)
YQV_CHILD(TXMLKMLLineString, LinearRing)
}
;
YQV_NODE(TXMLKMLPolygon)
YQV_INT(tessellate)
YQV_CHILD(TXMLKMLPolygon_outerBoundaryIs, outerBoundaryIs)
}
;
YQV_NODE(TXMLPlacemark)
YQV_ATTR_TEXT(type)
YQV_ATTR_TEXT(guid)
YQV_TEXT(name)
YQV_TEXT(description)
YQV_TEXT(styleUrl)
YQV_CHILD(TXMLParams, Params)
YQV_CHILD(TXMLKMLPoint, Point)
YQV_CHILD(TXMLKMLLineString, LineString)
YQV_CHILD(TXMLKMLPolygon, Polygon)
}
;
YQV_LIST_CLASS(TXMLPlacemarkList, TXMLPlacemark)

YQV_NODE(TXMLFile_)
YQV_ATTR_TEXT(FileName)
YQV_ATTR_INT64(Size)
}
;
// The collection element "Files" with its "File" items.
class TXMLFiles : public TXMLNodeCollection<TXMLFile_> {
public:
    explicit TXMLFiles(pugi::xml_node node) : TXMLNodeCollection(node, "File") {}
    pugi::xml_node Node() const { return parent_; }
};
YQV_LIST_CLASS(TXMLFilesList, TXMLFiles)

YQV_NODE(TXMLReceiverInfo)
YQV_ATTR_TEXT(ID)
YQV_ATTR_TEXT(SerialNumber)
YQV_ATTR_TEXT(Code)
YQV_ATTR_TEXT(Organization)
YQV_ATTR_TEXT(Division)
YQV_ATTR_TEXT(Operator)
}
;
YQV_LIST_CLASS(TXMLReceiverInfoList, TXMLReceiverInfo)

class TXMLFolder;
class TXMLFolderList : public TXMLNodeCollection<TXMLFolder> {
public:
    using TXMLNodeCollection::TXMLNodeCollection;
};
YQV_NODE(TXMLFolder)
YQV_ATTR_TEXT(type)
YQV_ATTR_INT(ShowLines)
YQV_ATTR_INT(Closed)
YQV_LIST(TXMLString_List, name)
YQV_LIST(TXMLFolderList, Folder)
YQV_LIST(TXMLPlacemarkList, Placemark)
YQV_LIST(TXMLFilesList, Files)
YQV_LIST(TXMLReceiverInfoList, ReceiverInfo)
}
;

YQV_NODE(TXMLIYQVDocument)
YQV_ATTR_TEXT(version)
YQV_ATTR_TEXT(id)
YQV_LIST(TXMLKMLStyleList, Style)
YQV_CHILD(TXMLCoordinateSystems, CoordinateSystems)
YQV_CHILD(TXMLCoordSys, CoordSys)
YQV_CHILD(TXMLClassifier, Classifier)
YQV_LIST(TXMLFolderList, Folder)
}
;

#undef YQV_ATTR_TEXT
#undef YQV_ATTR_INT
#undef YQV_ATTR_INT64
#undef YQV_ATTR_F32
#undef YQV_ATTR_F64
#undef YQV_TEXT
#undef YQV_INT
#undef YQV_F32
#undef YQV_CHILD
#undef YQV_LIST
#undef YQV_NODE
#undef YQV_LIST_CLASS

// The bound root "Document" of doc, created when the document is empty.
TXMLIYQVDocument GetYQVDocument(pugi::xml_document& doc);

// A new document as the typed writer starts it: the declaration version
// "1.0", encoding "utf-8", and the root with version "1.2" and id "YQV".
TXMLIYQVDocument NewYQVDocument(pugi::xml_document& doc);

// Writes the document without indentation to a file beside path and renames
// it over path, so that a failure leaves no file (nor a half one); raises
// TExchangeError naming the path.
void SaveYQVDocument(const pugi::xml_document& doc, const std::string& path);

// ---- Templates ----

template <class Item>
int TXMLNodeCollection<Item>::Count() const {
    int n = 0;
    for (pugi::xml_node c = parent_.child(tag_); c; c = c.next_sibling(tag_)) ++n;
    return n;
}

template <class Item>
Item TXMLNodeCollection<Item>::Items(int index) const {
    if (index >= 0)
        for (pugi::xml_node c = parent_.child(tag_); c; c = c.next_sibling(tag_))
            if (index-- == 0) return Item(c);
    throw std::out_of_range(std::string("no item ") + tag_);
}

template <class Item>
Item TXMLNodeCollection<Item>::Add() const {
    pugi::xml_node parent = parent_;
    return Item(parent.append_child(tag_));
}

template <class Item>
Item TXMLNodeCollection<Item>::Insert(int index) const {
    pugi::xml_node parent = parent_;
    pugi::xml_node at = parent.first_child();
    for (int i = 0; at && i < index; ++i) at = at.next_sibling();
    return Item(at ? parent.insert_child_before(tag_, at) : parent.append_child(tag_));
}

}  // namespace yqvdoc
