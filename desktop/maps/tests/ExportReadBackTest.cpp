// Every map-object export read back by the readers other people use: GDAL
// (ogrinfo) for shapefiles and MapInfo tables, ezdxf for DXF, Python's
// csv.reader for PNEZD text, with positions compared with PROJ's cs2cs, in
// a metre system (UTM 54N), a US survey foot system (NAD83 / New York Long
// Island ftUS) and geographic WGS 84, on names with quotes, ampersands,
// angle brackets, "]]>" and letters outside ASCII.
#include "maps/DxfExport.h"
#include "maps/Exports.h"

#include "MapsTestHelpers.h"

#include "core/GeoRoutines.h"
#include "mztest/IsolatedFolder.h"
#include "mztest/RecordedMessages.h"
#include "project/MapServices.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// A projected system through PROJ: FromXYZ gives northing, easting and the
// ellipsoidal height in metres (as the program's systems do), the unit and
// identity are PROJ's.
class ProjSystem : public TQVX_DisplayCoordSys {
public:
    explicit ProjSystem(std::string id) : id_(std::move(id)) {
        ctx_ = proj_context_create();
        PJ* raw = proj_create_crs_to_crs(ctx_, "EPSG:4979", id_.c_str(), nullptr);
        pj_ = proj_normalize_for_visualization(ctx_, raw);
        proj_destroy(raw);
        TCrsDescription d;
        EXPECT_TRUE(DescribeCrs(id_, d)) << id_;
        metres_ = d.MetresPerUnit;
        unit_ = d.UnitName;
        name_ = d.Name;
    }
    ~ProjSystem() override {
        proj_destroy(pj_);
        proj_context_destroy(ctx_);
    }
    Vec3 FromXYZ(double x, double y, double z) const override {
        double lat, lon, h;
        XYZToBLH(x, y, z, nullptr, lat, lon, h);
        const PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(lon, lat, 0, 0));
        return {c.xy.y * metres_, c.xy.x * metres_, h};
    }
    char Kind() const override { return 'P'; }
    std::string CrsIdentifier() const override { return id_; }
    double MetresPerUnit() const override { return metres_; }
    std::string UnitName() const override { return unit_; }
    std::string SystemName() const override { return name_; }

private:
    std::string id_, unit_, name_;
    double metres_ = 1;
    PJ_CONTEXT* ctx_ = nullptr;
    PJ* pj_ = nullptr;
};

// Latitude, longitude (degrees) and ellipsoidal height of the test points
// near Tokyo, where UTM 54N is at home and Long Island's plane is far off.
struct Site {
    double lat, lon, h;
};
const Site kSites[] = {{35.681236, 139.767125, 41.25}, {35.6822, 139.7689, 42.5}, {35.6801, 139.7702, 40.75}};

const std::string kNames[] = {
    "Z\xC3\xBCrich S\xC3\xBC"
    "d",
    "\xC3\x98rsted",
    "\xC5\x81\xC3\xB3"
    "d\xC5\xBA \"Nord\" & Co",
    "a<b>]]>c"};

Vec3 Xyz(const Site& s) {
    Vec3 v;
    BLHToXYZ(s.lat, s.lon, s.h, nullptr, v[0], v[1], v[2]);
    return v;
}

// cs2cs of the sites into the system: x, y in its own unit (degrees for
// EPSG:4326 as longitude, latitude).
std::vector<std::array<double, 2>> Cs2cs(const std::string& id, const fs::path& dir) {
    std::ofstream in(dir / "cs2cs.in");
    in.precision(12);
    for (const Site& s : kSites) in << s.lat << ' ' << s.lon << '\n';
    in.close();
    std::istringstream out(Shell("cs2cs -f %.6f EPSG:4326 " + id + " < '" + (dir / "cs2cs.in").string() + "'"));
    std::vector<std::array<double, 2>> r;
    for (std::array<double, 2> v; out >> v[0] >> v[1];) {
        double z;
        out >> z;
        // cs2cs gives a geographic target in its axis order: latitude first.
        if (id == "EPSG:4326") std::swap(v[0], v[1]);
        r.push_back(v);
    }
    return r;
}

