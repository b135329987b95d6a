/*
 * Shows the properties of one field element or of a selection, and stores the edits on OK.
 * SetObject turns the element into a kind number with YQVPageKind; that number decides which tabs
 * show, which Load method runs, which antenna records are read and what OKBtnClick writes. The
 * widgets are built once, in the constructor, and the loaders fill them. LoadErrors runs last,
 * since for a selection it needs the idList_ made just before. On OK the names and texts are
 * stored first, then the antenna values the user marked.
 */
#include "YQVProperty.h"

#include "AntennaForms.h"
#include "YQVCoordinatesForm.h"
#include "coordsys/CoordDisplay.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "core/ProgramMessages.h"
#include "fieldexchange/FieldAntennaChange.h"
#include "fieldexchange/FieldGeometry.h"
#include "fieldexchange/FieldProperties.h"
#include "fieldexchange/FieldSnap.h"
#include "gnss/Antenna.h"
#include "maps/FieldObjects.h"
#include "maps/Geometry.h"
#include "project/Scenario.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

struct RPageDef {
    const char* name;
    const char* caption;
};
// The order here is the order of the tabs. The first column is also the object name by which Page
// finds a tab, and callers such as ShowPages use the result without a null test, so a name must be
// changed here and at its uses together.
const RPageDef kPages[] = {
    {"tsGeneral", "General"},
    {"tsReceiver", "Receiver"},
    {"tsMap", "Map"},
    {"tsLayer", "Layer"},
    {"tsObject", "Object"},
    {"tsCurve", "Curve"},
    {"tsLine", "Line"},
    {"tsAlignment", "Alignment"},
    {"tsSelection", "Selection"},
    {"tsMaster", "Master"},
    {"tsMasterAntenna", "Master antenna"},
    {"tsRover", "Rover"},
    {"tsRoverAntenna", "Rover antenna"},
    {"tsStart", "Start"},
    {"tsCenter", "Center"},
    {"tsEnd", "End"},
};

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

std::string Fixed3(double v) { return FormatFloatPattern("0.000", v); }

// An angle as the user's angle settings show it (range and form).
std::string AngleText(double radians) { return FormatCoordValue(true, 2, "0.0000", true, radians * 57.29577951308232); }

// Falls back to metres while there are no program parameters, so lengths can be shown before any
// are loaded.
int UserUnit() { return ProcessParams() ? ProcessParams()->UnitLength : ucMeter; }

// A Null column reads as an empty string, so callers that must tell the two apart, as for times
// and flags, ask GetValue themselves.
std::string Text(TXNV_Recordset& rs, const char* column) {
    const dao::Variant v = rs.GetValue(column);
    return v.IsNull() ? std::string() : v.AsString();
}

QLineEdit* NamedEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

}  // namespace

// Gives the kind number used throughout the form: 0 and 1 points, 2 object, 3 layer, 4 map, 5
// receiver, 6 selection or anything unrecognised, 7 curve, 8 line, 9 alignment. An alignment whose
// Type is not 0 is shown as an object. TQMV_YQVObject is tested last, so an element that also
// matches an earlier test keeps the earlier number.
int YQVPageKind(const TQMV_ID* o) {
    if (auto* a = dynamic_cast<const TQMV_YQVAlignment*>(o)) return a->Type == 0 ? 9 : 2;
    if (dynamic_cast<const TQMV_Line*>(o)) return 8;
    if (dynamic_cast<const TQMV_Curve*>(o)) return 7;
    switch (ElementKindOf(o)) {
        case 0:
            return 0;
        case 1:
        case 2:
            return 1;
        default:
            break;
    }
    if (dynamic_cast<const TQMV_YQVLayer*>(o)) return 3;
    if (dynamic_cast<const TQMV_YQVMap*>(o)) return 4;
    if (dynamic_cast<const TQMV_YQVReceiver*>(o)) return 5;
    if (dynamic_cast<const TQMV_YQVObject*>(o)) return 2;
    return 6;
}

// The std::string makes this compare characters rather than pointers. An unknown name gives an
// empty caption.
const char* TYQVProp::PageCaption(const char* name) {
    for (const RPageDef& p : kPages)
        if (std::string(p.name) == name) return p.caption;
    return "";
}

TYQVProp::TYQVProp(RYQVPropLinks links, QWidget* owner) : TQVX_MLang_Form(owner, false), links_(std::move(links)) {
    setObjectName("YQVProp");
    setWindowTitle("YQVProperty");
    // The form can work without this system. If it cannot be made, wgs84_ stays null, and PlaneOf
    // returns false unless the links bring a map system.
    try {
        wgs84_ = std::make_unique<TQVX_YQVCoordSys>();
    } catch (const std::exception&) {
        wgs84_.reset();
    }
    BuildPages();
    loaded_ = std::make_unique<TQVX_Antenna>(links_.Param);
    rover_ = std::make_unique<TQVX_Antenna>(links_.Param);
    FormCreated();
    // LoadCoordinates adds the snap name to these saved captions on each load. Building on the
    // label's current text instead would pile the names up, as in "Snaped to - A - B".
    snapedCaption_ = lbSnaped->text().toStdString();
    baseSnapedCaption_ = lbBaseSnaped->text().toStdString();
}

TYQVProp::~TYQVProp() = default;

// findChild searches the whole subtree, which is needed because QTabWidget keeps its pages inside
// an inner stack. An unknown name gives null.
QWidget* TYQVProp::Page(const char* name) const { return pcPages->findChild<QWidget*>(name); }

