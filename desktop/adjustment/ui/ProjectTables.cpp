/*
 * Shows the project's vectors, sites and solutions in grids and carries what is chosen there to
 * the map, the vector tree and the database. Vectors and sites share a base form that copies query
 * rows as texts into a memory table, whose field layout can be kept in the parameter database; the
 * derived constructors call Build(), which needs their virtual methods. Solutions are bound to
 * their query directly, and times, units and formulas are applied when the grid asks for a cell's
 * text. Changes are stored first and the rows read again afterwards.
 */
#include "ProjectTables.h"
#include "utils/Text.h"

#include "CustomVantorDBGrid.h"
#include "OtherFunctionUi.h"
#include "TablePropertiesForm.h"
#include "adjustment/ProjectTableRows.h"
#include "core/Format.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "core/ProgramMessages.h"
#include "jet/Database.h"
#include "processing/ProcessManager.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/ProjectProperties.h"
#include "project/Vector.h"
#include "shell/OtherFunction.h"
#include "shell/RecordsetGridModel.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

namespace qvx {

namespace {

// Used both for the grid's row height and for the total height in SizeGrid; the two must agree or
// rows would be cut off or a gap left.
constexpr int kRowHeight = 19;
// Pixels the outer area scrolls for one wheel event, whatever the size of the wheel's angle.
constexpr int kWheelStep = 18;
constexpr const char* kMemoryTable = kProjectTableRows;

// Ascending is the default of ORDER BY, so only the descending order needs a word.
std::string Suffix(bool ascending) { return ascending ? "" : " DESC"; }

// Meant for values of 0 or more: 7 gives "07", 12 gives "12" and 125 stays "125".
std::string TwoDigits(int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

int TimeModeOf(const TQVX_ProcessManager& m) { return m.Properties() ? m.Properties()->TimeMode : 0; }

// The project's display length of metres (metres without a project).
double DisplayLength(const TQVX_ProcessManager& m, double metres) {
    return m.Properties() ? m.Properties()->DisplayLength(metres) : metres;
}

// The date and the program's time format in the date modes.
std::string ProjectTime(const TQVX_ProcessManager& m, int64_t ticks) {
    return TQVX_Scenario::FormatTime(TimeModeOf(m), nullptr, true, ticks);
}

// The solution table's default for each query column.
const RParamsField kSolutionFields[] = {
    {"SolutionID", 0, true, 0, false, TFieldAlignment::Left, "", "", "", 0},
    {"VectorType", 263, true, 1, true, TFieldAlignment::Center, "", "", "", 28},
    {"BegSite", 0, true, 2, false, TFieldAlignment::Center, "", "", "", 67},
    {"EndSite", 0, true, 3, false, TFieldAlignment::Center, "", "", "", 67},
    {"BegRecordset", 115, true, 4, true, TFieldAlignment::Center, "", "", "", 134},
    {"EndRecordset", 107, true, 5, true, TFieldAlignment::Center, "", "", "", 134},
    {"GPSTimeBeg", 250, true, 6, true, TFieldAlignment::Center, "", "", "", 140},
    {"GPSTimeEnd", 249, true, 7, true, TFieldAlignment::Center, "", "", "", 140},
    {"Time", 725, true, 8, true, TFieldAlignment::Center, "", "", "", 140},
    {"ProcessDateTime", 775, true, 9, true, TFieldAlignment::Center, "", "", "", 118},
    {"dX", 0, true, 10, false, TFieldAlignment::Center, "0.000", "", "AUSL", 61},
    {"dY", 0, true, 11, false, TFieldAlignment::Center, "0.000", "", "AUSL", 60},
    {"dZ", 0, true, 12, false, TFieldAlignment::Center, "0.000", "", "AUSL", 62},
    {"Dist", 207, true, 13, true, TFieldAlignment::Center, "0.000", "", "AUSL", 65},
    {"RmsResID", 227, true, 14, true, TFieldAlignment::Center, "0.000", "", "AUSL", 68},
    {"ContrastRatio", 256, true, 15, true, TFieldAlignment::Center, "0.000", "", "", 94},
    {"NumMeas", 252, true, 16, true, TFieldAlignment::Center, "", "", "", 44},
    {"NumUsed", 253, true, 17, true, TFieldAlignment::Center, "0.000", "", "AUSL%", 44},
    {"NumAmbig", 254, true, 18, true, TFieldAlignment::Center, "", "", "", 44},
    {"NumFixed", 255, true, 19, true, TFieldAlignment::Center, "", "", "", 44},
    {"HasResiduals", 247, true, 20, true, TFieldAlignment::Center, "", "", "", 44},
    {"EnableForAdjust", 576, true, 21, true, TFieldAlignment::Center, "", "", "", 44},
    {"Visible", 653, true, 22, true, TFieldAlignment::Center, "", "", "", 44},
    {"SatUsed", 274, true, 23, true, TFieldAlignment::Center, "", "", "", 44},
    {"EpochCount", 221, true, 24, true, TFieldAlignment::Center, "", "", "", 44},
    {"StyleID", 292, true, 25, true, TFieldAlignment::Center, "", "", "", 30},
    {"Settings", 230, true, 26, true, TFieldAlignment::Center, "", "", "", 86},
    {"Pointer", 0, false, 27, false, TFieldAlignment::Left, "", "", "", 0},
    {"OwnRecID", 0, true, 28, false, TFieldAlignment::Left, "", "", "", 0},
    {"OwnFrame", 0, true, 29, false, TFieldAlignment::Left, "", "", "", 0},
    {"OwnRecordset", 0, true, 30, false, TFieldAlignment::Left, "", "", "", 0},
    {"OwnSite", 0, true, 31, false, TFieldAlignment::Left, "", "", "", 0},
};

// Writes out only when the name is found. The layout and caption routines get this function as
// their lookup for the solution table.
bool SolutionFieldDefaults(const std::string& name, RParamsField& out) {
    for (const RParamsField& f : kSolutionFields)
        if (f.FieldName == name) {
            out = f;
            return true;
        }
    return false;
}

// The solution table's query. The time span is end less begin, and the
// share of used measurements is 0 when there were none. A receiver
// positioned alone has no vector: its record set, site and frame (Own...).
constexpr const char* kSolutionQuery =
    "SELECT 0 AS Pointer, Solution.SolutionID, Solution.VectorType, Site.SiteName AS BegSite, Site_1.SiteName AS "
    "EndSite, Recordset.Name AS BegRecordset, Recordset_1.Name AS EndRecordset, Solution.GPSTimeBeg, "
    "Solution.GPSTimeEnd, Solution.GPSTimeEnd-Solution.GPSTimeBeg AS [Time], Solution.ProcessDateTime, Solution.dX, "
    "Solution.dY, Solution.dZ, Sqr((Solution.dX)*(Solution.dX)+(Solution.dY)*(Solution.dY)+(Solution.dZ)*(Solution.dZ))"
    " AS Dist, Solution.RmsResID, Solution.ContrastRatio, Solution.NumMeas, IIf((Solution.NumMeas=0),0,"
    "Solution.NumUsed/Solution.NumMeas*100) AS NumUsed, Solution.NumFixed, Solution.NumAmbig, Solution.HasResiduals, "
    "Solution.EnableForAdjust, Solution.Visible, Solution.SatUsed, Solution.EpochCount, Solution.StyleID, "
    "Choose(ProcessSettings.Engine,RTK_Settings.bMode,StaticSettings.EngineMode) AS Settings, Solution.RecID AS "
    "OwnRecID, Solution.Frame AS OwnFrame, Recordset_2.Name AS OwnRecordset, Site_2.SiteName AS OwnSite FROM "
    "(((((((((Solution "
    "LEFT JOIN Site ON Solution.BegSiteID = Site.SiteID) LEFT JOIN Site AS Site_1 ON Solution.EndSiteID = "
    "Site_1.SiteID) LEFT JOIN ProcessSettings ON Solution.SettingsID = ProcessSettings.ID) LEFT JOIN RTK_Settings ON "
    "ProcessSettings.SettingsID = RTK_Settings.SettingsID) LEFT JOIN StaticSettings ON ProcessSettings.SettingsID = "
    "StaticSettings.SettingsID) LEFT JOIN Vector ON Solution.VectorID = Vector.VectorID) LEFT JOIN Recordset ON "
    "Vector.RecID1 = Recordset.RecID) LEFT JOIN Recordset AS Recordset_1 ON Vector.RecID2 = Recordset_1.RecID) "
    "LEFT JOIN Recordset AS Recordset_2 ON Solution.RecID = Recordset_2.RecID) LEFT JOIN Site AS Site_2 ON "
    "Recordset_2.SiteID = Site_2.SiteID";

// The whole unit text has to match. NumUsed carries "AUSL%" and is a percentage, so it takes no
// length conversion.
bool IsLengthField(const TGridField& f) { return f.Units == "AUSL"; }

}  // namespace

// The sign is dropped, so a span reads the same in both directions. Milliseconds are taken as rest
// / 10 % 1000, which fits 10000 ticks a second; at that rate 901234560 ticks are one day and
// 37234560 ticks over, shown as "1 / 01:02:03.456".
std::string TimeSpanText(int64_t ticks) {
    const int64_t t = std::llabs(ticks);
    const int64_t perDay = int64_t{86400} * gnss::models::kTicksPerSecond;
    const int64_t days = t / perDay, rest = t % perDay;
    const int64_t ms = rest / 10 % 1000, s = rest / gnss::models::kTicksPerSecond;
    std::string z = std::to_string(ms);
    // ms lies between 0 and 999, so its text has one to three digits and the number of zeros put
    // in front cannot be negative: 7 becomes "007".
    z.insert(0, 3 - z.size(), '0');
    return std::to_string(days) + " / " + TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60) + "." + z;
}

// Takes the grid's field name in upper case and sorts by the source columns, not by the texts
// shown, so that times and counts order by value. "ENDTIME" descending gives " ORDER BY
// Vector.GPSTimeEnd DESC". An unknown name gives an empty text, which SortBy takes as no change of
// order.
std::string VectorOrderFor(const std::string& field, bool ascending) {
    static const std::pair<const char*, const char*> clauses[] = {
        {"VISIBLE", " ORDER BY Vector.Visible"},
        {"BEGNAME", " ORDER BY Recordset.Name"},
        {"ENDNAME", " ORDER BY Recordset_1.Name"},
        {"BEGTIME", " ORDER BY Vector.GPSTimeBeg"},
        {"ENDTIME", " ORDER BY Vector.GPSTimeEnd"},
        {"TIME", " ORDER BY Vector.GPSTimeEnd-Vector.GPSTimeBeg"},
        {"EPOCH", " ORDER BY Vector.EpochQuantity"},
        {"DIST",
         " ORDER BY Sqr((Recordset_1.X-Recordset.X)*(Recordset_1.X-Recordset.X)+(Recordset_1.Y-Recordset.Y)*"
         "(Recordset_1.Y-Recordset.Y)+(Recordset_1.Z-Recordset.Z)*(Recordset_1.Z-Recordset.Z))"},
    };
    for (const auto& [name, clause] : clauses)
        if (field == name) return clause + Suffix(ascending);
    return {};
}

std::string SiteOrderFor(const std::string& field, bool ascending) {
    // The names double as column names of the Site table and are compared in upper case. N, E and
    // H are not among them, since they are texts made for display and no columns to sort by in the
    // source.
    for (const char* name : {"SiteName", "EllipseA", "EllipseB", "EllipseAngle", "EllipseHeight", "Comment"})
        if (field == text::ToUpperAscii(name)) return std::string(" ORDER BY ") + name + Suffix(ascending);
    return {};
}

// ---- the tables with rows in memory ----

TQVX_MemoryTableForm::TQVX_MemoryTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, const char* layoutName,
                                           QWidget* parent)
    : TQVX_MLang_Form(parent),
      mdVector(std::make_unique<TRecordsetGridModel>()),
      manager_(manager),
      links_(std::move(links)),
      layoutName_(layoutName) {
    setWindowFlags(Qt::Widget);
    // The form makes a memory database of its own, so that vectors and sites can both use the same
    // table name at the same time.
    auto memory = dao::Database::Create(":memory:");
    memory_ = TXNV_Database::CreateFromDatabase(std::shared_ptr<dao::Database>(std::move(memory)));
}

