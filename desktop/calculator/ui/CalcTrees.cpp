// The calculator window's three panes: record sets, satellites, functions.
#include "CalcForms.h"

#include "calculator/Functions.h"
#include "calculator/Macros.h"
#include "core/ProgramDatabase.h"
#include "core/ExceptionHandler.h"
#include "core/Format.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

// Entry data: the index into the pane's list (-1 for a day or category node) and, for chosen record sets,
// whether they are already loaded into the calculator.
constexpr int kIndexRole = Qt::UserRole;
constexpr int kLoadedRole = Qt::UserRole + 1;

// Qt does not support exceptions leaving a slot, so commands that may raise run through here and
// their errors end in the application's handler.
void Guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName("lbCaption");
    l->setFixedHeight(14);
    return l;
}

// "# ### ##0.0000": four decimals, thousands grouped by blanks.
QString Coordinate(double v) {
    // Blanks go in from right to left, so the positions still to come stay valid. For
    // -1234567.8912 the dot is at 7: blanks at 4 and then 1 give "1 234 567.8912", and the sign is
    // put in front last. The i > 0 test keeps "123.0000" free of a leading blank.
    QString s = QString::number(std::fabs(v), 'f', 4);
    const qsizetype dot = s.indexOf('.');
    for (qsizetype i = dot - 3; i > 0; i -= 3) s.insert(i, ' ');
    return v < 0 ? "-" + s : s;
}

// Blanks of the thousands groups go, either decimal separator is accepted; anything else is refused rather than read as 0.
double ReadCoordinate(const QLineEdit* e) {
    // "1 234 567,5" reads as 1234567.5. With both separators, "1.234,5" turns into "1.234.5" and
    // is refused, as is an empty field. The message quotes the text as typed, not the altered
    // copy.
    QString s = e->text();
    s.remove(' ');
    s.replace(',', '.');
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok) throw EConvertError(FormatText("'%s' is not a valid floating point value", e->text().toStdString()));
    return v;
}

// The entry index a drop at the position lands before (-1: after the last).
int DropRow(QAbstractItemView& view, const QPoint& pos) {
    const QModelIndex i = view.indexAt(pos);
    return i.isValid() ? i.row() : -1;
}

// Valid only for the three event types IsDrag lets through, which all derive from QDropEvent; call
// IsDrag first.
QPoint DropPos(QEvent* e) { return static_cast<QDropEvent*>(e)->position().toPoint(); }

bool IsDrag(QEvent* e) { return e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop; }

// Accepts or refuses a drag; the copy action keeps the source view from removing its entries.
void Answer(QEvent* e, bool ok) {
    auto* d = static_cast<QDropEvent*>(e);
    if (ok) {
        d->setDropAction(Qt::CopyAction);
        d->accept();
    } else {
        d->ignore();
    }
}

}  // namespace

// --- record sets ---------------------------------------------------------------------------

