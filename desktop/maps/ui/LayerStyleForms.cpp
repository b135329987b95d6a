/*
 * Builds the pages that edit the parts of a drawing style (line, polygon, point, label, label
 * values) and the tabbed dialog that gathers them. Each page works on its own copy, Style: the
 * line, polygon and point pages change it as soon as a control changes and redraw a sample, while
 * the two label pages read their controls only in ApplyControls. CopyTo then carries just the
 * fields that page edits or keeps into a target style. The dialog is filled once through SetPages,
 * by its Create functions, and on OK runs ApplyControls and then CopyTo for every page present.
 * Cancel and Default leave the given style as it was.
 */
#include "LayerStyleForms.h"
#include "utils/Text.h"

#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "maps/MapDrawing.h"
#include "maps/Styles.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace qvx {

namespace {
// The state is set here, before the caller connects a handler, so building a page does not run its
// change handlers. Colour and Spin work the same way.
QCheckBox* Check(QWidget* parent, const char* name, const char* text, bool on) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
}

TXNV_ColorBox* Colour(QWidget* parent, const char* name, uint32_t color) {
    auto* c = new TXNV_ColorBox(parent);
    c->setObjectName(name);
    c->SetColor(color);
    return c;
}

QRadioButton* Radio(QWidget* parent, const char* name, const char* text) {
    auto* r = new QRadioButton(QString::fromUtf8(text), parent);
    r->setObjectName(name);
    return r;
}

QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    // The range must come before the value: a new QSpinBox runs from 0 to 99 and setValue clamps,
    // so 500 would turn into 99 if the two were swapped. A value outside lo to hi is clamped too,
    // and a page that reads the box back then stores the clamped number.
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// A width edit that puts the previous width back when its text is not a number.
QLineEdit* WidthEdit(QWidget* parent, int& width, const std::function<void()>& changed) {
    auto* e = new QLineEdit(QString::number(width), parent);
    e->setObjectName("edWidth");
    // The width is captured by reference, so it must be a field that lives as long as the edit is
    // in use; the forms pass a field of their own Style. The callback is copied into the lambda.
    QObject::connect(e, &QLineEdit::editingFinished, e, [e, &width, changed] {
        bool ok = false;
        const int v = e->text().trimmed().toInt(&ok);
        // Zero is accepted, a negative number is refused like bad text. With a width of 2, " 5 "
        // gives 5, while "-3" or "abc" leave 2 and the next line writes "2" back into the edit.
        if (ok && v >= 0) width = v;
        e->setText(QString::number(width));
        changed();
    });
    return e;
}

// The floor of 60 by 30 keeps the drawing area positive however small the label is: the forms
// inset by 5 in each direction, which still leaves 55 by 25.
QImage SampleCanvas(const QLabel* sample) {
    QImage img(std::max(sample->width(), 60), std::max(sample->height(), 30), QImage::Format_ARGB32);
    img.fill(0xFFFFFFFF);
    return img;
}
}  // namespace

// The page takes a copy of the style, or a default one for null, so edits stay in the page until
// CopyTo. The sample label is made here but put in no layout; a derived form that shows a sample
// adds it to its own.
TQVX_LayerStyleForm::TQVX_LayerStyleForm(const TXNV_LayerProps* style, QWidget* parent)
    : TQVX_MLang_Form(parent, false),
      Style(style ? std::make_unique<TXNV_LayerProps>(*style) : std::make_unique<TXNV_LayerProps>()) {
    SampleImage = new QLabel(this);
    SampleImage->setObjectName("SampleImage");
    SampleImage->setMinimumSize(120, 40);
}

// Call this last in a derived constructor: it adds to layout(), which is null until the form has
// made one, and the panel belongs after the other controls. OK runs ApplyControls before accept,
// so Style already holds the controls' values when the form closes; copying them on is left to
// whoever opened it.
void TQVX_LayerStyleForm::AddButtonPanel() {
    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName("ButtonPanel");
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, ButtonPanel);
    auto* l = new QHBoxLayout(ButtonPanel);
    l->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        ApplyControls();
        accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout()->addWidget(ButtonPanel);
}

