#include "PointsTableForm.h"

#include "CustomVantorDBGrid.h"
#include "OtherFunctionUi.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "core/ProgramMessages.h"
#include "localization/GridHelpers.h"
#include "localization/VectorGeometry.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/Feature.h"
#include "project/ObjectList.h"
#include "shell/OtherFunction.h"
#include "shell/RecordsetGridModel.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QInputDialog>
#include <QMenu>

#include <cmath>
#include <set>
#include <cstdio>

namespace qvx {

namespace {

// A 64-bit object handle as the hidden columns hold it (the objects the
// row was loaded with; for reading only, never turned back into a pointer).
std::string HandleText(const void* object) {
    return std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)));
}

constexpr const char* kNumericFields[] = {"dX", "dY", "dZ", "Length", "SiteX", "SiteY", "SiteZ", "PointX", "PointY", "PointZ"};

constexpr TFieldAlignment kLeft = TFieldAlignment::Left, kCentre = TFieldAlignment::Center;

// The default of every column: caption text, read-only, index, alignment,
// format, units and width in pixels.
const RParamsField kPointFields[] = {
    {"PointID", 0, false, 0, true, kLeft, "", "", "", 0},
    {"SiteID", 0, false, 1, true, kLeft, "", "", "", 0},
    {"SiteName", 0, true, 2, true, kCentre, "", "", "", 108},
    {"PointName", 373, true, 3, true, kCentre, "", "", "", 108},
    {"dX", 0, true, 4, true, kCentre, "0.000", "", "AUSL", 86},
    {"dY", 0, true, 5, true, kCentre, "0.000", "", "AUSL", 86},
    {"dZ", 0, true, 6, true, kCentre, "0.000", "", "AUSL", 86},
    {"Length", 293, true, 7, true, kCentre, "0.000", "", "AUSL", 86},
    {"SiteX", 0, true, 8, true, kCentre, "0.000", "", "AUSL", 106},
    {"SiteY", 0, true, 9, true, kCentre, "0.000", "", "AUSL", 106},
    {"SiteZ", 0, true, 10, true, kCentre, "0.000", "", "AUSL", 85},
    {"PointX", 0, true, 11, true, kCentre, "0.000", "", "AUSL", 106},
    {"PointY", 0, true, 12, true, kCentre, "0.000", "", "AUSL", 106},
    {"PointZ", 0, true, 13, true, kCentre, "0.000", "", "AUSL", 85},
    {"PointerSite", 0, false, 14, false, kLeft, "", "", "", 0},
    {"PointerPoint", 0, false, 15, false, kLeft, "", "", "", 0},
};

}  // namespace

TQVX_PointsTableForm::TQVX_PointsTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, RYQVTableLinks yqv,
                                           QWidget* parent)
    : TQVX_MemoryTableForm(manager, std::move(links), "PointsT", parent), yqv_(std::move(yqv)) {
    setObjectName("QVX_PointsTableForm");
    setWindowTitle("Pointss");
    keyField_ = "PointID";
    for (const char* f : kNumericFields) formats_[f].Format = "0.000";
    Build();
    dbgVector->OnTitleClick = [this](TCustomVantorDBGrid*, int column) {
        const int f = mdVector->FieldOfColumn(column);
        if (f >= 0) ShowColumnMenu(mdVector->Fields()[static_cast<size_t>(f)].FieldName);
    };
    AskText = [this](const std::string& caption, const std::string& prompt, std::string& value) {
        bool ok = false;
        const QString t = QInputDialog::getMultiLineText(this, QString::fromStdString(caption), QString::fromStdString(prompt),
                                                         QString::fromStdString(value), &ok);
        if (ok) value = t.toStdString();
        return ok;
    };
    dbgVector->OnSelectionChanged = [this](TCustomVantorDBGrid*) {
        if (!following_) SelectionChanged();
    };
    SizeGrid();
}