TRecTree_Form::TRecTree_Form(TCLC_Form* h, QSplitter* Splitter, QWidget* Panel)
    : TCLC_CTreeForm(h, Splitter, Panel, "RecTree_Form"), Calc(h) {
    setWindowTitle("Recordsets");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 0, 2, 2);
    l->setSpacing(2);
    l->addWidget(Caption("All", this));
    tvAll = new QTreeWidget(this);
    tvAll->setObjectName("tvAll");
    tvAll->setHeaderHidden(true);
    l->addWidget(tvAll, 2);
    l->addWidget(Caption("Selected", this));
    tvSelected = new QTreeWidget(this);
    tvSelected->setObjectName("tvSelected");
    tvSelected->setHeaderHidden(true);
    tvSelected->setRootIsDecorated(false);
    // Two filters are needed on this list: key and focus events arrive at the view, drag events at
    // its viewport, which is hooked below.
    tvSelected->installEventFilter(this);
    l->addWidget(tvSelected, 1);
    // All → Selected, and reordering within Selected, by dragging.
    tvAll->setDragDropMode(QAbstractItemView::DragOnly);
    tvAll->setDefaultDropAction(Qt::CopyAction);
    tvSelected->setDragDropMode(QAbstractItemView::DragDrop);
    tvSelected->setDefaultDropAction(Qt::CopyAction);
    tvSelected->viewport()->installEventFilter(this);

    gbTimeFilter = new QGroupBox("Time filter", this);
    gbTimeFilter->setObjectName("gbTimeFilter");
    auto* fl = new QFormLayout(gbTimeFilter);
    edFrom = new QLineEdit(gbTimeFilter);
    edFrom->setObjectName("edFrom");
    edTo = new QLineEdit(gbTimeFilter);
    edTo->setObjectName("edTo");
    edEvery = new QSpinBox(gbTimeFilter);
    edEvery->setObjectName("edEvery");
    // Take every n-th epoch, 1 to one a day (86400 at a 1 s rate).
    edEvery->setRange(1, 86400);
    cbAllowFiltering = new QCheckBox("Allow filtering", gbTimeFilter);
    cbAllowFiltering->setObjectName("cbAllowFiltering");
    fl->addRow("From", edFrom);
    fl->addRow("To", edTo);
    fl->addRow("Every", edEvery);
    fl->addRow(cbAllowFiltering);
    auto follow = [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{edFrom, edTo, edEvery}) w->setEnabled(on);
    };
    connect(cbAllowFiltering, &QCheckBox::toggled, this, follow);
    // toggled fires only on a change, so the unchecked starting state has to be applied by hand.
    follow(false);
    l->addWidget(gbTimeFilter);

    auto* buttons = new QHBoxLayout;
    btnLoad = new QPushButton("Load selected", this);
    btnLoad->setObjectName("btnLoad");
    btnClear = new QPushButton("Clear selected", this);
    btnClear->setObjectName("btnClear");
    buttons->addStretch();
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnClear);
    buttons->addStretch();
    l->addLayout(buttons);
    connect(btnLoad, &QPushButton::clicked, this, [this] { Guarded([this] { LoadSelected(); }); });
    // gbCoordinates is created further down; the handler reads the field only when clicked, after
    // construction. The box is hidden because the choice it belongs to is gone.
    connect(btnClear, &QPushButton::clicked, this, [this] {
        ClearSelection();
        gbCoordinates->hide();
    });

    gbCoordinates = new QGroupBox("Coordinates", this);
    gbCoordinates->setObjectName("gbCoordinates");
    auto* cl = new QFormLayout(gbCoordinates);
    // The pairs hold the addresses of the three fields, so the loop fills edX, edY and edZ
    // themselves.
    for (auto [edit, name] : {std::pair{&edX, "X"}, std::pair{&edY, "Y"}, std::pair{&edZ, "Z"}}) {
        *edit = new QLineEdit(gbCoordinates);
        (*edit)->setObjectName(QString("ed") + name);
        cl->addRow(name, *edit);
    }
    btnSet = new QPushButton("Set", gbCoordinates);
    btnSet->setObjectName("btnSet");
    auto* setRow = new QHBoxLayout;
    setRow->addStretch();
    setRow->addWidget(btnSet);
    setRow->addStretch();
    cl->addRow(setRow);
    connect(btnSet, &QPushButton::clicked, this, [this] { Guarded([this] { SetCoordinates(); }); });
    actCopyCoordinates = new QAction("Copy coordinates", this);
    actCopyCoordinates->setObjectName("actCopyCoordinates");
    connect(actCopyCoordinates, &QAction::triggered, this, [this] { Guarded([this] { CopyCoordinates(); }); });
    actSetFromSite = new QAction("Set coordinates from site", this);
    actSetFromSite->setObjectName("actSetFromSite");
    connect(actSetFromSite, &QAction::triggered, this, [this] { Guarded([this] { SetCoordinatesFromSite(); }); });
    gbCoordinates->setContextMenuPolicy(Qt::ActionsContextMenu);
    gbCoordinates->addActions({actCopyCoordinates, actSetFromSite});
    gbCoordinates->hide();
    l->addWidget(gbCoordinates);

    actDelete = new QAction("Delete", this);
    actDelete->setObjectName("actDelete");
    connect(actDelete, &QAction::triggered, this, [this] { DeleteSelected(); });
    tvSelected->setContextMenuPolicy(Qt::ActionsContextMenu);
    tvSelected->addActions({actDelete, actDockable});

    // Day nodes carry index -1, which CanAdd refuses, so a double click on one adds nothing.
    connect(tvAll, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { Choose(item->data(0, kIndexRole).toInt()); });
    // Expressions address record sets by their position in the chosen list: a double click writes that number into
    // the chart's "rec" placeholder.
    connect(tvSelected, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        TClcChartFrm* chart = Calc->GetCurrentChart();
        chart->InsertText(std::to_string(tvSelected->indexOfTopLevelItem(item)));
        chart->SelectPlaceholder("rec");
    });
    // The current entry also changes while nothing is loaded, for example when the first set is
    // chosen; there are no coordinates to show then.
    connect(tvSelected, &QTreeWidget::currentItemChanged, this, [this] {
        if (Calc->Engine->RecordsetCount() > 0) ShowCoordinates();
    });

    FormCreated();
    DockAtCreation();
    ClearSelection();
    FillAll();
}

