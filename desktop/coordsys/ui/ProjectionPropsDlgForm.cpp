#include "ProjectionPropsDlgForm.h"

#include "EllipsoidPropsForm.h"

#include "coordsys/AngleInput.h"
#include "coordsys/CoordDisplay.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/LegacyTables.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "FormHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace qvx {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

using formhelpers::Named;

using formhelpers::Q;
using formhelpers::S;

// An empty or unreadable edit counts as 0.
double Number(const QLineEdit* e) {
    double v = 0;
    return TryStrToFloatAnySep(S(e->text().trimmed()), v) ? v : 0;
}
double Angle(const QLineEdit* e) {
    double v = 0;
    return TryParseFloat(S(e->text().trimmed()), v) ? v : 0;
}

int ItemOfData(const QComboBox* c, int id) { return c->findData(id); }

}  // namespace

TQVX_ProjectionPropsDlgForm::TQVX_ProjectionPropsDlgForm(TXNV_Database* paramDatabase, QWidget* parent)
    : TQVX_MLang_Form(parent, false), param_(paramDatabase) {
    setObjectName("QVX_ProjectionPropsDlgForm");
    setWindowTitle("Projection parameters");
    setModal(false);

    auto* outer = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Name"));
    nameRow->addWidget(edName = Named(new QLineEdit, "edName"), 1);
    outer->addLayout(nameRow);
    auto* projRow = new QHBoxLayout;
    projRow->addWidget(new QLabel("Projection"));
    projRow->addWidget(cbProjection = Named(new QComboBox, "cbProjection"), 1);
    outer->addLayout(projRow);
    auto* ellRow = new QHBoxLayout;
    ellRow->addWidget(new QLabel("Ellipsoid"));
    ellRow->addWidget(cbEllipsoid = Named(new QComboBox, "cbEllipsoid"), 1);
    ellRow->addWidget(btnEllipsoidProps = Named(new QPushButton("..."), "btnEllipsoidProps"));
    btnEllipsoidProps->setFixedWidth(28);
    outer->addLayout(ellRow);

    auto* panels = new QHBoxLayout;
    // The parameter rows are placed from code: only the rows a projection
    // type uses are shown, one below the other.
    pParams = Named(new QFrame, "pParams");
    pParams->setMinimumWidth(220);
    bParams = Named(new QFrame(pParams), "bParams");
    bParams->setFrameShape(QFrame::StyledPanel);
    auto* title = new QLabel("Parameters", pParams);
    title->move(12, 2);
    const auto row = [this](QLabel*& label, const char* labelName, const char* text, QLineEdit*& edit, const char* editName) {
        label = Named(new QLabel(text, pParams), labelName);
        edit = Named(new QLineEdit(pParams), editName);
        paramEdits_.push_back(edit);
    };
    row(lbLat0, "lbLat0", "Original latitude", edLat0, "edLat0");
    row(lbL0, "lbL0", "Original longitude", edL0, "edL0");
    chbFixLon = Named(new QCheckBox("Fix", pParams), "chbFixLon");
    row(lbScaleFactor, "lbScaleFactor", "Scale factor", edScaleFactor, "edScaleFactor");
    row(lbFalseNorthing, "lbFalseNorthing", "False northing", edFalseNorthing, "edFalseNorthing");
    lbUnitX = Named(new QLabel("meters", pParams), "lbUnitX");
    row(lbFalseEasting, "lbFalseEasting", "False easting", edFalseEasting, "edFalseEasting");
    lbUnitY = Named(new QLabel("meters", pParams), "lbUnitY");
    row(lbStandPar1, "lbStandPar1", "Standard parallel 1", edStandPar1, "edStandPar1");
    row(lbStandPar2, "lbStandPar2", "Standard parallel 2", edStandPar2, "edStandPar2");
    row(lbAzimuth, "lbAzimuth", "Azimuth", edAzimuth, "edAzimuth");
    row(lbRange, "lbRange", "Range", edRange, "edRange");
    panels->addWidget(pParams, 1, Qt::AlignTop);

    pGDParam = Named(new QFrame, "pGDParam");
    pGDParam->setFrameShape(QFrame::StyledPanel);
    auto* gd = new QVBoxLayout(pGDParam);
    gd->addWidget(new QLabel("Global Datum Parameters"));
    const auto datumRow = [&](const char* text, QLineEdit*& edit, const char* name, const char* unit) {
        gd->addWidget(new QLabel(text));
        auto* h = new QHBoxLayout;
        h->addWidget(edit = Named(new QLineEdit, name), 1);
        if (unit) h->addWidget(new QLabel(unit));
        gd->addLayout(h);
        datumEdits_.push_back(edit);
    };
    datumRow("Rotate X", edRotX, "edRotX", nullptr);
    datumRow("Rotate Y", edRotY, "edRotY", nullptr);
    datumRow("Rotate Z", edRotZ, "edRotZ", nullptr);
    datumRow("Shift X", edShiftX, "edShiftX", "meters");
    datumRow("Shift Y", edShiftY, "edShiftY", "meters");
    datumRow("Shift Z", edShiftZ, "edShiftZ", "meters");
    datumRow("Scale factor", edGDScale, "edGDScale", nullptr);
    gd->addStretch();
    panels->addWidget(pGDParam, 1, Qt::AlignTop);
    outer->addLayout(panels);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOK = Named(new QPushButton("OK"), "bOK"));
    buttons->addWidget(bCancel = Named(new QPushButton("Close"), "bCancel"));
    buttons->addStretch();
    outer->addLayout(buttons);

    for (QLineEdit* e : paramEdits_) e->installEventFilter(this);
    for (QLineEdit* e : datumEdits_) e->installEventFilter(this);
    edName->installEventFilter(this);
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCancel, &QPushButton::clicked, this, [this] { bCancelClick(); });
    connect(btnEllipsoidProps, &QPushButton::clicked, this, [this] { btnEllipsoidPropsClick(); });

    FillProjectionTypes();
    connect(cbProjection, &QComboBox::currentIndexChanged, this, [this] { cbProjectionChange(); });
    cbProjectionChange();
    FillEllipsoids();
    LayoutParams();
    FormCreated();
}

