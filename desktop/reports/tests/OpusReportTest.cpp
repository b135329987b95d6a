// The site report in NAD 83: the region table, zones and longitude texts,
// and whole reports of one site through the htdp program of the build, with
// UTM coordinates checked against PROJ and the factors against GeographicLib.
#include "ReportTestSupport.h"
#include "utils/Text.h"

#include "maps/PolyInfo.h"

#include "calculator/DopReport.h"
#include "coordsys/legacy/HtdpRunner.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "coordsys/XmlScanner.h"
#include "gnss/Antenna.h"
#include "gnss/TimeScales.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"

#include <cmath>
#include <cstdint>
#include <sstream>

using namespace qvx;
using namespace reporttest;

namespace {

TEST(OpusRegions, FirstMatchingBoxWinsAndGuamLiesEast) {
    struct Case {
        double lat, lon;
        int code;
        const char *realisation, *geoid, *datum;
    } cases[] = {
        {41, -100, 1, "NAD83(2011)", "g2012bu_south.bin", "NAVD88"},  // first of two matching boxes
        {41, -50, 1, "NAD83(2011)", "g2012bu_south.bin", "NAVD88"},   // no box: by latitude
        {45, -50, 1, "NAD83(2011)", "g2012bu_north.bin", "NAVD88"},
        {45, -100, 1, "NAD83(2011)", "g2012bu_north.bin", "NAVD88"},
        {61, -150, 1, "NAD83(2011)", "g2012ba0.bin", "NAVD88"},
        {20, -157, 2, "NAD83(PA11)", "g2012bh0.bin", "W0 from USGG2012"},
        {13.4, 144.8, 3, "NAD83(MA11)", "g2012bg0.bin", "Guam GUVD04"},
        {13.4, -144.8, 1, "NAD83(2011)", "g2012bu_south.bin", "NAVD88"},
        {-14.3, -170.7, 2, "NAD83(PA11)", "g2012bs0.bin", "American Samoa ASVD02"},
        {18.2, -66.5, 1, "NAD83(2011)", "g2012bp0.bin", "Puerto Rico PRVD02"},
    };
    for (const Case& c : cases) {
        const TNad83Realisation r = Nad83RealisationAt(c.lat, c.lon);
        EXPECT_EQ(r.Code, c.code) << c.lat << " " << c.lon;
        EXPECT_EQ(r.Realisation, c.realisation) << c.lat << " " << c.lon;
        EXPECT_EQ(r.GeoidFile, c.geoid) << c.lat << " " << c.lon;
        EXPECT_EQ(r.VerticalDatum, c.datum) << c.lat << " " << c.lon;
    }
}

// A zone's name and code go into the definition as attribute values: the
// markup characters of XML stay text.
TEST(OpusTexts, StatePlaneDefinitionKeepsMarkupCharactersOfNames) {
    const TStatePlaneZone zone{"AL E&<", 1, "A \"quoted\" & <odd> name", 30, 35, -88, -85};
    XmlScanner s;
    ASSERT_TRUE(s.Load(StatePlaneDefinition(zone)));
    std::vector<std::pair<std::string, std::string>> seen;
    while (s.Scan()) {
        const XmlPart& p = s.Current();
        if (p.Is("TRANSFORM_LIST") && p.kind == XmlPart::StartTag)
            seen.emplace_back(p.Attribute("TARGET_COORDINATE_SYSTEM_NAME"), p.Attribute("TARGET_COORDINATE_SYSTEM_ZN"));
        if (p.Is("TRANSFORM") && p.kind == XmlPart::StartTag) seen.emplace_back(p.Attribute("NAME"), "");
        if (p.Is("MPR_STD_SPC83")) seen.emplace_back(p.Attribute("PAR_ZONEID"), "");
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{{"A \"quoted\" & <odd> name", "ZN_SPC83_AL E&<"},
                                                                      {"A \"quoted\" & <odd> name / Default", ""},
                                                                      {"AL E&<", ""}}));
}

TEST(OpusTexts, ZonesDegreesAndBothLongitudes) {
    EXPECT_EQ(UtmZoneNumber(-117.5), "11");
    EXPECT_EQ(UtmZoneNumber(-177), "1");
    EXPECT_EQ(UtmZoneNumber(10), "32");
    EXPECT_EQ(OpusDmsText(true, 33.12), "N 33 07 12.00000");
    EXPECT_EQ(GpsTimeToIsoUtc(EncodeGpsTime(2013, 5, 1, 12, 31, 1.25)), "2013-05-01T12:30:45.250Z");  // 16 leap seconds
    EXPECT_EQ(OpusDmsText(true, -0.5), "S 0 30 00.00000");
    EXPECT_EQ(OpusDmsText(false, -117.08607), "W 117 05 09.85200");
    const auto east = OpusLongitudeTexts(10);
    EXPECT_EQ(east[0], "E 10 00 00.00000");
    EXPECT_EQ(east[1], "W 350 00 00.00000");
    const auto west = OpusLongitudeTexts(-117.5);
    EXPECT_EQ(west[0], "E 242 30 00.00000");
    EXPECT_EQ(west[1], "W 117 30 00.00000");
}

// A geoid grid of one constant undulation in the GEOID 1.1 layout the
// coordinate library reads (extent in radians, rows from the north).
void WriteGeoidGrid(const std::string& path, double south, double west, int rows, int columns, float undulation) {
    const double d = M_PI / 180;
    std::string b = "GEOID101";
    const int32_t interpolation = 1;
    b.append(reinterpret_cast<const char*>(&interpolation), 4);
    const double head[7] = {(south + rows - 1) * d, south * d, d, west * d, (west + columns - 1) * d, d, 0};
    b.append(reinterpret_cast<const char*>(head), sizeof head);
    for (int i = 0; i < rows * columns; ++i) b.append(reinterpret_cast<const char*>(&undulation), 4);
    std::ofstream(path, std::ios::binary) << b;
}

double Sq3(double a, double b, double c) { return a * a + b * b + c * c; }

