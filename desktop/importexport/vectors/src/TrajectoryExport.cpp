/*
 * Turns the enabled RTK_Results rows of each solution into a fixed-width text trajectory, one line
 * per epoch. ExportTrajectories drives the work: BuildTrajectory fills a point list from the
 * database, TrajectoryText formats it and WriteTrajectory stores it. Conversion to display units
 * happens in BuildTrajectory, so the formatting half only prints what it is given. The length unit
 * comes from the shared process parameters, the coordinate systems from the caller. Solutions
 * without a usable base are collected as messages and do not stop the run.
 */
#include "importexport/TrajectoryExport.h"

#include "importexport/VectorExportSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Units.h"
#include "gnss/TimeScales.h"
#include "processing/SolutionReader.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>

namespace qvx {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr double kDeg = 3.14159265358979323846 / 180.0;
// Widths and order match the fields array in TrajectoryLine, so a column changed there must change
// here too or the titles drift off their values.
constexpr const char* kHeader =
    "  GPSTime     Northing      Easting    H-Ell Q       StdDev    VNorth     VEast       VUp       Date     GPSTime "
    "      Latitude      Longitude        H-MSL   Undulation            COG   HzSpeed   HDOP   VDOP   PDOP GP GL NS "
    "     SDHoriz     SDHeight AmbStatus ";

// The width is a minimum: 12.3456 with 3 decimals and width 8 gives two spaces and 12.346, while a
// longer number is printed whole and pushes the rest of the line right.
std::string Fixed(double v, int decimals, int width) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return PadLeft(buf, width);
}

}  // namespace

// Gives the geoid height N over the ellipsoid at a WGS84 position in degrees. NaN means there is
// no value, and BuildTrajectory then leaves the height uncorrected.
double MetresAboveEllipsoid(const TQVX_ProjectProperties* project, double latitude, double longitude) {
    if (!project) return std::numeric_limits<double>::quiet_NaN();
    const TQVX_Params* params = ProcessParams();
    // The geoid is asked on the user datum, in metres of its geodetic
    // system, as the GGA export asks it.
    double lon = longitude, lat = latitude, h = 0;
    // Longitude goes first here and latitude first in GeoidHeight below, so keep the argument
    // orders apart.
    project->GeodeticToUserDatum(lon, lat, h);
    return project->GeoidHeight(params ? params->CoordSysID : 0, lat, lon);
}

// Dots are replaced as well, so the ".txt" that ExportTrajectories appends is the only extension:
// "A.1/2" becomes "A_1_2".
std::string TrajectoryFileName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '<' || c == '>' || c == '|' || c == '.' ||
            c == ',' || c == '\t')
            c = '_';
    return out;
}

std::string PadLeft(const std::string& text, int width) {
    // The length is compared as a signed number first, so the unsigned subtraction cannot wrap and
    // text that is already wide enough comes back uncut.
    return static_cast<int>(text.size()) >= width ? text : std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string TrajectoryLine(const TTrajectoryPoint& p) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(p.Time);
    // The second modulo keeps the remainder non-negative for times before the epoch: with T ticks
    // per second, a time of -1 gives T - 1 instead of -1.
    const int64_t ticksOfSecond =
        ((p.Time % gnss::models::kTicksPerSecond) + gnss::models::kTicksPerSecond) % gnss::models::kTicksPerSecond;
    const char sep = CurrentFormatSettings().timeSeparator;
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%04d", c.day, c.month, c.year);
    // "HH:nn:ss.zzz" without its last digit: hundredths, cut rather than rounded.
    std::snprintf(time, sizeof time, "%02d%c%02d%c%02d.%02d", c.hour, sep, c.minute, sep, static_cast<int>(std::floor(c.seconds)),
                  static_cast<int>(ticksOfSecond / 100));
    // The Q column and the closing status both come from Fix: 1 gives "1" and "Fix", any other
    // value gives "2" and "Float". The undulation is recovered as H-Ell minus H-MSL from the
    // converted heights, so H-Ell 150 and H-MSL 110 print 40.
    const std::string fields[] = {
        Fixed(static_cast<double>(p.SecondsOfWeek) / gnss::models::kTicksPerSecond, 2, 9),
        Fixed(p.Northing, 3, 12),
        Fixed(p.Easting, 3, 12),
        Fixed(p.HEll, 3, 8),
        p.Fix == 1 ? "1" : "2",
        Fixed(p.StdDev, 3, 12),
        Fixed(p.VNorth, 3, 9),
        Fixed(p.VEast, 3, 9),
        Fixed(p.VUp, 3, 9),
        date,
        PadLeft(time, 11),
        Fixed(p.Latitude, 10, 14),
        Fixed(p.Longitude, 10, 14),
        Fixed(p.HMSL, 3, 12),
        Fixed(p.HEll - p.HMSL, 3, 12),
        Fixed(p.COG, 10, 14),
        Fixed(p.HzSpeed, 3, 9),
        Fixed(p.HDOP, 2, 6),
        Fixed(p.VDOP, 2, 6),
        Fixed(p.PDOP, 2, 6),
        PadLeft(std::to_string(p.GPS), 2),
        PadLeft(std::to_string(p.GLONASS), 2),
        PadLeft(std::to_string(p.GPS + p.GLONASS), 2),
        Fixed(p.SDHoriz, 3, 12),
        Fixed(p.SDHeight, 3, 12),
        p.Fix == 1 ? "Fix" : "Float",
    };
    std::string line;
    // The emptiness test tells the first field from the others. It works because the first field
    // is padded to at least nine characters, so the line is no longer empty after it.
    for (const std::string& f : fields) line += (line.empty() ? "" : " ") + f;
    return line + kCrLf;
}