TQVX_ProjectionPropsDlgForm::~TQVX_ProjectionPropsDlgForm() = default;

void TQVX_ProjectionPropsDlgForm::FillProjectionTypes() {
    const QSignalBlocker block(cbProjection);
    cbProjection->clear();
    if (!param_) return;
    const bool russian = RussianInterface();
    auto rs = param_->OpenRecordset("SELECT * FROM [ProjType] WHERE ((ProjTypeID) In (7,8,10,19,20,21,22,23,24,29,30))");
    for (; !rs->Eof(); rs->MoveNext())
        cbProjection->addItem(Q(rs->GetString(russian ? "ProjTypeNameRus" : "ProjTypeName")), rs->GetInteger("ProjTypeID"));
    cbProjection->setCurrentIndex(-1);
}

void TQVX_ProjectionPropsDlgForm::FillEllipsoids() {
    const QSignalBlocker block(cbEllipsoid);
    cbEllipsoid->clear();
    if (!param_) return;
    auto rs = param_->OpenRecordset("SELECT * FROM [Ellipsoid]");
    for (; !rs->Eof(); rs->MoveNext()) cbEllipsoid->addItem(Q(rs->GetString("Ellipsoid")), rs->GetInteger("EllipsoidID"));
    cbEllipsoid->setCurrentIndex(-1);
}

int TQVX_ProjectionPropsDlgForm::ProjectionTypeID() const {
    return cbProjection->currentIndex() < 0 ? 0 : cbProjection->currentData().toInt();
}

int TQVX_ProjectionPropsDlgForm::ChosenEllipsoidID() const {
    return cbEllipsoid->currentIndex() < 0 ? 0 : cbEllipsoid->currentData().toInt();
}

void TQVX_ProjectionPropsDlgForm::SetOfferFix(bool offer) {
    offerFix_ = offer;
    UpdateParamVisibility(ProjectionTypeID());
}

bool TQVX_ProjectionPropsDlgForm::FixChecked() const { return chbFixLon->isChecked(); }

void TQVX_ProjectionPropsDlgForm::UpdateParamVisibility(int t) {
    const ProjectionParamUse u = ProjectionParamsOfType(t);
    const auto show = [](bool on, std::initializer_list<QWidget*> widgets) {
        for (QWidget* w : widgets) w->setVisible(on);
    };
    show(u.OriginLongitude, {lbL0, edL0});
    show(u.OriginLongitude && offerFix_, {chbFixLon});
    show(u.OriginLatitude, {lbLat0, edLat0});
    show(u.ScaleFactor, {lbScaleFactor, edScaleFactor});
    show(u.FalseOffsets, {lbFalseNorthing, edFalseNorthing, lbUnitX, lbFalseEasting, edFalseEasting, lbUnitY});
    show(u.StandardParallels, {lbStandPar1, edStandPar1, lbStandPar2, edStandPar2});
    show(u.Azimuth, {lbAzimuth, edAzimuth});
    show(u.Range, {lbRange, edRange});
    LayoutParams();
}

