/*
 * Builds the properties dialog of a site, stop or position and the two dialogs that snap points to
 * a position source. Each dialog keeps a reference to project objects owned elsewhere. The
 * properties dialog only shows data and hands edits back through its fields, while the snapping
 * dialogs write the chosen source into the objects and set Changed. In the snapping dialogs, tree
 * rows are tagged with a role, a kind or an ID as they are added. Button states and the final
 * assignment are then worked out from the tags or tree node of the current row, so new kinds of
 * row must be handled in both places.
 */
#include "SitePropsForm.h"

#include "AntennaForms.h"
#include "FormHelpers.h"
#include "FrameSupport.h"
#include "GPSTimeForm.h"
#include "TreeWidgetFill.h"
#include "VectorTreeForm.h"
#include "YQVCoordinatesForm.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/Wgs84Definitions.h"
#include "coordsys/YQVCoordSys.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "views/Snapping.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Falls back to time mode 0 while the manager has no project properties.
int ModeOf(TQVX_ProcessManager& m) { return m.Properties() ? m.Properties()->TimeMode : 0; }

// The edit has no parent yet; it gets one when a layout that belongs to a widget takes it. The
// object name lets the control be found by name.
QLineEdit* ReadOnlyEdit(const char* name) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

// A frame of WGS 84 geodetic coordinates over the project's systems, read only.
TQVX_YQVCoordinatesForm* CoordinatesFrame(TQVX_ProcessManager& m, QWidget* panel, std::unique_ptr<TQVX_YQVCoordSys>& system,
                                          const TQVX_Point& p) {
    // The frame is given a raw pointer to the coordinate system, while the caller's unique_ptr
    // owns it. The caller must therefore delete the frame before that pointer is released, which
    // the dialogs do in their destructors.
    auto* frame = new TQVX_YQVCoordinatesForm(m.ProjectDatabase(), panel);
    // Qt::Widget clears any window flag, so the form is laid out inside the panel and does not
    // open as a window of its own.
    frame->setWindowFlags(Qt::Widget);
    LeaveEscapeToWindow(frame);
    system = std::make_unique<TQVX_YQVCoordSys>();
    system->LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
    frame->SetCoordSys(system.get(), true, false);
    frame->EmbedInto(panel, p.GetX(), p.GetY(), p.GetZ());
    // Locked by default; TQVX_RecAttachForm unlocks it while its manual entry row is current.
    frame->SetEditable(false);
    return frame;
}

std::string Capitalised(std::string s) {
    // The cast to unsigned char matters: std::toupper is undefined for negative values, which a
    // plain char can hold for non-ASCII text. Only the first byte is changed, and an empty string
    // is returned as it is.
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

}  // namespace

// --- sigma frame ------------------------------------------------------------------

TQVX_SigmaForm::TQVX_SigmaForm(QWidget* parent) : QWidget(parent) {
    setObjectName("QVX_SigmaForm");
    auto* f = new QFormLayout(this);
    f->setContentsMargins(0, 0, 0, 0);
    lbSX = new QLabel;
    lbSY = new QLabel;
    lbSZ = new QLabel;
    f->addRow(lbSX, edSX = ReadOnlyEdit("edSX"));
    f->addRow(lbSY, edSY = ReadOnlyEdit("edSY"));
    f->addRow(lbSZ, edSZ = ReadOnlyEdit("edSZ"));
    for (QLineEdit* e : {edSX, edSY, edSZ}) e->setMaximumWidth(90);
    // The labels are created blank, so they need a first set of captions; geocentric ones are the
    // start state until the owner calls SetSigmaCaptions again.
    SetSigmaCaptions(false);
}

// Changes the captions only. The numbers in the edits stay as SetSigmas left them and are not
// rotated into the other axes.
void TQVX_SigmaForm::SetSigmaCaptions(bool local) {
    lbSX->setText(local ? "SE" : "SX");
    lbSY->setText(local ? "SN" : "SY");
    lbSZ->setText(local ? "SU" : "SZ");
}