// True when ogrinfo's layer system is PROJ's system of the identity.
bool SameCrs(const std::string& ogrinfoText, const std::string& id) {
    const std::string key = "Layer SRS WKT:\n";
    const size_t at = ogrinfoText.find(key);
    if (at == std::string::npos) return false;
    const size_t end = ogrinfoText.find("\nData axis to CRS axis mapping", at);
    const std::string wkt = ogrinfoText.substr(at + key.size(), end - at - key.size());
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* a = proj_create(ctx, wkt.c_str());
    PJ* b = proj_create(ctx, id.c_str());
    const bool same = a && b && proj_is_equivalent_to_with_ctx(ctx, a, b, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS);
    proj_destroy(a);
    proj_destroy(b);
    proj_context_destroy(ctx);
    return same;
}

std::vector<double> Numbers(const std::string& text) {
    std::vector<double> v;
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
        v.push_back(std::stod(it->str()));
    return v;
}

// The geometry lines of ogrinfo -al, in order.
std::vector<std::string> Geometries(const std::string& info) {
    std::vector<std::string> out;
    std::istringstream in(info);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("  POINT") || line.starts_with("  LINESTRING") || line.starts_with("  POLYGON")) out.push_back(line);
    return out;
}

struct SystemCase {
    std::string id;    // PROJ's identity; EPSG:4326 for the program's own geographic WGS 84
    double tolerance;  // of the written plan values, in the system's units
    std::string unit;  // as PROJ names it, in the DXF comment
};

class ExportReadBack : public ::testing::TestWithParam<SystemCase> {
protected:
    void SetUp() override {
        MapsTestApp();
        setenv("MZ_TEMP_DIR", (folder_.Path()).c_str(), 1);
        if (GetParam().id != "EPSG:4326") system_ = std::make_unique<ProjSystem>(GetParam().id);
        expected_ = Cs2cs(GetParam().id, folder_.Path());
        ASSERT_EQ(expected_.size(), 3u);
    }
    void TearDown() override { unsetenv("MZ_TEMP_DIR"); }
    std::string Path(const std::string& name) const { return (folder_.Path() / name).string(); }
    TExportCoords Coords() const { return {system_.get(), false, false}; }
    // A point of each name at the first site, a line through the sites and a polygon of them.
    std::vector<TExportShape> Shapes() const {
        std::vector<TExportShape> out;
        const TExportCoords c = Coords();
        int id = 1;
        for (const std::string& name : kNames) {
            TExportShape s;
            s.Kind = 0;
            s.ID = id++;
            s.Name = name;
            s.Xyz = {Xyz(kSites[0])};
            s.Vertices = {c.Convert(s.Xyz[0][0], s.Xyz[0][1], s.Xyz[0][2])};
            out.push_back(s);
        }
        for (int kind : {1, 2}) {
            TExportShape s;
            s.Kind = kind;
            s.ID = id++;
            s.Name = kNames[static_cast<size_t>(kind)];
            for (const Site& site : kSites) {
                s.Xyz.push_back(Xyz(site));
                s.Vertices.push_back(c.Convert(s.Xyz.back()[0], s.Xyz.back()[1], s.Xyz.back()[2]));
            }
            out.push_back(s);
        }
        return out;
    }
    void ExpectSite(const std::vector<double>& xy, size_t site, const std::string& what) const {
        ASSERT_GE(xy.size(), 2u) << what;
        EXPECT_NEAR(xy[0], expected_[site][0], GetParam().tolerance) << what;
        EXPECT_NEAR(xy[1], expected_[site][1], GetParam().tolerance) << what;
    }

    mztest::IsolatedFolder folder_{"exportreadback"};
    std::unique_ptr<ProjSystem> system_;
    std::vector<std::array<double, 2>> expected_;
};