void TQVX_ProjectionPropsDlgForm::LayoutParams() {
    const int width = std::max(pParams->width(), 220);
    int y = 19;
    struct Row {
        QLabel* label;
        QLineEdit* edit;
        QWidget* companion;
    };
    const Row rows[] = {{lbLat0, edLat0, nullptr},
                        {lbL0, edL0, chbFixLon},
                        {lbScaleFactor, edScaleFactor, nullptr},
                        {lbFalseNorthing, edFalseNorthing, lbUnitX},
                        {lbFalseEasting, edFalseEasting, lbUnitY},
                        {lbStandPar1, edStandPar1, nullptr},
                        {lbStandPar2, edStandPar2, nullptr},
                        {lbAzimuth, edAzimuth, nullptr},
                        {lbRange, edRange, nullptr}};
    for (const Row& r : rows) {
        if (r.label->isHidden()) continue;
        const int h = r.label->sizeHint().height();
        r.label->setGeometry(12, y, width / 2, h);
        if (r.companion) r.companion->setGeometry(width / 2 + 12, y, width / 2 - 24, h);
        const int top = y + h + 6;
        const int eh = r.edit->sizeHint().height();
        r.edit->setGeometry(12, top, width - 24, eh);
        y = top + eh + 12;
    }
    bParams->setGeometry(4, 8, width - 8, std::max(0, y - 16));
    bParams->lower();
    pParams->setFixedHeight(y + 14);
}

void TQVX_ProjectionPropsDlgForm::cbProjectionChange() {
    UpdateParamVisibility(ProjectionTypeID());
    ClearParams();
}

void TQVX_ProjectionPropsDlgForm::ClearParams() {
    edName->clear();
    for (QLineEdit* e : paramEdits_) e->clear();
    ClearDatum();
}

void TQVX_ProjectionPropsDlgForm::ClearDatum() {
    for (QLineEdit* e : datumEdits_) e->clear();
    BuildCoordSys();
}

void TQVX_ProjectionPropsDlgForm::Clear() {
    {
        const QSignalBlocker a(cbProjection), b(cbEllipsoid);
        cbProjection->setCurrentIndex(-1);
        cbEllipsoid->setCurrentIndex(-1);
    }
    UpdateParamVisibility(0);
    ClearParams();
    BuildCoordSys();
}

bool TQVX_ProjectionPropsDlgForm::IsParamEdit(const QLineEdit* e) const {
    return std::find(paramEdits_.begin(), paramEdits_.end(), e) != paramEdits_.end();
}

bool TQVX_ProjectionPropsDlgForm::IsAngleEdit(const QLineEdit* e) const {
    return e == edLat0 || e == edL0 || e == edStandPar1 || e == edStandPar2 || e == edAzimuth || e == edRotX || e == edRotY ||
           e == edRotZ;
}

bool TQVX_ProjectionPropsDlgForm::CheckValue(QLineEdit* edit, const QString& text) {
    const std::string t = S(text.trimmed());
    if (t.empty()) {
        edit->clear();
        return true;
    }
    double v = 0;
    const bool angle = IsAngleEdit(edit);
    if (!(angle ? TryParseFloat(t, v) : TryStrToFloatAnySep(t, v))) {
        MessageBoxFmt("Incorrect value", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    const bool datumPart = edit == edShiftX || edit == edShiftY || edit == edShiftZ || edit == edGDScale;
    const bool rotation = edit == edRotX || edit == edRotY || edit == edRotZ;
    const char* format = datumPart ? "0.0000000000000" : rotation ? "0.00000000" : "0.0000";
    if (angle) {
        const int kind = (edit == edLat0 || edit == edStandPar1 || edit == edStandPar2) ? 0 : edit == edL0 ? 1 : 2;
        edit->setText(Q(FormatCoordValue(true, kind, format, true, v)));
    } else {
        edit->setText(Q(FormatFloatPattern(format, v)));
    }
    return true;
}

bool TQVX_ProjectionPropsDlgForm::CheckParamEdit(QLineEdit* edit, const QString& text) {
    if (!IsParamEdit(edit)) return true;
    lastCheck_ = CheckValue(edit, text);
    if (!lastCheck_) edit->setFocus();
    return lastCheck_;
}

bool TQVX_ProjectionPropsDlgForm::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return TQVX_MLang_Form::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::FocusIn:
            edit->setProperty("entryText", edit->text());
            // After a failed check the text from before the bad input stays remembered.
            if (lastCheck_) {
                entered_ = edit;
                enteredText_ = edit->text();
            }
            break;
        case QEvent::FocusOut:
            // Only an edit whose text changed since it was entered is checked.
            if (!edit->isReadOnly() && edit->text() != edit->property("entryText").toString()) CheckParamEdit(edit, edit->text());
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !edit->isReadOnly()) {
                if (entered_) entered_->setText(enteredText_);
                return true;  // Esc restores; it does not close the window
            }
            break;
        default:
            break;
    }
    return TQVX_MLang_Form::eventFilter(watched, event);
}