class OpusReport : public ReportFixture {
protected:
    void SetUp() override {
        ReportFixture::SetUp();
        grids = f.db.File("grids");
        std::filesystem::create_directories(grids);
        SetDataPath(grids + "/");
        WriteGeoidGrid(grids + "/g2012bu_south.bin", 24, -130, 19, 71, -30.0f);
        WriteGeoidGrid(grids + "/g2012bh0.bin", 18, -161, 7, 8, 10.0f);
        f.props.ReferenceEpoch = 2010.0;
    }
    void TearDown() override {
        SetDataPath({});
        ReportFixture::TearDown();
    }
    // A processed site at a latitude and longitude with small sigmas.
    std::unique_ptr<TQVX_Site> Site(const std::string& name, double lat, double lon, double h) {
        auto s = std::make_unique<TQVX_Site>(f.db.project.get());
        s->SiteName = name;
        BLHToXYZ(lat, lon, h, nullptr, s->X, s->Y, s->Z);
        s->HasNode = true;
        s->Node.SX = 0.003, s->Node.SY = 0.004, s->Node.SZ = 0.012;
        return s;
    }
    std::string Htdp() const { return std::string(MZ_BINARY_DIR) + "/bin/htdp"; }
    // The first line holding a text.
    static std::string LineWith(const std::string& text, const std::string& part) {
        const size_t at = text.find(part);
        if (at == std::string::npos) return {};
        const size_t begin = text.rfind('\n', at);
        const size_t from = begin == std::string::npos ? 0 : begin + 1;
        const size_t end = text.find("\r\n", at);
        return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
    std::string grids;
};

TEST_F(OpusReport, NoReferenceEpochWritesNothing) {
    f.props.ReferenceEpoch = 0;
    auto site = Site("A", 34, -117.5, 100);
    auto m = Manager(geographic.get());
    std::string path = "x";
    m->WriteOpusReport(site.get(), path);
    EXPECT_EQ(path, "");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Report can't be created. No reference epoch: set the project's reference epoch in Project > Properties > General");
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(OpusReport, SiteInCaliforniaAgreesWithProjAndGeographicLib) {
    auto site = Site("S.1/A", 34.0, -117.5, 100.0);
    auto m = Manager(geographic.get());
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(site.get(), path);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(path, Folder() + "P_25_01_01_0905_NGSOPUSReport_S1A.txt");
    ASSERT_EQ(opened, std::vector<std::string>{path});
    const std::string text = ReadFile(path);
    ASSERT_GE(text.size(), 2u);
    EXPECT_NE(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find("Opvane REPORT"), 38u);
    EXPECT_NE(LineWith(text, "REF FRAME:").find("NAD83(2011)(EPOCH:2010.0000)"), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "REF FRAME:").find("IGS08 (EPOCH:2010.0000)"), std::string::npos);
    EXPECT_NE(text.find("UTM (Zone 11)"), std::string::npos) << text;
    EXPECT_NE(text.find("[NAVD88 (Computed using GEOID12B)]"), std::string::npos);
    EXPECT_NE(text.find("US NATIONAL GRID DESIGNATOR: NONE"), std::string::npos);

    // The NAD 83 position as htdp gives it, projected by PROJ to UTM 11N.
    HtdpOptions o;
    o.Program = Htdp();
    HtdpResult r{};
    std::string error;
    ASSERT_TRUE(RunHtdp(site->X, site->Y, site->Z, 1, r, 2010.0, 2010.0, o, &error)) << error;
    char command[256];
    std::snprintf(command, sizeof command, "echo %.10f %.10f | cs2cs -f %%.4f EPSG:6318 EPSG:6340", r[0], r[1]);
    double easting = 0, northing = 0;
    ASSERT_EQ(std::sscanf(Capture(command).c_str(), "%lf %lf", &easting, &northing), 2);
    const std::string nLine = LineWith(text, "Northing (Y) [meter");
    const std::string eLine = LineWith(text, "Easting (X)  [meter");
    EXPECT_NEAR(std::stod(nLine.substr(25, 15)), northing, 0.001) << nLine;
    EXPECT_NEAR(std::stod(eLine.substr(25, 15)), easting, 0.001) << eLine;
    // Orthometric height on the grid of undulation -30 m.
    const std::string hLine = LineWith(text, "EL HGT:");
    const std::string oLine = LineWith(text, "ORTHO HGT:");
    ASSERT_FALSE(oLine.empty()) << text;
    EXPECT_NEAR(std::stod(oLine.substr(12, 17)), r[2] + 30.0, 0.001) << oLine;
    EXPECT_NEAR(std::stod(hLine.substr(12, 17)), r[2], 0.001) << hLine;

    // Convergence and point scale as GeographicLib gives them on the central meridian -117.
    std::snprintf(command, sizeof command, "echo %.10f %.10f | TransverseMercatorProj -k 0.9996 -l -117 -p 10", r[0], r[1]);
    double x = 0, y = 0, gamma = 0, k = 0;
    ASSERT_EQ(std::sscanf(Capture(command).c_str(), "%lf %lf %lf %lf", &x, &y, &gamma, &k), 4);
    EXPECT_NEAR(x + 500000, easting, 0.001);
    const std::string cLine = LineWith(text, "Convergence  [degrees]");
    const std::string sLine = LineWith(text, "Point Scale");
    EXPECT_NEAR(std::stod(cLine.substr(25, 15)), gamma, 1e-7) << cLine;
    EXPECT_NEAR(std::stod(sLine.substr(25, 15)), k, 1e-7) << sLine;

    // The JSON report beside it loads and holds the same frame.
    const std::string json = Folder() + "JSONReport.json";
    ASSERT_TRUE(std::filesystem::exists(json));
    EXPECT_EQ(Shell("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                    "assert 'RefFrame' in d and 'Title' in d and 'BaseStations_Cap' in d; "
                    "t=d['Title']; t=t[0] if isinstance(t, list) else t; "
                    "assert t['Data'] == t['Time'] and len(t['Data']) == 24 and t['Data'].endswith('Z'), t['Data']; "
                    "r=d['RefFrame']; r=r[0] if isinstance(r, list) else r; "
                    "assert r['RefName'] == 'NAD83(2011)(EPOCH:2010.0000)', r\" " +
                    json),
              0);
}

// The state-plane block of a station in Los Angeles County (JPL Mesa,
// California zone 5, Lambert) and one in Albany (New York East, transverse
// Mercator): the zone's EPSG area of use as projinfo gives it holds the
// county, the coordinates are cs2cs's from NAD83(2011) to the zone system,
// the convergence and point scale GeographicLib's ConicProj and
// TransverseMercatorProj on GRS 80 with the zone's constants.
TEST_F(OpusReport, StatePlaneZoneCoordinatesAndFactorsAgreeWithProjAndGeographicLib) {
    struct Case {
        const char* name;
        double lat, lon, h;
        const char *zone, *county;
        int epsg;
        const char* factors;  // GeographicLib command, %.10f lat %.10f lon
    } cases[] = {
        // SPCS83 California zone 5: standard parallels 34 02, 35 28, central meridian -118.
        {"JPLM", 34.2048, -118.1732, 420.0, "0405", "Los Angeles", 6423,
         "echo %.10f %.10f | ConicProj -c 34.0333333333333 35.4666666666667 -l -118 -e 6378137 1/298.257222101 -p 10"},
        // SPCS83 New York East: k0 = 0.9999 on central meridian -74 30.
        {"ALBY", 42.65, -73.75, 50.0, "3101", "Albany", 6536,
         "echo %.10f %.10f | TransverseMercatorProj -k 0.9999 -l -74.5 -e 6378137 1/298.257222101 -p 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto site = Site(c.name, c.lat, c.lon, c.h);
        auto m = Manager(geographic.get());
        m->HtdpProgram = Htdp();
        std::string path;
        m->WriteOpusReport(site.get(), path);
        ASSERT_FALSE(path.empty());
        const std::string text = ReadFile(path);
        HtdpOptions o;
        o.Program = Htdp();
        HtdpResult r{};
        ASSERT_TRUE(RunHtdp(site->X, site->Y, site->Z, 1, r, 2010.0, 2010.0, o));

        const TStatePlaneZone* zone = ChooseStatePlaneZone(r[0], r[1]).Zone;
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(std::string(zone->Zone), c.zone);
        EXPECT_EQ(zone->Epsg, c.epsg);
        const std::string wkt = Capture("projinfo -o WKT2_2019 EPSG:" + std::to_string(c.epsg));
        EXPECT_NE(wkt.find(std::string("PROJCRS[\"") + zone->Name + "\""), std::string::npos) << wkt;
        const size_t area = wkt.find("AREA[");
        ASSERT_NE(area, std::string::npos);
        EXPECT_NE(wkt.find(c.county, area), std::string::npos) << wkt.substr(area, 300);
        double s = 0, w = 0, n = 0, e = 0;
        ASSERT_EQ(std::sscanf(wkt.c_str() + wkt.find("BBOX[", area), "BBOX[%lf,%lf,%lf,%lf]", &s, &w, &n, &e), 4);
        EXPECT_EQ(s, zone->South);
        EXPECT_EQ(w, zone->West);
        EXPECT_EQ(n, zone->North);
        EXPECT_EQ(e, zone->East);

        const std::string title = LineWith(text, "SPC (");
        EXPECT_NE(title.find(std::string("SPC (NAD83(2011) / ") + c.zone + " "), std::string::npos) << text;
        char command[256];
        std::snprintf(command, sizeof command, "echo %.10f %.10f | cs2cs -f %%.4f EPSG:6318 EPSG:%d", r[0], r[1], c.epsg);
        double easting = 0, northing = 0;
        ASSERT_EQ(std::sscanf(Capture(command).c_str(), "%lf %lf", &easting, &northing), 2);
        const std::string nLine = LineWith(text, "Northing (Y) [meter");
        const std::string eLine = LineWith(text, "Easting (X)  [meter");
        ASSERT_GE(nLine.size(), 44u + 23u) << text;
        EXPECT_NEAR(std::stod(nLine.substr(44, 23)), northing, 0.001) << nLine;
        EXPECT_NEAR(std::stod(eLine.substr(44, 23)), easting, 0.001) << eLine;

        std::snprintf(command, sizeof command, c.factors, r[0], r[1]);
        double x = 0, y = 0, gamma = 0, k = 0;
        ASSERT_EQ(std::sscanf(Capture(command).c_str(), "%lf %lf %lf %lf", &x, &y, &gamma, &k), 4) << command;
        const std::string cLine = LineWith(text, "Convergence  [degrees]");
        const std::string sLine = LineWith(text, "Point Scale");
        ASSERT_GE(cLine.size(), 44u + 10u) << text;
        EXPECT_NEAR(std::stod(cLine.substr(44, 23)), gamma, 1e-7) << cLine;
        EXPECT_NEAR(std::stod(sLine.substr(44, 23)), k, 1e-7) << sLine;
    }
    // Outside every zone (the Gulf of Mexico, the Atlantic) there is none.
    for (const auto& [lat, lon] : {std::pair{25.0, -90.0}, std::pair{40.0, -60.0}}) {
        const TStatePlaneChoice out = ChooseStatePlaneZone(lat, lon);
        EXPECT_EQ(out.Zone, nullptr);
        EXPECT_TRUE(out.Candidates.empty());
    }
}

// Ten cities on state lines (the zone each lies in from the county that
// holds it, by the SPCS 83 zone tables): without zone boundaries the report
// never names the neighbour's zone; where the areas of use overlap it says
// the zone is undecided and gives the coordinates in every candidate zone,
// each as cs2cs gives them from NAD83(2011) to that zone's EPSG system.
// With the boundaries in the polygon library (here a square about each
// city standing for its zone) the zone is decided by them.
TEST_F(OpusReport, StatePlaneZoneAtStateLinesIsNeverTheNeighbours) {
    struct City {
        const char* name;
        double lat, lon;
        const char* zone;
    } cities[] = {
        {"Kansas City KS", 39.1141, -94.6275, "1501"},    {"Kansas City MO", 39.0997, -94.5786, "2403"},
        {"Memphis TN", 35.1495, -90.0490, "4100"},        {"West Memphis AR", 35.1465, -90.1845, "0301"},
        {"Council Bluffs IA", 41.2619, -95.8608, "1402"}, {"Omaha NE", 41.2565, -95.9345, "2600"},
        {"Texarkana TX", 33.4251, -94.0477, "4202"},      {"Texarkana AR", 33.4418, -94.0377, "0302"},
        {"St. Louis MO", 38.6270, -90.1994, "2401"},      {"East St. Louis IL", 38.6245, -90.1507, "1202"},
    };
    int undecided = 0;
    for (const City& c : cities) {
        SCOPED_TRACE(c.name);
        const TStatePlaneChoice choice = ChooseStatePlaneZone(c.lat, c.lon);
        bool listed = false;
        for (const TStatePlaneZone* z : choice.Candidates) listed = listed || std::string(z->Zone) == c.zone;
        EXPECT_TRUE(listed) << "the true zone is among the candidates";
        if (choice.Zone) {
            EXPECT_EQ(std::string(choice.Zone->Zone), c.zone);
            EXPECT_EQ(choice.Candidates.size(), 1u);
        } else {
            EXPECT_GT(choice.Candidates.size(), 1u);
            ++undecided;
        }
    }
    EXPECT_GT(undecided, 0) << "border cities lie where areas of use overlap";

    // The report of Kansas City KS without zone boundaries (an older
    // parameter database): undecided, with each candidate's coordinates.
    TXNV_Database& param = *f.db.param;
    for (const char* table : {"pgns_zones83", "pgns_points", "pgns_polygons", "pgns_objects"})
        param.Execute(std::string("DELETE FROM ") + table);
    {
        auto site = Site("KCK", 39.1141, -94.6275, 280.0);
        auto m = Manager(geographic.get());
        m->HtdpProgram = Htdp();
        std::string path;
        m->WriteOpusReport(site.get(), path);
        ASSERT_FALSE(path.empty());
        const std::string text = ReadFile(path);
        EXPECT_NE(LineWith(text, "SPC (").find("zone undecided"), std::string::npos) << text;
        EXPECT_NE(text.find("STATE PLANE ZONE UNDECIDED"), std::string::npos) << text;
        HtdpOptions o;
        o.Program = Htdp();
        HtdpResult r{};
        ASSERT_TRUE(RunHtdp(site->X, site->Y, site->Z, 1, r, 2010.0, 2010.0, o));
        const TStatePlaneChoice choice = ChooseStatePlaneZone(r[0], r[1]);
        ASSERT_GT(choice.Candidates.size(), 1u);
        for (const TStatePlaneZone* z : choice.Candidates) {
            const std::string line = LineWith(text, std::string("NAD83(2011) / ") + z->Zone + " ");
            ASSERT_FALSE(line.empty()) << z->Name << "\n" << text;
            char command[256];
            std::snprintf(command, sizeof command, "echo %.10f %.10f | cs2cs -f %%.4f EPSG:6318 EPSG:%d", r[0], r[1], z->Epsg);
            double easting = 0, northing = 0;
            ASSERT_EQ(std::sscanf(Capture(command).c_str(), "%lf %lf", &easting, &northing), 2);
            const size_t n = line.find("Northing (Y)"), e = line.find("Easting (X)");
            ASSERT_NE(n, std::string::npos);
            ASSERT_NE(e, std::string::npos);
            EXPECT_NEAR(std::stod(line.substr(n + 12)), northing, 0.001) << line;
            EXPECT_NEAR(std::stod(line.substr(e + 11)), easting, 0.001) << line;
        }
    }

    // Zone boundaries in the library decide: each city inside a small square of its own zone.
    int id = 1;
    for (const City& c : cities) {
        param.ExecuteBound("INSERT INTO pgns_objects (ObjectID, type) VALUES (?, 3)", {id});
        param.ExecuteBound(
            "INSERT INTO pgns_polygons (PolygonID, ObjectID, lon_min, lon_max, lat_min, lat_max) VALUES (?, ?, ?, ?, ?, ?)",
            {id, id, c.lon - 0.01, c.lon + 0.01, c.lat - 0.01, c.lat + 0.01});
        for (const auto& [dl, dp] :
             {std::pair{-0.01, -0.01}, std::pair{0.01, -0.01}, std::pair{0.01, 0.01}, std::pair{-0.01, 0.01}})
            param.ExecuteBound("INSERT INTO pgns_points (PolygonID, lon, lat) VALUES (?, ?, ?)", {id, c.lon + dl, c.lat + dp});
        param.ExecuteBound("INSERT INTO pgns_zones83 (ObjectID, [FIPS code], name) VALUES (?, ?, ?)",
                           {id, std::atoi(c.zone), std::string(c.name)});
        ++id;
    }
    FreePolyInfoTypes();
    for (const City& c : cities) {
        SCOPED_TRACE(c.name);
        const TStatePlaneChoice choice = ChooseStatePlaneZone(c.lat, c.lon, &param);
        ASSERT_NE(choice.Zone, nullptr);
        EXPECT_TRUE(choice.ByBoundary);
        EXPECT_EQ(std::string(choice.Zone->Zone), c.zone);
    }
    FreePolyInfoTypes();
}

// The zones the parameter template ships (cut at build time from
// gmt-dcw's states and r-cran-maps' counties): points within 2 km of the
// Canadian and Mexican borders, of state lines between zones and of zone
// lines inside a state, and the cities whose counties decide their zone.
// Each expected zone is that of the point's county in the EPSG areas of
// use of the NAD83(2011) State Plane systems (projinfo EPSG:<code>, "counties
// of ..."); a foreign point is outside the United States. Never a wrong
// zone: a point the boundaries cannot place stays undecided with its zone
// among the candidates; the cities are decided.
TEST_F(OpusReport, StatePlaneZonesFromTheShippedBoundaries) {
    struct Point {
        const char* name;
        double lat, lon;
        const char* zone;  // nullptr: outside the United States
        bool decided;      // must be decided, not only never wrong
    } points[] = {
        {"Sarnia ON", 42.9745, -82.4066, nullptr, true},
        {"Port Huron MI (St. Clair)", 42.9709, -82.4249, "2113", false},
        {"Windsor ON", 42.3000, -83.0200, nullptr, true},
        {"Detroit MI (Wayne)", 42.3400, -83.0500, "2113", false},
        {"Niagara Falls ON", 43.0896, -79.0849, nullptr, true},
        {"Niagara Falls NY (Niagara)", 43.0962, -79.0377, "3103", false},
        {"Blaine WA (Whatcom)", 48.9900, -122.7471, "4601", false},
        {"White Rock BC", 49.0253, -122.8029, nullptr, true},
        {"Derby VT", 44.9900, -72.1000, "4400", false},
        {"Stanstead QC", 45.0200, -72.1000, nullptr, true},
        {"Sault Ste. Marie MI (Chippewa)", 46.4953, -84.3453, "2111", false},
        {"Sault Ste. Marie ON", 46.5219, -84.3461, nullptr, true},
        {"International Falls MN (Koochiching)", 48.5900, -93.4108, "2201", false},
        {"Fort Frances ON", 48.6200, -93.4003, nullptr, true},
        {"El Paso TX (El Paso)", 31.7700, -106.4869, "4203", false},
        {"Ciudad Juarez MX", 31.7200, -106.4600, nullptr, true},
        {"San Ysidro CA (San Diego)", 32.5556, -117.0470, "0406", false},
        {"Tijuana MX", 32.5149, -117.0382, nullptr, true},
        {"Nogales AZ (Santa Cruz)", 31.3404, -110.9343, "0202", false},
        {"Nogales MX", 31.3086, -110.9422, nullptr, true},
        {"Laredo TX (Webb)", 27.5300, -99.5000, "4205", false},
        {"Nuevo Laredo MX", 27.4761, -99.5169, nullptr, true},
        {"Calexico CA (Imperial)", 32.6789, -115.4989, "0406", false},
        {"Mexicali MX", 32.6245, -115.4523, nullptr, true},
        {"Ohio at the Indiana line (Darke)", 40.0, -84.808, "3402", false},
        {"Indiana at the Ohio line (Wayne)", 40.0, -84.834, "1301", false},
        {"Texas at the New Mexico line (Winkler)", 32.0, -103.05, "4203", false},
        {"New Mexico at the Texas line (Lea)", 32.0, -103.08, "3001", false},
        {"Shamokin Dam PA (Snyder)", 40.8487, -76.8183, "3702", false},
        {"Selinsgrove PA (Snyder)", 40.7990, -76.8622, "3702", false},
        {"Stanton TX (Martin)", 32.1293, -101.7885, "4202", false},
        {"Big Spring TX (Howard)", 32.2504, -101.4787, "4202", false},
        {"Odessa TX (Ector)", 31.8457, -102.3676, "4203", false},
        {"Delaware OH (Delaware)", 40.2987, -83.0680, "3401", true},
        {"Columbus OH (Franklin)", 39.9612, -82.9988, "3402", true},
        {"Sunbury PA (Northumberland)", 40.8626, -76.7944, "3701", true},
        {"Harrisburg PA (Dauphin)", 40.2732, -76.8867, "3702", true},
        {"Midland TX (Midland)", 31.9974, -102.0779, "4203", true},
        {"Waco TX (McLennan)", 31.5493, -97.1467, "4203", true},
    };
    TXNV_Database& param = *f.db.param;
    int undecided = 0;
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        const TStatePlaneChoice c = ChooseStatePlaneZone(p.lat, p.lon, &param);
        EXPECT_TRUE(c.ByBoundary);
        if (!p.zone) {
            EXPECT_TRUE(c.Outside);
            EXPECT_EQ(c.Zone, nullptr);
            EXPECT_TRUE(c.Candidates.empty());
            continue;
        }
        EXPECT_FALSE(c.Outside);
        if (c.Zone) {
            EXPECT_EQ(std::string(c.Zone->Zone), p.zone);
        } else {
            ++undecided;
            EXPECT_FALSE(p.decided) << "undecided";
            bool listed = false;
            for (const TStatePlaneZone* z : c.Candidates) listed = listed || std::string(z->Zone) == p.zone;
            EXPECT_TRUE(listed) << "the true zone is among the candidates";
        }
    }
    EXPECT_LE(undecided, 3);

    // The reports: Sarnia outside the United States; Sunbury in Pennsylvania
    // North, 0.2 km from the Susquehanna that parts it from the south zone.
    const auto report = [&](const char* name, double lat, double lon) {
        auto site = Site(name, lat, lon, 180.0);
        auto m = Manager(geographic.get());
        m->HtdpProgram = Htdp();
        std::string path;
        m->WriteOpusReport(site.get(), path);
        return path.empty() ? std::string() : ReadFile(path);
    };
    const std::string sarnia = report("SARN", 42.9745, -82.4066);
    EXPECT_NE(sarnia.find("STATE PLANE: none, the position lies outside the United States."), std::string::npos) << sarnia;
    EXPECT_EQ(sarnia.find("NAD83(2011) / 2113"), std::string::npos) << sarnia;
    const std::string sunbury = report("SUNB", 40.8626, -76.7944);
    EXPECT_NE(LineWith(sunbury, "SPC (").find("SPC (NAD83(2011) / 3701 Pennsylvania North)"), std::string::npos) << sunbury;
    EXPECT_NE(sunbury.find("STATE PLANE ZONE NEAR ITS LINE: the position lies 0."), std::string::npos) << sunbury;
    EXPECT_NE(sunbury.find("km from NAD83(2011) / 3702 Pennsylvania South"), std::string::npos) << sunbury;
    const std::string midland = report("MIDL", 31.9974, -102.0779);
    EXPECT_NE(LineWith(midland, "SPC (").find("SPC (NAD83(2011) / 4203 Texas Central)"), std::string::npos) << midland;
    EXPECT_EQ(midland.find("UNDECIDED"), std::string::npos) << midland;
    EXPECT_EQ(midland.find("NEAR ITS LINE"), std::string::npos) << midland;
}

TEST_F(OpusReport, HawaiiAtEpoch2015UsesPacificFrame) {
    f.props.ReferenceEpoch = 2015.0;
    auto site = Site("HI", 20.0, -157.0, 20.0);
    auto m = Manager(geographic.get());
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(site.get(), path);
    ASSERT_FALSE(path.empty());
    const std::string text = ReadFile(path);
    EXPECT_NE(LineWith(text, "REF FRAME:").find("NAD83(PA11)(EPOCH:2010.0000)"), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "REF FRAME:").find("IGS08 (EPOCH:2015.0000)"), std::string::npos);
    EXPECT_NE(text.find("[W0 from USGG2012 (Computed using GEOID12B)]"), std::string::npos);
    EXPECT_NE(text.find("UTM (Zone 4)"), std::string::npos);
    // The moved position is htdp's frame 2 answer.
    HtdpOptions o;
    o.Program = Htdp();
    HtdpResult r{};
    ASSERT_TRUE(RunHtdp(site->X, site->Y, site->Z, 2, r, 2015.0, 2010.0, o));
    const std::string xLine = LineWith(text, "          X:");
    EXPECT_NEAR(std::stod(xLine.substr(12, 17)), r[3], 0.001) << xLine;
}