TQVX_LineStyleForm::TQVX_LineStyleForm(const TXNV_LayerProps* style, QWidget* parent) : TQVX_LayerStyleForm(style, parent) {
    setObjectName("TQVX_LineStyleForm");
    auto* form = new QFormLayout(this);
    cbLineVisible = Check(this, "cbLineVisible", "Line visible", Style->LineVisible);
    cbColor = Colour(this, "cbColor", Style->LineColor);
    // Style->LineWidth is handed over by reference, so the edit writes the width itself and the
    // callback only has to redraw the sample.
    edWidth = WidthEdit(this, Style->LineWidth, [this] { UpdateSample(); });
    cbDrawArrow = Check(this, "cbDrawArrow", "Draw arrow", Style->DrawArrow);
    form->addRow(cbLineVisible);
    form->addRow(cbColor);
    form->addRow(edWidth);
    form->addRow(cbDrawArrow);
    form->addRow(SampleImage);
    connect(cbLineVisible, &QCheckBox::toggled, this, [this](bool on) {
        Style->LineVisible = on;
        UpdateSample();
    });
    connect(cbDrawArrow, &QCheckBox::toggled, this, [this](bool on) {
        Style->DrawArrow = on;
        UpdateSample();
    });
    cbColor->OnColorChanged = [this](TXNV_ColorBox*, uint32_t c) {
        Style->LineColor = c;
        UpdateSample();
    };
    AddButtonPanel();
    UpdateSample();
}

void TQVX_LineStyleForm::UpdateSample() {
    QImage img = SampleCanvas(SampleImage);
    // For a canvas of 120 by 40 the rectangle is 115 by 35 and covers 2 to 116 across and 2 to 36
    // down. The path below then runs from (6, 32) through (59, 19) to (112, 6).
    const QRect inner(2, 2, img.width() - 5, img.height() - 5);
    DrawStyledPath(
        inner, img,
        {QPointF(inner.left() + 4, inner.bottom() - 4), QPointF(inner.center()), QPointF(inner.right() - 4, inner.top() + 4)},
        false, false, *Style);
    SampleImage->setPixmap(QPixmap::fromImage(img));
}

// Only the line fields are written. A page starts from a copy of the whole style, so assigning all
// of it would put old values over what another page of the same dialog has just stored.
void TQVX_LineStyleForm::CopyTo(TXNV_LayerProps& t) const {
    t.LineVisible = Style->LineVisible, t.LineColor = Style->LineColor, t.LineWidth = Style->LineWidth,
    t.DrawArrow = Style->DrawArrow;
}

TQVX_PolygonStyleForm::TQVX_PolygonStyleForm(const TXNV_LayerProps* style, QWidget* parent) : TQVX_LayerStyleForm(style, parent) {
    setObjectName("TQVX_PolygonStyleForm");
    auto* form = new QFormLayout(this);
    cbLineVisible = Check(this, "cbLineVisible", "Edge visible", Style->RegionBorderStyle != 0);
    cbColor = Colour(this, "cbColor", Style->RegionBorderColor);
    edWidth = WidthEdit(this, Style->RegionBorderWidth, [this] { UpdateSample(); });
    cbFillVisible = Check(this, "cbFillVisible", "Fill visible", !Style->FillTransparent);
    cbFillColor = Colour(this, "cbFillColor", Style->FillColor);
    for (QWidget* w : std::initializer_list<QWidget*>{cbLineVisible, cbColor, edWidth, cbFillVisible, cbFillColor, SampleImage})
        form->addRow(w);
    connect(cbLineVisible, &QCheckBox::toggled, this, [this](bool on) {
        // The box knows only on and off: a toggle stores 1 or 0, while a border style with another
        // nonzero number shows as ticked and keeps its number as long as the box is not touched.
        Style->RegionBorderStyle = on ? 1 : 0;
        UpdateSample();
    });
    connect(cbFillVisible, &QCheckBox::toggled, this, [this](bool on) {
        // The box says "visible" and the field says "transparent", so the value is inverted here
        // just as it was when the box was made.
        Style->FillTransparent = !on;
        UpdateSample();
    });
    cbColor->OnColorChanged = [this](TXNV_ColorBox*, uint32_t c) {
        Style->RegionBorderColor = c;
        UpdateSample();
    };
    cbFillColor->OnColorChanged = [this](TXNV_ColorBox*, uint32_t c) {
        Style->FillColor = c;
        UpdateSample();
    };
    AddButtonPanel();
    UpdateSample();
}