// Fixed notation with four decimals, so 0.01234 shows as 0.0123 and very small sigmas show as
// 0.0000.
void TQVX_SigmaForm::SetSigmas(double sx, double sy, double sz) {
    edSX->setText(QString::number(sx, 'f', 4));
    edSY->setText(QString::number(sy, 'f', 4));
    edSZ->setText(QString::number(sz, 'f', 4));
}

// --- make-stop counts -------------------------------------------------------------

TQVX_MakeStopParamsForm::TQVX_MakeStopParamsForm(QWidget* parent) : QWidget(parent) {
    setObjectName("QVX_MakeStopParamsForm");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* epochs = new QWidget;
    auto* g = new QGridLayout(epochs);
    g->addWidget(new QLabel("Epochs"), 0, 0, 1, 4);
    g->addWidget(new QLabel("All"), 1, 0);
    g->addWidget(ceAll = ReadOnlyEdit("ceAll"), 1, 1);
    g->addWidget(new QLabel("Selected"), 1, 2);
    g->addWidget(ceSelected = ReadOnlyEdit("ceSelected"), 1, 3);
    g->addWidget(new QLabel("Disable"), 2, 0);
    g->addWidget(ceDisable = ReadOnlyEdit("ceDisable"), 2, 1);
    l->addWidget(epochs);
    pnIntersection = new QWidget;
    auto* il = new QVBoxLayout(pnIntersection);
    il->setContentsMargins(0, 0, 0, 0);
    lbIntersection = new QLabel;
    lbIntersection->setObjectName("lbIntersection");
    lbIntersection->setWordWrap(true);
    il->addWidget(lbIntersection);
    // The warning takes no room until SetCounts reports at least one intersected stop.
    pnIntersection->hide();
    l->addWidget(pnIntersection);
}

// Fills the three counts and shows the warning panel only for a positive number of intersections.
// With 0 the old warning text stays in the label, but its panel is hidden.
void TQVX_MakeStopParamsForm::SetCounts(int all, int selected, int ignored, int intersections) {
    (void)ignored;
    ceAll->setText(QString::number(all));
    ceSelected->setText(QString::number(selected));
    // Derived from the other two counts: 120 epochs with 100 selected give 20 disabled.
    ceDisable->setText(QString::number(all - selected));
    pnIntersection->setVisible(intersections > 0);
    if (intersections > 0) {
        // The fixed text is about 50 characters and an int adds at most 11, so 96 bytes hold the
        // whole message.
        char buf[96];
        std::snprintf(buf, sizeof buf, "Selection intersects %d stops that will be dropped!", intersections);
        lbIntersection->setText(buf);
    }
}

// --- properties dialog ------------------------------------------------------------

