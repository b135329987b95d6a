// The GIS report of the field points in the program's own layout: for every
// group of points chosen in the summary dialog, the points, polylines,
// polygons and vertices with display coordinates, solution, antenna, DOPs,
// satellites and sigmas, as aligned text tables and HTML tables whose point
// numbers link to their vertex rows. The national layouts are written by the
// style's writer (GisNationalReports.cpp).
#include "reports/ReportManager.h"
#include "utils/Text.h"

#include "GisReportSupport.h"
#include "ReportSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "gnss/TimeScales.h"
#include "localization/VectorGeometry.h"
#include "project/Scenario.h"

#include <algorithm>
#include <functional>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace qvx {

namespace gisreport {

std::string IdsOfCondition(const std::string& condition, bool filter) {
    // Read by hand: a group may hold many thousands of ids.
    const std::string head = filter ? "((AldoraPoint.PointID) in (" : " WHERE (((AldoraPoint.PointID) in (";
    const std::string tail = filter ? "))" : ")))";
    const auto invalid = [&] { return ExceptionQVX("Invalid field point condition: " + condition.substr(0, 200)); };
    if (condition.size() <= head.size() + tail.size() || condition.compare(0, head.size(), head) != 0 ||
        condition.compare(condition.size() - tail.size(), tail.size(), tail) != 0)
        throw invalid();
    std::string ids = condition.substr(head.size(), condition.size() - head.size() - tail.size());
    bool digit = false;
    for (char c : ids) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == ',' && digit)
            digit = false;
        else
            throw invalid();
    }
    if (!digit) throw invalid();
    return ids;
}

namespace {

// The columns of a GisPointSql row that TGisRowReader reads, in the order of kGisColumnNames.
enum GisColumn {
    cMapID,
    cMapName,
    cPointID,
    cPointType,
    cObjType,
    cObjectName,
    cObjTime,
    cPointName,
    cPointLayer,
    cPointTime,
    cComment,
    cCommentData,
    cState,
    cActiveC,
    cSiteID,
    cSiteBaseID,
    cRID,
    cRName,
    cRCode,
    cOperator,
    cGisColumns
};
const char* const kGisColumnNames[cGisColumns] = {"MapID",      "MapName",      "PointID",   "PointType",  "ObjType",
                                                  "ObjectName", "ObjTime",      "PointName", "PointLayer", "PointTime",
                                                  "PComment",   "PCommentData", "State",     "ActiveC",    "SiteID",
                                                  "SiteBaseID", "RID",          "RName",     "RCode",      "Operator"};

}  // namespace

namespace {
// The map, receiver and object columns.
bool IsObjectColumn(int k) { return k == cMapID || k == cMapName || (k >= cObjType && k <= cObjTime) || k >= cRID; }
}  // namespace

TGisRowReader::TGisRowReader(TXNV_Recordset& rs, TParts parts) : rs_(rs), parts_(parts) {
    static_assert(cGisColumns == kColumns);
    for (int i = 0; i < kColumns; ++i)
        columns_[i] = parts & (IsObjectColumn(i) ? kObject : kPoint) ? rs.FieldIndex(kGisColumnNames[i]) : -1;
}

void TGisRowReader::Read(TGisRow& r) const {
    const auto integer = [&](GisColumn k) { return rs_.GetIntegerByIndex(columns_[k]); };
    const auto text = [&](GisColumn k) { return rs_.GetStringByIndex(columns_[k]); };
    const auto ticks = [&](GisColumn k) {
        return static_cast<int64_t>(
            std::llround(rs_.GetDoubleByIndex(columns_[k]) * static_cast<double>(gnss::models::kTicksPerSecond)));
    };
    if (parts_ & kObject) {
        r.MapID = integer(cMapID);
        r.MapName = text(cMapName);
        r.ObjectType = integer(cObjType);
        r.ObjectName = text(cObjectName);
        r.ObjectTime = ticks(cObjTime);
        r.RID = integer(cRID);
        r.RName = text(cRName);
        r.RCode = text(cRCode);
        r.Operator = text(cOperator);
    }
    if (parts_ & kPoint) {
        r.PointID = integer(cPointID);
        r.PointType = integer(cPointType);
        r.PointName = text(cPointName);
        r.PointLayer = integer(cPointLayer);
        r.PointTime = ticks(cPointTime);
        r.Comment = text(cComment);
        r.CommentData = text(cCommentData);
        r.State = rs_.IsNullByIndex(columns_[cState]) ? -1 : integer(cState);
        r.ActiveC = integer(cActiveC);
        r.SiteID = integer(cSiteID);
        r.SiteBaseID = integer(cSiteBaseID);
    }
}