TEST_F(OpusReport, GuamIsReportedInTheMarianasFrameWithoutItsGrid) {
    auto site = Site("GU", 13.4, 144.8, 50.0);
    auto m = Manager(geographic.get());
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(site.get(), path);
    ASSERT_FALSE(path.empty());
    const std::string text = ReadFile(path);
    EXPECT_NE(LineWith(text, "REF FRAME:").find("NAD83(MA11)(EPOCH:2010.0000)"), std::string::npos) << text;
    EXPECT_NE(text.find("[Guam GUVD04 (Computed using GEOID12B)]"), std::string::npos);
    // No g2012bg0.bin here: no orthometric height, the UTM coordinates still.
    EXPECT_EQ(text::Trim(LineWith(text, "ORTHO HGT:").substr(12, 17)), "None");
    EXPECT_NE(text.find("UTM (Zone 55)"), std::string::npos);
    EXPECT_NE(text::Trim(LineWith(text, "Northing (Y)").substr(25, 15)), "None");
}

TEST_F(OpusReport, FailingHtdpSaysSoInsteadOfZeros) {
    auto site = Site("A", 34.0, -117.5, 100.0);
    auto m = Manager(geographic.get());
    m->HtdpProgram = f.db.File("no-such-htdp");
    std::string path;
    m->WriteOpusReport(site.get(), path);
    ASSERT_FALSE(path.empty());
    const std::string text = ReadFile(path);
    // NAD 83 (2011) at the data's epoch by EPSG's 14 parameters through PROJ, and why.
    EXPECT_NE(text.find("NAD 83 POSITION: HTDP failed ("), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "TRANSFORMATION:").find("by ITRF2008 to NAD83(2011) (1)"), std::string::npos) << text;
    const std::string xLine = LineWith(text, "          X:");
    EXPECT_NEAR(std::stod(xLine.substr(43, 22)), site->X, 0.001) << xLine;
    EXPECT_NEAR(std::stod(xLine.substr(12, 17)) - site->X, 0.76, 0.05) << xLine;
}