bool TYQVProp::PageVisible(const char* name) const {
    QWidget* page = Page(name);
    return page && pcPages->isTabVisible(pcPages->indexOf(page));
}

void TYQVProp::BuildPages() {
    auto* layout = new QVBoxLayout(this);
    pcPages = new QTabWidget(this);
    pcPages->setObjectName("pcPages");
    pcPages->setUsesScrollButtons(false);
    layout->addWidget(pcPages, 1);
    // The tabs get their object names before the builders run, because each builder reaches its
    // page through Page.
    for (const RPageDef& p : kPages) {
        auto* page = new QWidget;
        page->setObjectName(p.name);
        pcPages->addTab(page, p.caption);
    }
    BuildGeneralPage();
    BuildReceiverPage();
    BuildMapAndObjectPages();
    BuildSnapPanel();
    BuildCurvePage();
    BuildLineAndAlignmentPages();
    BuildMasterAndRoverPages();
    BuildRoverAntennaPage();
    layout->addLayout(BuildButtons());
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    // Cancel ends with 2 and OK with 1. QDialog::Rejected is 0, so a caller has to compare with 2
    // to recognise this button.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    resize(520, 480);
}

void TYQVProp::BuildGeneralPage() {
    auto* f = new QFormLayout(Page("tsGeneral"));
    f->addRow("Point name", edPointName = NamedEdit(this, "edPointName"));
    mmComment = new QPlainTextEdit(this);
    mmComment->setObjectName("mmComment");
    mmComment->setMaximumHeight(60);
    f->addRow("Comment", mmComment);
    f->addRow("Attributes", edAttributes = NamedEdit(this, "edAttributes"));
    cbAssociate = new QCheckBox("Associate", this);
    cbAssociate->setObjectName("cbAssociate");
    f->addRow(cbAssociate);
    mmRecognize = new QPlainTextEdit(this);
    mmRecognize->setObjectName("mmRecognize");
    mmRecognize->setMaximumHeight(60);
    f->addRow(mmRecognize);
    f->addRow("Time", edTime = ReadOnlyEdit(this, "edTime"));
}

void TYQVProp::BuildReceiverPage() {
    auto* f = new QFormLayout(Page("tsReceiver"));
    f->addRow("Receiver name", edReceiverName = NamedEdit(this, "edReceiverName"));
    f->addRow("Organization", edOrganization = NamedEdit(this, "edOrganization"));
    f->addRow("Division", edDivision = NamedEdit(this, "edDivision"));
    f->addRow("Operator", edOperator = NamedEdit(this, "edOperator"));
    f->addRow("Code", edCode = NamedEdit(this, "edCode"));
}

void TYQVProp::BuildMapAndObjectPages() {
    {
        auto* f = new QFormLayout(Page("tsMap"));
        lbMapName = new QLabel(this);
        lbMapName->setObjectName("lbMapName");
        f->addRow("Map name", lbMapName);
    }
    // The name edit of the layer and map pages, placed when the page shows.
    edName = NamedEdit(this, "edName");
    edName->hide();
    {
        auto* f = new QFormLayout(Page("tsObject"));
        f->addRow("Object name", edObjectName = NamedEdit(this, "edObjectName"));
    }
}

void TYQVProp::BuildSnapPanel() {
    // The snap panel: on the layer, map, receiver or selection page.
    auto* snapPanel = new QGroupBox("Snaped", this);
    // ShowPages looks the panel up by this name and uses it without a null test, so the two must
    // stay the same.
    snapPanel->setObjectName("pSnap");
    {
        auto* h = new QHBoxLayout(snapPanel);
        sbPanelBaseSnapTo = new QPushButton("Base Snap to...", snapPanel);
        sbPanelBaseSnapTo->setObjectName("sbPanelBaseSnapTo");
        sbPanelSnapTo = new QPushButton("Snap to...", snapPanel);
        sbPanelSnapTo->setObjectName("sbPanelSnapTo");
        h->addWidget(sbPanelBaseSnapTo);
        h->addWidget(sbPanelSnapTo);
        connect(sbPanelBaseSnapTo, &QPushButton::clicked, this, [this] { SnapClick(true); });
        connect(sbPanelSnapTo, &QPushButton::clicked, this, [this] { SnapClick(false); });
    }
    snapPanel->hide();
}

void TYQVProp::BuildCurvePage() {
    auto* v = new QVBoxLayout(Page("tsCurve"));
    auto* sense = new QGroupBox("Clockwise", this);
    auto* sh = new QHBoxLayout(sense);
    sh->addWidget(rbCW = new QRadioButton("CW", sense));
    sh->addWidget(rbCCW = new QRadioButton("CCW", sense));
    rbCW->setObjectName("rbCW");
    rbCCW->setObjectName("rbCCW");
    auto* type = new QGroupBox("Type", this);
    auto* th = new QHBoxLayout(type);
    th->addWidget(rbArc = new QRadioButton("Arc", type));
    th->addWidget(rbChord = new QRadioButton("Chord", type));
    rbArc->setObjectName("rbArc");
    rbChord->setObjectName("rbchord");
    auto* row = new QHBoxLayout;
    row->addWidget(sense);
    row->addWidget(type);
    v->addLayout(row);
    auto* f = new QFormLayout;
    f->addRow("Radius", edRadius = ReadOnlyEdit(this, "edRadius"));
    f->addRow("Chord", edChord = ReadOnlyEdit(this, "edChord"));
    f->addRow("Length", edLength = ReadOnlyEdit(this, "edLength"));
    f->addRow("Tangent", edTangent = ReadOnlyEdit(this, "edTangent"));
    f->addRow("Delta", edDelta = ReadOnlyEdit(this, "edDelta"));
    f->addRow("Direction start", edDirectionStart = ReadOnlyEdit(this, "edDirectionStart"));
    f->addRow("Direction end", edDirectionEnd = ReadOnlyEdit(this, "edDirectionEnd"));
    v->addLayout(f);
    v->addStretch();
    // Both pairs only display the curve: a click puts them back.
    for (QRadioButton* b : {rbCW, rbCCW, rbArc, rbChord})
        connect(b, &QRadioButton::clicked, this, [this] {
            // clicked comes from the user and not from setChecked, so putting the buttons back
            // does not call this again. Without a curve only rbArc is restored.
            if (auto* c = dynamic_cast<TQMV_Curve*>(object_)) {
                rbCCW->setChecked(!c->Clockwise);
                rbCW->setChecked(c->Clockwise);
            }
            rbArc->setChecked(true);
        });
}

