// Events are the receiver's time marks (camera shutter pulses of an aerial survey) with the camera's attitude
// (drift, pitch, roll, azimuth in degrees); processing interpolates each mark's position on a trajectory: the
// receiver's own navigation, a kinematic adjustment or one vector solution.
// The events window: the tree of files, solutions and their events, the
// grids of events and processed events, and its commands.
#include "EventForms.h"

#include "EventFormParts.h"
#include "FormHelpers.h"

#include "TablePropertiesForm.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"
#include "gnss/EventFiles.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/CameraEvents.h"
#include "project/EventsProcess.h"
#include "project/MapServices.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "shell/FieldsVisibilityManager.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace qvx {

using namespace formhelpers;
using namespace eventforms;

namespace {

struct ViewManagers {
    std::unique_ptr<TXNV_FieldsVisibilityManager> events, processed;
};

// Column layouts of the two views (events, processed events), one pair per open window.
std::map<const TQVX_EventForm*, ViewManagers>& Managers() {
    static std::map<const TQVX_EventForm*, ViewManagers> m;
    return m;
}

}  // namespace

TQVX_EventForm::TQVX_EventForm(TXNV_Database* projectDatabase, TXNV_Database* paramDatabase, TQVX_ProjectProperties* properties,
                               QWidget* parent)
    : TQVX_MLang_Form(parent), project_(projectDatabase), param_(paramDatabase), properties_(properties) {
    setObjectName("QVX_EventForm");
    setWindowTitle("Events");
    auto* outer = new QHBoxLayout(this);
    auto* split = Named(new QSplitter(this), "Splitter1");
    outer->addWidget(split);

    auto* left = Named(new QWidget, "pnTree");
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    tvFiles = Named(new QTreeWidget, "tvFiles");
    tvFiles->setHeaderHidden(true);
    ll->addWidget(tvFiles, 2);
    BuildFilePages();
    ll->addWidget(pcPages, 3);
    split->addWidget(left);

    EventsQuery = new TRecordsetGridModel(this);
    EventsDBGrid = Named(new TTntDBGrid, "EventsDBGrid");
    EventsDBGrid->KeyFieldName = "EventID";
    EventsDBGrid->MultiSelect = true;
    EventsDBGrid->SetDataSet(EventsQuery);
    split->addWidget(EventsDBGrid);
    split->setStretchFactor(1, 1);

    BuildMenus();
    // Selected rows mark their events on the map's layer of the view.
    EventsDBGrid->OnSelectionChanged = [this](TCustomVantorDBGrid*) {
        // A selection that came from the map is not sent back to it.
        if (followingMap_ || !MapHooks.Ready()) return;
        const std::string layer = MapLayerName();
        if (!layer.empty() && MapHooks.Has(layer)) MapHooks.Select(layer, SelectedIDs(), false);
    };
    EventsDBGrid->OnGetCellText = [this](TCustomVantorDBGrid*, const TGridField& field, int record, TFieldAlignment& alignment,
                                         std::string& text) { EventCellText(field, record, alignment, text); };

    InstallChoosers();

    auto& m = Managers()[this];
    if (param_) {
        // The column layout of each view is kept in the parameter database under its own name.
        m.events = std::make_unique<TXNV_FieldsVisibilityManager>(0, "Events", param_);
        m.processed = std::make_unique<TXNV_FieldsVisibilityManager>(0, "ProcessedEvents", param_);
    }
    FormCreated();
    BuildTree();
}

void TQVX_EventForm::BuildFilePages() {
    pcPages = Named(new QTabWidget, "pcPages");
    auto* tsProperties = Named(new QWidget, "tsProperties");
    auto* pl = new QFormLayout(tsProperties);
    pl->addRow("File name", edFileName = ReadOnlyEdit("edFileName"));
    auto* rasterRow = new QHBoxLayout;
    rasterRow->addWidget(edRasterPath = ReadOnlyEdit("edRasterPath"));
    rasterRow->addWidget(btnRasterPath = Named(new QPushButton("..."), "btnRasterPath"));
    pl->addRow("Raster path", rasterRow);
    Props = new TQVX_EventPropsForm(param_, 0, tsProperties);
    pl->addRow(Props);
    pcPages->addTab(tsProperties, "Properties");
    // The report page works on the trajectory chosen in the tree; "Go" runs it.
    auto* tsReport = Named(new QWidget, "tsReport");
    auto* rl = new QVBoxLayout(tsReport);
    ReportPage = Named(new QWidget, "pnReportPage");
    new QVBoxLayout(ReportPage);
    rl->addWidget(ReportPage, 1);
    btnGo = Named(new QPushButton("Go"), "btnGo");
    btnGo->setEnabled(false);
    connect(btnGo, &QPushButton::clicked, this, [this] { GoClick(); });
    auto* go = new QHBoxLayout;
    go->addStretch();
    go->addWidget(btnGo);
    go->addStretch();
    rl->addLayout(go);
    pcPages->addTab(tsReport, "Report");
}