// Unbinds the grid while the model still exists: members are destroyed before the base class
// deletes the child widgets.
TQVX_MemoryTableForm::~TQVX_MemoryTableForm() { dbgVector->SetDataSet(nullptr); }

// Called from the derived constructors and not from the base one, because ReadLayout and LoadRows
// use virtual methods that are not yet those of the derived class while the base is being
// constructed.
void TQVX_MemoryTableForm::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    sbGrid = new QScrollArea(this);
    sbGrid->setObjectName("sbGrid");
    sbGrid->setWidgetResizable(false);
    dbgVector = new TCustomVantorDBGrid;
    dbgVector->setObjectName("dbgVector");
    dbgVector->MultiSelect = true;
    dbgVector->GridReadOnly = true;
    dbgVector->KeyFieldName = keyField_;
    // The grid is made as large as its content and the scroll area around it does the scrolling,
    // so the grid's own bars stay off.
    dbgVector->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dbgVector->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // OrderFor compares names in upper case, so the field is converted before it reaches SortBy.
    dbgVector->OnSort = [this](TCustomVantorDBGrid*, const std::string& field, bool asc) {
        SortBy(text::ToUpperAscii(field), asc);
    };
    dbgVector->verticalHeader()->setDefaultSectionSize(kRowHeight);
    sbGrid->setWidget(dbgVector);
    // Wheel events can arrive at the scroll area or at the grid's viewport, hence the filter on
    // both.
    sbGrid->installEventFilter(this);
    dbgVector->viewport()->installEventFilter(this);
    layout->addWidget(sbGrid);

    dbgVector->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbgVector, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        FillGridMenu(menu);
        menu.exec(dbgVector->viewport()->mapToGlobal(p));
    });
    // The layout comes first because it creates the memory table that LoadRows then fills.
    ReadLayout();
    LoadRows({});
    // Columns wide enough for their titles and the rows shown.
    for (int c = 0; c < mdVector->columnCount(); ++c) dbgVector->setColumnWidth(c, dbgVector->CalcColumnOptimalWidth(c, false));
    SizeGrid();
    FormCreated();
}

