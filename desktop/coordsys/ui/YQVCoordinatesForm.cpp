// Embeddable coordinate frame over the coordinate-system definitions (TRANSFORM_LIST): one point shown in
// the chosen system of one of four kinds (ECEF XYZ, geodetic BLH, grid, local), edited there and given back
// as WGS 84 ECEF X, Y, Z in metres; the reference-point variant shows a point's stored system values.
#include "YQVCoordinatesForm.h"

#include "YQVCoordSysForm.h"
#include "YQVCoordSysTabsForm.h"

#include "Clipboard.h"
#include "coordsys/AngleInput.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/YQVCoordSys.h"
#include "processing/ProcessObjects.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "FormHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

using formhelpers::Q;
using formhelpers::S;

// Axis names the system formats and parses by: EX, EY, EZ are the first, second and third coordinate of its kind.
constexpr const char* kAxes[3] = {"EX", "EY", "EZ"};
// Page index = kind: 0 XYZ, 1 BLH, 2 grid, 3 local; a page shows only when the chooser offers a system of its kind.
constexpr const char* kPageNames[4] = {"tsXYZ", "tsBLH", "tsGrid", "tsLocal"};
constexpr const char* kPageCaptions[4] = {"XYZ", "BLH", "Grid", "Local"};
constexpr const char* kSystemPanels[4] = {"pXYZSystem", "pBLHSystem", "pGridSystem", "pLocalSystem"};
const char* const kCaptionTexts[4][3] = {
    {"X", "Y", "Z"}, {"Latitude", "Longitude", "Height"}, {"Northing", "Easting", "Height"}, {"Northing", "Easting", "Height"}};
const char* const kCaptionNames[4][3] = {{"lbX", "lbY", "lbZ"},
                                         {"lbLatitude", "lbLongitude", "lbHeight"},
                                         {"lbNorthing", "lbEasting", "lbGridHeight"},
                                         {"lbLocalNorthing", "lbLocalEasting", "lbLocalHeight"}};

void Paint(QLineEdit* e, const QColor& c) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, c);
    e->setPalette(p);
}

}  // namespace

// Red: the point is not yet known in ECEF (only part of it typed, or no system); green: it is, and editable.
const QColor TQVX_YQVCoordinatesForm::kUnknownColour(255, 200, 200);
const QColor TQVX_YQVCoordinatesForm::kKnownColour(174, 249, 207);

TQVX_YQVCoordinatesForm::TQVX_YQVCoordinatesForm(TXNV_Database* projectDatabase, QWidget* parent)
    : TQVX_MLang_Form(parent, false) {
    setObjectName("QVX_YQVCoordinatesForm");
    setWindowFlags(Qt::Widget);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    stTitle = new QLabel(this);
    stTitle->setObjectName("stTitle");
    outer->addWidget(stTitle);
    pcCoordinates = new QTabWidget(this);
    pcCoordinates->setObjectName("pcCoordinates");
    outer->addWidget(pcCoordinates, 1);

    // The chooser keeps the systems and the selection; its lists are moved onto this frame's pages and it stays hidden.
    chooser_ = new TQVX_YQVCoordSysTabsForm(projectDatabase, false, this);
    chooser_->hide();

    pCoordinate = new QWidget(this);
    // Hidden until a kind's page holds it: loose in the frame it would lie over the title.
    pCoordinate->hide();
    pCoordinate->setObjectName("pCoordinate");
    auto* grid = new QGridLayout(pCoordinate);
    grid->setContentsMargins(0, 0, 0, 0);
    const char* editNames[3] = {"edX", "edY", "edZ"};
    const char* unitNames[3] = {"lbUnitX", "lbUnitY", "lbUnitZ"};
    for (int i = 0; i < 3; ++i) {
        Edits[i] = new QLineEdit(pCoordinate);
        Edits[i]->setObjectName(editNames[i]);
        Edits[i]->installEventFilter(this);
        Edits[i]->setMinimumWidth(150);
        UnitLabels[i] = new QLabel("meters", pCoordinate);
        UnitLabels[i]->setObjectName(unitNames[i]);
        grid->addWidget(Edits[i], i, 0);
        grid->addWidget(UnitLabels[i], i, 1);
    }
    for (int p = 0; p < 4; ++p) {
        // Owned by the frame from the start: a kind whose tab is never shown
        // would otherwise keep its page, and the chooser's list in it, alive.
        auto* page = new QWidget(this);
        page->hide();
        page->setObjectName(kPageNames[p]);
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(4, 4, 4, 4);
        auto* system = new QWidget(page);
        system->setObjectName(kSystemPanels[p]);
        auto* sl = new QHBoxLayout(system);
        sl->setContentsMargins(0, 0, 0, 0);
        // The chooser's list of this kind lives here.
        QComboBox* combo = chooser_->Combos[p];
        combo->setParent(system);
        combo->show();
        sl->addWidget(combo);
        pl->addWidget(system);
        auto* data = new QWidget(page);
        auto* dl = new QHBoxLayout(data);
        dl->setContentsMargins(0, 0, 0, 0);
        auto* labels = new QWidget(data);
        auto* ll = new QVBoxLayout(labels);
        ll->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            captions_[p][i] = new QLabel(kCaptionTexts[p][i], labels);
            captions_[p][i]->setObjectName(kCaptionNames[p][i]);
            captions_[p][i]->setMinimumHeight(Edits[0]->sizeHint().height());
            ll->addWidget(captions_[p][i]);
        }
        dl->addWidget(labels);
        dl->addStretch(0);
        pl->addWidget(data);
        pl->addStretch(1);
        pages_[p] = page;
        systemPanels_[p] = data;
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!refreshing_) Refresh();
        });
    }
    connect(pcCoordinates, &QTabWidget::currentChanged, this, [this] {
        if (!refreshing_) Refresh();
    });
    // A default system is geographic WGS 84: SetBLH and GetBLH convert through it.
    wgs84_ = std::make_unique<TQVX_YQVCoordSys>();
    SyncTabs();
    // The fields on the first page from the start, as for a point not yet
    // given (a new one to type): they move onto a page only as it refreshes.
    Refresh();
    SetEditable(false);
    FormCreated();
}

