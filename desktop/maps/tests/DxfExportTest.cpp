// DXF export of map objects in UTM zone 33N: points with their label
// blocks, 2-D and 3-D polylines, a polygon and arcs, read back by GDAL
// (ogrinfo), compared with PROJ's cs2cs, and rewritten by the built cadconv
// for ezdxf's audit.
#include "maps/DxfExport.h"

#include "MapsTestHelpers.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/GeoRoutines.h"
#include "core/RegistryValues.h"
#include "maps/Exports.h"
#include "project/MapServices.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// UTM 33N through PROJ: northing, easting (the system's first and second
// values) and the ellipsoidal height, in metres.
class Utm33 : public TQVX_DisplayCoordSys {
public:
    Utm33() {
        ctx_ = proj_context_create();
        PJ* raw = proj_create_crs_to_crs(ctx_, "EPSG:4978", "EPSG:32633", nullptr);
        pj_ = proj_normalize_for_visualization(ctx_, raw);
        proj_destroy(raw);
        inv_ = proj_create_crs_to_crs(ctx_, "EPSG:32633", "EPSG:4979", nullptr);
    }
    ~Utm33() override {
        proj_destroy(pj_);
        proj_destroy(inv_);
        proj_context_destroy(ctx_);
    }
    Vec3 FromXYZ(double x, double y, double z) const override {
        if (!std::isfinite(x)) return {NAN, NAN, NAN};
        const PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(x, y, z, 0));
        return {c.xyz.y, c.xyz.x, c.xyz.z};
    }
    char Kind() const override { return 'P'; }
    // Earth-centred X, Y, Z of an easting, northing and height.
    Vec3 ToXYZ(double e, double n, double h) const {
        const PJ_COORD g = proj_trans(inv_, PJ_FWD, proj_coord(e, n, 0, 0));  // latitude, longitude
        Vec3 r;
        BLHToXYZ(g.v[0], g.v[1], h, nullptr, r[0], r[1], r[2]);
        return r;
    }

private:
    PJ_CONTEXT* ctx_ = nullptr;
    PJ* pj_ = nullptr;
    PJ* inv_ = nullptr;
};

class DxfExport : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dxfexport_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        setenv("MZ_REGISTRY_FILE", (dir_ / "registry.ini").c_str(), 1);
        // Temporary folders of this test only, so that they can be counted.
        fs::create_directories(dir_ / "temp");
        setenv("MZ_TEMP_DIR", (dir_ / "temp").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("MZ_TEMP_DIR");
        unsetenv("MZ_REGISTRY_FILE");
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // The drawing of the test objects with the given options.
    std::string Write(RDXFParams& p, const std::string& name, const std::function<void(RDXFParams&)>& objects) {
        p.CoordSys = &utm_;
        WriteDXFDocument(Path(name), p, objects);
        return ReadAll(Path(name));
    }

    Utm33 utm_;
    fs::path dir_;
};

struct Feature {
    std::string layer, geometry;
};

// ogrinfo -al's features: layer and geometry text.
std::vector<Feature> Features(const std::string& path) {
    std::vector<Feature> out;
    std::istringstream in(Shell("ogrinfo -ro -al -q '" + path + "'"));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("OGRFeature("))
            out.push_back({});
        else if (!out.empty() && line.starts_with("  Layer (String) = "))
            out.back().layer = line.substr(19);
        else if (!out.empty() &&
                 (line.starts_with("  POINT") || line.starts_with("  LINESTRING") || line.starts_with("  POLYGON")))
            out.back().geometry = line.substr(2);
    }
    return out;
}

std::vector<double> Numbers(const std::string& geometry) {
    std::vector<double> v;
    static const std::regex number(R"(-?[0-9]+(\.[0-9]+)?(e[-+]?[0-9]+)?)");
    for (auto it = std::sregex_iterator(geometry.begin(), geometry.end(), number); it != std::sregex_iterator(); ++it)
        v.push_back(std::stod(it->str()));
    return v;
}