// Handles drags over the chosen list's viewport, and focus and the Delete key on the list itself.
// Every drag event is answered here and returns true, so Qt's own drop code never inserts or
// removes entries: the list changes through Choose and MoveSelected alone, which keep the roles
// and limits right.
bool TRecTree_Form::eventFilter(QObject* o, QEvent* e) {
    if (o == tvSelected->viewport() && IsDrag(e)) {
        auto* d = static_cast<QDropEvent*>(e);
        const int before = DropRow(*tvSelected, DropPos(e));
        // A record set is taken only when it overlaps in time with every one chosen before.
        if (d->source() == tvAll) {
            QTreeWidgetItem* item = tvAll->currentItem();
            const int index = item ? item->data(0, kIndexRole).toInt() : -1;
            Answer(e, CanAdd(index));
            // The drop position is not used for a new set: Choose appends it, which keeps it
            // behind the loaded entries.
            if (e->type() == QEvent::Drop && CanAdd(index)) Choose(index);
        } else if (d->source() == tvSelected) {
            QTreeWidgetItem* item = tvSelected->currentItem();
            const int from = item ? tvSelected->indexOfTopLevelItem(item) : -1;
            // Loaded record sets keep their places: their positions are what expressions already refer to.
            const bool loadedTarget = before >= 0 && tvSelected->topLevelItem(before)->data(0, kLoadedRole).toBool();
            // Dropping entry 2 before entry 2 or before entry 3 would leave it where it is, so
            // both are refused. The remaining idle case, the last entry dropped past the end, is
            // caught by MoveSelected.
            const bool ok =
                from >= 0 && !loadedTarget && !item->data(0, kLoadedRole).toBool() && before != from && before != from + 1;
            Answer(e, ok);
            if (e->type() == QEvent::Drop && ok) MoveSelected(from, before);
        } else {
            Answer(e, false);
        }
        return true;
    }
    if (o == tvSelected) {
        if (e->type() == QEvent::FocusIn) {
            // CurrentChart may be null, so it is tested. The event is not consumed, and the list
            // still receives its focus.
            if (TClcChartFrm* c = Calc->CurrentChart()) c->SelectPlaceholder("rec");
        } else if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
            DeleteSelected();
            return true;
        }
    }
    return TCLC_CTreeForm::eventFilter(o, e);
}

// The entries of both trees store positions in records_. Replacing the list gives those numbers a
// new meaning, so it should be refilled only while nothing is chosen, as the constructor does by
// calling ClearSelection first.
void TRecTree_Form::FillAll() {
    tvAll->clear();
    records_ = Calc->Engine->GetProjectRecordsets();
    QTreeWidgetItem* day = nullptr;
    double lastDay = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        const RRecordset& r = records_[i];
        // The !day test opens the first node even for a record set whose Day equals the starting
        // value 0.
        if (!day || r.Day != lastDay) {
            // The project's record sets come sorted by start; one node per observation day.
            day = new QTreeWidgetItem(tvAll, {QString::fromStdString(GpsTimeToDateStr(1, r.GPSTimeBeg))});
            day->setData(0, kIndexRole, -1);
            day->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            lastDay = r.Day;
        }
        auto* item = new QTreeWidgetItem(day, {QString::fromStdString(r.Name)});
        item->setData(0, kIndexRole, static_cast<int>(i));
    }
    tvAll->expandAll();
}

// Returns positions in records_, in the order of the rows. That order matters, since expressions
// name a loaded set by its row.
std::vector<int> TRecTree_Form::ChosenIndexes() const {
    std::vector<int> out;
    for (int i = 0; i < tvSelected->topLevelItemCount(); ++i)
        out.push_back(tvSelected->topLevelItem(i)->data(0, kIndexRole).toInt());
    return out;
}

// Empties the list and the calculator's record sets together. This is the one way here to remove
// loaded entries, as DeleteSelected and MoveSelected leave them alone.
void TRecTree_Form::ClearSelection() {
    tvSelected->clear();
    Calc->ClearRecordsets();
}

// Refuses day nodes and out-of-range indexes, then asks for a time span shared by the candidate
// and all chosen sets. It runs for each drag event over the list as well as in Choose, so it must
// stay cheap and must not alter the list.
bool TRecTree_Form::CanAdd(int Index) {
    if (Index < 0 || Index >= static_cast<int>(records_.size())) return false;
    std::vector<RRecordset> chosen;
    for (int i : ChosenIndexes()) chosen.push_back(records_[static_cast<size_t>(i)]);
    // The span all of them observe together becomes the time filter's default.
    const auto span = CommonSpan(records_[static_cast<size_t>(Index)], chosen);
    if (!span) return false;
    span_ = *span;
    return true;
}

// Tests CanAdd again because a double click arrives here without any earlier check. The new entry
// is only a choice: the engine hears of it in LoadSelected, and until then it can still be moved
// or deleted.
void TRecTree_Form::Choose(int Index) {
    if (!CanAdd(Index)) return;
    auto* item = new QTreeWidgetItem(tvSelected, {QString::fromStdString(records_[static_cast<size_t>(Index)].Name)});
    item->setData(0, kIndexRole, Index);
    item->setData(0, kLoadedRole, false);
    UpdateFilterDefaults();
}

// Entries are appended by Choose and marked loaded all at once, so the loaded ones form the head
// of the list. Refusing a loaded entry both as source and as target keeps that head intact, which
// CurrentIndex relies on when it uses a row as an index into the engine's sets.
bool TRecTree_Form::MoveSelected(int From, int Before) {
    const int n = tvSelected->topLevelItemCount();
    if (From < 0 || From >= n || Before == From || Before == From + 1 || Before >= n) return false;
    if (Before < 0 && From == n - 1) return false;
    if (tvSelected->topLevelItem(From)->data(0, kLoadedRole).toBool()) return false;
    if (Before >= 0 && tvSelected->topLevelItem(Before)->data(0, kLoadedRole).toBool()) return false;
    // With A B C D, moving 0 before 3 first leaves B C D, then inserts at 2, giving B C A D.
    QTreeWidgetItem* item = tvSelected->takeTopLevelItem(From);
    // The item is taken out first, so a target below it has moved up by one.
    const int at = Before < 0 ? tvSelected->topLevelItemCount() : Before > From ? Before - 1 : Before;
    tvSelected->insertTopLevelItem(at, item);
    tvSelected->setCurrentItem(item);
    return true;
}

