/*
 * Reads the epochs of a kinematic solution as absolute rover positions and delivers them as a
 * table for display or as a track of geodetic points. Both outputs run the same query, which adds
 * each epoch's baseline vector to the best base position available and labels the row with the
 * kind of base used. The table path recovers the base from rover and vector, then derives local
 * sigmas, heading and pitch in the horizon frame at that base. The track path can be installed as
 * a hook in the project context, so that other code gets tracks without calling the reader
 * directly.
 */
#include "processing/SolutionReader.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/Units.h"
#include "gnss/ModelNumerics.h"
#include "project/Line.h"
#include "project/MapServices.h"
#include "project/Scenario.h"
#include "project/Vector.h"

#include <cmath>

namespace qvx {

// Keyed by the BaseType labels that BuildSolutionQuery writes, so the spelling must match there.
// 'Navigation' has no case of its own and takes the last value, as does any unknown label.
uint32_t BaseTypeColour(const std::string& t) {
    if (t == "Adjust") return 238u | (171u << 8) | (71u << 16);
    if (t == "Fix") return 32768;
    if (t == "Float") return 255;
    return 12632256;
}

// --- memory table -----------------------------------------------------------------

std::vector<std::string> SolutionTableFields() {
    // FillTable sets its columns by these exact names, so a renamed field has to change in both
    // places.
    return {"No", "GPSTime", "SVs",   "Base X", "Base Y", "Base Z", "BaseType", "X",    "Y",
            "Z",  "RMS",     "Fixed", "sX",     "sY",     "sZ",     "Heading",  "Pitch"};
}

// --- local frame ------------------------------------------------------------------

RLocalSigmas CovarianceXYZToNEU(double lat, double lon, double sxx, double syy, double szz, double sxy, double sxz, double syz) {
    RLocalSigmas r;
    // A trace below 1e-6 returns the default sigmas without rotating. Three variances of 2.5e-7
    // sum to 7.5e-7 and fall under it.
    if (sxx + syy + szz < 1e-6) return r;
    Mat3 m = {{{sxx, sxy, sxz}, {sxy, syy, syz}, {sxz, syz, szz}}};
    const Mat3 enu = EnuMatrix(lat, lon);  // rows east, north, up
    CovarianceToEnu(m, enu);
    // The rotated matrix is indexed 0 east, 1 north, 2 up. Rounding can push a tiny variance just
    // below zero, and the clamp keeps that from becoming NaN.
    const double se = std::sqrt(std::max(m[0][0], 0.0)), sn = std::sqrt(std::max(m[1][1], 0.0)),
                 su = std::sqrt(std::max(m[2][2], 0.0));
    r.SN = sn, r.SE = se, r.SU = su;
    // These are correlations, not covariances: a covariance of 2e-6 with sigmas 0.001 and 0.004
    // gives 0.5. A zero sigma gives 0 instead of a division by zero.
    r.CNE = sn * se > 0 ? m[1][0] / (sn * se) : 0;
    r.CNU = sn * su > 0 ? m[1][2] / (sn * su) : 0;
    r.CEU = se * su > 0 ? m[0][2] / (se * su) : 0;
    return r;
}

namespace {

// east, north, up components of a vector at its base
bool LocalComponents(double bx, double by, double bz, double dx, double dy, double dz, double (&enu)[3]) {
    // A base within 1 m of the Earth's centre has no meaningful latitude or longitude, and a zero
    // vector has no direction. On false the output array is left unset, so callers must test the
    // result before reading it.
    if (std::hypot(bx, by, bz) < 1 || std::hypot(dx, dy, dz) == 0) return false;
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(bx, by, bz, nullptr, lat, lon, h);
    const Mat3 m = EnuMatrix(lat, lon);
    for (int i = 0; i < 3; ++i) enu[i] = m[i][0] * dx + m[i][1] * dy + m[i][2] * dz;
    return true;
}

}  // namespace

// Degrees clockwise from north, in the range 0 to 360. When there is no direction, or the vector
// points straight up or down, the answer is 90.
double VectorAzimuth(double bx, double by, double bz, double dx, double dy, double dz) {
    double enu[3];
    if (!LocalComponents(bx, by, bz, dx, dy, dz, enu) || (enu[0] == 0 && enu[1] == 0)) return 90;
    // East is passed first, which measures the angle from north. East -1 and north 1 give -45,
    // which becomes 315 below.
    double a = std::atan2(enu[0], enu[1]) * 180 / M_PI;
    if (a < 0) a += 360;
    return a;
}

// Measured from the vertical: 0 is straight up, 90 horizontal, 180 straight down. A vector without
// direction gives 0.
double VectorZenithAngle(double bx, double by, double bz, double dx, double dy, double dz) {
    double enu[3];
    if (!LocalComponents(bx, by, bz, dx, dy, dz, enu)) return 0;
    return std::atan2(std::hypot(enu[0], enu[1]), enu[2]) * 180 / M_PI;
}

// --- queries ----------------------------------------------------------------------

bool BaseOfBasePosition(TXNV_Database& db, int32_t solutionID, double& x, double& y, double& z) {
    auto rs = db.OpenRecordsetBound(
        "SELECT Site.X, Site.Y, Site.Z FROM ((Solution INNER JOIN Vector ON Solution.VectorID = Vector.VectorID) INNER "
        "JOIN Recordset ON Vector.RecID1 = Recordset.RecID) INNER JOIN Site ON Recordset.SiteID = Site.SiteID WHERE "
        "Solution.SolutionID = ?",
        {solutionID});
    // The three outputs are written only when a row is found; on false they keep the caller's
    // values.
    if (rs->Eof()) return false;
    x = rs->GetDouble("X"), y = rs->GetDouble("Y"), z = rs->GetDouble("Z");
    return true;
}

std::string BuildSolutionQuery(TXNV_Database& db, int32_t s) {
    // Looks for a solution whose vector ends at the recording where this solution's vector starts,
    // meaning the base was itself a rover of another base. If several exist, the lowest SolutionID
    // is taken.
    dao::Variant chained;
    db.QueryValueBound(
        "SELECT Solution_1.SolutionID FROM (((Solution INNER JOIN Vector ON Solution.VectorID = Vector.VectorID) INNER "
        "JOIN Recordset ON Vector.RecID1 = Recordset.RecID) INNER JOIN Vector AS Vector_1 ON Recordset.RecID = "
        "Vector_1.RecID2) INNER JOIN Solution AS Solution_1 ON Vector_1.VectorID = Solution_1.VectorID WHERE "
        "(((Solution.SolutionID)=?)) ORDER BY Solution_1.SolutionID ASC",
        {s}, 0, chained);
    const int32_t c = chained.IsNull() ? 0 : chained.AsInt32();
    // Here the base is the position stored in Epochs for the starting recording at the same
    // GPSTime. An epoch without such a row drops out of this part.
    const std::string nav = WideFormatDot(
        "SELECT (RTKR.dX +Epochs.X) AS X, (RTKR.dY +Epochs.Y) AS Y, (RTKR.dZ +Epochs.Z) AS Z, RTKR.*, "
        "Sqr(RTKR.sXX+RTKR.sYY+RTKR.sZZ) AS rms, (RTKR.GPS+RTKR.GLO) AS SatUsed, 'Navigation' AS BaseType FROM ((SELECT * "
        "FROM RTK_Results WHERE (RTK_Results.SolutionID=%d) AND (RTK_Results.Enabled=True)) AS RTKR INNER JOIN Epochs ON "
        "RTKR.GPSTime = Epochs.GPSTime) INNER JOIN (Solution INNER JOIN Vector ON Solution.VectorID = Vector.VectorID) ON "
        "Epochs.RecID = Vector.RecID1 WHERE ((Solution.SolutionID)=%d)",
        s, s);
    // With no chained solution the query ends here, and all rows rest on navigation positions.
    if (c == 0) return nav + " ORDER BY RTKR.GPSTime";
    double bx = 0, by = 0, bz = 0;
    BaseOfBasePosition(db, c, bx, by, bz);
    // Positions add up along the chain: site of the first base, plus the chained vector, plus this
    // vector. On one axis, 100 + 20 + 3 gives 123. Both solutions need an enabled result at the
    // same GPSTime.
    const std::string sol = WideFormatDot(
        "SELECT (%.6f+RTKB.dX+RTKR.dX) AS X, (%.6f+RTKB.dY+RTKR.dY) AS Y, (%.6f+RTKB.dZ+RTKR.dZ) AS Z, RTKR.*, "
        "Sqr(RTKR.sXX+RTKR.sYY+RTKR.sZZ) AS rms, (RTKR.GPS+RTKR.GLO) AS SatUsed, IIf(RTKB.fix,'Fix','Float') AS BaseType "
        "FROM (SELECT * FROM RTK_Results WHERE (RTK_Results.SolutionID=%d) AND (RTK_Results.Enabled=True)) AS RTKB INNER "
        "JOIN (SELECT * FROM RTK_Results WHERE (RTK_Results.SolutionID=%d) AND (RTK_Results.Enabled=True)) AS RTKR ON "
        "RTKB.GPSTime = RTKR.GPSTime",
        bx, by, bz, c, s);
    dao::Variant rec1;
    db.QueryValueBound(
        "SELECT Vector.RecID1 FROM Solution INNER JOIN Vector ON Solution.VectorID = Vector.VectorID WHERE "
        "Solution.SolutionID = ?",
        {s}, 0, rec1);
    // nav, sol and adj must list the same columns in the same order, because UNION pairs them by
    // position. The filters in the final query leave one source per epoch: if adj covers epoch 1,
    // sol covers 1 and 2, and nav covers 1 to 3, the result is Adjust for 1, Fix or Float for 2
    // and Navigation for 3.
    const std::string adj = WideFormatDot(
        "SELECT (RTKA.X+RTKR.dX) AS X, (RTKA.Y+RTKR.dY) AS Y, (RTKA.Z+RTKR.dZ) AS Z, RTKR.*, "
        "Sqr(RTKR.sXX+RTKR.sYY+RTKR.sZZ) AS rms, (RTKR.GPS+RTKR.GLO) AS SatUsed, 'Adjust' AS BaseType FROM (SELECT * FROM "
        "RTK_Adjust WHERE RTK_Adjust.RecID=%d) AS RTKA INNER JOIN (SELECT * FROM RTK_Results WHERE "
        "(RTK_Results.SolutionID=%d) AND (RTK_Results.Enabled=True)) AS RTKR ON RTKA.GPSTime = RTKR.GPSTime",
        rec1.IsNull() ? 0 : rec1.AsInt32(), s);
    // Each epoch: the adjusted base, else the chained solution, else navigation.
    return "SELECT * FROM (SELECT Nav.* FROM ((" + nav + ") AS Nav LEFT JOIN (" + sol +
           ") AS Sol ON Nav.GPSTime = Sol.GPSTime) LEFT JOIN (" + adj +
           ") AS Adj ON Nav.GPSTime = Adj.GPSTime WHERE (((Sol.ResultID) Is Null) AND ((Adj.ResultID) Is Null))) UNION "
           "SELECT * FROM (SELECT Sol.* FROM (" +
           sol + ") AS Sol LEFT JOIN (" + adj +
           ") AS Adjust ON Sol.GPSTime = Adjust.GPSTime WHERE (((Adjust.ResultID) Is Null))) UNION SELECT * FROM (" + adj +
           ") ORDER BY GPSTime";
}

// --- reader -----------------------------------------------------------------------

TQVX_SolutionReader::TQVX_SolutionReader(TXNV_Database& db, int32_t solutionID) : db_(db), solutionID_(solutionID) {}

// Rows are appended to whatever the table already holds; nothing is cleared here.
void TQVX_SolutionReader::FillTable(TQVX_MemTable& table, const RSolutionCoordSys& cs, int timeMode) {
    // Only time modes 2 to 4 carry a date pattern. For the others the string stays empty and
    // FormatTime receives a null pointer.
    const std::string format = timeMode >= 2 && timeMode <= 4 ? std::string(TQVX_Scenario::kDateFormat) + " hh:nn:ss" : "";
    auto rs = db_.OpenRecordset(BuildSolutionQuery(db_, solutionID_));
    auto unit = [&](double metres) { return ConvertUnits(ucMeter, cs.LinearUnit, metres); };
    // Fills three columns together: if the conversion fails or a single value is not finite, all
    // three show "None", so a half-converted position never appears.
    auto three = [&](const double(&xyz)[3], const char* const(&names)[3]) {
        double v[3] = {xyz[0], xyz[1], xyz[2]};
        bool ok = true;
        if (cs.Convert) ok = cs.Convert(xyz, v);
        ok = ok && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
        // the second converted value is the first column (northing before easting)
        table.Set(names[0], ok ? FormatFloatPattern("0.0000", v[1]) : "None");
        table.Set(names[1], ok ? FormatFloatPattern("0.0000", v[0]) : "None");
        table.Set(names[2], ok ? FormatFloatPattern("0.0000", v[2]) : "None");
    };
    for (int n = 0; !rs->Eof(); rs->MoveNext(), ++n) {
        table.Append();
        const double rover[3] = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
        const double d[3] = {rs->GetDouble("dX"), rs->GetDouble("dY"), rs->GetDouble("dZ")};
        // Every branch of the query adds dX, dY and dZ to its base, so subtracting them gives the
        // base back whichever BaseType the row has.
        const double base[3] = {rover[0] - d[0], rover[1] - d[1], rover[2] - d[2]};
        const double sxx = rs->GetDouble("sXX"), syy = rs->GetDouble("sYY"), szz = rs->GetDouble("sZZ");
        table.Set("No", n + 1);
        table.Set("GPSTime",
                  TQVX_Scenario::FormatTime(timeMode, format.empty() ? nullptr : format.c_str(), false, rs->GetInt64("GPSTime")));
        table.Set("SVs", rs->GetInteger("GPS") + rs->GetInteger("GLO"));
        three(base, {"Base X", "Base Y", "Base Z"});
        table.Set("BaseType", rs->GetString("BaseType"));
        three(rover, {"X", "Y", "Z"});
        // The root of the summed variances, a 3D figure: 4e-6, 4e-6 and 1e-6 give 0.003 m before
        // unit conversion.
        table.Set("RMS", unit(std::sqrt(sxx + syy + szz)));
        table.Set("Fixed", rs->GetInteger("fix") == 1);
        if (cs.EarthCentred) {
            table.Set("sX", std::sqrt(sxx));
            table.Set("sY", std::sqrt(syy));
            table.Set("sZ", std::sqrt(szz));
        } else {
            double lat = 0, lon = 0, h = 0;
            // The sigmas are rotated at the base, the same point that heading and pitch are taken
            // from.
            XYZToBLH(base[0], base[1], base[2], nullptr, lat, lon, h);
            const RLocalSigmas l =
                CovarianceXYZToNEU(lat, lon, sxx, syy, szz, rs->GetDouble("sXY"), rs->GetDouble("sXZ"), rs->GetDouble("sYZ"));
            // In a local system sX holds north, sY east and sZ up, following the northing-first
            // order of the coordinate columns.
            table.Set("sX", unit(l.SN));
            table.Set("sY", unit(l.SE));
            table.Set("sZ", unit(l.SU));
        }
        table.Set("Heading", FormatFloatPattern("0.0000", VectorAzimuth(base[0], base[1], base[2], d[0], d[1], d[2])));
        table.Set("Pitch", FormatFloatPattern("0.0000", VectorZenithAngle(base[0], base[1], base[2], d[0], d[1], d[2])));
    }
}

// Replaces the contents of the list. Points come in GPSTime order, since both forms of the query
// sort by it.
void TQVX_SolutionReader::ReadTrack(TArrayOfLinePoint& points) {
    points.clear();
    auto rs = db_.OpenRecordset(BuildSolutionQuery(db_, solutionID_));
    for (; !rs->Eof(); rs->MoveNext()) {
        RLinePoint p;
        XYZToBLH(rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z"), nullptr, p.Latitude, p.Longitude, p.Height);
        p.Time = rs->GetInt64("GPSTime");
        p.SXX = rs->GetDouble("sXX"), p.SYY = rs->GetDouble("sYY"), p.SZZ = rs->GetDouble("sZZ");
        p.Fix = static_cast<uint8_t>(rs->GetInteger("fix"));
        p.Colour = BaseTypeColour(rs->GetString("BaseType"));
        points.push_back(p);
    }
}

// Shortcut for callers that need the table once and have no use for a reader of their own.
void WriteSolutionTable(TXNV_Database& db, int32_t solutionID, TQVX_MemTable& table, const RSolutionCoordSys& coordSys,
                        int timeMode) {
    TQVX_SolutionReader reader(db, solutionID);
    reader.FillTable(table, coordSys, timeMode);
}

void InstallSolutionTrackReader() {
    // The lambda captures nothing and builds a reader per call from the solution's own database
    // pointer, which must be set. The output is cleared only after the read has finished, so an
    // exception during the query leaves the caller's list as it was.
    ProjectContext().ReadTrack = [](TQVX_Solution& solution, std::vector<TLinePoint>& out) {
        TArrayOfLinePoint points;
        TQVX_SolutionReader(*solution.Database, solution.ID).ReadTrack(points);
        out.clear();
        for (const auto& p : points) {
            TLinePoint l;
            l.Longitude = p.Longitude, l.Latitude = p.Latitude, l.Height = p.Height, l.Time = p.Time;
            l.SX = p.SXX, l.SY = p.SYY, l.SZ = p.SZZ;
            l.Fixed = p.Fix;
            out.push_back(l);
        }
    };
}

}  // namespace qvx
