// Fans of directions and distances: a fan is a station point of a fan layer
// (Layers.Type 4) from which named rays leave at azimuths (degrees from the
// fan's zero direction, turned by the fan's azimuth correction) for a length
// in metres (1000 m drawn when none was measured). A fan or ray may be snapped
// to a project point (a reference point or a site) and then follows it; a
// snapped ray ends at its point. Fans live in table Objects, rays in DrawFan.
#pragma once

#include "maps/DynamicLayers.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQMV_Fan;
class TQMV_DrawLayers;
class TQVX_Point;
class TUpdateSnapFunList;

// Snap kinds of Objects.ActiveC and DrawFan.ActiveC.
enum : int { kSnapOwnCoord = 8, kSnapReferencePoint = 9, kSnapSite = 10 };

// An angle counts as measured unless it lies strictly between these: a ray
// created without an angle holds kUnmeasuredAngle.
inline constexpr double kUnmeasuredAngle = 2e-10;
bool AngleMeasured(double angle);

class TQMV_Ray : public TQMV_ID {
public:
    TQMV_Ray(TQMV_Fan* fan, TXNV_Database* database);
    ~TQMV_Ray() override;

    // From a DrawFan row; moves the row on.
    void Load(TXNV_Recordset& row);
    // The DrawFan row of the id, edited or appended (the id taken back).
    void Save();
    // Writes the ray's snap kind and target id, then re-reads the snap.
    void SnapTo(int kind, int32_t targetID);
    // Re-reads the snap written by someone else and takes its end.
    void ReloadSnap();
    void RefreshSnap(TUpdateSnapFunList* caller = nullptr);
    void RepaintNode();
    TQMV_Fan* Fan() const;
    // The ray's end: the target's latitude and longitude when snapped, else
    // the geodesic end; false without a visible fan.
    bool EndLatLon(double& lat, double& lon) const;

    bool GetVisible() const override { return Bounds.Valid && Visible; }
    void SetVisible(bool shown) override { Visible = shown && Bounds.Valid; }
    // "name | angle | distance", the distance in the user's length unit.
    void GetName(std::string& out) const override;
    // Parses the tree text; raises "Not correct data" when the angle or the
    // distance is no number (then only the name may have changed).
    void SetName(const std::string& text) override;
    TXNV_LayerProps* GetStyle() const override;
    void Recalculate() override;
    void GetBounds(TExtent3D& e) const override { e = Bounds; }
    void GetSelectedBounds(TExtent3D& e) const override { e = Bounds; }
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override;
    // With a target the ray and its DrawFan row go; the fan frees it.
    void Delete(TQMV_ID* target) override;

    std::string Name;
    double Angle = 0;      // degrees
    double Distance = 0;   // metres, 0 not measured
    int TargetKind = 0;    // DrawFan.ActiveC
    int32_t TargetID = 0;  // DrawFan.SiteID
    TQVX_Point* SnapTarget = nullptr;
    Vec3 TargetPosition{0, 0, 0};
    bool HasTargetPosition = false;
    bool Visible = true;
    bool EndOnScreen = false;
    float StartX = 0, StartY = 0, EndX = 0, EndY = 0;
    TExtent3D Bounds;

private:
    friend class TQMV_Fan;
    void DropSnap();
    static void OnSnapChanged(void* object, TUpdateSnapFunList& list);
    static void OnTargetFreed(void* object, TUpdateSnapFunList& list);
    TUpdateSnapFunList* changedList_ = nullptr;
    TUpdateSnapFunList* freedList_ = nullptr;
};

class TQMV_Fan : public TQMV_DinPoint {
public:
    TQMV_Fan(TQMV_ID* layer, TXNV_Database* database);
    ~TQMV_Fan() override;

    // A new ray with the name and angle (distance 0), written at once.
    TQMV_Ray* AddRay(const std::string& name, double angle);
    // The fan's own row and coordinate and its rays from the database.
    void ReadFan();
    // ReadFan, into its fan layer when not yet there, recalculated.
    void Reload();
    // A copy with its rays as new rows in the same layer.
    TQMV_Fan* Duplicate();
    void SnapTo(int kind, int32_t targetID);
    // Re-reads the snap written by someone else: the position of the kind
    // (own or manual coordinate, reference point, site), its registration
    // and the azimuth correction.
    void ReloadSnap();
    // A position of its own (Earth-centred, metres): the fan's Coords row
    // written or replaced and any snap to a project point dropped.
    void SetPosition(double x, double y, double z);
    void RefreshSnap(TUpdateSnapFunList* caller = nullptr);
    void RepaintNode();
    // The circular mean of (azimuth to target - ray angle) over the rays
    // that end at known points; 0 without a coordinate or such a ray.
    double AzimuthCorrection() const;
    size_t RayCount() const { return Rays.size(); }
    TQMV_Ray* Ray(size_t i) const { return Rays.at(i).get(); }
    // Latitude and longitude of the fan; false without a coordinate.
    bool LatLon(double& lat, double& lon) const;

