/*
 * Turns clicks on a picture into directions and the directions into a fan. A press on Map1 passes
 * through eventFilter to Map1MouseDown, which edits the marks and then calls RecomputeAngles and
 * Repaint. Marks are kept in picture pixels, so Fit can change the displayed size without moving
 * them on the picture. marks_ and selected_ run in parallel, while panels_ and edits_ start at the
 * second mark and hold one entry fewer, because the first mark uses edNullDirection.
 * btCreateFanClick reads the angles back from the edit texts.
 */
#include "FanMediaForm.h"

#include "FormHelpers.h"
#include "coordsys/AngleInput.h"
#include "coordsys/CoordDisplay.h"
#include "core/GeoRoutines.h"
#include "maps/Fans.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qvx {
using namespace formhelpers;

namespace {
constexpr size_t kMaxMarks = 11;
}

TQVX_FanMediaForm::TQVX_FanMediaForm(QWidget* parent) : TQVX_MLang_Form(parent) {
    // The base class is a dialog, which would open as a window of its own; this flag lets the form
    // sit inside another widget.
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    tbOpen = Named(new QToolButton, "tbOpen");
    tbOpen->setText("Open");
    tbOpen->setToolTip("Import");
    tbZoomPlus = Named(new QToolButton, "tbZoomPlus");
    tbZoomPlus->setText("Zoom +");
    tbZoomMin = Named(new QToolButton, "tbZoomMin");
    tbZoomMin->setText("Zoom -");
    edScale = Named(new QLineEdit("0.001"), "edScale");
    btCreateFan = Named(new QPushButton("Create Fan"), "btCreateFan");
    bar->addWidget(tbOpen);
    bar->addWidget(tbZoomPlus);
    bar->addWidget(tbZoomMin);
    bar->addWidget(new QLabel("Scale (rad/pixels)"));
    bar->addWidget(edScale);
    bar->addWidget(btCreateFan);
    bar->addStretch();
    layout->addLayout(bar);
    auto* body = new QHBoxLayout;
    pDirection = Named(new QWidget, "pDirection");
    auto* directions = new QVBoxLayout(pDirection);
    directions->addWidget(Named(new QLabel("Direction"), "lDirection"));
    auto* first = new QHBoxLayout;
    first->addWidget(Named(new QLabel("1"), "lNullDirection"));
    edNullDirection = Named(new QLineEdit, "edNullDirection");
    edNullDirection->setReadOnly(true);
    first->addWidget(edNullDirection);
    directions->addLayout(first);
    directions->addStretch();
    pDirection->setFixedWidth(200);
    body->addWidget(pDirection);
    ScrollBox1 = Named(new QScrollArea, "ScrollBox1");
    Map1 = Named(new QLabel, "Map1");
    Map1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A plain QLabel has no click signal, so its mouse presses are caught in eventFilter.
    Map1->installEventFilter(this);
    ScrollBox1->setWidget(Map1);
    body->addWidget(ScrollBox1, 1);
    layout->addLayout(body, 1);
    connect(tbOpen, &QToolButton::clicked, this, [this] {
        std::string path;
        if (ChooseFile)
            path = ChooseFile();
        else
            path = S(QFileDialog::getOpenFileName(
                this, "Open", {},
                "All (*.png *.gif *.jpg *.jpeg *.bmp);;Portable Network Graphics (*.png);;CompuServe GIF "
                "Image (*.gif);;JPEG Image File (*.jpg);;JPEG Image File (*.jpeg);;Bitmaps (*.bmp)"));
        if (!path.empty()) OpenPicture(path);
    });
    connect(tbZoomPlus, &QToolButton::clicked, this, &TQVX_FanMediaForm::tbZoomPlusClick);
    connect(tbZoomMin, &QToolButton::clicked, this, &TQVX_FanMediaForm::tbZoomMinClick);
    connect(btCreateFan, &QPushButton::clicked, this, [this] { btCreateFanClick(); });
    // A new scale changes only the angles; the marks stay where they are.
    connect(edScale, &QLineEdit::editingFinished, this, [this] { RecomputeAngles(); });
}

bool TQVX_FanMediaForm::OpenPicture(const std::string& path) {
    QImage picture;
    if (!picture.load(Q(path))) return false;
    SetPicture(picture);
    return true;
}

void TQVX_FanMediaForm::SetPicture(const QImage& picture) {
    picture_ = picture;
    Fit();
}

