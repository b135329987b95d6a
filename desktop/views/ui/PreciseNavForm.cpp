#include "PreciseNavForm.h"

#include "CustomVantorDBGrid.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"
#include "shell/RecordsetGridModel.h"
#include "views/ViewCommands.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScreen>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qvx {

namespace {

// The begin and end columns are the stored times in the project's time mode.
constexpr const char* kQuery =
    "SELECT HeaderID, DataUsed, CoordSystem, OrbitType, Agency, GPSTimeBeg AS Beg, GPSTimeEnd AS [End], Interval, "
    "NumEpochs, Fmt, NumSat, TimeSystem, BasePos, BaseClock FROM PreciseNav_Header";

}  // namespace

TQVX_PreciseNavForm::TQVX_PreciseNavForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent), Query(std::make_unique<TRecordsetGridModel>()), manager_(manager) {
    setObjectName("QVX_PreciseNavForm");
    setWindowTitle("Precise ephemeris viewer");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    Grid = new TCustomVantorDBGrid(this);
    Grid->setObjectName("DBGrid1");
    Grid->GridReadOnly = true;
    Grid->KeyFieldName = "HeaderID";
    Grid->OnGetCellText = [this](TCustomVantorDBGrid*, const TGridField& field, int record, TFieldAlignment&, std::string& text) {
        if (field.FieldName != "Beg" && field.FieldName != "End") return;
        const dao::Variant v = Query->Value(record, Query->FieldIndex(field.FieldName));
        const int mode = manager_.Properties() ? manager_.Properties()->TimeMode : 0;
        text = v.IsNull() ? std::string() : TQVX_Scenario::FormatTime(mode, "", true, static_cast<int64_t>(v.AsDouble() * 10000.0));
    };
    layout->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    for (const auto& button : {std::tuple{"btDelete", "Delete", &TQVX_PreciseNavForm::btDeleteClick},
                               std::tuple{"btDeleteAll", "Delete all", &TQVX_PreciseNavForm::btDeleteAllClick},
                               std::tuple{"Refresh", "Refresh", &TQVX_PreciseNavForm::RefreshClick}}) {
        auto* b = new QPushButton(std::get<1>(button), this);
        b->setObjectName(std::get<0>(button));
        // a plain copy, not a structured binding: clang 14 cannot capture those
        const auto handler = std::get<2>(button);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    RefreshClick();
    // Opens wide enough for every column, up to most of the screen.
    const int wanted = Grid->horizontalHeader()->length() + Grid->verticalHeader()->width() + 2 * Grid->frameWidth() +
                       layout->contentsMargins().left() + layout->contentsMargins().right() + 4;
    const int available = screen() ? screen()->availableGeometry().width() * 9 / 10 : wanted;
    resize(std::min(wanted, available), std::max(sizeHint().height(), 260));
    FormCreated();
}

TQVX_PreciseNavForm::~TQVX_PreciseNavForm() { Grid->SetDataSet(nullptr); }

TQVX_PreciseNavForm* TQVX_PreciseNavForm::ShowPreciseNavViewer(TQVX_ProcessManager& manager, QWidget* owner) {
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
    Grid->SetDataSet(nullptr);
    if (!manager_.ProjectDatabase()) return;
    Query->Open(*manager_.ProjectDatabase(), kQuery, "HeaderID");
    // Widths in characters; a column is never narrower than its title.
    const struct {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"DataUsed", "Data used", 9},          {"CoordSystem", "Coordinate System", 9},
                   {"OrbitType", "Orbit Type", 10},       {"Agency", "Agency", 7},
                   {"Beg", "Begining", 26},               {"End", "End", 24},
                   {"Interval", "Interval", 8},           {"NumEpochs", "Number of Epochs", 8},
                   {"Fmt", "Fmt", 4},                     {"NumSat", "Number of Satellites", 8},
                   {"TimeSystem", "Time System", 8},      {"BasePos", "Base Position", 7},
                   {"BaseClock", "Base Clock", 9}};
    if (TGridField* id = Query->FindField("HeaderID")) id->Visible = false;
    for (const auto& c : columns)
        if (TGridField* f = Query->FindField(c.field)) {
            f->DisplayLabel = c.title;
            f->DisplayWidth = c.width;
        }
    Query->FieldsChanged();
    Grid->SetDataSet(Query.get());
    const QFontMetrics text(Grid->font()), title(Grid->horizontalHeader()->font());
    for (int column = 0; column < Query->columnCount(); ++column) {
        if (Grid->isColumnHidden(column)) continue;
        const QString caption = Query->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        for (const auto& c : columns)
            if (caption == QLatin1String(c.title)) {
                const int width = std::max(c.width * text.averageCharWidth(), title.horizontalAdvance(caption)) + 12;
                Grid->setColumnWidth(column, width);
            }
    }
}

void TQVX_PreciseNavForm::btDeleteClick() {
    const int record = Grid->CurrentRecord();
    if (record < 0) return;
    DeletePreciseNavFile(*manager_.ProjectDatabase(), Query->KeyAt(record));
    RefreshClick();
}

void TQVX_PreciseNavForm::btDeleteAllClick() {
    DeleteAllPreciseNav(*manager_.ProjectDatabase());
    RefreshClick();
}

}  // namespace qvx