// cs2cs of Earth-centred points into UTM 33N: easting, northing, height.
std::vector<Vec3> Cs2cs(const std::vector<Vec3>& xyz, const fs::path& dir) {
    std::ostringstream in;
    in.precision(17);
    for (const Vec3& v : xyz) in << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    const fs::path file = dir / "cs2cs.in";
    { std::ofstream(file) << in.str(); }
    std::istringstream out(Shell("cs2cs -f %.6f EPSG:4978 EPSG:32633 < '" + file.string() + "'"));
    std::vector<Vec3> r;
    for (Vec3 v; out >> v[0] >> v[1] >> v[2];) r.push_back(v);
    return r;
}

// The values of one group code after each entity of that type, in order.
std::vector<std::string> Groups(const std::string& dxf, const std::string& entity, const std::string& code) {
    std::vector<std::string> out;
    const std::string head = "  0\r\n" + entity + "\r\n", key = "\r\n" + code + "\r\n";
    for (size_t at = dxf.find(head); at != std::string::npos; at = dxf.find(head, at + 1)) {
        const size_t next = dxf.find("  0\r\n", at + head.size());
        const size_t k = dxf.find(key, at);
        if (k == std::string::npos || (next != std::string::npos && k > next)) {
            out.push_back("<none>");
            continue;
        }
        const size_t from = k + key.size();
        out.push_back(dxf.substr(from, dxf.find("\r\n", from) - from));
    }
    return out;
}

size_t Count(const std::string& dxf, const std::string& entity, size_t from = 0) {
    size_t n = 0;
    const std::string head = "  0\r\n" + entity + "\r\n";
    for (size_t at = dxf.find(head, from); at != std::string::npos; at = dxf.find(head, at + 1)) ++n;
    return n;
}

std::vector<Vec3> Grid(const Utm33& utm, int n) {
    std::vector<Vec3> xyz;
    for (int i = 0; i < n; ++i) xyz.push_back(utm.ToXYZ(500000 + 37.25 * i, 5800000 + 11.5 * (i % 7), 80 + 0.37 * i));
    return xyz;
}