void TRecTree_Form::DeleteSelected() {
    QTreeWidgetItem* item = tvSelected->currentItem();
    if (!item || item->data(0, kLoadedRole).toBool()) return;
    // Deleting a tree item also takes it out of its tree, so no separate removal is needed.
    delete item;
    UpdateFilterDefaults();
}

// Works the span out afresh from the whole choice, so that removing a set can widen it again. Sets
// of 08:00 to 12:00 and 10:00 to 14:00 share 10:00 to 12:00; without the second, the fields return
// to 08:00 to 12:00. Limits and step typed by the user are overwritten each time the choice grows
// or shrinks.
void TRecTree_Form::UpdateFilterDefaults() {
    std::vector<RRecordset> chosen;
    for (int i : ChosenIndexes()) chosen.push_back(records_[static_cast<size_t>(i)]);
    const auto span = CommonSpan(chosen);
    if (!span) {
        edFrom->clear();
        edTo->clear();
    } else {
        span_ = *span;
        // Time mode 1: the text the filter reads back with StrToGpsTime(…, 1).
        edFrom->setText(QString::fromStdString(GpsTimeToStr(1, span->first)));
        edTo->setText(QString::fromStdString(GpsTimeToStr(1, span->second)));
    }
    edEvery->setValue(1);
}