void TQVX_EventForm::BuildMenus() {
    pmImport = Named(new QMenu(this), "pmImport");
    pmEvents = Named(new QMenu(this), "pmEvents");
    auto action = [this](QMenu* m, QAction*& a, const char* name, const char* text, std::function<void()> f) {
        a = m->addAction(text);
        a->setObjectName(name);
        if (f) connect(a, &QAction::triggered, this, std::move(f));
    };
    action(pmImport, miImport, "miImport", "Import", [this] { ImportClick(); });
    action(pmImport, miExport, "miExport", "Export", [this] { ExportClick(); });
    // "Restore" rebuilds the tree from the project and goes back to the same file.
    action(pmImport, miRestore, "miRestore", "Restore", [this] {
        const int32_t f = CurrentFileID();
        BuildTree();
        SelectFile(f);
    });
    action(pmImport, miDelete, "miDelete", "Delete", [this] { DeleteClick(); });
    action(pmImport, miProcess, "miProcess", "Process", [this] { ProcessClick(); });
    action(pmImport, miAdjustmentProps, "miAdjustmentProps", "Adjustment properties", [this] {
        if (ShowKinematicAdjustmentProps) ShowKinematicAdjustmentProps();
    });
    action(pmImport, miShowOnMap, "miShowOnMap", "Show on map", [this] { ShowOnMapClick(); });
    action(pmImport, miRemoveFromMap, "miRemoveFromMap", "Remove from map", [this] { RemoveFromMapClick(); });
    action(pmEvents, miUpdate, "miUpdate", "Update selected records", [this] { UpdateClick(); });
    action(pmEvents, miZoomToSelection, "miZoomToSelection", "Zoom to selection", [this] { ZoomToSelectionClick(); });
    action(pmEvents, miDeleteSelection, "miDeleteSelection", "Delete selection", [this] { DeleteSelectionClick(); });
    action(pmEvents, miRegisterRaster, "miRegisterRaster", "Register raster", [this] { RegisterRasterClick(); });
    action(pmEvents, miTableProps, "miTableProps", "Table view properties", [this] {
        auto& m = Managers()[this];
        auto& manager = processedView_ ? m.processed : m.events;
        if (!manager) return;
        TXNV_TablePropertiesForm f(this, *manager);
        if (f.exec() == QDialog::Accepted) RefreshView();
    });
    tvFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        EnableCommands();
        pmImport->popup(tvFiles->viewport()->mapToGlobal(p));
    });
    EventsDBGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(EventsDBGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        EnableCommands();
        pmEvents->popup(EventsDBGrid->viewport()->mapToGlobal(p));
    });
    connect(tvFiles, &QTreeWidget::currentItemChanged, this, [this] { NodeChanged(); });
}

void TQVX_EventForm::EventCellText(const TGridField& field, int record, TFieldAlignment& alignment, std::string& text) {
    if (field.FieldName == "IsOK") {
        // Processed or not, as a centred mark.
        alignment = TFieldAlignment::Center;
        // A check mark for events that got a position from the trajectory, a dash for the rest.
        text = EventsQuery->Value(record, EventsQuery->FieldIndex("IsOK")).AsDouble() != 0 ? "\u2714" : "\u2013";
        return;
    }
    if (field.FieldName == "GPSTime") {
        const dao::Variant v = EventsQuery->Value(record, EventsQuery->FieldIndex("GPSTime"));
        if (v.IsNull()) return;
        // GPS times are stored in 0.1 ms units, as a currency (exact) or a double of seconds × 1e4.
        const gnss::models::GpsTime t =
            v.kind() == dao::Variant::Kind::Currency ? v.AsCurrency().ticks : std::llround(v.AsDouble() * 10000);
        text = TQVX_Scenario::FormatTime(properties_ ? properties_->TimeMode : 0, nullptr, false, t);
        return;
    }
    if (!processedView_ || (field.FieldName != "X" && field.FieldName != "Y" && field.FieldName != "Z")) return;
    const double x = EventsQuery->Value(record, EventsQuery->FieldIndex("X")).AsDouble();
    const double y = EventsQuery->Value(record, EventsQuery->FieldIndex("Y")).AsDouble();
    const double z = EventsQuery->Value(record, EventsQuery->FieldIndex("Z")).AsDouble();
    alignment = TFieldAlignment::Right;
    // Unprocessed events keep X = Y = Z = 0: an empty cell rather than the Earth's centre.
    if (x == 0 && y == 0 && z == 0) {
        text.clear();
        return;
    }
    TQVX_GeographicWGS84 wgs;
    const TQVX_DisplayCoordSys& cs = properties_ ? static_cast<const TQVX_DisplayCoordSys&>(properties_->DisplaySystem)
                                                 : static_cast<const TQVX_DisplayCoordSys&>(wgs);
    // Processed positions are ECEF metres; they are shown in the project's display system.
    const Vec3 c = cs.FromXYZ(x, y, z);
    const bool geo = cs.Kind() == 'G';
    if (field.FieldName == "Z") text = FormatFloatPattern("0.0000", c[2]);
    // A geographic display shows longitude in the X column and latitude in Y, to 1e-9° (about 0.1 mm); heights and grid
    // values to 0.1 mm.
    else if (geo)
        text = FormatFloatPattern("0.000000000", field.FieldName == "X" ? c[1] : c[0]);
    else
        text = FormatFloatPattern("0.0000", field.FieldName == "X" ? c[0] : c[1]);
}

