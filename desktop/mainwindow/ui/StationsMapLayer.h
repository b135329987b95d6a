// The reference stations of a site system on the main map: the layer of
// kind 2 that follows the view, and the items it adds to the map's two
// selection menus (the selected stations together, and each station).
#pragma once

#include "maps/MapLayers.h"
#include "receivers/StationsLayer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace qvx {

class TQVX_ESMapLayer : public TQVX_MapLayer {
public:
    explicit TQVX_ESMapLayer(std::unique_ptr<TQVX_ESLayer> stations);
    ~TQVX_ESMapLayer() override;

    std::string Name() const override { return Stations->Caption(); }
    TXNV_LayerProps* Style() const override { return Stations->Style.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::ExternalStations; }
    uint8_t Kind() const override { return TQVX_ESLayer::kMapLayerKind; }
    int SubKind() const override { return Stations->SysID; }
    // The stations of the view's frame are read again when the view moved.
    void UpdateScreenPositions(TQVX_MapSurface& s) override;
    void Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) override;
    void DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) override;
    bool SelectInRect(TQVX_MapSurface&, const QRect& r, bool shift, bool ctrl) override;
    void ClearSelection() override { Stations->ClearStationSelection(); }
    // None: the layer never counts when the map is zoomed to all layers.
    TExtent3D GetExtent() const override { return {}; }
    void ViewChanged(TQVX_MapSurface& s) override;
    // The stations read again for the next view.
    void Invalidate() { shown_ = {}; }

    // "<system> stations(n)" with "Load" and "Make fiducial points" for the
    // selected stations; nothing while the layer is hidden or none is selected.
    void AddSelectionMenu(QMenu& menu);
    // One item a selected station with its own commands.
    void AddStationMenus(QMenu& menu);

    std::unique_ptr<TQVX_ESLayer> Stations;
    // The days (since the GPS epoch) on which the project's record sets begin or end.
    std::function<std::vector<int>()> ProjectDays;
    // Downloads for stations: a day, or 0 for a date the user chooses.
    std::function<void(TQVX_ESMapLayer& layer, const std::vector<int32_t>& stationIds, int day)> LoadByDate;
    std::function<void(const std::vector<int32_t>& stationIds)> MakeReferencePoints;
    // A station's information page: in the desktop's own handler (external)
    // or the program's browser window with the title.
    std::function<void(const std::string& link, const std::string& title, bool external)> OpenInformation;
    std::function<void(const std::string&)> ShowError;

private:
    void FillLoadMenu(QMenu& load, const std::vector<int32_t>& ids, const std::vector<int>& days);
    void Refresh(const TQVX_MapSurface& s);
    TMapExtent shown_;
};

// The day's caption in the menus: its date.
std::string StationDayCaption(int day);

}  // namespace qvx
