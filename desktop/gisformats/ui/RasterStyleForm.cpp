/*
 * Shows a modal dialog that edits the opacity, monochrome channel and transparent colour of one
 * raster layer, with a live preview in a map of its own. The controls write straight into the
 * shared layer and then redraw the preview, so there is no separate apply step. The constructor
 * saves the three starting values once the controls are filled, and done() puts them back unless
 * the dialog was accepted. InstallRasterStyleDialog hooks the dialog into the map form, which
 * opens it through that hook.
 */
#include "RasterStyleForm.h"

#include "MapFreeForm.h"
#include "gisformats/TabFileManager.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

// The layer seen from a second map window: the window's list owns this
// view, never the layer, which stays in the main map's list.
class RasterView : public TQVX_MapLayer {
public:
    // Holds a plain reference, so the layer must outlive the preview map that owns this view.
    explicit RasterView(TQVX_TabFileManager& layer) : layer_(layer) {}
    // The view answers to the layer's own name, which is what lets tbEntireMapClick zoom the
    // preview by layer_.Name().
    std::string Name() const override { return layer_.Name(); }
    TXNV_LayerProps* Style() const override { return layer_.Style(); }
    EMapLayerRole Role() const override { return EMapLayerRole::Raster; }
    void Draw(TQVX_MapSurface& map, const QRect& clip, QImage& bmp, bool overlay) override {
        layer_.Draw(map, clip, bmp, overlay);
    }
    TExtent3D GetExtent() const override { return layer_.GetExtent(); }

private:
    TQVX_TabFileManager& layer_;
};

// Turns opacity into a rounded transparency percentage, running the opposite way: 255 gives 0, 0
// gives 100, and 128 gives 127 / 255 = 49.8, shown as 50.
int Percent(uint8_t opacity) { return static_cast<int>(std::lround((255 - opacity) / 255.0 * 100)); }

}  // namespace