TQVX_SitePropsForm::TQVX_SitePropsForm(TQVX_ProcessManager& manager, TQVX_Point& object, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), object_(object) {
    setObjectName("QVX_SitePropsForm");
    // The kind decides which optional frames are built: sigmas for sites and positions, times for
    // stops and positions, an antenna page for stops. It also justifies the static_casts below, so
    // Kind must match the real class of the object.
    const bool stop = object.Kind == okStop, position = object.Kind == okPosition, site = object.Kind == okSite;
    setWindowTitle(Q(GetStr(site ? 535 : stop ? 694 : 695) + ": " + object.GetName()));
    auto* top = new QVBoxLayout(this);
    PageControl = new QTabWidget;
    top->addWidget(PageControl);
    auto* common = new QWidget;
    auto* cl = new QVBoxLayout(common);
    auto* f = new QFormLayout;
    edName = new QLineEdit(Q(object.GetName()));
    edName->setObjectName("edName");
    f->addRow("Name", edName);
    meComment = new QPlainTextEdit(Q(object.Comment));
    meComment->setObjectName("meComment");
    meComment->setMaximumHeight(54);
    f->addRow("Comment", meComment);
    cl->addLayout(f);
    auto* snapRow = new QHBoxLayout;
    lbSnap = new QLabel;
    lbSnap->setObjectName("lbSnap");
    sbSnapTo = new QPushButton("Snap to...");
    sbSnapTo->setObjectName("sbSnapTo");
    snapRow->addWidget(lbSnap, 1);
    snapRow->addWidget(sbSnapTo);
    cl->addLayout(snapRow);
    // Coordinates with the network vertex's sigmas beside them (sites and positions).
    pnCoordinates = new QWidget;
    auto* coordRow = new QHBoxLayout(pnCoordinates);
    coordRow->setContentsMargins(0, 0, 0, 0);
    auto* coordPanel = new QWidget;
    coordRow->addWidget(coordPanel, 1);
    CoordFrame = CoordinatesFrame(manager, coordPanel, coordSys_, object);
    // The frame can switch its coordinate system by itself, so the sigma captions follow through
    // this callback. It captures this and has to be cleared before the dialog goes away.
    CoordFrame->OnSystemChange = [this](QObject*) { UpdateSigmaLabels(); };
    // Stops get no sigma frame, which is why UpdateSigmaLabels tests SigmaFrame before using it.
    if (site || position) {
        SigmaFrame = new TQVX_SigmaForm;
        SigmaFrame->SetSigmas(object.Node.SX, object.Node.SY, object.Node.SZ);
        coordRow->addWidget(SigmaFrame);
    }
    cl->addWidget(pnCoordinates, 1);
    pnTime = new QWidget;
    auto* tl = new QVBoxLayout(pnTime);
    tl->setContentsMargins(0, 0, 0, 0);
    pnTime->setVisible(stop || position);
    if (stop || position) {
        TimeFrame = new TQVX_GPSTimeForm(ModeOf(manager), pnTime);
        tl->addWidget(TimeFrame);
        if (stop) {
            const auto& s = static_cast<const TQVX_Stop&>(object);
            TimeFrame->SetBegin(s.GPSTimeBeg);
            TimeFrame->SetEnd(s.GPSTimeEnd);
        } else {
            const auto& p = static_cast<const TQVX_Position&>(object);
            TimeFrame->SetBegin(p.GPSTimeBeg);
            TimeFrame->SetEnd(p.GPSTimeEnd);
        }
        // The times are shown for information and cannot be edited here.
        TimeFrame->SetControlsEnabled(false);
    }
    cl->addWidget(pnTime);
    pnMakeStop = new QWidget;
    (new QVBoxLayout(pnMakeStop))->setContentsMargins(0, 0, 0, 0);
    pnMakeStop->hide();
    cl->addWidget(pnMakeStop);
    PageControl->addTab(common, "Common");
    if (stop) {
        // The stop's antenna; its type is the record set's.
        const auto& s = static_cast<const TQVX_Stop&>(object);
        // The frame edits a private copy, so the stop's own antenna stays untouched whatever
        // button closes the dialog. A stop without an antenna starts from a default one. The copy
        // is a member because the frame keeps working on it after the constructor ends.
        antenna_ = std::make_unique<TQVX_Antenna>(s.Antenna ? *s.Antenna : TQVX_Antenna());
        auto* page = new QWidget;
        auto* al = new QVBoxLayout(page);
        AntennaFrame = new TQVX_AntennaForm(antenna_.get(), manager.ParamDatabase(), page);
        AntennaFrame->setWindowFlags(Qt::Widget);
        LeaveEscapeToWindow(AntennaFrame);
        AntennaFrame->cbAntennaType->setEnabled(false);
        AntennaFrame->stTitle->hide();
        AntennaFrame->ShowAntenna();
        al->addWidget(AntennaFrame);
        al->addStretch();
        PageControl->addTab(page, "Antenna");
    }
    if (position) {
        // The controls are hidden, not left out, so the code below can still connect the button
        // and set the label for a position.
        lbSnap->hide();
        sbSnapTo->hide();
    }
    top->addLayout(formhelpers::OkCancelRow(OKBtn, CancelBtn));
    // OK stores nothing in the object by itself. The caller reads the name through GetEditedName
    // and checks AntennaChanged after the dialog is accepted.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbSnapTo, &QPushButton::clicked, this, [this] {
        // SnapTo is supplied from outside and may be empty. It works on the object itself, so the
        // snap text and coordinates are read from object_ again once it returns.
        if (SnapTo) SnapTo(object_);
        UpdateSnapText();
        CoordFrame->SetXYZ(object_.GetX(), object_.GetY(), object_.GetZ());
    });
    UpdateSnapText();
    UpdateSigmaLabels();
    resize(560, stop ? 440 : 400);
}