void TQVX_EventForm::InstallChoosers() {
    SelectOpenFileName = [this](const std::string& filter) {
        return S(QFileDialog::getOpenFileName(this, QString(), Q(ImportFolder()), QtFilter(filter)));
    };
    SelectSaveFileName = [this](const std::string& filter) {
        return S(QFileDialog::getSaveFileName(this, QString(), Q(ImportFolder()), QtFilter(filter)));
    };
    RunValuesDialog = [](TQVX_EventValuesForm& d) { return d.exec() == QDialog::Accepted; };
    ShowRasterWindow = [](TQVX_RegThreadForm& w) {
        w.show();
        // The registration window starts by asking for the first raster file.
        w.btnNoClick();
    };
    connect(btnRasterPath, &QPushButton::clicked, this, [this] {
        if (!header_) return;
        const QString dir = QFileDialog::getExistingDirectory(this, "Select folder for import files", Q(ImportFolder()));
        if (dir.isEmpty()) return;
        header_->RastersPath = S(dir);
        // The raster folder is stored with the file's event header at once.
        header_->UpdateRow();
        edRasterPath->setText(dir);
        ImportFolder() = S(dir);
    });
}
TQVX_EventForm::~TQVX_EventForm() { Managers().erase(this); }

void TQVX_EventForm::closeEvent(QCloseEvent* e) {
    // The header's edited properties are stored before the window goes.
    Props->LeaveHeader();
    auto& m = Managers()[this];
    auto& manager = processedView_ ? m.processed : m.events;
    if (manager && EventsQuery->Active()) {
        manager->ReadFromDataSetWithWidths(*EventsQuery, [this](std::string_view name) -> std::optional<int> {
            const int f = EventsQuery->FieldIndex(name);
            const int c = f >= 0 ? EventsQuery->ColumnOfField(f) : -1;
            if (c < 0) return std::nullopt;
            return EventsDBGrid->columnWidth(c);
        });
        manager->Save();
    }
    TQVX_MLang_Form::closeEvent(e);
}

void TQVX_EventForm::WndProc(const platform::WindowMessage& message) {
    // Project data changed elsewhere: rebuild the tree and come back to the same file, trajectory or solution.
    if (message.id == kMsgFieldDataChanged) {
        const int32_t f = CurrentFileID();
        const int level = Level();
        const int32_t s = solutionID_;
        BuildTree();
        Reselect(f, level, s);
        return;
    }
    TQVX_MLang_Form::WndProc(message);
}