bool IsSinglePoint(int t) {
    switch (t) {
        case 0:
        case 5:
        case 6:
        case 22:
        case 23:
        case 24:
        case 27:
        case 28:
        case 29:
            return true;
        default:
            return false;
    }
}

TGisCoord ReadGisCoord(const TFieldPointCoordReader& reader, const TGisRow& row, bool withErrors) {
    TGisCoord c;
    if (row.ActiveC < 4 || row.ActiveC > 10) return c;
    try {
        // A survey point without a device base has no base to look up.
        const bool withBase = !(row.ActiveC == 4 && row.SiteBaseID == 0);
        static_cast<RAldoraKQVCoordandBaseFull&>(c) =
            reader.ReadPointCoordWithBase(row.PointID, row.SiteID, withBase, row.ActiveC, withErrors);
        c.Ok = true;
    } catch (const ExceptionQVX&) {
        // The row the kind names is missing: the point has no coordinate.
        c = TGisCoord{};
    }
    return c;
}

std::vector<RAldoraKQVCoordFull> ReadGisVertices(const TFieldPointCoordReader& reader, const TGisRow& row, bool withErrors) {
    if (row.ActiveC < 4 || row.ActiveC > 7) return {};
    try {
        return reader.ReadPointCoords(row.PointID, row.SiteID, true, row.ActiveC, withErrors);
    } catch (const ExceptionQVX&) {
        return {};
    }
}

std::vector<int32_t> IdNumbers(const std::string& ids) {
    std::vector<int32_t> out;
    const char* p = ids.data();
    const char* end = p + ids.size();
    while (p < end) {
        int32_t id = 0;
        const auto [next, ec] = std::from_chars(p, end, id);
        // A number beyond the id range names no point.
        if (ec == std::errc()) out.push_back(id);
        p = std::find(next, end, ',');
        if (p < end) ++p;
    }
    return out;
}

int64_t CoordinateTime(const RAldoraKQVCoordFull& c, const TGisRow& row) { return c.CTime != 0 ? c.CTime : row.PointTime; }

TCovariance CovarianceOf(const RAldoraKQVCoordFull& c) { return {c.E[0], c.E[1], c.E[2], c.E[3], c.E[4], c.E[5]}; }

std::array<std::string, 3> SystemTexts(const TQVX_YQVCoordSys& system, double x, double y, double z, const char* format) {
    const std::array<std::string, 3> none{"None", "None", "None"};
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return none;
    double a = NAN, b = NAN, c = NAN;
    try {
        system.FromXYZ(x, y, z, a, b, c);
    } catch (const std::exception&) {
        return none;
    }
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c)) return none;
    return system.FormatCoordinates(a, b, c, false, format);
}

std::string StandardStateName(int state) {
    static const char* names[] = {"UNKNOWN", "Stand-alone", "Code-Diff", "RTK-Float", "RTK-Fix", "Calculated", "TRAJ-POS"};
    return state >= 0 && state <= 6 ? names[state] : std::string();
}

std::string NationalStateName(int state) {
    static const char* names[] = {"no", "Stand-alone", "Code-Diff", "RTK-Float", "RTK-Fix", "Calculated", "TRAJ-POS"};
    return state >= 0 && state <= 6 ? names[state] : std::string();
}

double Hypot3(double a, double b, double c) { return std::sqrt(a * a + b * b + c * c); }

int64_t RoundHalfEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

