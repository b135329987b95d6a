// The shapefile codec against files GDAL and shapelib's own tools made
// (testdata/gisimport/shp), and files it writes read back by ogrinfo,
// shpdump and dbfdump.
#include "shape/Shapefile.h"

#include "mztest/Shell.h"
#include "mztest/TestFolder.h"
#include "utils/IoFault.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Data(const std::string& name) { return (fs::path(MZ_TESTDATA_DIR) / "gisimport" / "shp" / name).string(); }

using mztest::Shell;

TEST(ShapeReader, FilesOfOtherToolsGiveTheirHeadersAndRecords) {
    // Counts, types and bounds as shpdump (shapelib 1.5.0) prints them.
    const struct {
        const char* file;
        int count, type;
        std::array<double, 4> min, max;
    } cases[] = {
        {"points.shp", 3, shape::kPointZ, {37.6173, 55.7512, 148.5, 0}, {37.625, 55.76, 151.25, 0}},
        {"lines.shp", 1, shape::kArcZ, {37.61, 55.75, 140, 0}, {37.63, 55.752, 142, 0}},
        {"nulls.shp", 2, shape::kPoint, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"nodbf.shp", 3, shape::kPointZ, {37.6173, 55.7512, 148.5, 0}, {37.625, 55.76, 151.25, 0}},
    };
    for (const auto& c : cases) {
        shape::ShapeReader r;
        ASSERT_TRUE(r.Open(Data(c.file))) << c.file;
        EXPECT_EQ(r.Count(), c.count) << c.file;
        EXPECT_EQ(r.FileType(), c.type) << c.file;
        for (int k = 0; k < 4; ++k) {
            EXPECT_DOUBLE_EQ(r.FileBounds().Min[k], c.min[k]) << c.file << " " << k;
            EXPECT_DOUBLE_EQ(r.FileBounds().Max[k], c.max[k]) << c.file << " " << k;
        }
        EXPECT_FALSE(r.Read(c.count)) << c.file;
        EXPECT_FALSE(r.Read(-1)) << c.file;
    }
    // ogrinfo -al points.shp: POINT Z (37.6173 55.7558 151.25) first.
    shape::ShapeReader points;
    ASSERT_TRUE(points.Open(Data("points.shp")));
    const auto p = points.Read(0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->ShapeType, shape::kPointZ);
    ASSERT_EQ(p->VertexCount(), 1u);
    EXPECT_EQ((std::array<double, 3>{p->X[0], p->Y[0], p->Z[0]}), (std::array<double, 3>{37.6173, 55.7558, 151.25}));
    EXPECT_TRUE(p->M.empty());
    // shpdump lines.shp: one ring of (37.61,55.75,140) (37.62,55.751,141) (37.63,55.752,142).
    shape::ShapeReader lines;
    ASSERT_TRUE(lines.Open(Data("lines.shp")));
    const auto l = lines.Read(0);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->PartStarts, std::vector<int>{0});
    EXPECT_EQ(l->Y, (std::vector<double>{55.75, 55.751, 55.752}));
    EXPECT_EQ(l->Z, (std::vector<double>{140, 141, 142}));
    // shpdump nulls.shp: NullShape records without vertices.
    shape::ShapeReader nulls;
    ASSERT_TRUE(nulls.Open(Data("nulls.shp")));
    const auto n = nulls.Read(1);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->ShapeType, shape::kNull);
    EXPECT_EQ(n->VertexCount(), 0u);

    EXPECT_FALSE(shape::ShapeReader().Open(Data("absent.shp")));
    // A table under the geometry's names is refused; a .shp cut inside its
    // first record opens, but that record is not read.
    mztest::TempFolder dir("shape-");
    const fs::path junk = dir.Path() / "junk", cut = dir.Path() / "cut";
    for (const char* ext : {".shp", ".shx"}) fs::copy_file(Data("points.dbf"), junk.string() + ext);
    EXPECT_FALSE(shape::ShapeReader().Open(junk.string() + ".shp"));
    fs::copy_file(Data("points.shp"), cut.string() + ".shp");
    fs::copy_file(Data("points.shx"), cut.string() + ".shx");
    fs::resize_file(cut.string() + ".shp", 120);
    shape::ShapeReader r;
    ASSERT_TRUE(r.Open(cut.string() + ".shp"));
    EXPECT_EQ(r.Count(), 3);
    EXPECT_FALSE(r.Read(0));
    EXPECT_FALSE(r.Read(2));
}

