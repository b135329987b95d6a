// The geometry objects of a map in memory: ShapeBase (what every shape has),
// ListedShape (light, for lists), SimpleShape (a full shape with its
// coordinate records, code, texts, attributes and resources; one row of
// GeometryObjects, 26 columns) and Shape (with ordered members and a
// bounding box). What a shape accepts follows the shape rules of its type.
#pragma once

#include "records/Coords.h"
#include "records/MapObjectBase.h"
#include "records/MapResource.h"
#include "records/ObjectAttributes.h"
#include "records/ObjectTypes.h"

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace q7kdatabase {

class FieldMapDB;
struct RecordRowAccess;

class MAPVAULT_API ShapeBase : public MapObjectBase {
public:
    // Base part and GeodeticType; SessionID, types, Notes and Flags stay.
    void Reset() override;

    const boost::uuids::uuid& GetGeodeticType() const { return GeodeticType; }
    void SetGeodeticType(const boost::uuids::uuid& id) { GeodeticType = id; }
    void SetGeodeticType(const boost::uuids::uuid* id) { GeodeticType = id ? *id : boost::uuids::uuid(); }
    const boost::uuids::uuid& GetSessionID() const { return SessionID; }
    void SetSessionID(const boost::uuids::uuid& id) { SessionID = id; }
    int GetCurrentCoordinateType() const { return CurrentCoordinateType; }
    void SetCurrentCoordinateType(int v) { CurrentCoordinateType = v; }
    int GetRefStationType() const { return RefStationType; }
    void SetRefStationType(int v) { RefStationType = v; }
    const std::u16string& GetNotes() const { return Notes; }
    void SetNotes(const std::u16string& n) { Notes = n; }
    int GetFlags() const { return BaseFlags; }
    void SetFlags(int f) { BaseFlags = f; }

protected:
    boost::uuids::uuid GeodeticType{};
    boost::uuids::uuid SessionID{};
    int CurrentCoordinateType = 0;
    int RefStationType = 0;
    std::u16string Notes;
    int BaseFlags = 0;
};

class MAPVAULT_API ListedShape : public ShapeBase {
public:
    void Reset() override {
        ShapeBase::Reset();
        Coords.clear();
    }
    void AddCoords(const CoordsAndType& c) { Coords.push_back(c); }
    const std::vector<CoordsAndType>& GetCoords() const { return Coords; }
    const CoordsAndType* GetCoords(int i) const {
        return i >= 0 && static_cast<size_t>(i) < Coords.size() ? &Coords[i] : nullptr;
    }
    size_t GetCoordsCount() const { return Coords.size(); }

private:
    std::vector<CoordsAndType> Coords;
};

struct MAPVAULT_API ShapeCode {
    int ID = -1;
    std::u16string Name, Description, Category, Comment;
};

struct MAPVAULT_API ObjectTextData {
    std::u16string Name, Value;
};

struct MAPVAULT_API OrderedObject {
    boost::uuids::uuid ObjID{};
    int OType = 0;
    int Num = 0;
    double ZavaTime = 0.0;
};

struct MAPVAULT_API TwoCoords {
    double X1 = 0, Y1 = 0, Z1 = 0, X2 = 0, Y2 = 0, Z2 = 0;
};

class MAPVAULT_API SimpleShape : public ShapeBase {
public:
    static constexpr int kColumns = 26;

    SimpleShape() { SimpleShape::Reset(); }

    void SetID(const boost::uuids::uuid& id) override;
    void GenerateID() override;
    // A shape type of the rule table, or type 18 with 13.
    DBRes SetObjectType(dbschema::EMapObjectType type) override;
    void Reset() override;

    std::vector<Coords>& GetCoordsList() { return CoordsList; }
    const std::vector<Coords>& GetCoordsList() const { return CoordsList; }
    size_t GetCoordsCount() const { return CoordsList.size(); }
    Coords* GetCoords(int i) { return InRange(i, CoordsList) ? &CoordsList[i] : nullptr; }
    const Coords* GetCoords(int i) const { return InRange(i, CoordsList) ? &CoordsList[i] : nullptr; }
    // 39 when the type takes no coordinate records.
    DBRes AddCoords(const Coords& c);

    const std::u16string& GetTag() const { return Tag; }
    void SetTag(const std::u16string& t) { Tag = t; }
    ShapeCode* GetCode() { return &Code; }
    const ShapeCode* GetCode() const { return &Code; }
    int GetCodeID() const { return Code.ID; }
    void SetCodeID(int id) { Code.ID = id; }
    const std::u16string& GetCodeName() const { return Code.Name; }
    void SetCodeName(const std::u16string& v) { Code.Name = v; }
    const std::u16string& GetCodeDescription() const { return Code.Description; }
    void SetCodeDescription(const std::u16string& v) { Code.Description = v; }
    const std::u16string& GetCodeCategory() const { return Code.Category; }
    void SetCodeCategory(const std::u16string& v) { Code.Category = v; }
    const std::u16string& GetCodeComment() const { return Code.Comment; }
    void SetCodeComment(const std::u16string& v) { Code.Comment = v; }
    bool CodeEmpty() const {
        return Code.ID == -1 && Code.Name.empty() && Code.Description.empty() && Code.Category.empty() && Code.Comment.empty();
    }
    const boost::uuids::uuid& GetSignID() const { return SignID; }
    void SetSignID(const boost::uuids::uuid& id) { SignID = id; }
    void SetSignID(const boost::uuids::uuid* id) { SignID = id ? *id : boost::uuids::uuid(); }

    std::vector<ObjectTextData>& GetTextData() { return TextData; }
    const std::vector<ObjectTextData>& GetTextData() const { return TextData; }
    void AddTextData(const ObjectTextData& t) { TextData.push_back(t); }
    DBRes AddTextData(const char16_t* name, const char16_t* value);
    void ClearTextData() { TextData.clear(); }
    ObjectAttributes& GetAttributes() { return Attributes; }
    const ObjectAttributes& GetAttributes() const { return Attributes; }

    std::vector<MapResource>& GetResources() { return Resources; }
    const std::vector<MapResource>& GetResources() const { return Resources; }
    DBRes AddResource(MapResource& r);
    DBRes RemoveResource(const boost::uuids::uuid& id);
    int GetRawCount() const { return RawCount; }
    int GetPictureCount() const { return PictureCount; }
    int GetMediaCount() const { return MediaCount; }
    int GetReportsCount() const { return ReportsCount; }
    bool HasRawData() const { return RawCount > 0; }
    bool HasPictures() const { return PictureCount > 0; }
    bool HasMedia() const { return MediaCount > 0; }
    bool HasReports() const { return ReportsCount > 0; }

    double GetLength() const { return Length; }
    void SetLength(double v) { Length = v; }
    double GetPerimeter() const { return Length; }
    void SetPerimeter(double v) { Length = v; }
    double GetArea() const { return Area; }
    void SetArea(double v) { Area = v; }
    bool GetClosed() const { return Bit(0); }
    void SetClosed(bool on) { SetBit(0, on); }
    bool GetShowTrajWithoutLines() const { return Bit(1); }
    void SetShowTrajWithoutLines(bool on) { SetBit(1, on); }
    bool GetIsBasePoint() const { return Bit(2); }
    void SetIsBasePoint(bool on) { SetBit(2, on); }
    bool GetIsUnderSuspicionRelativeSolution() const { return Bit(3); }
    void SetIsUnderSuspicionRelativeSolution(bool on) { SetBit(3, on); }
    bool GetIsUnderSuspicionAbsoluteSolution() const { return Bit(4); }
    void SetIsUnderSuspicionAbsoluteSolution(bool on) { SetBit(4, on); }
    bool GetIsProcessingPending() const { return Bit(5); }
    void SetIsProcessingPending(bool on) { SetBit(5, on); }

    // Quiet NaN out of range.
    double GetParam(int i) const;
    // Only the circle's first parameter; else 13.
    DBRes SetParam(int i, double v);
    size_t GetParamsCount() const { return Params.size(); }

    const boost::uuids::uuid& GetLayer() const { return LayerID; }
    void SetLayer(const boost::uuids::uuid& id) { LayerID = id; }
    void SetLayer(const boost::uuids::uuid* id) { LayerID = id ? *id : boost::uuids::uuid(); }

protected:
    friend class FieldMapDB;
    friend struct RecordRowAccess;

    template <class V>
    static bool InRange(int i, const V& v) {
        return i >= 0 && static_cast<size_t>(i) < v.size();
    }
    bool Bit(int b) const { return (ShapeFlags >> b) & 1u; }
    void SetBit(int b, bool on) { on ? ShapeFlags |= (uint64_t{1} << b) : ShapeFlags &= ~(uint64_t{1} << b); }
    void OnChangeID();
    void ReckonResourcesInList(int type);
    // The type's rule row; the all-false row before a type is set.
    const ShapeRule& TypeRow() const { return *typeRow_; }
    void SetFirstParam(double v) { Params.empty() ? Params.push_back(v) : void(Params[0] = v); }

    DBRes LoadFromDB(sqlite3_stmt* statement);
    DBRes SaveToDB(sqlite3_stmt* statement, int* result, bool isNew);

    std::vector<Coords> CoordsList;
    std::u16string Tag;
    ShapeCode Code;
    boost::uuids::uuid SignID{};
    std::vector<ObjectTextData> TextData;
    ObjectAttributes Attributes;
    std::vector<MapResource> Resources;
    int RawCount = 0, PictureCount = 0, MediaCount = 0, ReportsCount = 0;
    double Length = 0.0, Area = 0.0;
    uint64_t ShapeFlags = 0;
    std::vector<double> Params;
    const ShapeRule* typeRow_ = &FieldMapDBTables::Rule(-1);
    boost::uuids::uuid LayerID{};
};

class MAPVAULT_API Shape : public SimpleShape {
public:
    Shape() { SimpleShape::SetObjectType(static_cast<dbschema::EMapObjectType>(18)); }
    explicit Shape(int type) { SimpleShape::SetObjectType(static_cast<dbschema::EMapObjectType>(type)); }
    void Reset() override;

    std::vector<OrderedObject>& GetObjectsList() { return Objects; }
    const std::vector<OrderedObject>& GetObjectsList() const { return Objects; }
    DBRes AddObject(const boost::uuids::uuid& id, int type, int position);
    DBRes AddObject(const OrderedObject& o) { return AddObject(o.ObjID, o.OType, o.Num); }
    const boost::uuids::uuid* GetCentre() const;
    DBRes SetCentre(const boost::uuids::uuid* id);
    DBRes SetCentre(const MapObjectBase* object);
    double GetRadius() const;
    DBRes SetRadius(double r);

    const TwoCoords* GetBoudingRect() const { return &Bounds; }
    void SetBoundingRect(const TwoCoords& b) { Bounds = b; }
    void SetBoundingRect(const TwoCoords* b) { Bounds = b ? *b : TwoCoords(); }
    double GetBoundX1() const { return Bounds.X1; }
    void SetBoundX1(double v) { Bounds.X1 = v; }
    double GetBoundY1() const { return Bounds.Y1; }
    void SetBounY1(double v) { Bounds.Y1 = v; }
    double GetBoundZ1() const { return Bounds.Z1; }
    void SetBounZ1(double v) { Bounds.Z1 = v; }
    double GetBoundX2() const { return Bounds.X2; }
    void SetBoundX2(double v) { Bounds.X2 = v; }
    double GetBoundY2() const { return Bounds.Y2; }
    void SetBounY2(double v) { Bounds.Y2 = v; }
    double GetBoundZ2() const { return Bounds.Z2; }
    void SetBounZ2(double v) { Bounds.Z2 = v; }

private:
    bool IsCircle() const { return GetObjectType() == 30; }

    std::vector<OrderedObject> Objects;
    TwoCoords Bounds;
};

}  // namespace q7kdatabase