// Hands the choice to the engine. The switches and the filter are set before SetRecordsets,
// because that call does the reading and later changes would miss it; the displays are refreshed
// after it, from what was loaded.
void TRecTree_Form::LoadSelected() {
    TQVX_EpochCalc& e = *Calc->Engine;
    // Antenna phase-centre variations are applied while the epochs load, so the switch is read first.
    e.UsePhaseVariations = Calc->cbPhaseVariations->isChecked();
    if (tvSelected->topLevelItemCount() == 0) {
        MessageBoxFmt("%s", {GetStr(487)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    // The ids are gathered row by row, since the coordinate methods use a row number directly as
    // the index of an engine record set.
    std::vector<int32_t> ids;
    for (int i = 0; i < tvSelected->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvSelected->topLevelItem(i);
        ids.push_back(records_[static_cast<size_t>(item->data(0, kIndexRole).toInt())].RecID);
        item->setData(0, kLoadedRole, true);
        item->setIcon(0, style()->standardIcon(QStyle::SP_DialogApplyButton));
    }
    if (cbAllowFiltering->isChecked()) {
        // Both limits are converted before either is assigned, so if the second conversion raises,
        // the engine does not end up with a new start and an old end.
        const gnss::models::GpsTime from = StrToGpsTime(edFrom->text().toStdString(), 1);
        const gnss::models::GpsTime to = StrToGpsTime(edTo->text().toStdString(), 1);
        e.TimeFrom = from;
        e.TimeTo = to;
        e.LoadEvery = edEvery->value();
        e.LoadFiltered = true;
    } else {
        // The earlier limits stay in the engine; this flag alone turns the filter off.
        e.LoadFiltered = false;
    }
    // Loading reads the epochs; the satellite pane then lists the satellites those epochs hold.
    e.SetRecordsets(ids);
    Calc->RefreshSatellites();
    gbCoordinates->show();
    ShowCoordinates();
    Calc->SetTimeFilter();
}

// Meant for callers that have already checked that something is loaded: with no sets in the engine
// it still returns 0. With two loaded sets and a third just chosen, row 2 is not below the count
// of 2, so the answer is 0.
int TRecTree_Form::CurrentIndex() const {
    const int i = tvSelected->currentItem() ? tvSelected->indexOfTopLevelItem(tvSelected->currentItem()) : -1;
    // Chosen but not yet loaded sets have no coordinates; the first loaded one stands in.
    return i >= 0 && i < Calc->Engine->RecordsetCount() ? i : 0;
}

void TRecTree_Form::ShowCoordinates() {
    const TQVX_EpochCalc& e = *Calc->Engine;
    if (e.RecordsetCount() == 0) return;
    const RRecordset& r = e.Recordsets[static_cast<size_t>(CurrentIndex())];
    // Approximate ECEF position of the receiver (m), which the calculator's geometry uses.
    edX->setText(Coordinate(r.X));
    edY->setText(Coordinate(r.Y));
    edZ->setText(Coordinate(r.Z));
}

// Changes the engine's record set in memory; nothing is written to the project database here.
void TRecTree_Form::SetCoordinates() {
    TQVX_EpochCalc& e = *Calc->Engine;
    if (e.RecordsetCount() == 0) return;
    // All three fields are read before any is stored, so an invalid Z leaves X and Y as they were.
    const double x = ReadCoordinate(edX), y = ReadCoordinate(edY), z = ReadCoordinate(edZ);
    RRecordset& r = e.Recordsets[static_cast<size_t>(CurrentIndex())];
    r.X = x;
    r.Y = y;
    r.Z = z;
}

void TRecTree_Form::CopyCoordinates() {
    TQVX_EpochCalc& e = *Calc->Engine;
    // With fewer than two sets there is nothing to copy to.
    if (e.RecordsetCount() < 2) return;
    // All record sets take the first one's position, for sessions observed on one mark.
    for (size_t i = 1; i < e.Recordsets.size(); ++i) {
        e.Recordsets[i].X = e.Recordsets[0].X;
        e.Recordsets[i].Y = e.Recordsets[0].Y;
        e.Recordsets[i].Z = e.Recordsets[0].Z;
    }
    // The set on display may be one of those just overwritten, so the fields are filled again.
    ShowCoordinates();
}

void TRecTree_Form::SetCoordinatesFromSite() {
    TQVX_EpochCalc& e = *Calc->Engine;
    if (e.RecordsetCount() == 0 || !Calc->ProjectDatabase) return;
    RRecordset& r = e.Recordsets[static_cast<size_t>(CurrentIndex())];
    // The site's stored position replaces the record set's approximate one.
    auto rs = Calc->ProjectDatabase->OpenRecordsetBound("SELECT X,Y,Z FROM Site WHERE SiteID = ?", {r.SiteID});
    // Without a matching site row the record set keeps its present coordinates.
    if (rs->Eof()) return;
    dao::Variant v[3];
    for (int i = 0; i < 3; ++i) rs->GetVal(i, v[i]);
    r.X = v[0].AsDouble();
    r.Y = v[1].AsDouble();
    r.Z = v[2].AsDouble();
    ShowCoordinates();
}

// --- satellites ---------------------------------------------------------------------------

TSatTree_Form::TSatTree_Form(TCLC_Form* h, QSplitter* Splitter, QWidget* Panel)
    : TCLC_CTreeForm(h, Splitter, Panel, "SatTree_Form"), Calc(h) {
    setWindowTitle("Satellites");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 0, 2, 2);
    l->setSpacing(2);
    l->addWidget(Caption("Satellites", this));
    auto* trees = new QHBoxLayout;
    tvAll = new QListWidget(this);
    tvAll->setObjectName("tvSatAll");
    // Several satellites can be picked on the left and added in one drag. The right list keeps
    // Qt's single selection, and its commands work on the current entry.
    tvAll->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvChosen = new QListWidget(this);
    tvChosen->setObjectName("tvSatChosen");
    trees->addWidget(tvAll, 1);
    trees->addWidget(tvChosen, 1);
    l->addLayout(trees, 3);
    auto* lists = new QHBoxLayout;
    lbCodes = new QListWidget(this);
    lbCodes->setObjectName("lbCodes");
    // Signal codes and observation kinds that expressions name; a double click writes them into the placeholder.
    lbCodes->addItems({"C1", "P1", "C2", "P2", "C5", "L1C"});
    lbObsTypes = new QListWidget(this);
    lbObsTypes->setObjectName("lbObsTypes");
    lbObsTypes->addItems({"Pseudorange", "Phase", "Doppler"});
    lists->addWidget(lbCodes, 1);
    lists->addWidget(lbObsTypes, 1);
    l->addLayout(lists, 1);
    // These filters catch focus on each list and the Delete key on the chosen one. Drags reach the
    // viewport instead, which is why it gets a filter of its own below.
    for (QListWidget* w : {tvAll, tvChosen, lbCodes, lbObsTypes}) w->installEventFilter(this);
    // Left → right, and reordering on the right, by dragging.
    tvAll->setDragDropMode(QAbstractItemView::DragOnly);
    tvAll->setDefaultDropAction(Qt::CopyAction);
    tvChosen->setDragDropMode(QAbstractItemView::DragDrop);
    tvChosen->setDefaultDropAction(Qt::CopyAction);
    tvChosen->viewport()->installEventFilter(this);

    // Builds one command of the chosen list's context menu. The menu shows the actions in the
    // order of these calls, and each runs inside Guarded.
    auto act = [this](const char* name, const char* caption, std::function<void()> f) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [f] { Guarded(f); });
        tvChosen->addAction(a);
        return a;
    };
    actAddAll = act("actAddAll", "Add all", [this] { AddAll(); });
    actDelete = act("actDelete", "Delete", [this] { DeleteSelected(); });
    actDeleteAll = act("actDeleteAll", "Delete all", [this] { DeleteAll(); });
    actDrawAll = act("actDrawAll", "Draw all", [this] { DrawAll(); });
    actSort = act("actSort", "Sort", [this] { Sort(); });
    tvChosen->addAction(actDockable);
    tvChosen->setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(tvAll, &QListWidget::itemDoubleClicked, this, &TSatTree_Form::LeftDoubleClicked);
    connect(tvChosen, &QListWidget::itemDoubleClicked, this, &TSatTree_Form::RightDoubleClicked);
    // The text is written first and the placeholder looked for afterwards, so the next "code"
    // placeholder, if there is one, is ready for another double click.
    connect(lbCodes, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        TClcChartFrm* c = Calc->GetCurrentChart();
        c->InsertText(item->text().toStdString());
        c->SelectPlaceholder("code");
    });
    connect(lbObsTypes, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // The expression language's names of pseudorange, phase and Doppler.
        static const char* kCodes[] = {"RN", "PH", "DP"};
        // The row picks the code, so kCodes must keep the order in which lbObsTypes was filled:
        // row 1, "Phase", writes "PH".
        const int row = lbObsTypes->row(item);
        if (row < 0 || row > 2) return;
        TClcChartFrm* c = Calc->GetCurrentChart();
        c->InsertText(kCodes[row]);
        c->SelectPlaceholder("typ");
    });
    FormCreated();
    DockAtCreation();
}