void TQVX_EventForm::BuildTree() {
    const QSignalBlocker b(tvFiles);
    tvFiles->clear();
    auto* root = new QTreeWidgetItem(tvFiles, {Q(GetStr(201))});
    if (!project_) return;
    TQVX_ProcessManager* manager = TQVX_ProcessManager::Current();
    std::map<int64_t, QTreeWidgetItem*> days;
    try {
        auto rs = project_->OpenRecordsetFmt(
            "SELECT F.*, EH.FileID AS EventFileID FROM [RinexFiles] F LEFT JOIN [EventsHeader] EH ON F.FileID = "
            // Files that hold at least one record set other than static (RecType 0), grouped by observation day.
            "EH.FileID \rWHERE F.FileID IN (SELECT DISTINCT FileID FROM [Recordset] WHERE RecType <> %d)",
            0);
        for (; !rs->Eof(); rs->MoveNext()) {
            const int32_t fileID = rs->GetInteger("FileID");
            const gnss::models::GpsTime beg = rs->GetInt64("GPSTimeBeg");
            const int64_t day = beg / gnss::models::kTicksPerDay;
            QTreeWidgetItem*& dayNode = days[day];
            if (!dayNode) {
                const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(beg);
                dayNode = new QTreeWidgetItem(root, {QString::asprintf("%04d-%02d-%02d", c.year, c.month, c.day)});
                dayNode->setData(0, Qt::UserRole, static_cast<qlonglong>(day));
            }
            const std::string name = std::filesystem::path(rs->GetString("FileName")).filename().string();
            auto* file = new QTreeWidgetItem(dayNode, {Q(name)});
            const bool hasHeader = !rs->GetValue("EventFileID").IsNull();
            file->setData(0, kFileRole, fileID);
            file->setData(0, kHeaderRole, hasHeader);
            // The manager's list of event headers holds the files with events.
            bool listed = hasHeader;
            if (manager) {
                listed = false;
                for (int i = 0; i < manager->EventHeaders().Count(); ++i)
                    if (auto* h = dynamic_cast<TQVX_EventsHeader*>(manager->EventHeaders().Items(i)))
                        listed = listed || h->FileID == fileID;
            }
            if (!listed) continue;
            // Level 3 under a file: the navigation solution (-1), vectors with their solutions at level 4 (solution ids),
            // and kinematic adjustments (-2).
            auto* nav = new QTreeWidgetItem(file, {Q(GetStr(152))});
            nav->setData(0, kFileRole, fileID);
            nav->setData(0, kSolutionRole, -1);
            if (!manager) continue;
            // Vectors whose rover (second record set) was recorded in this file; each solution is a trajectory.
            for (int i = 0; i < manager->Vectors().Count(); ++i) {
                auto* v = dynamic_cast<TQVX_Vector*>(manager->Vectors().Items(i));
                if (!v || !v->Rec2 || v->Rec2->FileID != fileID || v->Solutions.empty()) continue;
                auto* vn = new QTreeWidgetItem(file, {Q(v->GetName())});
                vn->setData(0, kFileRole, fileID);
                vn->setData(0, kSolutionRole, 0);
                int number = 1;
                for (TQVX_Solution* s : v->Solutions) {
                    auto* sn = new QTreeWidgetItem(vn, {Q(GetStr(205) + " " + std::to_string(number++))});
                    sn->setData(0, kFileRole, fileID);
                    sn->setData(0, kSolutionRole, s->ID);
                    sn->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(s)));
                }
            }
            // The kinematic adjustments of rovers recorded in this file.
            for (int i = 0; i < manager->Triangles().Count(); ++i) {
                auto* t = dynamic_cast<TQVX_Triangle*>(manager->Triangles().Items(i));
                const TQVX_Feature* rover = t ? manager->Recordsets().FindByID(t->RoverRecID) : nullptr;
                const auto* r = dynamic_cast<const TQVX_Recordset*>(rover);
                if (!r || r->FileID != fileID) continue;
                auto* an = new QTreeWidgetItem(file, {Q(t->GetName())});
                an->setData(0, kFileRole, fileID);
                an->setData(0, kSolutionRole, -2);
                an->setData(0, kObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(t)));
            }
        }
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    for (auto& [day, node] : days) node->sortChildren(0, Qt::AscendingOrder);
    tvFiles->expandAll();
}

// Tree levels: 0 root, 1 day, 2 file, 3 navigation/vector/adjustment, 4 solution.
int TQVX_EventForm::Level() const {
    int level = -1;
    for (auto* i = tvFiles->currentItem(); i; i = i->parent()) ++level;
    return level;
}

int32_t TQVX_EventForm::CurrentFileID() const {
    auto* i = tvFiles->currentItem();
    return i && Level() >= 2 ? i->data(0, kFileRole).toInt() : 0;
}

TQVX_Solution* TQVX_EventForm::CurrentSolution() const {
    auto* i = tvFiles->currentItem();
    if (!i || Level() != 4) return nullptr;
    return reinterpret_cast<TQVX_Solution*>(i->data(0, kObjectRole).value<quintptr>());
}

QTreeWidgetItem* TQVX_EventForm::FileNode(int32_t fileID) const {
    QTreeWidgetItemIterator it(tvFiles);
    for (; *it; ++it) {
        int level = -1;
        for (auto* p = *it; p; p = p->parent()) ++level;
        if (level == 2 && (*it)->data(0, kFileRole).toInt() == fileID) return *it;
    }
    return nullptr;
}

bool TQVX_EventForm::SelectFile(int32_t fileID) {
    QTreeWidgetItem* n = FileNode(fileID);
    if (n) tvFiles->setCurrentItem(n);
    return n != nullptr;
}