TEST_P(ExportReadBack, ShapefilesCarryTheirSystemEncodingAndClosedRings) {
    {
        RSHPHandls h(Path("Job"));
        h.Coords = Coords();
        for (const TExportShape& s : Shapes()) h.Write(s);
        h.Close();
    }
    for (const char* part : {"_Point", "_Polyline", "_Polygon"}) {
        const std::string shp = Path(std::string("Job") + part + ".shp");
        EXPECT_EQ(ReadAll(Path(std::string("Job") + part + ".cpg")), "UTF-8") << part;
        const std::string info = Shell("ogrinfo -ro -al '" + shp + "'");
        EXPECT_TRUE(SameCrs(info, GetParam().id)) << part << "\n" << info.substr(0, 2000);
        // GDAL says nothing of the rings (it warns of unclosed ones).
        EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
        const std::vector<std::string> g = Geometries(info);
        ASSERT_FALSE(g.empty()) << part;
        const std::vector<double> n = Numbers(g[0]);
        ExpectSite(n, 0, part);
        if (std::string(part) == "_Point") {
            for (const std::string& name : kNames)
                EXPECT_NE(info.find("Caption (String) = " + name + "\n"), std::string::npos) << name;
        } else {
            ASSERT_GE(n.size(), 9u);
            ExpectSite({n[3], n[4]}, 1, part);
        }
    }
}

TEST_P(ExportReadBack, MapInfoTablesAreGeoreferencedWithTheirCharset) {
    for (const std::string format : {"tab", "mif"}) {
        const std::string base = Path("Table_" + format);
        {
            const auto shapes = Shapes();
            std::array<double, 4> bounds{1e300, 1e300, -1e300, -1e300};
            for (const TExportShape& s : shapes)
                for (const Vec3& v : s.Vertices)
                    bounds = {std::min(bounds[0], v[0]), std::min(bounds[1], v[1]), std::max(bounds[2], v[0]),
                              std::max(bounds[3], v[1])};
            RTABHandls h(base, format, false, bounds, system_.get());
            h.Coords = Coords();
            for (const TExportShape& s : shapes) h.Write(s);
            h.Close();
        }
        const std::string header = ReadAll(base + (format == "tab" ? ".tab" : ".mif"));
        // The names need Latin-1 and Latin-2 letters at once: the Baltic rim page holds both.
        EXPECT_NE(header.find("Charset \"WindowsBalticRim\""), std::string::npos) << header;
        if (format == "mif") EXPECT_NE(header.find("CoordSys Earth"), std::string::npos) << header;
        const std::string info = Shell("ogrinfo -ro -al '" + base + "." + format + "'");
        if (GetParam().id == "EPSG:2263") {
            // MapInfo gives false origins in the system's unit, as its own
            // MAPINFOW.PRJ does for this zone (984250 US survey feet);
            // GDAL 3.6 reads them back as metres, so its system differs
            // from PROJ's, but it identifies the zone.
            if (format == "mif")
                EXPECT_NE(header.find("CoordSys Earth Projection 3, 74, \"survey ft\", -74, 40.1666666666667, "
                                      "40.6666666666667, 41.0333333333333, 984250, 0"),
                          std::string::npos)
                    << header;
            EXPECT_NE(info.find("ID[\"EPSG\",2263]]\nData axis"), std::string::npos) << info.substr(0, 2000);
        } else {
            EXPECT_TRUE(SameCrs(info, GetParam().id)) << format << "\n" << info.substr(0, 2000);
        }
        for (const std::string& name : kNames)
            EXPECT_NE(info.find("Caption (String) = " + name + "\n"), std::string::npos) << name;
        const std::vector<std::string> g = Geometries(info);
        ASSERT_EQ(g.size(), 6u) << info;
        ExpectSite(Numbers(g[0]), 0, format);
        const std::vector<double> ring = Numbers(g[5]);
        ASSERT_EQ(ring.size(), 8u) << g[5];  // closed: four points of three sites
        ExpectSite({ring[2], ring[3]}, 1, format);
    }
}