TQVX_PointsTableForm::~TQVX_PointsTableForm() {
    try {
        ApplyColumnFormats();
        SaveFormLayout(*this);
    } catch (const std::exception&) {
        // A layout that cannot be stored is made anew next time.
    }
}

bool TQVX_PointsTableForm::FieldDefaults(const std::string& field, RParamsField& out) {
    for (const RParamsField& f : kPointFields)
        if (f.FieldName == field) {
            out = f;
            return true;
        }
    return false;
}

void TQVX_PointsTableForm::ApplyDefaultLayout() {
    move(0, 0);
    resize(970, 343);
    SetFormLayoutVersion(*this, kLayoutVersion);
    ApplyGridDefaults(*mdVector, *dbgVector, kPointFields);
    UpdateFieldCaptions();
    UpdateAxisCaptions();
    SaveFormLayout(*this);
    TakeColumnFormats();
}

void TQVX_PointsTableForm::RestoreLayout() {
    try {
        if (GetFormLayoutVersion(*this) < kLayoutVersion) ApplyDefaultLayout();
        LoadFormLayout(*this, FieldDefaults, false);
        UpdateFieldCaptions();
    } catch (const std::exception&) {
        ApplyDefaultLayout();
    }
    UpdateAxisCaptions();
    TakeColumnFormats();
}

void TQVX_PointsTableForm::showEvent(QShowEvent* event) {
    TQVX_MemoryTableForm::showEvent(event);
    if (layoutRestored_) return;
    layoutRestored_ = true;
    RestoreLayout();
}

void TQVX_PointsTableForm::UpdateFieldCaptions() { SetFieldCaptions(*mdVector, FieldDefaults); }

void TQVX_PointsTableForm::FillGridMenu(QMenu& menu) {
    connect(menu.addAction("Copy selected"), &QAction::triggered, this, [this] { CopySelected(); });
    connect(menu.addAction("Default table view properties"), &QAction::triggered, this, [this] { ApplyDefaultLayout(); });
}

void TQVX_PointsTableForm::CopySelected() {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
    QApplication::sendEvent(dbgVector, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier, "c");
    QApplication::sendEvent(dbgVector, &release);
}

std::vector<TFieldLayoutEntry> TQVX_PointsTableForm::DefaultLayout() const {
    struct D {
        const char* name;
        uint8_t type;
        int32_t tag;
        int32_t width;
    };
    static const D kFields[] = {
        {"PointID", 3, 0, 0},   {"SiteID", 3, 0, 0},   {"SiteName", 24, 0, 108},  {"PointName", 24, 373, 108},
        {"dX", 24, 0, 86},      {"dY", 24, 0, 86},     {"dZ", 24, 0, 86},         {"Length", 24, 293, 86},
        {"SiteX", 24, 0, 106},  {"SiteY", 24, 0, 106}, {"SiteZ", 24, 0, 85},      {"PointX", 24, 0, 106},
        {"PointY", 24, 0, 106}, {"PointZ", 24, 0, 85}, {"PointerSite", 24, 0, 0}, {"PointerPoint", 24, 0, 0},
    };
    std::vector<TFieldLayoutEntry> out;
    int32_t position = 0;
    for (const D& d : kFields) {
        TFieldLayoutEntry e;
        e.Name = d.name;
        e.DataType = d.type;
        e.Size = d.type == 24 ? 255 : 0;
        e.Alignment = d.type == 3 ? 0 : 2;
        e.DisplayWidth = d.width ? d.width / 8 : 10;
        e.Tag = d.tag;
        // The handles of the row's site and field point stay hidden.
        e.Visible = std::string(d.name).rfind("Pointer", 0) != 0;
        e.Position = position++;
        out.push_back(e);
    }
    return out;
}

std::string TQVX_PointsTableForm::DefaultCaption(const TFieldLayoutEntry& f) const { return f.Tag ? GetStr(f.Tag) : f.Name; }

