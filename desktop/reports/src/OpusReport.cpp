// The site report in NAD 83: the processed position of a site (ITRF2008 at
// the project's reference epoch) moved by HTDP to the NAD 83 realisation of
// its region at epoch 2010.0, with accuracies, the orthometric height on the
// region's GEOID12B grid, UTM and grid coordinates with their factors and the
// reference stations used. A fixed-column text file (one site) or tables of
// every site, and the same values in the JSON report.
#include "reports/ReportManager.h"

#include "ReportSupport.h"

#include "calculator/DopReport.h"
#include "coordsys/ExportCoordSys.h"
#include "coordsys/FrameRoad.h"
#include "coordsys/YQVCoordSys.h"
#include "coordsys/legacy/GeodesicProblems.h"
#include "coordsys/legacy/HtdpRunner.h"
#include "coordsys/legacy/LegacyDefinitions.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/GeoRoutines.h"
#include "core/MemTable.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "gnss/Antenna.h"
#include "gnss/TimeScales.h"
#include "localization/VectorGeometry.h"
#include "maps/PolyInfo.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "processing/SolutionReader.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Vector.h"
#include "utils/XmlWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <filesystem>

namespace qvx {

namespace {

// Pads on the left to at least n characters, so the text ends at the right edge. Longer text is
// returned whole and would push the columns after it, which is why callers shorten with Cut first
// where the length is open.
std::string L(const std::string& s, size_t n) { return s.size() >= n ? s : std::string(n - s.size(), ' ') + s; }
// The counterpart of L with the blanks after the text; it does not shorten either.
std::string R(const std::string& s, size_t n) { return s.size() >= n ? s : s + std::string(n - s.size(), ' '); }
// Centres text, the odd blank going to the left: "ab" in 5 leaves 3 free, 2 before and 1 after.
std::string C(const std::string& s, size_t n) {
    if (s.size() >= n) return s;
    const size_t free = n - s.size();
    const size_t left = (free + 1) / 2;
    return std::string(left, ' ') + s + std::string(free - left, ' ');
}
std::string Cut(const std::string& s, size_t n) { return s.substr(0, n); }
std::string F(const char* picture, double v) { return FormatPicture(picture, v); }
// The test for a usable number throughout the report. NaN marks a value that was not computed, and
// magnitudes of 1e300 and more are refused as well, so neither can reach a printed field.
bool Defined(double v) { return std::isfinite(v) && std::fabs(v) < 1e300; }
double Sq(double v) { return v * v; }

// Two digits with a leading zero; the remainder turns a year such as 2024 into "24".
std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v % 100);
    return b;
}

// The file name without the characters a path cannot hold.
std::string CleanFileName(const std::string& name) {
    std::string r;
    // The dot is dropped too, so a site "A.1/2" gives "A12" and the extension added by the caller
    // is the one the file gets.
    for (char c : name)
        if (std::string_view("\\/:*?<>|.,").find(c) == std::string_view::npos) r += c;
    return r;
}

// Puts line ends between the lines and none after the last, so that SplitLines gives back the same
// list. The report blocks travel as such a string and are taken apart again in WriteOpusReport.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += (i ? "\r\n" : "") + lines[i];
    return s;
}

// Appends to the list without clearing it. Empty text adds one empty line, and text ending in a
// line end adds an empty line after it; a lone line feed does not split.
void SplitLines(const std::string& text, std::vector<std::string>& lines) {
    size_t start = 0;
    while (true) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
}

// The earth-centred position moved by HTDP from ITRF2008 at the reference
// epoch; false (with the reason) when it fails.
bool MoveByHtdp(const std::string& program, double x, double y, double z, int frame, double epoch, HtdpResult& r,
                std::string& error, double to = 2010.0) {
    HtdpOptions options;
    options.Program = program;
    // An exception is shown to the user here and turned into false. A plain false from RunHtdp is
    // not shown, its reason is left to the caller in the error text. Giving the same epoch as
    // start and target leaves just the change of frame.
    try {
        return RunHtdp(x, y, z, frame, r, epoch, to, options, &error);
    } catch (const std::exception& e) {
        reportsupport::ShowReportError("Report can't be created(" + ExceptionWide::GetMessage(e));
        error = ExceptionWide::GetMessage(e);
        return false;
    }
}

// The UTM multizone system on WGS 84 with the region's geoid grid.
std::string UtmDefinition(const std::string& geoidFile, bool withGeoid = true) {
    // The multizone grid writes the zone into the easting: it starts at 500000 m and 183 degrees
    // west, and steps 1000000 m and 6 degrees a zone. Zone 10 therefore has its meridian at 123
    // degrees west and an easting of 10500000 m there. Without the geoid adapter the heights stay
    // ellipsoidal.
    return "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_NAME=\"WGS 84\" SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\" "
           "SOURCE_COORDINATE_SYSTEM_ZN=\"\" SOURCE_VERTICAL_SYSTEM_ID=\"\" SOURCE_VERTICAL_SYSTEM_ZN=\"\" "
           "TARGET_COORDINATE_SYSTEM_NAME=\"UTM / Multizone\" TARGET_COORDINATE_SYSTEM_ID=\"CSP_WGS_84\" "
           "TARGET_COORDINATE_SYSTEM_ZN=\"ZNA_MULTIZONE\" TARGET_VERTICAL_SYSTEM_ID=\"\" TARGET_VERTICAL_SYSTEM_ZN=\"\" "
           "LANGUAGE_ID=\"en-US\">\r\n"
           "\t<TRANSFORM NAME=\"UTM to WGS 84 / Default / 6-degree UTM Multizone\" selected=\"true\">\r\n" +
           (withGeoid ? GeoidAdapterXml(geoidFile, "\t\t") : std::string()) +
           "\t\t<MPR_TRANSVERSE_MERCATOR_MULTIZONE PAR_FALSE_EASTING_INIT=\"500000\" PAR_FALSE_EASTING_STEP=\"1000000\" "
           "PAR_FALSE_NORTHING=\"0\" PAR_FLATTENING=\"0.00335281066474748\" PAR_LATITUDE_OF_NATURAL_ORIGIN=\"0\" "
           "PAR_LONGITUDE_OF_NATURAL_ORIGIN_INIT=\"-3.19395253114962\" "
           "PAR_LONGITUDE_OF_NATURAL_ORIGIN_STEP=\"0.10471975511966\" PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE=\"0\" "
           "PAR_SCALE_FACTOR_AT_NATURAL_ORIGIN=\"0.9996\" PAR_SEMI_MAJOR_AXIS=\"6378137\" forward=\"true\"/>\r\n"
           "\t</TRANSFORM>\r\n"
           "</TRANSFORM_LIST>";
}

// The modification time of the running program, "DD.MM.YYYY HH:nn".
std::string ProgramDateText() {
    // The link in /proc leads to the running binary whatever the working directory is. If it
    // cannot be read, the text is empty and the header shows empty brackets.
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) return {};
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%d.%m.%Y %H:%M", &tm);
    return b;
}

// The snap types under which SnapID is read as the number of a reference point; KnownPointID
// applies the same test to the type held before an adjustment.
bool OnKnownPoint(uint8_t snapType) { return snapType == 1 || snapType == 6 || snapType == 7; }

// The reference point a site rests on: the one it is placed on, or, once a
// network adjustment has made it a node (snap type 3), the one it was placed
// on before, which the adjustment held; 0 for none.
int32_t KnownPointID(const TQVX_Site& s) {
    if (OnKnownPoint(s.SnapType)) return s.SnapID;
    if (s.SnapType == 3 && OnKnownPoint(s.OldSnapType)) return s.OldSnapID;
    return 0;
}

bool IsReferenceSite(const TQVX_Site& s) { return KnownPointID(s) > 0; }

// The site's sigmas (m) and correlations: the network's, else those of the
// reference point it rests on (a receiver positioned alone has no node
// sigmas of its own, and a point the adjustment held fixed has zero ones).
void SigmasOfSite(TXNV_Database* db, const TQVX_Site& site, double s[3], double c[3]) {
    // The node's values are set first and remain the answer when the reference point has no row or
    // cannot be read.
    s[0] = site.Node.SX, s[1] = site.Node.SY, s[2] = site.Node.SZ;
    c[0] = site.Node.CXY, c[1] = site.Node.CXZ, c[2] = site.Node.CYZ;
    // One positive sigma on a node is enough to use the network's values. A node with three zeros
    // goes on to its reference point, if it has one.
    if ((site.HasNode && (s[0] > 0 || s[1] > 0 || s[2] > 0)) || !IsReferenceSite(site) || !db) return;
    try {
        auto rs = db->OpenRecordsetBound("SELECT SX, SY, SZ, SXY, SXZ, SYZ FROM ReferencePoint WHERE PointID = ?",
                                         {KnownPointID(site)});
        if (rs->Eof()) return;
        s[0] = rs->GetDouble("SX"), s[1] = rs->GetDouble("SY"), s[2] = rs->GetDouble("SZ");
        // The table holds covariances, the callers expect correlations: 0.00002 with sigmas 0.005
        // and 0.008 gives 0.00002 / 0.00004 = 0.5. A zero sigma gives a correlation of 0 instead
        // of a division by zero.
        const auto rho = [](double v, double a, double b) { return a > 0 && b > 0 ? v / (a * b) : 0.0; };
        c[0] = rho(rs->GetDouble("SXY"), s[0], s[1]), c[1] = rho(rs->GetDouble("SXZ"), s[0], s[2]);
        c[2] = rho(rs->GetDouble("SYZ"), s[1], s[2]);
    } catch (const std::exception&) {
    }
}

const std::string kBanner[3] = {std::string(38, ' ') + "Opvane REPORT", std::string(30, ' ') + "CORVANE POST-PROCESSING SERVICE",
                                std::string(30, ' ') + std::string(29, '=')};

}  // namespace

// Gives the frame, geoid grid and height datum for a point, with longitudes counted from -180 to
// 180. It answers for every point on earth, so getting a result says nothing about lying in the
// United States; InUnitedStates decides that.
TNad83Realisation Nad83RealisationAt(double lat, double lon) {
    struct Box {
        double s, n, w, e;
        int code;
        const char *name, *geoid, *datum;
    };
    // Guam lies at east longitudes 143 to 146.
    static const Box boxes[] = {
        {49, 72, -188, -126, 1, "NAD83(2011)", "g2012ba0.bin", "NAVD88"},
        {24, 42, -130, -60, 1, "NAD83(2011)", "g2012bu_south.bin", "NAVD88"},
        {40, 58, -130, -60, 1, "NAD83(2011)", "g2012bu_north.bin", "NAVD88"},
        {18, 24, -161, -154, 2, "NAD83(PA11)", "g2012bh0.bin", "W0 from USGG2012"},
        {11, 18, 143, 146, 3, "NAD83(MA11)", "g2012bg0.bin", "Guam GUVD04"},
        {-17, -11, -174, -168, 2, "NAD83(PA11)", "g2012bs0.bin", "American Samoa ASVD02"},
        {15, 21, -69, -64, 1, "NAD83(2011)", "g2012bp0.bin", "Puerto Rico PRVD02"},
    };
    // The first box that holds the point wins, so the order of the table counts where boxes
    // overlap. Latitude 41, longitude -100 lies in both the southern and the northern grid's box
    // and gets the southern; latitude 50, longitude -128 gets the Alaskan row before the northern
    // one.
    for (const Box& b : boxes)
        if (lat >= b.s && lat <= b.n && lon >= b.w && lon <= b.e) return {b.code, b.name, b.geoid, b.datum};
    // Points in no box get the 2011 realisation and a grid chosen by latitude alone, split at 42
    // degrees.
    return {1, "NAD83(2011)", lat > 42 ? "g2012bu_north.bin" : "g2012bu_south.bin", "NAVD88"};
}