TQVX_RasterStyleFreeForm::TQVX_RasterStyleFreeForm(TQVX_TabFileManager& layer, QWidget* owner) : QDialog(owner), layer_(layer) {
    setObjectName("RasterStyleFreeForm");
    setWindowTitle("Raster style");
    resize(720, 520);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar1");
    // Creates a button and stores it in the member passed by reference. Checkable buttons get no
    // button group here; tbZoomInClick keeps just one of them down.
    auto tool = [&](QToolButton*& b, const char* name, const char* hint, bool checkable) {
        b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(hint);
        b->setToolTip(hint);
        b->setCheckable(checkable);
        bar->addWidget(b);
    };
    tool(tbEntireMap, "tbEntireMap", "Show entire raster", false);
    tool(tbZoomIn, "tbZoomIn", "Zoom in", true);
    tool(tbZoomOut, "tbZoomOut", "Zoom out", true);
    tool(tbMapMove, "tbMapMove", "Move", true);
    tool(tbGetCoord, "tbGetCoord", "Pick transparent color", true);
    outer->addWidget(bar);

    auto* body = new QHBoxLayout;
    auto* mapPanel = new QWidget(this);
    mapPanel->setObjectName("MapPanel");
    auto* mapLayout = new QVBoxLayout(mapPanel);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    map_ = new TQVX_MapFreeForm(mapPanel);
    // Plain widget flags keep the map embedded in the panel instead of opening as a window of its
    // own.
    map_->setWindowFlags(Qt::Widget);
    mapLayout->addWidget(map_);
    body->addWidget(mapPanel, 1);

    auto* control = new QWidget(this);
    control->setObjectName("ControlPanel");
    auto* cv = new QVBoxLayout(control);
    auto* lbTransparency = new QLabel("Transparency", control);
    lbTransparency->setObjectName("lbTransparency");
    cv->addWidget(lbTransparency);
    auto* tr = new QHBoxLayout;
    sbTransparency = new QScrollBar(Qt::Horizontal, control);
    sbTransparency->setObjectName("sbTransparency");
    sbTransparency->setRange(0, 255);
    tr->addWidget(sbTransparency, 1);
    edTransPercent = new QSpinBox(control);
    edTransPercent->setObjectName("edTransPercent");
    edTransPercent->setRange(0, 100);
    tr->addWidget(edTransPercent);
    auto* lbPercent = new QLabel("%", control);
    lbPercent->setObjectName("lbPercent");
    tr->addWidget(lbPercent);
    cv->addLayout(tr);
    stConversion = new QLabel("Monochrome conversion", control);
    stConversion->setObjectName("stConversion");
    cv->addWidget(stConversion);
    // The four buttons exclude each other because they share one parent. All use the same handler,
    // and clicked fires for the user's action but not for setChecked, so the initial selection
    // below does not write to the layer.
    auto radio = [&](QRadioButton*& r, const char* name, const char* caption) {
        r = new QRadioButton(caption, control);
        r->setObjectName(name);
        cv->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this] { rbNoneClick(); });
    };
    radio(rbNone, "rbNone", "None");
    radio(rbRed, "rbRed", "Red");
    radio(rbGreen, "rbGreen", "Green");
    radio(rbBlue, "rbBlue", "Blue");
    cbUseTransparent = new QCheckBox("Use transparent color", control);
    cbUseTransparent->setObjectName("cbUseTransparent");
    cv->addWidget(cbUseTransparent);
    cv->addStretch();
    body->addWidget(control);
    outer->addLayout(body, 1);

    auto* buttons = new QWidget(this);
    buttons->setObjectName("ButtonPanel");
    auto* bh = new QHBoxLayout(buttons);
    bh->addStretch();
    OKBtn = new QPushButton("OK", buttons);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", buttons);
    CancelBtn->setObjectName("CancelBtn");
    bh->addWidget(OKBtn);
    bh->addWidget(CancelBtn);
    bh->addStretch();
    outer->addWidget(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The preview map takes ownership of the wrapper, so destroying the dialog deletes the wrapper
    // and leaves the layer alone.
    map_->AddLayer(std::make_unique<RasterView>(layer_), -1, true);
    map_->OnRasterClick = [this](int x, int y, Qt::MouseButton) { OnPickColor(x, y); };

    updating_ = true;
    // The slider holds transparency, the complement of the layer's opacity: a fully opaque layer
    // (255) puts it at 0.
    sbTransparency->setValue(255 - layer_.Opacity);
    edTransPercent->setValue(Percent(layer_.Opacity));
    switch (layer_.MonochromeChannel) {
        case 0:
            rbRed->setChecked(true);
            break;
        case 1:
            rbGreen->setChecked(true);
            break;
        case 2:
            rbBlue->setChecked(true);
            break;
        // Any channel other than 0 to 2 shows as None, including the 4 that rbNoneClick stores.
        default:
            rbNone->setChecked(true);
            break;
    }
    // A negative colour means that no transparent colour is in use; 0 is a real colour and ticks
    // the box.
    cbUseTransparent->setChecked(layer_.TransparentColor >= 0);
    tbGetCoord->setEnabled(cbUseTransparent->isChecked());
    updating_ = false;
    // Taken before the user can change anything; done() restores exactly these three values, so a
    // newly editable property needs a saved copy here as well.
    savedOpacity_ = layer_.Opacity;
    savedTransparent_ = layer_.TransparentColor;
    savedChannel_ = layer_.MonochromeChannel;

    connect(sbTransparency, &QScrollBar::valueChanged, this, [this] { sbTransparencyChange(); });
    // editingFinished fires on Enter or loss of focus, so typing 50 does not first apply 5.
    connect(edTransPercent, &QSpinBox::editingFinished, this, [this] { edTransPercentChange(); });
    connect(cbUseTransparent, &QCheckBox::clicked, this, [this] { cbUseTransparentClick(); });
    connect(tbEntireMap, &QToolButton::clicked, this, [this] { tbEntireMapClick(); });
    for (QToolButton* b : {tbZoomIn, tbZoomOut, tbMapMove, tbGetCoord})
        connect(b, &QToolButton::clicked, this, [this, b] { tbZoomInClick(b); });
}

TQVX_RasterStyleFreeForm::~TQVX_RasterStyleFreeForm() = default;

void TQVX_RasterStyleFreeForm::Redraw() { map_->Redraw(); }

void TQVX_RasterStyleFreeForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    for (QWidget* w : std::initializer_list<QWidget*>{stConversion, rbNone, rbRed, rbGreen, rbBlue})
        w->setEnabled(layer_.MonochromeAllowed);
    // Zooming waits until the dialog is shown because the layout has then given the map its real
    // size. It runs again on each show event.
    tbEntireMapClick();
}