// An empty point list still yields the header line.
std::string TrajectoryText(const TArGravNavKinExportPoint& points) {
    std::string out = std::string(kHeader) + kCrLf;
    for (const TTrajectoryPoint& p : points) out += TrajectoryLine(p);
    return out;
}

void WriteTrajectory(const TArGravNavKinExportPoint& points, const std::string& fileName) {
    WriteFileReplacing(fileName, TrajectoryText(points));
}

// Replaces the content of job with the solution's points in time order. False means there is no
// position to add the stored offsets to, and job is then empty; a solution without enabled rows
// returns true with an empty job.
bool BuildTrajectory(TXNV_Database& db, TQVX_Solution& solution, TQVX_YQVCoordSys& ellipsoidal, TQVX_YQVCoordSys& grid,
                     TArGravNavKinExportPoint& job, const TQVX_ProjectProperties* project) {
    job.clear();
    // A receiver positioned alone stores Earth-centred points: its base is the origin.
    const bool own = !solution.Vector && solution.RecID > 0;
    TQVX_Site* site = solution.Vector && solution.Vector->Rec1 ? solution.Vector->Rec1->GetSite() : nullptr;
    // Past this check either own is true or site is set, which the dereference of site in the next
    // statement relies on.
    if (!site && !own) return false;
    const Vec3 base = own ? Vec3{0, 0, 0} : Vec3{site->X, site->Y, site->Z};
    const TQVX_Params* params = ProcessParams();
    // Code 7 is metres, the unit of the stored values and the fallback when there are no
    // parameters.
    const int unit = params ? params->UnitLength : 7;
    auto rs = db.OpenRecordsetBound("SELECT * FROM RTK_Results WHERE SolutionID = ? AND Enabled = TRUE ORDER BY GPSTime",
                                    {solution.ID});
    for (; !rs->Eof(); rs->MoveNext()) {
        TTrajectoryPoint p;
        const int64_t t = rs->GetInt64("GPSTime");
        int week = 0;
        GPSTimeToWeekTow(t, week, p.SecondsOfWeek);
        p.Time = t;
        // The row holds the offset from the base, so adding the base gives Earth-centred
        // coordinates of the epoch.
        const double x = base[0] + rs->GetDouble("dX"), y = base[1] + rs->GetDouble("dY"), z = base[2] + rs->GetDouble("dZ");
        double lat, lon, h;
        // These WGS84 degrees serve the geoid lookup and the rotations below. The printed latitude
        // and longitude come from the ellipsoidal system instead and may be on another datum.
        XYZToBLH(x, y, z, &kWGS84, lat, lon, h);
        ellipsoidal.FromXYZ(x, y, z, p.Latitude, p.Longitude, p.HEll);
        grid.FromXYZ(x, y, z, p.Northing, p.Easting, p.HMSL);
        // Heights above the sea: a grid system with a geoid of its own gives
        // them; otherwise the project's geoid does, as in the GGA export
        // (H-MSL = H-Ell - N), and without one H-MSL stays ellipsoidal.
        if (grid.GeoidName().empty()) {
            const double n = MetresAboveEllipsoid(project, lat, lon);
            // N is in metres, so this must run before the heights are converted to display units
            // below. With H-Ell 150 and N 40 the height becomes 110.
            if (std::isfinite(n)) p.HMSL = p.HEll - n;
        }
        ellipsoidal.ToDisplayUnits(p.Latitude, p.Longitude, p.HEll, true);
        grid.ToDisplayUnits(p.Northing, p.Easting, p.HMSL, true);
        const double sxx = rs->GetDouble("sXX"), syy = rs->GetDouble("sYY"), szz = rs->GetDouble("sZZ");
        // The root of the summed variances is the 3D deviation: 0.0001 + 0.0001 + 0.0002 gives
        // 0.02 m. The clamp keeps a slightly negative sum from turning into NaN.
        p.StdDev = ConvertUnits(7, unit, std::sqrt(std::max(0.0, sxx + syy + szz)));
        const RLocalSigmas local =
            CovarianceXYZToNEU(lat, lon, sxx, syy, szz, rs->GetDouble("sXY"), rs->GetDouble("sXZ"), rs->GetDouble("sYZ"));
        p.SDHoriz = ConvertUnits(7, unit, std::sqrt(local.SN * local.SN + local.SE * local.SE));
        p.SDHeight = ConvertUnits(7, unit, local.SU);
        const double vx = rs->GetDouble("VX"), vy = rs->GetDouble("VY"), vz = rs->GetDouble("VZ");
        const double sf = std::sin(lat * kDeg), cf = std::cos(lat * kDeg), sl = std::sin(lon * kDeg), cl = std::cos(lon * kDeg);
        // Rotates the Earth-centred velocity into east, north and up at the epoch's own position.
        // At latitude 0 and longitude 0 this reduces to east = vy, north = vz and up = vx.
        p.VEast = -sl * vx + cl * vy;
        p.VNorth = -sf * cl * vx - sf * sl * vy + cf * vz;
        p.VUp = cf * cl * vx + cf * sl * vy + sf * vz;
        // A receiver positioned alone has the Earth's centre as base, where north and east are
        // undefined, so its own point is the reference; otherwise the base site is.
        p.COG = own ? VectorAzimuth(x, y, z, vx, vy, vz) : VectorAzimuth(base[0], base[1], base[2], vx, vy, vz);
        p.HzSpeed = std::sqrt(p.VNorth * p.VNorth + p.VEast * p.VEast);
        p.PDOP = rs->GetDouble("pdop");
        p.GPS = rs->GetInteger("GPS");
        p.GLONASS = rs->GetInteger("GLO");
        p.Fix = rs->GetInteger("fix");
        job.push_back(p);
    }
    return true;
}