void TYQVProp::BuildLineAndAlignmentPages() {
    {
        auto* f = new QFormLayout(Page("tsLine"));
        f->addRow("Length", edLineLength = ReadOnlyEdit(this, "edLineLength"));
        f->addRow("Direction", edDirection = ReadOnlyEdit(this, "edDirection"));
    }
    {
        auto* f = new QFormLayout(Page("tsAlignment"));
        f->addRow("Alignment name", edAlignmentName = NamedEdit(this, "edAlignmentName"));
        // OKBtnClick stores nothing for an alignment, so its name is for reading only.
        edAlignmentName->setReadOnly(true);
    }
}

void TYQVProp::BuildMasterAndRoverPages() {
    // Master and rover.
    {
        auto* v = new QVBoxLayout(Page("tsMaster"));
        auto* h = new QHBoxLayout;
        h->addWidget(lbBaseSnaped = new QLabel("Base Snaped to", this), 1);
        lbBaseSnaped->setObjectName("lbBaseSnaped");
        h->addWidget(sbBaseSnapTo = new QPushButton("Base Snap to...", this));
        sbBaseSnapTo->setObjectName("sbBaseSnapTo");
        v->addLayout(h);
        v->addStretch();
        connect(sbBaseSnapTo, &QPushButton::clicked, this, [this] { SnapClick(true); });
    }
    {
        auto* v = new QVBoxLayout(Page("tsRover"));
        auto* h = new QHBoxLayout;
        h->addWidget(lbSnaped = new QLabel("Snaped to", this), 1);
        lbSnaped->setObjectName("lbSnaped");
        h->addWidget(sbSnapTo = new QPushButton("Snap to...", this));
        sbSnapTo->setObjectName("sbSnapTo");
        v->addLayout(h);
        auto* rms = new QHBoxLayout;
        rms->addWidget(new QLabel("RMS", this));
        rms->addWidget(edRMS = ReadOnlyEdit(this, "edRMS"));
        rms->addWidget(lbRMSUnit = new QLabel(" m", this));
        v->addLayout(rms);
        v->addStretch();
        connect(sbSnapTo, &QPushButton::clicked, this, [this] { SnapClick(false); });
    }
}

void TYQVProp::BuildRoverAntennaPage() {
    // The rover antenna: its edits mark what the user changed.
    auto* v = new QVBoxLayout(Page("tsRoverAntenna"));
    RoverFrame = new TQVX_AntennaForm(nullptr, links_.Param, Page("tsRoverAntenna"));
    // The antenna form is a window class used here as a child; Qt::Widget takes away its window
    // type so that it sits inside the tab.
    RoverFrame->setWindowFlags(Qt::Widget);
    RoverFrame->edAntennaSerialNumber->setEnabled(false);
    RoverFrame->btnTypeProps->hide();
    // Slant and vertical to the reference point only.
    while (RoverFrame->cbTypeHeight->count() > 2) RoverFrame->cbTypeHeight->removeItem(RoverFrame->cbTypeHeight->count() - 1);
    v->addWidget(RoverFrame);
    v->addStretch();
}

QHBoxLayout* TYQVProp::BuildButtons() {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    return buttons;
}

// Adds a read-only coordinate view to a page and returns it; Qt's parent chain owns it. A page
// must have a QVBoxLayout ending in a stretch, or no layout at all, since a widget cannot take a
// second one.
TQVX_YQVCoordinatesForm* TYQVProp::EmbedFrame(QWidget* page, double x, double y, double z) {
    auto* holder = new QWidget(page);
    holder->setMinimumHeight(150);
    if (auto* v = qobject_cast<QVBoxLayout*>(page->layout()))
        v->insertWidget(v->count() - 1, holder);
    else {
        auto* nv = new QVBoxLayout(page);
        nv->addWidget(holder);
        nv->addStretch();
    }
    auto* frame = new TQVX_YQVCoordinatesForm(nullptr, holder);
    // The system is set before EmbedInto passes the coordinates. Without a map system the frame
    // keeps the one it started with.
    if (links_.MapSystem) frame->SetCoordSys(links_.MapSystem, false, false);
    frame->EmbedInto(holder, x, y, z);
    frame->SetEditable(false);
    return frame;
}