TQVX_YQVCoordinatesForm::~TQVX_YQVCoordinatesForm() = default;

void TQVX_YQVCoordinatesForm::SetEditable(bool editable) {
    editable_ = editable;
    for (QLineEdit* e : Edits) e->setReadOnly(!editable);
}

void TQVX_YQVCoordinatesForm::SetXYZ(double x, double y, double z) {
    // A point given by the caller is valid by definition; a refused typing is forgotten.
    lastAccepted_ = true;
    entry_.SelectSystem(current_);
    entry_.SetPoint(x, y, z);
    Refresh();
}

// The values are kept with the definition of the system they belong to, so a later system change converts
// from the right system rather than reading them in the new one.
void TQVX_YQVCoordinatesForm::SetSystemValues(double first, double second, double third) {
    lastAccepted_ = true;
    entry_.SelectSystem(current_);
    if (current_) entry_.ValuesDefinition = current_->GetDefinition();
    entry_.SetSystemValues(first, second, third);
    ShowTripleTexts();
    Refresh();
}

void TQVX_YQVCoordinatesForm::SetSystemCoordinates(double first, double second, double third) {
    if (!current_) return;
    double x = NAN, y = NAN, z = NAN;
    current_->ToXYZ(first, second, third, x, y, z);
    SetXYZ(x, y, z);
}

bool TQVX_YQVCoordinatesForm::GetSystemCoordinates(double& first, double& second, double& third) {
    // A known point is converted into the current system again, so that the answer is in the system shown.
    if (entry_.XyzKnown() && current_) {
        entry_.SelectSystem(current_);
        const auto xyz = entry_.XYZ();
        entry_.SetPoint(xyz[0], xyz[1], xyz[2]);
    }
    const auto& v = entry_.Values();
    if (!v[0] || !v[1] || !v[2]) return false;
    first = *v[0];
    second = *v[1];
    third = *v[2];
    return true;
}

void TQVX_YQVCoordinatesForm::SetBLH(double latitudeDeg, double longitudeDeg, double height) {
    double x = NAN, y = NAN, z = NAN;
    // The systems work in radians; the frame's callers speak degrees.
    wgs84_->ToXYZ(latitudeDeg * M_PI / 180, longitudeDeg * M_PI / 180, height, x, y, z);
    SetXYZ(x, y, z);
}