// OK, Cancel, Escape and the window's close button all end here, so this one place is enough to
// undo the live edits.
void TQVX_RasterStyleFreeForm::done(int result) {
    if (result != QDialog::Accepted) {
        layer_.Opacity = savedOpacity_;
        layer_.TransparentColor = savedTransparent_;
        layer_.MonochromeChannel = savedChannel_;
    }
    QDialog::done(result);
}

void TQVX_RasterStyleFreeForm::sbTransparencyChange() {
    if (updating_) return;
    layer_.Opacity = static_cast<uint8_t>(255 - sbTransparency->value());
    updating_ = true;
    edTransPercent->setValue(Percent(layer_.Opacity));
    updating_ = false;
    Redraw();
}

void TQVX_RasterStyleFreeForm::edTransPercentChange() {
    if (updating_) return;
    // Works in whole opacity steps: 50 percent is 127.5, rounded to 128, which leaves opacity 127.
    // Percent(127) gives 50 again, so the typed number survives the round trip.
    const long v = 255 - std::lround(edTransPercent->value() * 255.0 / 100.0);
    layer_.Opacity = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
    // Moving the slider emits valueChanged; without the flag sbTransparencyChange would run inside
    // this call and redraw a second time.
    updating_ = true;
    sbTransparency->setValue(255 - layer_.Opacity);
    updating_ = false;
    Redraw();
}

void TQVX_RasterStyleFreeForm::rbNoneClick() {
    // Reads the state of the whole group, not the sender, so it serves all four buttons; Blue is
    // what remains when the other three are unchecked.
    layer_.MonochromeChannel = rbNone->isChecked() ? 4 : rbRed->isChecked() ? 0 : rbGreen->isChecked() ? 1 : 2;
    Redraw();
}

void TQVX_RasterStyleFreeForm::cbUseTransparentClick() {
    // Ticking the box starts from colour 0 until the user picks another; unticking drops the
    // picked colour.
    layer_.TransparentColor = cbUseTransparent->isChecked() ? 0 : -1;
    tbGetCoord->setEnabled(cbUseTransparent->isChecked());
    Redraw();
}

void TQVX_RasterStyleFreeForm::tbEntireMapClick() {
    map_->ZoomToLayer(layer_.Name());
    Redraw();
}

void TQVX_RasterStyleFreeForm::tbZoomInClick(QToolButton* button) {
    const auto toolOf = [this](QToolButton* b) -> uint16_t {
        if (b == tbZoomIn) return TQVX_MapFreeForm::kZoomIn;
        if (b == tbZoomOut) return TQVX_MapFreeForm::kZoomOut;
        if (b == tbMapMove) return TQVX_MapFreeForm::kMove;
        return TQVX_MapFreeForm::kRaster;
    };
    // The click has toggled the button already: unchecked means it was down.
    if (!button->isChecked()) {
        // Releasing the active button falls back to the colour pick tool, so a tool is always
        // selected. Clicking tbGetCoord while it is down simply checks it again. setChecked does
        // not emit clicked, so this handler is not re-entered.
        for (QToolButton* b : {tbZoomIn, tbZoomOut, tbMapMove}) b->setChecked(false);
        tbGetCoord->setChecked(true);
        map_->SetTool(TQVX_MapFreeForm::kRaster);
        return;
    }
    for (QToolButton* b : {tbZoomIn, tbZoomOut, tbMapMove, tbGetCoord})
        if (b != button) b->setChecked(false);
    map_->SetTool(toolOf(button));
}

void TQVX_RasterStyleFreeForm::OnPickColor(int x, int y) {
    // The pick is on this window's view, not on the main map's last one.
    layer_.FitScreen(*map_);
    layer_.PickTransparentColor(x, y);
    Redraw();
}

void InstallRasterStyleDialog() {
    // Returns true only after OK, when the layer already holds the new values. False covers both a
    // cancelled dialog and a layer that is not a TQVX_TabFileManager, for which no dialog opens.
    TQVX_AdvancedMapForm::RasterStyleDialog() = [](TQVX_MapLayer& layer, QWidget* owner) {
        auto* raster = dynamic_cast<TQVX_TabFileManager*>(&layer);
        if (!raster) return false;
        TQVX_RasterStyleFreeForm form(*raster, owner);
        return form.exec() == QDialog::Accepted;
    };
}

}  // namespace qvx