TEST_F(OpusReport, AllSitesTablesAndBaseStationsOfTheSubNetwork) {
    // A reference station with its point, one without (its point was
    // removed), a station of another sub-network and two surveyed sites.
    auto add = [&](std::unique_ptr<TQVX_Site> s, int snapType, int snapID, int subNet) {
        s->SnapType = static_cast<uint8_t>(snapType);
        s->SnapID = snapID;
        s->Node.SubNetID = subNet;
        TQVX_Site* raw = s.get();
        f.manager->Sites().AddFeature(std::move(s));
        return raw;
    };
    auto fid = std::make_unique<TQVX_Fiducial>(f.db.project.get());
    fid->Name = "REF1";
    fid->ID = 5;
    BLHToXYZ(34.01, -117.49, 90, nullptr, fid->X, fid->Y, fid->Z);
    f.manager->ReferencePoints().AddFeature(std::move(fid));
    add(Site("REF1", 34.01, -117.49, 90), 1, 5, 1);
    add(Site("LOST", 34.02, -117.48, 90), 6, 99, 1);
    add(Site("OTHER", 34.03, -117.47, 90), 1, 5, 2);
    TQVX_Site* rover = add(Site("ROVER", 34.0, -117.5, 100), 3, 0, 1);
    add(Site("EAST", 34.0, 10.0, 100), 3, 0, 1);
    add(Site("DATELINE", 34.0, -177.0, 100), 3, 0, 1);

    auto m = Manager(geographic.get());
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(nullptr, path);
    ASSERT_TRUE(errors.empty()) << errors[0];
    EXPECT_EQ(path, Folder() + "P_25_01_01_0905_NGSOPUSReport_Net");
    const std::string raw = ReadFile(path);
    ASSERT_GE(raw.size(), 2u);
    EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE");
    std::string text;  // the UTF-16 text as 8-bit (the report is ASCII)
    for (size_t i = 2; i + 1 < raw.size(); i += 2) text += raw[i];
    EXPECT_NE(text.find("IGS08 (EPOCH:2010.0000)\r\n"), std::string::npos);
    EXPECT_NE(text.find("REF FRAME: NAD_83(2011)(EPOCH:2010.0000)"), std::string::npos);
    // The state-plane table names each site's zone, its columns by what they hold.
    const size_t spc = text.find("STATE PLANE COORDINATES (NAD83(2011), each site in its zone)\r\n");
    ASSERT_NE(spc, std::string::npos) << text;
    const std::string header = LineWith(text.substr(spc), "Site");
    for (const char* caption : {"Zone", "Northing (Y) [m]", "Easting (X)  [m]", "Height [m]"})
        EXPECT_NE(header.find(caption), std::string::npos) << header;
    // ROVER (34.0 N, 117.5 W) lies in Riverside County: California zone 6 (EPSG:6425's area of use).
    EXPECT_NE(LineWith(text.substr(spc), "ROVER").find("NAD83(2011) / 0406 California zone 6"), std::string::npos)
        << text.substr(spc);
    EXPECT_NE(LineWith(text.substr(spc), "EAST").find("none: outside the United States"), std::string::npos) << text.substr(spc);
    EXPECT_EQ(text.substr(spc, 400).find("00 00"), std::string::npos) << "no coordinate display as captions";
    // Longitude 10 in the tables: E 10 and W 350.
    const std::string east = LineWith(text, "EAST ");
    EXPECT_NE(east.find("E 10 00 00.00000"), std::string::npos) << east;
    EXPECT_NE(east.find("W 350 00 00.00000"), std::string::npos) << east;
    // Zone 1: the zone digit is cut from the multizone easting, six digits stay.
    const size_t utm = text.find("UTM COORDINATES \r\n");
    ASSERT_NE(utm, std::string::npos);
    const std::string dateline = LineWith(text.substr(utm), "DATELINE");
    std::vector<std::string> cells;
    for (std::istringstream in(dateline); in;) {
        std::string c;
        if (in >> c) cells.push_back(c);
    }
    ASSERT_EQ(cells.size(), 4u) << dateline;
    EXPECT_EQ(cells[3], "1");
    EXPECT_EQ(cells[2].find('.'), 6u) << cells[2];
    // Every fiducial site is a base station of the all-sites report; the one
    // without its point is listed without coordinates.
    const size_t bases = text.find("BASE STATIONS USED");
    ASSERT_NE(bases, std::string::npos);
    const std::string stations = text.substr(bases);
    EXPECT_EQ(stations.find("DISTANCE("), std::string::npos);
    const std::string ref1 = LineWith(stations, "NONE   REF1");
    // The station in NAD83(2011): HTDP moves it by about 1.3 cm.
    EXPECT_NE(ref1.find("N 34 00 35.98"), std::string::npos) << stations;
    const std::string lost = LineWith(stations, "NONE   LOST");
    ASSERT_FALSE(lost.empty()) << stations;
    EXPECT_EQ(text::Trim(lost.substr(7)), "LOST");
    // The station of sub-network 2 is named by its reference point too.
    auto count = [](const std::string& t, const std::string& part) {
        int n = 0;
        for (size_t at = t.find(part); at != std::string::npos; at = t.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(stations, "NONE   REF1"), 2) << stations;

    // One site of sub-network 1: its stations with their distances.
    std::string one;
    auto m2 = Manager(geographic.get());
    m2->HtdpProgram = Htdp();
    m2->WriteOpusReport(rover, one);
    const std::string single = ReadFile(one);
    const std::string list = single.substr(single.find("BASE STATIONS USED"));
    EXPECT_NE(list.find("DISTANCE(m)"), std::string::npos);
    EXPECT_EQ(count(list, "NONE   REF1"), 1) << list;
    EXPECT_EQ(count(list, "NONE   LOST"), 1) << list;
    double x, y, z;
    BLHToXYZ(34.01, -117.49, 90, nullptr, x, y, z);
    const std::string ref = LineWith(list, "NONE   REF1");
    const double d = std::sqrt(Sq3(x - rover->X, y - rover->Y, z - rover->Z));
    EXPECT_NEAR(std::stod(ref.substr(ref.rfind(' ') + 1)), d, 0.05) << ref;
}

TEST_F(OpusReport, HeaderOfASiteWithARecordSetAndAFixedSolutionInFeet) {
    f.params.UnitLength = ucFoot;
    auto site = Site("S1", 34.0, -117.5, 100.0);
    TQVX_Recordset r(f.db.project.get(), f.db.param.get());
    r.ID = 3;
    r.Name = "S1000010";
    r.GPSTimeBeg = EncodeGpsTime(2013, 5, 1, 12, 0, 0);
    r.GPSTimeEnd = EncodeGpsTime(2013, 5, 1, 13, 30, 0.5);
    r.Antenna = std::make_unique<TQVX_Antenna>();
    r.Antenna->ID = "TRM57971.00";
    r.Antenna->Height = 1.5;
    r.Antenna->ToARP = true;
    r.Antenna->DeltaN = 0.3048;
    site->Recordsets.push_back(&r);
    TQVX_Recordset other(f.db.project.get(), f.db.param.get());
    other.ID = 4;
    TQVX_Vector v(f.db.project.get());
    v.Rec1 = &other;
    v.Rec2 = &r;
    auto solution = std::make_unique<TQVX_Solution>(f.db.project.get(), &v);
    solution->ContrastRatio = 60;
    solution->NumFixed = 2;
    solution->NumUsed = 9;
    solution->NumMeas = 12;
    solution->GPSTimeBeg = r.GPSTimeBeg;
    solution->GPSTimeEnd = r.GPSTimeBeg + 90LL * 60 * gnss::models::kTicksPerSecond;
    f.manager->Solutions().AddFeature(std::move(solution));

    auto m = Manager(geographic.get());
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(site.get(), path);
    const std::string text = ReadFile(path);
    std::string U;
    UnitLongName(ucFoot, U);
    EXPECT_NE(LineWith(text, "FILE: ").find("S1000010"), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "START: ").find("2013/05/01 12:00:00.000"), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "STOP: ").find("2013/05/01 13:30:00.500"), std::string::npos);
    EXPECT_NE(LineWith(text, "OBS USED: ").find("9 / 12"), std::string::npos);
    EXPECT_NE(LineWith(text, "TIME SPAN: ").find("90 min"), std::string::npos);
    EXPECT_NE(LineWith(text, "ANT NAME: ").find("TRM57971.00"), std::string::npos);
    EXPECT_NE(LineWith(text, "ANT HEIGHT: ").find("Vertical(ARP) - 4.921 " + U), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "FIXED AMB: ").find("FIXED AMB: Yes"), std::string::npos);
    EXPECT_NE(LineWith(text, "ANT DELTA N/E/H: ").find("1.000/0.000/0.000"), std::string::npos);
    // Lengths in feet: 0.003 m is 0.010 ft.
    EXPECT_NE(LineWith(text, "          X:").find("0.010(ft)"), std::string::npos) << LineWith(text, "          X:");
}