void TQVX_MemoryTableForm::FillGridMenu(QMenu& menu) {
    connect(menu.addAction("Copy selected"), &QAction::triggered, this, [this] { dbgVector->CopySelectedRows(); });
    connect(menu.addAction("Table view properties"), &QAction::triggered, this, [this] { ShowTableProperties(); });
    // The vector table shows and hides its vectors; the site table hands
    // its selection to the map only.
    auto* vectors = dynamic_cast<TQVX_VectorTableForm*>(this);
    if (!vectors) return;
    connect(menu.addAction("Enable"), &QAction::triggered, this, [vectors] { vectors->SetVisibility(true); });
    connect(menu.addAction("Disable"), &QAction::triggered, this, [vectors] { vectors->SetVisibility(false); });
}

// Sets the titles anew from the default captions without touching rows or layout.
void TQVX_MemoryTableForm::UpdateFieldCaptions() {
    for (const TFieldLayoutEntry& e : fields_)
        if (TGridField* f = mdVector->FindField(e.Name)) f->DisplayLabel = DefaultCaption(e);
    mdVector->FieldsChanged();
}

// The tag is the number of a UI text; 0 means there is none and the field's own name serves as
// caption.
std::string TQVX_MemoryTableForm::DefaultCaption(const TFieldLayoutEntry& f) const { return f.Tag ? GetStr(f.Tag) : f.Name; }

// The grid lets go of the model and the model of its table before the table is made anew.
void TQVX_MemoryTableForm::CreateTable(const std::vector<TFieldLayoutEntry>& fields, bool captionsFromDefaults) {
    dbgVector->SetDataSet(nullptr);
    mdVector->Close();
    // fields_ is emptied first and set again only after the table was created, so a failure in
    // between does not leave it describing columns that are not there.
    fields_.clear();
    CreateProjectTableRows(*memory_, fields);
    fields_ = fields;
    mdVector->Open(*memory_, std::string("SELECT * FROM ") + kMemoryTable, keyField_);
    ApplyLayout(fields, captionsFromDefaults);
    dbgVector->SetDataSet(mdVector.get());
}

void TQVX_MemoryTableForm::ApplyLayout(const std::vector<TFieldLayoutEntry>& fields, bool captionsFromDefaults) {
    std::vector<const TFieldLayoutEntry*> byPosition;
    for (const TFieldLayoutEntry& e : fields) {
        TGridField* f = mdVector->FindField(e.Name);
        if (!f) continue;
        // A stored alignment is a plain number, so it is limited to the highest value used here
        // before the cast; a stored 7 becomes 2.
        f->Alignment = static_cast<TFieldAlignment>(std::min<int>(e.Alignment, 2));
        // A layout read back names each caption by its UI text alone.
        f->DisplayLabel = captionsFromDefaults ? DefaultCaption(e) : e.Tag ? GetStr(e.Tag) : e.Name;
        f->Tag = e.Tag;
        f->Visible = e.Visible;
        f->DisplayWidth = e.DisplayWidth;
        byPosition.push_back(&e);
    }
    // The stable sort keeps fields with equal positions in their listed order. Gaps and repeats
    // vanish as the fields are numbered anew: positions 0, 2, 2, 5 become 0, 1, 2, 3.
    std::stable_sort(byPosition.begin(), byPosition.end(),
                     [](const TFieldLayoutEntry* a, const TFieldLayoutEntry* b) { return a->Position < b->Position; });
    for (size_t i = 0; i < byPosition.size(); ++i) mdVector->MoveField(byPosition[i]->Name, static_cast<int>(i));
    mdVector->FieldsChanged();
}

// Uses the layout saved under layoutName_ if there is one and it passes LayoutAccepted, and the
// defaults otherwise. A form without a parameter database therefore starts with the defaults.
void TQVX_MemoryTableForm::ReadLayout() {
    std::optional<std::vector<TFieldLayoutEntry>> stored;
    if (links_.ParamDatabase) stored = LoadFieldLayout(*links_.ParamDatabase, layoutName_);
    const std::vector<TFieldLayoutEntry> defaults = DefaultLayout();
    if (stored && !LayoutAccepted(*stored)) stored.reset();
    if (stored)
        CreateTable(*stored, false);
    else
        CreateTable(defaults, true);
}

// A stored layout decides which columns the table is created with, so it must contain plain field
// names and every default column that FillRow and the key rely on. One lacking "Dist" is refused
// as a whole for the vector table; fields beyond the defaults do not matter.
bool TQVX_MemoryTableForm::LayoutAccepted(const std::vector<TFieldLayoutEntry>& stored) const {
    for (const TFieldLayoutEntry& s : stored)
        if (!PlainRowFieldName(s.Name)) return false;
    for (const TFieldLayoutEntry& d : DefaultLayout())
        if (std::none_of(stored.begin(), stored.end(), [&](const auto& s) { return s.Name == d.Name; })) return false;
    return true;
}

// Starts from fields_ and takes over what the user can change in the model: alignment, visibility
// and order. Tag and width stay as they were, and a field the model does not know keeps its old
// entry.
std::vector<TFieldLayoutEntry> TQVX_MemoryTableForm::CurrentLayout() const {
    std::vector<TFieldLayoutEntry> out = fields_;
    for (TFieldLayoutEntry& e : out) {
        const int index = mdVector->FieldIndex(e.Name);
        if (index < 0) continue;
        const TGridField& f = mdVector->Fields()[static_cast<size_t>(index)];
        e.Alignment = static_cast<uint8_t>(f.Alignment);
        e.Visible = f.Visible;
        e.Position = index;
    }
    return out;
}

// False when there is no parameter database to write to.
bool TQVX_MemoryTableForm::WriteLayout() {
    if (!links_.ParamDatabase) return false;
    return SaveFieldLayout(*links_.ParamDatabase, layoutName_, CurrentLayout());
}

void TQVX_MemoryTableForm::DefaultFields() {
    // Creating the table leaves it empty, so the rows have to be loaded again; the empty order
    // keeps the current sorting.
    CreateTable(DefaultLayout(), true);
    LoadRows({});
}

void TQVX_MemoryTableForm::ShowTableProperties() {
    TXNV_NewTablePropertiesForm dialog(this, *mdVector, layoutName_);
    // The defaults act on the table at once and the dialog then lists them afresh. The layout is
    // stored only when the dialog is accepted.
    dialog.SetDefaultHandler([this, &dialog] {
        DefaultFields();
        dialog.FillGrid();
    });
    if (dialog.exec() == QDialog::Accepted) WriteLayout();
    SizeGrid();
}