void TQVX_YQVCoordinatesForm::GetXYZ(double& x, double& y, double& z) const {
    const auto v = entry_.XYZ();
    x = v[0];
    y = v[1];
    z = v[2];
}

void TQVX_YQVCoordinatesForm::GetBLH(double& latitudeDeg, double& longitudeDeg, double& height) const {
    double x, y, z;
    GetXYZ(x, y, z);
    double b = NAN, l = NAN;
    height = NAN;
    // An unknown point answers NaN for all three.
    if (!std::isnan(x)) wgs84_->FromXYZ(x, y, z, b, l, height);
    latitudeDeg = b * 180 / M_PI;
    longitudeDeg = l * 180 / M_PI;
}

void TQVX_YQVCoordinatesForm::SyncTabs() {
    refreshing_ = true;
    QWidget* active = pcCoordinates->currentWidget();
    pcCoordinates->clear();
    for (int p = 0; p < 4; ++p)
        if (chooser_->PageVisible(p)) pcCoordinates->addTab(pages_[p], kPageCaptions[p]);
    // Rebuilding the tabs keeps the page the user was on when it still exists.
    if (active && pcCoordinates->indexOf(active) >= 0) pcCoordinates->setCurrentWidget(active);
    refreshing_ = false;
}

int TQVX_YQVCoordinatesForm::ActiveKindTab() const {
    QWidget* w = pcCoordinates->currentWidget();
    for (int p = 0; p < 4; ++p)
        if (pages_[p] == w) return p;
    return -1;
}

void TQVX_YQVCoordinatesForm::ShowKindTab(int kind) {
    if (kind < 0 || kind > 3) return;
    if (pcCoordinates->indexOf(pages_[kind]) >= 0) pcCoordinates->setCurrentWidget(pages_[kind]);
}

void TQVX_YQVCoordinatesForm::SetSource(TQVX_YQVCoordSysForm* chooser) {
    try {
        current_ = chooser ? SelectedCoordSys(*chooser) : nullptr;
        offered_.clear();
        if (current_) offered_.push_back(current_);
        chooser_->FillList(offered_);
        SyncTabs();
        if (current_) ShowKindTab(TQVX_YQVCoordSysTabsForm::PageOfKind(current_->Kind));
        Refresh();
    } catch (const std::exception&) {
        // A node without a usable system leaves the frame without one.
    }
}

void TQVX_YQVCoordinatesForm::SetSource(TQVX_YQVCoordSys* system) {
    current_ = system;
    offered_.clear();
    if (system) offered_.push_back(system);
    chooser_->FillList(offered_);
    SyncTabs();
    if (system) ShowKindTab(TQVX_YQVCoordSysTabsForm::PageOfKind(system->Kind));
    Refresh();
}

void TQVX_YQVCoordinatesForm::SetSourceNone() {
    offered_.clear();
    chooser_->FillList({});
    SyncTabs();
    Refresh();
}

void TQVX_YQVCoordinatesForm::SetSourceSystems(TQVX_YQVCoordSys* first, TQVX_YQVCoordSys* second) {
    try {
        offered_ = {first, second};
        chooser_->FillList(offered_);
        SyncTabs();
        if (first) {
            chooser_->SelectCoordSys(first);
            ShowKindTab(chooser_->ActivePage());
        }
        Refresh();
    } catch (const std::exception&) {
    }
}

void TQVX_YQVCoordinatesForm::SetCoordSys(TQVX_YQVCoordSys* system, bool withProject, bool onlyThis) {
    if (system) entry_.ValuesDefinition = system->GetDefinition();
    offered_.clear();
    if (system) offered_.push_back(system);
    // Definitions are compared without white space: the same system stored by different writers is offered once.
    const auto same = [](const std::string& a, const std::string& b) {
        std::string x, y;
        for (char c : a)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') x += c;
        for (char c : b)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') y += c;
        return x == y;
    };
    std::vector<TQVX_YQVCoordSys*> project;
    if (withProject && Services().ProjectCoordSystems) project = Services().ProjectCoordSystems();
    if (withProject && !project.empty()) {
        // With the project's list the point's own system comes first and the project's other systems follow.
        if (!onlyThis)
            for (TQVX_YQVCoordSys* p : project)
                if (p && (!system || !same(p->GetDefinition(), system->GetDefinition()))) offered_.push_back(p);
        chooser_->FillList(offered_);
        SyncTabs();
    } else if (system) {
        // Without the project's list the system must still be offered, or it could not be selected.
        chooser_->SelectCoordSys(system);
        if (chooser_->GetSelectedCoordSys() != system) {
            chooser_->FillList(offered_);
            SyncTabs();
        }
    }
    if (system) {
        chooser_->SelectCoordSys(system);
        ShowKindTab(TQVX_YQVCoordSysTabsForm::PageOfKind(system->Kind));
    }
    Refresh();
}