TEST_F(DxfExport, PointsLinesAndArcsAgreeWithCs2csAndPassEzdxfAfterCadconv) {
    const std::vector<Vec3> points = Grid(utm_, 26);
    const std::vector<Vec3> line = {utm_.ToXYZ(501000, 5801000, 90), utm_.ToXYZ(501010, 5801020, 91.5),
                                    utm_.ToXYZ(501030, 5801025, 93)};
    const std::vector<Vec3> area = {utm_.ToXYZ(502000, 5802000, 70), utm_.ToXYZ(502040, 5802000, 71),
                                    utm_.ToXYZ(502040, 5802030, 72)};
    // Start, middle, end on a circle of 50 m around (503000, 5803000).
    const auto onCircle = [&](double deg) {
        const double a = deg * M_PI / 180;
        return utm_.ToXYZ(503000 + 50 * std::cos(a), 5803000 + 50 * std::sin(a), 60);
    };
    const std::vector<Vec3> arc = {onCircle(10), onCircle(60), onCircle(120)};
    RDXFParams p;
    LoadDXFParams(p);  // nothing stored: 3-D only, two decimals, arcs
    p.Mode = kDxfMode2D | kDxfMode3D;
    const std::string dxf = Write(p, "all.dxf", [&](RDXFParams& q) {
        for (size_t i = 0; i < points.size(); ++i)
            ExportDXFPoint(q, "P" + std::to_string(i + 1), nullptr, "Pts", points[i][0], points[i][1], points[i][2]);
        ExportDXFPolyline(q, line, true, "Road", "R", 1);
        ExportDXFPolyline(q, area, false, "Parcel", "A", 2);
        ExportDXFCurve(q, arc, "Curve", "C");
    });

    // Blocks B1 ... B1A and D1 ... D1A: the counter in upper-case hexadecimal.
    for (const char* block : {"B1", "B9", "BA", "B10", "B1A", "D1", "D1A"})
        EXPECT_NE(dxf.find("  2\r\n" + std::string(block) + "\r\n 70\r\n     2\r\n"), std::string::npos) << block;
    EXPECT_EQ(dxf.find("  2\r\nB1B\r\n"), std::string::npos);

    // Every 3-D point equals cs2cs of its X, Y, Z within a millimetre; the
    // 2-D copy lies on the layer Pts_2D at height 0.
    const std::vector<Vec3> expected = Cs2cs(points, dir_);
    ASSERT_EQ(expected.size(), points.size());
    std::vector<std::vector<double>> pts3, pts2;
    std::vector<std::string> lines3, lines2, areas;
    for (const Feature& f : Features(Path("all.dxf"))) {
        if (f.layer == "Pts" && f.geometry.starts_with("POINT")) pts3.push_back(Numbers(f.geometry));
        if (f.layer == "Pts_2D" && f.geometry.starts_with("POINT")) pts2.push_back(Numbers(f.geometry));
        if (f.layer == "Road") lines3.push_back(f.geometry);
        if (f.layer == "Road_2D") lines2.push_back(f.geometry);
        if (f.layer == "Parcel") areas.push_back(f.geometry);
    }
    ASSERT_EQ(pts3.size(), 26u);
    ASSERT_EQ(pts2.size(), 26u);
    for (size_t i = 0; i < 26; ++i) {
        ASSERT_EQ(pts3[i].size(), 3u);
        EXPECT_NEAR(pts3[i][0], expected[i][0], 1e-3) << i;
        EXPECT_NEAR(pts3[i][1], expected[i][1], 1e-3) << i;
        EXPECT_NEAR(pts3[i][2], expected[i][2], 1e-3) << i;
        EXPECT_NEAR(pts2[i][0], expected[i][0], 1e-3) << i;
        EXPECT_EQ(pts2[i][2], 0) << i;
    }
    // The height label of the first point, two decimals, in the block D1.
    EXPECT_NE(dxf.find("  1\r\n" + std::string(expected[0][2] < 80.005 ? "80.00" : "80.01") + "\r\n  0\r\nENDBLK"),
              std::string::npos);

    ASSERT_EQ(lines3.size(), 1u);
    ASSERT_EQ(lines2.size(), 1u);
    const std::vector<Vec3> lineUtm = Cs2cs(line, dir_);
    const std::vector<double> l3 = Numbers(lines3[0]);
    ASSERT_EQ(l3.size(), 9u) << lines3[0];
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(l3[3 * i + k], lineUtm[i][k], 1e-3);
    // The polygon is closed: GDAL closes its ring.
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(Numbers(areas[0]).size(), 12u) << areas[0];

    // Open 2-D polyline without group 70, closed 3-D one with 9.
    EXPECT_EQ(Groups(dxf, "POLYLINE", " 70"), (std::vector<std::string>{"<none>", "     8", "     1", "     9"}));

    // The arc: centre and radius to the millimetre, counterclockwise from 10 to 120 degrees.
    ASSERT_EQ(Groups(dxf, "ARC", " 10").size(), 1u);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 10")[0]), 503000, 1e-3);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 20")[0]), 5803000, 1e-3);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 40")[0]), 50, 1e-3);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 50")[0]), 10, 1e-4);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 51")[0]), 120, 1e-4);

    // The built cadconv rewrites it as R12 (new handles) that ezdxf audits
    // clean, with the same entities.
    const std::string r12 = Path("r12.dxf");
    const std::string conv =
        Shell(std::string("'") + CADCONV_EXE + "' '" + Path("all.dxf") + "' '" + r12 + "' ACAD12 DXF </dev/null");
    EXPECT_NE(conv.find("cadconv Finished Successfully"), std::string::npos) << conv;
    const std::string audit = Shell(std::string("/usr/bin/python3 '") + EZDXF_TOOL + "' audit '" + r12 + "'");
    EXPECT_EQ(audit.substr(0, 9), "AC1009 0 ") << audit;
    const std::string counts = Shell(
        "/usr/bin/python3 -c \"import ezdxf,collections,sys; d=ezdxf.readfile(sys.argv[1]); "
        "c=collections.Counter(e.dxftype() for e in d.modelspace()); "
        "print(' '.join('%s=%d' % (k, c[k]) for k in ('INSERT','POINT','CIRCLE','POLYLINE','ARC')))\" '" +
        r12 + "'");
    const size_t entities = dxf.find("ENTITIES");
    std::ostringstream ours;
    ours << "INSERT=" << Count(dxf, "INSERT", entities) << " POINT=" << Count(dxf, "POINT", entities)
         << " CIRCLE=" << Count(dxf, "CIRCLE", entities) << " POLYLINE=" << Count(dxf, "POLYLINE", entities)
         << " ARC=" << Count(dxf, "ARC", entities) << "\n";
    EXPECT_EQ(counts, ours.str());
    EXPECT_EQ(ours.str(), "INSERT=52 POINT=52 CIRCLE=26 POLYLINE=4 ARC=1\n");
}