TEST(TableReader, TablesOfOtherToolsGiveTheirColumnsAndValues) {
    // dbfdump -h: GDAL's points.dbf has three C columns of width 80 and the
    // header's language driver 0x57; shapelib's unnamed.dbf an unnamed C 20
    // column and N 5 "NUM".
    shape::TableReader t;
    ASSERT_TRUE(t.Open(Data("points.dbf")));
    EXPECT_EQ(t.RecordCount(), 3);
    ASSERT_EQ(t.FieldCount(), 3);
    const shape::Field f = t.FieldAt(2);
    EXPECT_EQ(f.Name, "height");
    EXPECT_EQ(f.Type, shape::FieldType::Text);
    EXPECT_EQ(f.Width, 80);
    EXPECT_EQ(t.Text(1, 0), "Station B");  // ogrinfo: name (String) = Station B
    EXPECT_EQ(t.Text(2, 1), "CP");
    EXPECT_DOUBLE_EQ(t.Double(0, 2), 151.25);
    EXPECT_EQ(t.CodePage(), "LDID/87");
    EXPECT_EQ(t.Text(3, 0), "");  // past the last record
    EXPECT_TRUE(t.IsNull(0, 3));

    shape::TableReader u;
    ASSERT_TRUE(u.Open(Data("unnamed.dbf")));
    EXPECT_EQ(u.FieldAt(0).Name, "");
    const shape::Field num = u.FieldAt(1);
    EXPECT_EQ(num.Name, "NUM");
    EXPECT_EQ(num.Type, shape::FieldType::Integer);
    EXPECT_EQ(num.Width, 5);
    EXPECT_EQ(u.Integer(2, 1), 3);
    EXPECT_EQ(u.Text(0, 0), "first");
    EXPECT_FALSE(shape::TableReader().Open(Data("nodbf.dbf")));
}