// The frames are deleted by hand because of destruction order. Members such as coordSys_ and
// antenna_ are destroyed before the QWidget base deletes its children, so frames left to Qt would
// outlive the objects they point to. The callback is emptied first so that nothing can call back
// into the dialog during teardown. AntennaFrame is null except for stops, and deleting null does
// nothing.
TQVX_SitePropsForm::~TQVX_SitePropsForm() {
    CoordFrame->OnSystemChange = {};
    delete CoordFrame;
    delete AntennaFrame;
}

std::string TQVX_SitePropsForm::GetEditedName() const { return edName->text().toStdString(); }

// False for sites and positions, which have no antenna page.
bool TQVX_SitePropsForm::AntennaChanged() const { return AntennaFrame && AntennaFrame->Modified(); }

void TQVX_SitePropsForm::UpdateSigmaLabels() {
    // Kind tabs 0 and 1 keep SX, SY, SZ; from tab 2 on the captions become SE, SN, SU.
    if (SigmaFrame) SigmaFrame->SetSigmaCaptions(CoordFrame->ActiveKindTab() > 1);
}

void TQVX_SitePropsForm::UpdateSnapText() { lbSnap->setText(Q(Capitalised(SnapText(manager_, object_, false)))); }

// --- snapping dialog ----------------------------------------------------------------

namespace {

// Starts at 1 because a row without a role yields 0 from toInt(), and 0 must not match a real
// target.
enum TargetRole { trSolution = 1, trFiducial, trRoot };
// Past the role that carries a vector-tree item's node.
constexpr int kRoleData = Qt::UserRole + 10, kKindData = Qt::UserRole + 11, kIdData = Qt::UserRole + 12;

// Two decimals without the unit, which the callers append: 12.3456 gives "12.35".
std::string Metres(double d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", d);
    return buf;
}

// The vector tree as the snapping dialogs embed it: a double click only
// picks, no menu and no button panel.
TQVX_VectorTreeForm* EmbeddedVectorTree(TQVX_ProcessManager& manager, QWidget* parent) {
    // The tree is a child of the given parent, so unlike the coordinate frame it is left to Qt to
    // delete.
    auto* tree = new TQVX_VectorTreeForm(manager, parent);
    tree->setWindowFlags(Qt::Widget);
    tree->DoubleClickToggles = false;
    tree->ShowsMenu = false;
    tree->UseButtonPanel = false;
    tree->ATreeView->setObjectName("Tree");
    return tree;
}

// The snapping dialogs' buttons, centred: Free..., Snap to..., Cancel.
QHBoxLayout* SnapButtons(QPushButton*& free, QPushButton*& snap, QPushButton*& cancel) {
    // Returns the three buttons through the reference parameters. They have no parent until the
    // caller adds the layout to a dialog, so the result must not be dropped.
    auto* buttons = new QHBoxLayout;
    free = new QPushButton("Free...");
    snap = new QPushButton("Snap to...");
    cancel = new QPushButton("Cancel");
    buttons->addStretch();
    buttons->addWidget(free);
    buttons->addSpacing(8);
    buttons->addWidget(snap);
    buttons->addSpacing(8);
    buttons->addWidget(cancel);
    buttons->addStretch();
    return buttons;
}

}  // namespace

