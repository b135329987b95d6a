// A map layer with the project objects of one kind: it owns them, finds
// them by id, runs the map's passes (screen positions, drawing, labels,
// selection, bounds) with the right style, draws a segment that another
// layer or an earlier object already shows only once, and exports the layer
// to MapInfo TAB/MIF, shapefiles, DXF and GIS text. Duplicate segments are
// found through a hash of their end points, so a pass stays linear.
#pragma once

#include "project/Feature.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ObjectList : public TQVX_Layer {
public:
    // A kind layer: table, name column and the style named after the table.
    static std::unique_ptr<TQVX_ObjectList> CreateForKind(int kind, TXNV_Database* paramDatabase);
    static std::unique_ptr<TQVX_ObjectList> CreateForExchange(TXNV_Database* paramDatabase);
    // A named layer kept in table Layers of the project (kind 9, or 0 for
    // "ExternalStations" and 2 for "ReferenceProgram").
    static std::unique_ptr<TQVX_ObjectList> CreateNamed(const std::string& name, TXNV_Database& projectDatabase,
                                                        TXNV_Database* paramDatabase);
    TQVX_ObjectList() = default;
    ~TQVX_ObjectList() override;

    std::string GetName() const override;
    void Clear();
    int AddFeature(std::unique_ptr<TQVX_Feature> object);
    void DeleteFeature(TQVX_Feature* object);
    int Count() const { return static_cast<int>(objects_.size()); }
    TQVX_Feature* Items(int index) const;
    int IndexOf(const TQVX_Feature* object) const;
    TQVX_Feature* FindByID(int32_t id) const;
    void SortByID();
    // A stable sort by a three-way comparison (negative: a before b).
    void Sort(const std::function<int(const TQVX_Feature*, const TQVX_Feature*)>& compare);
    void RedrawFeature(TQVX_Feature* object);
    void RedrawAll(bool hidden);
    bool DeselectAll(TQVX_Feature* except);

    // The map's passes.
    void CalcScreenPositions(const TQVX_MapView& map);
    void DrawPass(const QRect& view, QPainter& p, bool selectedOnly);
    void LabelPass(QPainter& p, bool selectedOnly);
    bool SelectInRect(const QRect& r, bool deselect, bool keep);
    TBounds GetBounds() const;
    TBounds SelectedBounds() const;
    // Selected sites, stops, reference points, record sets and positions into the GIS object tables.
    void CopySelectedToGISLayer(int32_t layerID, const std::function<void(int32_t, const TGUID&)>& link = {});
    // The style an object is drawn with.
    const TXNV_LayerProps& StyleFor(const TQVX_Feature& object, bool drawing) const;

    // Exports; a folder that is missing or not writable raises with its path
    // and leaves no file behind.
    // MapInfo tables in the system (geographic WGS 84 when null): plane
    // values in its own unit with the system's CoordSys clause (NonEarth for
    // a system PROJ does not know), as the shapefiles take them.
    void ExportMITAB(const std::string& folder, const std::string& format, const TQVX_DisplayCoordSys* system = nullptr);
    // Shapefiles in the system (geographic WGS 84 longitude, latitude and
    // height when null): plane values and heights in its own unit, first
    // and second axes swapped with toggleXY, negated with inverse; texts in
    // UTF-8 named by the .cpg, the system in the .prj (none for swapped or
    // negated axes or a system without an identity).
    void ExportShape(const std::string& folder, const std::string& projectName, const TQVX_DisplayCoordSys* system = nullptr,
                     bool toggleXY = false, bool inverse = false);
    void ExportAllToDXF(TQVX_DxfExporter& e);
    void ExportGISText(TQVX_GisTextExporter& e, const std::vector<TQVX_Feature*>* objects);
    std::string SortedIDText(const std::vector<TQVX_Feature*>* objects) const;
    void DefaultStyle(const std::string& fontName);
    // After the user changed the list's style: each label made again by it,
    // and the style kept where it was read from (the user's style of lists
    // of this kind, or the project's own for a named list).
    void StyleChanged();

    TXNV_Database* ObjectsDatabase = nullptr;
    TXNV_Database* ParamDatabase = nullptr;
    uint8_t Kind = 9;
    std::string KindTable;
    std::string NameColumn;
    std::string DisplayName;

private:
    // Whether the object at index a repeats a segment drawn before it.
    class SegmentIndex;
    // The segments of the lower segment layers (none for other kinds).
    std::unique_ptr<SegmentIndex> BuildLowerSegments(bool labelPass, bool selectedOnly) const;
    // Whether a static segment repeats one before it; records it otherwise.
    bool RepeatsSegment(SegmentIndex* index, const TQVX_Feature& object) const;
    bool Counts(const TQVX_Feature& f, bool selectedOnly) const { return !selectedOnly || f.Selected; }

    std::vector<std::unique_ptr<TQVX_Feature>> objects_;
};

}  // namespace qvx