void TQVX_PolygonStyleForm::UpdateSample() {
    QImage img = SampleCanvas(SampleImage);
    const QRect inner(2, 2, img.width() - 5, img.height() - 5);
    // The sample is a triangle; on a canvas of 120 by 40 its corners are (6, 32), (59, 6) and
    // (112, 32).
    DrawPolygonWithHoles(img,
                         {QPointF(inner.left() + 4, inner.bottom() - 4), QPointF(inner.center().x(), inner.top() + 4),
                          QPointF(inner.right() - 4, inner.bottom() - 4)},
                         {0}, false, *Style);
    SampleImage->setPixmap(QPixmap::fromImage(img));
}

void TQVX_PolygonStyleForm::CopyTo(TXNV_LayerProps& t) const {
    t.RegionBorderStyle = Style->RegionBorderStyle, t.RegionBorderColor = Style->RegionBorderColor;
    t.RegionBorderWidth = Style->RegionBorderWidth, t.FillTransparent = Style->FillTransparent;
    t.FillColor = Style->FillColor, t.DrawArrow = Style->DrawArrow;
}

TQVX_PointStyleForm::TQVX_PointStyleForm(const TXNV_LayerProps* style, bool solutionMode, QWidget* parent)
    : TQVX_LayerStyleForm(style, parent), SolutionMode(solutionMode) {
    setObjectName("TQVX_PointStyleForm");
    auto* v = new QVBoxLayout(this);
    rbImage = Radio(this, "rbImage", "PNG image");
    rbSymbol = Radio(this, "rbSymbol", "True type font symbol");
    (Style->CharSymbol ? rbSymbol : rbImage)->setChecked(true);
    // The second pair of radio buttons needs a parent of its own. Radio buttons with the same
    // parent exclude each other, so without this widget choosing a colouring would clear the
    // choice between image and symbol.
    pSolutionProps = new QWidget(this);
    pSolutionProps->setObjectName("pSolutionProps");
    auto* sv = new QVBoxLayout(pSolutionProps);
    rbRainbow = Radio(pSolutionProps, "rbRainbow", "Dynamic segmentation by RMS");
    rbFloatFix = Radio(pSolutionProps, "rbFloatFix", "Float/Fix");
    (Style->ColourByPrecision ? rbRainbow : rbFloatFix)->setChecked(true);
    sv->addWidget(rbRainbow);
    sv->addWidget(rbFloatFix);
    // Outside solution mode the pair is hidden but still set from the style, so ColourByPrecision
    // passes through CopyTo unchanged.
    pSolutionProps->setVisible(solutionMode);
    cbColor = Colour(this, "cbColor", Style->SymbolColor);
    for (QWidget* w : std::initializer_list<QWidget*>{rbImage, rbSymbol, pSolutionProps, cbColor, SampleImage}) v->addWidget(w);
    // One connection serves the pair: choosing rbImage switches rbSymbol off, and its toggled
    // signal arrives with false. rbRainbow stands for its pair in the same way.
    connect(rbSymbol, &QRadioButton::toggled, this, [this](bool on) {
        Style->CharSymbol = on;
        UpdateSample();
    });
    connect(rbRainbow, &QRadioButton::toggled, this, [this](bool on) {
        Style->ColourByPrecision = on;
        UpdateSample();
    });
    cbColor->OnColorChanged = [this](TXNV_ColorBox*, uint32_t c) {
        Style->SymbolColor = c;
        UpdateSample();
    };
    AddButtonPanel();
    UpdateSample();
}

void TQVX_PointStyleForm::UpdateSample() {
    QImage img = SampleCanvas(SampleImage);
    // This has to come before Symbol is tested and drawn below. When Symbol is null the sample
    // stays plain white.
    if (Style->CharSymbol) MakeSymbolPicture(*Style);
    if (!Style->Symbol.isNull()) DrawPictureCentred(img, Style->Symbol, img.width() / 2.0, img.height() / 2.0);
    SampleImage->setPixmap(QPixmap::fromImage(img));
}