TEST(ShapeWriter, RecordsReadBackAndOgrinfoReadsThem) {
    mztest::TempFolder dir("shape-");
    // Each case: one file of one record; the WKT ogrinfo prints for it.
    struct Case {
        const char* name;
        shape::Shape shape;
        bool orderRings;
        const char* geometry;
        const char* wkt;
    };
    shape::Shape ring;  // counter-clockwise, so rewinding turns it around
    ring.ShapeType = shape::kPolygonZ;
    ring.X = {0, 1, 1, 0}, ring.Y = {0, 0, 1, 0}, ring.Z = {5, 6, 7, 5};
    shape::Shape twoParts;
    twoParts.ShapeType = shape::kArcZ;
    twoParts.PartStarts = {0, 2};
    twoParts.X = {10, 11, 20, 21}, twoParts.Y = {1, 2, 3, 4}, twoParts.Z = {0, 0, 1, 1};
    shape::Shape measured;
    measured.ShapeType = shape::kPointM;
    measured.X = {2}, measured.Y = {3}, measured.M = {4.5};
    shape::Shape multi;
    multi.ShapeType = shape::kMultiPointZ;
    multi.X = {1, 2}, multi.Y = {3, 4}, multi.Z = {5, 6};
    const Case cases[] = {
        {"ring", ring, true, "3D Polygon", "POLYGON Z ((0 0 5,1 1 7,1 0 6,0 0 5))"},
        {"parts", twoParts, false, "3D Line String", "MULTILINESTRING Z ((10 1 0,11 2 0),(20 3 1,21 4 1))"},
        {"measured", measured, false, "Measured Point", "POINT M (2 3 4.5)"},
        {"multi", multi, false, "3D Multi Point", "MULTIPOINT Z ((1 3 5),(2 4 6))"},
    };
    for (const Case& c : cases) {
        const std::string base = (dir.Path() / c.name).string();
        {
            shape::ShapeWriter w;
            ASSERT_TRUE(w.Create(base + ".shp", c.shape.ShapeType)) << c.name;
            EXPECT_EQ(w.Append(c.shape, c.orderRings), 0) << c.name;
            shape::TableWriter t;
            ASSERT_TRUE(t.Create(base + ".dbf", "UTF-8")) << c.name;
            ASSERT_EQ(t.AddField("ID", shape::FieldType::Integer, 4), 0);
            ASSERT_EQ(t.AddField("Caption", shape::FieldType::Text, 50), 1);
            EXPECT_TRUE(t.WriteInteger(0, 0, 7));
            EXPECT_TRUE(t.WriteText(0, 1, c.name));
        }
        shape::ShapeReader r;
        ASSERT_TRUE(r.Open(base + ".shp")) << c.name;
        ASSERT_EQ(r.Count(), 1) << c.name;
        const auto back = r.Read(0);
        ASSERT_TRUE(back) << c.name;
        EXPECT_EQ(back->VertexCount(), c.shape.VertexCount()) << c.name;
        EXPECT_EQ(back->M, c.shape.M) << c.name;
        const std::string info = Shell("ogrinfo -ro -al '" + base + ".shp'");
        EXPECT_NE(info.find(std::string("Geometry: ") + c.geometry), std::string::npos) << c.name << info;
        EXPECT_NE(info.find(c.wkt), std::string::npos) << c.name << info;
        EXPECT_NE(info.find("ID (Integer) = 7"), std::string::npos) << c.name << info;
        EXPECT_NE(info.find(std::string("Caption (String) = ") + c.name), std::string::npos) << c.name << info;
    }
    // shpdump's file bounds cover both parts of the arc, z included.
    const std::string dump = Shell("shpdump '" + (dir.Path() / "parts.shp").string() + "'");
    EXPECT_NE(dump.find("File Bounds: (10,1,0,0)\n         to  (21,4,1,0)"), std::string::npos) << dump;
    // A record whose arrays disagree is refused, the file stays readable.
    {
        shape::ShapeWriter w;
        ASSERT_TRUE(w.Create((dir.Path() / "bad.shp").string(), shape::kArcZ));
        shape::Shape bad = twoParts;
        bad.Z.pop_back();
        EXPECT_EQ(w.Append(bad), -1);
        bad = twoParts;
        bad.PartStarts = {0, 9};
        EXPECT_EQ(w.Append(bad), -1);
        EXPECT_EQ(w.Append(twoParts), 0);
    }
    shape::ShapeReader r;
    ASSERT_TRUE(r.Open((dir.Path() / "bad.shp").string()));
    EXPECT_EQ(r.Count(), 1);
    EXPECT_FALSE(shape::ShapeWriter().Create((dir.Path() / "missing" / "x.shp").string(), shape::kPoint));
}