// A site whose record set is split in two parts, each measured from the
// base by its own vector (an earlier float solution of the second kept but
// not adjusted), beside a vector of another site: the header counts the
// observations of the site's adjusted solutions alone (300 + 900 of 320 +
// 960, never the other site's 2000 / 2100), spans the first to the last
// epoch they used (12:00:00 to 13:29:30, 89.5 min) and starts and stops
// with the first and last epoch of both parts.
TEST_F(OpusReport, HeaderCountsAndSpansTheSitesOwnObservations) {
    auto site = Site("S2", 34.0, -117.5, 100.0);
    const auto at = [](int h, int m, int s) { return EncodeGpsTime(2013, 5, 1, h, m, s); };
    TQVX_Recordset base(f.db.project.get(), f.db.param.get()), part1(f.db.project.get(), f.db.param.get()),
        part2(f.db.project.get(), f.db.param.get()), other(f.db.project.get(), f.db.param.get());
    base.ID = 1, part1.ID = 2, part2.ID = 3, other.ID = 4;
    part1.Name = "S2_1", part2.Name = "S2_2";
    part1.GPSTimeBeg = at(12, 0, 0), part1.GPSTimeEnd = at(12, 20, 0);
    part2.GPSTimeBeg = at(12, 20, 30), part2.GPSTimeEnd = at(13, 29, 30);
    site->Recordsets = {&part1, &part2};
    TQVX_Vector v1(f.db.project.get()), v2(f.db.project.get()), v3(f.db.project.get());
    v1.Rec1 = &base, v1.Rec2 = &part1;
    v2.Rec1 = &base, v2.Rec2 = &part2;
    v3.Rec1 = &base, v3.Rec2 = &other;
    const struct {
        TQVX_Vector* vector;
        int used, measured;
        gnss::models::GpsTime from, to;
        bool adjusted;
    } solutions[] = {
        {&v1, 300, 320, at(12, 0, 0), at(12, 20, 0), true},
        {&v2, 50, 900, at(12, 20, 30), at(12, 30, 0), false},
        {&v2, 900, 960, at(12, 20, 30), at(13, 29, 30), true},
        {&v3, 2000, 2100, at(10, 0, 0), at(15, 0, 0), true},
    };
    for (const auto& c : solutions) {
        auto s = std::make_unique<TQVX_Solution>(f.db.project.get(), c.vector);
        s->NumUsed = c.used, s->NumMeas = c.measured;
        s->GPSTimeBeg = c.from, s->GPSTimeEnd = c.to;
        s->EnableForAdjust = c.adjusted;
        f.manager->Solutions().AddFeature(std::move(s));
    }
    auto m = Manager(geographic.get());
    const std::string header = m->OpusHeader(site.get());
    EXPECT_NE(LineWith(header, "OBS USED: ").find("OBS USED: 1200 / 1280 "), std::string::npos) << header;
    EXPECT_NE(LineWith(header, "TIME SPAN: ").find("TIME SPAN: 89.5 min"), std::string::npos) << header;
    EXPECT_NE(LineWith(header, "START: ").find("2013/05/01 12:00:00.000"), std::string::npos) << header;
    EXPECT_NE(LineWith(header, "STOP: ").find("2013/05/01 13:29:30.000"), std::string::npos) << header;
}