void TQVX_ProjectionPropsDlgForm::showEvent(QShowEvent* e) {
    snapshot_ = std::make_unique<Snapshot>();
    snapshot_->projection = cbProjection->currentIndex();
    snapshot_->ellipsoid = cbEllipsoid->currentIndex();
    snapshot_->texts.push_back(edName->text());
    for (QLineEdit* p : paramEdits_) snapshot_->texts.push_back(p->text());
    UpdateParamVisibility(ProjectionTypeID());
    TQVX_MLang_Form::showEvent(e);
}

void TQVX_ProjectionPropsDlgForm::bCancelClick() {
    if (snapshot_) {
        {
            const QSignalBlocker a(cbProjection), b(cbEllipsoid);
            cbProjection->setCurrentIndex(snapshot_->projection);
            cbEllipsoid->setCurrentIndex(snapshot_->ellipsoid);
        }
        edName->setText(snapshot_->texts[0]);
        for (size_t i = 0; i < paramEdits_.size(); ++i) paramEdits_[i]->setText(snapshot_->texts[i + 1]);
        snapshot_.reset();
        UpdateParamVisibility(ProjectionTypeID());
    }
    hide();
    Hidden();
}

void TQVX_ProjectionPropsDlgForm::Hidden() {
    offerFix_ = false;
    chbFixLon->hide();
}

void TQVX_ProjectionPropsDlgForm::closeEvent(QCloseEvent* e) {
    Hidden();
    TQVX_MLang_Form::closeEvent(e);
}

void TQVX_ProjectionPropsDlgForm::done(int r) {
    // Esc and the title bar hide the window; it lives as long as its owner.
    Hidden();
    TQVX_MLang_Form::done(r);
}

bool TQVX_ProjectionPropsDlgForm::CanBuild() const {
    if (ProjectionTypeID() == 0 && (kind_ == 2 || kind_ == 3)) return false;
    if (ChosenEllipsoidID() == 0) return false;
    for (QLineEdit* e : {edLat0, edL0, edScaleFactor, edFalseNorthing, edFalseEasting, edStandPar1, edStandPar2, edAzimuth})
        if (!e->isHidden() && e->text().trimmed().isEmpty()) return false;
    return true;
}

