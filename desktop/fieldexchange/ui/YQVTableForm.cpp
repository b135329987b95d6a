#include "YQVTableForm.h"

#include "CustomVantorDBGrid.h"
#include "SmallDialogs.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Database.h"
#include "core/Recordset.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"
#include "core/WindowMessages.h"
#include "localization/GridHelpers.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"
#include "shell/RecordsetGridModel.h"

#include <QMenu>
#include <QScrollArea>

#include <cmath>
#include <cstdio>

namespace qvx {

namespace {

constexpr const char* kSection = "QVX_YQVTableForm";

std::string WidthSection(const std::string& grid) { return std::string(kSection) + "\\TableWidth\\" + grid; }

// The fixed widths of the first 31 columns of a first start.
const int kFixedWidths[] = {140, 29, 82, 133, 81, 134, 44, 25, 89, 76, 72, 76, 36, 98, 24, 29,
                            76, 51, 51, 51, 51, 51, 51, 51, 51, 51, 51, 52, 57, 57, 181};

}  // namespace

TQVX_YQVTableForm::TQVX_YQVTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, RYQVTableLinks yqv,
                                     QWidget* parent)
    : TQVX_MemoryTableForm(manager, std::move(links), "YQVT", parent), yqv_(std::move(yqv)) {
    setObjectName("QVX_YQVTableForm");
    setWindowTitle("Vectors");
    keyField_ = "PointID";
    Build();
    dbgVector->OnSort = [this](TCustomVantorDBGrid*, const std::string& field, bool asc) {
        // A title click sorts and opens no menu.
        MenuArmed = false;
        SortBy(UpperCase(field), asc);
    };
    dbgVector->OnSelectionChanged = [this](TCustomVantorDBGrid*) {
        if (!following_) SelectionChanged();
    };
    disconnect(dbgVector, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(dbgVector, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (!MenuArmed) {
            MenuArmed = true;
            return;
        }
        QMenu menu(this);
        BuildMenu(menu);
        menu.exec(dbgVector->viewport()->mapToGlobal(p));
    });
    connect(dbgVector, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        const int field = mdVector->FieldOfColumn(index.column());
        if (field >= 0) CellDoubleClicked(mdVector->Fields()[static_cast<size_t>(field)].FieldName);
    });
    if (!RestoreColumnWidths()) ApplyFixedLayout();
    SizeGrid();
    MenuArmed = true;
}

TQVX_YQVTableForm::~TQVX_YQVTableForm() { SaveGeometry(); }

void TQVX_YQVTableForm::FormatTriple(TXNV_Recordset& source, const char* a, const char* b, const char* c,
                                     std::vector<std::pair<std::string, std::string>>& row) {
    const TQVX_YQVCoordSys* system = yqv_.MapCoordSys ? yqv_.MapCoordSys() : nullptr;
    dao::Variant first = source.GetValue(a);
    if (!system || first.IsNull()) return;
    double r[3];
    try {
        system->FromXYZ(source.GetDouble(a), source.GetDouble(b), source.GetDouble(c), r[0], r[1], r[2]);
    } catch (const std::exception&) {
        r[0] = NAN;
    }
    std::array<std::string, 3> texts;
    if (std::isnan(r[0]) || std::isnan(r[1]) || std::isnan(r[2])) texts = {"None", "None", "None"};
    else texts = system->FormatCoordinates(r[0], r[1], r[2], false, "0.0000");
    row.emplace_back(a, texts[0]);
    row.emplace_back(b, texts[1]);
    row.emplace_back(c, texts[2]);
}

