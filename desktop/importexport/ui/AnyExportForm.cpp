/*
 * Builds the export dialog in code and keeps its controls consistent with each other. The
 * constructor creates the tree panel, the hidden drawing panel and the button row, then connects
 * the signals; callers fill the tree panel and switch on the options they need before running the
 * dialog. Showing, resizing and option changes all lead to ButtonPanelResize, which places the
 * buttons by hand because their panel has no layout. ChooseExportTarget is a complete use of the
 * dialog with a plain list.
 */
#include "AnyExportForm.h"

#include "core/Format.h"
#include "core/MessageDialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

// Pixels, shared by the creation of the buttons and their later placing. A button covers 10 to 36
// in a panel 44 high.
constexpr int kButtonW = 85, kButtonH = 26, kButtonTop = 10, kBoxTop = 14;

// A number with either ',' or '.' as decimal separator.
bool ReadNumber(const QString& text, double& v) {
    QString t = text.trimmed();
    t.replace(',', '.');
    bool ok = false;
    v = t.toDouble(&ok);
    return ok && std::isfinite(v);
}

// The group belongs to its parent, so nobody has to delete it.
QGroupBox* Group(QWidget* parent, const char* name, const char* caption) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    g->setMinimumHeight(49);
    return g;
}

}  // namespace

TQVX_AnyExportForm::TQVX_AnyExportForm(QWidget* owner) : TQVX_MLang_Form(owner, false) {
    setObjectName("QVX_AnyExportForm");
    setWindowTitle("Export to");
    resize(434, 320);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TntPanel1 = new QWidget(this);
    TntPanel1->setObjectName("TntPanel1");
    auto* client = new QHBoxLayout(TntPanel1);
    client->setContentsMargins(0, 0, 0, 0);
    TreePanel = new QWidget(TntPanel1);
    TreePanel->setObjectName("TreePanel");
    auto* tree = new QVBoxLayout(TreePanel);
    tree->setContentsMargins(8, 8, 8, 8);
    // The stretch gives spare width to the tree, while the drawing panel keeps its fixed 185
    // pixels.
    client->addWidget(TreePanel, 1);

    BuildDxfPanel();
    client->addWidget(pDXF);
    outer->addWidget(TntPanel1, 1);

    BuildButtonPanel();
    outer->addWidget(ButtonPanel);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // 10 differs from QDialog's Accepted (1) and Rejected (0), so the caller can tell "OK to all"
    // from a plain OK.
    connect(btOKToAll, &QPushButton::clicked, this, [this] { done(10); });
    connect(btParametrs, &QPushButton::clicked, this, [this] {
        if (parameters_) parameters_->setVisible(!parameters_->isVisible());
    });
    // clicked comes from the user alone, so the setChecked in cbModeClick does not call back into
    // it.
    connect(cbMode2D, &QCheckBox::clicked, this, [this] { cbModeClick(cbMode2D, cbMode3D); });
    connect(cbMode3D, &QCheckBox::clicked, this, [this] { cbModeClick(cbMode3D, cbMode2D); });
    // toggled also follows a change made by code, so the chord controls stay right when a caller
    // sets the box.
    connect(cbCurveSegments, &QCheckBox::toggled, this, [this] { cbCurveSegmentsClick(); });
    // Checked when editing ends, not at each key: on the way to "0.5" the text "0" would already
    // be refused.
    connect(edChord, &QLineEdit::editingFinished, this, [this] { edChordChange(); });
    connect(edHeightDecRound, &QLineEdit::editingFinished, this, [this] { edHeightDecRoundChange(); });
    ReloadTexts();
}