void TQVX_PointStyleForm::CopyTo(TXNV_LayerProps& t) const {
    t.CharSymbol = Style->CharSymbol, t.ColourByPrecision = Style->ColourByPrecision, t.Symbol = Style->Symbol;
    t.SymbolColor = Style->SymbolColor;
    // The float colour is written only in solution mode; a page opened for other points leaves the
    // target's own value alone.
    if (SolutionMode) t.FloatColor = Style->FloatColor;
    t.HaloColor = Style->HaloColor, t.SymbolOpaque = Style->SymbolOpaque;
    t.SymbolFontName = Style->SymbolFontName, t.SymbolFontSize = Style->SymbolFontSize;
    t.FontBold = Style->FontBold, t.FontItalic = Style->FontItalic, t.FontUnderline = Style->FontUnderline;
    t.SymbolChar = Style->SymbolChar, t.Halo = Style->Halo, t.FontShadow = Style->FontShadow;
}

TQVX_LabelStyleForm::TQVX_LabelStyleForm(const TXNV_LayerProps* style, QWidget* parent) : TQVX_LayerStyleForm(style, parent) {
    setObjectName("TQVX_LabelStyleForm");
    auto* grid = new QGridLayout(this);
    cbVisible = Check(this, "cbVisible", "Enable labels", Style->LabelVisible);
    cbDuplicate = Check(this, "cbDuplicate", "Duplicate labels", Style->LabelDuplicate);
    cbLabelPartialObjects = Check(this, "cbLabelPartialObjects", "Label partial objects", Style->LabelPartialObjects);
    cbOverlap = Check(this, "cbOverlap", "Allow overlap", Style->LabelOverlap);
    rbNone = Radio(this, "rbNone", "None");
    rbParallel = Radio(this, "rbParallel", "Parallel");
    rbMultiSegment = Radio(this, "rbMultiSegment", "Multi segment");
    // All twelve radio buttons of this form have the form as parent and would act as one exclusive
    // set. The two button groups split them into three and nine, so that picking a position does
    // not clear the choice made here.
    auto* along = new QButtonGroup(this);
    along->addButton(rbNone, 0), along->addButton(rbParallel, 1), along->addButton(rbMultiSegment, 2);
    rbNone->setChecked(true);
    static const char* kNames[9] = {"rbCC", "rbTL", "rbTC", "rbTR", "rbCL", "rbCR", "rbBL", "rbBC", "rbBR"};
    static const char* kTexts[9] = {"Center",       "Top left",    "Top center",    "Top right",   "Center left",
                                    "Center right", "Bottom left", "Bottom center", "Bottom right"};
    // Row and column of each position in the 3 by 3 grid. The index is the LabelPosition number
    // and is shared with kNames and kTexts, so the three tables must keep one order: 0 is the
    // centre at {1, 1}, and 5 is "Center right" at {1, 2}.
    static const int kCell[9][2] = {{1, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
    auto* positions = new QButtonGroup(this);
    auto* pos = new QGridLayout;
    for (int i = 0; i < 9; ++i) {
        Positions[static_cast<size_t>(i)] = Radio(this, kNames[i], kTexts[i]);
        positions->addButton(Positions[static_cast<size_t>(i)], i);
        pos->addWidget(Positions[static_cast<size_t>(i)], kCell[i][0], kCell[i][1]);
    }
    // A position outside 0 to 8 is brought to the nearest end, so that one button is always
    // checked: -1 selects 0 and 12 selects 8. ApplyControls then stores that number.
    Positions[static_cast<size_t>(std::clamp(Style->LabelPosition, 0, 8))]->setChecked(true);
    edLabelMax = Spin(this, "edLabelMax", 0, 100000, Style->LabelMax);
    edOffset = Spin(this, "edOffset", -1000, 1000, Style->LabelOffset);
    rsRotation = Spin(this, "rsRotation", -360, 360, Style->TextFontRotation);
    cbTextColor = Colour(this, "cbTextColor", Style->LabelColor);
    int row = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{cbVisible, cbDuplicate, rbNone, rbParallel, rbMultiSegment})
        grid->addWidget(w, row++, 0);
    grid->addLayout(pos, row++, 0);
    for (QWidget* w :
         std::initializer_list<QWidget*>{edLabelMax, cbLabelPartialObjects, cbOverlap, edOffset, rsRotation, cbTextColor})
        grid->addWidget(w, row++, 0);
    connect(cbVisible, &QCheckBox::toggled, this, [this] { EnableControls(); });
    EnableControls();
    AddButtonPanel();
}

// Enables or greys everything but the check box itself, the sample and the button panel with its
// contents; otherwise unticking the box would lock the user out of ticking it again and of OK and
// Cancel. The null test serves the first call from the constructor, which comes before
// AddButtonPanel.
void TQVX_LabelStyleForm::EnableControls() {
    const bool on = cbVisible->isChecked();
    for (QWidget* w : findChildren<QWidget*>())
        if (w != cbVisible && w != ButtonPanel && !(ButtonPanel && ButtonPanel->isAncestorOf(w)) && w != SampleImage)
            w->setEnabled(on);
}

// No handler of this page writes to Style, so CopyTo gives the old values until this has run.
// Greyed controls are read as well, so switching labels off does not lose the other settings.
void TQVX_LabelStyleForm::ApplyControls() {
    Style->LabelVisible = cbVisible->isChecked();
    Style->LabelDuplicate = cbDuplicate->isChecked();
    Style->LabelPartialObjects = cbLabelPartialObjects->isChecked();
    Style->LabelOverlap = cbOverlap->isChecked();
    for (int i = 0; i < 9; ++i)
        if (Positions[static_cast<size_t>(i)]->isChecked()) Style->LabelPosition = i;
    Style->LabelMax = edLabelMax->value();
    Style->LabelOffset = edOffset->value();
    Style->TextFontRotation = rsRotation->value();
    Style->LabelColor = cbTextColor->Color();
}

void TQVX_LabelStyleForm::CopyTo(TXNV_LayerProps& t) const {
    t.LabelVisible = Style->LabelVisible, t.LabelDuplicate = Style->LabelDuplicate, t.LabelPosition = Style->LabelPosition;
    t.LabelMax = Style->LabelMax, t.LabelPartialObjects = Style->LabelPartialObjects, t.LabelOverlap = Style->LabelOverlap;
    t.LabelOffset = Style->LabelOffset, t.TextFontRotation = Style->TextFontRotation, t.LabelColor = Style->LabelColor;
}

// The captions of the values a label can show, for one value type. The place in the list is the
// number kept in LabelKinds, so inserting or reordering entries changes the meaning of kinds a
// style already holds. Type 4 has four entries and so allows kinds 0 to 3; a type not listed gives
// an empty list.
std::vector<std::string> TQVX_LabelValuesForm::ValueItems(int type) {
    auto t = [](int id) { return text::Trim(GetStr(id)); };
    auto s = [](int id) { return GetStr(id); };
    switch (type) {
        case 0:
            return {t(112), t(108), "X", "Y", "Z", s(75), s(264), s(767), s(758), s(205)};
        case 1:
            return {t(112), t(108), "X", "Y", "Z", s(75), s(264), s(767)};
        case 3:
            return {t(112), t(108), "X", "Y", s(264)};
        case 4:
            return {t(112), t(108), "X", "Y"};
        case 5:
            return {t(112), t(108), "X", "Y", s(264), s(227), s(297)};
        case 6:
            return {t(290), t(108), "X", "Y", s(264), t(250), t(249)};
        case 7:
            return {t(112), s(207), s(540), t(108), t(216)};
        case 8:
            return {t(112), "dX", "dY", "dZ", s(207), s(638), s(227), s(256), "Engine mode", t(108), t(216)};
        case 9:
            return {t(112), t(108), t(75), t(227), t(256)};
        default:
            return {};
    }
}

TQVX_LabelValuesForm::TQVX_LabelValuesForm(const TXNV_LayerProps* style, int valueType, QWidget* parent)
    : TQVX_LayerStyleForm(style, parent), valueType_(valueType) {
    setObjectName("TQVX_LabelValuesForm");
    auto* h = new QHBoxLayout(this);
    lbxAvailable = new QListWidget(this);
    lbxAvailable->setObjectName("lbxAvailable");
    lbxOnMap = new QListWidget(this);
    lbxOnMap->setObjectName("lbxOnMap");
    const std::vector<std::string> items = ValueItems(valueType);
    for (size_t i = 0; i < items.size(); ++i) {
        auto* it = new QListWidgetItem(QString::fromStdString(items[i]), lbxAvailable);
        // The kind travels with the item as user data, so it survives any reordering of the list
        // and is never worked out from the row or the caption.
        it->setData(Qt::UserRole, static_cast<int>(i));
    }
    // The right-hand list keeps the order of LabelKinds. With value type 4 and kinds {3, 0, 7} it
    // shows "Y" and then entry 0; 7 is skipped and so drops out of the style when ApplyControls
    // rebuilds the list.
    for (int k : Style->LabelKinds) {
        if (k < 0 || k >= static_cast<int>(items.size())) continue;  // not a value of this type
        auto* it = new QListWidgetItem(QString::fromStdString(items[static_cast<size_t>(k)]), lbxOnMap);
        it->setData(Qt::UserRole, k);
    }
    auto* buttons = new QVBoxLayout;
    auto tool = [&](QToolButton*& b, const char* name, const char* text) {
        b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(text));
        buttons->addWidget(b);
    };
    tool(sbAdd, "sbAdd", ">"), tool(sbDelete, "sbDelete", "<"), tool(sbUp, "sbUp", "^"), tool(sbDown, "sbDown", "v");
    edSeparator = new QLineEdit(QString::fromStdString(Style->Separator), this);
    edSeparator->setObjectName("edSeparator");
    buttons->addWidget(edSeparator);
    h->addWidget(lbxAvailable);
    h->addLayout(buttons);
    h->addWidget(lbxOnMap);
    connect(sbAdd, &QToolButton::clicked, this, [this] { Add(); });
    connect(sbDelete, &QToolButton::clicked, this, [this] { Delete(); });
    connect(sbUp, &QToolButton::clicked, this, [this] { Move(-1); });
    connect(sbDown, &QToolButton::clicked, this, [this] { Move(1); });
    AddButtonPanel();
}