// Reads the project rows into the memory table and brings back widths, current row and selection.
// Those are taken down before the grid is unbound, because afterwards it can no longer tell them.
// An empty order repeats the last one.
void TQVX_MemoryTableForm::LoadRows(const std::string& order) {
    if (!order.empty()) LastOrder = order;
    const int32_t currentId = dbgVector->CurrentRecord() >= 0 ? dbgVector->KeyOfRecord(dbgVector->CurrentRecord()) : 0;
    const int currentRow = dbgVector->CurrentRecord();
    // Rebinding the grid resets its columns: the widths are kept by field.
    std::vector<std::pair<std::string, int>> widths;
    for (int c = 0; c < mdVector->columnCount(); ++c)
        if (const int f = mdVector->FieldOfColumn(c); f >= 0)
            widths.emplace_back(mdVector->Fields()[static_cast<size_t>(f)].FieldName, dbgVector->columnWidth(c));
    dbgVector->SetDataSet(nullptr);
    TXNV_Database* project = manager_.ProjectDatabase();
    if (project) {
        auto source = project->OpenRecordset(SourceQuery() + LastOrder);
        ++loadSerial_;
        // Supplies one row per call and ends the load by returning false at the end of the source.
        // The source has to move on after FillRow, which reads its current record.
        LoadProjectTableRows(*memory_, fields_, [&](TRowTexts& row) {
            if (source->Eof()) return false;
            FillRow(*source, row);
            source->MoveNext();
            return true;
        });
    } else {
        // Without a project the loader gets an empty function instead of a row source.
        LoadProjectTableRows(*memory_, fields_, {});
    }
    mdVector->Refresh();
    dbgVector->SetDataSet(mdVector.get());
    for (const auto& [name, width] : widths)
        if (const int c = mdVector->ColumnOfField(mdVector->FieldIndex(name)); c >= 0) dbgVector->setColumnWidth(c, width);
    dbgVector->ClearSelectedIDs();
    if (mdVector->RecordCount() > 0) {
        // The current position comes back by row number; if the table has become shorter, row 0
        // takes its place. Row 7 of a table reduced to 3 rows gives 0.
        const int back = currentRow >= 0 && currentRow < mdVector->RecordCount() ? currentRow : 0;
        dbgVector->MoveToRecord(back);
        // The selection comes back by key, so a row moved by sorting stays selected. If its key is
        // gone, the row at the restored position is selected instead.
        const int32_t keep = currentId && mdVector->RecordOfKey(currentId) >= 0 ? currentId : mdVector->KeyAt(back);
        dbgVector->SelectedIDs.Add(keep);
    }
    // The hook runs with the new rows bound, and the size is worked out last, when row count and
    // widths are settled.
    RowsLoaded();
    SizeGrid();
}

// A new field takes the direction the grid passes; the same field again reverses the direction
// used last.
void TQVX_MemoryTableForm::SortBy(const std::string& field, bool ascending) {
    if (field != LastSortField)
        Ascending = ascending;
    else
        Ascending = !Ascending;
    LastSortField = field;
    const std::string clause = OrderFor(field, Ascending);
    // Any other column keeps the current order.
    LoadRows(clause.empty() ? LastOrder : clause);
}

// Makes the grid as large as its content, so that the scroll area has something to scroll. One row
// is added for the titles: 10 records give 11 * 19 = 209 pixels.
void TQVX_MemoryTableForm::SizeGrid() {
    int width = 0;
    for (int c = 0; c < mdVector->columnCount(); ++c) width += dbgVector->columnWidth(c) + 2;
    const int height = (mdVector->RecordCount() + 1) * kRowHeight;
    dbgVector->resize(width + 20, height);
    dbgVector->setMinimumSize(width + 20, height);
}

// Wheel events move the outer scroll bar and end here; returning true keeps the grid from handling
// them too. A released mouse button measures the grid again but is passed on.
bool TQVX_MemoryTableForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && (watched == sbGrid || watched == dbgVector->viewport())) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = sbGrid->verticalScrollBar();
        bar->setValue(bar->value() + (wheel->angleDelta().y() < 0 ? kWheelStep : -kWheelStep));
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == dbgVector->viewport()) SizeGrid();
    return TQVX_MLang_Form::eventFilter(watched, event);
}

// ---- vectors ----

TQVX_VectorTableForm::TQVX_VectorTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, QWidget* parent)
    : TQVX_MemoryTableForm(manager, std::move(links), "Vectors", parent) {
    setObjectName("QVX_VectorTableForm");
    setWindowTitle("Vectors");
    Build();
    // Set after Build, so the first load does not call SyncSelection and leaves the map's
    // selection alone.
    dbgVector->OnSelectionChanged = [this](TCustomVantorDBGrid*) { SyncSelection(); };
}

// The tags name the UI texts for the titles. ID is hidden and holds the VectorID, the key by which
// selections are matched with the vectors of the project.
std::vector<TFieldLayoutEntry> TQVX_VectorTableForm::DefaultLayout() const {
    std::vector<TFieldLayoutEntry> f = {
        {"Visible", 5, 0, 2, 10, 536, true, 0},    {"BegName", 24, 255, 2, 10, 115, true, 1},
        {"EndName", 24, 255, 2, 10, 107, true, 2}, {"BegTime", 24, 255, 2, 10, 250, true, 3},
        {"EndTime", 24, 255, 2, 10, 249, true, 4}, {"Time", 24, 255, 2, 10, 725, true, 5},
        {"Epoch", 24, 255, 2, 10, 202, true, 6},   {"Dist", 24, 255, 2, 10, 207, true, 7},
        {"ID", 3, 4, 0, 10, 0, false, 8},
    };
    return f;
}

// The inner joins list a vector only if both its record sets exist, while the sites may be
// missing. The distance is 0 when either site has no X, so that no null enters the square root.
std::string TQVX_VectorTableForm::SourceQuery() const {
    return "SELECT Vector.Visible, Recordset.Name  AS BegName,Recordset_1.Name AS EndName, Vector.GPSTimeBeg AS "
           "BegTime, Vector.GPSTimeEnd AS EndTime, Vector.EpochQuantity AS Epoch, Vector.VectorID, "
           "IIf([Site_1].[X] Is Null,0,IIf([Site].[X] Is Null,0,Sqr(([Site_1].[X]-[Site].[X])*([Site_1].[X]-[Site]."
           "[X])+([Site_1].[Y]-[Site].[Y])*([Site_1].[Y]-[Site].[Y])+([Site_1].[Z]-[Site].[Z])*([Site_1].[Z]-[Site]."
           "[Z])))) AS Dist FROM (((Vector INNER JOIN Recordset ON Vector.RecID1 = Recordset.RecID) INNER JOIN "
           "Recordset AS Recordset_1 ON Vector.RecID2 = Recordset_1.RecID) LEFT JOIN Site ON Recordset.SiteID = "
           "Site.SiteID) LEFT JOIN Site AS Site_1 ON Recordset_1.SiteID = Site_1.SiteID";
}