// Sets each tab's visibility from kind_, then moves the shared name edit and snap panel to the
// page that needs them. For a layer, kind 3, that leaves the Layer and Rover antenna tabs, with
// the name edit and the snap panel on the first.
void TYQVProp::ShowPages() {
    auto show = [this](const char* name, bool on) { pcPages->setTabVisible(pcPages->indexOf(Page(name)), on); };
    const int k = kind_;
    show("tsGeneral", k == 0 || k == 1);
    show("tsReceiver", k == 5);
    show("tsMap", k == 4);
    show("tsLayer", k == 3);
    show("tsObject", k == 2);
    show("tsCurve", k == 7);
    show("tsLine", k == 8);
    show("tsAlignment", k == 9);
    show("tsSelection", k == 6);
    show("tsMaster", k == 0 || k == 1);
    show("tsMasterAntenna", false);
    show("tsRover", k == 0);
    // The same limit as in LoadErrors and ApplyAntennaChange: kinds above 6 have no antenna
    // records to show or change. All three tests must move together.
    show("tsRoverAntenna", k <= 6);
    show("tsStart", k == 7 || k == 8);
    show("tsCenter", k == 7);
    show("tsEnd", k == 7 || k == 8);
    auto* snapPanel = findChild<QGroupBox*>("pSnap");
    auto place = [&](const char* pageName, bool withName, const char* caption) {
        QWidget* page = Page(pageName);
        auto* f = qobject_cast<QFormLayout*>(page->layout());
        // The Layer and Selection pages are built without a layout and get one here.
        if (!f) f = new QFormLayout(page);
        if (withName) {
            f->addRow(caption, edName);
            edName->show();
        }
        f->addRow(snapPanel);
        snapPanel->show();
        pcPages->setCurrentWidget(page);
    };
    switch (k) {
        case 2:
            place("tsObject", false, "");
            break;
        case 3:
            place("tsLayer", true, "Layer name");
            break;
        case 4:
            place("tsMap", true, "Map name");
            break;
        case 5:
            place("tsReceiver", false, "");
            break;
        case 6:
            place("tsSelection", false, "");
            // A selection can be snapped by its base alone from this form, so the other button is
            // hidden.
            sbPanelSnapTo->hide();
            break;
        case 7:
            pcPages->setCurrentWidget(Page("tsCurve"));
            break;
        case 8:
            pcPages->setCurrentWidget(Page("tsLine"));
            break;
        case 9:
            pcPages->setCurrentWidget(Page("tsAlignment"));
            break;
        default:
            pcPages->setCurrentWidget(Page("tsGeneral"));
            break;
    }
}

std::string TYQVProp::NodeText() const {
    std::string n;
    if (object_) object_->GetName(n);
    return n;
}

void TYQVProp::SetNodeText(const std::string& text) {
    if (object_) object_->SetName(text);
}

// Takes an element, or a list when there is no element; with neither, the form closes. A list
// alone gives kind 6 and id 0. The pointers are kept and used again on OK and when snapping, so
// the element and the list must live as long as the form is in use.
void TYQVProp::SetObject(TQMV_ID* object, const TQMV_IDList* list) {
    if (!object && !list) {
        close();
        return;
    }
    object_ = object;
    list_ = list;
    kind_ = object ? YQVPageKind(object) : 6;
    id_ = object ? object->ID : 0;
    // The tabs are set before loading, because LoadCoordinates hides the Master tab of a point
    // without a base and ShowPages would turn it back on.
    ShowPages();
    switch (kind_) {
        case 0:
        case 1:
            LoadPoint();
            break;
        case 2:
            LoadObject();
            break;
        case 3:
            LoadLayer();
            break;
        case 4:
            edName->setText(QString::fromStdString(NodeText()));
            lbMapName->setText(edName->text());
            break;
        case 5:
            LoadReceiver();
            break;
        case 6: {
            std::vector<TQMV_ID*> points;
            // For a selection only the id text matters here; LoadErrors turns it back into numbers
            // to limit its query.
            std::string ids;
            if (links_.Model) links_.Model->CollectIDs(points, true, ids, list_);
            idList_ = ids;
            break;
        }
        case 7:
            LoadCurve();
            break;
        case 8:
            LoadLine();
            break;
        case 9:
            LoadAlignment();
            break;
        default:
            break;
    }
    LoadErrors();
}

// Fills the point's texts from its database row and then its coordinates. The joins need the point
// to belong to an object on a map; the layer may be missing and then leaves a blank in the window
// title. If the point belongs to several objects, the first row is used.
void TYQVProp::LoadPoint() {
    idList_ = std::to_string(id_);
    edPointName->setText(QString::fromStdString(NodeText()));
    auto rs = links_.Project->OpenRecordsetBound(
        "SELECT AldoraMap.MapName, AldoraPoint.*, AldoraObject.ObjectName, Layers.LayerName FROM (((AldoraMap INNER JOIN "
        "AldoraObject ON AldoraMap.MapID = AldoraObject.MapID) INNER JOIN AldoraComp ON AldoraObject.ObjectID = "
        "AldoraComp.ObjectID) INNER JOIN AldoraPoint ON AldoraComp.PointID = AldoraPoint.PointID) LEFT JOIN Layers ON "
        "AldoraPoint.PointLayer = Layers.LayerID WHERE (((AldoraPoint.PointID)=?))",
        {dao::Variant(id_)});
    // The exception leaves SetObject, so for such a point neither the coordinates nor the antenna
    // values are loaded.
    if (rs->Eof()) throw ExceptionQVX("No Active Coordinates, YQVProperty is Empty");
    setWindowTitle(QString::fromStdString(GetStr(715) + " - " + Text(*rs, "MapName") + " - " + Text(*rs, "LayerName") + " - " +
                                          Text(*rs, "ObjectName")));
    // The names cross here: the Comment column fills the attributes edit, and CommentData fills
    // the comment box.
    edAttributes->setText(QString::fromStdString(Text(*rs, "Comment")));
    mmComment->setPlainText(QString::fromStdString(Text(*rs, "CommentData")));
    cbAssociate->setText(QString::fromStdString("Associate - " + Text(*rs, "CodeNum") + "_" + Text(*rs, "Code")));
    cbAssociate->setChecked(!rs->GetValue("Recognize").IsNull() && rs->GetInteger("Recognize") != 0);
    mmRecognize->setPlainText(QString::fromStdString(Text(*rs, "RecognizeText")));
    const dao::Variant t = rs->GetValue("Time");
    // Both Null and 0 mean that no time is set, and the edit is then left as it is.
    if (!t.IsNull() && rs->GetInt64("Time") != 0) edTime->setText(QString::fromStdString(TimeText(rs->GetInt64("Time"))));
    // This recordset is released before LoadCoordinates reads from the same project.
    rs.reset();
    LoadCoordinates();
}