TEST_F(DxfExport, OptionsAndTheirEffects) {
    const Vec3 xyz = utm_.ToXYZ(500123.4567, 5800456.789, 101.2345);
    // UTM of the point by cs2cs, the reference of every row.
    const Vec3 en = Cs2cs({xyz}, dir_).at(0);
    struct Case {
        const char* what;
        std::function<void(RDXFParams&)> set;
        double x, y;
        const char* heightLabel;
        bool has2D, has3D;
    } cases[] = {
        {"defaults: 3-D only, two decimals", [](RDXFParams&) {}, en[0], en[1], "101.23", false, true},
        {"Inverse negates plan values, never the height", [](RDXFParams& p) { p.Inverse = true; }, -en[0], -en[1], "101.23",
         false, true},
        {"ToggleXY writes the northing as x", [](RDXFParams& p) { p.ToggleXY = true; }, en[1], en[0], "101.23", false, true},
        {"2-D only", [](RDXFParams& p) { p.Mode = kDxfMode2D; }, en[0], en[1], "101.23", true, false},
        {"three decimals", [](RDXFParams& p) { p.HeightDecimals = 3; }, en[0], en[1], "101.234", false, true},
    };
    for (const auto& c : cases) {
        RDXFParams p;
        LoadDXFParams(p);
        c.set(p);
        const std::string dxf =
            Write(p, "one.dxf", [&](RDXFParams& q) { ExportDXFPoint(q, "", nullptr, "L", xyz[0], xyz[1], xyz[2]); });
        // No name: the height block D1 and its insert, no B block.
        EXPECT_EQ(dxf.find("  2\r\nB1\r\n"), std::string::npos) << c.what;
        EXPECT_NE(dxf.find("  1\r\n" + std::string(c.heightLabel) + "\r\n  0\r\nENDBLK"), std::string::npos) << c.what;
        const auto xs = Groups(dxf, "POINT", " 10"), ys = Groups(dxf, "POINT", " 20"), zs = Groups(dxf, "POINT", " 30");
        const auto layers = Groups(dxf, "POINT", "  8");
        // The label blocks' own points come first, at the origin.
        ASSERT_EQ(xs.size(), 1u + (c.has2D ? 1 : 0) + (c.has3D ? 1 : 0)) << c.what;
        const size_t last = xs.size() - 1;
        EXPECT_EQ(layers[last], c.has3D ? "L" : "L_2D") << c.what;
        EXPECT_NEAR(std::stod(xs[last]), c.x, 1e-3) << c.what;
        EXPECT_NEAR(std::stod(ys[last]), c.y, 1e-3) << c.what;
        EXPECT_EQ(zs[last], c.has3D ? "101.2345" : "0") << c.what;
    }

    // Stored and read back; "Mode" 1 for 2-D alone.
    RDXFParams p;
    p.Mode = kDxfMode2D;
    p.ToggleXY = true;
    p.Chord = 2.5;
    p.HeightDecimals = 3;
    p.LayersBy = 1;
    p.CurveSegments = true;
    SaveDXFParams(p);
    RDXFParams q;
    LoadDXFParams(q);
    EXPECT_EQ(q.Mode, kDxfMode2D);
    EXPECT_TRUE(q.ToggleXY);
    EXPECT_FALSE(q.Inverse);
    EXPECT_EQ(q.Chord, 2.5);
    EXPECT_EQ(q.HeightDecimals, 3);
    EXPECT_EQ(q.LayersBy, 1);
    EXPECT_TRUE(q.CurveSegments);
    // Options of another version are not read.
    RegWriteInt("ExportParams\\DXF", "ver", 0);
    LoadDXFParams(q);
    EXPECT_EQ(q.Mode, kDxfMode3D);
    EXPECT_FALSE(q.ToggleXY);
}