TEST(TableWriter, ColumnsCodePagesNullsAndValuesThatDoNotFit) {
    mztest::TempFolder dir("shape-");
    const std::string utf8 = (dir.Path() / "utf8.dbf").string(), plain = (dir.Path() / "plain.dbf").string();
    {
        shape::TableWriter t;
        ASSERT_TRUE(t.Create(utf8, "UTF-8"));
        ASSERT_EQ(t.AddField("Name", shape::FieldType::Text, 8), 0);
        ASSERT_EQ(t.AddField("Ratio", shape::FieldType::Double, 8, 3), 1);
        ASSERT_EQ(t.AddField("Count", shape::FieldType::Integer, 4), 2);
        EXPECT_EQ(t.AddField("", shape::FieldType::Text, 8), -1);
        EXPECT_EQ(t.AddField("Zero", shape::FieldType::Text, 0), -1);
        EXPECT_TRUE(t.WriteText(0, 0, "K\xC3\xBC"));
        EXPECT_TRUE(t.WriteDouble(0, 1, 2.25));
        EXPECT_TRUE(t.WriteInteger(0, 2, 9999));
        EXPECT_TRUE(t.WriteNull(1, 0));
        EXPECT_FALSE(t.WriteText(1, 0, "too long a name"));  // cut to 8
        EXPECT_FALSE(t.WriteInteger(1, 2, 10000));           // five digits in a width of 4
        EXPECT_FALSE(t.WriteText(5, 0, "gap"));              // records are added in order
        EXPECT_FALSE(t.WriteText(0, 3, "no column"));
        EXPECT_EQ(t.RecordCount(), 2);
        ASSERT_TRUE(t.Create(plain));
        ASSERT_EQ(t.AddField("A", shape::FieldType::Logical, 1), 0);
    }
    EXPECT_EQ(shape::ReadCompanion((dir.Path() / "utf8").string(), ".cpg"), "UTF-8");
    EXPECT_FALSE(fs::exists(dir.Path() / "plain.cpg"));
    shape::TableReader t;
    ASSERT_TRUE(t.Open(utf8));
    EXPECT_EQ(t.CodePage(), "UTF-8");
    EXPECT_EQ(t.Text(0, 0), "K\xC3\xBC");
    EXPECT_DOUBLE_EQ(t.Double(0, 1), 2.25);
    EXPECT_EQ(t.Integer(0, 2), 9999);
    EXPECT_EQ(t.FieldAt(1).Type, shape::FieldType::Double);
    EXPECT_EQ(t.FieldAt(1).Decimals, 3);
    EXPECT_FALSE(t.IsNull(0, 0));
    EXPECT_TRUE(t.IsNull(1, 1));  // never written
    // dbfdump -h: N 8.3 and N 4 columns as written; the value of width 4 cut.
    const std::string dump = Shell("dbfdump -h '" + utf8 + "'");
    EXPECT_NE(dump.find("Title=`Ratio', Width=8, Decimals=3"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Title=`Count', Width=4, Decimals=0"), std::string::npos) << dump;
    EXPECT_NE(dump.find("too long"), std::string::npos) << dump;
    shape::TableReader p;
    ASSERT_TRUE(p.Open(plain));
    EXPECT_EQ(p.CodePage(), "LDID/87");
    EXPECT_EQ(p.FieldAt(0).Type, shape::FieldType::Logical);
}

// The writer's files skip seeks to where they already are: a record written
// again after later ones (a read of it between writes) must land where it
// belongs and leave its neighbours whole.
TEST(TableWriter, RecordsWrittenAgainAmongNewOnesKeepEveryValue) {
    mztest::TempFolder dir("shape-");
    const std::string path = (dir.Path() / "mixed.dbf").string();
    constexpr int kRecords = 300;
    std::vector<std::string> again(kRecords);
    {
        shape::TableWriter t;
        ASSERT_TRUE(t.Create(path, "UTF-8"));
        ASSERT_EQ(t.AddField("Name", shape::FieldType::Text, 12), 0);
        ASSERT_EQ(t.AddField("Again", shape::FieldType::Text, 12), 1);
        for (int i = 0; i < kRecords; ++i) {
            ASSERT_TRUE(t.WriteText(i, 0, "R" + std::to_string(i)));
            // every third record goes back two, every seventh to the first
            if (i % 3 == 2) ASSERT_TRUE(t.WriteText(i - 2, 1, again[i - 2] = "B" + std::to_string(i)));
            if (i % 7 == 6) ASSERT_TRUE(t.WriteText(0, 1, again[0] = "F" + std::to_string(i)));
        }
        ASSERT_TRUE(t.Close());
    }
    shape::TableReader r;
    ASSERT_TRUE(r.Open(path));
    ASSERT_EQ(r.RecordCount(), kRecords);
    for (int i = 0; i < kRecords; ++i) {
        EXPECT_EQ(r.Text(i, 0), "R" + std::to_string(i)) << i;
        EXPECT_EQ(r.Text(i, 1), again[static_cast<size_t>(i)]) << i;
    }
    // dbfdump reads the same file: the last record whole.
    EXPECT_NE(Shell("dbfdump '" + path + "'").find("R299"), std::string::npos);
}

TEST(Writers, EveryFailedWriteIsReportedAndAWholeRunReadsBack) {
    mztest::TempFolder dir("shape-");
    // Fail the n-th write of a run, for every n until a run passes untouched:
    // a run that lost a write never answers success.
    for (int64_t n = 1;; ++n) {
        const std::string base = (dir.Path() / ("run" + std::to_string(n))).string();
        bool ok = true;
        bool fired = false;
        {
            iofault::Armed armed(n);
            shape::ShapeWriter shp;
            shape::TableWriter dbf;
            ok = shp.Create(base + ".shp", shape::kPointZ) && dbf.Create(base + ".dbf", "UTF-8") &&
                 dbf.AddField("ID", shape::FieldType::Integer, 6) == 0;
            for (int i = 0; ok && i < 40; ++i) {
                shape::Shape p;
                p.ShapeType = shape::kPointZ;
                p.X = {i * 1.0}, p.Y = {2}, p.Z = {3};
                ok = shp.Append(p) == i && dbf.WriteInteger(i, 0, i);
            }
            const bool shapes = shp.Close(), table = dbf.Close();
            ok = ok && shapes && table;
            fired = iofault::Fired();
        }
        ASSERT_EQ(ok, !fired) << "write " << n;
        if (fired) continue;
        EXPECT_GT(n, 3);
        shape::ShapeReader r;
        ASSERT_TRUE(r.Open(base + ".shp"));
        EXPECT_EQ(r.Count(), 40);
        const auto last = r.Read(39);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->X, std::vector<double>{39});
        shape::TableReader t;
        ASSERT_TRUE(t.Open(base + ".dbf"));
        EXPECT_EQ(t.Integer(39, 0), 39);
        break;
    }
}

TEST(Companions, WrittenWholeAndReadBack) {
    mztest::TempFolder dir("shape-");
    const std::string base = (dir.Path() / "Job").string();
    // The .prj GDAL wrote beside points.shp.
    const auto prj = shape::ReadCompanion(Data("points"), ".prj");
    ASSERT_TRUE(prj);
    EXPECT_EQ(prj->rfind("GEOGCS[\"GCS_WGS_1984\"", 0), 0u) << *prj;
    ASSERT_TRUE(shape::WriteCompanion(base, ".prj", *prj));
    ASSERT_TRUE(shape::WriteCompanion(base, ".prj", "LOCAL_CS[\"x\"]"));
    EXPECT_EQ(shape::ReadCompanion(base, ".prj"), "LOCAL_CS[\"x\"]");
    EXPECT_FALSE(shape::ReadCompanion(base, ".cpg"));
    EXPECT_FALSE(shape::WriteCompanion((dir.Path() / "missing" / "Job").string(), ".prj", "x"));
}

}  // namespace

// dBASE's 2 GB: seven text columns of 254 (the map objects' tables) leave
// room for (2147483647 - 257 - 1) / 1779 = 1,207,129 records; past a
// table's limit a new record is refused and said so, the ones before
// stay, and dbfdump reads them.
TEST(TableWriter, ATableStopsAtItsByteLimit) {
    mztest::TempFolder dir("dbf-limit-");
    shape::TableWriter big;
    ASSERT_TRUE(big.Create((dir.Path() / "big.dbf").string(), "UTF-8"));
    for (int i = 0; i < 7; ++i) big.AddField("F" + std::to_string(i), shape::FieldType::Text, 254);
    EXPECT_EQ(big.RecordsWithinLimit(), 1207129);
    big.Close();

    shape::TableWriter t;
    const std::string path = (dir.Path() / "small.dbf").string();
    ASSERT_TRUE(t.Create(path, "UTF-8"));
    t.AddField("NAME", shape::FieldType::Text, 10);
    t.SetByteLimit(32 + 32 + 1 + 3 * 11 + 1);
    EXPECT_EQ(t.RecordsWithinLimit(), 3);
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(t.WriteText(r, 0, "P" + std::to_string(r)));
    EXPECT_FALSE(t.LimitReached());
    EXPECT_FALSE(t.WriteText(3, 0, "P3"));
    EXPECT_TRUE(t.LimitReached());
    EXPECT_TRUE(t.WriteText(2, 0, "P2b"));  // a record held already is written again
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_TRUE(t.Close());
    EXPECT_EQ(std::filesystem::file_size(path), 32u + 32 + 1 + 3 * 11 + 1);
    const std::string dump = Shell("dbfdump '" + path + "'");
    EXPECT_NE(dump.find("P2b"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("P3"), std::string::npos) << dump;
}