// Duplicates are found by kind, not by caption, so each value goes on the map at most once.
// Without a current item on the left nothing happens; otherwise the last row becomes current,
// whether or not one was added.
void TQVX_LabelValuesForm::Add() {
    QListWidgetItem* sel = lbxAvailable->currentItem();
    if (!sel) return;
    const int k = sel->data(Qt::UserRole).toInt();
    bool present = false;
    for (int i = 0; i < lbxOnMap->count(); ++i) present |= lbxOnMap->item(i)->data(Qt::UserRole).toInt() == k;
    if (!present) {
        auto* it = new QListWidgetItem(sel->text(), lbxOnMap);
        it->setData(Qt::UserRole, k);
    }
    lbxOnMap->setCurrentRow(lbxOnMap->count() - 1);
}

void TQVX_LabelValuesForm::Delete() {
    const int row = lbxOnMap->currentRow();
    if (row < 0) return;
    // takeItem only detaches the item and hands it to the caller, so it has to be deleted here.
    delete lbxOnMap->takeItem(row);
    if (lbxOnMap->count() > 0) lbxOnMap->setCurrentRow(0);
}

void TQVX_LabelValuesForm::Move(int by) {
    const int row = lbxOnMap->currentRow(), to = row + by;
    // Both ends are checked before the item is taken out, so a refused move never leaves it
    // outside the list. The test on row is needed by itself: with no selection row is -1, and
    // moving down would give a valid-looking target of 0.
    if (row < 0 || to < 0 || to >= lbxOnMap->count()) return;
    QListWidgetItem* it = lbxOnMap->takeItem(row);
    // The target row needs no correction for the removed item: moving A down in A, B, C takes it
    // out, leaves B, C, and inserting at 1 gives B, A, C. The current row is set again afterwards
    // so that repeated clicks keep moving the same item.
    lbxOnMap->insertItem(to, it);
    lbxOnMap->setCurrentRow(to);
}