void TQVX_YQVTableForm::FillRow(TXNV_Recordset& s, std::vector<std::pair<std::string, std::string>>& row) {
    auto text = [&s](const char* column) {
        dao::Variant v = s.GetValue(column);
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto integer = [&s](const char* column) {
        dao::Variant v = s.GetValue(column);
        return v.IsNull() ? 0 : v.AsInt32();
    };
    row.emplace_back("PointID", std::to_string(integer("PointID")));
    for (const char* f : {"MapName", "ObjectName", "PointName", "LayerName", "RecognizeText", "Comment", "Organization",
                          "Division", "Operator", "RName", "RCode", "SnapName", "SnapBaseName", "QRL", "Media", "CodeNum",
                          "Code"})
        row.emplace_back(f, text(f));
    row.emplace_back("CordSysID", text("CordSysName"));
    row.emplace_back("ObjType", std::to_string(integer("ObjType")));
    row.emplace_back("PointLayer", std::to_string(integer("PointLayer")));
    row.emplace_back("Pictures", std::to_string(integer("Pictures")));
    row.emplace_back("Recognize", integer("Recognize") ? "1" : "0");
    row.emplace_back("StyleID", std::to_string(integer("StyleID")));
    const TQVX_ProjectProperties* p = manager_.Properties();
    const int mode = p ? p->TimeMode : 0;
    const char* format = mode >= 2 && mode <= 4 ? "DD/MM/YYYY HH:nn:ss.zzz" : nullptr;
    for (const auto& [column, field] : {std::pair{"ObjectTime", "ObjectTime"}, std::pair{"PointTime", "PointTime"}}) {
        const dao::Variant v = s.GetValue(column);
        const int64_t t = v.IsNull() ? 0 : s.GetInt64(column);
        row.emplace_back(field, t == 0 ? std::string() : TQVX_Scenario::FormatTime(mode, format, true, t));
    }
    row.emplace_back("CommentData", FieldPointCommentLine(text("CommentData")));
    row.emplace_back("State", s.GetValue("State").IsNull() ? std::string() : FieldPointStateText(integer("State")));
    FormatTriple(s, "X", "Y", "Z", row);
    FormatTriple(s, "BX", "BY", "BZ", row);
    row.emplace_back("AntType", text("AntID"));
    row.emplace_back("AntHeightSlant", integer("AntS") ? "True" : "False");
    char height[32];
    const dao::Variant h = s.GetValue("AntH");
    std::snprintf(height, sizeof height, "%.3f", h.IsNull() ? 0.0 : s.GetDouble("AntH"));
    row.emplace_back("AntHeight", height);
}

void TQVX_YQVTableForm::RowsLoaded() {
    // A load clears the selection; the grid takes the map's selection again.
    following_ = true;
    dbgVector->ClearSelectedIDs();
    following_ = false;
    if (mdVector->RecordCount() > 0) FollowMapSelection();
    UpdateAxisCaptions();
}

void TQVX_YQVTableForm::UpdateAxisCaptions() {
    const TQVX_YQVCoordSys* system = yqv_.MapCoordSys ? yqv_.MapCoordSys() : nullptr;
    const char* names[6] = {"X", "Y", "Z", "BX", "BY", "BZ"};
    for (int i = 0; i < 6; ++i)
        if (TGridField* f = mdVector->FindField(names[i]))
            f->DisplayLabel = system ? GetAxisCaption(system, 2 + i % 3) : names[i];
    mdVector->FieldsChanged();
}

std::vector<int32_t> TQVX_YQVTableForm::SelectedPointIds() const {
    std::vector<int32_t> ids;
    for (int i = 0; i < dbgVector->SelectedIDCount(); ++i) ids.push_back(dbgVector->SelectedID(i));
    return ids;
}

void TQVX_YQVTableForm::SelectionChanged() {
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (model && dbgVector->SelectedIDCount() > 0) {
        TQMV_IDList& selection = model->Selection();
        for (TQMV_ID* o : selection) o->SetSelected(false);
        selection.Clear();
        for (int32_t id : SelectedPointIds())
            if (TQMV_ID* point = model->FindPoint(id)) {
                selection.Add(point);
                point->SetSelected(true);
            }
        manager_.Host().RepaintMap();
    }
}

void TQVX_YQVTableForm::FollowMapSelection() {
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (!model) return;
    std::vector<TQMV_ID*> points;
    std::string ids;
    model->CollectIDs(points, true, ids, nullptr);
    following_ = true;
    dbgVector->ClearSelectedIDs();
    for (TQMV_ID* p : points)
        if (mdVector->RecordOfKey(p->ID) >= 0) dbgVector->SelectedIDs.Add(p->ID);
    following_ = false;
    dbgVector->viewport()->update();
}

void TQVX_YQVTableForm::SetFilterFromMap(int kind) {
    Filters = {};
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (model && model->Selection().Count() > 0 && kind >= 1 && kind <= 4) {
        std::vector<std::string> ids;
        for (TQMV_ID* o : model->Selection()) {
            if (kind == 4) {
                std::string list;
                o->GetIDList(list);
                ids.push_back(list);
                continue;
            }
            // The first owner of the kind up the chain.
            for (TQMV_ID* up = o->Owner; up; up = up->Owner) {
                const bool match = kind == 1   ? dynamic_cast<TQMV_YQVReceiver*>(up) != nullptr
                                   : kind == 2 ? dynamic_cast<TQMV_YQVMap*>(up) != nullptr
                                               : dynamic_cast<TQMV_YQVLayer*>(up) != nullptr;
                if (match) {
                    ids.push_back(std::to_string(up->ID));
                    break;
                }
            }
        }
        // A point's list may itself hold several ids.
        std::vector<std::string> flat;
        for (const std::string& list : ids) {
            std::string cur;
            for (char c : list + ",") {
                if (c == ',') {
                    flat.push_back(cur);
                    cur.clear();
                } else if (c != ' ') cur += c;
            }
        }
        const std::string joined = JoinFilterIds(flat);
        (kind == 1 ? Filters.Receivers : kind == 2 ? Filters.Maps : kind == 3 ? Filters.Layers : Filters.Points) = joined;
    }
    LoadRows({});
}

void TQVX_YQVTableForm::SaveGeometry() {
    RegWriteInt(kSection, "Width", width());
    RegWriteInt(kSection, "Left", x());
    RegWriteInt(kSection, "Top", y());
    RegWriteInt(kSection, "Height", height());
    for (int c = 0; c < mdVector->columnCount(); ++c) {
        const int f = mdVector->FieldOfColumn(c);
        if (f >= 0)
            RegWriteInt(WidthSection(dbgVector->objectName().toStdString()),
                        mdVector->Fields()[static_cast<size_t>(f)].FieldName, dbgVector->columnWidth(c));
    }
}

bool TQVX_YQVTableForm::RestoreColumnWidths() {
    if (RegReadInt(kSection, "Width") == kRegMissingInt) return false;
    for (int c = 0; c < mdVector->columnCount(); ++c) {
        const int f = mdVector->FieldOfColumn(c);
        if (f < 0) continue;
        const int32_t w = RegReadInt(WidthSection(dbgVector->objectName().toStdString()),
                                     mdVector->Fields()[static_cast<size_t>(f)].FieldName);
        dbgVector->setColumnWidth(c, w == kRegMissingInt ? 76 : w);
    }
    return true;
}

void TQVX_YQVTableForm::ApplyFixedLayout() {
    setGeometry(0, 0, 970, 343);
    const int n = std::min<int>(mdVector->columnCount(), static_cast<int>(std::size(kFixedWidths)));
    for (int c = 0; c < n; ++c) dbgVector->setColumnWidth(c, kFixedWidths[c]);
}

void TQVX_YQVTableForm::CellDoubleClicked(const std::string& field) {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db || dbgVector->SelectedIDCount() == 0 || field.empty()) return;
    const int32_t first = dbgVector->SelectedID(0);
    if (field == "Recognize") {
        const int record = dbgVector->CurrentRecord();
        const int index = mdVector->FieldIndex("Recognize");
        const bool now = record >= 0 && index >= 0 && mdVector->Value(record, index).AsInt32() != 0;
        SetFieldPointRecognize(*db, first, !now);
        LoadRows({});
        return;
    }
    // The other columns show the point's rows in the information window.
    const std::string sql = FieldPointInfoQuery(first);
    if (ShowInfo) ShowInfo(sql);
    else if (TfrmInfoBySQL* info = ShowInfoBySQL()) info->ShowQuery(sql, true);
}

