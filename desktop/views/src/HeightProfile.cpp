/*
 * Supplies the rows, chart values and selections of a profile over time, taken from a solution's
 * RTK_Results, a record set's Epochs or a triangle's RTK_Adjust. The view picks the table, key and
 * owner field; LoadProfileRows turns the table into rows, on which the chart values and the map
 * selection work without the database. Selections travel as lists of keys, which BuildKeyCondition
 * packs into SQL. A stop is made in two steps: MakeStopSpan measures the selected epochs, and
 * SplitOccupationForStop takes that span and rewrites the occupations in one transaction.
 */
#include "views/HeightProfile.h"

#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "gnss/Epoch.h"
#include "processing/SolutionReader.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace qvx {

namespace {

// Rounds instead of truncating, because a decimal fraction of a second is seldom exact in a double
// and truncation could lose a tick.
gnss::models::GpsTime TimeOf(double seconds) {
    return static_cast<gnss::models::GpsTime>(std::llround(seconds * gnss::models::kTicksPerSecond));
}

bool NonZero(const std::array<double, 3>& p) { return p[0] != 0 || p[1] != 0 || p[2] != 0; }

}  // namespace

ProfileView ProfileViewOfType(int featureType) {
    switch (featureType) {
        case 5:
            return pvSolution;
        case 3:
            return pvRecordset;
        case 7:
            return pvTriangle;
        default:
            return pvNone;
    }
}

// The empty names for pvNone here and in the two functions below must not reach a statement, so
// the functions that build SQL from the view leave early on pvNone.
const char* ProfileKeyField(ProfileView view) {
    switch (view) {
        case pvSolution:
            return "ResultID";
        case pvRecordset:
            return "EpochID";
        case pvTriangle:
            return "ID";
        default:
            return "";
    }
}

const char* ProfileTable(ProfileView view) {
    switch (view) {
        case pvSolution:
            return "RTK_Results";
        case pvRecordset:
            return "Epochs";
        case pvTriangle:
            return "RTK_Adjust";
        default:
            return "";
    }
}

const char* ProfileOwnerField(ProfileView view) {
    switch (view) {
        case pvSolution:
            return "SolutionID";
        case pvRecordset:
            return "RecID";
        case pvTriangle:
            return "TriangleID";
        default:
            return "";
    }
}

std::string ProfileModeName(int mode) {
    static const char* const names[] = {"Latitude", "Longitude", "Height", "PDOP", "RMS", "Heading", "Pitch", "Satellite number"};
    // Modes count from 1, hence the -1, and the numbers are the same ones that ProfileValue
    // switches on; a new mode has to be added in both places and in the bounds of ProfileModes.
    return mode >= 1 && mode <= 8 ? names[mode - 1] : "";
}

std::vector<int> ProfileModes(ProfileView view) {
    std::vector<int> modes;
    for (int m = 1; m <= 8; ++m)
        if (!(view == pvRecordset && (m == 6 || m == 7))) modes.push_back(m);
    return modes;
}

// Packs keys into a short SQL condition: runs of consecutive keys become BETWEEN, the rest one IN
// list. Keys 1,2,3,4,5,9,11,12 give "(k BETWEEN 1 AND 5) OR (k BETWEEN 11 AND 12) OR k IN (9)".
// The result can hold a bare OR, so callers must put it in parentheses, and it is empty when there
// are no keys.
std::string BuildKeyCondition(const std::string& k, const std::vector<int32_t>& keys) {
    if (keys.empty()) return {};
    auto list = [&](const std::vector<int32_t>& values) {
        std::string s = k + " IN (";
        for (size_t i = 0; i < values.size(); ++i) s += (i ? "," : "") + std::to_string(values[i]);
        return s + ")";
    };
    if (keys.size() <= 2) return list(keys);
    std::vector<int32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    // Runs are found by a difference of exactly 1, so a repeated key would break one in two.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::string ranges;
    std::vector<int32_t> values;
    auto range = [&](int32_t a, int32_t b) {
        ranges += "(" + k + " BETWEEN " + std::to_string(a) + " AND " + std::to_string(b) + ") OR ";
    };
    size_t start = 0;
    // The loop goes one past the last key so that the final run is closed as well; the size test
    // has to come before sorted[i] is read. A run covers start to i - 1.
    for (size_t i = 1; i <= sorted.size(); ++i) {
        if (i < sorted.size() && sorted[i] == sorted[i - 1] + 1) continue;
        const size_t n = i - start;
        const bool last = i == sorted.size();
        // A run in the middle becomes a range from five keys on, the final run already from two.
        if (last ? n >= 2 : n > 4)
            range(sorted[start], sorted[i - 1]);
        else
            values.insert(values.end(), sorted.begin() + static_cast<std::ptrdiff_t>(start),
                          sorted.begin() + static_cast<std::ptrdiff_t>(i));
        start = i;
    }
    // Each range ends in " OR ", four characters that must go when no list follows. An empty
    // values list implies at least one range, so the subtraction can not pass below zero.
    if (values.empty()) return ranges.substr(0, ranges.size() - 4);
    return ranges + list(values);
}