TQVX_RecAttachForm::TQVX_RecAttachForm(TQVX_ProcessManager& manager, TQVX_Point& object, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), object_(object) {
    setObjectName("QVX_RecAttachForm");
    setWindowTitle(Q(SnapText(manager, object, true)));
    auto* top = new QVBoxLayout(this);
    VectorTree = EmbeddedVectorTree(manager, this);
    Tree = VectorTree->ATreeView;
    top->addWidget(VectorTree, 1);
    auto* panel = new QWidget;
    top->addWidget(panel);
    CoordFrame = CoordinatesFrame(manager, panel, coordSys_, object);
    top->addLayout(SnapButtons(btnFree, OKBtn, CancelBtn));
    // Warn and Confirm are replaceable callbacks; OKBtnClick asks its questions only through them,
    // so it can run without message boxes.
    Warn = [this](const std::string& text) { MessageBoxFmt("%s", {text}, MsgDlgType::Warning, {MsgDlgBtn::OK}); };
    Confirm = [this](const std::string& text) {
        return MessageBoxFmt("%s", {text}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
    };
    connect(Tree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSnapButtons(); });
    // OKBtnClick returns false when nothing was assigned, and the dialog then stays open for
    // another choice.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) accept();
    });
    connect(btnFree, &QPushButton::clicked, this, [this] {
        btnFreeClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The order counts: rows must exist before they can be expanded or matched to the current
    // snap. The last call sets the buttons even when no row matched and so no selection signal
    // came.
    AddSnapTargets();
    Tree->expandAll();
    SelectCurrentSnap();
    UpdateSnapButtons();
    resize(520, 560);
}

// The frame points to coordSys_, a member that is destroyed before Qt would delete the frame as a
// child.
TQVX_RecAttachForm::~TQVX_RecAttachForm() { delete CoordFrame; }

// Fills the tree with the possible sources and tags each usable row. Solutions and reference
// points carry their ID, top-level rows their snap kind. Distances in the captions are horizontal,
// measured from the object's present position.
void TQVX_RecAttachForm::AddSnapTargets() {
    const Vec3 here{object_.GetX(), object_.GetY(), object_.GetZ()};
    auto root = [this](const std::string& caption, int kind) {
        auto* item = new QTreeWidgetItem(Tree, {Q(caption)});
        item->setData(0, kRoleData, trRoot);
        item->setData(0, kKindData, kind);
        return item;
    };
    // The solutions the object may take its position from: a site's static
    // solutions, a stop's single-point solutions.
    VectorTree->RefreshTree(true, GetStr(245), &object_, object_.Kind == okSite ? 1 : 2);
    // Runs before the dialog's own rows are added and tags only solution rows. Other rows of the
    // tree keep role 0, so they can be selected but not accepted.
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        const TQVX_TreeNode* n = NodeOfItem(*it);
        if (!n || (n->Role != NodeRole::Solution && n->Role != NodeRole::SngSolution)) continue;
        (*it)->setData(0, kRoleData, trSolution);
        (*it)->setData(0, kIdData, n->Object->ID);
    }
    if (object_.Kind == okSite) {
        const auto& site = static_cast<const TQVX_Site&>(object_);
        const TQVX_Recordset* first = site.Recordsets.empty() ? nullptr : site.Recordsets.front();
        // An ApproxX of 0 is taken to mean that the header holds no approximate position. Only the
        // site's first record set is looked at, and OKBtnClick reads the same one.
        if (first && first->FileHeader && first->FileHeader->ApproxX != 0) {
            const TQVX_FileHeader& h = *first->FileHeader;
            root(GetStr(633) + " (" + Metres(HorizontalDistanceXYZ(here, {h.ApproxX, h.ApproxY, h.ApproxZ})) + " m)", skRinex);
        }
        root(GetStr(558), skManual);
    }
    if (manager_.ReferencePoints().Count() > 0) {
        // The parent row is only a heading: its skFiducial kind is what UpdateSnapButtons uses to
        // keep OK disabled on it.
        QTreeWidgetItem* points = root(GetStr(206), skFiducial);
        for (int i = 0; i < manager_.ReferencePoints().Count(); ++i) {
            const auto* f = static_cast<const TQVX_Fiducial*>(manager_.ReferencePoints().Items(i));
            const double d = HorizontalDistanceXYZ(here, {f->GetX(), f->GetY(), f->GetZ()});
            auto* item = new QTreeWidgetItem(points, {Q(f->Name + " (" + Metres(d) + " m)")});
            item->setData(0, kRoleData, trFiducial);
            item->setData(0, kIdData, f->ID);
        }
    }
    if (object_.HasNode)
        root(GetStr(384) + " (" +
                 Metres(HorizontalDistanceXYZ(here, {object_.Node.NodeX, object_.Node.NodeY, object_.Node.NodeZ})) + " m)",
             skNetVertex);
}

