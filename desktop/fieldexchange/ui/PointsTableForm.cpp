#include "PointsTableForm.h"

#include "CustomVantorDBGrid.h"
#include "coordsys/YQVCoordSys.h"
#include "core/Recordset.h"
#include "core/ResStrings.h"
#include "core/WindowMessages.h"
#include "localization/GridHelpers.h"
#include "localization/VectorGeometry.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/Feature.h"
#include "project/ObjectList.h"
#include "shell/RecordsetGridModel.h"

#include <cmath>
#include <set>
#include <cstdio>

namespace qvx {

namespace {

std::string Fixed(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", v);
    return b;
}

}  // namespace

TQVX_PointsTableForm::TQVX_PointsTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, RYQVTableLinks yqv,
                                           QWidget* parent)
    : TQVX_MemoryTableForm(manager, std::move(links), "PointsT", parent), yqv_(std::move(yqv)) {
    setObjectName("QVX_PointsTableForm");
    setWindowTitle("Pointss");
    keyField_ = "PointID";
    Build();
    dbgVector->OnSelectionChanged = [this](TCustomVantorDBGrid*) {
        if (!following_) SelectionChanged();
    };
    SizeGrid();
}

std::vector<TFieldLayoutEntry> TQVX_PointsTableForm::DefaultLayout() const {
    struct D {
        const char* name;
        uint8_t type;
        int32_t tag;
        int32_t width;
    };
    static const D kFields[] = {
        {"PointID", 3, 0, 0},      {"SiteID", 3, 0, 0},       {"SiteName", 24, 0, 108}, {"PointName", 24, 373, 108},
        {"dX", 24, 0, 86},         {"dY", 24, 0, 86},         {"dZ", 24, 0, 86},        {"Length", 24, 293, 86},
        {"SiteX", 24, 0, 106},     {"SiteY", 24, 0, 106},     {"SiteZ", 24, 0, 85},     {"PointX", 24, 0, 106},
        {"PointY", 24, 0, 106},    {"PointZ", 24, 0, 85},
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
        e.Visible = true;
        e.Position = position++;
        out.push_back(e);
    }
    return out;
}

std::string TQVX_PointsTableForm::DefaultCaption(const TFieldLayoutEntry& f) const {
    return f.Tag ? GetStr(f.Tag) : f.Name;
}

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
        if (std::isnan(r[0]) || std::isnan(r[1]) || std::isnan(r[2])) t = {"None", "None", "None"};
        else t = system->FormatCoordinates(r[0], r[1], r[2], false, "0.0000");
        row.emplace_back(p + "X", t[0]);
        row.emplace_back(p + "Y", t[1]);
        row.emplace_back(p + "Z", t[2]);
    };
    triple("Site", site);
    triple("Point", point);
    if (std::isnan(site[0]) || std::isnan(point[0])) return;
    const double d[3] = {point[0] - site[0], point[1] - site[1], point[2] - site[2]};
    row.emplace_back("Length", Fixed(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
    if (!system || !system->IsPlane()) {
        row.emplace_back("dX", Fixed(d[0]));
        row.emplace_back("dY", Fixed(d[1]));
        row.emplace_back("dZ", Fixed(d[2]));
        return;
    }
    // Under a plane system the difference reads as north, east and up at the point.
    double east = NAN, north = NAN, up = NAN;
    VectorToNEU(point[0], point[1], point[2], d[0], d[1], d[2], east, north, up);
    row.emplace_back("dX", Fixed(north));
    row.emplace_back("dY", Fixed(east));
    row.emplace_back("dZ", Fixed(up));
}

void TQVX_PointsTableForm::RowsLoaded() {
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
    std::set<int32_t> sites;
    const int siteField = mdVector->FieldIndex("SiteID");
    for (int r = 0; r < mdVector->RecordCount(); ++r)
        if (dbgVector->SelectedIDs.Contains(mdVector->KeyAt(r)) && siteField >= 0)
            sites.insert(mdVector->Value(r, siteField).AsInt32());
    TQVX_ObjectList& list = manager_.Sites();
    for (int i = 0; i < list.Count(); ++i) list.Items(i)->Selected = sites.count(list.Items(i)->ID) > 0;
    TQMV_YQV* model = yqv_.FieldModel ? yqv_.FieldModel() : nullptr;
    if (!model) {
        manager_.Host().RepaintMap();
        return;
    }
    TQMV_IDList& selection = model->Selection();
    for (TQMV_ID* o : selection) o->SetSelected(false);
    selection.Clear();
    for (int i = 0; i < dbgVector->SelectedIDCount(); ++i)
        if (TQMV_ID* point = model->FindPoint(dbgVector->SelectedID(i))) {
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
    switch (message.id) {
    case kMsgFieldObjectsRebuilt: LoadRows({}); break;
    case kMsgMapSelectionChanged: FollowMapSelection(); break;
    case kMsgDisplaySettingsChanged: UpdateAxisCaptions(); break;
    default: break;
    }
    TQVX_MemoryTableForm::WndProc(message);
}

}  // namespace qvx