void TQVX_YQVTableForm::ClearRecognizedText() {
    if (TXNV_Database* db = manager_.ProjectDatabase(); db && dbgVector->SelectedIDCount() > 0) {
        ClearFieldPointRecognizedText(*db, SelectedPointIds());
        LoadRows({});
    }
    manager_.Host().RepaintMap();
}

void TQVX_YQVTableForm::ChangeMediaFolder() {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db || dbgVector->SelectedIDCount() == 0) return;
    std::string folder;
    if (AskMediaFolder) folder = AskMediaFolder();
    else {
        const TQVX_ProjectProperties* p = manager_.Properties();
        ChooseFolder("Select folder for project files", this, p ? p->ProjectFolder : std::string(), folder);
    }
    if (folder.empty()) return;
    SetFieldMediaFolder(*db, SelectedPointIds(), folder);
    LoadRows({});
}

void TQVX_YQVTableForm::SelectByBase() {
    TXNV_Database* db = manager_.ProjectDatabase();
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (!db || dbgVector->SelectedIDCount() == 0) return;
    const std::vector<int32_t> same = FieldPointsOfSameBase(*db, dbgVector->SelectedID(0));
    if (model) {
        TQMV_IDList& selection = model->Selection();
        for (TQMV_ID* o : selection) o->SetSelected(false);
        selection.Clear();
        for (int32_t id : same)
            if (TQMV_ID* point = model->FindPoint(id)) {
                selection.Add(point);
                point->SetSelected(true);
            }
    }
    manager_.Host().RepaintMap();
    FollowMapSelection();
}