TEST_F(DxfExport, LayerNameAttributeAndSymbols) {
    const Vec3 xyz = utm_.ToXYZ(500000, 5800000, 10);
    const ARFieldNameAndValue attributes = {{"LayerName", TAttributeValue{std::string("Roads")}},
                                            {"DWGSymbol", TAttributeValue{std::string("Tree")}}};
    for (uint8_t by : {0, 1}) {
        RDXFParams p;
        p.LayersBy = by;
        const std::string dxf =
            Write(p, "layers.dxf", [&](RDXFParams& q) { ExportDXFPoint(q, "P", &attributes, "Field", xyz[0], xyz[1], xyz[2]); });
        const auto layers = Groups(dxf, "POINT", "  8");
        EXPECT_EQ(layers.back(), by == 0 ? "Roads" : "Field");
        EXPECT_EQ(Groups(dxf, "INSERT", "  8").front(), by == 0 ? "Roads_symbols" : "Field_symbols");
        EXPECT_EQ(Groups(dxf, "INSERT", "  2").front(), "Tree");
    }
}

TEST_F(DxfExport, BadCoordinatesAndWriteFailuresLeaveNothingBehind) {
    const std::string target = Path("keep.dxf");
    { std::ofstream(target) << "old"; }
    const auto temps = [&] {
        size_t n = 0;
        // The export's own folders (the product's base folders stay).
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "temp"))
            n += e.is_directory() && e.path().filename().string().starts_with("tmp") ? 1 : 0;
        return n;
    };
    const size_t before = temps();
    RDXFParams p;
    p.CoordSys = &utm_;
    try {
        WriteDXFDocument(target, p, [&](RDXFParams& q) {
            const Vec3 ok = utm_.ToXYZ(500000, 5800000, 1);
            ExportDXFPoint(q, "A", nullptr, "L", ok[0], ok[1], ok[2]);
            ExportDXFPolyline(q, {ok, {NAN, NAN, NAN}}, true, "L", "B", 1);
        });
        FAIL() << "a NaN vertex must fail the export";
    } catch (const ExceptionWide& e) {
        EXPECT_STREQ(e.what(), "Can't convert coordinates");
    }
    EXPECT_EQ(ReadAll(target), "old");
    EXPECT_EQ(temps(), before);
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_FALSE(e.path().filename().string().starts_with("keep.dxf.tmp")) << e.path();
    // A folder that does not exist: the error names the file.
    EXPECT_ANY_THROW(WriteDXFDocument(Path("missing/x.dxf"), p, [](RDXFParams&) {}));
}