void TQVX_AnyExportForm::BuildDxfPanel() {
    pDXF = new QWidget(TntPanel1);
    pDXF->setObjectName("pDXF");
    pDXF->setFixedWidth(185);
    auto* dxf = new QVBoxLayout(pDXF);
    dxf->setContentsMargins(4, 4, 4, 4);
    pMode = Group(pDXF, "pMode", "Coordinates");
    auto* modeRow = new QHBoxLayout(pMode);
    cbMode2D = new QCheckBox("2D", pMode);
    cbMode2D->setObjectName("cbMode2D");
    cbMode3D = new QCheckBox("3D", pMode);
    cbMode3D->setObjectName("cbMode3D");
    cbMode3D->setChecked(true);
    modeRow->addWidget(cbMode2D);
    modeRow->addWidget(cbMode3D);
    dxf->addWidget(pMode);

    gbSegments = Group(pDXF, "gbSegments", "     Curve to segments");
    auto* segRow = new QHBoxLayout(gbSegments);
    cbCurveSegments = new QCheckBox(gbSegments);
    cbCurveSegments->setObjectName("cbCurveSegments");
    // The box sits in the blanks at the start of the group's caption.
    cbCurveSegments->move(6, 0);
    lbChord = new QLabel("Chord", gbSegments);
    lbChord->setObjectName("lbChord");
    edChord = new QLineEdit(gbSegments);
    edChord->setObjectName("edChord");
    lbChordUnits = new QLabel(", m", gbSegments);
    lbChordUnits->setObjectName("lbChordUnits");
    // The chord controls start disabled to match the unchecked box, since no toggled signal comes
    // for the initial state.
    for (QWidget* w : {static_cast<QWidget*>(lbChord), static_cast<QWidget*>(edChord), static_cast<QWidget*>(lbChordUnits)}) {
        w->setEnabled(false);
        segRow->addWidget(w);
    }
    dxf->addWidget(gbSegments);

    gbLayersType = Group(pDXF, "gbLayersType", "Create layers");
    auto* layRow = new QHBoxLayout(gbLayersType);
    lbBy = new QLabel("by", gbLayersType);
    lbBy->setObjectName("lbBy");
    rbCodes = new QRadioButton("Codes", gbLayersType);
    rbCodes->setObjectName("rbCodes");
    // Radio buttons with the same parent exclude each other, so one layer choice is set from the
    // start.
    rbCodes->setChecked(true);
    rbPages = new QRadioButton("Pages", gbLayersType);
    rbPages->setObjectName("rbPages");
    tbTags = new QRadioButton("Tags", gbLayersType);
    tbTags->setObjectName("tbTags");
    tbTags->hide();
    layRow->addWidget(lbBy);
    layRow->addWidget(rbCodes);
    layRow->addWidget(rbPages);
    layRow->addWidget(tbTags);
    dxf->addWidget(gbLayersType);

    TntGroupBox1 = Group(pDXF, "TntGroupBox1", "Label points");
    auto* labRow = new QHBoxLayout(TntGroupBox1);
    lbHR = new QLabel("Height round", TntGroupBox1);
    lbHR->setObjectName("lbHR");
    edHeightDecRound = new QLineEdit(TntGroupBox1);
    edHeightDecRound->setObjectName("edHeightDecRound");
    labRow->addWidget(lbHR);
    labRow->addWidget(edHeightDecRound);
    dxf->addWidget(TntGroupBox1);
    dxf->addStretch(1);
    // A hidden panel takes no room in the layout; an export that needs the drawing choices shows
    // it.
    pDXF->hide();
}

void TQVX_AnyExportForm::BuildButtonPanel() {
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(44);
    Bevel1 = new QFrame(ButtonPanel);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameShape(QFrame::HLine);
    // Sets size but no position; the buttons are placed when the panel is laid out.
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, ButtonPanel);
        b->setObjectName(name);
        b->resize(kButtonW, kButtonH);
        return b;
    };
    OKBtn = button("OKBtn", "OK");
    OKBtn->setDefault(true);
    CancelBtn = button("CancelBtn", "Cancel");
    btParametrs = button("btParametrs", "Parametrs");
    btParametrs->hide();
    btOKToAll = button("btOKToAll", "OK to all");
    btOKToAll->hide();
    cbAny = new QCheckBox("Any", ButtonPanel);
    cbAny->setObjectName("cbAny");
    cbAny->hide();
    cbAny->move(8, kBoxTop);
    cbAny2 = new QCheckBox("Any", ButtonPanel);
    cbAny2->setObjectName("cbAny2");
    cbAny2->hide();
    cbAny2->move(8, kBoxTop);
}

void TQVX_AnyExportForm::ShowOption(const std::string& caption) {
    cbAny->setText(QString::fromStdString(caption));
    // The box must be shown before the layout runs, because hidden boxes are skipped there.
    cbAny->show();
    ButtonPanelResize();
}

void TQVX_AnyExportForm::ShowOption2(const std::string& caption) {
    cbAny2->setText(QString::fromStdString(caption));
    cbAny2->show();
    ButtonPanelResize();
}

void TQVX_AnyExportForm::showEvent(QShowEvent* e) {
    // Must come before the layout, which reserves room for this button only when it is not hidden.
    btParametrs->setVisible(parameters_ != nullptr);
    ButtonPanelResize();
    TQVX_MLang_Form::showEvent(e);
}

void TQVX_AnyExportForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    ButtonPanelResize();
}