void TQVX_FanMediaForm::Fit() {
    const int w = picture_.width(), h = picture_.height();
    // An empty picture has width and height 0; returning here also avoids dividing by zero below.
    if (w + h < 2) return;
    const QSize box = ScrollBox1->viewport()->size();
    double dw, dh;
    // The shorter side of the viewport sets the size and the other side follows the picture's
    // proportions, with scrolling if it does not fit. A 2000 x 1000 picture in an 805 x 405
    // viewport gives dh = 400 and dw = 800; zoom 1.5 makes that 1200 x 600.
    if (box.height() > box.width()) {
        dw = box.width() - 5;
        dh = static_cast<double>(h) / w * dw;
    } else {
        dh = box.height() - 5;
        dw = static_cast<double>(w) * dh / h;
    }
    // A viewport under 5 pixels gives a negative size; the minimum of 1 keeps Ratio from dividing
    // by zero.
    displayW_ = std::max(1, static_cast<int>(std::lround(dw * zoom_)));
    displayH_ = std::max(1, static_cast<int>(std::lround(dh * zoom_)));
    Repaint();
}

void TQVX_FanMediaForm::tbZoomPlusClick() {
    zoom_ += 0.5;
    Fit();
}

void TQVX_FanMediaForm::tbZoomMinClick() {
    // The smallest zoom shows the picture at half its fitted size.
    zoom_ = std::max(0.5, zoom_ - 0.5);
    Fit();
}

// Picture pixels per screen pixel. With 2000 pixels shown at 800 the ratio is 2.5, so a click at x
// = 100 is stored as 250; at a display width of 1200 ToScreen brings that mark back at x = 150.
// Before the first fit the ratio is 1.
double TQVX_FanMediaForm::Ratio() const { return displayW_ > 0 ? static_cast<double>(picture_.width()) / displayW_ : 1.0; }

int TQVX_FanMediaForm::ToScreen(double pictureX) const { return static_cast<int>(std::lround(pictureX / Ratio())); }

// Mark 1 maps to edits_[0], mark 2 to edits_[1] and so on; a mark without an edit gives null.
QLineEdit* TQVX_FanMediaForm::AngleEdit(size_t mark) const {
    if (mark == 0) return edNullDirection;
    return mark - 1 < edits_.size() ? edits_[mark - 1] : nullptr;
}

void TQVX_FanMediaForm::Map1MouseDown(Qt::MouseButton button, int x, int y) {
    bool hit = false;
    for (size_t i = 0; i < marks_.size();) {
        // A mark is hit only when its rounded screen column equals x exactly. Marks that share a
        // column are all hit, and a click elsewhere deselects every mark it misses.
        if (ToScreen(marks_[i].x()) != x) {
            selected_[i] = false;
            ++i;
            continue;
        }
        hit = true;
        if (button == Qt::RightButton) {
            // The index is not advanced after an erase, since the next mark has moved into this
            // place. If the first mark goes, the next one becomes the reference for all angles.
            marks_.erase(marks_.begin() + static_cast<std::ptrdiff_t>(i));
            selected_.erase(selected_.begin() + static_cast<std::ptrdiff_t>(i));
            // Later marks move up; the last panel goes.
            if (!panels_.empty()) {
                // Panels are numbered by position, so dropping the last keeps the numbering
                // unbroken, and RecomputeAngles refills the rest. Deleting a panel also deletes
                // its edit, so the pointer in edits_ must go with it. When only the first mark
                // existed there is no panel to drop.
                delete panels_.back();
                panels_.pop_back();
                edits_.pop_back();
            }
            continue;
        }
        selected_[i] = !selected_[i];
        if (QLineEdit* e = AngleEdit(i)) e->setFocus();
        ++i;
    }
    if (!hit && button != Qt::RightButton) {
        // A click beside the existing marks when the limit is reached clears them all and places
        // no new one; the next click starts again at mark 1.
        if (marks_.size() >= kMaxMarks) {
            marks_.clear();
            selected_.clear();
            for (QWidget* p : panels_) delete p;
            panels_.clear();
            edits_.clear();
        } else {
            // The width ratio serves for y too, because Fit keeps the picture's proportions.
            marks_.emplace_back(x * Ratio(), y * Ratio());
            selected_.push_back(false);
            if (marks_.size() > 1) {
                // The count already includes the new mark: the second one is labelled 2, named
                // edAngle2 and stored in edits_[0].
                const int number = static_cast<int>(marks_.size());
                auto* panel = new QWidget;
                auto* row = new QHBoxLayout(panel);
                row->setContentsMargins(0, 0, 0, 0);
                row->addWidget(new QLabel(QString::number(number)));
                auto* edit = Named(new QLineEdit, ("edAngle" + std::to_string(number)).c_str());
                edit->setReadOnly(true);
                row->addWidget(edit);
                auto* box = static_cast<QVBoxLayout*>(pDirection->layout());
                // The last layout item is the stretch, so inserting before it keeps the panels
                // packed at the top.
                box->insertWidget(box->count() - 1, panel);
                panels_.push_back(panel);
                edits_.push_back(edit);
            }
        }
    }
    RecomputeAngles();
    Repaint();
}