void TQVX_LabelValuesForm::ApplyControls() {
    const size_t n = ValueItems(valueType_).size();
    // The kinds are rebuilt from the list in its row order, which is thus the order stored in the
    // style.
    Style->LabelKinds.clear();
    for (int i = 0; i < lbxOnMap->count(); ++i) {
        const int k = lbxOnMap->item(i)->data(Qt::UserRole).toInt();
        if (k >= 0 && static_cast<size_t>(k) < n) Style->LabelKinds.push_back(k);
    }
    Style->Separator = edSeparator->text().toStdString();
}

void TQVX_LabelValuesForm::CopyTo(TXNV_LayerProps& t) const {
    t.LabelKinds = Style->LabelKinds;
    t.Separator = Style->Separator;
}

// Builds the empty frame; the pages come later through SetPages. The style is the target that OK
// writes to, so it must outlive the dialog.
TQVX_LayerStyleDlgForm::TQVX_LayerStyleDlgForm(TXNV_LayerProps& style, QWidget* parent)
    : TQVX_MLang_Form(parent, false), style_(style) {
    setObjectName("TQVX_LayerStyleDlgForm");
    setWindowTitle(QString::fromStdString(GetStr(631)));
    auto* v = new QVBoxLayout(this);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    pcObjects = new QTabWidget;
    pcObjects->setObjectName("pcObjects");
    pcLabels = new QTabWidget;
    pcLabels->setObjectName("pcLabels");
    pcMain->addTab(pcObjects, "Objects");
    pcMain->addTab(pcLabels, "Labels");
    v->addWidget(pcMain);
    auto* buttons = new QHBoxLayout;
    btnDefault = new QPushButton("Default", this);
    btnDefault->setObjectName("btnDefault");
    // Hidden unless CreateForSolution shows it.
    btnDefault->setVisible(false);
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(btnDefault);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addStretch();
    v->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Closes with a result of its own and applies no page, so it is up to the caller to recognise
    // kDefaultResult and act on it.
    connect(btnDefault, &QPushButton::clicked, this, [this] { done(kDefaultResult); });
}

