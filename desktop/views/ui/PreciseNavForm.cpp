/*
 * Lists the precise ephemeris headers and precise clock files of the open project in two read-only
 * grids, with buttons to delete them. Each grid shows a query model owned by the form.
 * RefreshClick is the centre: it detaches both grids, reruns both queries and lays the columns out
 * again, and the constructor and each delete handler end up there. Times are formatted while the
 * cells are drawn, not in the SQL. ShowPreciseNavViewer keeps a single window that is reused while
 * open.
 */
#include "PreciseNavForm.h"

#include "CustomVantorDBGrid.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"
#include "shell/RecordsetGridModel.h"
#include "views/ViewCommands.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

namespace qvx {

namespace {

// The begin and end columns are the stored times in the project's time mode.
constexpr const char* kQuery =
    "SELECT HeaderID, DataUsed, CoordSystem, OrbitType, Agency, GPSTimeBeg AS Beg, GPSTimeEnd AS [End], Interval, "
    "NumEpochs, Fmt, NumSat, TimeSystem, BasePos, BaseClock FROM PreciseNav_Header";
// Uses the same Beg and End names as the query above, so one cell formatter serves both grids. End
// is in brackets because it is an SQL keyword.
constexpr const char* kClockQuery =
    "SELECT ClockFileID, FileName, GPSTimeBeg AS Beg, GPSTimeEnd AS [End], Interval, NumSat FROM PreciseClock_File "
    "ORDER BY GPSTimeBeg";

// Widths in characters; a column is never narrower than its title.
struct Column {
    // The column name as the query returns it, so the alias where there is one: Beg, not
    // GPSTimeBeg.
    const char* field;
    // Also the key by which ShowColumns finds the grid column again, so titles must be unique
    // within one table.
    const char* title;
    int width;
};

// Works in two passes. The first sets titles and widths on the query's fields and hides the key;
// the second, once the grid shows the query, sets pixel widths by matching each visible column's
// caption to a title. A listed column that the query lacks is skipped.
void ShowColumns(TCustomVantorDBGrid& grid, TRecordsetGridModel& query, const char* key, std::span<const Column> columns) {
    if (TGridField* id = query.FindField(key)) id->Visible = false;
    for (const auto& c : columns)
        if (TGridField* f = query.FindField(c.field)) {
            f->DisplayLabel = c.title;
            f->DisplayWidth = c.width;
        }
    // Announced before the captions are read back below, since these come from the labels just
    // set.
    query.FieldsChanged();
    grid.SetDataSet(&query);
    const QFontMetrics text(grid.font()), title(grid.horizontalHeader()->font());
    for (int column = 0; column < query.columnCount(); ++column) {
        if (grid.isColumnHidden(column)) continue;
        const QString caption = query.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        for (const auto& c : columns)
            if (caption == QLatin1String(c.title)) {
                // The wider of text and title, plus 12 pixels. With a width of 8, an average
                // character of 7 pixels and a title of 120, that is max(56, 120) + 12 = 132.
                const int width = std::max(c.width * text.averageCharWidth(), title.horizontalAdvance(caption)) + 12;
                grid.setColumnWidth(column, width);
            }
    }
}

}  // namespace

TQVX_PreciseNavForm::TQVX_PreciseNavForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent),
      Query(std::make_unique<TRecordsetGridModel>()),
      ClockQuery(std::make_unique<TRecordsetGridModel>()),
      manager_(manager) {
    setObjectName("QVX_PreciseNavForm");
    setWindowTitle("Precise ephemeris viewer");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    Grid = new TCustomVantorDBGrid(this);
    Grid->setObjectName("DBGrid1");
    Grid->GridReadOnly = true;
    Grid->KeyFieldName = "HeaderID";
    // The begin and end columns in the project's time mode.
    const auto times = [this](TRecordsetGridModel& query) {
        // Holds a reference to the query model, not to its current rows. The models live as long
        // as the form and are reopened in place, so the formatter stays valid over every refresh.
        return [this, &query](TCustomVantorDBGrid*, const TGridField& field, int record, TFieldAlignment&, std::string& text) {
            // Other columns keep the text they came with.
            if (field.FieldName != "Beg" && field.FieldName != "End") return;
            const dao::Variant v = query.Value(record, query.FieldIndex(field.FieldName));
            // Read for each cell, so a changed time mode shows at the next repaint without a new
            // query. Without project properties the mode is 0.
            const int mode = manager_.Properties() ? manager_.Properties()->TimeMode : 0;
            // A null time gives an empty cell. Otherwise the stored number is multiplied by 10000
            // and cut to a whole number: 1.23456 becomes 12345.
            text = v.IsNull() ? std::string()
                              : TQVX_Scenario::FormatTime(mode, "", true, static_cast<int64_t>(v.AsDouble() * 10000.0));
        };
    };
    Grid->OnGetCellText = times(*Query);
    layout->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    for (const auto& button : {std::tuple{"btDelete", "Delete", &TQVX_PreciseNavForm::btDeleteClick},
                               std::tuple{"btDeleteAll", "Delete all", &TQVX_PreciseNavForm::btDeleteAllClick},
                               std::tuple{"Refresh", "Refresh", &TQVX_PreciseNavForm::RefreshClick}}) {
        auto* b = new QPushButton(std::get<1>(button), this);
        b->setObjectName(std::get<0>(button));
        // a plain copy, not a structured binding: clang 14 cannot capture those
        const auto handler = std::get<2>(button);
        // Captures the member pointer by value, because the loop's tuple is gone by the time the
        // button is clicked.
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    auto* clocks = new QLabel("Precise clocks, kept for precise point positioning", this);
    layout->addWidget(clocks);
    ClockGrid = new TCustomVantorDBGrid(this);
    ClockGrid->setObjectName("ClockGrid");
    ClockGrid->GridReadOnly = true;
    ClockGrid->KeyFieldName = "ClockFileID";
    ClockGrid->OnGetCellText = times(*ClockQuery);
    layout->addWidget(ClockGrid);
    auto* clockButtons = new QHBoxLayout;
    auto* deleteClock = new QPushButton("Delete clock file", this);
    deleteClock->setObjectName("btDeleteClock");
    connect(deleteClock, &QPushButton::clicked, this, [this] { btDeleteClockClick(); });
    clockButtons->addWidget(deleteClock);
    clockButtons->addStretch();
    layout->addLayout(clockButtons);
    // Needs both grids and their formatters in place, and must come before the width is worked out
    // below, which adds up the column widths set here.
    RefreshClick();
    // Opens wide enough for every column, up to most of the screen.
    const int wanted = Grid->horizontalHeader()->length() + Grid->verticalHeader()->width() + 2 * Grid->frameWidth() +
                       layout->contentsMargins().left() + layout->contentsMargins().right() + 4;
    // Nine tenths of the usable screen width, so 1728 of 1920 pixels; without a screen the wanted
    // width stands.
    const int available = screen() ? screen()->availableGeometry().width() * 9 / 10 : wanted;
    resize(std::min(wanted, available), std::max(sizeHint().height(), 260));
    FormCreated();
}

TQVX_PreciseNavForm::~TQVX_PreciseNavForm() {
    // The grids are child widgets, destroyed by the base class after this form's own members. They
    // let go of the models here, or they would outlive the data they show.
    Grid->SetDataSet(nullptr);
    ClockGrid->SetDataSet(nullptr);
}

TQVX_PreciseNavForm* TQVX_PreciseNavForm::ShowPreciseNavViewer(TQVX_ProcessManager& manager, QWidget* owner) {
    // Turns null when the closed viewer is deleted, so the next call builds a new one. While a
    // viewer is open, manager and owner are not used.
    static QPointer<TQVX_PreciseNavForm> viewer;
    if (!viewer) {
        viewer = new TQVX_PreciseNavForm(manager, owner);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    viewer->show();
    viewer->raise();
    return viewer;
}

void TQVX_PreciseNavForm::RefreshClick() {
    // Both grids are detached before the queries are reopened, so neither shows a model whose rows
    // are changing. Without a project database they stay detached and empty.
    Grid->SetDataSet(nullptr);
    ClockGrid->SetDataSet(nullptr);
    if (!manager_.ProjectDatabase()) return;
    // The key column named here is what KeyAt later returns for a row, and the delete handlers
    // pass that key on. It has to be in the SELECT list even though ShowColumns hides it.
    Query->Open(*manager_.ProjectDatabase(), kQuery, "HeaderID");
    static constexpr Column columns[] = {{"DataUsed", "Data used", 9},
                                         {"CoordSystem", "Coordinate System", 9},
                                         {"OrbitType", "Orbit Type", 10},
                                         {"Agency", "Agency", 7},
                                         {"Beg", "Begining", 26},
                                         {"End", "End", 24},
                                         {"Interval", "Interval", 8},
                                         {"NumEpochs", "Number of Epochs", 8},
                                         {"Fmt", "Fmt", 4},
                                         {"NumSat", "Number of Satellites", 8},
                                         {"TimeSystem", "Time System", 8},
                                         {"BasePos", "Base Position", 7},
                                         {"BaseClock", "Base Clock", 9}};
    ShowColumns(*Grid, *Query, "HeaderID", columns);
    ClockQuery->Open(*manager_.ProjectDatabase(), kClockQuery, "ClockFileID");
    static constexpr Column clockColumns[] = {{"FileName", "File", 46},
                                              {"Beg", "Begining", 26},
                                              {"End", "End", 24},
                                              {"Interval", "Interval", 8},
                                              {"NumSat", "Number of Satellites", 8}};
    ShowColumns(*ClockGrid, *ClockQuery, "ClockFileID", clockColumns);
}

void TQVX_PreciseNavForm::btDeleteClick() {
    const int record = Grid->CurrentRecord();
    // A negative record means that no row is current, and nothing is deleted.
    if (record < 0) return;
    // The record number counts rows of the query as it stands now, so the key is fetched before
    // the refresh replaces them.
    DeletePreciseNavFile(*manager_.ProjectDatabase(), Query->KeyAt(record));
    RefreshClick();
}

void TQVX_PreciseNavForm::btDeleteClockClick() {
    const int record = ClockGrid->CurrentRecord();
    if (record < 0) return;
    // The key must come from ClockQuery, the model behind ClockGrid: the two queries number their
    // rows independently.
    DeletePreciseClockFile(*manager_.ProjectDatabase(), ClockQuery->KeyAt(record));
    RefreshClick();
}

void TQVX_PreciseNavForm::btDeleteAllClick() {
    DeleteAllPreciseNav(*manager_.ProjectDatabase());
    // Rereads the database rather than just emptying the grid, so what is shown is what is really
    // left.
    RefreshClick();
}

}  // namespace qvx