// A receiver positioned alone, as mzprocess stores it: a reference point of
// group PPP with its frame, epoch, epochs used and sigmas in its comment and
// columns, the site placed on it.
TQVX_Site* PppSite(managertest::Fixture& f, const std::string& name, double x, double y, double z, const std::string& frame,
                   double epoch) {
    f.db.project->ExecuteBound(
        "INSERT INTO ReferencePoint (Name, X, Y, Z, GroupID, Comment, SX, SY, SZ, SXY, SXZ, SYZ, Type, Epoch) "
        "VALUES (?, ?, ?, ?, 1, ?, 0.0021, 0.0015, 0.0027, 0.0000005, 0.0000009, 0.0000023, 0, ?)",
        {name, x, y, z,
         std::string(kSinglePointComment) + frame + " at epoch " + FormatPicture("0.0000", epoch) +
             "; epochs used 2853 of 2880; sigmas 0.0021 0.0015 0.0027 m (X Y Z)",
         epoch});
    dao::Variant id;
    f.db.project->QueryValueBound("SELECT Max (PointID) FROM [ReferencePoint]", {}, 0, id);
    auto s = std::make_unique<TQVX_Site>(f.db.project.get());
    s->SiteName = name;
    s->X = x, s->Y = y, s->Z = z;
    s->SnapType = 1;
    s->SnapID = static_cast<int32_t>(id.AsInt64());
    s->FiducialGroupName = kSinglePointGroup;
    TQVX_Site* raw = s.get();
    f.manager->Sites().AddFeature(std::move(s));
    return raw;
}