// The position of an argument decides its tab: the first three go under Objects, the last two
// under Labels, and null means no such page. Pages arrive without a parent and are owned by the
// dialog from here on through their holders. Call it once, since a second call would add the tabs
// again.
void TQVX_LayerStyleDlgForm::SetPages(TQVX_LayerStyleForm* common, TQVX_LayerStyleForm* stat, TQVX_LayerStyleForm* kin,
                                      TQVX_LayerStyleForm* labels, TQVX_LayerStyleForm* values) {
    Pages = {common, stat, kin, labels, values};
    static const char* kNames[5] = {"Common", "Static", "Kinematic", "Style", "Values"};
    for (int i = 0; i < 5; ++i) {
        QTabWidget* tabs = i < 3 ? pcObjects : pcLabels;
        QWidget* holder = new QWidget;
        holder->setObjectName(QString("ts") + kNames[i]);
        auto* l = new QVBoxLayout(holder);
        if (TQVX_LayerStyleForm* p = Pages[static_cast<size_t>(i)]) {
            p->setParent(holder);
            // The pages are dialogs and would open as windows of their own; as plain widgets they
            // sit inside the holder. Changing parent or flags hides a widget, hence the show()
            // below.
            p->setWindowFlags(Qt::Widget);
            // The page's own OK would close just that page and copy nothing into the dialog's
            // style, so only the outer buttons stay in view.
            if (p->ButtonPanel) p->ButtonPanel->hide();
            l->addWidget(p);
            p->show();
        }
        const int index = tabs->addTab(holder, kNames[i]);
        // Absent pages still get a tab, only hidden, so the tab indexes are the same for every
        // combination of pages.
        tabs->setTabVisible(index, Pages[static_cast<size_t>(i)] != nullptr);
    }
    pcMain->setTabVisible(0, common || stat || kin);
    pcMain->setTabVisible(1, labels || values);
}

// ApplyControls must come first, because the label pages move their controls into Style only
// there. The pages combined by the Create functions write different fields, so none undoes the
// work of another.
void TQVX_LayerStyleDlgForm::OkClicked() {
    for (TQVX_LayerStyleForm* p : Pages)
        if (p) {
            p->ApplyControls();
            p->CopyTo(style_);
        }
    accept();
}