void TQVX_YQVCoordinatesForm::EmbedInto(QWidget* parent, double x, double y, double z) {
    setParent(parent);
    if (parent) {
        if (!parent->layout()) {
            auto* l = new QVBoxLayout(parent);
            l->setContentsMargins(0, 0, 0, 0);
        }
        parent->layout()->addWidget(this);
    }
    stTitle->hide();
    SetXYZ(x, y, z);
    show();
    Refresh();
}

void TQVX_YQVCoordinatesForm::Refresh() {
    refreshing_ = true;
    const int page = ActiveKindTab();
    if (page >= 0) chooser_->SetActivePage(page);
    // The page decides the kind, the chooser's list of that kind the system.
    current_ = chooser_->GetSelectedCoordSys();
    entry_.SelectSystem(current_);
    refreshing_ = false;
    if (current_) {
        for (int i = 0; i < 3; ++i) RefreshField(i);
        if (OnSystemChange) OnSystemChange(this);
        if (OnRefresh) OnRefresh();
    } else {
        for (QLineEdit* e : Edits) e->clear();
    }
    ArrangeFields();
}

std::string TQVX_YQVCoordinatesForm::GetFieldText(int field, int& state) {
    if (!entry_.XyzKnown() || !current_) {
        state = 1;
        return S(Edits[field]->text());
    }
    state = 2;
    const auto xyz = entry_.XYZ();
    double a = NAN, b = NAN, c = NAN;
    current_->FromXYZ(xyz[0], xyz[1], xyz[2], a, b, c);
    // "None": the conversion into this system has no answer for the point.
    if (std::isnan(a) || std::isnan(b) || std::isnan(c)) return "None";
    // Lengths to 0.1 mm; angles in the system's own angle format.
    return current_->FormatCoordinates(a, b, c, false, "0.0000")[static_cast<size_t>(field)];
}

void TQVX_YQVCoordinatesForm::RefreshField(int field) {
    int state = 0;
    const std::string text = GetFieldText(field, state);
    QLineEdit* e = Edits[field];
    // State 1: the typed text, point not yet known; 2: converted from the known point.
    if (state == 1)
        Paint(e, kUnknownColour);
    else if (state == 2)
        Paint(e, e->isReadOnly() ? QColor(Qt::white) : kKnownColour);
    if (!text.empty()) e->setText(Q(text));
}

void TQVX_YQVCoordinatesForm::ShowTripleTexts() {
    if (!current_) return;
    const auto& v = entry_.Values();
    if (!v[0] && !v[1] && !v[2]) {
        for (QLineEdit* e : Edits) e->clear();
        return;
    }
    const double a = v[0].value_or(NAN), b = v[1].value_or(NAN), c = v[2].value_or(NAN);
    for (int i = 0; i < 3; ++i) {
        const double value = i == 0 ? a : i == 1 ? b : c;
        Edits[i]->setText(std::isnan(value) ? QString() : Q(current_->FormatAxis(kAxes[i], value)));
    }
}