TEST_F(DxfExport, CurvesAsChordsAndDegenerateCurves) {
    const auto at = [&](double e, double n, double h) { return utm_.ToXYZ(e, n, h); };
    const auto onCircle = [&](double deg, double h) {
        const double a = deg * M_PI / 180;
        return at(503000 + 100 * std::cos(a), 5803000 + 100 * std::sin(a), h);
    };
    // A quarter circle of radius 100 m with 10 m chords: the step 2·asin(0.05)
    // gives 90° / 5.732° = 15.7 → 16 chords, 17 vertices, all on the circle.
    // Northing and easting turn the other way round, so the vertices run
    // from the end point; the heights from 40 through 20 at the middle
    // point to 10, and so for the same arc given the other way.
    for (bool reversed : {false, true}) {
        const std::vector<Vec3> seg = reversed ? SegmentArc(&utm_, 10, 0, onCircle(90, 40), onCircle(45, 20), onCircle(0, 10))
                                               : SegmentArc(&utm_, 10, 0, onCircle(0, 10), onCircle(45, 20), onCircle(90, 40));
        ASSERT_EQ(seg.size(), 17u);
        for (const Vec3& v : seg) EXPECT_NEAR(std::hypot(v[0] - 5803000, v[1] - 503000), 100, 1e-6);
        EXPECT_NEAR(seg.front()[2], 40, 1e-9);
        EXPECT_NEAR(seg.back()[2], 10, 1e-9);
        EXPECT_EQ(std::count_if(seg.begin(), seg.end(), [](const Vec3& v) { return std::fabs(v[2] - 20) < 1e-6; }), 1);
        for (size_t i = 1; i < seg.size(); ++i) EXPECT_LT(seg[i][2], seg[i - 1][2]) << i;
    }

    struct Case {
        const char* what;
        std::vector<Vec3> points;
        double chord;
        size_t vertices;
    } cases[] = {
        {"collinear points: the straight line through them",
         {at(0 + 500000, 5800000, 0), at(500010, 5800010, 0), at(500020, 5800020, 0)},
         1,
         3},
        {"chord longer than the diameter", {onCircle(0, 0), onCircle(45, 0), onCircle(90, 0)}, 250, 3},
        {"one degree steps", {onCircle(0, 0), onCircle(45, 0), onCircle(90, 0)}, -1, 91},
    };
    for (const auto& c : cases) {
        const auto v = SegmentArc(&utm_, c.chord, 0.017453292519943295, c.points[0], c.points[1], c.points[2]);
        EXPECT_EQ(v.size(), c.vertices) << c.what;
        for (const Vec3& x : v) EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2])) << c.what;
    }

    // As written: chords in both modes, the collinear curve as a line, a
    // clockwise arc with its end point's angle first.
    RDXFParams p;
    p.CurveSegments = true;
    p.Chord = 10;
    p.Mode = kDxfMode2D | kDxfMode3D;
    std::string dxf = Write(p, "chords.dxf", [&](RDXFParams& q) {
        ExportDXFCurve(q, {onCircle(0, 10), onCircle(45, 20), onCircle(90, 40)}, "C", "");
    });
    EXPECT_EQ(Count(dxf, "POLYLINE"), 2u);
    EXPECT_EQ(Count(dxf, "VERTEX"), 34u);
    RDXFParams a;
    dxf = Write(a, "arcs.dxf", [&](RDXFParams& q) {
        ExportDXFCurve(q, {onCircle(120, 0), onCircle(60, 0), onCircle(10, 0)}, "C", "");
        ExportDXFCurve(q, {at(500000, 5800000, 0), at(500010, 5800010, 0), at(500020, 5800020, 0)}, "C", "");
        ExportDXFCurve(q, {onCircle(0, 0), onCircle(90, 0)}, "C", "");  // fewer than three: nothing
    });
    ASSERT_EQ(Count(dxf, "ARC"), 1u);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 50")[0]), 10, 1e-4);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 51")[0]), 120, 1e-4);
    EXPECT_EQ(Count(dxf, "POLYLINE"), 1u);
    // Inverse: the centre negated and the arc turned with it, so it still
    // runs through the written (negated) points.
    RDXFParams inv;
    inv.Inverse = true;
    dxf = Write(inv, "inverse.dxf", [&](RDXFParams& q) {
        ExportDXFCurve(q, {onCircle(10, 0), onCircle(60, 0), onCircle(120, 0)}, "C", "");
    });
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 10")[0]), -503000, 1e-3);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 50")[0]), 190, 1e-4);
    EXPECT_NEAR(std::stod(Groups(dxf, "ARC", " 51")[0]), 300, 1e-4);

    std::array<double, 2> centre;
    EXPECT_FALSE(ArcCentre({0, 0}, {1, 1}, {2, 2}, centre));
    ASSERT_TRUE(ArcCentre({1, 0}, {0, 1}, {-1, 0}, centre));
    EXPECT_NEAR(centre[0], 0, 1e-12);
    EXPECT_NEAR(centre[1], 0, 1e-12);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
}

}  // namespace