std::string TQVX_VectorTableForm::OrderFor(const std::string& field, bool ascending) const {
    return VectorOrderFor(field, ascending);
}

// Everything is passed as text under the names of the layout. The span is computed from the raw
// times and not from the formatted ones, and the distance is converted to the project's display
// length before it is cut to three decimals.
void TQVX_VectorTableForm::FillRow(TXNV_Recordset& rs, std::vector<std::pair<std::string, std::string>>& row) {
    const int64_t beg = rs.GetInt64("BegTime"), end = rs.GetInt64("EndTime");
    row = {{"Visible", rs.GetBoolean("Visible") ? "1" : "0"},
           {"BegName", rs.GetString("BegName")},
           {"EndName", rs.GetString("EndName")},
           {"BegTime", ProjectTime(manager_, beg)},
           {"EndTime", ProjectTime(manager_, end)},
           {"Time", TimeSpanText(end - beg)},
           {"Epoch", std::to_string(rs.GetInteger("Epoch"))},
           {"Dist", FormatFloatPattern("0.000", DisplayLength(manager_, rs.GetDouble("Dist")))},
           {"ID", std::to_string(rs.GetInteger("VectorID"))}};
}

// Sets the flag of every vector, so those no longer chosen are cleared in the same pass. The
// vector tree can follow one vector only and gets the first selected.
void TQVX_VectorTableForm::SyncSelection() {
    TQVX_ObjectList& vectors = manager_.Vectors();
    std::set<int32_t> ids;
    for (int i = 0; i < dbgVector->SelectedIDCount(); ++i) ids.insert(dbgVector->SelectedID(i));
    const int32_t first = dbgVector->SelectedIDCount() > 0 ? dbgVector->SelectedID(0) : 0;
    for (int i = 0; i < vectors.Count(); ++i) {
        TQVX_Feature* v = vectors.Items(i);
        v->Selected = ids.count(v->ID) > 0;
        if (v->ID == first && links_.SelectInVectorTree) links_.SelectInVectorTree(v);
    }
    manager_.Host().RepaintMap();
}

void TQVX_VectorTableForm::SetVisibility(bool visible) {
    TXNV_Database* db = manager_.ProjectDatabase();
    // With nothing selected, or without a project, no flag is changed and the map is simply
    // repainted.
    if (dbgVector->SelectedIDCount() == 0 || !db) {
        manager_.Host().RepaintMap();
        return;
    }
    // The IDs are copied because LoadRows below clears the grid's selection.
    std::set<int32_t> ids;
    for (int i = 0; i < dbgVector->SelectedIDCount(); ++i) ids.insert(dbgVector->SelectedID(i));
    // The database is written first: LoadRows reads the flags back from there, and the loaded
    // vectors get the same value so that the map agrees with the table.
    SetVectorsVisible(*db, ids, visible);
    TQVX_ObjectList& vectors = manager_.Vectors();
    for (int i = 0; i < vectors.Count(); ++i)
        if (ids.count(vectors.Items(i)->ID))
            if (auto* line = dynamic_cast<TQVX_Line*>(vectors.Items(i))) line->Visible = visible;
    if (links_.RefreshVectorTree) links_.RefreshVectorTree();
    LoadRows({});
    manager_.Host().RepaintMap();
}

void TQVX_VectorTableForm::WndProc(const platform::WindowMessage& message) {
    // An empty order keeps the sorting. The base class still gets the message afterwards.
    if (message.id == kMsgSolutionsChanged || message.id == kMsgProjectChanged) LoadRows({});
    TQVX_MemoryTableForm::WndProc(message);
}

// ---- sites ----

TQVX_SiteTableForm::TQVX_SiteTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, QWidget* parent)
    : TQVX_MemoryTableForm(manager, std::move(links), "SitesT", parent) {
    setObjectName("QVX_SiteTableForm");
    setWindowTitle("Sites");
    Build();
    dbgVector->OnSelectionChanged = [this](TCustomVantorDBGrid*) { SyncSelection(); };
}

// X, Y and Z are hidden but kept in the rows, so N, E and H can be worked out again from them when
// the display settings change, without asking the project database.
std::vector<TFieldLayoutEntry> TQVX_SiteTableForm::DefaultLayout() const {
    std::vector<TFieldLayoutEntry> f = {
        {"SiteName", 24, 255, 2, 10, 177, true, 0},
        {"N", 24, 255, 2, 10, 0, true, 1},
        {"E", 24, 255, 2, 10, 0, true, 2},
        {"H", 24, 255, 2, 10, 0, true, 3},
        {"EllipseA", 24, 255, 2, 10, 477, true, 4},
        {"EllipseB", 24, 255, 2, 10, 477, true, 5},
        {"EllipseAngle", 24, 255, 2, 10, 477, true, 6},
        {"EllipseHeight", 24, 255, 2, 10, 477, true, 7},
        {"Comment", 24, 255, 2, 10, 264, true, 8},
        {"ID", 3, 4, 0, 10, 0, false, 9},
        {"X", 6, 8, 0, 10, 0, false, 10},
        {"Y", 6, 8, 0, 10, 0, false, 11},
        {"Z", 6, 8, 0, 10, 0, false, 12},
    };
    return f;
}

// The four ellipse columns share one UI text, so a suffix has to tell them apart.
std::string TQVX_SiteTableForm::DefaultCaption(const TFieldLayoutEntry& f) const {
    if (f.Name == "EllipseA") return GetStr(477) + " A";
    if (f.Name == "EllipseB") return GetStr(477) + " B";
    if (f.Name == "EllipseAngle") return GetStr(477) + "Angle";
    if (f.Name == "EllipseHeight") return GetStr(477) + " Height";
    return TQVX_MemoryTableForm::DefaultCaption(f);
}

std::string TQVX_SiteTableForm::SourceQuery() const { return "SELECT * FROM Site"; }

std::string TQVX_SiteTableForm::OrderFor(const std::string& field, bool ascending) const {
    return SiteOrderFor(field, ascending);
}

void TQVX_SiteTableForm::FillRow(TXNV_Recordset& rs, std::vector<std::pair<std::string, std::string>>& row) {
    // A null becomes an empty cell, so that a value not computed cannot be mistaken for 0.
    auto text = [&](const char* name) {
        const dao::Variant v = rs.GetValue(name);
        return v.IsNull() ? std::string() : TRecordsetGridModel::ValueText(v);
    };
    // N, E and H are left out here; FormatCoordinateColumns fills them in from X, Y and Z.
    row = {{"SiteName", rs.GetString("SiteName")},
           {"EllipseA", text("EllipseA")},
           {"EllipseB", text("EllipseB")},
           {"EllipseAngle", text("EllipseAngle")},
           {"EllipseHeight", text("EllipseHeight")},
           {"Comment", rs.GetString("Comment")},
           {"ID", std::to_string(rs.GetInteger("SiteID"))},
           {"X", text("X")},
           {"Y", text("Y")},
           {"Z", text("Z")}};
}