bool TQVX_EventForm::SelectNavigation(int32_t fileID) {
    QTreeWidgetItem* n = FileNode(fileID);
    if (!n || n->childCount() == 0) return false;
    tvFiles->setCurrentItem(n->child(0));
    return true;
}

bool TQVX_EventForm::SelectSolution(int32_t fileID, int32_t solutionID) {
    QTreeWidgetItem* n = FileNode(fileID);
    if (!n) return false;
    for (int i = 0; i < n->childCount(); ++i)
        for (int j = 0; j < n->child(i)->childCount(); ++j)
            if (n->child(i)->child(j)->data(0, kSolutionRole).toInt() == solutionID) {
                tvFiles->setCurrentItem(n->child(i)->child(j));
                return true;
            }
    return false;
}

bool TQVX_EventForm::SelectAdjustment(int32_t fileID) {
    QTreeWidgetItem* n = FileNode(fileID);
    if (!n) return false;
    for (int i = 0; i < n->childCount(); ++i)
        if (n->child(i)->data(0, kSolutionRole).toInt() == -2) {
            tvFiles->setCurrentItem(n->child(i));
            return true;
        }
    return false;
}

void TQVX_EventForm::Reselect(int32_t fileID, int level, int32_t solutionID) {
    if (level == 3 && solutionID == -1 && SelectNavigation(fileID)) return;
    if (level == 3 && solutionID == -2 && SelectAdjustment(fileID)) return;
    if (level == 4 && SelectSolution(fileID, solutionID)) return;
    SelectFile(fileID);
}

void TQVX_EventForm::NodeChanged() {
    Props->LeaveHeader();
    const int level = Level();
    const int32_t fileID = CurrentFileID();
    auto* item = tvFiles->currentItem();
    header_.reset();
    if (level >= 2 && item) {
        QTreeWidgetItem* file = item;
        // Up to the file node (level 2), which knows whether the file has an event header.
        while (file->parent() && file->parent()->parent() && file->parent()->parent()->parent()) file = file->parent();
        if (file->data(0, kHeaderRole).toBool()) {
            header_ = std::make_unique<TQVX_EventsHeader>(project_, param_);
            header_->FileID = fileID;
            header_->Reload();
        }
    }
    edFileName->setText(header_ ? Q(header_->FileName) : QString());
    edRasterPath->setText(header_ ? Q(header_->RastersPath) : QString());
    edFileName->setEnabled(header_ != nullptr);
    edRasterPath->setEnabled(header_ != nullptr);
    btnRasterPath->setEnabled(header_ != nullptr);
    Props->ShowHeader(header_.get());
    solutionID_ = 0;
    // A file shows its raw events; a trajectory shows the events as processed on it.
    if (level == 2 && header_)
        OpenEventsView(fileID);
    else if (level == 3 && item->data(0, kSolutionRole).toInt() < 0)
        OpenProcessedView(fileID, item->data(0, kSolutionRole).toInt());
    else if (level == 4)
        OpenProcessedView(fileID, item->data(0, kSolutionRole).toInt());
    else {
        EventsQuery->Close();
        processedView_ = false;
    }
    EnableCommands();
}

void TQVX_EventForm::OpenEventsView(int32_t fileID) {
    processedView_ = false;
    try {
        EventsQuery->Open(*project_,
                          FormatSQL("SELECT E.EventID, E.FileID, E.GPSTime, E.EventName, E.Drift, E.Pitch, E.Roll, "
                                    "E.Processed, E.RasterFileName, E.Azimuth FROM [Events] E INNER JOIN [EventsHeader] "
                                    "EH ON E.FileID = EH.FileID WHERE E.FileID = %d ORDER BY E.EventID",
                                    fileID),
                          "EventID");
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return;
    }
    CaptionColumns();
}

void TQVX_EventForm::OpenProcessedView(int32_t fileID, int32_t solutionID) {
    processedView_ = true;
    solutionID_ = solutionID;
    try {
        EventsQuery->Open(
            *project_,
            // Every event of the file, with its processed values for this trajectory when it has them; a processed
            // event's time is the file's start plus its offset.
            FormatSQL("SELECT E.EventID, IIf (IsNull (PE.EventID), E.GPSTime, EH.GPSTimeBeg + PE.EventTime) AS GPSTime, "
                      "E.EventName, IIf (IsNull (PE.EventID), 0, 1) AS IsOK, PE.X, PE.Y, PE.Z, PE.DX, PE.DY, PE.DZ, "
                      "PE.Azimuth, PE.RMS, PE.fixed, PE.FeatureID, PE.SolutionID FROM ([Events] E LEFT JOIN (SELECT * "
                      "FROM [ProcessedEvents] WHERE SolutionID = %d) AS PE ON E.EventID = PE.EventID) INNER JOIN "
                      "[EventsHeader] EH ON E.FileID = EH.FileID WHERE E.FileID = %d ORDER BY E.EventID",
                      solutionID, fileID),
            "EventID");
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
        return;
    }
    CaptionColumns();
}