namespace {

// The two parts of the field-point query for the standard layout, which
// reads them apart.
constexpr const char* kObjectColumns =
    "AldoraMap.MapID, AldoraMap.MapName, AldoraObject.Type AS ObjType, AldoraObject.ObjectName, "
    "AldoraObject.[Time] AS ObjTime, AldoraReceiverInfo.RID AS RID, AldoraReceiverInfo.RName, AldoraReceiverInfo.RCode, "
    "AldoraReceiverInfo.Operator";
constexpr const char* kObjects =
    "((AldoraMap LEFT JOIN AldoraReceiverInfo ON AldoraReceiverInfo.RID = AldoraMap.MapType) "
    "INNER JOIN AldoraObject ON AldoraMap.MapID = AldoraObject.MapID)";
constexpr const char* kPointColumns =
    "AldoraPoint.PointID, AldoraPoint.PointType, AldoraPoint.PointName, AldoraPoint.PointLayer, "
    "AldoraPoint.[Time] AS PointTime, AldoraPoint.Comment AS PComment, AldoraPoint.CommentData AS PCommentData, "
    "AldoraPoint.State, AldoraPoint.ActiveC, AldoraPoint.SiteID, AldoraPoint.SiteBaseID";

}  // namespace

// The field-point query of the layouts: map, receiver, object and point
// columns of the points of an id list, one row a coordinate row of the
// point when perCoordinate is set.
std::string GisPointSql(TXNV_Database& project, const std::vector<int32_t>& ids, bool perCoordinate, const std::string& orderBy) {
    std::string sql =
        "SELECT AldoraMap.MapID, AldoraMap.MapName, AldoraPoint.PointID, AldoraPoint.PointType, AldoraObject.Type AS ObjType, "
        "AldoraObject.ObjectName, AldoraObject.[Time] AS ObjTime, AldoraPoint.PointName, AldoraPoint.PointLayer, "
        "AldoraPoint.[Time] AS PointTime, AldoraPoint.Comment AS PComment, AldoraPoint.CommentData AS PCommentData, "
        "AldoraPoint.State, AldoraPoint.ActiveC, AldoraPoint.SiteID, AldoraPoint.SiteBaseID, AldoraReceiverInfo.RID AS RID, "
        "AldoraReceiverInfo.RName, AldoraReceiverInfo.RCode, AldoraReceiverInfo.Operator "
        "FROM ((((AldoraMap LEFT JOIN AldoraReceiverInfo ON AldoraReceiverInfo.RID = AldoraMap.MapType) "
        "INNER JOIN AldoraObject ON AldoraMap.MapID = AldoraObject.MapID) "
        "INNER JOIN AldoraComp ON AldoraObject.ObjectID = AldoraComp.ObjectID) "
        "INNER JOIN AldoraPoint ON AldoraPoint.PointID = AldoraComp.PointID)";
    if (perCoordinate) sql += " INNER JOIN AldoraCoord AS GC ON GC.PointID = AldoraPoint.PointID";
    sql += PointIdCondition(project, ids, "AldoraPoint.PointID") + orderBy;
    return sql;
}