    void SetVisible(bool shown) override;
    void SetName(const std::string& n) override;
    void Recalculate() override;
    void GetBounds(TExtent3D& e) const override;
    void GetSelectedBounds(TExtent3D& e) const override { GetBounds(e); }
    void LoadFromRecordset(TXNV_Recordset& rs) override;
    // Takes the ray out of the list and frees it.
    void RemoveObject(TQMV_ID* ray) override;
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override;

    int SnapKind = 0;
    int32_t SnapID = 0;
    TQVX_Point* SnapTarget = nullptr;
    double Correction = 0;  // degrees
    std::vector<std::unique_ptr<TQMV_Ray>> Rays;
    // The fans tree repaints the fan's node through this (none by default).
    std::function<void(TQMV_ID&)> OnRepaintNode;

private:
    void ReadPosition();
    void DropSnap();
    static void OnSnapChanged(void* object, TUpdateSnapFunList& list);
    static void OnTargetFreed(void* object, TUpdateSnapFunList& list);
    TUpdateSnapFunList* changedList_ = nullptr;
    TUpdateSnapFunList* freedList_ = nullptr;
};

// A fan layer: a dynamic layer of fans.
class TQMV_DrawLayers : public TQVX_ObjectListNew {
public:
    TQMV_DrawLayers(TQMV_ID* group, TXNV_Database* database, std::string name = {});
    ~TQMV_DrawLayers() override;
    // The fans tree empties itself when the layer it shows goes.
    void Delete(TQMV_ID* target) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    size_t FanCount() const { return Objects.size(); }
    TQMV_Fan* Fan(size_t i) const { return static_cast<TQMV_Fan*>(Objects.at(i).get()); }
    // Told before the layer goes and after a selection by rectangle.
    std::function<void(TQMV_DrawLayers&)> OnDeleting;
    std::function<void(TQMV_DrawLayers&, TQMV_Fan&, TQMV_Ray*)> OnSelected;
    // Told when the layer's memory goes (its group freed with the project):
    // whoever shows it lets it go without touching it again.
    std::function<void()> OnFreed;
};

// Reads the fans of the layer (rows of other object types are skipped).
void LoadFanLayer(TQMV_DrawLayers& layer);
// A new fan without coordinate, written at once.
TQMV_Fan* AddFan(TQMV_DrawLayers& layer, const std::string& name);
void RefreshLayerFans(TQMV_DrawLayers& layer);
// A typed angle (a plain number or degrees, minutes and seconds, with a
// sign or hemisphere letter) in degrees; false when it is none.
bool ParseRayAngle(const std::string& text, double& degrees);
// The next free "Fan" + n of the layer (kind 1) or "Ray" + n of the fan
// (kind 2), n from 0, names compared exactly.
std::string NextFreeFanName(int kind, const TQMV_DrawLayers* layer, const TQMV_Fan* fan);
// Marks every ray of the layer whose name is the ray's (upper case compared).
void MarkRaysNamed(TQMV_DrawLayers& layer, const std::string& name);
// Points where the marked rays of one name (letter case aside) meet: for
// each pair, the ends at their measured distances and the crossing of their
// 1000 m segments at their angles; the mean of those becomes a point of the
// name in the target layer, saved. Returns the points made.
std::vector<TQMV_DinPoint*> CreatePointsWhereRaysMeet(const std::vector<TQMV_DrawLayers*>& fanLayers, TQVX_ObjectListNew& target);
// Forward azimuth (degrees) from one Earth-centred point to another.
double AzimuthBetween(const Vec3& p1, const Vec3& p2);
// The azimuth of the first two points as "0.0000" text; empty for fewer.
std::string AzimuthOfFirstTwoText(const std::vector<Vec3>& points);

}  // namespace qvx