void TQVX_EventForm::CaptionColumns() {
    auto& m = Managers()[this];
    auto& manager = processedView_ ? m.processed : m.events;
    if (manager && manager->Loaded() && manager->Count() > 0) manager->ApplyToDataSet(*EventsQuery);
    const bool geo = !properties_ || properties_->DisplaySystem.Kind() == 'G';
    const std::pair<const char*, int> captions[] = {
        // Column captions by UI text; X and Y are named longitude/latitude (110, 109) or easting/northing (265, 267)
        // after the display system.
        {"Drift", 282},  {"Pitch", 283},         {"Roll", 284},          {"Azimuth", 433}, {"EventName", 302},
        {"GPSTime", 75}, {"X", geo ? 110 : 265}, {"Y", geo ? 109 : 267}, {"Z", 108},       {"RMS", 227}};
    for (int i = 0; i < EventsQuery->FieldCount(); ++i) {
        TGridField& f = EventsQuery->Field(i);
        // Only the event's name and its raster file are typed in the grid; the rest comes from the file or processing.
        f.ReadOnly = f.FieldName != "RasterFileName" && f.FieldName != "EventName";
        if (f.FieldName == "IsOK") f.Alignment = TFieldAlignment::Center;
        if (f.FieldName == "EventID" || f.FieldName == "FileID") f.Visible = false;
    }
    for (const auto& [name, text] : captions)
        if (TGridField* f = EventsQuery->FindField(name)) {
            f->DisplayLabel = GetStr(text);
            f->Tag = 1;
        }
    EventsQuery->FieldsChanged();
}

void TQVX_EventForm::RefreshView() {
    if (EventsQuery->Active()) EventsQuery->Refresh();
}

std::vector<int32_t> TQVX_EventForm::SelectedIDs() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < EventsDBGrid->SelectedIDCount(); ++i) ids.push_back(EventsDBGrid->SelectedID(i));
    return ids;
}

void TQVX_EventForm::EnableCommands() {
    const int level = Level();
    const bool file = level == 2;
    const bool hasEvents = header_ != nullptr;
    miImport->setVisible(file);
    miExport->setVisible(file);
    miExport->setEnabled(hasEvents);
    miDelete->setEnabled(hasEvents);
    const bool adjustment = level == 3 && solutionID_ == -2;
    miProcess->setVisible((level == 3 && solutionID_ == -1) || level == 4 || adjustment);
    // An adjustment serves as a trajectory once it has adjusted epochs.
    miProcess->setEnabled(!adjustment || (header_ && AdjustedEpochCount(header_->FileID) > 0));
    miAdjustmentProps->setVisible(adjustment);
    miAdjustmentProps->setEnabled(adjustment && static_cast<bool>(ShowKinematicAdjustmentProps));
    // The map's event layers: a navigation, adjustment or solution view.
    const bool mapNode = (level == 4 || (level == 3 && solutionID_ < 0)) && header_;
    const std::string layer = mapNode ? MapLayerName() : std::string();
    miShowOnMap->setVisible(mapNode);
    miRemoveFromMap->setVisible(mapNode);
    miShowOnMap->setEnabled(mapNode && MapHooks.Ready() && processedView_ && EventsQuery->RecordCount() > 0);
    miRemoveFromMap->setEnabled(mapNode && MapHooks.Ready() && MapHooks.Has(layer));
    const bool selected = EventsDBGrid->SelectedIDCount() > 0;
    miZoomToSelection->setEnabled(mapNode && MapHooks.Ready() && processedView_ && selected);
    miUpdate->setEnabled(!processedView_ && file && selected);
    miDeleteSelection->setVisible(!processedView_);
    miDeleteSelection->setEnabled(!processedView_ && file && selected);
    miRegisterRaster->setEnabled(processedView_ && EventsQuery->RecordCount() > 0);
    // A trajectory chosen: the navigation positions, an adjustment or a solution.
    btnGo->setEnabled((level == 3 || level == 4) && header_ && solutionID_ != 0 && static_cast<bool>(ReportCommand));
}