// ESBC00DNK's PPP point (IGb14, 2020.4836) in a report for Denmark: ETRF2000
// at the epoch through EPSG:8405 beside IGb14, UTM 32 and ETRS89 / UTM 32N of
// the ETRF2000 position as cct gives them (cct -d 9 with EPSG:8405's
// parameters, then +inv +proj=cart +ellps=GRS80 +proj=utm +zone=32
// +ellps=GRS80: N 6149850.8829, E 465681.6695; latitude 55.49356275179 =
// N 55 29 36.82591), the transformation named, the epochs used and the
// point's sigmas; no NAD 83, NAVD88, state plane or US grid line.
TEST_F(OpusReport, APppSiteInDenmarkReadsAsTheCountrysSurveyorReadsIt) {
    TQVX_Site* site = PppSite(f, "ESBC", 3582104.7606, 532590.1777, 5232755.1313, "IGb14", 2020.4836);
    TQVX_YQVCoordSys utm;
    ASSERT_NO_THROW(utm.AssignById("CSP_ETRS89", "ZNA_UTM_ZONE_32N", "", "", ""));
    auto m = Manager(&utm);
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(site, path);
    ASSERT_FALSE(path.empty()) << (errors.empty() ? "" : errors[0]);
    const std::string text = ReadFile(path);
    for (const char* none : {"NAD", "NAVD88", "STATE PLANE", "SPC", "US NATIONAL", "None", "GEOID12B"})
        EXPECT_EQ(text.find(none), std::string::npos) << none << "\n" << text;
    const std::string frame = LineWith(text, "REF FRAME:");
    EXPECT_NE(frame.find("ETRF2000 (EPOCH:2020.4836)"), std::string::npos) << frame;
    EXPECT_NE(frame.find("IGb14 (EPOCH:2020.4836)"), std::string::npos) << frame;
    EXPECT_NE(
        LineWith(text, "TRANSFORMATION:").find("IGb14 (ITRF2014) at 2020.4836 to ETRF2000 (ETRS89) by ITRF2014 to ETRF2000 (1)"),
        std::string::npos)
        << text;
    EXPECT_NE(LineWith(text, "LAT:").find("N 55 29 36.82591"), std::string::npos) << text;
    EXPECT_NE(text.find("UTM (Zone 32)"), std::string::npos) << text;
    const std::string north = LineWith(text, "Northing (Y)"), east = LineWith(text, "Easting (X)");
    EXPECT_NEAR(std::stod(north.substr(25, 15)), 6149850.8829, 0.001) << north;
    EXPECT_NEAR(std::stod(east.substr(25, 15)), 465681.6695, 0.001) << east;
    // The national grid: ETRS89 / UTM 32N of the same ETRF2000 position.
    EXPECT_NE(LineWith(text, "NATIONAL GRID").find("UTM COORDINATES"), std::string::npos) << text;
    EXPECT_NEAR(std::stod(north.substr(44, 23)), 6149850.8829, 0.001) << north;
    EXPECT_NEAR(std::stod(east.substr(44, 23)), 465681.6695, 0.001) << east;
    // The header: the epochs the solution used, the point's sigmas, precise orbits.
    EXPECT_NE(text.find("OBS USED: 2853 / 2880"), std::string::npos) << text;
    EXPECT_NE(text.find("EPHEMERIS: precise (PPP)"), std::string::npos) << text;
    EXPECT_NE(text.find("OVERALL RMS: 0.004 meters"), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "          X:").find("0.002(m)"), std::string::npos) << text;
}

// The same point after a network adjustment held it (the site made a node
// of zero sigmas, snap type 3, its point kept as the one it was placed on):
// still the point's frame and epoch, its epochs used, its formal sigmas and
// precise orbits, never "brdc", "0 / 0" or 0.000. The counts and span come
// from the point's columns, whatever its note was edited to.
TEST_F(OpusReport, APppPointHeldByAnAdjustmentKeepsItsFrameEpochsAndSigmas) {
    TQVX_Site* site = PppSite(f, "ESBC", 3582104.7606, 532590.1777, 5232755.1313, "IGb14", 2020.4836);
    f.db.project->ExecuteBound(
        "UPDATE ReferencePoint SET Comment = ?, EpochsUsed = 2853, EpochCount = 2880, GPSTimeBeg = ?, "
        "GPSTimeEnd = ? WHERE PointID = ?",
        {std::string(kSinglePointComment) + "IGb14 at epoch 2020.4836; the pillar's mark",
         dao::Currency{EncodeGpsTime(2020, 6, 25, 0, 0, 30)}, dao::Currency{EncodeGpsTime(2020, 6, 25, 23, 46, 30)},
         site->SnapID});
    site->OldSnapType = 1, site->OldSnapID = site->SnapID;
    site->SnapType = 3, site->SnapID = 1;
    site->HasNode = true;
    site->Node = {};
    site->Node.SubNetID = 1;
    TQVX_YQVCoordSys utm;
    ASSERT_NO_THROW(utm.AssignById("CSP_ETRS89", "ZNA_UTM_ZONE_32N", "", "", ""));
    auto m = Manager(&utm);
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(site, path);
    ASSERT_FALSE(path.empty()) << (errors.empty() ? "" : errors[0]);
    const std::string text = ReadFile(path);
    EXPECT_NE(LineWith(text, "REF FRAME:").find("IGb14 (EPOCH:2020.4836)"), std::string::npos) << text;
    EXPECT_NE(text.find("EPHEMERIS: precise (PPP)"), std::string::npos) << text;
    EXPECT_NE(text.find("OBS USED: 2853 / 2880"), std::string::npos) << text;
    EXPECT_NE(text.find("TIME SPAN: 1426 min"), std::string::npos) << text;
    EXPECT_NE(text.find("OVERALL RMS: 0.004 meters"), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "          X:").find("0.002(m)"), std::string::npos) << text;
    EXPECT_NE(LineWith(text, "          Z:").find("0.003(m)"), std::string::npos) << text;
    EXPECT_NE(text.find("positioned alone by precise point positioning"), std::string::npos) << text;
}