std::array<double, 3> AntennaVectorAt(const std::array<double, 3>& neu, const std::array<double, 3>& xyz) {
    return NEUToXYZ(neu, xyz);
}

std::vector<RProfileRow> LoadProfileRows(TXNV_Database& project, const RProfileSource& src) {
    std::vector<RProfileRow> rows;
    if (src.View == pvNone) return rows;
    std::string sql;
    switch (src.View) {
        case pvSolution:
            sql = "SELECT * FROM [RTK_Results] WHERE SolutionID = ? ORDER BY GPSTime";
            break;
        case pvRecordset:
            sql = "SELECT * FROM [Epochs] WHERE RecID = ? ORDER BY GPSTime";
            break;
        default:
            sql = "SELECT * FROM [RTK_Adjust] WHERE TriangleID = ? ORDER BY GPSTime";
            break;
    }
    // With StaticAt set, one antenna vector, taken at the approximate position, serves all epochs;
    // otherwise it is worked out for each epoch at that epoch's own position.
    const std::array<double, 3> staticVector = src.View == pvRecordset && src.StaticAt
                                                   ? AntennaVectorAt(src.AntennaNEU, src.ApproximatePosition)
                                                   : std::array<double, 3>{};
    // A moving-base solution: the rover positions of its enabled rows by key.
    // The table still lists every row, so that disabled ones can be enabled again.
    struct RMoving {
        std::array<double, 3> Position;
        double Rms;
        int SatUsed;
    };
    std::map<int32_t, RMoving> moving;
    // Filled before the main loop, which looks rows up by ResultID.
    if (src.View == pvSolution && src.MovingBase)
        for (auto rs = project.OpenRecordset(BuildSolutionQuery(project, src.ObjectID)); !rs->Eof(); rs->MoveNext())
            moving[rs->GetInteger("ResultID")] = {
                {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")}, rs->GetDouble("rms"), rs->GetInteger("SatUsed")};
    for (auto rs = project.OpenRecordsetBound(sql, {src.ObjectID}); !rs->Eof(); rs->MoveNext()) {
        RProfileRow r;
        r.Key = rs->GetInteger(ProfileKeyField(src.View));
        r.Time = TimeOf(rs->GetDouble("GPSTime"));
        r.Enabled = rs->GetBoolean("Enabled");
        if (src.View == pvSolution) {
            r.Vector = {rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")};
            r.Pdop = rs->GetDouble("pdop");
            r.SatUsed = rs->GetInteger("GPS") + rs->GetInteger("GLO");
            if (src.MovingBase) {
                // The base of a moving-base row is its rover position less its vector.
                const auto m = moving.find(r.Key);
                // A row missing from the map, such as a disabled one, stays in the list without a
                // position.
                r.HasPosition = m != moving.end();
                if (r.HasPosition) {
                    r.Position = m->second.Position;
                    for (int i = 0; i < 3; ++i) r.Base[i] = r.Position[i] - r.Vector[i];
                    r.Rms = m->second.Rms;
                    r.SatUsed = m->second.SatUsed;
                }
            } else {
                r.Base = src.BasePosition;
                // Without a base the sum below is not a position on the Earth, so HasPosition
                // follows HasBase and readers must test it first.
                r.HasPosition = src.HasBase;
                for (int i = 0; i < 3; ++i) r.Position[i] = src.BasePosition[i] + r.Vector[i];
            }
        } else {
            const std::array<double, 3> p{rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
            // A row with X at 0 counts as having no position. It gets no antenna correction below,
            // and RowLatLon refuses it.
            r.HasPosition = p[0] != 0 && NonZero(p);
            r.Position = p;
            if (src.View == pvRecordset) {
                r.Pdop = rs->GetDouble("pdop");
                r.Rms = rs->GetDouble("rms");
                r.SatUsed = rs->GetInteger("SatUsed");
                if (r.HasPosition) {
                    const auto a = src.StaticAt ? staticVector : AntennaVectorAt(src.AntennaNEU, p);
                    // Takes the antenna offset off the stored coordinates, leaving the position of
                    // the point beneath the antenna.
                    for (int i = 0; i < 3; ++i) r.Position[i] -= a[i];
                }
            }
        }
        rows.push_back(r);
    }
    return rows;
}

// On false, lat and lon keep the values the caller gave them. The heights passed on by XYZToBLH
// are not needed here.
bool RowLatLon(const RProfileRow& row, double& lat, double& lon) {
    if (!row.HasPosition) return false;
    double h = 0;
    XYZToBLH(row.Position[0], row.Position[1], row.Position[2], nullptr, lat, lon, h);
    return true;
}

// None stands for a value that does not exist, a row without a position or an unknown mode, so
// that it is not mistaken for a real 0.
std::optional<double> ProfileValue(int mode, const RProfileRow& row, const DisplayHeightFn& height) {
    double lat = 0, lon = 0;
    switch (mode) {
        case 1:
        case 2:
            if (!RowLatLon(row, lat, lon)) return std::nullopt;
            return mode == 1 ? lat : lon;
        case 3:
            if (!row.HasPosition) return std::nullopt;
            // A given height function replaces the height of XYZToBLH; an empty one is allowed and
            // falls through to it.
            if (height) return height(row.Position[0], row.Position[1], row.Position[2]);
            {
                double h = 0;
                XYZToBLH(row.Position[0], row.Position[1], row.Position[2], nullptr, lat, lon, h);
                return h;
            }
        case 4:
            return row.Pdop;
        case 5:
            return row.Rms;
        case 6:
            return VectorAzimuth(row.Base[0], row.Base[1], row.Base[2], row.Vector[0], row.Vector[1], row.Vector[2]);
        case 7:
            return VectorZenithAngle(row.Base[0], row.Base[1], row.Base[2], row.Vector[0], row.Vector[1], row.Vector[2]);
        case 8:
            return static_cast<double>(row.SatUsed);
        default:
            return std::nullopt;
    }
}

void SetProfileRowsEnabled(TXNV_Database& project, const RProfileSource& src, const std::vector<int32_t>& keys, bool enabled) {
    const std::string condition = BuildKeyCondition(ProfileKeyField(src.View), keys);
    // No keys means no change. In the statement the condition needs its parentheses: AND binds
    // tighter than OR, so without them the second range would reach rows of other owners.
    if (condition.empty() || src.View == pvNone) return;
    // The condition holds integers only: nothing of it comes from text.
    project.ExecuteBound(std::string("UPDATE [") + ProfileTable(src.View) + "] SET Enabled = ? WHERE " +
                             ProfileOwnerField(src.View) + " = ? AND (" + condition + ")",
                         {enabled, src.ObjectID});
}

std::vector<int32_t> RowsInArea(const std::vector<RProfileRow>& rows, double lat1, double lon1, double lat2, double lon2,
                                bool enabledOnly) {
    // The two corners may come in either order, as when the area is dragged from lower right to
    // upper left.
    const double latMin = std::min(lat1, lat2), latMax = std::max(lat1, lat2);
    const double lonMin = std::min(lon1, lon2), lonMax = std::max(lon1, lon2);
    std::vector<int32_t> keys;
    for (const RProfileRow& r : rows) {
        double lat = 0, lon = 0;
        if ((enabledOnly && !r.Enabled) || !RowLatLon(r, lat, lon)) continue;
        // The map may give longitudes from 0 to 360.
        if (lonMax > 180 && lon < 0) lon += 360;
        // Rows on the edge count as inside. For an area from 190 to 200, a row at -165 has been
        // moved to 195 and is taken.
        if (lat >= latMin && lat <= latMax && lon >= lonMin && lon <= lonMax) keys.push_back(r.Key);
    }
    return keys;
}

std::vector<int32_t> MapAreaSelection(const std::vector<RProfileRow>& rows, const std::vector<int32_t>& selection, bool remove,
                                      bool add, double lat1, double lon1, double lat2, double lon2, bool enabledOnly) {
    const std::vector<int32_t> inside = RowsInArea(rows, lat1, lon1, lat2, lon2, enabledOnly);
    // With neither flag the area replaces the selection, in the order of the rows. With both flags
    // set, remove wins in the loop below.
    if (!remove && !add) return inside;
    // The set drops duplicates and returns the keys ascending. From a selection of 5,7 and an area
    // holding 7,9, adding gives 5,7,9 and removing gives 5.
    std::set<int32_t> keys(selection.begin(), selection.end());
    for (int32_t k : inside) {
        if (remove)
            keys.erase(k);
        else
            keys.insert(k);
    }
    return {keys.begin(), keys.end()};
}

std::vector<int32_t> RowsInTimeWindows(TXNV_Database& project, const RProfileSource& src,
                                       const std::vector<std::pair<gnss::models::GpsTime, gnss::models::GpsTime>>& windows) {
    std::vector<int32_t> keys;
    if (src.View != pvSolution && src.View != pvRecordset) return keys;
    // Both window ends are included and disabled rows are left out; for a solution only rows with
    // Fix = 1 count. The key column selected must be the one ProfileKeyField names, since it is
    // read by that name below.
    const std::string sql =
        src.View == pvSolution
            ? "SELECT ResultID FROM [RTK_Results] WHERE SolutionID = ? AND Enabled = TRUE AND Fix = 1 AND GPSTime >= ? AND "
              "GPSTime <= ? ORDER BY GPSTime"
            : "SELECT EpochID FROM [Epochs] WHERE RecID = ? AND Enabled = TRUE AND GPSTime >= ? AND GPSTime <= ? ORDER BY "
              "GPSTime";
    // Windows may overlap, and a row in two of them is returned once, at its first window. Keys
    // follow the order of the windows and, within one, the time.
    std::set<int32_t> seen;
    for (const auto& [begin, end] : windows)
        for (auto rs = project.OpenRecordsetBound(sql, {src.ObjectID, dao::Currency{begin}, dao::Currency{end}}); !rs->Eof();
             rs->MoveNext()) {
            const int32_t k = rs->GetInteger(ProfileKeyField(src.View));
            if (seen.insert(k).second) keys.push_back(k);
        }
    return keys;
}

RMakeStopSpan MakeStopSpan(TXNV_Database& project, int32_t recId, const std::vector<int32_t>& keys) {
    RMakeStopSpan span;
    const std::string condition = BuildKeyCondition("Epochs.EpochID", keys);
    if (condition.empty()) return span;
    bool first = true;
    // Sorted by time, so the first row sets Begin and the last one End. Keys belonging to another
    // record set are filtered out by RecID, so Selected can be smaller than the number of keys.
    for (auto rs = project.OpenRecordsetBound(
             "SELECT Epochs.GPSTime FROM Epochs WHERE RecID = ? AND (" + condition + ") ORDER BY Epochs.GPSTime", {recId});
         !rs->Eof(); rs->MoveNext()) {
        const gnss::models::GpsTime t = TimeOf(rs->GetDouble("GPSTime"));
        if (first) span.Begin = t, first = false;
        span.End = t;
        ++span.Selected;
    }
    // Without a matching epoch there is no span to measure, and the counts and Covered stay at
    // their defaults.
    if (span.Selected == 0) return span;
    const dao::Variant b = dao::Currency{span.Begin}, e = dao::Currency{span.End};
    dao::Variant all;
    // Counts all epochs from Begin to End, selected or not. With epochs at 100, 101 and 102 and
    // only 100 and 102 selected, Selected is 2 and All is 3; the one between is what
    // SplitOccupationForStop would disable.
    project.QueryValueBound("SELECT Count(*) FROM Epochs WHERE RecID = ? AND GPSTime BETWEEN ? AND ?", {recId, b, e}, 0, all);
    span.All = all.IsNull() ? 0 : all.AsInt32();
    // Three cases make an intersection: the occupation begins in the span, ends in it, or encloses
    // it. BETWEEN includes its ends, so one that merely touches the span counts too. The left join
    // keeps static occupations without a stop of the same times; they raise Intersections but add
    // nothing to IntersectingStops.
    for (auto rs = project.OpenRecordsetBound(
             "SELECT O.OccupationID, S.StopID FROM (Occupations O INNER JOIN Recordset R ON O.FileId = R.FileID) LEFT JOIN Stops "
             "S "
             "ON (O.BegTime = S.GPSTimeBeg AND O.EndTime = S.GPSTimeEnd) WHERE R.RecID = ? AND O.static = TRUE AND "
             "((O.BegTime BETWEEN ? AND ?) OR (O.EndTime BETWEEN ? AND ?) OR (O.BegTime <= ? AND O.EndTime >= ?))",
             {recId, b, e, b, e, b, e});
         !rs->Eof(); rs->MoveNext()) {
        ++span.Intersections;
        const dao::Variant stop = rs->GetValue("StopID");
        if (!stop.IsNull()) span.IntersectingStops.push_back(stop.AsInt32());
    }
    // Removing the stops the new one overlaps merges their occupations with
    // the neighbours, so a chain of touching occupations may still become the
    // one that covers the span; a gap never does.
    gnss::models::GpsTime reached = span.Begin;
    // Needed when Begin equals End: reached is then already at the end, and the span would seem
    // covered without any occupation.
    bool started = false;
    for (auto rs = project.OpenRecordsetBound(
             "SELECT O.BegTime, O.EndTime FROM Occupations O INNER JOIN Recordset R ON O.FileId = R.FileID WHERE R.RecID = ? AND "
             "O.EndTime >= ? AND O.BegTime <= ? ORDER BY O.BegTime, O.EndTime",
             {recId, b, e});
         !rs->Eof(); rs->MoveNext()) {
        const gnss::models::GpsTime from = TimeOf(rs->GetDouble("BegTime")), to = TimeOf(rs->GetDouble("EndTime"));
        // Rows come by begin time, so a start beyond reached is a gap that no later row can fill.
        // For a span of 100 to 200, occupations 90-150 and 150-210 cover it; if the second began
        // at 151, the loop would stop with reached at 150.
        if (from > reached) break;
        started = true;
        reached = std::max(reached, to);
        if (reached >= span.End) break;
    }
    span.Covered = started && reached >= span.End;
    return span;
}

std::string CutUtf8(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    // The text is longer than maxBytes here, so text[n] exists. With a limit of 50 and a two-byte
    // letter at bytes 49 and 50, n goes back to 49 and the letter is dropped whole.
    size_t n = maxBytes;
    // Back to the first byte of the character the cut would split.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

// Replaces the occupation that covers the span by up to three: what lies before, the stop itself,
// and what lies after. An occupation of 0 to 1000 and a span of 300 to 400 give 0-300, 400-1000
// and the new 300-400. Returns the record as stored, with its times set and texts cut, or none
// when there are no keys or no occupation covers the span; the database is then unchanged.
std::optional<TOccupationRecord> SplitOccupationForStop(TXNV_Database& project, int32_t recId, const std::vector<int32_t>& keys,
                                                        const RMakeStopSpan& span, TOccupationRecord record) {
    const std::string condition = BuildKeyCondition("EpochID", keys);
    if (condition.empty()) return std::nullopt;
    const dao::Variant b = dao::Currency{span.Begin}, e = dao::Currency{span.End};
    record.BegTime = span.Begin;
    record.EndTime = span.End;
    record.Name = CutUtf8(record.Name, 50);
    record.Comment = CutUtf8(record.Comment, 255);
    record.Static = true;
    project.BeginTrans();
    try {
        // One occupation has to cover the whole span by itself. Covered in MakeStopSpan also
        // accepts a chain of touching ones, so such a chain must have been merged before this
        // call.
        auto rs = project.OpenRecordsetBound(
            "SELECT Occupations.* FROM Occupations INNER JOIN Recordset ON Occupations.FileId = Recordset.FileID WHERE "
            "Recordset.RecID = ? AND BegTime <= ? AND EndTime >= ?",
            {recId, b, e});
        if (rs->Eof()) {
            project.Rollback();
            return std::nullopt;
        }
        const int32_t id = rs->GetInteger("OccupationID");
        const int32_t file = rs->GetInteger("FileId");
        const gnss::models::GpsTime oldBeg = TimeOf(rs->GetDouble("BegTime")), oldEnd = TimeOf(rs->GetDouble("EndTime"));
        // The order must match the column list in insertPart from Name on, since the values are
        // bound by position after the file and the two times.
        const std::vector<std::string> copied = {"Name",          "AntennaType",   "AntennaHeight", "AntennaSlant",
                                                 "static",        "flags",         "VertexID",      "Comment",
                                                 "AntennaDeltaH", "AntennaDeltaE", "AntennaDeltaN"};
        std::vector<dao::Variant> values;
        for (const std::string& c : copied) values.push_back(rs->GetValue(c));
        // The values are copied by now, and the reader is closed before the statements below
        // change the table it reads.
        rs.reset();
        // Epochs inside the span that were not selected are disabled, so the stop rests on the
        // selected ones alone.
        project.ExecuteBound(
            "UPDATE Epochs SET Enabled = FALSE WHERE RecID = ? AND GPSTime BETWEEN ? AND ? AND NOT (" + condition + ")",
            {recId, b, e});
        project.ExecuteBound("DELETE FROM Occupations WHERE OccupationID = ?", {id});
        auto insertPart = [&](gnss::models::GpsTime from, gnss::models::GpsTime to) {
            std::vector<dao::Variant> p = {file, dao::Currency{from}, dao::Currency{to}};
            p.insert(p.end(), values.begin(), values.end());
            project.ExecuteBound(
                "INSERT INTO Occupations (FileId, BegTime, EndTime, Name, AntennaType, AntennaHeight, AntennaSlant, static, "
                "flags, "
                "VertexID, Comment, AntennaDeltaH, AntennaDeltaE, AntennaDeltaN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?)",
                std::span<const dao::Variant>(p));
        };
        // A side where the span meets the end of the old occupation gets no part, which would have
        // zero length. The parts share their boundary times with the stop.
        if (oldBeg != span.Begin) insertPart(oldBeg, span.Begin);
        if (oldEnd != span.End) insertPart(span.End, oldEnd);
        const TOccupationAntenna& a = record.Antenna;
        // The stop takes its file from the old occupation but its name, antenna and other fields
        // from the record. TRUE stands in the text itself, so 13 values serve 14 columns.
        project.ExecuteBound(
            "INSERT INTO Occupations (FileId, BegTime, EndTime, Name, AntennaType, AntennaHeight, AntennaSlant, static, flags, "
            "VertexID, Comment, AntennaDeltaH, AntennaDeltaE, AntennaDeltaN) VALUES (?, ?, ?, ?, ?, ?, ?, TRUE, ?, ?, ?, ?, ?, "
            "?)",
            {file, b, e, record.Name, a.AntennaType, a.Height, a.Slant, record.Flags, record.VertexID, record.Comment, a.DeltaH,
             a.DeltaE, a.DeltaN});
        project.CommitTrans();
    } catch (...) {
        // A failed commit ends here as well. The disabled epochs and the deleted occupation come
        // back before the caller sees the exception.
        project.Rollback();
        throw;
    }
    return record;
}

std::vector<RProfileSatellite> EpochSatellites(TXNV_Database& project, int32_t epochId) {
    std::vector<RProfileSatellite> sats;
    for (auto rs = project.OpenRecordsetBound("SELECT * FROM [SatHeader] WHERE EpochID = ? ORDER BY SatNum", {epochId});
         !rs->Eof(); rs->MoveNext())
        sats.push_back(
            {rs->GetInteger("SatNum"), rs->GetInteger("SatCode"), rs->GetDouble("Azimuth"), rs->GetDouble("Elevation")});
    return sats;
}

std::vector<RProfileObservation> EpochObservations(TXNV_Database& project, TXNV_Database* param, int32_t epochId, int satNum) {
    // Item n has its name at n - 1 and its flag at bit n of Present, so the order of this table
    // must follow the slot's items.
    static const char* const kTypes[18] = {"C1", "CP", "DC", "P1", "L1", "D1", "C2", "CP2", "DC2",
                                           "P2", "L2", "D2", "C5", "L5", "D5", "CB", "LB",  "DB"};
    std::vector<RProfileObservation> list;
    TQVX_Epoch reader(&project, param, true);
    reader.Init();
    reader.SetRecordset(
        project.OpenRecordsetBound(
            "SELECT E.*, S.* FROM [Epochs] E INNER JOIN [SatHeader] S ON E.EpochID = S.EpochID WHERE E.EpochID = ?", {epochId}),
        true);
    if (reader.Read()) return list;  // no such epoch
    for (int i = 0; i < reader.SlotCount(); ++i) {
        const ObsSlotRecord& slot = reader.Slot(i);
        if (slot.Sat != satNum) continue;
        for (int item = 1; item <= 18; ++item)
            if ((slot.Present >> item) & 1u) {
                // Items count from 1 in the flags and from 0 in the array. The mask keeps three
                // bits, the range of the RINEX loss-of-lock indicator.
                const ObsItemValue& v = slot.Items[item - 1];
                list.push_back({kTypes[item - 1], v.value, static_cast<uint8_t>(v.lossOfLock & 7), v.quality});
            }
        // A satellite is taken from its first matching slot only; one not in the epoch leaves the
        // list empty.
        break;
    }
    return list;
}

// Turns the vertices into the points of a line, replacing a road's vertex that has a curve length
// by a parabola. Vertices (0,0), (100,10), (200,0) with a length of 40 at the middle one give a
// curve from (80,8) to (120,8) that passes station 100 at height 9.
std::vector<std::pair<double, double>> AlignmentProfileLine(const std::vector<RProfileVertex>& v, bool road, double step) {
    std::vector<std::pair<double, double>> line;
    for (size_t i = 0; i < v.size(); ++i) {
        const double L = v[i].CurveLength;
        // A curve needs both tangents: at the first or last vertex, or
        // between vertices at one station, the vertex alone is drawn.
        const bool curve =
            road && L > 0 && i > 0 && i + 1 < v.size() && v[i].Station != v[i - 1].Station && v[i + 1].Station != v[i].Station;
        if (!curve) {
            line.push_back({v[i].Station, v[i].Elevation});
            continue;
        }
        const double x0 = v[i - 1].Station, y0 = v[i - 1].Elevation, x1 = v[i].Station, y1 = v[i].Elevation;
        const double x2 = v[i + 1].Station, y2 = v[i + 1].Elevation;
        // The curve begins and ends half its length from the vertex, at heights interpolated on
        // the two tangents. The divisions are sound because the curve test above ruled out equal
        // stations.
        const double xs = x1 - L / 2, ys = y0 + (xs - x0) / (x1 - x0) * (y1 - y0);
        const double xe = x1 + L / 2, ye = y1 + (xe - x1) / (x2 - x1) * (y2 - y1);
        const double g1 = (y1 - ys) / (L / 2), g2 = (ye - y1) / (L / 2);
        // Written as a negation so that a NaN step is caught as well. Without a usable step only
        // the two ends are drawn, joined by a straight line.
        if (!(step > 0) || step >= std::fabs(xe - xs)) {
            line.push_back({xs, ys});
        } else {
            // The grade changes evenly from g1 to g2 over L. In the example above g1 is 0.1 and g2
            // is -0.1, so at s = 20 the height is 8 + 2 - 1 = 9. The strict comparison leaves the
            // end point to the line after the loop, which puts it exactly on the second tangent.
            for (double s = 0; xs + s < xe; s += step) line.push_back({xs + s, ys + g1 * s + (g2 - g1) * s * s / (2 * L)});
        }
        line.push_back({xe, ye});
    }
    return line;
}

}  // namespace qvx