std::string TQVX_EventForm::MapLayerName() const {
    const QTreeWidgetItem* item = tvFiles->currentItem();
    if (!processedView_ || !header_ || !item || (Level() != 3 && Level() != 4)) return {};
    std::string caption = S(item->text(0));
    if (Level() == 4 && item->parent()) caption = S(item->parent()->text(0)) + " " + caption;
    // One map layer per file and trajectory, named after both, so that showing it again replaces it.
    return "Events " + std::filesystem::path(header_->FileName).filename().string() + " " + caption;
}

std::vector<REventMapPoint> TQVX_EventForm::MapPoints() const {
    std::vector<REventMapPoint> points;
    if (!processedView_ || !EventsQuery->Active()) return points;
    const int id = EventsQuery->FieldIndex("EventID"), name = EventsQuery->FieldIndex("EventName"),
              fx = EventsQuery->FieldIndex("X"), fy = EventsQuery->FieldIndex("Y"), fz = EventsQuery->FieldIndex("Z");
    for (int r = 0; r < EventsQuery->RecordCount(); ++r) {
        const dao::Variant x = EventsQuery->Value(r, fx), y = EventsQuery->Value(r, fy), z = EventsQuery->Value(r, fz);
        if (x.IsNull() || y.IsNull() || z.IsNull()) continue;
        // Events without a position keep X = Y = Z = 0 (the grid leaves them empty).
        if (x.AsDouble() == 0 && y.AsDouble() == 0 && z.AsDouble() == 0) continue;
        // The map takes WGS 84 latitude and longitude in degrees.
        const BLH g = XYZToBLHRec({x.AsDouble(), y.AsDouble(), z.AsDouble()});
        const dao::Variant n = EventsQuery->Value(r, name);
        points.push_back({static_cast<int32_t>(EventsQuery->Value(r, id).AsDouble()), n.IsNull() ? std::string() : n.AsString(),
                          g.lat, g.lon});
    }
    return points;
}

void TQVX_EventForm::ShowOnMapClick() {
    const std::string layer = MapLayerName();
    if (layer.empty() || !MapHooks.Ready()) return;
    const std::vector<REventMapPoint> points = MapPoints();
    if (points.empty()) {
        MessageBoxFmt("%s", {"The events of this view have no positions: process them first."}, MsgDlgType::Information,
                      {MsgDlgBtn::OK});
        return;
    }
    MapHooks.Show(layer, points);
    MapHooks.Select(layer, SelectedIDs(), false);
    EnableCommands();
}

void TQVX_EventForm::RemoveFromMapClick() {
    const std::string layer = MapLayerName();
    if (layer.empty() || !MapHooks.Ready() || !MapHooks.Has(layer)) return;
    MapHooks.Remove(layer);
    EnableCommands();
}

void TQVX_EventForm::ZoomToSelectionClick() {
    const std::string layer = MapLayerName();
    if (layer.empty() || !MapHooks.Ready() || EventsDBGrid->SelectedIDCount() == 0) return;
    if (!MapHooks.Has(layer)) {
        const std::vector<REventMapPoint> points = MapPoints();
        if (points.empty()) return;
        MapHooks.Show(layer, points);
    }
    // true: the map zooms to the selected events.
    MapHooks.Select(layer, SelectedIDs(), true);
    EnableCommands();
}

void TQVX_EventForm::MapSelectionChanged(const std::string& layer, const std::vector<int32_t>& ids) {
    if (layer != MapLayerName() || !EventsQuery->Active()) return;
    followingMap_ = true;
    EventsDBGrid->ClearSelectedIDs();
    int first = -1;
    for (int32_t id : ids) {
        const int r = EventsQuery->RecordOfKey(id);
        if (r < 0) continue;
        EventsDBGrid->SelectedIDs.Add(id);
        if (first < 0 || r < first) first = r;
    }
    // The grid scrolls to the first selected event in table order.
    if (first >= 0) EventsDBGrid->MoveToRecord(first);
    EventsDBGrid->viewport()->update();
    followingMap_ = false;
}

