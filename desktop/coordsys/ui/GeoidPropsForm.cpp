/*
 * Shows the extent and the descriptive header texts of a geoid grid in a panel of labels. SetGrid
 * hands the grid over and ShowExtent then fills the labels from its header, so a new grid appears
 * only after both calls, in that order.
 */
#include "GeoidPropsForm.h"
#include "WaitCursor.h"

#include "coordsys/geoid/GeoidModels.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <cstring>

namespace qvx {

namespace {

// Header texts are fixed-size fields that may lack a terminating zero, so the length is capped by
// the field size. Padding is cut from the end: "ABC" followed by five spaces gives "ABC".
std::string FixedText(const char* text, size_t size) {
    std::string s(text, strnlen(text, size));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
}

}  // namespace

TQVX_GeoidPropsForm::TQVX_GeoidPropsForm(QWidget* parent) : TQVX_MLang_Form(parent, false) {
    setWindowFlags(Qt::Widget);
    auto label = [this](const char* name, const QString& text = {}) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    lbLongitude = label("lbLongitude", "Longitude");
    lbLatitude = label("lbLatitude", "Latitude");
    stLeft = label("stLeft");
    stRight = label("stRight");
    stTop = label("stTop");
    stBottom = label("stBottom");
    stSignature = label("stSignature");
    stGridType = label("stGridType");
    stGridRegion = label("stGridRegion");
    auto* g = new QGridLayout(this);
    g->addWidget(lbLongitude, 0, 0);
    g->addWidget(stLeft, 0, 1);
    g->addWidget(stRight, 0, 2);
    g->addWidget(lbLatitude, 1, 0);
    g->addWidget(stTop, 1, 1);
    g->addWidget(stBottom, 1, 2);
    g->addWidget(stSignature, 2, 0);
    g->addWidget(stGridType, 2, 1, 1, 2);
    g->addWidget(stGridRegion, 3, 0, 1, 3);
    // Column 3 and row 4 hold no labels; they take up the spare space and keep the texts at the
    // top left.
    g->setColumnStretch(3, 1);
    g->setRowStretch(4, 1);
    FormCreated();
}

TQVX_GeoidPropsForm::~TQVX_GeoidPropsForm() = default;

// Replaces the grid held so far; the labels keep their old texts until ShowExtent runs.
void TQVX_GeoidPropsForm::SetGrid(std::unique_ptr<TQVX_FlatGrid> grid) { grid_ = std::move(grid); }

void TQVX_GeoidPropsForm::ShowExtent() {
    if (!grid_) return;
    const WaitCursor wait;
    const TQVX_TxgeoHeader& h = grid_->header;
    // The header corners may come in either order, so the smaller and larger values are sorted out
    // here.
    double west = std::min(h.X0, h.X1), east = std::max(h.X0, h.X1);
    const double north = std::max(h.Y0, h.Y1), south = std::min(h.Y0, h.Y1);
    const TQVX_Params* params = ProcessParams();
    // May change west and east, which is why they are not const. Without parameters the 360-degree
    // option counts as off and angles appear in degrees, minutes and seconds.
    ShownGridLongitudes(west, east, params && params->Long360);
    const bool decimal = params && params->DecimalDegrees;
    auto text = [decimal](bool latitude, double angle) {
        return QString::fromStdString(
            " " + (decimal ? LatLonToDegText(latitude, 4, angle) : LatLonToDMSText(latitude, 0, " ", true, angle)));
    };
    stLeft->setText(text(false, west));
    stRight->setText(text(false, east));
    stTop->setText(text(true, north));
    stBottom->setText(text(true, south));
    stSignature->setText(QString::fromStdString(FixedText(h.Magic, sizeof h.Magic)));
    stGridType->setText(QString::fromStdString(FixedText(h.Name, sizeof h.Name)));
    stGridRegion->setText(QString::fromStdString(FixedText(h.Region, sizeof h.Region)));
}

}  // namespace qvx