std::string TYQVProp::TimeText(int64_t t) const {
    // Dates and times in the date modes, else the mode's own form (GPS seconds, week and seconds, ...).
    const int mode = links_.TimeMode;
    // format may point into this string, so it has to live until FormatTime returns. Modes 2 to 4
    // use it; mode 5, for example, passes a null format.
    const std::string dated = std::string(TQVX_Scenario::kDateFormat) + " HH:nn:ss.zzz";
    const char* format = mode >= 2 && mode <= 4 ? dated.c_str() : nullptr;
    return TQVX_Scenario::FormatTime(mode, format, true, t);
}

// Runs on loading and again after a snap. The frames are made the first time and given new values
// later, so repeated snaps do not stack views on the page. Without a row for the point everything
// stays as it was.
void TYQVProp::LoadCoordinates() {
    const std::optional<RFieldPointSnap> row = ReadFieldPointSnap(*links_.Project, id_);
    if (!row) return;
    auto name = [](const std::string& n) { return n.empty() ? std::string("[None]") : n; };
    if (kind_ == 0) {
        if (!RoverCoords)
            RoverCoords = EmbedFrame(Page("tsRover"), row->Point[0], row->Point[1], row->Point[2]);
        else
            RoverCoords->SetXYZ(row->Point[0], row->Point[1], row->Point[2]);
        lbSnaped->setText(QString::fromStdString(snapedCaption_ + " - " + name(row->Name)));
    }
    if (row->SiteBaseID != 0) {
        if (!MasterCoords)
            MasterCoords = EmbedFrame(Page("tsMaster"), row->Base[0], row->Base[1], row->Base[2]);
        else
            MasterCoords->SetXYZ(row->Base[0], row->Base[1], row->Base[2]);
        lbBaseSnaped->setText(QString::fromStdString(baseSnapedCaption_ + " - " + name(row->BName)));
    } else {
        // A SiteBaseID of 0 means there is no base whose coordinates could be shown.
        pcPages->setTabVisible(pcPages->indexOf(Page("tsMaster")), false);
    }
}

void TYQVProp::LoadObject() {
    edObjectName->setText(QString::fromStdString(NodeText()));
    auto rs =
        links_.Project->OpenRecordsetBound("SELECT ObjectName, Time FROM AldoraObject WHERE ObjectID = ?", {dao::Variant(id_)});
    if (!rs->Eof() && !rs->GetValue("Time").IsNull() && rs->GetInt64("Time") != 0)
        edTime->setText(QString::fromStdString(TimeText(rs->GetInt64("Time"))));
}

void TYQVProp::LoadLayer() {
    edName->setText(QString::fromStdString(NodeText()));
    // The query is limited to the map that owns the layer, so points with the same layer id on
    // other maps stay out of the list. Without an owner the map id is 0.
    const int32_t map = object_->Owner ? object_->Owner->ID : 0;
    auto rs = links_.Project->OpenRecordsetBound(
        "SELECT AldoraPoint.PointID FROM ((AldoraMap INNER JOIN AldoraObject ON AldoraMap.MapID = AldoraObject.MapID) "
        "INNER JOIN AldoraComp ON AldoraObject.ObjectID = AldoraComp.ObjectID) INNER JOIN AldoraPoint ON "
        "AldoraComp.PointID = AldoraPoint.PointID WHERE (((AldoraPoint.PointLayer)=?) AND ((AldoraMap.MapID)=?))",
        {dao::Variant(id_), dao::Variant(map)});
    idList_.clear();
    // Builds text such as "4,9,12" for FieldIdList. A point used by two objects on the map is
    // listed twice, as the query does not remove repeats.
    for (; !rs->Eof(); rs->MoveNext()) idList_ += (idList_.empty() ? "" : ",") + std::to_string(rs->GetInteger("PointID"));
}

void TYQVProp::LoadReceiver() {
    edReceiverName->setText(QString::fromStdString(NodeText()));
    auto rs = links_.Project->OpenRecordsetBound("SELECT * FROM AldoraReceiverInfo WHERE RID = ?", {dao::Variant(id_)});
    if (rs->Eof()) return;
    edOrganization->setText(QString::fromStdString(Text(*rs, "Organization")));
    edDivision->setText(QString::fromStdString(Text(*rs, "Division")));
    edOperator->setText(QString::fromStdString(Text(*rs, "Operator")));
    edCode->setText(QString::fromStdString(Text(*rs, "RCode")));
}