bool TQVX_YQVCoordinatesForm::AcceptFieldText(int field, const std::string& rawText) {
    const std::string text = TrimControls(rawText);
    if (text.empty()) {
        entry_.SetValue(field, std::nullopt);
        Refresh();
        return true;
    }
    if (!current_) return false;
    double v = 0;
    // Latitude and longitude read as an angle (a number or degree minute second groups); the rest as a number with either
    // separator.
    const bool angle = current_->IsGeodetic() && field < 2;
    if (!(angle ? TryParseFloat(text, v) : TryStrToFloatAnySep(text, v))) {
        MessageBoxFmt("Incorrect value", {}, MsgDlgType::Information, {MsgDlgBtn::OK});
        return false;
    }
    // The system turns the typed value into its internal units (radians, metres).
    current_->ParseAxis(kAxes[field], v);
    const std::string shown = current_->FormatAxis(kAxes[field], v);
    if (!current_->GetDefinition().empty() && current_->GetDefinition() != entry_.ValuesDefinition) {
        // The other fields first show the point in the new system, or nothing.
        if (entry_.XyzKnown()) {
            entry_.ShowFromXYZ();
            const auto xyz = entry_.XYZ();
            double a = NAN, b = NAN, c = NAN;
            current_->FromXYZ(xyz[0], xyz[1], xyz[2], a, b, c);
            const bool nan = std::isnan(a) || std::isnan(b) || std::isnan(c);
            const auto t = current_->FormatCoordinates(a, b, c, false, "0.0000");
            for (int i = 0; i < 3; ++i) Edits[i]->setText(nan ? QString("None") : Q(t[static_cast<size_t>(i)]));
        } else {
            entry_.Clear();
            for (QLineEdit* e : Edits) e->clear();
        }
    }
    Edits[field]->setText(Q(shown));
    entry_.ValuesDefinition = current_->GetDefinition();
    entry_.SetValue(field, v);
    Refresh();
    return true;
}

void TQVX_YQVCoordinatesForm::ValidateField(int field) {
    lastAccepted_ = AcceptFieldText(field, S(Edits[field]->text()));
    if (!lastAccepted_) {
        // Back into the field once the message has closed, its text selected for the correction.
        QLineEdit* e = Edits[field];
        e->setFocus();
        // Deferred: the message box took the focus, which comes back only when it has closed.
        QTimer::singleShot(0, e, [e] {
            e->setFocus(Qt::OtherFocusReason);
            e->selectAll();
        });
    }
}

bool TQVX_YQVCoordinatesForm::TypeField(int field, const std::string& text) {
    if (field < 0 || field > 2) return false;
    entryField_ = field;
    entryText_ = S(Edits[field]->text());
    Edits[field]->setText(Q(text));
    if (Edits[field]->isReadOnly() || text == entryText_) return true;
    ValidateField(field);
    return lastAccepted_;
}

// The three texts separated by tabs, the form spreadsheets paste into one row.
void TQVX_YQVCoordinatesForm::CopyToClipboard() const {
    ClipboardSetTextW(S(Edits[0]->text() + "\t" + Edits[1]->text() + "\t" + Edits[2]->text()));
}

void TQVX_YQVCoordinatesForm::PasteFromClipboard() {
    if (Edits[0]->isReadOnly()) return;
    const auto parts = WSplitToStrings(ClipboardGetTextW(), "\t", true);
    // Each part is typed as the user would, so each goes through the field's checks.
    for (size_t i = 0; i < parts.size() && i < 3; ++i) TypeField(static_cast<int>(i), parts[i]);
}

