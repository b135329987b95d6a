// A boundary layer of one polygon type of the reference library: it loads
// the objects whose rings overlap the view (every object of the type for
// views of 30 degrees or more), keeps them in a cache sorted by id, projects
// them with per-ring culling (views under 10 degrees) and drops vertices on
// the same pixel, and draws outlines, or filled polygons for the objects of
// the last search. The search finds objects by an attribute value and gives
// the view to zoom to.
#pragma once

#include "maps/MapLayers.h"
#include "maps/PolyInfo.h"

#include <QPointF>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TXNV_PolyLayerProps : public TXNV_LayerProps {
public:
    using TXNV_LayerProps::TXNV_LayerProps;
    // The defaults of a new layer of the type (border and fill colours by type).
    void SetDefaults(int type);
    // LineColor and RegionBorderColor from the border colour, the fill from the selected colour.
    void ApplyEditor();
    uint32_t BorderColor = 0, SelectedColor = 0;
};

class TQVX_PolyLayers;

struct TPolyRing {
    int32_t PolygonID = 0;
    size_t First = 0;
    double LonMin = 0, LonMax = 0, LatMin = 0, LatMax = 0;
};

class TQVX_PolyObject {
public:
    // Reads the object's rings and vertices.
    TQVX_PolyObject(TQVX_PolyLayers& owner, int type, int32_t id);
    // The object's screen points from the view (culling box valid when on).
    void Project(TQVX_MapSurface& s, bool cull, const TMapExtent& box);

    int32_t ID = 0;
    int Type = 0;
    std::vector<std::pair<double, double>> Vertices;  // latitude, longitude
    std::vector<TPolyRing> Rings;
    std::vector<QPointF> ScreenPoints;
    std::vector<int> RingStarts;
    bool InView = false;
    bool Found = false;
    TQVX_PolyLayers& Owner;
};

class TQVX_PolyLayers : public TQVX_MapLayer {
public:
    TQVX_PolyLayers(TXNV_Database& param, int type);

    std::string Name() const override { return name_; }
    TXNV_LayerProps* Style() const override { return style_.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::Special; }
    uint8_t Kind() const override { return 4; }
    int SubKind() const override { return PolyType; }
    void UpdateScreenPositions(TQVX_MapSurface& s) override;
    void Draw(TQVX_MapSurface& s, const QRect& clip, QImage& bmp, bool overlay) override;
    void ClearSelection() override { FoundIDs.clear(); }
    TExtent3D GetExtent() const override { return {}; }

    // The view extent the cache is brought up to date for (the screen update's first steps).
    void UpdateCache(const TMapExtent& view);
    // The distinct values of search field k, Null as empty.
    std::vector<std::string> FindValues(size_t k);
    // Finds the objects whose field k equals the text (bound, never spliced);
    // the view to zoom to around their mean point (invalid when none).
    TMapExtent FindObjects(size_t k, const std::string& text, TQVX_MapCoordSys& plane);

    TXNV_Database& Database() const { return db_; }
    std::vector<std::unique_ptr<TQVX_PolyObject>> ObjectCache;
    TMapExtent LoadedExtent;
    int PolyType = 0;
    std::vector<int32_t> FoundIDs;
    std::vector<std::string> FindFields, FindFormats;
    std::string AttrTable;
    // The number of view queries run (an identical view runs none).
    int ViewQueries = 0;

private:
    void AddObject(int32_t id, int type);
    TXNV_Database& db_;
    std::string name_;
    std::unique_ptr<TXNV_PolyLayerProps> style_;
};

}  // namespace qvx