// Turns a space position into two plane values, using the map's system or else wgs84_. A geodetic
// system gives degrees, as the factor is 180 / pi and 1 radian becomes 57.2958; others give the
// user's length unit. It returns false without a system, when the conversion throws or when a
// value is not finite, and p1 and p2 must not be used then.
bool TYQVProp::PlaneOf(double x, double y, double z, double& p1, double& p2) const {
    const TQVX_YQVCoordSys* system = links_.MapSystem ? links_.MapSystem : wgs84_.get();
    if (!system) return false;
    double p3;
    try {
        system->FromXYZ(x, y, z, p1, p2, p3);
    } catch (const std::exception&) {
        return false;
    }
    if (system->IsGeodetic()) {
        p1 *= 57.29577951308232;
        p2 *= 57.29577951308232;
    } else {
        p1 = ConvertUnits(ucMeter, UserUnit(), p1);
        p2 = ConvertUnits(ucMeter, UserUnit(), p2);
    }
    return std::isfinite(p1) && std::isfinite(p2);
}

// Expects the vertices in the order start, centre, end. The three coordinate views are added even
// when the geometry cannot be worked out, in which case the result edits read "None".
void TYQVProp::LoadCurve() {
    auto* curve = dynamic_cast<TQMV_Curve*>(object_);
    if (!curve || curve->Vertices.size() < 3) return;
    const char* pages[3] = {"tsStart", "tsCenter", "tsEnd"};
    RPlanePoint p[3];
    bool known = true;
    for (int i = 0; i < 3; ++i) {
        const TQMV_Coord& c = *curve->Vertices[static_cast<size_t>(i)];
        ElementCoords.push_back(EmbedFrame(Page(pages[i]), c.X, c.Y, c.Z));
        // PlaneOf stands before && known so that it still runs for the later vertices after one
        // has failed.
        known = PlaneOf(c.X, c.Y, c.Z, p[i].P1, p[i].P2) && known;
    }
    rbCCW->setChecked(!curve->Clockwise);
    rbCW->setChecked(curve->Clockwise);
    rbArc->setChecked(true);
    // CurveGeometry takes the turning sense as counter-clockwise, the reverse of the Clockwise
    // flag.
    const std::optional<RCurveGeometry> g = known ? CurveGeometry(p[0], p[1], p[2], !curve->Clockwise) : std::nullopt;
    if (!g) {
        // A zero radius or a chord beyond the diameter has no arc.
        for (QLineEdit* e : {edRadius, edChord, edLength, edTangent, edDelta, edDirectionStart, edDirectionEnd})
            e->setText("None");
        return;
    }
    edRadius->setText(QString::fromStdString(Fixed3(g->Radius)));
    edChord->setText(QString::fromStdString(Fixed3(g->Chord)));
    edLength->setText(QString::fromStdString(Fixed3(g->Length)));
    // The tangent can be missing on its own while the other values of the curve are still shown.
    edTangent->setText(g->Tangent ? QString::fromStdString(Fixed3(*g->Tangent)) : QString("None"));
    edDelta->setText(QString::fromStdString(AngleText(g->Delta)));
    edDirectionStart->setText(QString::fromStdString(AngleText(g->DirectionStart)));
    edDirectionEnd->setText(QString::fromStdString(AngleText(g->DirectionEnd)));
}

void TYQVProp::LoadLine() {
    auto* line = dynamic_cast<TQMV_Line*>(object_);
    if (!line || line->Vertices.size() < 2) return;
    // Length and direction are taken between the first and the last vertex, so vertices between
    // them do not count.
    const TQMV_Coord& s = *line->Vertices.front();
    const TQMV_Coord& e = *line->Vertices.back();
    ElementCoords.push_back(EmbedFrame(Page("tsStart"), s.X, s.Y, s.Z));
    ElementCoords.push_back(EmbedFrame(Page("tsEnd"), e.X, e.Y, e.Z));
    RPlanePoint a, b;
    // By now both coordinate views are in place; if either end has no plane position, only the
    // length and the direction stay unset.
    if (!PlaneOf(s.X, s.Y, s.Z, a.P1, a.P2) || !PlaneOf(e.X, e.Y, e.Z, b.P1, b.P2)) return;
    const RLineGeometry g = LineGeometry(a, b);
    edLineLength->setText(QString::fromStdString(Fixed3(g.Length)));
    edDirection->setText(QString::fromStdString(AngleText(g.Direction)));
}

