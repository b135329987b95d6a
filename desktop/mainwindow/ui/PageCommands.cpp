// The page forms docked below the map: the network tables, the field-point
// and points tables, raster registration, height profile, run time and
// the receiver list.
#include "MainForm.h"
#include "ProjectLists.h"
#include "core/DataModule.h"
#include "core/ProgramMessages.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "project/ProjectProperties.h"
#include "NetworkTables.h"
#include "ProjectTables.h"
#include "maps/FieldObjects.h"
#include "coordsys/ExportCoordSys.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "SourceTreeForm.h"
#include "SiteTreeForm.h"
#include "VectorTreeForm.h"
#include "coordsys/YQVCoordSys.h"
#include "ReceiverListForm.h"
#include "HeightProfileForm.h"
#include "RunTimeForm.h"
#include "RasterRegistrationForm.h"
#include "processing/ProcessManager.h"
#include "project/MapServices.h"
#include "project/Vector.h"
#include "PointsTableForm.h"
#include "YQVTableForm.h"

#include <QStatusBar>
#include <QPushButton>
#include <QTabWidget>
#include <QPointer>

#include <algorithm>
#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

void TQVX_MainForm::ShowNetworkTable(int slot) {
    // The links are filled before the slot is looked at, though the edge and loop tables take none
    // of them. The callbacks capture the window and reach VectorTree when they run, not now. Only
    // one case of the switch runs, so each may move the links away; nothing after the switch can
    // use them.
    RProjectTableLinks links;
    links.SelectInVectorTree = [this](const TQVX_Feature* object) { VectorTree->SelectLine(object); };
    links.RefreshVectorTree = [this] { VectorTree->RefreshTree(); };
    links.ExportTrack = [this](RProjectTableLinks::TrackExport kind, int32_t id) { ExportTrack(kind, id); };
    links.ParamDatabase = data_.ParamDatabase.get();
    TQVX_ProcessManager& m = lists_->Manager();
    QWidget* form = nullptr;
    // The slot number chooses the form here and also indexes pageForms_, pageItems_ and the
    // captions, so a renumbering has to be made in all of them. A number without a case, say 9,
    // opens the loop table.
    switch (slot) {
        case 3:
            form = new TQVX_EdgeTableForm(m, pcForms);
            break;
        case 8:
            form = new TQVX_VectorTableForm(m, std::move(links), pcForms);
            break;
        case 10:
            form = new TQVX_SiteTableForm(m, std::move(links), pcForms);
            break;
        case 11:
            form = new TQVX_SolutionTableForm(m, std::move(links), pcForms);
            break;
        default:
            form = new TQVX_LoopTableForm(m, pcForms);
            break;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The slot must be empty when this runs. A form left in it would be forgotten here, and its
    // destroyed handler would later clear the slot of the form that replaced it.
    pageForms_[static_cast<size_t>(slot)] = form;
    DockPageForm(form, PageCaption(static_cast<size_t>(slot)));
    pcForms->setCurrentWidget(form);
    // Closing deletes the form, because of WA_DeleteOnClose, and this handler then empties the
    // slot and unticks the menu item. A page docked by hand needs both halves: without the handler
    // pageForms_ would keep pointing at a deleted form.
    connect(form, &QObject::destroyed, this, [this, slot] {
        pageForms_[static_cast<size_t>(slot)] = nullptr;
        if (QAction* item = pageItems_[static_cast<size_t>(slot)]) item->setChecked(false);
        if (pcForms->count() == 0) pcForms->hide();
        LayoutPanels();
    });
}

// What the field-object tables ask of the window: the parameter database,
// the map's coordinate system and the field model.
void TQVX_MainForm::FieldTableLinks(RProjectTableLinks& links, RYQVTableLinks& yqv) {
    // The database pointer is read once, while the coordinate system and the field model are asked
    // for at each call, so an open table follows a change of either. FieldModel gives null when
    // there is no field layer or it is of another type, so its users have to test it.
    links.ParamDatabase = data_.ParamDatabase.get();
    yqv.MapCoordSys = [this]() -> const TQVX_YQVCoordSys* { return MapDisplayCoordSys(); };
    yqv.FieldModel = [this]() -> TQMV_YQV* { return dynamic_cast<TQMV_YQV*>(lists_->Manager().FieldObjectLayer.get()); };
}

// Gives the page already in slot 12, a new one, or null when no project is open, so a caller has
// to test the result before using it.
TQVX_YQVTableForm* TQVX_MainForm::ShowYQVTable() {
    if (auto* page = qobject_cast<TQVX_YQVTableForm*>(pageForms_[12])) {
        pcForms->setCurrentWidget(page);
        return page;
    }
    if (!ProjectContext().ProjectOpen) return nullptr;
    RProjectTableLinks links;
    RYQVTableLinks yqv;
    FieldTableLinks(links, yqv);
    auto* page = new TQVX_YQVTableForm(lists_->Manager(), std::move(links), std::move(yqv), pcForms);
    page->ShowProperties = [this](TQMV_ID* object) { ShowFieldProperties(object); };
    page->setAttribute(Qt::WA_DeleteOnClose);
    AdoptPageForm(12, page);
    return page;
}

void TQVX_MainForm::ShowPointsTable() {
    if (pageForms_[15]) {
        pcForms->setCurrentWidget(pageForms_[15]);
        return;
    }
    RProjectTableLinks links;
    RYQVTableLinks yqv;
    FieldTableLinks(links, yqv);
    auto* page = new TQVX_PointsTableForm(lists_->Manager(), std::move(links), std::move(yqv), pcForms);
    page->setAttribute(Qt::WA_DeleteOnClose);
    AdoptPageForm(15, page);
}

void TQVX_MainForm::RegisterRasterImage() {
    // The checked state is read as it stands after the click: with the page open, an unticked item
    // means that the user asked to close it, and a ticked one only brings the page forward.
    QAction* item = pageItems_[4];
    if (pageForms_[4]) {
        // A second click closes the registration; its layer stays on the map.
        if (item && !item->isChecked())
            ClosePageForm(4, true);
        else
            pcForms->setCurrentWidget(pageForms_[4]);
        return;
    }
    auto* form = new TQVX_RasterZavaMapFreeForm(map_->Map(), pcForms);
    form->setWindowFlags(Qt::Widget);
    form->setAttribute(Qt::WA_DeleteOnClose);
    // The page works on one picture, so the first of the chosen files is taken; an empty string
    // says that none was chosen.
    form->SelectPicture = [this] {
        const auto files = SelectOpenFileNames("Open",
                                               "Bitmap images (*.bmp);;JPEG images (*.jpg *.jpeg);;PNG images "
                                               "(*.png);;TIFF images (*.tif);;GIF images (*.gif)");
        return files.empty() ? std::string() : files.front();
    };
    // The picture is asked for before docking, so giving up leaves no tab behind. The destroyed
    // handler is connected only in DockRasterPage, which is why the form is deleted and the item
    // unticked by hand here.
    if (!form->OpenPicture()) {
        delete form;
        if (item) item->setChecked(false);
        return;
    }
    DockRasterPage(form);
}

// Puts the registration page to work on a layer that already exists, so OpenPicture is not called.
// A page already in slot 4 is reused and bound to this layer in place of the one it had.
void TQVX_MainForm::CorrectRasterLayer(TQVX_TabFileManager& raster) {
    auto* form = qobject_cast<TQVX_RasterZavaMapFreeForm*>(pageForms_[4]);
    if (!form) {
        form = new TQVX_RasterZavaMapFreeForm(map_->Map(), pcForms);
        form->setWindowFlags(Qt::Widget);
        form->setAttribute(Qt::WA_DeleteOnClose);
        DockRasterPage(form);
    }
    form->ReadoutCoordSys = [this] { return DisplayCoordSys(); };
    // The page's own handlers take the map's clicks while it is bound.
    form->BindLayer(&raster);
    map_->Map().OnRasterClick = [form](int x, int y, Qt::MouseButton b) { form->OnRasterClick(x, y, b); };
    pcForms->setCurrentWidget(form);
}

// Finds the project's own coordinate system behind the map's readout by comparing addresses, so an
// equal copy elsewhere does not count. The result is null when the readout is not an export
// system, when no project is open or when the system is not in the project's list.
TQVX_YQVCoordSys* TQVX_MainForm::DisplayCoordSys() const {
    const auto* shown = dynamic_cast<const TQVX_ExportCoordSys*>(map_ ? map_->Map().ReadoutCoordSys : nullptr);
    if (!shown || !ProjectContext().ProjectOpen) return nullptr;
    for (const auto& system : lists_->Manager().FieldCoordSystems)
        if (system.get() == &shown->System()) return system.get();
    return nullptr;
}

// Both raster commands dock through here, so the slot, the tab, the menu item and the clean-up are
// set up alike for a new picture and for an existing layer.
void TQVX_MainForm::DockRasterPage(TQVX_RasterZavaMapFreeForm* form) {
    QAction* item = pageItems_[4];
    pageForms_[4] = form;
    DockPageForm(form, PageCaption(4));
    pcForms->setCurrentWidget(form);
    if (item) item->setChecked(true);
    connect(form, &QObject::destroyed, this, [this] {
        pageForms_[4] = nullptr;
        if (QAction* a = pageItems_[4]) a->setChecked(false);
        if (pcForms->count() == 0) pcForms->hide();
        LayoutPanels();
    });
    LayoutPanels();
}

// Keeps a single profile page in slot 0 and makes it on first use. A null object only brings the
// page forward and leaves its profile as it is.
void TQVX_MainForm::ShowProfilePage(TQVX_Feature* object) {
    auto* page = qobject_cast<TQVX_HeightProfileForm*>(pageForms_[0]);
    if (!page) {
        page = new TQVX_HeightProfileForm(lists_->Manager(), pcForms);
        page->setWindowFlags(Qt::Widget);
        page->setAttribute(Qt::WA_DeleteOnClose);
        // The selected rows show on the map as its marked track.
        // The page may close while the main window goes: it reaches the map only while the map is there.
        page->TrackChanged = [map =
                                  QPointer<TQVX_MapFreeForm>(&map_->Map())](const std::vector<std::pair<double, double>>& track) {
            if (!map) return;
            map->MarkedPoints = track;
            map->Redraw();
        };
        page->ObjectsChanged = [this] {
            SourceTree->RefreshTree();
            SiteTree->RefreshTree();
            VectorTree->RefreshTree();
            RefreshMap(true);
        };
        {
            QPointer<TQVX_MapFreeForm> map(&map_->Map());
            // The links hold the map through a QPointer, which turns null when the map is deleted.
            // The two conversions then return false without touching their output arguments, so
            // the coordinates count only when the result is true.
            page->MapLink.GeoToScreen = [map](double lat, double lon, double& x, double& y) {
                return map && map->GeoToScreen(lat, lon, x, y);
            };
            page->MapLink.ScreenToGeo = [map](double x, double y, double& lat, double& lon) {
                return map && map->ScreenToGeo(x, y, lat, lon);
            };
            page->MapLink.ZoomToTrackSelection = [map] {
                if (map) map->ZoomToMarkedPoints();
            };
            page->MapLink.Redraw = [map] {
                if (map) map->Redraw();
            };
            page->MapLink.Long360 = [map] { return map && map->Long360; };
            page->MapLink.ZoomTo = [map](double west, double east, double south, double north) {
                if (map) map->SetGeoExtent({true, false, west, east, south, north});
            };
            // Clicks and rectangles of the select tools go to the page too; a
            // click then selects the rows of the stops selected on the map.
            QPointer<TQVX_HeightProfileForm> shown(page);
            // ProfileHooks has one callback for each event, so the map serves one profile page at
            // a time. The callbacks hold the page weakly and do nothing once it is gone.
            map->ProfileHooks.Point = [shown](bool remove, bool add, double lat, double lon) {
                if (!shown) return;
                shown->SelectAtMapPoint(remove, add, lat, lon);
                shown->SelectStopRowsInProfile();
            };
            map->ProfileHooks.Area = [shown](bool remove, bool add, double lat1, double lon1, double lat2, double lon2) {
                if (shown) shown->SelectInMapArea(remove, add, lat1, lon1, lat2, lon2);
            };
            map->ProfileHooks.Menu = [shown](QMenu& menu) {
                if (shown) shown->AddProfileMenuToMapMenu(menu);
            };
        }
        pageForms_[0] = page;
        DockPageForm(page, PageCaption(0));
        if (QAction* item = pageItems_[0]) item->setChecked(true);
        // The marked track and the hooks were set for this page and have to go with it. The panel
        // is held weakly, so the map is left alone when it was deleted first.
        connect(page, &QObject::destroyed, this, [this, map = QPointer<TQVX_MapPanel>(map_)] {
            pageForms_[0] = nullptr;
            if (map) {
                map->Map().MarkedPoints.clear();
                map->Map().ProfileHooks = {};
            }
            if (QAction* item = pageItems_[0]) item->setChecked(false);
            if (pcForms->count() == 0) pcForms->hide();
            LayoutPanels();
        });
        LayoutPanels();
    }
    pcForms->show();
    pcForms->setCurrentWidget(page);
    if (object) page->SetProfileObject(object);
}

// Opens a new page at each call, so slot 2 has to be empty. Closing a page clears both the slot
// and the tree's callback, whichever page they serve by then.
void TQVX_MainForm::ShowRunTimePage() {
    auto* page = new TQVX_RunTimeForm(lists_->Manager(), pcForms);
    page->setWindowFlags(Qt::Widget);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->SetLine(VectorTree->SelectedLine());
    // SetLine above gives the page the line selected now; this callback passes on the later
    // selections. LineSelected holds one callback, so assigning it replaces any earlier one.
    VectorTree->LineSelected = [page = QPointer<TQVX_RunTimeForm>(page)](TQVX_Vector* v) {
        if (page) page->SetLine(v);
    };
    pageForms_[2] = page;
    DockPageForm(page, PageCaption(2));
    pcForms->setCurrentWidget(page);
    connect(page, &QObject::destroyed, this, [this] {
        pageForms_[2] = nullptr;
        VectorTree->LineSelected = nullptr;
        if (QAction* item = pageItems_[2]) item->setChecked(false);
        if (pcForms->count() == 0) pcForms->hide();
        LayoutPanels();
    });
}

// Slot 5 has to be empty here too, for the same reason as in the other pages that are made anew at
// each call.
void TQVX_MainForm::ShowReceiverList() {
    auto* list = new TQVX_ReceiverListForm(lists_->Manager(), pcForms);
    list->setAttribute(Qt::WA_DeleteOnClose);
    list->VectorsChanged = [this] {
        VectorTree->RefreshTree();
        RefreshMap(true);
    };
    pageForms_[5] = list;
    DockPageForm(list, PageCaption(5));
    pcForms->setCurrentWidget(list);
    // The page tells the window it is gone, so the tab and the item follow.
    connect(list, &QObject::destroyed, this, [this] {
        pageForms_[5] = nullptr;
        if (QAction* item = pageItems_[5]) item->setChecked(false);
        if (pcForms->count() == 0) pcForms->hide();
        LayoutPanels();
    });
}

}  // namespace qvx