bool TQVX_YQVCoordinatesForm::CheckInput() {
    std::string warning;
    entry_.SelectSystem(current_);
    if (entry_.CheckInput(warning)) return true;
    MessageBoxFmt("%s", {warning}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    return false;
}

bool TQVX_YQVCoordinatesForm::CheckConversion() {
    std::string warning;
    entry_.SelectSystem(current_);
    if (entry_.CheckConversion(warning)) return true;
    MessageBoxFmt("%s", {warning}, MsgDlgType::Warning, {MsgDlgBtn::OK});
    return false;
}

int TQVX_YQVCoordinatesForm::GetPreferredHeight() const { return sizeHint().height(); }

std::string TQVX_YQVCoordinatesForm::GetFieldCaption(int index) const {
    if (index < 0 || index > 2) return {};
    const int p = ActiveKindTab();
    return kCaptionTexts[p < 0 ? 0 : p][index];
}

void TQVX_YQVCoordinatesForm::ArrangeFields() {
    const int p = ActiveKindTab();
    if (p >= 0 && pCoordinate->parentWidget() != systemPanels_[p]) {
        pCoordinate->setParent(systemPanels_[p]);
        static_cast<QHBoxLayout*>(systemPanels_[p]->layout())->insertWidget(1, pCoordinate, 1);
        pCoordinate->show();
    }
    std::string unit;
    const TQVX_Params* params = ProcessParams();
    // The user's length unit (7 is the metre); angles carry none.
    UnitLongName(params ? params->UnitLength : 7, unit);
    for (int i = 0; i < 3; ++i) {
        UnitLabels[i]->setText(Q(unit));
        UnitLabels[i]->setVisible(!(p == 1 && i < 2));  // angles carry no unit label
    }
}

void TQVX_YQVCoordinatesForm::resizeEvent(QResizeEvent* e) { TQVX_MLang_Form::resizeEvent(e); }

bool TQVX_YQVCoordinatesForm::eventFilter(QObject* watched, QEvent* event) {
    int field = -1;
    for (int i = 0; i < 3; ++i)
        if (watched == Edits[i]) field = i;
    if (field < 0) return TQVX_MLang_Form::eventFilter(watched, event);
    QLineEdit* e = Edits[field];
    switch (event->type()) {
        case QEvent::FocusIn:
            // The text on entry is what Escape restores; after a refused value the field keeps the text from before it.
            if (lastAccepted_ || entryField_ != field) {
                entryField_ = field;
                entryText_ = S(e->text());
            }
            // The shown value is selected, so that what is typed replaces it
            // (after the click that gave the focus has placed the cursor).
            if (!e->isReadOnly()) QTimer::singleShot(0, e, [e] { e->selectAll(); });
            break;
        case QEvent::FocusOut:
            // Leaving a field with changed text checks and takes it.
            if (!e->isReadOnly() && S(e->text()) != entryText_ && entryField_ == field) ValidateField(field);
            break;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            if (e->isReadOnly()) break;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                // Enter moves on to the next field; leaving the last takes its value.
                if (field < 2)
                    Edits[field + 1]->setFocus();
                else
                    setFocus();
                return true;
            }
            if (k->key() == Qt::Key_Escape) {
                if (entryField_ >= 0) Edits[entryField_]->setText(Q(entryText_));
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(event);
            const auto mods = Qt::ControlModifier | Qt::ShiftModifier;
            // Ctrl+Shift+C / V on the first field copy or paste all three values.
            if (field == 0 && (k->modifiers() & mods) == mods) {
                if (k->key() == Qt::Key_C)
                    CopyToClipboard();
                else if (k->key() == Qt::Key_V)
                    PasteFromClipboard();
            }
            break;
        }
        default:
            break;
    }
    return TQVX_MLang_Form::eventFilter(watched, event);
}

namespace {

std::string NoBlanks(const std::string& t) {
    std::string out;
    for (char c : t)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

void TQVX_YQVCoordinatesReferenceForm::SetReferencePoint(TQVX_Fiducial* point, bool withProject) {
    point_ = point;
    showStored_ = false;
    if (!point) return;
    SetCoordSys(point->GetCoordSys(), withProject, false);
    showStored_ = true;
    // A point with an epoch is kept in ECEF (it moves with its velocity); other points are shown from their stored system values.
    if (point->Epoch > 0)
        SetXYZ(point->X, point->Y, point->Z);
    else
        SetSystemValues(point->EX, point->EY, point->EZ);
    // A point whose stored system values do not give its own X, Y, Z is not taken as known.
    if (entry_.XyzKnown()) {
        const auto xyz = entry_.XYZ();
        // Agreement to 0.1 mm in each ECEF axis.
        if (std::fabs(xyz[0] - point->X) > 1e-4 || std::fabs(xyz[1] - point->Y) > 1e-4 || std::fabs(xyz[2] - point->Z) > 1e-4) {
            entry_.SetXYZ(NAN, NAN, NAN);
            Refresh();
        }
    }
}

void TQVX_YQVCoordinatesReferenceForm::GetXYZ(double& x, double& y, double& z) const {
    if (!entry_.XyzKnown()) return;
    TQVX_YQVCoordinatesForm::GetXYZ(x, y, z);
}

std::string TQVX_YQVCoordinatesReferenceForm::GetFieldText(int field, int& state) {
    std::string text = TQVX_YQVCoordinatesForm::GetFieldText(field, state);
    if (showStored_ && point_ && current_) {
        TQVX_YQVCoordSys* own = point_->GetCoordSys();
        // In the point's own system the stored values are shown as stored, not rounded through a conversion.
        if (own && NoBlanks(own->GetDefinition()) == NoBlanks(current_->GetDefinition())) {
            const double stored[3] = {point_->EX, point_->EY, point_->EZ};
            text = current_->FormatAxis(kAxes[field], stored[field]);
        }
    }
    return text;
}

}  // namespace qvx