// As in the record set pane, drags over the chosen list are answered completely here, so that each
// change goes through a method that also informs the engine.
bool TSatTree_Form::eventFilter(QObject* o, QEvent* e) {
    if (o == tvChosen->viewport() && IsDrag(e)) {
        auto* d = static_cast<QDropEvent*>(e);
        const int before = DropRow(*tvChosen, DropPos(e));
        if (d->source() == tvAll) {
            Answer(e, true);
            // Adds the whole left selection at the end of the list, wherever it was dropped.
            if (e->type() == QEvent::Drop) AddSelectedLeft();
        } else if (d->source() == tvChosen) {
            const int from = tvChosen->currentRow();
            // No entry is fixed in place here, unlike loaded record sets: each move sends the full
            // order to the engine again.
            const bool ok = from >= 0 && before != from && before != from + 1;
            Answer(e, ok);
            if (e->type() == QEvent::Drop && ok) MoveChosen(from, before);
        } else {
            Answer(e, false);
        }
        return true;
    }
    if (e->type() == QEvent::FocusIn) {
        if (TClcChartFrm* c = Calc->CurrentChart()) {
            // Focus on a list selects the matching placeholder of the current expression, ready to be filled.
            if (o == tvAll || o == tvChosen) c->SelectPlaceholder("sat");
            if (o == lbCodes) c->SelectPlaceholder("code");
            if (o == lbObsTypes) c->SelectPlaceholder("typ");
        }
    } else if (o == tvChosen && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        DeleteSelected();
        return true;
    }
    return TCLC_CTreeForm::eventFilter(o, e);
}

void TSatTree_Form::resizeEvent(QResizeEvent* e) { TCLC_CTreeForm::resizeEvent(e); }

void TSatTree_Form::AddSatelliteEntry(int Number, QListWidget* Tree) {
    int system = 0, n = 0;
    gnss::models::SplitSatNumber(static_cast<gnss::models::SatNumber>(Number), system, n);
    // "5 GPS (  5)": the number within the system, the system and the program-wide satellite number.
    auto* item =
        new QListWidgetItem(QString::fromStdString(FormatText("%2d %s (%3d)", n, SystemIndexToName(system), Number)), Tree);
    // In this pane the role holds the satellite number itself, not an index. The methods read the
    // number from here and never parse the caption, so the caption's format can change freely.
    item->setData(kIndexRole, Number);
}

// Drops the previous choice and passes the empty one to the engine before listing the satellites
// it now holds, so no chosen number can outlast the data it came from.
void TSatTree_Form::Fill() {
    tvAll->clear();
    tvChosen->clear();
    ApplySelection();
    for (int sat : Calc->Engine->SatNumbers) AddSatelliteEntry(sat, tvAll);
}

std::vector<int> TSatTree_Form::Chosen() const {
    std::vector<int> out;
    for (int i = 0; i < tvChosen->count(); ++i) out.push_back(tvChosen->item(i)->data(kIndexRole).toInt());
    return out;
}

// Refuses negative numbers and satellites already chosen, so each appears once in the list. The
// list is read anew on each call, so entries added earlier in the same loop count too.
bool TSatTree_Form::CanAdd(int Number) const {
    if (Number < 0) return false;
    const std::vector<int> chosen = Chosen();
    return std::find(chosen.begin(), chosen.end(), Number) == chosen.end();
}

// The order of the chosen list matters: SAT(i) in an expression is its i-th entry.
void TSatTree_Form::ApplySelection() { Calc->Engine->SetSatellites(Chosen()); }

// Without insert mode, or when the expression has no "sat" placeholder, the double click falls
// through to choosing the satellite.
void TSatTree_Form::LeftDoubleClicked(QListWidgetItem* Item) {
    const int sat = Item->data(kIndexRole).toInt();
    // With an open "sat" placeholder the number is written into the expression instead of being chosen.
    if (Calc->InsertOnDoubleClick) {
        TClcChartFrm* c = Calc->GetCurrentChart();
        // The first call selects the placeholder that the number is to fill. The second, after the
        // insertion, moves on to a further one, so repeated double clicks can fill several in
        // turn.
        if (c->SelectPlaceholder("sat")) {
            c->InsertText(std::to_string(sat));
            c->SelectPlaceholder("sat");
            return;
        }
    }
    if (!CanAdd(sat)) return;
    AddSatelliteEntry(sat, tvChosen);
    ApplySelection();
}