std::string TQVX_PointsTableForm::SourceQuery() const { return FieldPointSiteCompareQuery(); }

std::string TQVX_PointsTableForm::OrderFor(const std::string& f, bool ascending) const {
    const char* by = f == "POINTID"     ? "AldoraPoint.PointID"
                     : f == "POINTNAME" ? "AldoraPoint.PointName"
                     : f == "SITEID"    ? "S.SiteID"
                     : f == "SITENAME"  ? "S.SiteName"
                                        : nullptr;
    if (!by) return {};
    return std::string(" ORDER BY ") + by + (ascending ? "" : " DESC");
}

void TQVX_PointsTableForm::FillRow(TXNV_Recordset& s, std::vector<std::pair<std::string, std::string>>& row) {
    auto text = [&s](const char* c) {
        const dao::Variant v = s.GetValue(c);
        return v.IsNull() ? std::string() : v.AsString();
    };
    auto real = [&s](const char* c) {
        const dao::Variant v = s.GetValue(c);
        return v.IsNull() ? NAN : v.AsDouble();
    };
    row.emplace_back("PointID", std::to_string(s.GetInteger("PointID")));
    row.emplace_back("SiteID", std::to_string(s.GetInteger("SiteID")));
    row.emplace_back("SiteName", text("SiteName"));
    row.emplace_back("PointName", text("PointName"));
    {
        const TQVX_Feature* site = manager_.Sites().FindByID(s.GetInteger("SiteID"));
        TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
        const TQMV_ID* point = model ? model->FindPoint(s.GetInteger("PointID")) : nullptr;
        if (site) row.emplace_back("PointerSite", HandleText(site));
        if (point) row.emplace_back("PointerPoint", HandleText(point));
    }
    const double site[3] = {real("SiteX"), real("SiteY"), real("SiteZ")};
    const double point[3] = {real("PointX"), real("PointY"), real("PointZ")};
    const TQVX_YQVCoordSys* system = yqv_.MapCoordSys ? yqv_.MapCoordSys() : nullptr;
    auto triple = [&](const char* prefix, const double* xyz) {
        const std::string p = prefix;
        if (!system || std::isnan(xyz[0])) return;
        double r[3];
        try {
            system->FromXYZ(xyz[0], xyz[1], xyz[2], r[0], r[1], r[2]);
        } catch (const std::exception&) {
            r[0] = NAN;
        }
        std::array<std::string, 3> t;
        if (std::isnan(r[0]) || std::isnan(r[1]) || std::isnan(r[2])) {
            t = {"None", "None", "None"};
        } else {
            // A column's formula works on the value of its axis.
            for (int i = 0; i < 3; ++i) {
                const std::string formula = FormulaOf(p + "XYZ"[i]);
                if (!formula.empty()) EvaluateFormula(formula, r[i], "\r\n");
            }
            t = system->FormatCoordinates(r[0], r[1], r[2], false, "0.0000");
        }
        row.emplace_back(p + "X", t[0]);
        row.emplace_back(p + "Y", t[1]);
        row.emplace_back(p + "Z", t[2]);
    };
    triple("Site", site);
    triple("Point", point);
    if (std::isnan(site[0]) || std::isnan(point[0])) return;
    const double d[3] = {point[0] - site[0], point[1] - site[1], point[2] - site[2]};
    row.emplace_back("Length", ShownValue("Length", std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
    if (!system || !system->IsPlane()) {
        row.emplace_back("dX", ShownValue("dX", d[0]));
        row.emplace_back("dY", ShownValue("dY", d[1]));
        row.emplace_back("dZ", ShownValue("dZ", d[2]));
        return;
    }
    // Under a plane system the difference reads as north, east and up at the point.
    double east = NAN, north = NAN, up = NAN;
    VectorToNEU(point[0], point[1], point[2], d[0], d[1], d[2], east, north, up);
    row.emplace_back("dX", ShownValue("dX", north));
    row.emplace_back("dY", ShownValue("dY", east));
    row.emplace_back("dZ", ShownValue("dZ", up));
}

std::string TQVX_PointsTableForm::ShownValue(const std::string& field, double value) const {
    const auto it = formats_.find(field);
    if (it == formats_.end()) return FormatFloatPattern("0.000", value);
    if (!it->second.Formula.empty()) EvaluateFormula(it->second.Formula, value, "\r\n");
    return FormatFloatPattern(it->second.Format.empty() ? "0.000" : it->second.Format, value);
}

std::string TQVX_PointsTableForm::FormulaOf(const std::string& field) const {
    const auto it = formats_.find(field);
    return it == formats_.end() ? std::string() : it->second.Formula;
}

std::string TQVX_PointsTableForm::DisplayFormatOf(const std::string& field) const {
    const auto it = formats_.find(field);
    return it == formats_.end() ? std::string() : it->second.Format;
}

void TQVX_PointsTableForm::ApplyColumnFormats() {
    for (const auto& [name, format] : formats_)
        if (TGridField* f = mdVector->FindField(name)) {
            f->DisplayFormat = format.Format;
            f->Formula = format.Formula;
        }
}

void TQVX_PointsTableForm::TakeColumnFormats() {
    bool changed = false;
    for (auto& [name, format] : formats_) {
        const TGridField* f = mdVector->FindField(name);
        if (!f) continue;
        // A field without a format of its own keeps the column's.
        const std::string shown = f->DisplayFormat.empty() ? format.Format : f->DisplayFormat;
        changed = changed || shown != format.Format || f->Formula != format.Formula;
        format.Format = shown;
        format.Formula = f->Formula;
    }
    if (changed) LoadRows({});
}

void TQVX_PointsTableForm::SetDisplayFormat(const std::string& field, const std::string& format) {
    const auto it = formats_.find(field);
    if (it == formats_.end()) return;
    it->second.Format = format;
    LoadRows({});
}

void TQVX_PointsTableForm::EditFormula(const std::string& field) {
    const auto it = formats_.find(field);
    if (it == formats_.end() || !AskText) return;
    std::string formula = it->second.Formula;
    if (!AskText("Enter the formula", kFormulaExample, formula)) return;
    formats_[field].Formula = formula;
    LoadRows({});
}

void TQVX_PointsTableForm::BuildColumnMenu(QMenu& menu, const std::string& field) {
    TGridField* f = mdVector->FindField(field);
    if (!f) return;
    AddHiddenFieldsMenu(menu, *mdVector, field, [this](QAction* item) {
        if (TGridField* g = mdVector->FindField(item->data().toString().toStdString())) g->Visible = !g->Visible;
        mdVector->FieldsChanged();
        SizeGrid();
    });
    AddFieldAlignmentMenu(menu, *f, [this, field](QAction* item) {
        if (TGridField* g = mdVector->FindField(field)) g->Alignment = static_cast<TFieldAlignment>(MenuTag(item));
        dbgVector->viewport()->update();
    });
    if (DisplayFormatOf(field).empty()) return;
    AddFieldFormatMenu(menu, *f, [this, field](QAction* item) {
        const int tag = MenuTag(item);
        if (tag >= 1 && tag <= 10) SetDisplayFormat(field, kDisplayFormats[tag - 1]);
    });
    AddFieldFormulaMenu(menu, *f, [this, field](QAction*) { EditFormula(field); });
}

void TQVX_PointsTableForm::ShowColumnMenu(const std::string& field) {
    QMenu menu(this);
    BuildColumnMenu(menu, field);
    if (!menu.isEmpty()) menu.exec(QCursor::pos());
}

TQVX_Feature* TQVX_PointsTableForm::SiteOfRow(int record) const {
    const int site = mdVector->FieldIndex("SiteID");
    if (site < 0 || record < 0 || record >= mdVector->RecordCount()) return nullptr;
    // Found by the row's id: the handle column may name a site of a list
    // loaded anew since the rows were, and is never dereferenced.
    return manager_.Sites().FindByID(mdVector->Value(record, site).AsInt32());
}

TQMV_ID* TQVX_PointsTableForm::PointOfRow(int record) const {
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (!model || record < 0 || record >= mdVector->RecordCount()) return nullptr;
    return model->FindPoint(mdVector->KeyAt(record));
}

void TQVX_PointsTableForm::RowsLoaded() {
    ApplyColumnFormats();
    following_ = true;
    dbgVector->ClearSelectedIDs();
    following_ = false;
    if (mdVector->RecordCount() > 0) FollowMapSelection();
    UpdateAxisCaptions();
}

void TQVX_PointsTableForm::UpdateAxisCaptions() {
    const TQVX_YQVCoordSys* system = yqv_.MapCoordSys ? yqv_.MapCoordSys() : nullptr;
    const char* axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const std::string axis = system ? GetAxisCaption(system, 2 + i) : axes[i];
        if (TGridField* f = mdVector->FindField(std::string("Site") + axes[i])) f->DisplayLabel = "Site " + axis;
        if (TGridField* f = mdVector->FindField(std::string("Point") + axes[i])) f->DisplayLabel = "Point " + axis;
    }
    mdVector->FieldsChanged();
}

void TQVX_PointsTableForm::SelectionChanged() {
    // The sites of the selected rows are selected on the map with their field points.
    std::vector<int> records;
    for (int r = 0; r < mdVector->RecordCount(); ++r)
        if (dbgVector->SelectedIDs.Contains(mdVector->KeyAt(r))) records.push_back(r);
    TQVX_ObjectList& list = manager_.Sites();
    for (int i = 0; i < list.Count(); ++i) list.Items(i)->Selected = false;
    for (int r : records)
        if (TQVX_Feature* site = SiteOfRow(r)) site->Selected = true;
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (!model) {
        manager_.Host().RepaintMap();
        return;
    }
    TQMV_IDList& selection = model->Selection();
    for (TQMV_ID* o : selection) o->SetSelected(false);
    selection.Clear();
    for (int r : records)
        if (TQMV_ID* point = PointOfRow(r); point && !selection.Contains(point)) {
            selection.Add(point);
            point->SetSelected(true);
        }
    manager_.Host().RepaintMap();
}

void TQVX_PointsTableForm::FollowMapSelection() {
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    std::vector<TQMV_ID*> points;
    std::string ids;
    if (model) model->CollectIDs(points, true, ids, nullptr);
    following_ = true;
    dbgVector->ClearSelectedIDs();
    // Rows of the sites selected on the map, then of the selected field points.
    std::set<int32_t> sites;
    TQVX_ObjectList& list = manager_.Sites();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Items(i)->Selected) sites.insert(list.Items(i)->ID);
    const int siteField = mdVector->FieldIndex("SiteID");
    for (int r = 0; r < mdVector->RecordCount() && siteField >= 0; ++r)
        if (sites.count(mdVector->Value(r, siteField).AsInt32())) dbgVector->SelectedIDs.Add(mdVector->KeyAt(r));
    for (TQMV_ID* p : points)
        if (mdVector->RecordOfKey(p->ID) >= 0 && !dbgVector->SelectedIDs.Contains(p->ID)) dbgVector->SelectedIDs.Add(p->ID);
    following_ = false;
    dbgVector->viewport()->update();
}

void TQVX_PointsTableForm::WndProc(const platform::WindowMessage& message) {
    AnswerFieldPageNotice(*this, message);
    switch (message.id) {
        case kMsgReloadFieldPoints:
            LoadRows({});
            break;
        case kMsgReadoutCoordSysChanged:
            // The coordinates are converted as the rows are filled.
            LoadRows({});
            dbgVector->viewport()->update();
            break;
        default:
            break;
    }
    TQVX_MemoryTableForm::WndProc(message);
}

}  // namespace qvx