// Rewrites N, E and H of the memory table in the project's display system. Without project
// properties or rows it changes nothing.
void TQVX_SiteTableForm::FormatCoordinateColumns() {
    const TQVX_ProjectProperties* p = manager_.Properties();
    if (!p || mdVector->RecordCount() == 0) return;
    auto rs = mdVector->Database()->OpenRecordset(std::string("SELECT ID, X, Y, Z FROM ") + kMemoryTable);
    std::vector<RDisplayCoordinates> updates;
    while (!rs->Eof()) {
        std::string n, e, h;
        // The first text is the easting (longitude), the second the northing (latitude).
        p->FormatDisplayCoordinates(e, n, " ", false, h, rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"));
        updates.push_back({n, e, h, rs->GetInteger("ID")});
        rs->MoveNext();
    }
    // The new texts are collected first and the recordset closed before they are stored, so the
    // table is not changed while it is being read.
    rs.reset();
    StoreDisplayCoordinates(*mdVector->Database(), updates);
    mdVector->Refresh();
}

void TQVX_SiteTableForm::SyncSelection() {
    std::set<int32_t> ids;
    for (int i = 0; i < dbgVector->SelectedIDCount(); ++i) ids.insert(dbgVector->SelectedID(i));
    TQVX_ObjectList& sites = manager_.Sites();
    for (int i = 0; i < sites.Count(); ++i) sites.Items(i)->Selected = ids.count(sites.Items(i)->ID) > 0;
    manager_.Host().RepaintMap();
}

void TQVX_SiteTableForm::WndProc(const platform::WindowMessage& message) {
    // New data needs a full reload; changed display settings alter the coordinate texts alone, so
    // sorting and selection are left as they are.
    if (message.id == kMsgSolutionsChanged || message.id == kMsgProjectChanged)
        LoadRows({});
    else if (message.id == kMsgDisplaySettingsChanged)
        FormatCoordinateColumns();
    TQVX_MemoryTableForm::WndProc(message);
}

// ---- solutions ----

TQVX_SolutionTableForm::TQVX_SolutionTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, QWidget* parent)
    : TQVX_MLang_Form(parent), DataQuery(std::make_unique<TRecordsetGridModel>()), manager_(manager), links_(std::move(links)) {
    setObjectName("QVX_SolutionTableForm");
    setWindowTitle("Solutions");
    setWindowFlags(Qt::Widget);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ViewDBGrid = new TCustomVantorDBGrid(this);
    ViewDBGrid->setObjectName("ViewDBGrid");
    ViewDBGrid->MultiSelect = true;
    ViewDBGrid->GridReadOnly = true;
    ViewDBGrid->KeyFieldName = "SolutionID";
    ViewDBGrid->OnSelectionChanged = [this](TCustomVantorDBGrid*) { SyncSelection(); };
    ViewDBGrid->OnGetCellText = [this](TCustomVantorDBGrid*, const TGridField& field, int record, TFieldAlignment&,
                                       std::string& text) { text = GetCellText(field.FieldName, record, text); };
    // A click on a title opens the column's menu here, where the memory tables sort.
    ViewDBGrid->OnTitleClick = [this](TCustomVantorDBGrid*, int column) {
        const int f = DataQuery->FieldOfColumn(column);
        if (f >= 0) ShowColumnMenu(DataQuery->Fields()[static_cast<size_t>(f)].FieldName);
    };
    // A double click turns over a flag; ToggleFlag ignores the columns that are not one of its
    // two.
    connect(ViewDBGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int f = DataQuery->FieldOfColumn(index.column());
        if (f >= 0 && ViewDBGrid->SelectedIDCount() > 0) ToggleFlag(DataQuery->Fields()[static_cast<size_t>(f)].FieldName);
    });
    ViewDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ViewDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (ViewDBGrid->SelectedIDCount() == 0) return;
        QMenu menu(this);
        QAction* copy = menu.addAction("Copy selected");
        QAction* defaults = menu.addAction("Default table view properties");
        // The epochs of the chosen tracks, as the vector tree exports a solution's.
        const std::vector<int32_t> tracks = ChosenTracks();
        std::map<QAction*, RProjectTableLinks::TrackExport> exports;
        if (links_.ExportTrack && !tracks.empty()) {
            QMenu* out = menu.addMenu("Export");
            out->setObjectName("miTrackExport");
            exports[out->addAction("Extended")] = RProjectTableLinks::kTrackExtended;
            exports[out->addAction("GGA")] = RProjectTableLinks::kTrackGGA;
            exports[out->addAction("RMC")] = RProjectTableLinks::kTrackRMC;
        }
        // Also returns actions chosen in the submenu, which is why the map from action to export
        // format is searched last. Null, for a menu dismissed, matches nothing.
        QAction* chosen = menu.exec(ViewDBGrid->viewport()->mapToGlobal(p));
        if (chosen == copy)
            ViewDBGrid->CopySelectedRows();
        else if (chosen == defaults)
            ApplyDefaults();
        else if (auto e = exports.find(chosen); e != exports.end())
            for (const int32_t id : tracks) links_.ExportTrack(e->second, id);
    });
    layout->addWidget(ViewDBGrid);
    // value is both the start text and the result; it stays untouched when the input is cancelled.
    // EditFormula asks through this function.
    AskText = [this](const std::string& caption, const std::string& prompt, std::string& value) {
        bool ok = false;
        const QString t = QInputDialog::getMultiLineText(this, QString::fromStdString(caption), QString::fromStdString(prompt),
                                                         QString::fromStdString(value), &ok);
        if (ok) value = t.toStdString();
        return ok;
    };
    // The query has to be open before a layout is loaded, because the layout is applied to its
    // fields.
    Reload(true);
    try {
        // A layout saved with a version below 2 is overwritten by the defaults, which also raise
        // the version, before it is read. If reading fails, the catch falls back on the defaults
        // as well.
        if (GetFormLayoutVersion(*this) < 2) ApplyDefaults();
        LoadFormLayout(*this, SolutionFieldDefaults, false);
        SetCaptions();
    } catch (const std::exception&) {
        ApplyDefaults();
    }
    FormCreated();
}

TQVX_SolutionTableForm::~TQVX_SolutionTableForm() {
    // An exception leaving a destructor would end the program, so a layout that cannot be saved is
    // given up quietly.
    try {
        SaveFormLayout(*this);
    } catch (const std::exception&) {
    }
    ViewDBGrid->SetDataSet(nullptr);
}