// The charset of a table is one that holds its texts, whatever the
// script, and Neutral for ASCII texts alone, as GDAL writes its own tables
// (no reader then converts each text of each row); when no MapInfo charset
// holds them all (and GDAL writes no UTF-8 tables), each letter the chosen
// one lacks is written as '?' and the user is told which: none vanishes
// unmarked. ogrinfo reads the names back.
TEST(MapInfoCharsets, TheTextsChooseTheCharsetAndNoLetterVanishes) {
    MapsTestApp();
    mztest::IsolatedFolder folder("mapinfocharset");
    struct Case {
        const char* what;
        std::vector<std::string> names;
        const char* charset;
        std::vector<std::string> readBack;  // as ogrinfo prints the captions
        const char* notice;                 // part of the warning, or empty
    } cases[] = {
        {"ASCII", {"Nord & Co"}, "Neutral", {"Nord & Co"}, ""},
        {"Polish",
         {"\xC5\x81\xC3\xB3"
          "d\xC5\xBA \"Nord\" & Co"},
         "WindowsLatin2",
         {"\xC5\x81\xC3\xB3"
          "d\xC5\xBA \"Nord\" & Co"},
         ""},
        {"Cyrillic and Japanese: the Japanese page holds both",
         {"\xD0\xA2\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0 5", "\xE6\x9D\xB1\xE4\xBA\xAC"},
         "WindowsJapanese",
         {"\xD0\xA2\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0 5", "\xE6\x9D\xB1\xE4\xBA\xAC"},
         ""},
        // The Simplified Chinese page holds the Cyrillic letters and ó: the most of them.
        {"Polish beside Cyrillic: no charset holds both",
         {"\xC5\x81\xC3\xB3"
          "d\xC5\xBA \"Nord\" & Co",
          "\xD0\xA2\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0 5"},
         "WindowsSimpChinese",
         {"?\xC3\xB3"
          "d? \"Nord\" & Co",
          "\xD0\xA2\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB0 5"},
         "it is written as WindowsSimpChinese, with '?' for \xC5\x81 \xC5\xBA"},
    };
    ASSERT_FALSE(GdalMapInfoTakesUtf8()) << "this GDAL writes UTF-8 tables: the last case would be UTF-8";
    int n = 0;
    for (const Case& c : cases)
        for (const std::string format : {"tab", "mif"}) {
            SCOPED_TRACE(std::string(c.what) + " " + format);
            mztest::MessagesScope messages;
            const std::string base = (folder.Path() / ("t" + std::to_string(n++))).string();
            {
                RTABHandls h(base, format, false, {139.7, 35.6, 139.8, 35.7});
                int id = 1;
                for (const std::string& name : c.names) {
                    TExportShape s;
                    s.Kind = 0;
                    s.ID = id++;
                    s.Name = name;
                    s.Vertices = {{139.75, 35.65, 0}};
                    h.Write(s);
                }
                h.Close();
            }
            const std::string header = ReadAll(base + "." + format);
            EXPECT_NE(header.find(std::string("Charset \"") + c.charset + "\""), std::string::npos) << header;
            const std::string info = Shell("ogrinfo -ro -al '" + base + "." + format + "'");
            for (const std::string& name : c.readBack)
                EXPECT_NE(info.find("Caption (String) = " + name + "\n"), std::string::npos) << name << "\n" << info;
            if (*c.notice) {
                EXPECT_TRUE(messages->Showed(c.notice)) << messages->Texts();
            } else {
                EXPECT_TRUE(messages->texts.empty()) << messages->Texts();
            }
        }
}

TEST_P(ExportReadBack, DxfIsReadAndAuditedCleanByEzdxf) {
    RDXFParams p;
    LoadDXFParams(p);
    p.CoordSys = system_.get();
    WriteDXFDocument(Path("all.dxf"), p, [&](RDXFParams& q) {
        for (const std::string& name : kNames) {
            const Vec3 v = Xyz(kSites[0]);
            ExportDXFPoint(q, name, nullptr, "Pts & \"Co\"", v[0], v[1], v[2]);
        }
        std::vector<Vec3> line;
        for (const Site& s : kSites) line.push_back(Xyz(s));
        ExportDXFPolyline(q, line, true, "Road", "R", 1);
        ExportDXFPolyline(q, line, false, "Parcel", "A", 2);
    });
    const std::string out = Shell(std::string("/usr/bin/python3 '") + READBACK_TOOL + "' dxf '" + Path("all.dxf") + "'");
    // Latin-1 and Latin-2 letters together: the Baltic rim page holds them all.
    EXPECT_TRUE(out.starts_with("AC1009 ANSI_1257 0 0\n")) << out;
    for (const std::string& name : kNames) EXPECT_NE(out.find("TEXT " + name + "\n"), std::string::npos) << name << "\n" << out;
    const size_t point = out.find("POINT ");
    ASSERT_NE(point, std::string::npos) << out;
    ExpectSite(Numbers(out.substr(point, out.find('\n', point) - point)), 0, "dxf");
    // The drawing says what its numbers are.
    const std::string dxf = ReadAll(Path("all.dxf"));
    EXPECT_NE(dxf.find(GetParam().id), std::string::npos);
    EXPECT_NE(dxf.find("unit " + GetParam().unit), std::string::npos) << dxf.substr(0, 300);
}