namespace {

constexpr TStatePlaneZone kStatePlaneZones[] = {
#include "Nad83SpcAreas.inc"
};

}  // namespace

namespace {

// The parameters hold the code as a number, which loses the leading zero; 101 has to become "0101"
// again to match the table. The pointer leads into the static table and stays valid, and an
// unknown code gives null.
const TStatePlaneZone* ZoneByCode(int fips) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", fips);
    for (const TStatePlaneZone& z : kStatePlaneZones)
        if (code == std::string(z.Zone)) return &z;
    return nullptr;
}

// The zones of the polygon library near a point: whether each holds it
// (rings counted even-odd, so holes are holes) and its boundary's distance.
struct ZoneNear {
    // Crossings counts the rings of the zone that hold the point: an outer ring alone gives 1,
    // inside; an outer ring and a hole give 2, outside. The distance has no sign and stays
    // infinite until an edge has been measured.
    const TStatePlaneZone* zone = nullptr;
    std::string state;
    int crossings = 0;
    double km = std::numeric_limits<double>::infinity();
};

std::vector<ZoneNear> ZonesNear(TXNV_Database& param, double lat, double lon, double km) {
    // Kilometres per degree of longitude and latitude at the point. At latitude 60 a degree of
    // longitude is 55.66 km, so 5 km widen the search by about 0.09 degrees in longitude and 0.045
    // in latitude.
    const double kx = 111.32 * std::cos(lat * M_PI / 180), ky = 110.57;
    // The floor under kx keeps the division finite at the poles, where a degree of longitude
    // shrinks to nothing.
    const double dLon = km / std::max(kx, 1e-3), dLat = km / ky;
    // Picks the rings whose bounding box comes within the distance. A ring left out cannot hold
    // the point, so the even-odd count is not changed by the selection.
    auto rs = param.OpenRecordsetBound(
        "SELECT P.PolygonID, P.ObjectID, Z.[FIPS code] AS Fips, Z.State FROM (pgns_polygons P INNER JOIN pgns_objects O "
        "ON P.ObjectID = O.ObjectID) INNER JOIN pgns_zones83 Z ON Z.ObjectID = P.ObjectID WHERE O.type = 3 AND "
        "P.lon_min <= ? AND P.lon_max >= ? AND P.lat_min <= ? AND P.lat_max >= ? ORDER BY P.PolygonID",
        {lon + dLon, lon - dLon, lat + dLat, lat - dLat});
    struct Ring {
        int32_t polygon, object;
        int fips;
        std::string state;
    };
    std::vector<Ring> rings;
    for (; !rs->Eof(); rs->MoveNext())
        rings.push_back({rs->GetInteger("PolygonID"), rs->GetInteger("ObjectID"), static_cast<int>(rs->GetDouble("Fips")),
                         rs->GetString("State")});
    // The ring list is complete here and its recordset is closed before the query for each ring's
    // points is opened.
    rs.reset();
    std::map<int32_t, ZoneNear> byObject;
    for (const Ring& r : rings) {
        auto pts = param.OpenRecordsetBound("SELECT lon, lat FROM pgns_points WHERE PolygonID = ? ORDER BY PointID", {r.polygon});
        std::vector<std::pair<double, double>> ring;
        for (; !pts->Eof(); pts->MoveNext()) ring.emplace_back(pts->GetDouble("lon"), pts->GetDouble("lat"));
        // Rings are gathered by object, not by polygon, since a zone may have several parts and
        // holes that must be counted together.
        ZoneNear& z = byObject[r.object];
        z.zone = ZoneByCode(r.fips);
        z.state = r.state;
        if (PointInRing(ring, lon, lat)) ++z.crossings;
        // Distance to the ring's edges in a plane tangent at the point (km).
        for (size_t i = 0; i < ring.size(); ++i) {
            const size_t j = (i + 1) % ring.size();  // the closing edge too
            const double ax = (ring[i].first - lon) * kx, ay = (ring[i].second - lat) * ky;
            const double bx = (ring[j].first - lon) * kx, by = (ring[j].second - lat) * ky;
            const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
            // The foot of the perpendicular on the edge, held between its ends. With the point at
            // the origin, an edge from (3, -4) to (3, 4) gives t = 32 / 64 = 0.5, the foot (3, 0)
            // and a distance of 3. An edge of no length uses its first end.
            const double t = len2 > 0 ? std::clamp(-(ax * dx + ay * dy) / len2, 0.0, 1.0) : 0.0;
            z.km = std::min(z.km, std::hypot(ax + t * dx, ay + t * dy));
        }
    }
    std::vector<ZoneNear> out;
    // Objects whose code is not in the program's zone table are left out, so the zone pointer of
    // every returned entry can be used without a check.
    for (auto& [id, z] : byObject)
        if (z.zone) out.push_back(z);
    return out;
}

}  // namespace

// Decides by zone boundaries where the parameters have them, else by the zones' latitude and
// longitude boxes. Zone is set when exactly one zone qualifies; Candidates without Zone means
// undecided. A position that is not finite gives the empty choice, so a failed national position
// can be passed in.
TStatePlaneChoice ChooseStatePlaneZone(double lat, double lon, TXNV_Database* param) {
    TStatePlaneChoice out;
    if (!std::isfinite(lat) || !std::isfinite(lon)) return out;
    if (param) {
        try {
            dao::Variant count;
            // An empty table counts as no boundaries and leads to the boxes, just as a missing one
            // does by its exception. The result is first touched after ZonesNear has returned, so
            // an exception in the search leaves nothing behind for the box search to trip on.
            param->QueryValue("SELECT Count(*) FROM [pgns_zones83]", {}, 0, count);
            if (!count.IsNull() && count.AsInt64() > 0) {
                const std::vector<ZoneNear> near = ZonesNear(*param, lat, lon, kZoneLineKm);
                // These pointers look into the near vector, which must not change while they are
                // in use.
                std::vector<const ZoneNear*> holders;
                for (const ZoneNear& z : near)
                    if (z.crossings % 2 == 1) holders.push_back(&z);
                out.ByBoundary = true;
                // Outside is set here and nowhere in the box search, so it tells that boundaries
                // were consulted and no zone holds the point.
                if (holders.empty()) {
                    out.Outside = true;
                } else if (holders.size() == 1) {
                    out.Zone = holders.front()->zone;
                    // Across a state line the zone is the state's: DCW draws that line, not the counties.
                    for (const ZoneNear& z : near)
                        if (&z != holders.front() && z.state == holders.front()->state && z.km <= kZoneLineKm)
                            out.Near.push_back({z.zone, z.km});
                } else {
                    // Boundaries can overlap; all holders are then passed on and none is
                    // preferred.
                    for (const ZoneNear* z : holders) out.Candidates.push_back(z->zone);
                }
                // The answer of the boundaries is final, even when it is "outside". The boxes are
                // wider than the zones and would bring such a point back in.
                return out;
            }
        } catch (const std::exception&) {
            // A library without the zone tables decides by the boxes below.
        }
    }
    // Boxes overlap between neighbouring zones, so several can match. For one that crosses the
    // antimeridian, say west 172 and east -163, longitude 175 passes the first comparison, -170
    // the second, and 0 neither.
    for (const TStatePlaneZone& z : kStatePlaneZones) {
        // A box across the antimeridian (the Aleutians) runs from its west bound east past 180.
        const bool inLon = z.West <= z.East ? lon >= z.West && lon <= z.East : lon >= z.West || lon <= z.East;
        if (lat >= z.South && lat <= z.North && inLon) out.Candidates.push_back(&z);
    }
    // One matching box decides; with two or more the zone stays null and the candidates speak for
    // themselves.
    if (out.Candidates.size() == 1) out.Zone = out.Candidates.front();
    return out;
}

// Builds the transformation from WGS 84 to one state-plane zone as XML, in the same outer form as
// UtmDefinition. The zone's table code appears twice, in the target's zone name and as the
// parameter of the projection.
std::string StatePlaneDefinition(const TStatePlaneZone& zone) {
    const std::string name = zone.Name;
    std::string out;
    xml::Writer w(out, {"\t", "\r\n"});
    w.Start("TRANSFORM_LIST");
    const std::pair<const char*, std::string> list[] = {{"SOURCE_COORDINATE_SYSTEM_NAME", "WGS 84"},
                                                        {"SOURCE_COORDINATE_SYSTEM_ID", "CSG_WGS_84"},
                                                        {"SOURCE_COORDINATE_SYSTEM_ZN", ""},
                                                        {"SOURCE_VERTICAL_SYSTEM_ID", ""},
                                                        {"SOURCE_VERTICAL_SYSTEM_ZN", ""},
                                                        {"TARGET_COORDINATE_SYSTEM_NAME", name},
                                                        {"TARGET_COORDINATE_SYSTEM_ID", "CSP_NAD83_2011"},
                                                        {"TARGET_COORDINATE_SYSTEM_ZN", "ZN_SPC83_" + std::string(zone.Zone)},
                                                        {"TARGET_VERTICAL_SYSTEM_ID", ""},
                                                        {"TARGET_VERTICAL_SYSTEM_ZN", ""},
                                                        {"LANGUAGE_ID", "en-US"}};
    // Attributes have to follow their start tag before any child element is opened, hence the
    // whole list is written before the transform below.
    for (const auto& [key, value] : list) w.Attribute(key, value);
    w.Break(1).Start("TRANSFORM").Attribute("NAME", name + " / Default").Attribute("selected", "true").Break(2);
    // GRS 80: a = 6378137 m, 1/f = 298.257222101.
    w.Start("MPR_STD_SPC83").Attribute("PAR_ZONEID", zone.Zone).Attribute("PAR_SEMI_MAJOR_AXIS", "6378137");
    w.Attribute("PAR_FLATTENING", "0.00335281068118232").Attribute("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE", "0");
    // The three ends close the projection, the transform and the list in that order; the text is
    // complete after the last one.
    w.Attribute("forward", "true").End().Break(1).End().Break().End();
    return out;
}

// Zones of 6 degrees counted from 180 west: longitude -122.4 gives 57.6 / 6 = 9.6, cut to 9, zone
// 10. The longitude is expected from -180 up to, but not including, 180.
std::string UtmZoneNumber(double longitude) { return std::to_string(static_cast<int>(std::trunc((longitude + 180) / 6)) + 1); }

// The sign goes into the letter and the magnitude into the figures, so -122.5 as a longitude reads
// "W 122 30 00.00000". Minutes and seconds have fixed widths, the degrees do not, and callers pad
// the result.
std::string OpusDmsText(bool latitude, double angle) {
    int d = 0, m = 0;
    double s = 0;
    DegToDMS(std::fabs(angle), 5, d, m, s);
    const char* hemisphere = latitude ? (angle < 0 ? "S " : "N ") : (angle < 0 ? "W " : "E ");
    char b[64];
    std::snprintf(b, sizeof b, "%s%d %02d %08.5f", hemisphere, d, m, s);
    return b;
}