// A baseline site of Japan (0759) measured from a station the user holds
// (3040, no PPP point: its frame the user's) in JGD2011 / Japan Plane IX:
// the plane coordinates as the system gives them, the station listed, no
// US line and no frame transformation (the frame is said to be the user's).
TEST_F(OpusReport, ASiteInJapanHeldToAUsersStationHasNoUsLines) {
    auto fid = std::make_unique<TQVX_Fiducial>(f.db.project.get());
    fid->Name = "3040";
    fid->ID = 7;
    fid->X = -3978242.4348, fid->Y = 3382841.1715, fid->Z = 3649902.7667;
    f.manager->ReferencePoints().AddFeature(std::move(fid));
    auto station = Site("3040", 0, 0, 0);
    station->X = -3978242.4348, station->Y = 3382841.1715, station->Z = 3649902.7667;
    station->SnapType = 1, station->SnapID = 7, station->Node.SubNetID = 1;
    f.manager->Sites().AddFeature(std::move(station));
    auto rover = Site("0759", 35.160875024, 139.613838565, 70.2797);
    rover->Node.SubNetID = 1;
    TQVX_Site* site = rover.get();
    f.manager->Sites().AddFeature(std::move(rover));
    TQVX_YQVCoordSys plane;
    ASSERT_NO_THROW(plane.AssignById("CSP_JGD2011", "ZNA_JAPAN_PLANE_RECTANGULAR_CS_IX", "", "", ""));
    auto m = Manager(&plane);
    m->HtdpProgram = Htdp();
    std::string path;
    m->WriteOpusReport(site, path);
    ASSERT_FALSE(path.empty()) << (errors.empty() ? "" : errors[0]);
    const std::string text = ReadFile(path);
    for (const char* none : {"NAD", "NAVD88", "STATE PLANE", "US NATIONAL", "None", "W LON"})
        EXPECT_EQ(text.find(none), std::string::npos) << none << "\n" << text;
    double a = 0, b = 0, c = 0;
    plane.FromXYZ(site->X, site->Y, site->Z, a, b, c);
    const std::string north = LineWith(text, "Northing (Y)");
    EXPECT_NEAR(std::stod(north.substr(44, 23)), a, 0.001) << text;
    EXPECT_NE(text.find("NATIONAL FRAME: the site's coordinates rest on the stations the project holds"), std::string::npos)
        << text;
    EXPECT_NE(text.find("NONE   3040"), std::string::npos) << text;
}

// A US point positioned alone (Kansas, IGS20) at 2015.0, 2020.5 and 2024.5:
// the htdp program has no velocity grid of its region (6), so NAD 83 (2011)
// is given at the data's epoch by HTDP's frame change, said so, and equals
// cct's ITRF2020 to ITRF2014 to NAD83(2011) at the epoch (FrameRoadTest's
// pipeline) within a millimetre, and so do its Kansas North coordinates
// (cct +proj=lcc +lat_0=38.3333333333333 +lon_0=-98 +lat_1=39.7833333333333
// +lat_2=38.7166666666667 +x_0=400000 +ellps=GRS80 of cct's latitude and longitude).
TEST_F(OpusReport, AUsPppPointGetsNad83AtItsEpochWhereHtdpCannotMoveIt) {
    const struct {
        double epoch, lat, lon, h, x, y, z, north, east;
    } cases[] = {
        {2015.0, 38.96999351568, -95.23998898591, 301.06569968164, 0, 0, 0, 74320.7704, 639146.2856},
        {2020.5, 38.96999365753, -95.23998793452, 301.06184035446, 0, 0, 0, 74320.7889, 639146.3762},
        {2024.5, 38.96999376071, -95.23998716987, 301.05903356895, -453501.5120, -4944905.1232, 3989917.0253, 74320.8023,
         639146.4421},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epoch);
        TQVX_Site* site = PppSite(f, "KANS", -453502.5043, -4944903.7679, 3989916.8978, "IGS20", c.epoch);
        auto m = Manager(geographic.get());
        m->HtdpProgram = Htdp();
        std::string path;
        m->WriteOpusReport(site, path);
        ASSERT_FALSE(path.empty()) << (errors.empty() ? "" : errors[0]);
        const std::string text = ReadFile(path);
        EXPECT_NE(LineWith(text, "REF FRAME:").find("NAD83(2011)(EPOCH:" + FormatPicture("0.0000", c.epoch) + ")"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("NAD 83 POSITION: not moved to epoch 2010.0: HTDP failed (the velocity grid of region 6"),
                  std::string::npos)
            << text;
        double lat = 0, lon = 0;
        {
            const std::string line = LineWith(text, "LAT:");
            int d = 0, mm = 0;
            double sec = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + 14, "%d %d %lf", &d, &mm, &sec), 3) << line;
            lat = d + mm / 60.0 + sec / 3600;
            const std::string w = LineWith(text, "W LON:");
            ASSERT_EQ(std::sscanf(w.c_str() + 14, "%d %d %lf", &d, &mm, &sec), 3) << w;
            lon = -(d + mm / 60.0 + sec / 3600);
        }
        EXPECT_NEAR((lat - c.lat) * M_PI / 180 * 6378137, 0, 0.001) << text;
        EXPECT_NEAR((lon - c.lon) * M_PI / 180 * 6378137 * std::cos(39 * M_PI / 180), 0, 0.001) << text;
        // htdp's crd.txt gives heights and X, Y, Z to the millimetre: its X, Y, Z within 0.5 mm of cct's, its
        // height one rounding away.
        EXPECT_NEAR(std::stod(LineWith(text, "EL HGT:").substr(12, 17)), c.h, 0.0015) << text;
        if (c.x != 0) {
            const std::string x = LineWith(text, "          X:"), y = LineWith(text, "          Y:"),
                              z = LineWith(text, "          Z:");
            EXPECT_NEAR(std::stod(x.substr(12, 17)), c.x, 0.001) << x;
            EXPECT_NEAR(std::stod(y.substr(12, 17)), c.y, 0.001) << y;
            EXPECT_NEAR(std::stod(z.substr(12, 17)), c.z, 0.001) << z;
        }
        // Kansas North, the zone the shipped boundaries put the point in: its
        // coordinates the second column of the grid table, beside UTM's.
        EXPECT_NE(LineWith(text, "SPC (").find("1501 Kansas North"), std::string::npos) << text;
        const auto last = [](const std::string& line) {
            const size_t end = line.find_last_not_of(' ');
            const size_t beg = line.find_last_of(' ', end);
            return std::stod(line.substr(beg + 1, end - beg));
        };
        EXPECT_NEAR(last(LineWith(text, "Northing (Y) [meters]")), c.north, 0.001) << text;
        EXPECT_NEAR(last(LineWith(text, "Easting (X)  [meters]")), c.east, 0.001) << text;
        EXPECT_NE(text.find("US NATIONAL GRID DESIGNATOR"), std::string::npos);
        f.manager->Sites().Clear();
    }
}

// The scale-factor library missing (libcogo.so not where it is looked for):
// the state-plane zone's coordinates stay in their column and only the
// factors are empty; no latitude or longitude of the display system stands
// under "Northing (Y) [meters]" (it did).
TEST_F(OpusReport, WithoutTheScaleFactorLibraryTheZonesCoordinatesStay) {
    auto site = Site("ALBY", 42.65, -73.75, 50.0);
    const auto report = [&](const std::string& cogo) {
        auto m = Manager(geographic.get());
        m->HtdpProgram = Htdp();
        m->CogoLibrary = cogo;
        std::string path;
        m->WriteOpusReport(site.get(), path);
        return path.empty() ? std::string() : ReadFile(path);
    };
    const std::string with = report({}), without = report(f.db.File("no-libcogo.so"));
    ASSERT_FALSE(without.empty());
    EXPECT_NE(without.find("SPC (NAD83(2011) / 3101"), std::string::npos) << without;
    for (const char* row : {"Northing (Y)", "Easting (X)"})
        EXPECT_EQ(text::Trim(LineWith(without, row).substr(44)), text::Trim(LineWith(with, row).substr(44))) << row;
    EXPECT_EQ(text::Trim(LineWith(without, "Point Scale").substr(11)), "") << without;
    EXPECT_NE(text::Trim(LineWith(with, "Point Scale").substr(11)), "") << with;
    EXPECT_EQ(LineWith(without, "Northing (Y)").find("N "), std::string::npos) << without;
}

}  // namespace