void TQVX_FanMediaForm::RecomputeAngles() {
    edNullDirection->clear();
    for (QLineEdit* e : edits_) e->clear();
    if (marks_.empty()) return;
    edNullDirection->setText(QString::fromUtf8("0°00'00.0000\""));
    double scale = 0;
    // A scale that cannot be read counts as 0, which makes all the angles 0.
    if (!TryStrToFloatAnySep(S(edScale->text().trimmed()), scale)) scale = 0;
    for (size_t j = 1; j < marks_.size() && j - 1 < edits_.size(); ++j) {
        // Radians to degrees: scale 0.001 and an offset of 500 pixels give 0.5 rad, about 28.648°.
        // A mark left of the first gives a negative angle.
        double angle = scale * (marks_[j].x() - marks_[0].x()) * 57.29577951308232;
        // Whole turns are dropped and the sign is kept: 7000 pixels at 0.001 give about 401.07°,
        // which becomes 41.07°.
        if (std::fabs(angle) > 360) angle = std::fmod(angle, 360.0);
        edits_[j - 1]->setText(Q(FormatCoordValue(true, 2, "0.0000", false, angle)));
    }
}

void TQVX_FanMediaForm::Repaint() {
    if (picture_.isNull() || displayW_ <= 0) {
        Map1->clear();
        return;
    }
    // Each repaint starts from the unmarked picture, so old lines vanish and the marks keep their
    // line width at any zoom. The conversion is needed because QPainter cannot draw on indexed
    // images, such as those a GIF may load as.
    QImage shown = picture_.scaled(displayW_, displayH_, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                       .convertToFormat(QImage::Format_ARGB32);
    QPainter p(&shown);
    for (size_t i = 0; i < marks_.size(); ++i) {
        const QColor colour = selected_[i] ? Qt::blue : Qt::red;
        const int x = ToScreen(marks_[i].x());
        p.setPen(colour);
        p.drawLine(x, 0, x, displayH_);
        const QString number = QString::number(i + 1);
        // The label's background is measured at the same baseline point, (x + 1, 20), at which the
        // number is drawn.
        const QRect r = p.fontMetrics().boundingRect(number).translated(x + 1, 20);
        p.fillRect(r, colour);
        p.setPen(Qt::white);
        p.drawText(x + 1, 20, number);
    }
    // Painting has to end before the image is turned into a pixmap.
    p.end();
    Map1->setPixmap(QPixmap::fromImage(shown));
    Map1->resize(displayW_, displayH_);
}

TQMV_Fan* TQVX_FanMediaForm::btCreateFanClick() {
    if (!layer_ || marks_.size() < 2) return nullptr;
    TQMV_Fan* fan = AddFan(*layer_, NextFreeFanName(1, layer_, nullptr));
    // The first mark is the zero direction, so its ray gets angle 0 without reading an edit.
    fan->AddRay(NextFreeFanName(2, nullptr, fan), 0);
    for (size_t j = 1; j < marks_.size(); ++j) {
        QLineEdit* e = AngleEdit(j);
        double value = 0;
        // The ray takes the angle as displayed, with its rounding; a mark whose text does not
        // parse gets no ray.
        if (e && ParseRayAngle(S(e->text()), value)) fan->AddRay(NextFreeFanName(2, nullptr, fan), value);
    }
    if (FanCreated) FanCreated(*layer_);
    return fan;
}

void TQVX_FanMediaForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    // The fitted size depends on the viewport, so each resize computes it again; before a picture
    // is set, Fit returns at once.
    Fit();
}

bool TQVX_FanMediaForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Map1 && event->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(event);
        Map1MouseDown(m->button(), static_cast<int>(m->position().x()), static_cast<int>(m->position().y()));
        // The press is consumed here and does not reach the label.
        return true;
    }
    return TQVX_MLang_Form::eventFilter(watched, event);
}

}  // namespace qvx