// The same meridian counted eastward and westward, in that order: -122.5 gives E 237 30 and W 122
// 30, and 10 gives E 10 and W 350. The negative argument in the first case is there to obtain the
// letter W.
std::array<std::string, 2> OpusLongitudeTexts(double lon) {
    if (lon >= 0) return {OpusDmsText(false, lon), OpusDmsText(false, -(360 - std::fabs(lon)))};
    return {OpusDmsText(false, 360 - std::fabs(lon)), OpusDmsText(false, lon)};
}

namespace {

// A GPS time value in a time scale (1 GPS, 9 UTC) as "Y<d>M<d>D T H:n:s.zzz".
std::string CalendarText(int64_t gpsTime, int scale, char dateSeparator, char between) {
    // Ten time units make a millisecond. Rounding before the split lets it carry into the seconds:
    // 9996 units become 1000 ms, printed as second 1 and .000, where rounding the fraction alone
    // would need a fourth digit.
    const int64_t ms = (ConvertTimeScale(1, scale, gpsTime) + 5) / 10;  // whole milliseconds
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime((ms - ms % 1000) * 10);
    char b[64];
    std::snprintf(b, sizeof b, "%04d%c%02d%c%02d%c%02d:%02d:%02d.%03d", c.year, dateSeparator, c.month, dateSeparator, c.day,
                  between, c.hour, c.minute, static_cast<int>(c.seconds), static_cast<int>(ms % 1000));
    return b;
}

}  // namespace

// The trailing Z claims UTC, so the scale passed here must stay the UTC one.
std::string GpsTimeToIsoUtc(int64_t gpsTime) { return CalendarText(gpsTime, 9, '-', 'T') + "Z"; }

namespace {

// Record sets are compared by ID, not by address, so another object for the same record set still
// matches.
bool SiteHasRecordset(const TQVX_Site& site, const TQVX_Recordset* r) {
    if (!r) return false;
    for (const TQVX_Recordset* own : site.Recordsets)
        if (own && own->ID == r->ID) return true;
    return false;
}

// Calls fn once for each solution with one of the site's record sets at either end of its vector.
// The callback may rely on the vector but not on both record sets being there, and it cannot stop
// the loop. Without a process manager nothing is called.
template <typename Fn>
void ForSolutionsOfSite(TQVX_ProcessManager* m, const TQVX_Site& site, Fn&& fn) {
    if (!m) return;
    for (int i = 0; i < m->Solutions().Count(); ++i) {
        auto* s = dynamic_cast<TQVX_Solution*>(m->Solutions().Items(i));
        if (!s || !s->Vector) continue;
        if (SiteHasRecordset(site, s->Vector->Rec1) || SiteHasRecordset(site, s->Vector->Rec2)) fn(*s);
    }
}

}  // namespace

// Reads back what a single point solution left in its reference point's comment. After the fixed
// head, "ITRF2020 at epoch 2024.5; epochs used 118 of 120" gives the frame ITRF2020, the epoch
// 2024.5 and the counts 118 and 120. The counts may be missing and then keep their defaults; a
// frame and a positive epoch are required.
bool ParseSinglePointComment(const std::string& comment, TSinglePointFrame& out) {
    out = {};
    const std::string head = kSinglePointComment;
    if (comment.rfind(head, 0) != 0) return false;
    const size_t at = comment.find(" at epoch ", head.size());
    if (at == std::string::npos) return false;
    out.Frame = comment.substr(head.size(), at - head.size());
    // The number starts 10 characters on, the length of " at epoch ", and the conversion stops by
    // itself at the semicolon.
    out.Epoch = std::strtod(comment.c_str() + at + 10, nullptr);
    if (const size_t used = comment.find("; epochs used "); used != std::string::npos)
        std::sscanf(comment.c_str() + used + 14, "%d of %d", &out.EpochsUsed, &out.Epochs);
    return !out.Frame.empty() && out.Epoch > 0;
}

// The group name must match as well as the placing, since user-entered points use the same snap
// types.
bool PositionedAlone(const TQVX_Site& site) {
    // Placed on its point, or held on it by a network adjustment since.
    return site.FiducialGroupName == kSinglePointGroup &&
           (site.SnapType == 1 || (site.SnapType == 3 && site.OldSnapType == 1 && site.OldSnapID > 0));
}

namespace {

// The site's solutions its position came from: those enabled for the
// adjustment, else (none enabled) every one of its vectors'.
std::vector<TQVX_Solution*> SolutionsOfSite(TQVX_ProcessManager* m, const TQVX_Site& site) {
    // The list falls back to all solutions just when none is enabled; one enabled solution is
    // enough to leave out the others. The pointers belong to the manager's collection.
    std::vector<TQVX_Solution*> all, enabled;
    ForSolutionsOfSite(m, site, [&](TQVX_Solution& s) {
        all.push_back(&s);
        if (s.EnableForAdjust) enabled.push_back(&s);
    });
    return enabled.empty() ? all : enabled;
}

}  // namespace

std::string TQVX_ReportManager::OpusObsUsedText(const TQVX_Site& site) const {
    // A receiver positioned alone: the epochs its solution used of those of its data.
    TSinglePointFrame alone;
    // SiteFrame also succeeds for a site measured from such a receiver, with the base's counts.
    // Testing PositionedAlone first keeps those from being shown as the site's own.
    if (PositionedAlone(site) && SiteFrame(site, alone) && alone.Epochs > 0)
        return std::to_string(alone.EpochsUsed) + " / " + std::to_string(alone.Epochs);
    // Measured by vectors: the observations of each, added up.
    int64_t used = 0, measured = 0;
    for (const TQVX_Solution* s : SolutionsOfSite(manager_, site)) {
        // Negative counts are taken as 0, so they do not lower the sum. A site without solutions
        // reads "0 / 0".
        used += std::max(0, s->NumUsed);
        measured += std::max(0, s->NumMeas);
    }
    return std::to_string(used) + " / " + std::to_string(measured);
}

// The limits start crossed over, the first at the largest value and the last at the smallest, and
// the first valid record set puts them right. If they are still crossed at the end there was none,
// and the result is false. Record sets ending before they begin are passed over.
bool TQVX_ReportManager::SiteDataSpan(const TQVX_Site& site, int64_t& first, int64_t& last) const {
    first = std::numeric_limits<int64_t>::max(), last = std::numeric_limits<int64_t>::min();
    for (const TQVX_Recordset* r : site.Recordsets)
        if (r && r->GPSTimeEnd >= r->GPSTimeBeg) first = std::min(first, r->GPSTimeBeg), last = std::max(last, r->GPSTimeEnd);
    return first <= last;
}

bool TQVX_ReportManager::SiteObservedSpan(const TQVX_Site& site, int64_t& first, int64_t& last) const {
    // A receiver positioned alone: the epochs its solution used, else its data's.
    if (PositionedAlone(site)) {
        TSinglePointFrame alone;
        // A reference point without a stored span leaves First and Last equal, which fails this
        // test and leads to the span of the data.
        if (SiteFrame(site, alone) && alone.Last > alone.First) {
            first = alone.First, last = alone.Last;
            return true;
        }
        return SiteDataSpan(site, first, last);
    }
    // Measured by vectors (a record set split in parts has a vector of each):
    // from the first epoch any of them used to the last.
    first = std::numeric_limits<int64_t>::max(), last = std::numeric_limits<int64_t>::min();
    for (const TQVX_Solution* s : SolutionsOfSite(manager_, site))
        if (s->GPSTimeEnd >= s->GPSTimeBeg) first = std::min(first, s->GPSTimeBeg), last = std::max(last, s->GPSTimeEnd);
    return first <= last;
}

// The seconds are divided by 6 and rounded to give tenths of a minute: 3600 s give 600, shown as
// "60 min", and 3570 s give 595, shown as "59.5 min". Without a span the text is empty.
std::string TQVX_ReportManager::SiteTimeSpanText(const TQVX_Site& site) const {
    int64_t first = 0, last = 0;
    if (!SiteObservedSpan(site, first, last)) return {};
    // Whole minutes as such, else to the tenth (a 30 s session of 120 epochs spans 59.5 min).
    const double minutes = std::round(static_cast<double>(last - first) / gnss::models::kTicksPerSecond / 6.0) / 10.0;
    return (minutes == std::floor(minutes) ? F("0", minutes) : F("0.0", minutes)) + " min";
}

// One solution with a contrast ratio above 50 and at least two fixed ambiguities makes the answer
// yes, even if the site's other solutions are float. Solutions not enabled for the adjustment are
// counted here too.
bool TQVX_ReportManager::SiteHasFixedSolution(const TQVX_Site& site) const {
    if (site.Recordsets.empty()) return false;
    bool fixed = false;
    ForSolutionsOfSite(manager_, site, [&](TQVX_Solution& s) { fixed = fixed || (s.ContrastRatio > 50 && s.NumFixed >= 2); });
    return fixed;
}