TGisListedRows ListedRows(TXNV_Database& project, const std::vector<int32_t>& ids, TFieldPointCoordReader& reader) {
    using TNumber = std::pair<bool, double>;  // not null, value
    const auto number = [](TXNV_Recordset& rs, int c) {
        return rs.IsNullByIndex(c) ? TNumber{} : TNumber{true, rs.GetDoubleByIndex(c)};
    };
    // The objects with their maps and receivers, read once rather than once
    // a point; an object without its map has no points in the report.
    struct TObject {
        TNumber Type;
        TGisRow Columns;
    };
    std::map<int32_t, TObject> objects;
    {
        auto o =
            project.OpenRecordset(std::string("SELECT AldoraObject.ObjectID AS ObjID, ") + kObjectColumns + " FROM " + kObjects);
        const TGisRowReader columns(*o, TGisRowReader::kObject);
        const int id = o->FieldIndex("ObjID"), type = o->FieldIndex("ObjType");
        for (; !o->Eof(); o->MoveNext()) objects[o->GetIntegerByIndex(id)] = {number(*o, type), columns.Read()};
    }
    // The points of the objects with their coordinate and error rows. SQLite
    // would sort the wide rows slowly: they are read in the join's order and
    // sorted here by the keys of the layout's order, a null before any number
    // as SQLite orders them.
    auto p = project.OpenRecordset(std::string("SELECT AldoraComp.ObjectID AS ObjID, AldoraComp.OrderP AS ObjOrder, ") +
                                   kPointColumns + ", " + TFieldPointCoordReader::RowColumns("GC", "GE") +
                                   " FROM ((AldoraComp INNER JOIN AldoraPoint ON AldoraPoint.PointID = AldoraComp.PointID)"
                                   " INNER JOIN AldoraCoord AS GC ON GC.PointID = AldoraPoint.PointID)"
                                   " LEFT JOIN AldoraError AS GE ON GE.CoordID = GC.CoordID" +
                                   PointIdCondition(project, ids, "AldoraPoint.PointID"));
    struct TKey {
        TNumber ObjectType;
        int32_t ObjectID;
        TNumber OrderP;
        int32_t PointID, CoordID;
        std::optional<int32_t> ErrorID;  // none first, as SQLite orders a null
    };
    std::vector<TKey> keys;
    TGisListedRows listed;
    // Mostly one row a point.
    keys.reserve(ids.size());
    listed.Rows.reserve(ids.size());
    {
        const TGisRowReader columns(*p, TGisRowReader::kPoint);
        const TFieldPointCoordReader::TRowColumns coords(*p, true);
        const int object = p->FieldIndex("ObjID"), order = p->FieldIndex("ObjOrder");
        for (; !p->Eof(); p->MoveNext()) {
            const auto o = objects.find(p->GetIntegerByIndex(object));
            if (o == objects.end()) continue;
            const TFieldPointCoordReader::TRowIDs at = reader.AddRow(*p, coords);
            keys.push_back({o->second.Type, o->first, number(*p, order), at.PointID, at.CoordID, at.ErrorID});
            listed.Rows.push_back(o->second.Columns);
            columns.Read(listed.Rows.back());
        }
    }
    const auto key = [&](size_t i) {
        const TKey& k = keys[i];
        return std::tie(k.ObjectType, k.ObjectID, k.OrderP, k.PointID, k.CoordID, k.ErrorID);
    };
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    // One row a coordinate row of the point: the row of the coordinate's
    // first error row (CoordIDs are the coordinates' keys, so a new one is
    // a new point's or the point's next).
    listed.Order.reserve(order.size());
    const TKey* firstError = nullptr;
    for (size_t i : order) {
        const TKey& k = keys[i];
        if (!firstError || k.CoordID != firstError->CoordID) firstError = &k;
        if (k.ErrorID == firstError->ErrorID) listed.Order.push_back(i);
    }
    reader.ReadStations();
    return listed;
}

}  // namespace gisreport

