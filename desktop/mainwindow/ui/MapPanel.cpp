#include "MapPanel.h"

#include "MainMapLink.h"
#include "MainMapWindow.h"
#include "MapFreeForm.h"
#include "ProjectLists.h"

#include "maps/DinLayers.h"
#include "maps/FieldObjects.h"

#include <QVBoxLayout>

namespace qvx {

TQVX_MapPanel::TQVX_MapPanel(QWidget* parent, std::function<QAction*(const char*)> action)
    : QWidget(parent), action_(std::move(action)) {
    setObjectName("MapPanel");
    setMinimumSize(200, 150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    map_ = new TQVX_MapFreeForm(this, nullptr);
    map_->setWindowFlags(Qt::Widget);
    layout->addWidget(map_);
    TQVX_MapParentForm::SetMainMap(map_);
    // Grid coverage reads the files' descriptions through the coordinate library.
    TSpecialLayerServices& s = SpecialLayerServices();
    if (!s.FileBounds) s.FileBounds = GridFileBoundsFromLibrary;
}

TQVX_MapPanel::~TQVX_MapPanel() {
    // The layer group draws in this window and uses its selection list.
    if (link_) {
        if (TQMV_DinLayers* group = link_->Group()) group->SetMap(nullptr);
        if (TQMV_YQV* field = link_->FieldObjects()) field->SetSelectionList(nullptr), field->Map = nullptr;
    }
    if (TQVX_MapParentForm::MainMap() == map_) TQVX_MapParentForm::SetMainMap(nullptr);
}

void TQVX_MapPanel::SetLists(TQVX_ProjectLists* lists, const TQVX_MapCoordSys* projection) {
    map_->SetProjection(projection);
    // The layer group may have been made anew with the lists' last load: the
    // window lets the old one go and builds its project layers again.
    if (link_) {
        if (TQMV_DinLayers* group = link_->Group()) group->SetMap(nullptr);
        if (TQMV_YQV* field = link_->FieldObjects()) field->SetSelectionList(nullptr), field->Map = nullptr;
    }
    map_->FieldSelection.Clear();
    if (lists != lists_) {
        if (lists_) map_->ProjectClosed();
        map_->ClearLayers();
        lists_ = lists;
        link_ = lists ? std::make_unique<TQVX_MainMapLink>(*lists, action_) : nullptr;
        map_->Manager = link_.get();
        map_->MainWindow = link_.get();
        if (lists) map_->ProjectOpened();
    }
    if (lists) {
        if (TQMV_DinLayers* group = link_->Group()) group->SetMap(map_);
        // The active layer is found again by its name among the new layers; the Site list at first.
        TQVX_MapLayer* active = map_->ActiveLayer;
        const std::string name = active && map_->GetLayerList().IndexOf(active) >= 0 ? active->Name() : std::string();
        map_->BuildProjectLayers();
        TQVX_MapLayer* keep = nullptr;
        for (TQVX_MapLayer* l : map_->GetLayerList().Items())
            if (!name.empty() && l->Name() == name) keep = l;
        for (TQVX_MapLayer* l : map_->GetLayerList().Items())
            if (auto* p = dynamic_cast<TQVX_ProjectListLayer*>(l); !keep && p && p->ListKind() == 0) keep = l;
        map_->SetActiveLayer(keep);
        map_->BuildActiveLayerMenu();
    }
    ZoomToAll();
}

void TQVX_MapPanel::ZoomToAll() {
    if (lists_) {
        const TMapExtent e = ProjectMapExtent(*lists_);
        if (e.Valid) map_->ZoomWithMargin(e);
    }
    Refresh();
}

void TQVX_MapPanel::Refresh() { map_->Redraw(); }

void TQVX_MapPanel::SetTool(uint16_t code) { map_->SetTool(code); }

}  // namespace qvx