// Builds the title block as text and, when Json is set, adds the same values to the JSON document
// on the way. A null site stands for the report of all sites; its site fields stay empty and the
// fixed ambiguities read "No".
std::string TQVX_ReportManager::OpusHeader(TQVX_Site* site) {
    TQVX_ProjectProperties* p = Properties();
    std::string U;
    UnitLongName(UnitLength(), U);

    std::string user = p ? p->Coordinator : std::string();
    if (p && !p->Agency.empty()) user += " / " + p->Agency;

    const TReportTime now = Clock();
    const std::string date = Two(now.Day) + "." + Two(now.Month) + "." + std::to_string(now.Year) + " ";
    std::string time = Two(now.Hour) + ":" + Two(now.Minute) + ":" + Two(now.Second) + " ";
    time += TimeMode <= 2 ? GetStr(216) : TimeMode == 3 ? GetStr(217) : GetStr(510);
    if (TimeMode == 4) time += "/" + TQVX_Params::GetTimeZoneName();
    const std::string software = "Opvane(" + ProgramDateText() + ")";

    // The file name and the antenna come from the site's first record set, while the times below
    // span all of them.
    TQVX_Recordset* r = site && !site->Recordsets.empty() ? site->Recordsets.front() : nullptr;
    std::string fileName, start, stop, antenna, heightText = " - ", mode, offsets, span, startIso, stopIso;
    if (r) {
        fileName = r->Name;
        // The site's data: from the first epoch of its record sets to the last.
        int64_t first = r->GPSTimeBeg, last = r->GPSTimeEnd;
        SiteDataSpan(*site, first, last);
        // The text block shows GPS time, the JSON values UTC, so the two differ by the leap
        // seconds.
        start = CalendarText(first, 1, '/', ' ');
        stop = CalendarText(last, 1, '/', ' ');
        startIso = GpsTimeToIsoUtc(first);
        stopIso = GpsTimeToIsoUtc(last);
        if (const TQVX_Antenna* a = r->Antenna.get()) {
            antenna = a->ID;
            mode = a->Slant ? "Slant(SHMP)" : a->ToARP ? "Vertical(ARP)" : "Vertical(SHMP)";
            heightText = mode + " - " + F("0.000", Converted(a->Height)) + " " + U;
            offsets = F("0.000", Converted(a->DeltaN)) + "/" + F("0.000", Converted(a->DeltaE)) + "/" +
                      F("0.000", Converted(a->DeltaH));
        }
    }
    if (site) span = SiteTimeSpanText(*site);
    const std::string fixed = site && SiteHasFixedSolution(*site) ? "Yes" : "No";
    std::string rms;
    if (site) {
        double sg[3], cr[3];
        SigmasOfSite(Database, *site, sg, cr);
        // The three sigmas combined by root sum of squares: 0.003, 0.004 and 0.012 give 0.013.
        rms = F("0.000", Converted(std::sqrt(Sq(sg[0]) + Sq(sg[1]) + Sq(sg[2])))) + " " + U;
    }
    const std::string obs = site ? OpusObsUsedText(*site) : std::string();

    // The left half is 45 characters wide in the filled rows so that the right captions start in
    // one column: mostly 12 for the caption and 33 for the value, in the last row 17 and 28. The
    // two empty pairs become blank lines.
    const std::pair<std::string, std::string> rows[10] = {
        {L("USER: ", 12) + R(Cut(user, 33), 33), L("DATE: ", 13) + date},
        {L("FILE: ", 12) + R(fileName, 33), L("TIME: ", 13) + time},
        {},
        {},
        {L("SOFTWARE: ", 12) + R(software, 33), L("START: ", 13) + R(Cut(start, 33), 33)},
        {L("EPHEMERIS: ", 12) + R(site && PositionedAlone(*site) ? "precise (PPP)" : "brdc", 33),
         L("STOP: ", 13) + R(Cut(stop, 33), 33)},
        {L("OBS USED: ", 12) + R(obs, 33), L("TIME SPAN: ", 13) + R(span, 33)},
        {L("ANT NAME: ", 12) + R(Cut(antenna, 29), 29), {}},
        {L("ANT HEIGHT: ", 12) + R(Cut(heightText, 33), 33), L("  FIXED AMB: ", 13) + fixed},
        {"ANT DELTA N/E/H: " + R(Cut(offsets, 28), 28), site ? "OVERALL RMS: " + rms : std::string()},
    };
    std::vector<std::string> lines;
    for (const auto& [left, right] : rows) lines.push_back(left + right);

    if (Json) {
        // The local clock as UTC, then as a GPS time value (UTC plus the leap seconds).
        const gnss::models::GpsTime utc =
            LocalTimeToUtc(EncodeGpsTime(now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second));
        // UTC is read as if it were GPS time to find the leap seconds. With 18 of them, 12:00:00
        // converts to 11:59:42, the difference of 18 s is added to give 12:00:18 GPS, and the
        // conversion to ISO text takes it off again.
        const std::string nowIso = GpsTimeToIsoUtc(utc + (utc - GpsTimeToUtc(utc)));
        // Captions and values are matched by position, 15 of each; an entry added to one list
        // needs its partner at the same place in the other. The geometry factor has an empty
        // value.
        const std::vector<std::string> captions = {"USER:",
                                                   "FILE:",
                                                   "DATE:",
                                                   "TIME:",
                                                   "SOFTWARE:",
                                                   "EPHEMERIS:",
                                                   "OBS USED:",
                                                   "ANT NAME:",
                                                   "ANT HEIGHT:",
                                                   "ANT DELTA N/E/H:",
                                                   "START:",
                                                   "STOP:",
                                                   "Geometry factor:",
                                                   "FIXED AMB:",
                                                   "OVERALL RMS:"};
        const std::vector<std::string> values = {user,    fileName, nowIso,
                                                 nowIso,  software, site && PositionedAlone(*site) ? "precise (PPP)" : "brdc",
                                                 obs,     antenna,  r ? heightText : std::string(),
                                                 offsets, startIso, stopIso,
                                                 "",      fixed,    rms};
        JsonAddSiteTitle(*Json, captions, values);
    }
    return JoinLines(lines);
}

void TQVX_ReportManager::DefineOpusTables(TQVX_MemTable& igs, TQVX_MemTable& nad, TQVX_MemTable& spc, TQVX_MemTable& utm) {
    const std::string metre = TQVX_ResStrings::Instance().LangID == kLangRussian ? "м" : "m";
    // The last three fields are named like correlations but carry the north, east and up sigmas,
    // as their labels say; OpusCoordinateRows fills them that way.
    const char* accuracy[6][2] = {{"sX", " X, "},  {"sY", " Y, "},  {"sZ", " Z, "},
                                  {"cXY", " N, "}, {"cXZ", " E, "}, {"cYZ", " U, "}};
    for (TQVX_MemTable* t : {&igs, &nad}) {
        t->ClearFields();
        t->AddField("Site", TMemFieldType::Text, 255);
        for (const char* n : {"X", "Y", "Z"}) t->AddField(n, TMemFieldType::Float).DisplayFormat = "0.000";
        for (const char* n : {"Lat", "E Lon", "W Lon"}) t->AddField(n, TMemFieldType::Text, 50);
        t->AddField("EL HGT", TMemFieldType::Float).DisplayFormat = "0.000";
        // Just the national table has this field, so a row for the global table must not set it.
        if (t == &nad) t->AddField("ORTHO HGT", TMemFieldType::Float).DisplayFormat = "0.000";
        for (const auto& a : accuracy) {
            TMemField& f = t->AddField(a[0], TMemFieldType::Float);
            f.DisplayFormat = "0.000";
            f.DisplayLabel = GetStr(227) + a[1] + metre;
            f.Locked = true;
        }
    }
    utm.ClearFields();
    utm.AddField("Site", TMemFieldType::Text, 255);
    utm.AddField("Northing (Y) [meters]", TMemFieldType::Float).DisplayFormat = "0.000";
    // The easting is text because its zone digits are cut off the formatted number.
    utm.AddField("Easting (X)  [meters]", TMemFieldType::Text, 50);
    utm.AddField("UTM Zone", TMemFieldType::Text, 50);
    // Each site in its own zone, named on its row; none where the site has no zone.
    spc.ClearFields();
    spc.AddField("Site", TMemFieldType::Text, 255);
    spc.AddField("Zone", TMemFieldType::Text, 255);
    std::string u;
    UnitShortAbbrev(UnitLength(), u);
    const char* captions[3] = {"Northing (Y) [", "Easting (X)  [", "Height ["};
    // In this table X holds the northing and Y the easting, as the captions show. The fields are
    // text since a site without a zone shows "None" in them.
    for (int i = 0; i < 3; ++i) {
        TMemField& f = spc.AddField(std::string(1, "XYZ"[i]), TMemFieldType::Text, 50);
        f.DisplayLabel = captions[i] + u + "]";
        f.Locked = true;
        f.Alignment = TMemAlign::Right;
    }
}