// Opens the query the first time and only refreshes it later, which spares the user's column
// settings. The current row is found again by its SolutionID and left alone if that is gone.
void TQVX_SolutionTableForm::Reload(bool clearSelection) {
    if (clearSelection) ViewDBGrid->ClearSelectedIDs();
    if (!manager_.ProjectDatabase()) return;
    if (DataQuery->Active()) {
        const int current = ViewDBGrid->CurrentRecord();
        const int32_t id = current >= 0 ? ViewDBGrid->KeyOfRecord(current) : 0;
        DataQuery->Refresh();
        const int back = DataQuery->RecordOfKey(id);
        if (back >= 0) ViewDBGrid->MoveToRecord(back);
    } else {
        DataQuery->Open(*manager_.ProjectDatabase(), kSolutionQuery, "SolutionID");
        ViewDBGrid->SetDataSet(DataQuery.get());
    }
    ViewDBGrid->viewport()->update();
    // The map follows what the grid still has selected, including nothing after a cleared
    // selection.
    SyncSelection();
}

// The version is set before the layout is saved, so the next start does not take it for an old one
// and reset it again.
void TQVX_SolutionTableForm::ApplyDefaults() {
    resize(970, 343);
    SetFormLayoutVersion(*this, 2);
    ApplyGridDefaults(*DataQuery, *ViewDBGrid, kSolutionFields);
    SetCaptions();
    SaveFormLayout(*this);
}

void TQVX_SolutionTableForm::SetCaptions() { SetFieldCaptions(*DataQuery, SolutionFieldDefaults); }