void TQVX_YQVTableForm::ToggleShowVertex() {
    ShowVertex = !ShowVertex;
    LoadRows({});
}

void TQVX_YQVTableForm::BuildMenu(QMenu& menu) {
    menu.addAction("Copy selected", this, [this] { dbgVector->CopySelectedRows(); });
    menu.addAction("Table view properties", this, [this] {
        ShowTableProperties();
        LoadRows({});
    });
    QMenu* filter = menu.addMenu("Filter");
    const bool current = dbgVector->CurrentRecord() >= 0;
    const char* kinds[] = {"Reciever", "Map", "Layer", "Point"};
    for (int k = 1; k <= 4; ++k) {
        QAction* a = filter->addAction(kinds[k - 1], this, [this, k] { SetFilterFromMap(k); });
        a->setEnabled(current);
    }
    filter->addAction("Clear", this, [this] { SetFilterFromMap(0); });
    menu.addAction("Clear recognized text", this, [this] { ClearRecognizedText(); });
    menu.addAction("Change media folder", this, [this] { ChangeMediaFolder(); });
    menu.addAction("Select by Base", this, [this] { SelectByBase(); });
    QAction* vertex = menu.addAction("Show vertex", this, [this] { ToggleShowVertex(); });
    vertex->setCheckable(true);
    vertex->setChecked(ShowVertex);
    if (AppendMapMenu) {
        menu.addSeparator();
        AppendMapMenu(menu);
    }
}

void TQVX_YQVTableForm::WndProc(const platform::WindowMessage& message) {
    switch (message.id) {
    case kMsgFieldObjectsRebuilt: LoadRows({}); break;
    case kMsgMapSelectionChanged: FollowMapSelection(); break;
    case kMsgDisplaySettingsChanged: UpdateAxisCaptions(); break;
    default: break;
    }
    TQVX_MemoryTableForm::WndProc(message);
}

}  // namespace qvx
