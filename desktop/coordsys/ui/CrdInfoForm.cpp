/*
 * Collects picked points in one reusable window, both as numbered text lines and as objects in a
 * temporary layer. The map and project are reached through the callbacks of a shared link, each
 * tested before it is called, so an unset one is skipped or treated as null. A pick creates the
 * layer on demand, passes through the map's coordinate system and is appended to layer and text.
 * Saving hands the layer to the project's set, while closing merely hides the window.
 */
#include "CrdInfoForm.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/ResStrings.h"

#include "maps/DinLayers.h"
#include "maps/DynamicLayers.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

TfrmCrdInfo* g_clipboard = nullptr;

}  // namespace

// The static local is built on the first call and returned by reference, so callbacks assigned
// through it stay in force for later windows.
TfrmCrdInfo::Link& TfrmCrdInfo::MapLink() {
    static Link link;
    return link;
}

TfrmCrdInfo* TfrmCrdInfo::Instance() { return g_clipboard; }

// The owner counts only when the window is created; later calls raise the existing one and ignore
// the argument.
TfrmCrdInfo* TfrmCrdInfo::ShowCoordinatesClipboard(QWidget* owner) {
    if (!g_clipboard) g_clipboard = new TfrmCrdInfo(owner);
    g_clipboard->tbSavePoint->setVisible(true);
    g_clipboard->show();
    g_clipboard->raise();
    return g_clipboard;
}

TfrmCrdInfo::TfrmCrdInfo(QWidget* owner) : TQVX_WinMenu_Form(owner) {
    setObjectName("frmCrdInfo");
    setWindowTitle("Coordinates clipboard");
    resize(420, 260);
    if (owner) setWindowFlag(Qt::Tool, true);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    bar->setObjectName("TntToolBar1");
    TntToolButton1 = bar->addAction("Clear");
    TntToolButton1->setObjectName("TntToolButton1");
    TntToolButton1->setToolTip("Clear");
    tbSavePoint = bar->addAction("Save to New Layer");
    tbSavePoint->setObjectName("tbSavePoint");
    tbSavePoint->setToolTip("Save to New Layer");
    tbSavePoint->setEnabled(false);
    l->addWidget(bar);
    TntMemo1 = new QPlainTextEdit(this);
    TntMemo1->setObjectName("TntMemo1");
    TntMemo1->setReadOnly(true);
    l->addWidget(TntMemo1, 1);
    connect(TntToolButton1, &QAction::triggered, this, [this] { ClearPoints(); });
    connect(tbSavePoint, &QAction::triggered, this, [this] { SaveToNewLayer(); });
    FormCreated();
}

TfrmCrdInfo::~TfrmCrdInfo() {
    // Clearing the pointer lets the next show request build a new window instead of using a
    // destroyed one.
    if (g_clipboard == this) g_clipboard = nullptr;
    layer_.reset();
    if (MapLink().Redraw) MapLink().Redraw();
}

// The group and database are looked up only when a layer is made, and either may be null.
void TfrmCrdInfo::EnsureLayer() {
    if (layer_) return;
    const Link& link = MapLink();
    TQMV_DinLayers* group = link.DinLayers ? link.DinLayers() : nullptr;
    TXNV_Database* db = link.ProjectDatabase ? link.ProjectDatabase() : nullptr;
    layer_ = std::make_unique<TQVX_ObjectListNew>(group, db);
}

// Takes longitude first, whereas FromBLH takes latitude first. Without a map system nothing is
// added.
void TfrmCrdInfo::AddPoint(double longitude, double latitude) {
    EnsureLayer();
    tbSavePoint->setEnabled(true);
    const TQVX_YQVCoordSys* cs = MapLink().MapCoordSys ? MapLink().MapCoordSys() : nullptr;
    if (!cs) return;
    double a = NAN, b = NAN, c = NAN;
    cs->FromBLH(latitude, longitude, 0, a, b, c);
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) throw ExceptionQVX("Can't convert coordinates");
    if (!cs->IsECEF()) c = 0;
    const auto texts = cs->FormatCoordinates(a, b, c, true, "0.0000");
    double x = NAN, y = NAN, z = NAN;
    // Converted back after the height was zeroed, so the stored point matches the printed one.
    cs->ToXYZ(a, b, c, x, y, z);
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) throw ExceptionQVX("Can't convert coordinates");
    // Numbers follow the layer's object count: with two objects present, the next point is "3".
    const std::string number = std::to_string(layer_->Objects.size() + 1);
    layer_->AddPoint(number, x, y, z, true);
    TntMemo1->appendPlainText(QString::fromStdString(number + "," + texts[0] + "," + texts[1] + "," + texts[2]));
    if (MapLink().Redraw) MapLink().Redraw();
}

void TfrmCrdInfo::ClearPoints() {
    if (layer_) layer_->Clear();
    TntMemo1->clear();
    if (MapLink().Redraw) MapLink().Redraw();
}

// Counts up from 0 to the first free name: if the suffixes 0 and 1 are taken, it returns the base
// with 2. A null group yields suffix 0.
std::string TfrmCrdInfo::NewLayerName(const TQMV_DinLayers* group) {
    const std::string base = GetStr(706);
    for (int n = 0;; ++n) {
        const std::string name = base + std::to_string(n);
        if (!group || !group->FindLayer(name)) return name;
    }
}

void TfrmCrdInfo::SaveToNewLayer() {
    if (!layer_) return;
    const Link& link = MapLink();
    TQMV_DinLayers* group = link.DinLayers ? link.DinLayers() : nullptr;
    if (!group) throw ExceptionQVX("No project is open");
    layer_->Name = NewLayerName(group);
    layer_->WriteLayer();
    layer_->SaveObjects();
    layer_->Recalculate();
    // The layer belongs to the project's set from now on; the next pick starts a new one.
    group->AddLayer(std::move(layer_), true);
    TntMemo1->clear();
    tbSavePoint->setEnabled(false);
    if (link.RefreshLayerTree) link.RefreshLayerTree();
    if (link.Redraw) link.Redraw();
}

void TfrmCrdInfo::closeEvent(QCloseEvent* e) {
    // Closing only hides; the picked points stay until cleared or saved.
    if (layer_) layer_->SetVisible(false);
    if (MapLink().Redraw) MapLink().Redraw();
    if (MapLink().Closed) MapLink().Closed();
    // Refusing the event and hiding by hand keeps the window and its text for the next show.
    e->ignore();
    hide();
}

}  // namespace qvx