void TQVX_EventForm::GoClick() {
    // No event file header: nothing happens.
    if (!header_ || (Level() != 3 && Level() != 4) || solutionID_ == 0 || !ReportCommand) return;
    try {
        ReportCommand(*header_, solutionID_);
    } catch (const std::exception& e) {
        MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
}

void TQVX_EventForm::ImportClick() {
    if (Level() != 2) return;
    const int32_t fileID = CurrentFileID();
    const std::string name = SelectOpenFileName ? SelectOpenFileName(kEventFilter) : std::string();
    if (name.empty() || !std::filesystem::exists(name)) return;
    ImportFolder() = Folder(name);
    Props->LeaveHeader();
    try {
        if (!ImportEventFile(*project_, param_, name, fileID).imported) return;
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    CameraDataChanged(fileID);
}

void TQVX_EventForm::ExportClick() {
    if (Level() != 2 || !header_) return;
    std::string name = SelectSaveFileName ? SelectSaveFileName(kXAFilter) : std::string();
    if (name.empty()) return;
    if (std::filesystem::path(name).extension().empty()) name += ".dat";
    try {
        TQVX_XA_Events_writer w(name, project_);
        w.FileID = header_->FileID;
        w.WriteXAEvents();
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
}

void TQVX_EventForm::DeleteClick() {
    if (!header_) return;
    const int32_t fileID = header_->FileID;
    Props->ShowHeader(nullptr);
    try {
        DeleteCameraData(*project_, fileID);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    CameraDataChanged(fileID);
}

void TQVX_EventForm::CameraDataChanged(int32_t fileID) {
    if (auto* manager = TQVX_ProcessManager::Current()) manager->LoadEvents();
    BuildTree();
    SelectFile(fileID);
    NodeChanged();
}

void TQVX_EventForm::ProcessClick() {
    if (!header_) return;
    const int level = Level();
    const int32_t fileID = header_->FileID;
    auto run = std::make_unique<TQVX_ASCOT_Events_Process>(project_, param_);
    run->FileID = fileID;
    if (level == 3 && solutionID_ == -1) {
        // The trajectory is the query of epochs with positions that the events are interpolated on.
        run->CoordinateQuery = EventsEpochsQuery(fileID);
        run->SolutionID = -1;
    } else if (level == 3 && solutionID_ == -2) {
        if (AdjustedEpochCount(fileID) == 0) return;
        run->CoordinateQuery = EventsAdjustmentQuery(fileID);
        run->SolutionID = -2;
    } else if (level == 4) {
        TQVX_Solution* s = CurrentSolution();
        if (!s) return;
        // A solution gives baseline components: the base's ECEF position turns them into rover positions.
        run->CoordinateQuery = EventsSolutionQuery(s->ID, {s->BaseX, s->BaseY, s->BaseZ});
        run->SolutionID = s->ID;
    } else {
        return;
    }
    const int32_t solution = run->SolutionID;
    // A failed run is reported, so that it is not taken for a success.
    try {
        TQVX_Process::Launch(std::move(run))->Start();
        // Each event takes the azimuth of its processed row with the lowest SolutionID.
        CopyEventAzimuths(*project_, fileID);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    BuildTree();
    Reselect(fileID, level, solution);
    NodeChanged();
}

int TQVX_EventForm::AdjustedEpochCount(int32_t fileID) const {
    if (!project_) return 0;
    dao::Variant v;
    project_->QueryValueBound(
        "SELECT Count(*) FROM RTK_Adjust INNER JOIN Recordset ON RTK_Adjust.RecID = "
        // Adjusted epochs of the file's rovers; X = 0 marks an epoch the adjustment did not solve.
        "Recordset.RecID WHERE Recordset.FileID = ? AND RTK_Adjust.X <> 0",
        {fileID}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

void TQVX_EventForm::UpdateClick() {
    const std::vector<int32_t> ids = SelectedIDs();
    if (processedView_ || ids.empty()) return;
    TQVX_EventValuesForm d(this);
    if (!RunValuesDialog(d)) return;
    const EventAttitudeUpdate u = d.Values();
    try {
        UpdateEvents(*project_, u, ids);
    } catch (const std::exception& e) {
        ShowQueryError(EventUpdateText(u), e);
    }
    RefreshView();
}

void TQVX_EventForm::DeleteSelectionClick() {
    const std::vector<int32_t> ids = SelectedIDs();
    if (processedView_ || ids.empty()) return;
    try {
        DeleteEvents(*project_, ids);
    } catch (const std::exception& e) {
        ShowExceptionMessage(e);
    }
    EventsDBGrid->ClearSelectedIDs();
    RefreshView();
}

void TQVX_EventForm::RegisterRasterClick() {
    if (!processedView_ || !header_) return;
    // Registering rasters needs the camera's mounting on the airplane: UI text 367 asks for one first.
    if (header_->Airplane->AirplaneID <= 0) {
        MessageBoxFmt(GetStr(367), {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    const int r = EventsDBGrid->CurrentRecord();
    if (r < 0) return;
    auto* w = new TQVX_RegThreadForm(project_, header_.get(), EventsQuery->KeyAt(r), solutionID_, this);
    // The registration window may outlive this one: the refresh runs only while this window exists.
    QPointer<TQVX_EventForm> self(this);
    w->OnDestroyed = [self] {
        if (self) self->RefreshView();
    };
    ShowRasterWindow(*w);
}

}  // namespace qvx