// Layer names of several scripts in the R12 drawing: the code page that
// holds the most of their letters (GBK: the Cyrillic and Greek ones and
// ü), a name it cannot hold romanised, numbered where that meets another,
// and the user told; one code page holds all Cyrillic names. ezdxf reads
// each with no audit error and every point on its layer.
TEST(DxfLayerNames, EveryNameReadableByEzdxfAndTheRenamedTold) {
    MapsTestApp();
    mztest::IsolatedFolder folder("dxflayers");
    const std::string moscow = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",  // Москва
        athens = "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",                        // Αθήνα
        lodz =
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA",
                      zurich = "Z\xC3\xBCrich";
    const struct {
        const char* what;
        std::vector<std::string> layers;
        const char* page;
        std::vector<std::string> read;  // the points' layers as ezdxf reads them, in order
        const char* told;               // part of the warning, or empty
    } cases[] = {
        {"Cyrillic", {moscow, "Road"}, "ANSI_1251", {moscow, "Road"}, ""},
        {"four scripts",
         {moscow, athens, lodz, zurich, "Lodz"},
         "ANSI_936",
         {moscow, "Athina", "Lodz_2", zurich, "Lodz"},
         "The drawing's code page ANSI_936 cannot hold every letter of 2 names of layers or blocks: written instead "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mztest::MessagesScope messages;
        RDXFParams p;
        LoadDXFParams(p);
        const std::string path = (folder.Path() / ("l" + std::to_string(++n) + ".dxf")).string();
        WriteDXFDocument(path, p, [&](RDXFParams& q) {
            for (const std::string& layer : c.layers) ExportDXFPoint(q, "", nullptr, layer, 3976219.5, 3382372.6, 3652513.0);
        });
        const std::string out = Shell(std::string("/usr/bin/python3 '") + READBACK_TOOL + "' dxf '" + path + "'");
        EXPECT_TRUE(out.starts_with(std::string("AC1009 ") + c.page + " 0 0\n")) << out;
        std::vector<std::string> on;
        std::istringstream lines(out);
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("ON ", 0) == 0) on.push_back(l.substr(3));
        EXPECT_EQ(on, c.read) << out;
        if (*c.told) {
            EXPECT_TRUE(messages->Showed(c.told)) << messages->Texts();
        } else {
            EXPECT_TRUE(messages->texts.empty()) << messages->Texts();
        }
    }
}

TEST_P(ExportReadBack, PnezdNamesAndPositionsComeBackThroughCsvReader) {
    {
        RTXTFile f(Path("points.txt"));
        f.Coords = Coords();
        for (const TExportShape& s : Shapes())
            if (s.Kind == 0) f.Write(s);
        f.Close();
    }
    std::istringstream rows(Shell(std::string("/usr/bin/python3 '") + READBACK_TOOL + "' csv '" + Path("points.txt") + "'"));
    size_t n = 0;
    for (std::string row; std::getline(rows, row); ++n) {
        std::vector<std::string> fields;
        std::istringstream in(row);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << row;
        ASSERT_LT(n, std::size(kNames));
        EXPECT_EQ(fields[4], kNames[n]);
        // Northing (latitude) first, then easting (longitude).
        ExpectSite({std::stod(fields[2]), std::stod(fields[1])}, 0, row);
    }
    EXPECT_EQ(n, std::size(kNames));
}

// Tolerances: four decimals of the written lengths, nine of degrees.
INSTANTIATE_TEST_SUITE_P(Systems, ExportReadBack,
                         ::testing::Values(SystemCase{"EPSG:32654", 2e-4, "metre"},
                                           SystemCase{"EPSG:2263", 2e-4, "US survey foot"},
                                           SystemCase{"EPSG:4326", 2e-9, "degrees"}),
                         [](const auto& info) {
                             const std::string& id = info.param.id;
                             return "EPSG" + id.substr(5);
                         });

}  // namespace