// Makes the row of the object's present snap current. The role is compared along with the ID
// because the IDs come from different lists: solution 7 and reference point 7 may both be in the
// tree.
void TQVX_RecAttachForm::SelectCurrentSnap() {
    // A free object has nothing to release, and snap types of 8 and above leave the button
    // disabled as well.
    btnFree->setEnabled(object_.SnapType != skFree && object_.SnapType < 8);
    for (QTreeWidgetItemIterator it(Tree); *it; ++it) {
        QTreeWidgetItem* item = *it;
        const int role = item->data(0, kRoleData).toInt();
        const bool match =
            (object_.SnapType == skSolution && role == trSolution && item->data(0, kIdData).toInt() == object_.SnapID) ||
            (IsFiducialSnap(object_.SnapType) && role == trFiducial && item->data(0, kIdData).toInt() == object_.SnapID) ||
            ((object_.SnapType == skNetVertex || object_.SnapType == skManual || object_.SnapType == skRinex) && role == trRoot &&
             item->data(0, kKindData).toInt() == object_.SnapType);
        if (match) Tree->setCurrentItem(item);
    }
}

// Without a current row both values are 0, so OK is disabled and the coordinates are locked.
// Typing coordinates is possible only on the skManual row, since OKBtnClick reads them for that
// row alone.
void TQVX_RecAttachForm::UpdateSnapButtons() {
    const QTreeWidgetItem* item = Tree->currentItem();
    const int role = item ? item->data(0, kRoleData).toInt() : 0;
    const int kind = item ? item->data(0, kKindData).toInt() : 0;
    OKBtn->setEnabled(role == trSolution || role == trFiducial || (role == trRoot && kind != skFiducial));
    CoordFrame->SetEditable(role == trRoot && kind == skManual);
}