void TYQVProp::LoadAlignment() {
    auto* alignment = dynamic_cast<TQMV_YQVAlignment*>(object_);
    if (!alignment) return;
    edAlignmentName->setText(QString::fromStdString(alignment->Name));
    // Adds up the members whose length can be worked out. Others add nothing: a line of 100, a
    // curve of 47.5 and a curve without geometry give 147.5.
    double length = 0;
    for (TQMV_ID* element : alignment->Members) {
        auto* path = dynamic_cast<TQMV_PathBase*>(element);
        if (!path) continue;
        std::vector<RPlanePoint> p(path->Vertices.size());
        bool known = true;
        for (size_t i = 0; i < p.size(); ++i)
            known = PlaneOf(path->Vertices[i]->X, path->Vertices[i]->Y, path->Vertices[i]->Z, p[i].P1, p[i].P2) && known;
        if (!known) continue;
        if (auto* c = dynamic_cast<TQMV_Curve*>(element); c && p.size() >= 3) {
            if (const auto g = CurveGeometry(p[0], p[1], p[2], !c->Clockwise)) length += g->Length;
        } else if (dynamic_cast<TQMV_Line*>(element) && p.size() >= 2) {
            length += LineGeometry(p.front(), p.back()).Length;
        }
    }
    auto* f = qobject_cast<QFormLayout*>(Page("tsAlignment")->layout());
    // The length row is made on the first load and found by name after that, so loading again does
    // not add a second row.
    if (!findChild<QLineEdit*>("edAlignmentLength")) {
        auto* e = ReadOnlyEdit(this, "edAlignmentLength");
        f->addRow("Length", e);
    }
    findChild<QLineEdit*>("edAlignmentLength")->setText(QString::fromStdString(Fixed3(length)));
}

// Reads the antenna and error records of all points in scope, shows the first record in the rover
// frame, compares the rest with it and averages the RMS. Only kind 6 passes a list of ids; the
// other kinds are limited by kind_ and id_. The fixed sort order decides which record counts as
// the first.
void TYQVProp::LoadErrors() {
    if (kind_ > 6) return;
    std::vector<int32_t> selection;
    if (kind_ == 6) selection = FieldIdList(idList_);
    auto rs = links_.Project->OpenRecordset(
        "SELECT AldoraCoord.PointID, AldoraError.AntID, AldoraError.AntH, AldoraError.AntS, AldoraError.HRMS, "
        "AldoraError.VRMS, AldoraError.AntVO, AldoraError.AntNO, AldoraError.AntEO FROM AldoraCoord INNER JOIN "
        "AldoraError ON AldoraCoord.CoordID = AldoraError.CoordID WHERE AldoraCoord.PointID IN (SELECT DISTINCT "
        "AldoraComp.PointID FROM ((AldoraComp INNER JOIN AldoraObject ON AldoraComp.ObjectID = AldoraObject.ObjectID) "
        "INNER JOIN AldoraMap ON AldoraObject.MapID = AldoraMap.MapID) LEFT JOIN AldoraReceiverInfo ON "
        "AldoraMap.MapType = AldoraReceiverInfo.RID" +
        FieldScopeClause(kind_, id_, selection) + ") ORDER BY AldoraCoord.PointID, AldoraCoord.CoordID");
    if (rs->Eof()) return;
    const int unit = UserUnit();
    std::string unitName;
    UnitLongName(unit, unitName);
    lbRMSUnit->setText(QString::fromStdString(" " + unitName));
    // A Null number counts as 0 in both the antenna values and the RMS.
    auto num = [&rs](const char* c) { return rs->GetValue(c).IsNull() ? 0.0 : rs->GetDouble(c); };
    auto u = [unit](double metres) { return ConvertUnits(ucMeter, unit, metres); };
    double rmsSum = 0;
    int rows = 0;
    bool first = true;
    for (; !rs->Eof(); rs->MoveNext(), ++rows) {
        // Joins the horizontal and vertical errors of one record: 0.03 and 0.04 give 0.05. The
        // edit shows the mean over the records, so 0.05 and 0.07 give 0.06.
        rmsSum += u(std::sqrt(num("HRMS") * num("HRMS") + num("VRMS") * num("VRMS")));
        const std::string type = Text(*rs, "AntID").substr(0, 60);
        // A non-zero AntS means a vertical height; 0 and Null both mean a slant one.
        const bool vertical = !rs->GetValue("AntS").IsNull() && rs->GetInteger("AntS") != 0;
        if (first) {
            first = false;
            if (!type.empty()) {
                try {
                    loaded_->LoadByID(type);
                } catch (const std::exception&) {
                    // An unknown type keeps no type parameters.
                }
            }
            // The record's own values are set after LoadByID, so they replace whatever the type
            // brought along.
            loaded_->ID = type;
            loaded_->Height = u(num("AntH"));
            loaded_->Slant = !vertical;
            loaded_->ToARP = vertical;
            loaded_->DeltaN = u(num("AntNO"));
            loaded_->DeltaE = u(num("AntEO"));
            loaded_->DeltaH = u(num("AntVO"));
            // The frame works on rover_, a copy, while loaded_ keeps the values as they were read.
            rover_->Assign(loaded_.get());
            RoverFrame->AttachAntenna(rover_.get());
            RoverFrame->ShowAntenna();
            // Filling the widgets must not count as editing. Marks left here would make OK write
            // values the user did not touch.
            RoverFrame->ResetMarks();
        } else {
            RoverFrame->BlankDiffering(RoverFrame->GetSerial(), type, vertical, !vertical, u(num("AntNO")), u(num("AntEO")),
                                       u(num("AntVO")), u(num("AntH")));
        }
    }
    // The early return for an empty result guarantees at least one row, so this does not divide by
    // zero.
    edRMS->setText(QString::fromStdString(FormatFloatPattern("# ### ##0.######", rmsSum / rows)));
}

// Looks at the same six widgets that ApplyAntennaChange reads. A field added to one must be added
// to the other, or its edit is missed when it is the only one.
bool TYQVProp::AntennaUnchanged() const {
    for (QWidget* w : std::initializer_list<QWidget*>{RoverFrame->edHeight, RoverFrame->cbTypeHeight, RoverFrame->edMONorth,
                                                      RoverFrame->edMOEast, RoverFrame->edMOVertical, RoverFrame->cbAntennaType})
        if (TQVX_AntennaForm::Marked(w)) return false;
    return true;
}

