/*
 * Looks up the polygon objects under a geographic point and builds a borderless popup from them,
 * and runs the search of a boundary layer through a modal dialog. ShowInfoPopup takes the finished
 * widget from BuildInfoPopup and adds only placement and display. On the search side,
 * FindInBoundaryLayer calls FindObjects, which reads the dialog's two combo boxes after OK and
 * returns an extent; the map moves only when that extent is valid. The chosen field travels as a
 * combo box index, so the items must stay in the order of the layer's FindFields.
 */
#include "PolyInfoWindows.h"

#include "AdvancedMapForm.h"
#include "FormHelpers.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qvx {
using namespace formhelpers;

std::unique_ptr<QWidget> BuildInfoPopup(TXNV_Database& param, double lon, double lat) {
    const std::vector<TQVX_PolyInfoObject> objects = PolyInfoObjectsAt(param, lon, lat);
    if (objects.empty()) return nullptr;
    auto window = std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    window->setObjectName("PolyInfoWindow");
    window->setFixedWidth(250);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(2);
    int boxes = 0;
    for (const TQVX_PolyInfoObject& o : objects) {
        // Objects without a row get no box, so a non-empty list can still yield nothing to show;
        // the box count below turns that case into null as well.
        if (!o.HasRow) continue;
        auto* box = new QGroupBox(Q(o.Caption));
        auto* rows = new QFormLayout(box);
        rows->setLabelAlignment(Qt::AlignRight);
        rows->setVerticalSpacing(2);
        if (o.Type == 1) {
            QPixmap flag;
            // A flag that is empty or cannot be decoded only drops the picture; the country name
            // is still added.
            if (!o.Flag.empty() && flag.loadFromData(o.Flag.data(), static_cast<uint>(o.Flag.size()))) {
                auto* picture = new QPushButton;
                picture->setIcon(flag);
                picture->setIconSize(flag.size());
                picture->setFixedSize(flag.width() + 4, flag.height() + 2);
                rows->addRow(picture);
            }
            auto* country = new QLabel(Q(o.Country));
            QFont bold = country->font();
            bold.setBold(true);
            country->setFont(bold);
            country->setAlignment(Qt::AlignCenter);
            rows->addRow(country);
        }
        for (const auto& [name, value] : o.Fields) {
            auto* v = new QLabel(Q(value));
            QFont bold = v->font();
            bold.setBold(true);
            v->setFont(bold);
            rows->addRow(Q(name) + ":", v);
        }
        layout->addWidget(box);
        ++boxes;
    }
    if (boxes == 0) return nullptr;
    // ShowInfoPopup reads the height before the window is shown, so the layout has to be settled
    // here.
    window->adjustSize();
    return window;
}

std::unique_ptr<QWidget> ShowInfoPopup(TXNV_Database& param, double lon, double lat, const QPoint& cursor) {
    auto window = BuildInfoPopup(param, lon, lat);
    if (!window) return window;
    QPoint at = cursor;
    if (const QScreen* screen = QGuiApplication::screenAt(cursor)) {
        const QRect area = screen->geometry();
        // At an edge the window flips to the other side of the cursor: with y = 1000, a height of
        // 200 and a bottom of 1079, 1200 is too low and y becomes 800.
        if (at.y() + window->height() > area.bottom()) at.ry() -= window->height();
        if (at.x() + window->width() > area.right()) at.rx() -= window->width();
    }
    window->move(at);
    window->show();
    return window;
}

TQVX_PolyFindDlg::TQVX_PolyFindDlg(TQVX_PolyLayers& layer, QWidget* parent) : QDialog(parent), layer_(layer) {
    setWindowTitle("Find");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbFindWhere = Named(new QComboBox, "cbFindWhere");
    cbFindWhat = Named(new QComboBox, "cbFindWhat");
    cbFindWhat->setEditable(true);
    for (const std::string& f : layer.FindFields) cbFindWhere->addItem(Q(f));
    form->addRow("Find in", cbFindWhere);
    form->addRow("Value", cbFindWhat);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cbFindWhere, &QComboBox::currentIndexChanged, this, &TQVX_PolyFindDlg::FillValues);
    if (cbFindWhere->count() > 0) cbFindWhere->setCurrentIndex(0);
    // The first item became current while the list was being filled, before the signal was
    // connected, so setting index 0 again emits nothing. This call loads the first list of values.
    FillValues();
}

void TQVX_PolyFindDlg::FillValues() {
    cbFindWhat->clear();
    const int k = cbFindWhere->currentIndex();
    if (k < 0) return;
    try {
        for (const std::string& v : layer_.FindValues(static_cast<size_t>(k))) cbFindWhat->addItem(Q(v));
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

TMapExtent FindObjects(TQVX_PolyLayers& layer, TQVX_MapCoordSys& plane, QWidget* parent) {
    TQVX_PolyFindDlg dialog(layer, parent);
    // The index is tested before it is cast to size_t, where -1 would become a huge field number.
    if (dialog.exec() != QDialog::Accepted || dialog.cbFindWhere->currentIndex() < 0) {
        layer.FoundIDs.clear();
        return {};
    }
    const TMapExtent zoom =
        layer.FindObjects(static_cast<size_t>(dialog.cbFindWhere->currentIndex()), S(dialog.cbFindWhat->currentText()), plane);
    if (!zoom.Valid) MessageBoxFmt("%s", {std::string("Nothing found")}, MsgDlgType::Information, {MsgDlgBtn::OK});
    return zoom;
}

TQVX_PolyLayers* ShowBoundaryLayer(TQVX_AdvancedMapForm& map, TXNV_Database& param, int type) {
    const int at = map.IndexOfLayerKind(4, type);
    // The existing layer is returned as it is, without a redraw. The cast gives null if the layer
    // found is of another class.
    if (at >= 0) return dynamic_cast<TQVX_PolyLayers*>(map.LayerAt(static_cast<size_t>(at)));
    // The map takes ownership here; the returned pointer is only a view of the layer.
    auto* layer = static_cast<TQVX_PolyLayers*>(map.AddLayer(std::make_unique<TQVX_PolyLayers>(param, type), -1, true));
    map.Redraw();
    return layer;
}

void FindInBoundaryLayer(TQVX_AdvancedMapForm& map, TQVX_PolyLayers& layer, TQVX_MapCoordSys& plane, QWidget* parent) {
    const TMapExtent zoom = FindObjects(layer, plane, parent);
    // After Cancel or a search without a hit the view stays, but the reset and redraw below still
    // run because the found objects may have changed.
    if (zoom.Valid) map.SetGeoExtent(zoom);
    // A new view reloads the layer's objects.
    layer.LoadedExtent = {};
    map.Redraw();
}

}  // namespace qvx