// Chooses the pages by list kind. The value type is a separate numbering, that of ValueItems: kind
// 1 uses type 5 with its seven entries, and kind 5 uses type 8. Where it stays at -1, as for kinds
// 3, 4 and 7, both label pages are left out.
std::unique_ptr<TQVX_LayerStyleDlgForm> TQVX_LayerStyleDlgForm::CreateForList(TXNV_LayerProps& style, int kind, QWidget* parent) {
    std::unique_ptr<TQVX_LayerStyleDlgForm> d(new TQVX_LayerStyleDlgForm(style, parent));
    TXNV_LayerProps* s = &style;
    TQVX_LayerStyleForm *common = nullptr, *stat = nullptr, *kin = nullptr;
    int valueType = -1;
    switch (kind) {
        case 0:
            valueType = 3;
            break;
        case 1:
            valueType = 5;
            break;
        case 2:
            valueType = 4;
            break;
        case 3:
        case 7:
            common = new TQVX_PointStyleForm(s, false);
            break;
        case 4:
            common = new TQVX_LineStyleForm(s);
            break;
        case 5:
            // Both object pages start from the same style but write different fields, line and
            // symbol, so one style can hold the settings of the two.
            stat = new TQVX_LineStyleForm(s), kin = new TQVX_PointStyleForm(s, true), valueType = 8;
            break;
        case 6:
            stat = new TQVX_LineStyleForm(s), kin = new TQVX_PointStyleForm(s, false), valueType = 7;
            break;
        case 9:
            common = new TQVX_PointStyleForm(s, false), valueType = 9;
            break;
        case 11:
            valueType = 6;
            break;
        default:
            break;  // 8 and 10 have no pages
    }
    TQVX_LayerStyleForm* labels = valueType >= 0 ? new TQVX_LabelStyleForm(s) : nullptr;
    TQVX_LayerStyleForm* values = valueType >= 0 ? new TQVX_LabelValuesForm(s, valueType) : nullptr;
    d->SetPages(common, stat, kin, labels, values);
    return d;
}

std::unique_ptr<TQVX_LayerStyleDlgForm> TQVX_LayerStyleDlgForm::CreateForLayer(TXNV_LayerProps& style, const std::string& name,
                                                                               QWidget* parent) {
    std::unique_ptr<TQVX_LayerStyleDlgForm> d(new TQVX_LayerStyleDlgForm(style, parent));
    // The layer is recognised by its name, compared exactly with two resource texts. For any other
    // name no page is made and both outer tabs are hidden.
    const bool line = name == GetStr(477) || name == GetStr(331);
    d->SetPages(line ? new TQVX_LineStyleForm(&style) : nullptr, nullptr, nullptr, nullptr, nullptr);
    return d;
}

// Makes one page only: a point page in solution mode, with the choice of colouring, for kinematic,
// or else a line page under Static. As Default is shown here, callers must expect kDefaultResult
// besides accept and reject.
std::unique_ptr<TQVX_LayerStyleDlgForm> TQVX_LayerStyleDlgForm::CreateForSolution(TXNV_LayerProps& style, bool kinematic,
                                                                                  QWidget* parent) {
    std::unique_ptr<TQVX_LayerStyleDlgForm> d(new TQVX_LayerStyleDlgForm(style, parent));
    d->setWindowTitle(QString::fromStdString(GetStr(639)));
    if (kinematic)
        d->SetPages(nullptr, nullptr, new TQVX_PointStyleForm(&style, true), nullptr, nullptr);
    else
        d->SetPages(nullptr, new TQVX_LineStyleForm(&style), nullptr, nullptr, nullptr);
    d->btnDefault->setVisible(true);
    return d;
}

std::unique_ptr<TQVX_LayerStyleDlgForm> TQVX_LayerStyleDlgForm::CreateLine(TXNV_LayerProps& style, QWidget* parent) {
    std::unique_ptr<TQVX_LayerStyleDlgForm> d(new TQVX_LayerStyleDlgForm(style, parent));
    d->SetPages(new TQVX_LineStyleForm(&style), nullptr, nullptr, nullptr, nullptr);
    return d;
}

}  // namespace qvx