// Writes the row, not the satellite number: the top entry gives SAT(0). Sorting or moving the list
// later therefore changes which satellite such an expression means.
void TSatTree_Form::RightDoubleClicked(QListWidgetItem* Item) {
    if (!Calc->InsertOnDoubleClick) return;
    TClcChartFrm* c = Calc->GetCurrentChart();
    c->InsertText(FormatText("SAT(%d)", tvChosen->row(Item)));
    c->SelectPlaceholder("sat");
}

// Satellites already chosen are skipped without a message. The engine is informed once, after the
// loop, rather than for each entry.
void TSatTree_Form::AddSelectedLeft() {
    for (QListWidgetItem* item : tvAll->selectedItems()) {
        const int sat = item->data(kIndexRole).toInt();
        if (CanAdd(sat)) AddSatelliteEntry(sat, tvChosen);
    }
    tvAll->clearSelection();
    ApplySelection();
}

bool TSatTree_Form::MoveChosen(int From, int Before) {
    const int n = tvChosen->count();
    if (From < 0 || From >= n || Before == From || Before == From + 1 || Before >= n) return false;
    // The last entry moved to the end would stay where it is, so this reports that nothing moved.
    if (Before < 0 && From == n - 1) return false;
    QListWidgetItem* item = tvChosen->takeItem(From);
    // The target shifts only when it lay below the removed entry. With A B C D, moving 3 before 1
    // inserts at 1 unchanged and gives A D B C; moving 0 before 2 inserts at 1 and gives B A C D.
    tvChosen->insertItem(Before < 0 ? tvChosen->count() : Before > From ? Before - 1 : Before, item);
    tvChosen->setCurrentItem(item);
    ApplySelection();
    return true;
}

// New satellites follow the ones already chosen, so existing SAT(i) references keep their meaning.
void TSatTree_Form::AddAll() {
    for (int i = 0; i < tvAll->count(); ++i) {
        const int sat = tvAll->item(i)->data(kIndexRole).toInt();
        if (CanAdd(sat)) AddSatelliteEntry(sat, tvChosen);
    }
    ApplySelection();
}

void TSatTree_Form::DeleteSelected() {
    // Deleting the item removes it from the list; with no current entry the pointer is null and
    // delete does nothing.
    delete tvChosen->currentItem();
    ApplySelection();
}

void TSatTree_Form::DeleteAll() {
    tvChosen->clear();
    ApplySelection();
}

// Orders by the program-wide satellite number, not by the caption, and rebuilds the entries from
// the sorted numbers. The engine needs the new order because the SAT(i) positions have changed.
void TSatTree_Form::Sort() {
    std::vector<int> sats = Chosen();
    std::sort(sats.begin(), sats.end());
    tvChosen->clear();
    for (int s : sats) AddSatelliteEntry(s, tvChosen);
    ApplySelection();
}

void TSatTree_Form::DrawAll() {
    TClcChartFrm* c = Calc->GetCurrentChart();
    // One series per chosen satellite: the current expression with that satellite put in.
    for (const std::string& text : SatelliteExpressions(c->GetExpression(), Chosen())) {
        // Caught inside the loop, so one failing satellite does not end the run. Anything not
        // derived from std::exception still leaves the loop and reaches the Guarded wrapper of the
        // command.
        try {
            c->AddSeries(text);
        } catch (const std::exception&) {
            // A satellite without data draws nothing; the next one follows.
        }
    }
}

// --- functions ----------------------------------------------------------------------------

TFncTree_Form::TFncTree_Form(TCLC_Form* h, QSplitter* Splitter, QWidget* Panel)
    : TCLC_CTreeForm(h, Splitter, Panel, "FncTree_Form"), Calc(h) {
    setWindowTitle("Functions");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 0, 2, 2);
    l->setSpacing(2);
    l->addWidget(Caption("Functions", this));
    tvFunctions = new QTreeWidget(this);
    tvFunctions->setObjectName("tvFunctions");
    tvFunctions->setHeaderHidden(true);
    tvFunctions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(tvFunctions, 1);

    pmFunctions = new QMenu(this);
    pmFunctions->setObjectName("pmFunctions");
    actDeleteMacro = pmFunctions->addAction(QString::fromStdString(GetStr(440)));
    actDeleteMacro->setObjectName("actDeleteMacro");
    actEditMacro = pmFunctions->addAction(QString::fromStdString(GetStr(441)));
    actEditMacro->setObjectName("actEditMacro");
    actViewDescription = pmFunctions->addAction(QString::fromStdString(GetStr(442)));
    actViewDescription->setObjectName("actViewDescription");
    pmFunctions->addAction(actDockable);
    // The three commands look the function up when triggered, and the i >= 0 test covers both a
    // category node and an empty selection.
    connect(actDeleteMacro, &QAction::triggered, this, [this] {
        const int i = SelectedFunction();
        if (i >= 0) Guarded([&] { Calc->Engine->Evaluator->MacroList().Delete(list_[static_cast<size_t>(i)].Name); });
    });
    connect(actEditMacro, &QAction::triggered, this, [this] {
        const int i = SelectedFunction();
        if (i >= 0) Guarded([&] { Calc->Engine->Evaluator->MacroList().Edit(list_[static_cast<size_t>(i)].Name); });
    });
    connect(actViewDescription, &QAction::triggered, this, [this] {
        const int i = SelectedFunction();
        if (i >= 0) MessageBoxFmt("%s", {list_[static_cast<size_t>(i)].Description}, MsgDlgType::Information, {MsgDlgBtn::OK});
    });
    tvFunctions->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvFunctions, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        // The entry under the mouse is made current first, because PreparePopup and the commands
        // work on the current entry. A click on empty space keeps the earlier one.
        if (QTreeWidgetItem* item = tvFunctions->itemAt(p)) tvFunctions->setCurrentItem(item);
        PreparePopup();
        pmFunctions->popup(tvFunctions->viewport()->mapToGlobal(p));
    });
    connect(tvFunctions, &QTreeWidget::itemDoubleClicked, this, &TFncTree_Form::Choose);
    FormCreated();
    DockAtCreation();
    Fill();
}