// With exactly one entry in solutions the target is the file itself, otherwise it is a folder that
// gets one file per solution. Null and skipped entries count towards that size, so the meaning of
// target does not depend on how many solutions succeed.
std::vector<std::string> ExportTrajectories(TXNV_Database& db, const std::vector<TQVX_Solution*>& solutions,
                                            TQVX_YQVCoordSys& ellipsoidal, TQVX_YQVCoordSys& grid, const std::string& target,
                                            const TQVX_ProjectProperties* project) {
    std::vector<std::string> skipped;
    // One list is reused for all solutions; BuildTrajectory clears it on entry, so no points carry
    // over.
    TArGravNavKinExportPoint job;
    for (TQVX_Solution* s : solutions) {
        if (!s) continue;
        if (!BuildTrajectory(db, *s, ellipsoidal, grid, job, project)) {
            skipped.push_back(SkippedSolutionText(*s, "the first record set of its vector has no site"));
            continue;
        }
        // SolutionDisplayName numbers a solution by its place in its vector, so one without a
        // vector uses its plain name.
        const std::string file = solutions.size() == 1
                                     ? target
                                     : (std::filesystem::path(target) /
                                        (TrajectoryFileName(s->Vector ? SolutionDisplayName(*s) : s->GetName()) + ".txt"))
                                           .string();
        WriteTrajectory(job, file);
    }
    return skipped;
}

}  // namespace qvx