// Writes the marked values to the records LoadErrors read, since both use the same scope clause.
// With nothing marked it returns before any write or reload, so values that differ between records
// are left alone.
void TYQVProp::ApplyAntennaChange() {
    if (kind_ > 6 || AntennaUnchanged()) return;
    const int unit = UserUnit();
    auto metres = [unit](const QLineEdit* e) -> std::optional<double> {
        bool ok = false;
        // Accepts a comma as the decimal sign, so "1,5" reads as 1.5. Blank or unreadable text
        // gives no value, which leaves the field in change as if it had not been marked.
        const double v = e->text().trimmed().replace(',', '.').toDouble(&ok);
        if (!ok) return std::nullopt;
        return ConvertUnits(unit, ucMeter, v);
    };
    RFieldAntennaChange change;
    if (TQVX_AntennaForm::Marked(RoverFrame->edHeight)) change.Height = metres(RoverFrame->edHeight);
    if (TQVX_AntennaForm::Marked(RoverFrame->edMONorth)) change.North = metres(RoverFrame->edMONorth);
    if (TQVX_AntennaForm::Marked(RoverFrame->edMOEast)) change.East = metres(RoverFrame->edMOEast);
    if (TQVX_AntennaForm::Marked(RoverFrame->edMOVertical)) change.Up = metres(RoverFrame->edMOVertical);
    // The frame's list was cut to two entries, slant at 0 and vertical at 1.
    if (TQVX_AntennaForm::Marked(RoverFrame->cbTypeHeight)) change.Vertical = RoverFrame->cbTypeHeight->currentIndex() == 1;
    if (TQVX_AntennaForm::Marked(RoverFrame->cbAntennaType)) {
        const int i = RoverFrame->cbAntennaType->currentIndex();
        // Index 0, or no selection, stores an empty type.
        change.Type = i <= 0 ? std::string() : RoverFrame->GetTypeAt(i);
    }
    std::vector<int32_t> selection;
    if (kind_ == 6) selection = FieldIdList(idList_);
    ApplyFieldAntennaChange(*links_.Project, links_.Param, FieldScopeClause(kind_, id_, selection), change, kind_ == 1);
    ReloadScope();
}

// Loads the coordinates of the affected points into the model again after the database has
// changed. A single element is wrapped in a list of its own, so that both cases go through
// CollectIDs.
void TYQVProp::ReloadScope() {
    if (!links_.Model) return;
    TQMV_IDList source;
    if (object_) source.Add(object_);
    std::vector<TQMV_ID*> points;
    std::string ids;
    links_.Model->CollectIDs(points, true, ids, list_ ? list_ : &source);
    links_.Model->LoadPointCoordinates(ids, points);
}

void TYQVProp::OKBtnClick() {
    TXNV_Database& db = *links_.Project;
    auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
    switch (kind_) {
        case 0:
        case 1: {
            SetNodeText(text(edPointName));
            StoreFieldPointProps(db, id_,
                                 {text(edPointName), text(edAttributes), mmComment->toPlainText().toStdString(),
                                  cbAssociate->isChecked(), mmRecognize->toPlainText().toStdString()});
            break;
        }
        case 2:
            // The comparison has to come before SetNodeText, after which both texts would be equal
            // and the database would keep the old name.
            if (text(edObjectName) != NodeText()) {
                SetNodeText(text(edObjectName));
                RenameFieldObject(db, id_, text(edObjectName));
            }
            break;
        case 3: {
            SetNodeText(text(edName));
            const int32_t id = StoreFieldLayer(db, id_, text(edName), FieldIdList(idList_));
            // Storing may give the layer another id, and the element takes it over so that it
            // keeps pointing at its record.
            if (id != id_) object_->ID = id;
            break;
        }
        case 4:
            if (text(edName) != NodeText()) {
                SetNodeText(text(edName));
                RenameFieldMap(db, id_, text(edName));
            }
            break;
        case 5: {
            // Worked out before the node text changes, because both the store call and the later
            // SetNodeText depend on it.
            const bool renamed = text(edReceiverName) != NodeText();
            const int32_t id = StoreFieldReceiver(
                db, id_, {text(edReceiverName), text(edOrganization), text(edDivision), text(edOperator), text(edCode)},
                renamed && id_ == 0);
            if (id != id_) object_->ID = id;
            if (renamed) SetNodeText(text(edReceiverName));
            break;
        }
        default:
            break;
    }
    ApplyAntennaChange();
    done(1);
    // Comes last, when texts and antenna values are stored, so forms that read the data again find
    // the new state.
    PostToAllForms(kMsgFieldObjectsRebuilt, 0, 0);
}

void TYQVProp::SnapClick(bool baseMode) {
    // Only field points, polylines and polygons snap themselves; anything
    // else snaps the map window's selection.
    TQMV_ID* target = IsFieldElement(object_) ? object_ : nullptr;
    // A null target stands for the window's selection. The snap takes effect at once, and Cancel,
    // which just closes the form, does not take it back.
    if (links_.SnapTo) links_.SnapTo(target, baseMode);
    // A snap can change the point's coordinates and the names in the captions, so they are read
    // again while the form stays open.
    if (kind_ == 0 || kind_ == 1) LoadCoordinates();
    if (links_.Redraw) links_.Redraw();
    PostToAllForms(kMsgFieldObjectsRebuilt, 0, 0);
}

}  // namespace qvx