// The tree and list_ are replaced together, since each entry stores its position in list_.
// Grouping depends on the list being sorted by category: a category that came up again later would
// get a second node.
void TFncTree_Form::Fill() {
    tvFunctions->clear();
    // Built-in and user functions (macros) sorted by category, one node per category.
    list_ = Calc->Engine->Evaluator->AllFunctions().SortedList();
    QTreeWidgetItem* category = nullptr;
    int last = -1;
    for (size_t i = 0; i < list_.size(); ++i) {
        const RECBaseFunc& f = list_[i];
        // The !category test opens the first node whatever its category number, even one equal to
        // the starting value of last.
        if (!category || f.Category != last) {
            category = new QTreeWidgetItem(tvFunctions, {QString::fromStdString(TMC_MacrosBase::CategoryName(f.Category))});
            category->setData(0, kIndexRole, -1);
            category->setIcon(0, style()->standardIcon(QStyle::SP_DirIcon));
            last = f.Category;
        }
        // A function without arguments is listed by its bare name, with no empty brackets.
        const std::string caption = f.ArgCount > 0 ? FormatText("%s(%s)", f.Name, f.ArgNames) : f.Name;
        auto* item = new QTreeWidgetItem(category, {QString::fromStdString(caption)});
        item->setData(0, kIndexRole, static_cast<int>(i));
        // Built-in functions and macros get different icons; only macros can be edited or deleted.
        item->setIcon(0, style()->standardIcon(f.System ? QStyle::SP_FileIcon : QStyle::SP_FileDialogDetailedView));
    }
}

// Gives -1 both when nothing is selected and for a category node, so callers need a single test
// before they index list_.
int TFncTree_Form::SelectedFunction() const {
    QTreeWidgetItem* item = tvFunctions->currentItem();
    return item ? item->data(0, kIndexRole).toInt() : -1;
}

// The text travels through the evaluator, not as an argument: it has to be stored before OnInsert
// runs, because the callback receives nothing. Category nodes are ignored, and with no callback
// set the text is merely stored.
void TFncTree_Form::Choose(QTreeWidgetItem* Item) {
    const int i = Item ? Item->data(0, kIndexRole).toInt() : -1;
    if (i < 0) return;
    TQVX_Evaluator& e = *Calc->Engine->Evaluator;
    // The call pattern with its placeholders goes to the expression editor, which inserts it.
    e.SetChosenText(e.AllFunctions().Syntax(list_[static_cast<size_t>(i)].Name));
    if (OnInsert) OnInsert();
}

// Has to run before each opening of the menu, as its actions are shared by all entries and keep
// the texts and states of the last one.
void TFncTree_Form::PreparePopup() {
    const int i = SelectedFunction();
    if (i < 0) {
        actDeleteMacro->setText(QString::fromStdString(GetStr(440)));
        actEditMacro->setText(QString::fromStdString(GetStr(441)));
        actViewDescription->setText(QString::fromStdString(GetStr(442)));
        for (QAction* a : {actDeleteMacro, actEditMacro, actViewDescription}) a->setEnabled(false);
        return;
    }
    const RECBaseFunc& f = list_[static_cast<size_t>(i)];
    // UI texts 443 to 445 name the function ("Delete %s", ...); 440 to 442 are the bare captions.
    actDeleteMacro->setText(QString::fromStdString(WideFormatEsc(GetStr(443), f.Name)));
    actEditMacro->setText(QString::fromStdString(WideFormatEsc(GetStr(444), f.Name)));
    actViewDescription->setText(QString::fromStdString(WideFormatEsc(GetStr(445), f.Name)));
    // Descriptions exist for built-in functions and macros alike. It is enabled explicitly because
    // the branch above may have disabled it for an earlier category node.
    actViewDescription->setEnabled(true);
    actDeleteMacro->setEnabled(!f.System);
    actEditMacro->setEnabled(!f.System);
}

}  // namespace qvx
