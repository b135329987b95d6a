/*
 * Edits an antenna's phase centre tables for two frequencies and draws a labelled sketch of the
 * antenna measurement terms. The dialog fills its edits from the antenna when it is built and
 * writes back only on OK, converting between metres in the antenna and millimetres on screen. The
 * sketch is a separate window that deletes itself when closed. InstallAntennaWindows hooks both
 * into the antenna properties dialog, which reaches them through static function members.
 */
#include "PhaseCenterForm.h"

#include "AntennaForms.h"
#include "gnss/Antenna.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

constexpr int kValues = 19;  // 90° down to 0° in steps of 5°

// Turns CalibrType into the index of a calibration set, 0 or 1. Loading and saving both go through
// it, so the set that is shown is the set that is written.
int Kind(const TQVX_Antenna& a) { return a.CalibrType ? 1 : 0; }

// Becomes null by itself when the diagram window is deleted, which is how the next request knows
// to create a new one.
QPointer<TQVX_AntennaPropsImageForm> gDiagram;

}  // namespace

TQVX_PhaseCenterForm::TQVX_PhaseCenterForm(TQVX_Antenna& antenna, QWidget* parent)
    : TQVX_MLang_Form(parent, false), antenna_(antenna) {
    setObjectName("QVX_PhaseCenterForm");
    setWindowTitle("Phase center variations");
    auto* top = new QVBoxLayout(this);
    PageControl = new QTabWidget;
    top->addWidget(PageControl);
    const char* const captions[] = {"GPS for L1 (C1), mm", "GPS for L2 (C2), mm"};
    // f is 0 for L1 and 1 for L2, and indexes the captions, check boxes, edits and calibration
    // tables alike.
    for (int f = 0; f < 2; ++f) {
        const TAntennaCalibration& cal = antenna.Calibration(Kind(antenna), f);
        auto* page = new QWidget;
        auto* g = new QGridLayout(page);
        cbAvailable[f] = new QCheckBox("Available");
        cbAvailable[f]->setChecked(true);
        g->addWidget(cbAvailable[f], 0, 0, 1, 4);
        for (int i = 0; i < kValues; ++i) {
            auto* label = new QLabel(QString::number(90 - 5 * i) + "°");
            auto* edit = new QLineEdit;
            edit->setObjectName(QString("ed%1_%2").arg(f).arg(i));
            edit->setFixedWidth(81);
            edit->setValidator(new QDoubleValidator(-1e6, 1e6, 2, edit));
            // Value i belongs to the direction 90 − 5·i degrees; an empty table leaves the edit empty.
            if (static_cast<size_t>(i) < cal.noazi.size())
                edit->setText(QString::number(cal.noazi[static_cast<size_t>(i)] * 1000, 'f', 2));
            // Two blocks side by side under the check box in row 0. Values 0 to 8 (90° to 50°)
            // take rows 1 to 9 on the left, values 9 to 18 (45° to 0°) rows 1 to 10 on the right.
            const int row = i <= 8 ? i + 1 : i - 8, column = i <= 8 ? 0 : 2;
            g->addWidget(label, row, column);
            g->addWidget(edit, row, column + 1);
            Edits[f].push_back(edit);
        }
        connect(cbAvailable[f], &QCheckBox::toggled, this, [this, f](bool on) {
            for (QLineEdit* e : Edits[f]) e->setEnabled(on);
        });
        PageControl->addTab(page, captions[f]);
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The values must be in the antenna before accept() ends exec(), as the caller then goes
        // on with the antenna.
        OKBtnClick();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TQVX_PhaseCenterForm::OKBtnClick() {
    for (int f = 0; f < 2; ++f) {
        TAntennaCalibration& cal = antenna_.Calibration(Kind(antenna_), f);
        // Whatever grid the table had is replaced by zenith angles 0 to 90 in steps of 5. The
        // edits are labelled by elevation, so value i is at zenith angle 5·i: i = 3 is labelled
        // 75° and belongs to zenith angle 15°.
        cal.zen1 = 0;
        cal.zen2 = 90;
        cal.dzen = 5;
        cal.nzen = kValues;
        cal.noazi.assign(kValues, 0.0);
        for (int i = 0; i < kValues; ++i) {
            QString t = Edits[f][static_cast<size_t>(i)]->text().trimmed();
            t.replace(',', '.');
            cal.noazi[static_cast<size_t>(i)] = t.toDouble() / 1000;
        }
    }
}

// --- diagram ---------------------------------------------------------------------------

TQVX_AntennaPropsImageForm::TQVX_AntennaPropsImageForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("QVX_AntennaPropsImageForm");
    setWindowTitle("Antenna");
    // The drawing uses fixed pixel coordinates, so the window must not be resized.
    setFixedSize(512, 566);
    setAttribute(Qt::WA_DeleteOnClose);
}

void TQVX_AntennaPropsImageForm::mousePressEvent(QMouseEvent*) { close(); }

void TQVX_AntennaPropsImageForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QPen line(Qt::black, 2), thin(Qt::darkGray, 1, Qt::DashLine), dim(QColor(0, 90, 170), 1.5);
    // Draws a dimension line with a head at both ends. s is the outward direction at each end, and
    // two barbs of 9 pixels run back from the tip, 0.35 radians to either side. For the line from
    // (256, 222) to (366, 222) the barbs at the right end reach back to about x = 357.5, 3 pixels
    // above and below.
    auto arrow = [&](QPointF a, QPointF b) {
        p.setPen(dim);
        p.drawLine(a, b);
        const double ang = std::atan2(b.y() - a.y(), b.x() - a.x());
        for (QPointF end : {a, b}) {
            const double s = end == a ? ang + M_PI : ang;
            p.drawLine(end, end - QPointF(9 * std::cos(s - 0.35), 9 * std::sin(s - 0.35)));
            p.drawLine(end, end - QPointF(9 * std::cos(s + 0.35), 9 * std::sin(s + 0.35)));
        }
    };
    // Like arrow, this leaves its own pen set, so a shape drawn afterwards that needs another pen
    // has to set it again.
    auto text = [&](QPointF at, const QString& t) {
        p.setPen(Qt::black);
        p.drawText(at, t);
    };
    // The mark and the tripod's plumb line.
    const QPointF mark(256, 520), arp(256, 196);
    p.setPen(line);
    p.drawLine(QPointF(216, 520), QPointF(296, 520));
    p.drawEllipse(mark, 4, 4);
    text(mark + QPointF(-40, 30), "Survey point");
    p.setPen(thin);
    p.drawLine(mark, QPointF(256, 70));
    // The antenna: body from the reference point up, the ground plane whose rim is the measure point.
    p.setPen(line);
    p.setBrush(QColor(225, 230, 236));
    QPainterPath body;
    // y grows downwards. The body stands on y = 196, and the curve over its top peaks at y = 123,
    // so the phase centre at y = 130 falls just inside it.
    body.moveTo(196, 196);
    body.lineTo(316, 196);
    body.lineTo(316, 150);
    body.quadTo(256, 96, 196, 150);
    body.closeSubpath();
    p.drawPath(body);
    p.drawRect(QRectF(146, 196, 220, 12));  // ground plane
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(246, 208, 20, 40));  // mount
    p.setPen(line);
    p.drawEllipse(arp, 3, 3);
    text(arp + QPointF(30, -4), "ARP (antenna reference point)");
    const QPointF phase(256, 130);
    p.setBrush(Qt::red);
    p.drawEllipse(phase, 5, 5);
    p.setBrush(Qt::NoBrush);
    text(phase + QPointF(12, -12), "Phase center");
    text(QPointF(150, 84), "Ci, Ai (Up)");
    arrow(QPointF(230, 196), QPointF(230, 130));
    // Radius and measure point.
    arrow(QPointF(256, 222), QPointF(366, 222));
    text(QPointF(290, 240), "Antenna radius");
    // The lower right corner of the ground plane: 146 + 220 = 366 and 196 + 12 = 208. Moving the
    // plane means moving this point too.
    const QPointF measure(366, 208);
    text(measure + QPointF(6, -10), "SHMP / pickup point");
    arrow(QPointF(390, 196), QPointF(390, 208));
    text(QPointF(398, 206), "MPH");
    // Heights.
    p.setPen(QPen(QColor(0, 120, 60), 1.5));
    p.drawLine(mark, measure);
    text(QPointF(320, 380), "Measured slant height");
    arrow(QPointF(120, 520), QPointF(120, 196));
    text(QPointF(20, 360), "Vertical height");
    // Offsets of the reference point from the mark.
    arrow(QPointF(420, 520), QPointF(420, 470));
    text(QPointF(428, 500), "U");
    arrow(QPointF(420, 520), QPointF(470, 520));
    text(QPointF(474, 524), "E");
    arrow(QPointF(420, 520), QPointF(452, 488));
    text(QPointF(456, 486), "N");
    text(QPointF(392, 548), "Offsets (U, N, E)");
}

void InstallAntennaWindows() {
    TQVX_AntennaPropsForm::ShowPhaseCenterVariations = [](QWidget* owner, TQVX_Antenna& antenna) {
        TQVX_PhaseCenterForm form(antenna, owner);
        // True only after OK; after Cancel the antenna is unchanged.
        return form.exec() == QDialog::Accepted;
    };
    TQVX_AntennaPropsForm::ShowAntennaDiagram = [](QWidget* owner) {
        // One diagram at a time: an open one is raised rather than doubled.
        if (!gDiagram) gDiagram = new TQVX_AntennaPropsImageForm(owner);
        gDiagram->show();
        gDiagram->raise();
    };
    TQVX_AntennaPropsForm::CloseAntennaDiagram = [] {
        if (gDiagram) gDiagram->close();
    };
}

}  // namespace qvx
