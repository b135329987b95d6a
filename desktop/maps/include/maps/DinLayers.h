// The one group of the open project's dynamic layers: loading them, finding
// them by name, copying objects between them and exporting any set of their
// objects to MapInfo, shapefiles, DXF, KML, the project exchange document and
// text. It is also the processing manager's dynamic-layer group, so it is a
// TQVX_Layer as well.
#pragma once

#include "maps/DynamicLayers.h"
#include "maps/Exports.h"
#include "maps/Styles.h"
#include "utils/Progress.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;
class TQMV_DrawLayers;
class TQMV_NMEALayers;
class TNmeaReceiverLink;

// The progress window of a long load: shown with a caption, Cancel enabled
// or not, it gives the report the load drives it with, and it closes when
// the last copy of that report is gone (so on every way out of the load).
// The program installs its progress window; none by default.
using LoadProgressWindow = std::function<progress::Report(const std::string& caption, bool cancelEnabled)>;
void SetLoadProgress(LoadProgressWindow window);
// The installed window's report for a load under that caption; an empty
// report when none is installed.
progress::Report ShowLoadProgress(const std::string& caption, bool cancelEnabled);

// The style dialog of the dynamic objects: caption, mode, the working style,
// the style parts shown and the "Use Layer Style" box; true on OK. The
// program installs its dialog; without one editing changes nothing.
class TLayerStyleDialog {
public:
    virtual ~TLayerStyleDialog() = default;
    virtual bool Execute(const std::string& caption, int mode, TXNV_LayerProps& working, const AEEqualType& parts,
                         bool& useLayerStyle) = 0;
};
void SetLayerStyleDialog(TLayerStyleDialog* dialog);
TLayerStyleDialog* LayerStyleDialog();

// A menu entry the map window shows: caption, picture index, the object it
// acts on, its sub-entries and what it does (empty for a submenu).
struct TMapMenuItem {
    std::string Caption;
    int ImageIndex = -1;
    TQMV_ID* Tag = nullptr;
    std::vector<TMapMenuItem> Items;
    std::function<void()> Action;
};

class TQMV_DinLayers : public TQMV_ID, public TQVX_Layer {
public:
    explicit TQMV_DinLayers(TXNV_Database* database);
    ~TQMV_DinLayers() override;

    // Every layer of the project but the field-device ones (Type 2).
    void LoadLayers();
    TQVX_ObjectListNew* AddLayer(std::unique_ptr<TQVX_ObjectListNew> layer, bool recalculate);
    // The layer of that name, made, written to Layers and appended when
    // there is none; its objects cleared when asked.
    TQVX_ObjectListNew* GetLayer(const std::string& name, bool clear);
    // The first layer of that name (exact comparison) or null.
    TQVX_ObjectListNew* FindLayer(const std::string& name) const;
    // The same among the fan layers only; a missing fan layer is made,
    // written and appended even when a plain layer has the name.
    TQMV_DrawLayers* GetDrawLayer(const std::string& name, bool clear);
    TQMV_DrawLayers* FindDrawLayer(const std::string& name) const;
    // Every fan and ray re-reads its snap position.
    void RefreshFans();
    // The NMEA layer of that name, made for the receiver, written and
    // appended when there is none.
    TQMV_NMEALayers* GetNMEALayer(const std::string& name, const std::string& receiver, bool clear);
    // Stops every receiving NMEA layer of the receiver.
    void StopNMEAReceiver(const std::string& receiver);
    // The program's NMEA receiver, made on first use (null without one).
    TNmeaReceiverLink* NmeaReceiver();
    TNmeaReceiverLink* ExistingNmeaReceiver() const { return nmeaReceiver_.get(); }
    // Message 20011: every receiving NMEA layer of the stream polls.
    void NmeaPositionsStored(int32_t streamID);
    // Finds or appends the Layers row of the name and type; its LayerID.
    int32_t WriteLayerRecord(const std::string& name, int type, int number);
    // Deletes every layer with its rows, or only the layers without objects.
    void DeleteLayers(bool all);
    size_t LayerCount() const { return layers_.size(); }
    TQVX_ObjectListNew* Layer(size_t i) const { return layers_.at(i).get(); }

    // The map window the layers draw in and whose selection list they use;
    // a window that goes before the group sets null first.
    void SetMap(TQVX_MapWindow* map);
    TQVX_MapWindow* Map() const { return map_; }

    // The map window's menus: one entry "name (n)" for every shown layer
    // with selected objects, and one entry an object of the selection list
    // (at most 52).
    std::vector<TMapMenuItem> LayerSelectionMenus();
    std::vector<TMapMenuItem> SelectionMenu();