// Applies the current row to the object and returns true once it is done. The checks that can
// refuse come before the object is changed in their branch, so a false result leaves it as it was.
bool TQVX_RecAttachForm::OKBtnClick() {
    const QTreeWidgetItem* item = Tree->currentItem();
    if (!item) return false;
    const int role = item->data(0, kRoleData).toInt();
    const int kind = item->data(0, kKindData).toInt();
    const int id = item->data(0, kIdData).toInt();
    if (role == trSolution) {
        object_.SnapID = id;
        object_.SetSnapped(skSolution);
        // A stop also holds a direct pointer to its solution, which has to agree with SnapID.
        if (object_.Kind == okStop)
            static_cast<TQVX_Stop&>(object_).Solution = static_cast<TQVX_SNG_Solution*>(manager_.SngSolutions().FindByID(id));
    } else if (role == trFiducial) {
        auto* f = static_cast<TQVX_Fiducial*>(manager_.ReferencePoints().FindByID(id));
        if (!f) return false;
        const double d =
            HorizontalDistanceXYZ({object_.GetX(), object_.GetY(), object_.GetZ()}, {f->GetX(), f->GetY(), f->GetZ()});
        // Guards against picking a wrong point: 100 m exactly passes without a question, 100.01 m
        // asks first, and a refusal keeps the dialog open.
        if (d > 100 && !Confirm(GetStr(129) + Metres(d) + " m")) return false;
        // Stops finish in this branch and do not reach the shared Write and the site steps below.
        if (object_.Kind == okStop) {
            AssignFiducialToStop(manager_, static_cast<TQVX_Stop&>(object_), *f);
            Changed = true;
            return true;
        }
        AssignFiducialToPoint(object_, f);
    } else if (role == trRoot && kind == skNetVertex) {
        object_.SetSnapped(skNetVertex);
        // A site takes over the vertex coordinates at once; for other kinds only the snap type
        // changes here.
        if (object_.Kind == okSite) {
            object_.X = object_.Node.NodeX;
            object_.Y = object_.Node.NodeY;
            object_.Z = object_.Node.NodeZ;
        }
    } else if (role == trRoot && kind == skManual) {
        // Tested before SetSnapped, so incomplete coordinates do not leave the object marked as
        // manual with its old position.
        if (!CoordFrame->XyzKnown()) {
            Warn(GetStr(55));
            return false;
        }
        object_.SetSnapped(skManual);
        CoordFrame->GetXYZ(object_.X, object_.Y, object_.Z);
    } else if (role == trRoot && kind == skRinex && object_.Kind == okSite) {
        const auto& site = static_cast<const TQVX_Site&>(object_);
        // The pointers are used unchecked because AddSnapTargets creates the skRinex row only
        // after finding a first record set with a header.
        const TQVX_FileHeader& h = *site.Recordsets.front()->FileHeader;
        object_.SetSnapped(skRinex);
        object_.X = h.ApproxX;
        object_.Y = h.ApproxY;
        object_.Z = h.ApproxZ;
    } else {
        // Reached by rows that are not targets, such as the reference point heading or an untagged
        // tree row.
        Warn(GetStr(55));
        return false;
    }
    // The object is written before site positions are resolved, and vectors are turned only after
    // that. The vector list is sorted by ID again only when TurnVectorsTowardsSite returns true.
    object_.Write();
    if (object_.Kind == okSite) {
        manager_.ResolveSitePositions();
        if (TurnVectorsTowardsSite(manager_, static_cast<TQVX_Site&>(object_))) manager_.Vectors().SortByID();
    }
    Changed = true;
    return true;
}

// Frees the object without asking and writes it straight away. For a stop, its siblings are found
// by comparing StopRecID over the project's whole stop list.
void TQVX_RecAttachForm::btnFreeClick() {
    object_.SetSnapped(skFree);
    object_.SnapID = 0;
    object_.Write();
    if (object_.Kind == okSite) manager_.ResolveSitePositions();
    if (object_.Kind == okStop) {
        // Every stop of the record set goes free with it.
        const int32_t rec = static_cast<TQVX_Stop&>(object_).StopRecID;
        for (int i = 0; i < manager_.Stops().Count(); ++i) {
            auto* s = static_cast<TQVX_Stop*>(manager_.Stops().Items(i));
            // The object itself was freed and written above, so it is skipped: with three stops in
            // the record set, two more are written here.
            if (s->StopRecID != rec || s == &object_) continue;
            s->SetSnapped(skFree);
            s->SnapID = 0;
            s->Write();
        }
    }
    Changed = true;
}

// --- snapping all stops of a record set ------------------------------------------

