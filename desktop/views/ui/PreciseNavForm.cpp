#include "PreciseNavForm.h"

#include "CustomVantorDBGrid.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"
#include "shell/RecordsetGridModel.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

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
    for (auto [name, caption, handler] : {std::tuple{"btDelete", "Delete", &TQVX_PreciseNavForm::btDeleteClick},
                                          std::tuple{"btDeleteAll", "Delete all", &TQVX_PreciseNavForm::btDeleteAllClick},
                                          std::tuple{"Refresh", "Refresh", &TQVX_PreciseNavForm::RefreshClick}}) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    RefreshClick();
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
    const struct {
        const char* field;
        const char* title;
    } titles[] = {{"DataUsed", "Data used"}, {"CoordSystem", "Coordinate System"}, {"OrbitType", "Orbit Type"},
                  {"Agency", "Agency"},      {"Beg", "Begining"},                {"End", "End"},
                  {"Interval", "Interval"},  {"NumEpochs", "Number of Epochs"}, {"Fmt", "Fmt"},
                  {"NumSat", "Number of Satellites"}, {"TimeSystem", "Time System"}, {"BasePos", "Base Position"},
                  {"BaseClock", "Base Clock"}};
    if (TGridField* id = Query->FindField("HeaderID")) id->Visible = false;
    for (const auto& t : titles)
        if (TGridField* f = Query->FindField(t.field)) f->DisplayLabel = t.title;
    Query->FieldsChanged();
    Grid->SetDataSet(Query.get());
}

void TQVX_PreciseNavForm::btDeleteClick() {
    const int record = Grid->CurrentRecord();
    if (record < 0) return;
    manager_.ProjectDatabase()->ExecuteBound("DELETE FROM PreciseNav_Header WHERE HeaderID = ?", {Query->KeyAt(record)});
    RefreshClick();
}

void TQVX_PreciseNavForm::btDeleteAllClick() {
    manager_.ProjectDatabase()->Execute("DELETE * FROM PreciseNav_Header");
    RefreshClick();
}

}  // namespace qvx