// OK and Cancel normally sit on either side of the centre: at width 434 they start at 128 and 221.
// Option boxes are packed from the left and push the buttons right when they reach them, and the
// form is widened if the row no longer fits.
void TQVX_AnyExportForm::ButtonPanelResize() {
    if (LargeLayout) {
        // These resizes can bring control back here through resizeEvent. It ends there, as the new
        // sizes of 600 and 500 no longer meet the conditions.
        if (height() < 500) resize(width(), 600);
        if (width() < 500) resize(500, height());
    }
    const int w = std::max(ButtonPanel->width(), width());
    Bevel1->setGeometry(0, 0, w, 2);
    const int centre = w / 2;
    OKBtn->move(centre - 4 - kButtonW, kButtonTop);
    CancelBtn->move(centre + 4, kButtonTop);
    btParametrs->move(CancelBtn->x() + kButtonW + 4, kButtonTop);
    int free = cbAny->x();
    const auto pack = [&](QCheckBox* box) {
        // isHidden instead of isVisible: before the dialog is on screen its children all report
        // not visible, even those already switched on.
        if (box->isHidden()) return;
        // The caption's width and the indicator; the style's indicator may
        // need more than the classic 18 pixels.
        box->resize(std::max(box->fontMetrics().horizontalAdvance(box->text()) + 18, box->sizeHint().width()),
                    box->sizeHint().height());
        box->move(free, kBoxTop);
        free = box->x() + box->width() + 8;
    };
    pack(cbAny);
    pack(cbAny2);
    // With one option 150 wide, free is 8 + 150 + 8 = 166, past OK at 128. The row then needs 166
    // + 170 + 16 = 352 pixels, or 441 with the parameters button, which would widen a form of 434.
    if (OKBtn->x() < free) {
        const int need = free + 2 * kButtonW + 16 + (btParametrs->isHidden() ? 0 : kButtonW + 4);
        if (width() < need) resize(need, height());
        OKBtn->move(free, kButtonTop);
        CancelBtn->move(free + kButtonW + 8, kButtonTop);
        btParametrs->move(CancelBtn->x() + kButtonW + 4, kButtonTop);
    }
    if (!btOKToAll->isHidden()) {
        // Three buttons are centred on Cancel and replace the positions set above: at width 434 OK
        // is at 86, Cancel at 175 and OK to all at 264.
        CancelBtn->move(centre - kButtonW / 2, kButtonTop);
        OKBtn->move(CancelBtn->x() - 4 - kButtonW, kButtonTop);
        btOKToAll->move(CancelBtn->x() + kButtonW + 4, kButtonTop);
    }
}

// Runs after the click has changed the box, so clearing 2D while 3D is off switches to 3D instead
// of refusing the click.
void TQVX_AnyExportForm::cbModeClick(QCheckBox* clicked, QCheckBox* other) {
    // At least one of 2D and 3D stays checked.
    if (!clicked->isChecked() && !other->isChecked()) other->setChecked(true);
}

void TQVX_AnyExportForm::cbCurveSegmentsClick() {
    const bool on = cbCurveSegments->isChecked();
    lbChord->setEnabled(on);
    edChord->setEnabled(on);
    lbChordUnits->setEnabled(on);
}

void TQVX_AnyExportForm::edChordChange() {
    double v = 0;
    // Zero and negative chords are refused like unreadable text, and the field falls back to 1.
    if (!ReadNumber(edChord->text(), v) || !(v > 0)) {
        ShowMessageFmt("Not correct data");
        edChord->setText("1");
    }
}

void TQVX_AnyExportForm::edHeightDecRoundChange() {
    bool ok = false;
    // Whole numbers only: "2.5" and "0" are both replaced by 2.
    const int v = edHeightDecRound->text().trimmed().toInt(&ok);
    if (!ok || v <= 0) {
        ShowMessageFmt("Not correct data");
        edHeightDecRound->setText("2");
    }
}

// The dialog lives for this call alone, so the selection is read before it goes. chosen is written
// whichever button closed the dialog, as long as an item is selected, and otherwise keeps the
// caller's value; look at the result first.
int TQVX_AnyExportForm::ChooseExportTarget(int kind, const std::string& caption, int excluded, int& chosen, QWidget* owner) {
    TQVX_AnyExportForm form(owner);
    if (!caption.empty()) form.setWindowTitle(QString::fromStdString(caption));
    form.btOKToAll->show();
    auto* list = new QListWidget(form.TreePanel);
    list->setObjectName("lbTargets");
    form.TreePanel->layout()->addWidget(list);
    const auto add = [&](const QString& text, int number) {
        // An item created with the list as its parent adds itself and belongs to the list.
        auto* item = new QListWidgetItem(text, list);
        // The number is stored with the item because rows shift when a layer is left out: without
        // layer 3, row 3 holds "Layer 4".
        item->setData(Qt::UserRole, number);
    };
    if (kind == 1) {
        // An excluded number outside 0 to 9 leaves all ten layers in the list.
        for (int i = 0; i <= 9; ++i)
            if (i != excluded) add(QString("Layer %1").arg(i), i);
    } else if (kind == 2) {
        add("Design Points ", 0);
        add("Control Points ", 1);
        add("Background ", 2);
    }
    const int result = form.exec();
    if (QListWidgetItem* item = list->currentItem(); item && item->isSelected()) chosen = item->data(Qt::UserRole).toInt();
    return result == QDialog::Accepted ? 1 : result == 10 ? 10 : 2;
}

}  // namespace qvx
