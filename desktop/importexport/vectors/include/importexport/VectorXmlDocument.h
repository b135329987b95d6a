// The vector document: the XML exchange file of GNSS baselines (root
// "data" with one "Project" and a "Vector" element for each baseline),
// modelled by typed bindings over a DOM. Every accessor finds its child by
// name and appends it when it is missing, so the order of the children in
// the file is the order in which they were first touched, and a read of a
// missing child adds it empty. Appended children are indented with tabs on
// lines of their own (CR LF).
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace qvx {

// A number in the document's general form: 15 significant digits, fixed
// from 0.0001 up to below 1e15, else "1.5E-5"; "NAN", "INF", "-INF".
std::string XmlVectorNumberText(double value);

class TXMLNode {
public:
    explicit TXMLNode(pugi::xml_node node) : node_(node) {}
    pugi::xml_node Node() const { return node_; }

protected:
    // The first child element of that name, appended (and indented) when missing.
    pugi::xml_node Child(const char* name);
    pugi::xml_node AppendChild(const char* name);
    pugi::xml_node InsertChild(int index, const char* name);
    std::string ReadText(const char* name);
    double ReadNumber(const char* name);
    int32_t ReadInteger(const char* name);
    void WriteText(const char* name, const std::string& value);
    void WriteNumber(const char* name, double value);
    void WriteInteger(const char* name, int32_t value);
    // The formatting text of the children made anew after an insertion or removal.
    void Reindent();

private:
    friend class TXMLVectorList;
    void Indent(pugi::xml_node child);
    int Depth() const;
    pugi::xml_node node_;
};

#define MZ_XML_TEXT(Name)                               \
    std::string Get##Name() { return ReadText(#Name); } \
    void Set##Name(const std::string& v) { WriteText(#Name, v); }
#define MZ_XML_NUMBER(Name)                          \
    double Get##Name() { return ReadNumber(#Name); } \
    void Set##Name(double v) { WriteNumber(#Name, v); }
#define MZ_XML_INTEGER(Name)                           \
    int32_t Get##Name() { return ReadInteger(#Name); } \
    void Set##Name(int32_t v) { WriteInteger(#Name, v); }

class TXMLFeature : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    MZ_XML_TEXT(Code)
    MZ_XML_TEXT(String)
};

class TXMLPtnType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    MZ_XML_TEXT(PointNumber)
    MZ_XML_TEXT(Code)
    TXMLFeature GetFeature() { return TXMLFeature(Child("Feature")); }
    MZ_XML_TEXT(Northing)
    MZ_XML_TEXT(Easting)
    MZ_XML_TEXT(Height)
    MZ_XML_TEXT(Latitude)
    MZ_XML_TEXT(Longitude)
    MZ_XML_TEXT(EllHeight)
    MZ_XML_TEXT(OrthHeight)
    MZ_XML_TEXT(DistanceUnitIndicator)
};

class TXMLProject : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    MZ_XML_TEXT(FileName)
    MZ_XML_TEXT(JobName)
    MZ_XML_TEXT(DistanceUnitIndicator)
    MZ_XML_TEXT(Date)
    MZ_XML_TEXT(Time)
    MZ_XML_TEXT(Projection)
    MZ_XML_TEXT(Datum)
    MZ_XML_TEXT(Geoid)
};

class TXMLVector : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    MZ_XML_TEXT(BasePoint)
    MZ_XML_TEXT(RoverPoint)
    TXMLPtnType GetBasePnt() { return TXMLPtnType(Child("BasePnt")); }
    TXMLPtnType GetRoverPnt() { return TXMLPtnType(Child("RoverPnt")); }
    MZ_XML_TEXT(Type)
    MZ_XML_TEXT(SolutionType)
    MZ_XML_NUMBER(DX)
    MZ_XML_NUMBER(DY)
    MZ_XML_NUMBER(DZ)
    MZ_XML_NUMBER(DN)
    MZ_XML_NUMBER(DE)
    MZ_XML_NUMBER(DU)
    MZ_XML_NUMBER(Azimuth)
    MZ_XML_NUMBER(Elevation)
    MZ_XML_NUMBER(Distance)
    MZ_XML_NUMBER(HorizontalPrecision)
    MZ_XML_NUMBER(VerticalPrecision)
    MZ_XML_NUMBER(SX)
    MZ_XML_NUMBER(SY)
    MZ_XML_NUMBER(SZ)
    MZ_XML_NUMBER(CXY)
    MZ_XML_NUMBER(CXZ)
    MZ_XML_NUMBER(CYZ)
    MZ_XML_NUMBER(DXY)
    MZ_XML_NUMBER(DXZ)
    MZ_XML_NUMBER(DYZ)
    MZ_XML_TEXT(Start)
    MZ_XML_TEXT(Duration)
    MZ_XML_TEXT(BaseAntennaType)
    MZ_XML_NUMBER(BaseAntennaHeight)
    MZ_XML_TEXT(RoverAntennaType)
    MZ_XML_NUMBER(RoverAntennaHeight)
    MZ_XML_INTEGER(EpochsCount)
    MZ_XML_INTEGER(GPSSatCount)
    MZ_XML_INTEGER(GLNSatCount)
    MZ_XML_NUMBER(PDOP)
    MZ_XML_NUMBER(HDOP)
    MZ_XML_NUMBER(VDOP)
};

#undef MZ_XML_TEXT
#undef MZ_XML_NUMBER
#undef MZ_XML_INTEGER

class TXMLData;

// The "Vector" children of the root.
class TXMLVectorList {
public:
    explicit TXMLVectorList(TXMLData& root) : root_(root) {}
    int Count() const;
    TXMLVector Items(int index) const;
    TXMLVector Add();
    // At that position of the root's element children.
    TXMLVector Insert(int index);
    void Delete(int index);
    void Clear();

private:
    TXMLData& root_;
};

class TXMLData : public TXMLNode {
public:
    explicit TXMLData(pugi::xml_node node) : TXMLNode(node), vectors_(*this) {}
    TXMLProject GetProject() { return TXMLProject(Child("Project")); }
    std::string GetDistanceUnitIndicator() { return ReadText("DistanceUnitIndicator"); }
    void SetDistanceUnitIndicator(const std::string& v) { WriteText("DistanceUnitIndicator", v); }
    TXMLVectorList& GetVector() { return vectors_; }

private:
    friend class TXMLVectorList;
    TXMLVectorList vectors_;
};

// A new document: declaration version 1.0, encoding utf-8.
class TXMLVectorDocument {
public:
    TXMLVectorDocument();
    // The root "data", created on a new document.
    TXMLData& GetDataRoot();
    std::string Text() const;
    // Written beside the path and renamed over it once complete.
    void SaveToFile(const std::string& path) const;

private:
    pugi::xml_document doc_;
    std::unique_ptr<TXMLData> root_;
};

}  // namespace qvx