TQVX_RecAttachStopsForm::TQVX_RecAttachStopsForm(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager), recordset_(recordset) {
    setObjectName("QVX_RecAttachStopsForm");
    std::string title = GetStr(525);
    // Only the first placeholder is replaced. A title text without one is used unchanged, without
    // the record set's name.
    if (const auto at = title.find("%s"); at != std::string::npos) title.replace(at, 2, recordset.Name);
    setWindowTitle(Q(title));
    auto* top = new QVBoxLayout(this);
    VectorTree = EmbeddedVectorTree(manager, this);
    Tree = VectorTree->ATreeView;
    top->addWidget(VectorTree, 1);
    top->addLayout(SnapButtons(btnFree, OKBtn, CancelBtn));
    btnFree->setEnabled(false);  // nothing to free for a whole record set
    connect(Tree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSnapButtons(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        if (OKBtnClick()) accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    VectorTree->RefreshTree(true, GetStr(245), &recordset, 2);
    // "Net vertex" when any stop of the project has one.
    bool anyVertex = false;
    // Looks at the whole project and stops at the first hit. The row can therefore appear although
    // some stop of this record set has no vertex; OKBtnClick handles such stops one by one.
    for (int i = 0; i < manager_.Stops().Count() && !anyVertex; ++i)
        anyVertex = static_cast<TQVX_Stop*>(manager_.Stops().Items(i))->HasNode;
    if (anyVertex) {
        auto* vertex = new QTreeWidgetItem(Tree, {Q(GetStr(384))});
        vertex->setData(0, kRoleData, trRoot);
        vertex->setData(0, kKindData, skNetVertex);
    }
    Tree->expandAll();
    UpdateSnapButtons();
    resize(520, 480);
}

// Accepts a Solution node, which can cover several stops, or the net vertex row. Rows for the
// single-point solution of one stop are not enough here, because the choice is applied to the
// whole record set.
void TQVX_RecAttachStopsForm::UpdateSnapButtons() {
    const QTreeWidgetItem* item = Tree->currentItem();
    const TQVX_TreeNode* n = NodeOfItem(item);
    OKBtn->setEnabled((n && n->Role == NodeRole::Solution) ||
                      (item && item->data(0, kRoleData).toInt() == trRoot && item->data(0, kKindData).toInt() == skNetVertex));
}

bool TQVX_RecAttachStopsForm::OKBtnClick() {
    const QTreeWidgetItem* item = Tree->currentItem();
    if (!item) return false;
    const TQVX_TreeNode* n = NodeOfItem(item);
    const bool vertex = item->data(0, kRoleData).toInt() == trRoot && item->data(0, kKindData).toInt() == skNetVertex;
    if (!vertex && !(n && n->Role == NodeRole::Solution)) return false;
    // Null means that the net vertex was chosen; the search for single-point solutions below is
    // then skipped.
    const auto* chosen = vertex ? nullptr : static_cast<const TQVX_Solution*>(n->Object);
    for (int i = 0; i < manager_.Stops().Count(); ++i) {
        auto* stop = static_cast<TQVX_Stop*>(manager_.Stops().Items(i));
        if (stop->StopRecID != recordset_.ID) continue;
        TQVX_SNG_Solution* own = nullptr;
        if (chosen)
            for (int j = 0; j < manager_.SngSolutions().Count() && !own; ++j) {
                auto* s = static_cast<TQVX_SNG_Solution*>(manager_.SngSolutions().Items(j));
                if (s->StopID == stop->ID && s->ParentSolution == chosen) own = s;
            }
        if (own) {
            stop->SnapID = own->ID;
            stop->Solution = own;
            stop->SetSnapped(skSolution);
        } else if (vertex && stop->HasNode) {
            stop->SetSnapped(skNetVertex);
        } else {
            // A stop that the chosen source does not cover is set free, losing any earlier snap.
            // If the solution has results for stops 1 and 2 of three, stop 3 ends up here.
            stop->SnapID = -1;
            stop->Solution = nullptr;
            stop->SetSnapped(skFree);
        }
        stop->Write();
    }
    Changed = true;
    return true;
}

}  // namespace qvx