TQVX_Feature* TQVX_SolutionTableForm::SolutionOf(int32_t id) const {
    // The solution list is ordered by SolutionID.
    TQVX_ObjectList& list = manager_.Solutions();
    // A binary search, which depends on that order. Among IDs 3, 5, 9, 12 the search for 9 looks
    // at 5, then at 9; the search for 10 goes on to 12 and ends with null once lo has passed hi.
    int lo = 0, hi = list.Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        TQVX_Feature* s = list.Items(mid);
        if (s->ID == id) return s;
        if (s->ID < id)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Returns the text for one cell; shown is what the grid would display by itself and comes back
// wherever no rule applies, for an unknown field and for a record out of range.
std::string TQVX_SolutionTableForm::GetCellText(const std::string& field, int record, const std::string& shown) const {
    const int fieldIndex = DataQuery->FieldIndex(field);
    if (fieldIndex < 0 || record < 0 || record >= DataQuery->RecordCount()) return shown;
    auto value = [&](const char* name) { return DataQuery->Value(record, DataQuery->FieldIndex(name)); };
    // A positive OwnRecID marks a solution without a vector. Its record set, site and frame fill
    // the columns made for the two ends, and the vector components and length stay empty. Fields
    // not treated in the block go on to the general rules below.
    const dao::Variant own = value("OwnRecID");
    if (!own.IsNull() && own.AsInt64() > 0) {
        // One receiver positioned alone: a point (or a track) in a global frame, no vector.
        const auto text = [&](const char* name) {
            const dao::Variant v = value(name);
            return v.IsNull() ? std::string() : TRecordsetGridModel::ValueText(v);
        };
        const std::string site = text("OwnSite");
        if (field == "BegRecordset")
            return text("OwnRecordset") + " / " + (site.empty() ? std::string("moving receiver") : GetStr(203) + ": " + site);
        if (field == "EndRecordset")
            return std::string(value("VectorType").AsInt64() == 1 ? "track" : "single point") + ", " + text("OwnFrame");
        if (field == "BegSite") return site;
        if (field == "EndSite" || field == "dX" || field == "dY" || field == "dZ" || field == "Dist") return {};
        if (field == "Settings") return value("VectorType").AsInt64() == 1 ? "PPP kinematic" : "PPP";
    }
    // Each end shows its record set and the site it stands on, or UI text 508 when there is no
    // site. The site is looked up in the hidden column belonging to the same end.
    if (field == "BegRecordset" || field == "EndRecordset") {
        const dao::Variant site = value(field == "BegRecordset" ? "BegSite" : "EndSite");
        const std::string name = TRecordsetGridModel::ValueText(value(field.c_str()));
        const std::string siteName = site.IsNull() ? std::string() : TRecordsetGridModel::ValueText(site);
        return siteName.empty() ? name + " / " + GetStr(508) : name + " / " + GetStr(203) + ": " + siteName;
    }
    const dao::Variant v = DataQuery->Value(record, fieldIndex);
    if (v.IsNull()) return shown;
    // The value is multiplied by the tick rate and rounded to the nearest tick; cutting off could
    // lose a tick when the product falls just below a whole number.
    if (field == "GPSTimeBeg" || field == "GPSTimeEnd")
        return ProjectTime(manager_, std::llround(v.AsDouble() * gnss::models::kTicksPerSecond));
    if (field == "Time") return TimeSpanText(std::llround(v.AsDouble() * gnss::models::kTicksPerSecond));
    const TGridField& f = DataQuery->Fields()[static_cast<size_t>(fieldIndex)];
    // Computed columns (lengths, shares) carry no declared type: their values say it.
    const bool number = v.kind() == dao::Variant::Kind::Double || v.kind() == dao::Variant::Kind::Integer;
    const bool computed = !f.IsInteger() && !f.IsBoolean() && !f.IsText() && !f.IsCurrency() && !f.IsDate();
    // Formatting needs a display format and a numeric value. Integer fields with a declared type
    // are left as shown, while a computed column is judged by the kind of its value.
    if (!f.DisplayFormat.empty() && (f.IsFloat() || (computed && number))) {
        double x = v.AsDouble();
        // Lengths show in the program's unit, as their captions say.
        if (IsLengthField(f)) {
            const TQVX_Params* p = ProcessParams();
            if (p && p->UnitLength != 7) x = ConvertUnits(7, p->UnitLength, x);
        }
        // The formula comes after the unit conversion and so works with the length in the unit on
        // display; the format is applied to its result.
        if (!f.Formula.empty()) EvaluateFormula(f.Formula, x, "\r\n");
        return FormatFloatPattern(f.DisplayFormat, x);
    }
    return shown;
}

// A cancelled input changes nothing. The formula acts when cells are drawn, so a repaint is
// enough, and an empty text switches it off.
void TQVX_SolutionTableForm::EditFormula(const std::string& field) {
    TGridField* f = DataQuery->FindField(field);
    if (!f || !AskText) return;
    std::string formula = f->Formula;
    if (!AskText("Enter the formula", kFormulaExample, formula)) return;
    f->Formula = formula;
    ViewDBGrid->viewport()->update();
}

// Builds the menu for one column. The handlers look their field up by name when they run and do
// not keep a pointer to it.
void TQVX_SolutionTableForm::ShowColumnMenu(const std::string& field) {
    TGridField* f = DataQuery->FindField(field);
    if (!f || DataQuery->columnCount() == 0) return;
    QMenu menu(this);
    AddHiddenFieldsMenu(menu, *DataQuery, field, [this](QAction* item) {
        if (TGridField* g = DataQuery->FindField(item->data().toString().toStdString())) g->Visible = !g->Visible;
        // Showing or hiding a field changes the columns, so the model must announce it; alignment
        // and format need only a repaint.
        DataQuery->FieldsChanged();
    });
    AddFieldAlignmentMenu(menu, *f, [this, field](QAction* item) {
        if (TGridField* g = DataQuery->FindField(field)) g->Alignment = static_cast<TFieldAlignment>(MenuTag(item));
        ViewDBGrid->viewport()->update();
    });
    // Format and formula are offered only for columns that have a number format, the condition
    // under which GetCellText applies them.
    if (!f->DisplayFormat.empty()) {
        AddFieldFormatMenu(menu, *f, [this, field](QAction* item) {
            const int tag = MenuTag(item);
            // The menu's tags count from 1 and the formats from 0, so tag 3 picks
            // kDisplayFormats[2]; the range test guards the array.
            if (TGridField* g = DataQuery->FindField(field); g && tag >= 1 && tag <= 10)
                g->DisplayFormat = kDisplayFormats[tag - 1];
            ViewDBGrid->viewport()->update();
        });
        AddFieldFormulaMenu(menu, *f, [this, field](QAction*) { EditFormula(field); });
    }
    menu.exec(QCursor::pos());
}

// Reverses the flag of the current row, not of the whole selection, and takes the value from the
// table on display.
void TQVX_SolutionTableForm::ToggleFlag(const std::string& field) {
    if (field != "Visible" && field != "EnableForAdjust") return;
    const int record = ViewDBGrid->CurrentRecord();
    TXNV_Database* db = manager_.ProjectDatabase();
    if (record < 0 || !db) return;
    const int32_t id = ViewDBGrid->KeyOfRecord(record);
    const dao::Variant shown = DataQuery->Value(record, DataQuery->FieldIndex(field));
    // A null flag counts as off, so the first double click switches it on.
    const bool now = !(shown.IsNull() ? false : shown.AsBool());
    // The flag turns over once and is stored; the tree and the map show the stored flag.
    if (auto* solution = dynamic_cast<TQVX_Solution*>(SolutionOf(id))) {
        if (field == "Visible")
            solution->Visible = now;
        else {
            solution->EnableForAdjust = now;
            if (now) solution->UseOwnStyle = false;
        }
        solution->Write();
    } else {
        // A solution that is not in the loaded list is changed directly in the database.
        SetSolutionFlag(*db, id, field, now);
    }
    // The flag is stored by now, which the steps from here on need: Reload reads it from the
    // database. The selection is kept, so the same row can be switched back at once.
    if (field == "Visible" && links_.RefreshVectorTree) links_.RefreshVectorTree();
    manager_.InvalidateLayers(1u << okSolution, true);
    Reload(false);
    manager_.Host().RepaintMap();
}

// Null when the solution is not in the table or its row names no record set of its own, that is,
// when OwnRecID is null or not above 0.
TQVX_Feature* TQVX_SolutionTableForm::OwnTrackOf(int32_t solutionId) const {
    const int record = DataQuery->RecordOfKey(solutionId);
    if (record < 0) return nullptr;
    const dao::Variant own = DataQuery->Value(record, DataQuery->FieldIndex("OwnRecID"));
    return own.IsNull() || own.AsInt64() <= 0 ? nullptr : manager_.RecordsetByID(static_cast<int32_t>(own.AsInt64()));
}

// Clears the old marks, then sets the new ones from the grid. A row without a loaded solution is
// looked up as a receiver's record set. The vector tree follows the first selected row, provided
// it has a solution.
void TQVX_SolutionTableForm::SyncSelection() {
    TQVX_ObjectList& solutions = manager_.Solutions();
    for (int i = 0; i < solutions.Count(); ++i) solutions.Items(i)->Selected = false;
    // A receiver positioned alone has no vector: its record set draws its track.
    for (const int32_t id : ownSelected_)
        if (TQVX_Feature* r = manager_.RecordsetByID(id)) r->Selected = false;
    // ownSelected_ remembers the record sets marked from here, so the next call clears those and
    // leaves marks set elsewhere alone. It holds IDs and not pointers, and one that no longer
    // resolves is skipped.
    ownSelected_.clear();
    for (int i = 0; i < ViewDBGrid->SelectedIDCount(); ++i)
        if (TQVX_Feature* s = SolutionOf(ViewDBGrid->SelectedID(i))) {
            s->Selected = true;
            if (i == 0 && links_.SelectInVectorTree) links_.SelectInVectorTree(s);
        } else if (TQVX_Feature* r = OwnTrackOf(ViewDBGrid->SelectedID(i))) {
            r->Selected = true;
            ownSelected_.push_back(r->ID);
        }
    manager_.Host().RepaintMap();
}

// The selected rows whose VectorType is 1, the value GetCellText shows as a track. They come in
// the order of the table, not in that in which they were selected.
std::vector<int32_t> TQVX_SolutionTableForm::ChosenTracks() const {
    std::vector<int32_t> out;
    const int key = DataQuery->FieldIndex("SolutionID"), type = DataQuery->FieldIndex("VectorType");
    for (int record = 0; record < DataQuery->RecordCount(); ++record) {
        const int32_t id = static_cast<int32_t>(DataQuery->Value(record, key).AsInt64());
        if (ViewDBGrid->SelectedIDs.Contains(id) && DataQuery->Value(record, type).AsInt64() == 1) out.push_back(id);
    }
    return out;
}

// The reverse of SyncSelection: the map's flags decide and the grid follows. The IDs go straight
// into the grid's list and no flag is changed, so the map needs no repaint.
void TQVX_SolutionTableForm::FollowMapSelection() {
    ViewDBGrid->ClearSelectedIDs();
    TQVX_ObjectList& solutions = manager_.Solutions();
    for (int i = 0; i < solutions.Count(); ++i)
        if (solutions.Items(i)->Selected) ViewDBGrid->SelectedIDs.Add(solutions.Items(i)->ID);
    // A track chosen on the map chooses its receiver's row.
    ownSelected_.clear();
    const int key = DataQuery->FieldIndex("SolutionID");
    for (int record = 0; record < DataQuery->RecordCount(); ++record) {
        const int32_t id = static_cast<int32_t>(DataQuery->Value(record, key).AsInt64());
        if (const TQVX_Feature* r = OwnTrackOf(id); r && r->Selected) {
            ViewDBGrid->SelectedIDs.Add(id);
            ownSelected_.push_back(r->ID);
        }
    }
    ViewDBGrid->viewport()->update();
}

void TQVX_SolutionTableForm::WndProc(const platform::WindowMessage& message) {
    // Map selection and display settings touch only the marked rows or the captions; changed
    // solutions need the query refreshed and drop the selection.
    if (message.id == kMsgMapSelectionChanged)
        FollowMapSelection();
    else if (message.id == kMsgDisplaySettingsChanged)
        SetCaptions();
    else if (message.id == kMsgSolutionsChanged)
        Reload(true);
    TQVX_MLang_Form::WndProc(message);
}

}  // namespace qvx