namespace {

using namespace gisreport;

std::string OneLine(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void AddGisSectionTitle(std::vector<std::string>& lines, const std::string& title, const std::string& value) {
    const std::string dashes(title.size() + 2, '-');
    lines.push_back("");
    lines.push_back(dashes);
    lines.push_back(title + " " + value);
    lines.push_back(dashes);
    lines.push_back("");
}

// One GIS table: its columns, and its rows as the texts of their visible
// cells, each row made in one row of values kept from row to row (a large
// group of points is never held as a table of values), with the link
// target of each row's No ("" for none).
class TGisTable {
public:
    TQVX_MemTable Columns;  // no rows

    // After the columns are defined.
    void Open() {
        for (int k = 0; k < Columns.FieldCount(); ++k)
            if (const TMemField& f = Columns.Field(k); f.Visible)
                visible_.push_back(&f), slots_.push_back(Columns.SlotOf(f.Name));
        row_.resize(static_cast<size_t>(Columns.FieldCount()));
    }
    // A new row, every value Null.
    void Append() {
        EndRow();
        for (dao::Variant& v : row_) v = dao::Variant();
        open_ = true;
    }
    // A value of the row by its column's slot; an unknown slot raises.
    void Set(size_t slot, dao::Variant value) { row_.at(slot) = std::move(value); }
    void AddTarget(std::string target) { targets_.push_back(std::move(target)); }
    // Room for the cells of that many rows.
    void Reserve(size_t rows) { cells_.Reserve(rows * visible_.size()); }
    // The row made, its cells kept.
    void EndRow() {
        if (!open_) return;
        for (size_t k = 0; k < visible_.size(); ++k) cells_.Add(cells_.KeepFieldText(*visible_[k], row_[slots_[k]]));
        ++rows_;
        open_ = false;
    }
    bool HasRows() const { return rows_ > 0; }  // of the rows made
    size_t Rows() const { return rows_; }
    const std::vector<const TMemField*>& Visible() const { return visible_; }
    const TTableCellTexts& Cells() const { return cells_; }
    const std::string& Target(size_t row) const { return targets_[row]; }
    // No rows, for the next group.
    void Clear() {
        open_ = false;
        rows_ = 0;
        cells_.Clear();
        targets_.clear();
    }

private:
    std::vector<const TMemField*> visible_;  // in display order
    std::vector<size_t> slots_;              // their value slots
    std::vector<dao::Variant> row_;          // the row being made, by slot
    bool open_ = false;
    size_t rows_ = 0;
    TTableCellTexts cells_;
    std::vector<std::string> targets_;
};

// The HTML data table of a GIS table: the No cell of a vertex row carries
// its anchor, that of any other row links to the vertex row; every text is
// escaped, only the anchor markup is not.
void WriteGisHtmlTable(THTMLFile& html, const TGisTable& t, bool geographic, bool anchors) {
    // A coordinate listed twice (a point with two coordinate rows) is one link target.
    std::set<std::string> named;
    const std::vector<const TMemField*>& visible = t.Visible();
    const auto isCoordinate = [&](const TMemField& f) { return geographic && (f.Name == "X" || f.Name == "Y"); };
    for (const TMemField* column : visible) {
        const TMemField& f = *column;
        if (isCoordinate(f)) {
            html.WriteCell(" ", haMiddle);
            html.WriteCell(f.Caption() + " \xC2\xB0", haMiddle);
        } else {
            html.WriteCell(f.Caption(), haMiddle);
        }
    }
    for (size_t r = 0; r < t.Rows(); ++r) {
        html.WriteStr("<TR>");
        const std::string_view* cells = t.Cells().Row(r, visible.size());
        for (size_t k = 0; k < visible.size(); ++k) {
            const TMemField& f = *visible[k];
            const std::string_view text = cells[k];
            if (isCoordinate(f)) {
                double d = 0;
                if (!dao::TextToDouble(text::TrimView(text), d))
                    html.WriteCell(" ", haRight);
                else if (f.Name == "X")
                    html.WriteCell(d > 0 ? " E " : " W ", haRight);
                else
                    html.WriteCell(d > 0 ? " N " : " S ", haRight);
            }
            if (f.Name == "No" && !t.Target(r).empty()) {
                html.BeginCell(0, haLeft, -1);
                const std::string target = "ID" + t.Target(r);
                if (anchors && named.insert(target).second)
                    html.WriteStr(HtmlEscape(text) + "<A NAME=\"" + HtmlAttributeEscape(target) + "\"></A>");
                else if (anchors)
                    html.WriteStr(HtmlEscape(text));
                else
                    html.WriteStr("<A href=\"#" + HtmlAttributeEscape(target) + "\" >" + HtmlEscape(text) + "</A>");
                html.EndCell();
            } else if (text::TrimView(text).empty()) {
                html.WriteCell("-", haMiddle);
            } else {
                html.WriteCell(text, haLeft);
            }
        }
    }
    html.WriteStr("</TR>");
}

// The times of GIS rows in the report's time mode, with the date and
// milliseconds; the format is read once for all the rows.
TTimeFormat GisTimeFormat(int mode) {
    std::string format;
    if (mode >= 2 && mode <= 4) {
        TQVX_Params* p = ProcessParams();
        format =
            std::string(TQVX_Scenario::kDateFormat) + " " + (p && !p->TimeFormatMs.empty() ? p->TimeFormatMs : "HH:nn:ss.zzz");
    }
    return TTimeFormat(mode, format.empty() ? nullptr : format.c_str(), true);
}

// The columns the GIS tables are filled by, in the order of kGisSlotNames.
enum TGisSlot {
    gNo,
    gX,
    gY,
    gZ,
    gComment,
    gCommentData,
    gPointName,
    gPointTime,
    gSolution,
    gAntType,
    gAntHgt,
    gHgtMode,
    gHDop,
    gVDop,
    gTDop,
    gPDop,
    gHRMS,
    gVRMS,
    gGPS,
    gGLO,
    gEpochs,
    gBaseName,
    gSX,
    gSY,
    gSZ,
    gLineName,
    gLineTime,
    gVertexTime,
    gSlots
};
const char* const kGisSlotNames[gSlots] = {
    "No",         "X",        "Y",        "Z",       "Comment",       "CommentData",   "Point Name",
    "Point Time", "Solution", "Ant.Type", "Ant.Hgt", "Hgt.meas.mode", "HDop",          "VDop",
    "TDop",       "PDop",     "HRMS",     "VRMS",    "Sat(GPS)",      "Sat(GLO)",      "Epochs",
    "BaseName",   "sX",       "sY",       "sZ",      "Polyline Name", "Polyline Time", "Vertex Time"};

// The value slots of a GIS table's columns, looked up once by name; a
// column the table lacks has none.
std::array<size_t, gSlots> GisSlots(const TQVX_MemTable& t) {
    std::array<size_t, gSlots> found{};
    for (size_t i = 0; i < found.size(); ++i) found[i] = t.FindField(kGisSlotNames[i]) ? t.SlotOf(kGisSlotNames[i]) : SIZE_MAX;
    return found;
}

// The map's and the layer's titles where a clause's rows begin another.
void MapAndLayerTitles(const TGisRow& row, int32_t& mapID, int32_t& layer, std::vector<std::string>& lines) {
    if (row.MapID != mapID) {
        mapID = row.MapID;
        AddGisSectionTitle(lines, GetStr(295), row.MapName);
    }
    if (row.PointLayer != layer) {
        layer = row.PointLayer;
        AddGisSectionTitle(lines, GetStr(706), std::to_string(row.PointLayer));
    }
}

// The value slots of each table's columns; an area's name and time take
// the places of a line's.
std::array<std::array<size_t, gSlots>, 4> GisTableSlots(const std::array<TGisTable, 4>& tables) {
    std::array<std::array<size_t, gSlots>, 4> columns;
    for (size_t i = 0; i < 4; ++i) columns[i] = GisSlots(tables[i].Columns);
    columns[2][gLineName] = tables[2].Columns.SlotOf("Polygon Name");
    columns[2][gLineTime] = tables[2].Columns.SlotOf("Polygon Time");
    return columns;
}

// A single point's own fields of the points table: its solution, antenna,
// DOPs, RMS, satellites, epochs, base and sigmas (north, east and up in the
// report's unit, else X, Y, Z in metres).
void SetPointFields(TGisTable& p, const std::array<size_t, gSlots>& at, const TGisRow& row, TGisCoord& c, bool neu, double lat,
                    double lon, const std::function<double(double)>& converted) {
    p.Set(at[gSolution], StandardStateName(row.State));
    p.Set(at[gAntType], std::move(c.AntID));
    p.Set(at[gAntHgt], FormatPicture("0.000", converted(c.AntH)));
    p.Set(at[gHgtMode], GetStr(c.AntS ? 738 : 498));
    p.Set(at[gHDop], FormatPicture("0.000", c.HDop));
    p.Set(at[gVDop], FormatPicture("0.000", c.VDop));
    p.Set(at[gTDop], FormatPicture("0.000", c.TDop));
    p.Set(at[gPDop], FormatPicture("0.000", c.PDop));
    p.Set(at[gHRMS], FormatPicture("0.000", c.HRMS));
    p.Set(at[gVRMS], FormatPicture("0.000", c.VRMS));
    p.Set(at[gGPS], std::to_string(c.GPS));
    p.Set(at[gGLO], std::to_string(c.GLO));
    p.Set(at[gEpochs], std::to_string(c.Epochs));
    // The kind-6 base is a coordinate typed in by hand.
    const int k = row.ActiveC == 4 && row.SiteBaseID == 0 ? 3 : row.ActiveC;
    p.Set(at[gBaseName], k == 6 ? std::string("Manual") : std::move(c.BaseName));
    const TCovariance cv = CovarianceOf(c);
    if (neu) {
        const TLocPrecision s = CovarianceXYZToNEU({cv.xx, cv.yy, cv.zz}, {cv.xy, cv.xz, cv.yz}, lat, lon);
        p.Set(at[gSX], converted(s.Sigma[1]));
        p.Set(at[gSY], converted(s.Sigma[0]));
        p.Set(at[gSZ], converted(s.Sigma[2]));
    } else {
        p.Set(at[gSX], std::sqrt(std::max(cv.xx, 1e-8)));
        p.Set(at[gSY], std::sqrt(std::max(cv.yy, 1e-8)));
        p.Set(at[gSZ], std::sqrt(std::max(cv.zz, 1e-8)));
    }
}

// A clause's tables, each with rows, as HTML data tables and in the text, then emptied for the next clause.
void WriteGisTables(std::array<TGisTable, 4>& tables, const std::array<int, 4>& titles, THTMLFile* html, bool geographic,
                    const std::string& separator, std::vector<std::string>& lines) {
    for (TGisTable& t : tables) t.EndRow();
    if (html) {
        for (size_t i = 0; i < 4; ++i) {
            if (!tables[i].HasRows()) continue;
            html->BeginDataTable(GetStr(titles[i]));
            WriteGisHtmlTable(*html, tables[i], geographic, i == 3);
            html->EndSection();
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        TGisTable& t = tables[i];
        if (t.HasRows()) {
            AddGisSectionTitle(lines, GetStr(titles[i]), "");
            CellTextsToTextTable(t.Visible(), t.Cells(), 0, t.Rows(), lines, separator, true);
        }
        t.Clear();
    }
}

}  // namespace

void TQVX_ReportManager::WriteGisReport(int kind, std::vector<std::string>& lines, std::string& fileName) {
    switch (Params().FReport) {
        case 1:
            WriteGisItalia(lines, fileName);
            break;
        case 2:
            WriteGisHungary(lines, fileName);
            break;
        case 3:
            WriteGisLithuania(lines, fileName);
            break;
        case 4:
            WriteGisTurkey(lines, fileName);
            break;
        case 5:
            WriteGisPoland(lines, fileName);
            break;
        case 6:
            WriteGisCzech(lines, fileName);
            break;
        default:
            WriteGisStandard(kind, lines, fileName);
            break;
    }
}

void TQVX_ReportManager::WriteGisStandard(int /*kind*/, std::vector<std::string>& lines, std::string& fileName) {
    TXNV_Database& project = *Database;
    const bool html = Params().FTReport == 1 && Html;
    // Points, polylines, polygons and vertices, in the order they are written.
    std::array<TGisTable, 4> tables;
    const std::array<int, 4> kinds = {13, 14, 15, 12};
    const std::array<int, 4> titles = {318, 707, 708, 709};
    for (size_t i = 0; i < 4; ++i) {
        DefineTableColumns(kinds[i], tables[i].Columns, true, false);
        tables[i].Open();
    }
    TGisTable& points = tables[0];
    TGisTable& vertices = tables[3];
    const bool geographic = CoordSys && CoordSys->IsGeodetic() && Params().DecimalDegrees;

    const std::array<std::array<size_t, gSlots>, 4> columns = GisTableSlots(tables);
    TTimeFormat timeText = GisTimeFormat(TimeMode);

    int32_t mapID = -1, layer = -1;
    for (const std::string& clause : GisWhereClauses) {
        const std::vector<int32_t> ids = IdNumbers(IdsOfCondition(clause, false));
        {
            // The rows and coordinates go before the tables are written, whose
            // texts can take their place.
            TFieldPointCoordReader reader(project);
            const TGisListedRows listed = ListedRows(project, ids, reader);
            if (listed.Order.empty()) continue;
            // A point is mostly one row of the points and one of the vertices.
            points.Reserve(listed.Order.size());
            vertices.Reserve(listed.Order.size());
            bool first = true;
            int32_t lastVertexPoint = 0;
            for (const size_t listedRow : listed.Order) {
                const TGisRow& row = listed.Rows[listedRow];
                if (first) {
                    first = false;
                    MapAndLayerTitles(row, mapID, layer, lines);
                }
                // A row of a table with its No; the link target only the HTML tables use.
                const auto append = [&](TGisTable& t, int32_t coordID) {
                    const size_t i = static_cast<size_t>(&t - tables.data());
                    t.Append();
                    t.Set(columns[i][gNo], std::to_string(coordID));
                    if (html)
                        t.AddTarget(std::to_string(mapID) + "_" + std::to_string(row.PointLayer) + "_" + std::to_string(coordID));
                    return columns[i];
                };
                const auto shapeRow = [&](TGisTable& t, const std::string& name, int64_t time, const DisplayText& d,
                                          int32_t coordID) {
                    const auto& at = append(t, coordID);
                    t.Set(at[gLineName], name);
                    t.Set(at[gLineTime], timeText(time));
                    t.Set(at[gComment], row.Comment);
                    t.Set(at[gCommentData], OneLine(row.CommentData));
                    t.Set(at[gX], d.X), t.Set(at[gY], d.Y), t.Set(at[gZ], d.Z);
                };
                // The vertex row is a coordinate's last: its texts are moved there.
                const auto vertexRow = [&](DisplayText d, int64_t time, int32_t coordID) {
                    const auto& at = append(vertices, coordID);
                    vertices.Set(at[gX], std::move(d.X)), vertices.Set(at[gY], std::move(d.Y)),
                        vertices.Set(at[gZ], std::move(d.Z));
                    vertices.Set(at[gVertexTime], timeText(time));
                };
                const auto display = [&](const RAldoraKQVCoordFull& c, bool ok) {
                    return ok ? Display(c.X, c.Y, c.Z) : Display(NAN, NAN, NAN);
                };

                if (IsSinglePoint(row.PointType)) {
                    TGisCoord c = ReadGisCoord(reader, row, true);
                    double lat = 0, lon = 0, h = 0;
                    if (c.Ok) XYZToBLH(c.X, c.Y, c.Z, nullptr, lat, lon, h);
                    DisplayText d = display(c, c.Ok);
                    const auto& at = append(points, c.CoordID);
                    TGisTable& p = points;
                    p.Set(at[gPointName], row.PointName);
                    p.Set(at[gPointTime], timeText(row.PointTime));
                    p.Set(at[gComment], row.Comment);
                    p.Set(at[gCommentData], OneLine(row.CommentData));
                    p.Set(at[gX], d.X), p.Set(at[gY], d.Y), p.Set(at[gZ], d.Z);
                    SetPointFields(p, at, row, c, CoordKind != 0, lat, lon, [this](double m) { return Converted(m); });
                    if (row.ObjectType == 5 || row.ObjectType == 6)
                        shapeRow(tables[row.ObjectType == 5 ? 1 : 2], row.ObjectName, row.ObjectTime, d, c.CoordID);
                    vertexRow(std::move(d), c.CTime, c.CoordID);
                } else if (IsVertexPoint(row.PointType)) {
                    // The query gives one row a coordinate row; the vertices are listed once.
                    if (row.PointID == lastVertexPoint) continue;
                    lastVertexPoint = row.PointID;
                    for (const RAldoraKQVCoordFull& v : ReadGisVertices(reader, row, false)) {
                        DisplayText d = display(v, true);
                        if (row.ObjectType == 1 || row.ObjectType == 2)
                            shapeRow(tables[row.ObjectType == 1 ? 1 : 2], row.PointName, row.PointTime, d, v.CoordID);
                        vertexRow(std::move(d), v.CTime, v.CoordID);
                    }
                }
            }
        }
        WriteGisTables(tables, titles, html ? Html.get() : nullptr, geographic, Separator(), lines);
    }
    fileName = FileNamePrefix() + "GisReport.txt";
}

}  // namespace qvx