// Looks for the frame and epoch behind a site's coordinates in three places, nearest first: the
// site's own reference point, the base of a vector measured to it, and a held site of the same
// network. False means no point of known frame was found.
bool TQVX_ReportManager::SiteFrame(const TQVX_Site& site, TSinglePointFrame& out) const {
    out = {};
    if (!Database) return false;
    const auto ofSite = [&](const TQVX_Site& s) {
        if (!IsReferenceSite(s)) return false;
        try {
            // The counts and span in their columns (project version 135), else in the comment alone.
            const std::vector<dao::Variant> id = {KnownPointID(s)};
            std::unique_ptr<TXNV_Recordset> rs;
            bool columns = true;
            // A project without the newer columns makes the first query throw. The inner handler
            // then asks for the two old columns, and the flag keeps the code below from reading
            // fields that the second query does not return.
            try {
                rs = Database->OpenRecordsetBound(
                    "SELECT Comment, Epoch, EpochsUsed, EpochCount, GPSTimeBeg, GPSTimeEnd "
                    "FROM ReferencePoint WHERE PointID = ?",
                    id);
            } catch (const std::exception&) {
                columns = false;
                rs = Database->OpenRecordsetBound("SELECT Comment, Epoch FROM ReferencePoint WHERE PointID = ?", id);
            }
            if (rs->Eof()) return false;
            TSinglePointFrame f;
            // A point whose comment is not that of a single point solution, such as one typed in
            // by the user, ends here with false.
            if (!ParseSinglePointComment(rs->GetString("Comment"), f)) return false;
            // The columns take precedence over the comment, but just where they are filled; zeros
            // leave the parsed values in place.
            if (rs->GetDouble("Epoch") > 0) f.Epoch = rs->GetDouble("Epoch");
            if (columns && rs->GetInteger("EpochCount") > 0)
                f.EpochsUsed = rs->GetInteger("EpochsUsed"), f.Epochs = rs->GetInteger("EpochCount");
            if (columns && rs->GetInt64("GPSTimeEnd") > rs->GetInt64("GPSTimeBeg"))
                f.First = rs->GetInt64("GPSTimeBeg"), f.Last = rs->GetInt64("GPSTimeEnd");
            // The result is assigned at the end alone, so a failed try leaves the caller's frame
            // cleared and the next place can be tried.
            out = f;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    if (ofSite(site)) return true;
    if (!manager_) return false;
    // Measured from a receiver positioned alone.
    bool found = false;
    ForSolutionsOfSite(manager_, site, [&](TQVX_Solution& s) {
        // The site must be at the second end of the vector, the measured one. ForSolutionsOfSite
        // cannot be stopped, so later solutions are skipped by the flag once a base has answered.
        if (found || !s.Vector->Rec1 || !s.Vector->Rec2 || s.Vector->Rec2->GetSite() != &site) return;
        if (const TQVX_Site* base = s.Vector->Rec1->GetSite(); base && base != &site) found = ofSite(*base);
    });
    if (found) return true;
    // Held in a network with one as its reference.
    if (!site.HasNode || site.Node.SubNetID == 0) return false;
    // SubNetID 0 was ruled out above as no network; comparing it here would join sites that have
    // nothing in common.
    for (int i = 0; i < manager_->Sites().Count(); ++i) {
        auto* s = dynamic_cast<TQVX_Site*>(manager_->Sites().Items(i));
        if (s && s != &site && s->HasNode && s->Node.SubNetID == site.Node.SubNetID && ofSite(*s)) return true;
    }
    return false;
}

namespace {

// Whether a point lies in the United States: where a state-plane zone's area
// of use holds it, or Hawaii, Guam, American Samoa and Puerto Rico's boxes.
bool InUnitedStates(double lat, double lon, TXNV_Database* param) {
    // The four island grids come from a matching box and nothing else, so their names prove the
    // location. The mainland grids are also the fallback for the rest of the world, hence the
    // further test by zone.
    const TNad83Realisation row = Nad83RealisationAt(lat, lon);
    if (row.GeoidFile == "g2012bh0.bin" || row.GeoidFile == "g2012bg0.bin" || row.GeoidFile == "g2012bs0.bin" ||
        row.GeoidFile == "g2012bp0.bin")
        return true;
    // A state-plane zone holds it (the shipped zone boundaries where the
    // parameters have them: a point across the border is outside).
    const TStatePlaneChoice choice = ChooseStatePlaneZone(lat, lon, param);
    // A point between several candidate zones is still inside, although no single zone was chosen.
    // Outside is set by the boundaries.
    return !choice.Outside && (choice.Zone || !choice.Candidates.empty());
}

// The national datum of a point outside the United States where the report
// takes one of its own (no national system chosen): ETRS89 in Europe.
std::string RegionalDatum(double lat, double lon) {
    // One box for Europe: latitude 52.5, longitude 13.4 gives ETRS89. An empty result means the
    // report names no regional datum for the point.
    if (lat >= 27 && lat <= 84 && lon >= -32 && lon <= 45) return "EPSG:4258";
    return {};
}

}  // namespace

namespace {

// A state-plane zone's name with its FIPS code, after the state where the name holds one.
std::string SpcZoneName(const TStatePlaneZone& zone) {
    // The code goes behind the slash and the blank that may follow it: "Ohio / North" with code
    // 3401 becomes "Ohio / 3401 North". A name without a slash gets the code in front.
    std::string name = zone.Name;
    const size_t slash = name.find('/');
    const std::string fips = zone.Zone;
    if (slash == std::string::npos)
        name = fips + " " + name;
    else
        name.insert(slash + 1 + (slash + 1 < name.size() && name[slash + 1] == ' ' ? 1 : 0), fips + " ");
    return name;
}

}  // namespace

// The coordinate block's values of a site: its global position and
// sigmas, the national one, the UTM grid and the second grid, with the
// report's notes on each.
struct TQVX_ReportManager::OpusPosition {
    // The structure is filled in steps by the methods below, called in order by
    // OpusCoordinateBlock. NaN in a number means it was not computed; OpusLength prints it as
    // "None" and the tables leave its cell empty.
    std::string u, U, pu;  // the length unit's abbreviation, name and "(u)"
    TXNV_Database* param = nullptr;
    TSinglePointFrame known;
    // The frame in known counts when frameKnown is set. National tells that a national position
    // was computed, not merely that the site lies in a country with one; secondGrid adds the
    // right-hand column to the grid table.
    bool frameKnown = false, us = false, national = false, secondGrid = false;
    double epoch = 0, lat = 0, lon = 0, h = 0;
    std::string globalName, igsTitle;
    // Sigmas in metres and the correlations between the axes, needed together for the turn into
    // north, east and up.
    double SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0;
    struct {
        double SN, SE, SU;
    } neu{};
    double sigmas[3] = {0, 0, 0};
    double nX = std::nan(""), nY = std::nan(""), nZ = std::nan(""), nLat = std::nan(""), nLon = std::nan(""), nH = std::nan("");
    std::string frameTitle, nationalError, transformation, geoidNote;
    double H = std::nan("");  // orthometric height (US: GEOID12B)
    TNad83Realisation row;
    // The position the UTM grid is computed from, national if there is one, else global.
    double gLat = 0, gLon = 0, gH = 0;
    // E still carries the zone in its millions, easting is the same value without it.
    double N = std::nan(""), E = std::nan(""), easting = std::nan("");
    std::string convergence, pointScale, combined, zone;
    std::array<std::string, 3> grid{"None", "None", "None"};
    std::string spcName, spcConvergence, spcPointScale, spcCombined;
    std::vector<std::string> undecided;
    TStatePlaneChoice choice;
    std::vector<std::string> nearLines;
    std::string nearNote;
    std::array<std::string, 2> lonTexts, nLonTexts;
    std::string nLatText, zoneTitle, spcTitle;
    double inN[3] = {0, 0, 0}, inIgs[3] = {0, 0, 0};
};

std::string TQVX_ReportManager::OpusLength(double metres) const {
    return Defined(metres) ? F("0.000", Converted(metres)) : std::string("None");
}

// The global position: the site's as stored, in the frame and at the
// epoch of the receiver positioned alone it rests on where it rests on
// one, else (the stations the user gave) at the project's reference epoch;
// its sigmas in X, Y, Z and north, east, up.
void TQVX_ReportManager::OpusGlobalPosition(TQVX_Site& site, OpusPosition& o) {
    TQVX_ProjectProperties* p = Properties();
    UnitShortAbbrev(UnitLength(), o.u);
    UnitLongName(UnitLength(), o.U);
    o.pu = "(" + o.u + ")";
    o.param = manager_ ? manager_->ParamDatabase() : nullptr;
    o.frameKnown = SiteFrame(site, o.known);
    // The epoch of the known frame goes before the project's; without project properties it is 0.
    o.epoch = o.frameKnown ? o.known.Epoch : (p ? p->ReferenceEpoch : 0);
    XYZToBLH(site.X, site.Y, site.Z, nullptr, o.lat, o.lon, o.h);
    // The boxes and zone numbers used later expect longitudes from -180 to 180, so 237.5 becomes
    // -122.5.
    if (o.lon > 180) o.lon -= 360;
    o.us = InUnitedStates(o.lat, o.lon, o.param);
    // Without a point of known frame the coordinates are those the held
    // stations were given in (in the United States taken as IGS08, as HTDP reads them).
    o.globalName = o.frameKnown ? o.known.Frame : o.us ? std::string("IGS08") : std::string("AS THE BASE STATIONS");
    o.igsTitle = o.globalName + " (EPOCH:" + F("0.0000", o.epoch) + ")";

    double sg[3], cr[3];
    SigmasOfSite(Database, site, sg, cr);
    o.SX = sg[0], o.SY = sg[1], o.SZ = sg[2], o.CXY = cr[0], o.CXZ = cr[1], o.CYZ = cr[2];
    // Rotated as sigmas: sub-millimetre nodes keep their north, east and up sigmas.
    const TLocPrecision local = SigmasXYZToNEU({{o.SX, o.SY, o.SZ}, {o.CXY, o.CXZ, o.CYZ}}, o.lat, o.lon);
    // The rotated sigmas arrive as east, north, up and are stored as north, east, up, hence the
    // crossed indices.
    o.neu = {local.Sigma[1], local.Sigma[0], local.Sigma[2]};
    o.sigmas[0] = o.SX, o.sigmas[1] = o.SY, o.sigmas[2] = o.SZ;
}

// The national position in the United States: NAD 83 by HTDP from ITRF2008
// at the epoch, else at the data's epoch, else by PROJ.
void TQVX_ReportManager::OpusNad83Position(TQVX_Site& site, OpusPosition& o) {
    TFrameRoad road;
    // NAD 83 by HTDP from ITRF2008 at the epoch (the global frame taken there first).
    double x08 = site.X, y08 = site.Y, z08 = site.Z;
    // Stays true when the coordinates need no change of frame first. When that change fails it
    // turns false, which skips HTDP and leaves its error as the reason shown.
    bool input = true;
    if (o.frameKnown && ItrfOfFrame(o.globalName) != "ITRF2008") {
        // EPSG:5332 is ITRF2008, the frame from which HTDP is started below.
        const TFrameRoad to08 = FrameToDatum(o.globalName, o.epoch, site.X, site.Y, site.Z, "EPSG:5332");
        input = to08.Ok;
        if (to08.Ok) {
            x08 = to08.X, y08 = to08.Y, z08 = to08.Z;
            o.transformation = to08.Text() + ", then HTDP";
        } else {
            o.nationalError = to08.Error;
        }
    }
    HtdpResult moved{};
    std::string htdpError;
    double nadEpoch = 2010.0;
    bool ok = input && MoveByHtdp(HtdpProgram, x08, y08, z08, o.row.Code, o.epoch, moved, htdpError);
    if (input && !ok) {
        // HTDP cannot move the point between epochs (no velocity of its region):
        // NAD 83 at the data's epoch, by HTDP's frame change alone, else by PROJ.
        std::string second;
        // The target epoch equals the epoch of the data here, so no movement over time is asked
        // for.
        if (MoveByHtdp(HtdpProgram, x08, y08, z08, o.row.Code, o.epoch, moved, second, o.epoch)) {
            ok = true;
            nadEpoch = o.epoch;
            // The position exists in this case; the text is a remark on it. OpusCoordinateLines
            // tells the two apart by the national flag and heads it accordingly.
            o.nationalError = "not moved to epoch 2010.0: HTDP failed (" + htdpError + ")";
        } else if (o.row.Code == 1) {
            // The last resort is open to the 2011 realisation alone, since EPSG:6318 is that
            // datum. It starts from the site's own coordinates in their global frame, not from the
            // ones already moved to ITRF2008.
            road =
                FrameToDatum(o.frameKnown ? o.globalName : std::string("ITRF2008"), o.epoch, site.X, site.Y, site.Z, "EPSG:6318");
            if (road.Ok) {
                ok = true;
                nadEpoch = o.epoch;
                // Filled in HTDP's order, latitude, longitude and height before X, Y and Z,
                // because the common code below unpacks it by index.
                moved = {road.Lat, road.Lon, road.H, road.X, road.Y, road.Z};
                o.transformation = road.Text();
                o.nationalError = "HTDP failed (" + htdpError +
                                  "): NAD 83 (2011) at the epoch of the data by "
                                  "the transformation below";
            }
        }
        if (!ok) o.nationalError = "HTDP failed (" + htdpError + ")";
    }
    if (ok) {
        o.nLat = moved[0], o.nLon = moved[1], o.nH = moved[2], o.nX = moved[3], o.nY = moved[4], o.nZ = moved[5];
        // The HTDP step is recorded when it was the whole way or followed a change of frame, whose
        // text ends in "then HTDP". After the PROJ road the text names no HTDP and is left alone.
        if (o.transformation.empty() || o.transformation.find("HTDP") != std::string::npos)
            o.transformation += (o.transformation.empty() ? "" : " ") + std::string("HTDP: ITRF2008 at ") + F("0.0000", o.epoch) +
                                " to " + o.row.Realisation + " at " + F("0.0000", nadEpoch);
    }
    // The epoch printed is the one reached, 2010.0 or that of the data after a fallback.
    o.frameTitle = o.row.Realisation + "(EPOCH:" + F("0.0000", nadEpoch) + ")";
    o.geoidNote = " [" + o.row.VerticalDatum + " (Computed using GEOID12B)]";
}

// The national position elsewhere: in the display system's datum when it is
// a national one, else the region's, through the frame.
void TQVX_ReportManager::OpusNationalDatumPosition(TQVX_Site& site, OpusPosition& o) {
    TFrameRoad road;
    // The display system's datum when it is a national one, else the region's.
    std::string id;
    if (CoordSys && !CoordSys->IsECEF()) id = TQVX_ExportCoordSys(*CoordSys).CrsIdentifier();
    // Both codes are WGS 84, a global system and not a national one, so the choice passes to the
    // region.
    if (id == "EPSG:4326" || id == "EPSG:4979") id.clear();
    if (id.empty()) id = RegionalDatum(o.lat, o.lon);
    // A transformation needs a frame and an epoch to start from. Coordinates resting on stations
    // the user entered have neither, and the report then says why no national position is given.
    if (!id.empty() && o.frameKnown) {
        road = FrameToDatum(o.globalName, o.epoch, site.X, site.Y, site.Z, id);
        if (road.Ok) {
            o.nX = road.X, o.nY = road.Y, o.nZ = road.Z, o.nLat = road.Lat, o.nLon = road.Lon, o.nH = road.H;
            o.frameTitle = road.To + " (EPOCH:" + F("0.0000", o.epoch) + ")";
            o.transformation = road.Text() + " (PROJ)";
        } else {
            o.nationalError = road.Error;
        }
    } else if (!id.empty()) {
        o.nationalError =
            "the site's coordinates rest on the stations the project holds, in the frame the user gave "
            "them: no frame transformation";
    }
}

// UTM (on the region's geoid in the United States), with the factors of the cogo library.
void TQVX_ReportManager::OpusUtmGrid(OpusPosition& o) {
    const double nan = std::nan("");
    // The zone is taken from the position that is projected, which is the national one where it
    // exists.
    o.zone = UtmZoneNumber(o.gLon);
    const std::string utmDefinition = UtmDefinition(o.row.GeoidFile);
    // Without the region's geoid grid (missing, or not covering the site) the
    // grid coordinates are still given, the height is not.
    for (const bool withGeoid : {o.us, false}) {
        try {
            TQVX_YQVCoordSys system;
            system.LoadFromXml("GRID", "UTM (Zone 10)", withGeoid ? utmDefinition : UtmDefinition({}, false));
            double a = nan, b = nan, c = nan;
            system.FromBLH(o.gLat, o.gLon, o.gH, a, b, c);
            // The system returns northing, easting and height in that order. The two grid values
            // are kept even when the geoid gives no height, and the loop then ends with H
            // undefined.
            if (Defined(a) && Defined(b)) o.N = a, o.E = b;
            // A height counts as orthometric when the geoid grid was in use and the input was the
            // national position.
            if (withGeoid && Defined(c) && o.national) o.H = c;
        } catch (const std::exception&) {
        }
        if (Defined(o.N) && Defined(o.E)) break;
    }
    if (Defined(o.N) && Defined(o.E)) {
        // The factors of the projection alone: its heights are ellipsoidal.
        std::array<double, 4> f{};
        try {
            // The factors are asked for at the ellipsoidal height, so the definition without a
            // geoid goes with them. If they cannot be had their texts stay empty and the
            // coordinates are kept.
            if (ScaleFactorsAndConvergence(UtmDefinition(o.row.GeoidFile, false), GpsTimeToIsoUtc(DecimalYearToGpsTime(o.epoch)),
                                           f, {o.N, o.E, o.gH}, CogoLibrary)) {
                // The result array is read as combined factor at 0, point scale at 2 and
                // convergence at 3, the same as for the state-plane grid.
                o.convergence = F("0.00000000", f[3]);
                o.pointScale = F("0.00000000", f[2]);
                o.combined = F("0.00000000", f[0]);
            }
        } catch (const std::exception&) {
        }
    }
    const double zoneNumber = std::floor((o.gLon + 180) / 6) + 1;
    // Removes the zone from the easting: in zone 10, 10552000 - 10000000 leaves 552000.
    o.easting = Defined(o.E) ? o.E - zoneNumber * 1000000 : nan;
}

// The state-plane zone of the NAD 83 position: its coordinates and factors;
// each zone's where the point lies in two, the neighbour's near the line.
void TQVX_ReportManager::OpusStatePlaneGrid(OpusPosition& o) {
    const double nan = std::nan("");
    const auto len = [this](double metres) { return OpusLength(metres); };
    o.choice = ChooseStatePlaneZone(o.nLat, o.nLon, o.param);
    // Projects the national position into one zone and tells whether both coordinates are usable.
    // It may throw on a definition that cannot be loaded, so each caller guards it.
    const auto gridOf = [&](const TStatePlaneZone& zone, double& n, double& e) {
        TQVX_YQVCoordSys system;
        system.LoadFromXml("GRID", zone.Name, StatePlaneDefinition(zone));
        double z = nan;
        system.FromBLH(o.nLat, o.nLon, o.nH, n, e, z);
        return Defined(n) && Defined(e);
    };
    // A zone's coordinates on one line of the notes below the table.
    const auto zoneLine = [&](const TStatePlaneZone& z) {
        double n = nan, e = nan;
        try {
            // Both values are undone together, so a line shows a full pair or "None" twice.
            if (!gridOf(z, n, e)) n = e = nan;
        } catch (const std::exception&) {
            n = e = nan;
        }
        std::string title = SpcZoneName(z);
        // Titles are filled up to 44 characters to align the figures; a longer one is kept whole.
        if (title.size() < 44) title.append(44 - title.size(), ' ');
        return "  " + title + " Northing (Y) " + L(len(n), 15) + "   Easting (X) " + L(len(e), 15);
    };
    // Undecided between zones that both hold the point: each one's coordinates, none chosen.
    if (!o.choice.Zone && o.choice.Candidates.size() > 1) {
        // The choice is left to the reader: the second column stays in the table with blank cells
        // under the title "zone undecided", and the coordinates in each zone go to the notes below
        // it.
        for (const TStatePlaneZone* z : o.choice.Candidates) o.undecided.push_back(zoneLine(*z));
        o.spcName = "zone undecided";
        o.grid = {"", "", ""};
        o.secondGrid = true;
    }
    // Decided, but nearer the zone line than the county outlines are known: the neighbour's coordinates too.
    if (o.choice.Zone && !o.choice.Near.empty())
        for (const auto& [z, km] : o.choice.Near) {
            o.nearLines.push_back(zoneLine(*z));
            // The distances to several neighbours are strung together in one sentence for the
            // note, each with its zone's name.
            o.nearNote += (o.nearNote.empty() ? "" : ", ") + F("0.0", km) + " km from " + SpcZoneName(*z);
        }
    if (const TStatePlaneZone* spcZone = o.choice.Zone) {
        double n = nan, e = nan;
        bool converted = false;
        try {
            converted = gridOf(*spcZone, n, e);
        } catch (const std::exception&) {
        }
        if (converted) {
            // The third value is the orthometric height if there is one, else the ellipsoidal
            // height of the national position.
            o.grid = {len(n), len(e), len(Defined(o.H) ? o.H : o.nH)};
            o.spcName = SpcZoneName(*spcZone);
            o.secondGrid = true;
            // The zone's coordinates stay where the factors cannot be had.
            try {
                std::array<double, 4> f{};
                // This takes the ellipsoidal height whatever height is printed, as the definition
                // has no geoid step.
                if (ScaleFactorsAndConvergence(StatePlaneDefinition(*spcZone), GpsTimeToIsoUtc(DecimalYearToGpsTime(o.epoch)), f,
                                               {n, e, o.nH}, CogoLibrary)) {
                    o.spcConvergence = F("0.00000000", f[3]);
                    o.spcPointScale = F("0.00000000", f[2]);
                    o.spcCombined = F("0.00000000", f[0]);
                }
            } catch (const std::exception&) {
            }
        }
    }
}

// The display system as the second grid where it is a plane one, through the frame.
void TQVX_ReportManager::OpusDisplayGrid(TQVX_Site& site, OpusPosition& o) {
    // Expects CoordSys to be set and plane, which OpusCoordinateBlock checks before the call.
    const double nan = std::nan("");
    double v[3] = {nan, nan, nan};
    try {
        TFrameRoad through;
        // With a known frame the coordinates go through it or not at all; a failure there does not
        // fall back to a direct conversion. Direct conversion is for sites whose frame is unknown.
        if (o.frameKnown && NationalThroughFrame(*CoordSys, o.globalName, o.epoch, site.X, site.Y, site.Z, v, through)) {
            // A transformation already recorded for the national position stays, so the note keeps
            // describing that one.
            if (o.transformation.empty()) o.transformation = through.Text() + " (PROJ)";
        } else if (!o.frameKnown) {
            CoordSys->FromXYZ(site.X, site.Y, site.Z, v[0], v[1], v[2]);
        }
    } catch (const std::exception&) {
    }
    if (Defined(v[0]) && Defined(v[1])) {
        o.grid = CoordSys->FormatCoordinates(v[0], v[1], v[2], false, "0.000");
        o.spcName = CoordSys->DisplayName();
        o.secondGrid = true;
    }
}

// The block's text: frames, positions, the grids, and the notes on them.
// The UTM and second grid's table of the block.
void TQVX_ReportManager::OpusGridLines(const OpusPosition& o, std::vector<std::string>& t) const {
    const auto len = [this](double metres) { return OpusLength(metres); };
    // The table has 25 columns of caption and 15 for UTM, then 4 blanks and 23 for the second
    // grid. The second grid's cells arrive as finished text and are just centred, while the UTM
    // values are converted to the length unit here.
    if (o.secondGrid) {
        const std::string second = o.us ? "STATE PLANE COORDINATES" : "NATIONAL GRID";
        t.push_back(std::string(24, ' ') + "UTM COORDINATES    " + second);
        t.push_back(std::string(25, ' ') + C(o.zoneTitle, 15) + "    " + C(o.spcTitle, 23));
        t.push_back(R("Northing (Y) [" + o.U + "]", 25) + C(len(o.N), 15) + "    " + C(o.grid[0], 23));
        t.push_back(R("Easting (X)  [" + o.U + "]", 25) + C(len(o.easting), 15) + "    " + C(o.grid[1], 23));
        t.push_back(R("Convergence  [degrees]", 25) + C(o.convergence, 15) + "    " + C(o.spcConvergence, 23));
        t.push_back(R("Point Scale", 25) + C(o.pointScale, 15) + "    " + C(o.spcPointScale, 23));
        t.push_back(R("Combined Factor", 25) + C(o.combined, 15) + "    " + C(o.spcCombined, 23));
    } else {
        t.push_back(std::string(24, ' ') + "UTM COORDINATES");
        t.push_back(std::string(25, ' ') + C(o.zoneTitle, 15));
        t.push_back(R("Northing (Y) [" + o.U + "]", 25) + C(len(o.N), 15));
        t.push_back(R("Easting (X)  [" + o.U + "]", 25) + C(len(o.easting), 15));
        t.push_back(R("Convergence  [degrees]", 25) + C(o.convergence, 15));
        t.push_back(R("Point Scale", 25) + C(o.pointScale, 15));
        t.push_back(R("Combined Factor", 25) + C(o.combined, 15));
    }
    t.push_back("");
    OpusGridNotes(o, t);
}

// The notes below the grids: an undecided or a near zone, the transformation, a point outside.
void TQVX_ReportManager::OpusGridNotes(const OpusPosition& o, std::vector<std::string>& t) const {
    if (!o.undecided.empty()) {
        // The two texts differ in what is known: boundaries that truly overlap, or mere areas of
        // use that cannot separate the zones.
        t.push_back(o.choice.ByBoundary
                        ? "STATE PLANE ZONE UNDECIDED: the position lies in " + std::to_string(o.undecided.size()) +
                              " zones that overlap here. In each zone:"
                        : "STATE PLANE ZONE UNDECIDED: the position lies where the areas of use of " +
                              std::to_string(o.undecided.size()) +
                              " zones overlap, and the program has no zone boundaries to tell them apart. In each zone:");
        for (const std::string& line : o.undecided) t.push_back(line);
        t.push_back("");
    }
    if (!o.transformation.empty()) {
        t.push_back("TRANSFORMATION: " + o.transformation);
        t.push_back("");
    }
    if (!o.nearLines.empty()) {
        t.push_back("STATE PLANE ZONE NEAR ITS LINE: the position lies " + o.nearNote +
                    "; the county outlines that draw the line are known to about " + F("0.0", kZoneLineKm) +
                    " km, so check the zone. In the neighbouring zone:");
        for (const std::string& line : o.nearLines) t.push_back(line);
        t.push_back("");
    }
    // For a site abroad the choice is made just when it falls in some zone's box, so this line
    // appears near the border and not for the rest of the world.
    if (!o.us && o.choice.Outside) {
        // Near the border, within a zone's box: the boundaries put it outside.
        t.push_back("STATE PLANE: none, the position lies outside the United States.");
        t.push_back("");
    }
}

std::vector<std::string> TQVX_ReportManager::OpusCoordinateLines(const OpusPosition& o, const TQVX_Site& site) const {
    const auto len = [this](double metres) { return OpusLength(metres); };
    // Sigmas take 8 characters, cut before padding, so a large or long value cannot shift the
    // columns after it.
    const auto s8 = [&](double metres) { return L(Cut(len(metres), 8), 8); };
    // As wide as the unit in its brackets, 3 blanks for "(m)"; it stands in for the unit on the
    // rows of angles, which have none.
    const std::string blanks(o.u.size() + 2, ' ');
    std::vector<std::string> t;
    const bool west = o.lon < 0;
    if (o.national) {
        t.push_back(L("REF FRAME: ", 12) + R(o.frameTitle, 43) + o.igsTitle);
    } else {
        t.push_back(L("REF FRAME: ", 12) + o.igsTitle);
    }
    t.push_back("");
    if (!o.nationalError.empty()) {
        // With a national position the text is a remark on it, without one it is the reason for
        // its absence.
        t.push_back((o.us ? (o.national ? "NAD 83 POSITION: " : "NAD 83 POSITION NOT COMPUTED: ") : "NATIONAL FRAME: ") +
                    o.nationalError);
        t.push_back("");
    }
    const double inN[3] = {o.nX, o.nY, o.nZ}, inIgs[3] = {site.X, site.Y, site.Z};
    // A row of the national and the global value, or the global alone.
    const auto both = [&](const std::string& caption, const std::string& a, const std::string& aUnit, const std::string& b,
                          const std::string& bUnit, const std::string& sigma) {
        if (o.national)
            t.push_back(L(caption, 12) + L(a, 17) + aUnit + sigma + o.pu + L(b, 22) + bUnit + sigma + o.pu);
        else
            t.push_back(L(caption, 12) + L(b, 17) + bUnit + sigma + o.pu);
    };
    // The same sigma stands beside the national and the global value; it is not transformed
    // between the frames.
    for (int i = 0; i < 3; ++i) both(std::string(1, "XYZ"[i]) + ":", len(inN[i]), o.pu, len(inIgs[i]), o.pu, s8(o.sigmas[i]));
    t.push_back("");
    both("LAT:", o.nLatText, blanks, OpusDmsText(true, o.lat), blanks, s8(o.neu.SN));
    both("E LON:", o.nLonTexts[0], blanks, o.lonTexts[0], blanks, s8(o.neu.SE));
    // West longitude is shown in the United States and wherever the site lies west of Greenwich,
    // elsewhere the east value is enough.
    if (o.us || west) both("W LON:", o.nLonTexts[1], blanks, o.lonTexts[1], blanks, s8(o.neu.SE));
    both("EL HGT:", len(o.nH), o.pu, len(o.h), o.pu, s8(o.neu.SU));
    // The orthometric height has no accuracy of its own here and is printed with the sigma of the
    // up component.
    if (o.us && o.national) t.push_back(L("ORTHO HGT:", 12) + L(len(o.H), 17) + o.pu + s8(o.neu.SU) + o.pu + o.geoidNote);
    t.push_back("");
    OpusGridLines(o, t);
    if (o.us) t.push_back("US NATIONAL GRID DESIGNATOR: NONE");
    return t;
}

// The site's rows of the global, national, UTM and state-plane tables.
void TQVX_ReportManager::OpusCoordinateRows(const OpusPosition& o, const std::string& siteName, TQVX_MemTable* igs,
                                            TQVX_MemTable* nad, TQVX_MemTable* spc, TQVX_MemTable* utm) const {
    // An undefined number becomes a null value, which keeps NaN out of the table.
    const auto metres = [](double v) { return Defined(v) ? dao::Variant(v) : dao::Variant(); };
    // The report of one site passes null tables, so each group of rows is written just when its
    // table is given.
    if (igs && nad) {
        const auto addRow = [&](TQVX_MemTable& table, const double xyz[3], const std::string& latText,
                                const std::array<std::string, 2>& lons, double height, bool ortho) {
            table.Append();
            table.Set("Site", siteName);
            table.Set("X", metres(xyz[0])), table.Set("Y", metres(xyz[1])), table.Set("Z", metres(xyz[2]));
            table.Set("Lat", latText), table.Set("E Lon", lons[0]), table.Set("W Lon", lons[1]);
            table.Set("EL HGT", metres(height));
            if (ortho) table.Set("ORTHO HGT", metres(o.H));
            table.Set("sX", o.SX), table.Set("sY", o.SY), table.Set("sZ", o.SZ);
            table.Set("cXY", o.neu.SN), table.Set("cXZ", o.neu.SE), table.Set("cYZ", o.neu.SU);
        };
        // The rows read inIgs and inN, so the block has to copy the coordinates there before
        // calling this.
        addRow(*igs, o.inIgs, OpusDmsText(true, o.lat), o.lonTexts, o.h, false);
        addRow(*nad, o.inN, o.nLatText, o.nLonTexts, o.nH, true);
    }
    if (utm) {
        utm->Append();
        utm->Set("Site", siteName);
        utm->Set("Northing (Y) [meters]", metres(o.N));
        const std::string e = Defined(o.E) ? F("0.000", o.E) : std::string("None");
        // The zone's digits lead the formatted easting and are cut by their count: "10552000.000"
        // in zone "10" becomes "552000.000". The zone has a column of its own.
        utm->Set("Easting (X)  [meters]", Defined(o.E) ? e.substr(std::min(e.size(), o.zone.size())) : e);
        utm->Set("UTM Zone", o.zone);
    }
    if (spc) {
        spc->Append();
        spc->Set("Site", siteName);
        // Coordinates are written when a zone was decided and its projection succeeded. In the
        // other cases the zone column carries the reason and the three values read "None".
        if (o.us && o.national && o.choice.Zone && o.secondGrid) {
            spc->Set("Zone", o.spcName);
            spc->Set("X", o.grid[0]), spc->Set("Y", o.grid[1]), spc->Set("Z", o.grid[2]);
        } else {
            std::string why = !o.us || o.choice.Outside ? "none: outside the United States"
                              : !o.national             ? "none: no NAD 83 position"
                                                        : "none: not in a zone";
            // Undecided replaces the reason found above, which would otherwise claim that the site
            // is in no zone.
            if (!o.undecided.empty()) {
                why = "undecided between";
                for (const TStatePlaneZone* z : o.choice.Candidates) why += std::string(" ") + z->Zone;
            }
            spc->Set("Zone", why);
            spc->Set("X", std::string("None")), spc->Set("Y", std::string("None")), spc->Set("Z", std::string("None"));
        }
    }
}

// The block as the JSON report's reference frame section.
void TQVX_ReportManager::OpusCoordinateJson(const OpusPosition& o, const TQVX_Site& site) {
    const auto len = [this](double metres) { return OpusLength(metres); };
    // The captions and both value lists have 22 entries matched by position. An empty caption
    // belongs to the entry before it and carries its sigma or note, except the one above the
    // northing, which heads the grids.
    const std::vector<std::string> captions = {"REF FRAME:",
                                               "X:",
                                               "",
                                               "Y:",
                                               "",
                                               "Z:",
                                               "",
                                               "LAT:",
                                               "",
                                               "E LON:",
                                               "",
                                               "W LON:",
                                               "EL HGT:",
                                               "",
                                               "ORTHO HGT:",
                                               "",
                                               "",
                                               "Northing (Y) [meters]",
                                               "Easting (X)  [meters]",
                                               "Convergence  [degrees]",
                                               "Point Scale",
                                               "Combined Factor"};
    // Leaves a missing national value empty in the JSON, where the text report would print "None".
    const auto or_ = [&](double v) { return Defined(v) ? len(v) : std::string(); };
    const std::vector<std::string> values = {o.frameTitle,  or_(o.nX),      len(o.SX),     or_(o.nY),
                                             len(o.SY),     or_(o.nZ),      len(o.SZ),     o.nLatText,
                                             len(o.neu.SN), o.nLonTexts[0], len(o.neu.SE), o.nLonTexts[1],
                                             or_(o.nH),     len(o.neu.SU),  or_(o.H),      o.us && o.national ? o.geoidNote : "",
                                             o.zoneTitle,   or_(o.N),       or_(o.E),      o.convergence,
                                             o.pointScale,  o.combined};
    // The global values; from the grid title on, the same column carries the second grid instead,
    // as the first list carries UTM there.
    const std::vector<std::string> values2 = {o.igsTitle,
                                              len(site.X),
                                              len(o.SX),
                                              len(site.Y),
                                              len(o.SY),
                                              len(site.Z),
                                              len(o.SZ),
                                              OpusDmsText(true, o.lat),
                                              len(o.neu.SN),
                                              o.lonTexts[0],
                                              len(o.neu.SE),
                                              o.lonTexts[1],
                                              len(o.h),
                                              len(o.neu.SU),
                                              "",
                                              "",
                                              o.secondGrid ? o.spcTitle : "",
                                              o.secondGrid ? o.grid[0] : "",
                                              o.secondGrid ? o.grid[1] : "",
                                              o.spcConvergence,
                                              o.spcPointScale,
                                              o.spcCombined};
    JsonAddReferenceFrame(*Json, captions, values, values2);
}

std::string TQVX_ReportManager::OpusCoordinateBlock(TQVX_Site& site, const std::string& siteName, TQVX_MemTable* igs,
                                                    TQVX_MemTable* nad, TQVX_MemTable* spc, TQVX_MemTable* utm) {
    // The steps depend on each other: the global position gives the region, the region the way to
    // the national position, and that the coordinates for the grids. Text, table rows and JSON are
    // written last from the finished structure.
    OpusPosition o;
    OpusGlobalPosition(site, o);
    // The national position: X, Y, Z and latitude, longitude, height of it.
    o.row = Nad83RealisationAt(o.lat, o.lon);
    if (o.us)
        OpusNad83Position(site, o);
    else
        OpusNationalDatumPosition(site, o);
    // Must be settled before the UTM step, which uses it to choose the input and to accept a
    // height from the geoid.
    o.national = Defined(o.nLat) && Defined(o.nLon);
    // Grid coordinates of the national position, else of the global one.
    o.gLat = o.national ? o.nLat : o.lat, o.gLon = o.national ? o.nLon : o.lon, o.gH = o.national ? o.nH : o.h;
    OpusUtmGrid(o);

    // The second grid: the state-plane zone (United States), else the display
    // system when it is a plane one, through the frame (none shown otherwise).
    if (!o.us) {
        // outside, where a zone's box holds the point (a town across the border)
        bool boxed = false;
        for (const TStatePlaneZone& z : kStatePlaneZones)
            boxed = boxed || (o.lat >= z.South && o.lat <= z.North && o.lon >= std::min(z.West, z.East) &&
                              o.lon <= std::max(z.West, z.East));
        if (boxed) o.choice = ChooseStatePlaneZone(o.lat, o.lon, o.param);
    }
    // In the United States the state-plane grid needs the national position, and no display grid
    // takes its place if that is missing. Elsewhere the display system serves if it is plane.
    if (o.us && o.national)
        OpusStatePlaneGrid(o);
    else if (!o.us && CoordSys && CoordSys->IsPlane())
        OpusDisplayGrid(site, o);

    o.lonTexts = OpusLongitudeTexts(o.lon);
    o.nLonTexts = o.national ? OpusLongitudeTexts(o.nLon) : std::array<std::string, 2>{"", ""};
    o.nLatText = o.national ? OpusDmsText(true, o.nLat) : "";
    o.zoneTitle = "UTM (Zone " + o.zone + ")";
    o.spcTitle = o.us ? "SPC (" + o.spcName + ")" : o.spcName;
    // The all-sites report's titles: the first site's that has them.
    if (opusNationalTitle_.empty() && o.national) opusNationalTitle_ = o.frameTitle;
    // The titles are kept across the calls for all sites and are cleared at the start of each
    // report, in WriteOpusReport.
    if (opusGlobalTitle_.empty()) opusGlobalTitle_ = o.igsTitle;
    const double inN[3] = {o.nX, o.nY, o.nZ}, inIgs[3] = {site.X, site.Y, site.Z};
    std::copy(inN, inN + 3, o.inN), std::copy(inIgs, inIgs + 3, o.inIgs);

    const std::vector<std::string> t = OpusCoordinateLines(o, site);
    OpusCoordinateRows(o, siteName, igs, nad, spc, utm);
    if (Json) OpusCoordinateJson(o, site);
    return JoinLines(t);
}

// Lists the stations a site rests on, or with a null site every held station of the project. The
// text goes into the report and the same rows into the JSON, followed by a residual table that has
// just its headings.
std::string TQVX_ReportManager::OpusBaseStations(TQVX_Site* site) {
    TQVX_ProjectProperties* p = Properties();
    std::string u;
    UnitShortAbbrev(UnitLength(), u);
    // Number 0 means no network, and the filter by network below is then not applied.
    const int n = site && site->HasNode ? site->Node.SubNetID : 0;
    // Distances where the report is of one site.
    const bool distances = site != nullptr;

    std::string text =
        std::string(30, ' ') + "BASE STATIONS USED\r\n" + "PID    DESIGNATION                  LATITUDE       LONGITUDE     ";
    if (distances) text += "DISTANCE(" + u + ")";
    std::vector<std::vector<std::string>> rows = {{"PID", "DESIGNATION", "LATITUDE", "LONGITUDE", "DISTANCE(m)"}};
    if (manager_) {
        // The held stations of the site's network, and the base of every vector measured to the site.
        std::vector<TQVX_Site*> bases;
        const auto add = [&](TQVX_Site* s) {
            // The same station can be held in the network and be the base of several vectors; it
            // is listed once, and the site itself is left out.
            if (s && s != site && std::find(bases.begin(), bases.end(), s) == bases.end()) bases.push_back(s);
        };
        for (int i = 0; i < manager_->Sites().Count(); ++i) {
            auto* s = dynamic_cast<TQVX_Site*>(manager_->Sites().Items(i));
            if (!s || !IsReferenceSite(*s)) continue;
            // A held station of another network had no part in this site's position.
            if (n != 0 && (!s->HasNode || s->Node.SubNetID != n)) continue;
            add(s);
        }
        if (site)
            ForSolutionsOfSite(manager_, *site, [&](TQVX_Solution& sol) {
                if (sol.Vector->Rec1 && sol.Vector->Rec2 && sol.Vector->Rec2->GetSite() == site) add(sol.Vector->Rec1->GetSite());
            });
        for (TQVX_Site* s : bases) {
            // A held station is described by its reference point, by name and coordinates, and an
            // unheld base by the site itself.
            auto* fid = IsReferenceSite(*s) ? dynamic_cast<TQVX_Fiducial*>(manager_->ReferencePoints().FindByID(KnownPointID(*s)))
                                            : nullptr;
            const std::string name = fid ? fid->GetName() : s->SiteName;
            // A held station whose point is gone is listed without coordinates.
            if (IsReferenceSite(*s) && !fid) {
                text += "\r\n" + R("NONE", 6) + " " + R(name, 26) + " " + C("", 14) + " " + C("", 15) + " ";
                rows.push_back({"NONE", name, "", "", ""});
                continue;
            }
            const double bx = fid ? fid->GetX() : s->X, by = fid ? fid->GetY() : s->Y, bz = fid ? fid->GetZ() : s->Z;
            // In the United States in NAD 83 (2011) by HTDP, elsewhere as the project holds it.
            double lat = 0, lon = 0, hgt = 0;
            XYZToBLH(bx, by, bz, nullptr, lat, lon, hgt);
            if (lon > 180) lon -= 360;
            std::string latText = OpusDmsText(true, lat), lonText = OpusDmsText(false, lon), distance;
            if (InUnitedStates(lat, lon, manager_->ParamDatabase())) {
                HtdpResult moved{};
                std::string error;
                // The realisation is fixed to code 1 for all stations. If HTDP fails, the latitude
                // and longitude stay as the project holds them.
                if (MoveByHtdp(HtdpProgram, bx, by, bz, 1, p ? p->ReferenceEpoch : 0, moved, error)) {
                    latText = OpusDmsText(true, moved[0]);
                    lonText = OpusDmsText(false, moved[1]);
                }
            }
            // Measured between the project's coordinates of both ends, not the ones moved to NAD
            // 83, so the two lie in one frame. It is kept in metres for the JSON.
            if (site) distance = F("0.0", DistanceXYZ({site->X, site->Y, site->Z}, {bx, by, bz}));
            text +=
                "\r\n" + R("NONE", 6) + " " + R(name, 26) + " " + C(Cut(latText, 14), 14) + " " + C(Cut(lonText, 15), 15) + " ";
            // Converts the metres already rounded to a tenth into the report's unit.
            if (distances && !distance.empty()) text += F("0.0", Converted(std::stod(distance)));
            rows.push_back({"NONE", name, latText, lonText, distance});
        }
    }
    // A size of 1 is the heading row alone, so no station was found.
    if (site && PositionedAlone(*site) && rows.size() == 1)
        text += "\r\nNONE   (positioned alone by precise point positioning: no base station)";
    if (Json) {
        JsonAddBaseStations(*Json, rows);
        JsonAddResiduals(*Json, {{"VECTOR", "dX", "dY", "dZ", "dN", "dE", "dU"}});
    }
    return text;
}

// Writes one text file for a site, or tables of all sites for any other object, with the JSON
// beside it. The path is set on success and left empty on failure, so the caller can tell by it.
void TQVX_ReportManager::WriteOpusReport(TQVX_Feature* object, std::string& path) {
    path.clear();
    TQVX_ProjectProperties* p = Properties();
    if (!p || p->ReferenceEpoch == 0) {
        reportsupport::ShowReportError(
            "Report can't be created. No reference epoch: set the project's reference epoch in Project > Properties > General");
        return;
    }
    // Has to exist before the blocks are built, as they add their sections to it in passing and
    // skip them when it is null.
    Json = std::make_unique<TJsonDocument>();
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    opusNationalTitle_.clear(), opusGlobalTitle_.clear();

    const TReportTime t = Clock();
    std::string folder = p->ProjectFolder;
    // Both kinds of slash count as an ending, and an empty folder stays empty instead of turning
    // into the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    const std::string base = folder + p->ProjectName + "_" + Two(t.Year) + "_" + Two(t.Month) + "_" + Two(t.Day) + "_" +
                             Two(t.Hour) + Two(t.Minute) + "_NGSOPUSReport_";
    std::vector<std::string> lines(std::begin(kBanner), std::end(kBanner));
    try {
        if (auto* site = dynamic_cast<TQVX_Site*>(object)) {
            path = base + CleanFileName(site->SiteName) + ".txt";
            // The entries of a braced list are evaluated from left to right, which sets the order
            // of the JSON sections as well: title, coordinates, base stations.
            for (const std::string& block :
                 {OpusHeader(site), OpusCoordinateBlock(*site, site->SiteName, nullptr, nullptr, nullptr, nullptr),
                  OpusBaseStations(site)}) {
                lines.push_back("");
                lines.push_back("");
                SplitLines(block, lines);
            }
            std::string bytes;
            // The UTF-8 form uses plain line feeds and ends with one; the 8-bit form in the
            // system's code page has no line end at the close of the file.
            if (OpusUtf8) {
                for (size_t i = 0; i < lines.size(); ++i) bytes += (i ? "\n" : "") + lines[i];
                bytes += "\n";
            } else {
                bytes = EncodeLines8Bit(lines, SystemCodePage());
                if (bytes.size() >= 2) bytes.resize(bytes.size() - 2);  // no line end after the last line
            }
            TQVX_BinaryFileWriter w(path);
            w.Write(bytes.data(), bytes.size());
            w.Close();
        } else {
            path = base + "Net";
            TQVX_MemTable igs, nad, spc, utm;
            DefineOpusTables(igs, nad, spc, utm);
            if (manager_) {
                // The returned text is dropped here. The call matters for the rows it adds to the
                // four tables and for the titles it stores, both read further down, so the loop
                // must run before they are printed.
                for (int i = 0; i < manager_->Sites().Count(); ++i)
                    if (auto* s = dynamic_cast<TQVX_Site*>(manager_->Sites().Items(i)))
                        OpusCoordinateBlock(*s, s->SiteName, &igs, &nad, &spc, &utm);
            }
            const std::string separator = Separator();
            lines.push_back("");
            lines.push_back("");
            SplitLines(OpusHeader(nullptr), lines);
            lines.push_back("");
            // The fallback title is for a project in which no site has set one.
            lines.push_back(opusGlobalTitle_.empty() ? "IGS08 (EPOCH:" + F("0.0000", p->ReferenceEpoch) + ")" : opusGlobalTitle_);
            lines.push_back("");
            DataSetToTextTable(igs, lines, separator, true, true);
            lines.push_back("");
            // NAD 83 (2011) at 2010.0 as the NGS writes it.
            const std::string nationalTitle = opusNationalTitle_ == "NAD83(2011)(EPOCH:2010.0000)"
                                                  ? std::string("NAD_83(2011)(EPOCH:2010.0000)")
                                              : opusNationalTitle_.empty() ? std::string("(no national frame)")
                                                                           : opusNationalTitle_;
            lines.push_back("REF FRAME: " + R(nationalTitle, 43));
            lines.push_back("");
            DataSetToTextTable(nad, lines, separator, true, true);
            lines.push_back("");
            lines.push_back("UTM COORDINATES ");
            lines.push_back("");
            DataSetToTextTable(utm, lines, separator, true, true);
            lines.push_back("");
            lines.push_back("STATE PLANE COORDINATES (NAD83(2011), each site in its zone)");
            lines.push_back("");
            DataSetToTextTable(spc, lines, separator, true, true);
            lines.insert(lines.end(), 3, "");
            SplitLines(OpusBaseStations(nullptr), lines);
            SaveUtf16Lines(path, lines);
        }
        // Saved after the text file, whose path gives its place; by now all the sections have been
        // added.
        SaveJsonBeside("JSONReport", path, *Json);
    } catch (const std::exception& e) {
        reportsupport::ShowReportError(ExceptionWide::GetMessage(e));
        // Dropped on failure too, otherwise header and coordinate blocks built later would still
        // find a document to write into.
        Json.reset();
        path.clear();
        return;
    }
    Json.reset();
    // The files are complete at this point, so a viewer that does not start is reported and the
    // path is kept.
    if (!OpenReportFile(path)) reportsupport::ShowReportError("Can't open " + path);
}

}  // namespace qvx