void TQVX_ProjectionPropsDlgForm::bOKClick() {
    if (!CanBuild()) {
        MessageBoxFmt("Insufficient CoordSys Data", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    BuildCoordSys();
    if (OnApply) OnApply(bOK);
}

UserProjectionInput TQVX_ProjectionPropsDlgForm::ReadInput() const {
    UserProjectionInput in;
    in.Kind = kind_;
    in.ProjTypeID = ProjectionTypeID();
    in.EllipsoidID = ChosenEllipsoidID();
    in.Name = S(edName->text());
    in.GeoidFile = geoidFile_;
    in.Rotation[0] = Angle(edRotX) * kDegToRad;
    in.Rotation[1] = Angle(edRotY) * kDegToRad;
    in.Rotation[2] = Angle(edRotZ) * kDegToRad;
    in.Shift[0] = Number(edShiftX);
    in.Shift[1] = Number(edShiftY);
    in.Shift[2] = Number(edShiftZ);
    in.ScaleDifference = Number(edGDScale);
    in.Lat0 = Angle(edLat0) * kDegToRad;
    in.L0 = Angle(edL0) * kDegToRad;
    in.StandPar1 = Angle(edStandPar1) * kDegToRad;
    in.StandPar2 = Angle(edStandPar2) * kDegToRad;
    in.Azimuth = Angle(edAzimuth) * kDegToRad;
    // A scale factor the type does not show, left empty, is the neutral 1.
    in.ScaleFactor = edScaleFactor->isHidden() && edScaleFactor->text().trimmed().isEmpty() ? 1.0 : Number(edScaleFactor);
    in.FalseEasting = Number(edFalseEasting);
    in.FalseNorthing = Number(edFalseNorthing);
    in.Range = Number(edRange);
    return in;
}

bool TQVX_ProjectionPropsDlgForm::BuildCoordSys() {
    hide();
    Hidden();
    built_.reset();
    definition_ = {};
    if (!param_) return false;
    UserProjectionDefinition d;
    if (!BuildUserProjection(*param_, ReadInput(), d)) return false;
    definition_ = d;
    built_ = std::make_unique<TQVX_YQVCoordSys>();
    try {
        built_->LoadFromXml(KindTexts[kind_], S(edName->text()), d.Definition);
    } catch (const std::exception&) {
        // The library rejected the definition: the system stays, without a transform.
    }
    return true;
}

void TQVX_ProjectionPropsDlgForm::LoadDatum(const TQVX_Datum& datum) {
    // The datum rows keep coordinate-frame rotations; the dialog's datum
    // element takes position-vector ones, so the signs turn here.
    const QLineEdit* const rot[3] = {edRotX, edRotY, edRotZ};
    const QLineEdit* const shift[3] = {edShiftX, edShiftY, edShiftZ};
    for (int i = 0; i < 3; ++i) {
        CheckValue(const_cast<QLineEdit*>(rot[i]), Q(Number15(-datum.RotationRad[i] * kRadToDeg)));
        CheckValue(const_cast<QLineEdit*>(shift[i]), Q(Number15(datum.Shift[i])));
    }
    CheckValue(edGDScale, Q(Number15(static_cast<double>(datum.Scale - 1.0L))));
}

void TQVX_ProjectionPropsDlgForm::LoadParams(const RProjectionParams& p) {
    cbProjection->setCurrentIndex(ItemOfData(cbProjection, p.ProjTypeID));
    cbProjectionChange();
    cbEllipsoid->setCurrentIndex(ItemOfData(cbEllipsoid, p.EllipsoidID));
    const std::pair<QLineEdit*, const std::string*> texts[] = {{edRotX, &p.RotX},
                                                               {edRotY, &p.RotY},
                                                               {edRotZ, &p.RotZ},
                                                               {edShiftX, &p.ShiftX},
                                                               {edShiftY, &p.ShiftY},
                                                               {edShiftZ, &p.ShiftZ},
                                                               {edGDScale, &p.ScaleDifference},
                                                               {edLat0, &p.Lat0},
                                                               {edL0, &p.L0},
                                                               {edScaleFactor, &p.ScaleFactor},
                                                               {edFalseNorthing, &p.FalseNorthing},
                                                               {edFalseEasting, &p.FalseEasting},
                                                               {edStandPar1, &p.StandPar1},
                                                               {edStandPar2, &p.StandPar2},
                                                               {edAzimuth, &p.Azimuth},
                                                               {edRange, &p.Range}};
    for (const auto& [edit, text] : texts) edit->setText(Q(*text));
    edName->setText(Q(p.Name));
    UpdateParamVisibility(p.ProjTypeID);
    bOKClick();
}

void TQVX_ProjectionPropsDlgForm::SetOriginLatitude(double degrees) {
    CheckParamEdit(edLat0, Q(Number15(degrees)));
    BuildCoordSys();
}

void TQVX_ProjectionPropsDlgForm::SetOriginLongitude(double degrees) {
    CheckParamEdit(edL0, Q(Number15(degrees)));
    BuildCoordSys();
}

void TQVX_ProjectionPropsDlgForm::btnEllipsoidPropsClick() {
    const int id = ChosenEllipsoidID();
    {
        TQVX_EllipsoidPropsForm props(param_, this);
        props.LocateEllipsoid(id);
        props.exec();
    }
    FillEllipsoids();
    cbEllipsoid->setCurrentIndex(ItemOfData(cbEllipsoid, id));
}

}  // namespace qvx