    // Exports of a set of objects (the list's; every dynamic object when the
    // list is null). Each raises naming the file it cannot write.
    void ExportSelectionMapInfo(const std::string& pathWithoutExtension, const std::string& format, bool addSystemInfo,
                                const TQVX_DisplayCoordSys* system, const TQMV_IDList* list);
    void ExportSelectionShape(bool inverse, bool toggleXY, const TQVX_DisplayCoordSys* system, const TQMV_IDList* list,
                              const std::string& base);
    void ExportSelectionDXF(bool inverse, bool toggleXY, const TQMV_IDList* list, const TQVX_DisplayCoordSys* system,
                            const std::string& path, double printScale = 0);
    // The same with chosen options (ChooseDXFParams); the text scale comes
    // from the print scale.
    void ExportSelectionDXF(RDXFParams& p, const TQMV_IDList* list, const std::string& path, double printScale = 0);
    // The KML document of the set with the styles its placemarks use.
    void ExportSelectionKML(const std::string& path, const TQMV_IDList* list);
    // The placemarks of the set into a KML document being written (all
    // layers, each a folder, when the list is null).
    void ExportKML(std::vector<std::string>& lines, const TQMV_IDList* list);
    void ExportSelectionYQV(const std::string& path, const TQMV_IDList* list);
    // Coordinate text by the template (kind 3), or counter, coordinates and name without one.
    void ExportSelectionText(const std::string& path, const TQMV_IDList* list, const TQVX_DisplayCoordSys* system = nullptr,
                             const TQVX_CoordTemplate* tmpl = nullptr);
    // The style dialog for the map window's selection list (null source),
    // a layer (all its objects) or one object; on OK the objects' LayerStyle
    // and styles are stored (shared rows for the parts that changed) and
    // their labels rebuilt.
    void EditStyle(TQMV_ID* source);

    // Adds each field of the objects' Objects rows as a named attribute
    // (Comment as "GeodeticType", CommentData as "DataDictionary", State as
    // "SolutionType"), read in pieces of ids beside the sorted list.
    void AttachExportAttributes(const std::vector<std::string>& fields, std::vector<TQMV_ID*>& objects);

    // TQVX_Layer
    std::string GetName() const override { return "Dynamic Layers"; }

    // TQMV_ID
    void GetName(std::string& out) const override { out = "Dynamic Layers"; }
    void Recalculate() override;
    void RemoveObject(TQMV_ID* layer) override;
    void DeleteSelected() override;
    void ExportSelected(TSaveContext& ctx) override;
    void Export(TSaveContext& ctx) override;
    void UpdateScreenPosition(TQVX_MapWindow& map) override;
    void GetSelectedBounds(TExtent3D& e) const override;
    void GetBounds(TExtent3D& e) const override { e = Bounds; }
    bool GetVisible() const override { return Bounds.Valid; }
    void Draw(const QRect& clip, QImage& bmp, bool inverted) override;
    void DrawLabels(QImage& bmp, bool inverted) override;
    bool SelectInRect(TQMV_IDList* list, const QRect& r, bool deselect, bool keep) override;
    void SetSelected(bool s) override;
    void CollectObjects(TQMV_IDList& objects, TQMV_IDList* containers) override;
    void FindNearest(TSnapResult& snap, double& best, double lon, double lat, double tolerance) override;
    void ExportMapInfo(RTABHandls& h) override;
    void ExportShape(RSHPHandls& h) override;
    void ExportDXF(RDXFParams& p) override;
    void ExportText(RTXTFile& f) override;
    void ExportKML(std::vector<std::string>& lines) override;
    void ExportProjectXml(std::string& out, int depth) override;

    TExtent3D Bounds;

private:
    // The objects of a list (every layer's objects when null), sorted by id.
    std::vector<TQMV_ID*> Gather(const TQMV_IDList* list) const;
    std::vector<std::unique_ptr<TQVX_ObjectListNew>> layers_;
    TQVX_MapWindow* map_ = nullptr;
    std::unique_ptr<TNmeaReceiverLink> nmeaReceiver_;
    // Shared styles made by the style dialog when no style pool is installed.
    std::vector<std::unique_ptr<TXNV_LayerProps>> styles_;
};

// The processing manager's style pool: styles by StyleID through its cache,
// the default object style from its field-object list.
class TManagerStylePool : public TStylePool {
public:
    explicit TManagerStylePool(TQVX_ProcessManager& manager) : manager_(manager) {}
    TXNV_LayerProps* LayerPropsByID(int32_t styleID) override;
    const TXNV_LayerProps* DefaultStyle() const override;

private:
    TQVX_ProcessManager& manager_;
};

// Installs the manager's style pool for the dynamic layers and has the
// manager make and load this group when a project opens.
void InstallDinLayers(TQVX_ProcessManager& manager);

}  // namespace qvx
