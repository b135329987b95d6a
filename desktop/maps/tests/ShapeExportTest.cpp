// Shapefile export of map objects, read back by shapelib's shpdump and
// dbfdump and by GDAL's ogrinfo.
#include "maps/Exports.h"

#include "MapsTestHelpers.h"

#include "project/MapServices.h"
#include "mztest/TestFolder.h"
#include "utils/IoFault.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

TEST(ShapeExport, PointsOnlyMakeAllThreeFilesWithThePartColumns) {
    const fs::path dir = fs::temp_directory_path() / ("shape_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string base = (dir / "Job").string();
    const ARFieldNameAndValue attributes = {{"GeodeticType", TAttributeValue{std::string("kerb")}},
                                            {"RecognizeText", TAttributeValue{std::string("tree oak")}},
                                            {"Code", TAttributeValue{std::string("K\xC3\xBC")}}};
    {
        RSHPHandls h(base);
        for (int i = 0; i < 2; ++i) {
            TExportShape s;
            s.ID = i == 0 ? 123456 : 7;
            s.Name = i == 0 ? "Pt 1" : "";
            s.Attributes = &attributes;
            s.Vertices = {{500000.125 + i, 5800000.5, 101.25}};
            h.Write(s);
        }
        // Nothing under the final names until the export closes.
        EXPECT_FALSE(fs::exists(base + "_Point.shp"));
        h.Close();
        EXPECT_EQ(h.Counters, (std::array<int, 3>{2, 0, 0}));
    }
    const std::string shp = Shell("shpdump '" + base + "_Point.shp'");
    EXPECT_NE(shp.find("Shapefile Type: PointZ"), std::string::npos) << shp;
    EXPECT_NE(shp.find("500000.125"), std::string::npos) << shp;
    const std::string dbf = Shell("dbfdump -h '" + base + "_Point.dbf'");
    for (const char* column : {"ID", "Caption", "Comment", "CommentDat", "RecognizeT", "CodeNum", "Code"})
        EXPECT_NE(dbf.find(column), std::string::npos) << column << "\n" << dbf;
    EXPECT_NE(dbf.find("123456"), std::string::npos) << dbf;
    // UTF-8 named in the .cpg, so GDAL reads the text back unchanged.
    EXPECT_EQ(ReadAll(base + "_Point.cpg"), "UTF-8");
    const std::string info = Shell("ogrinfo -ro -al '" + base + "_Point.shp'");
    EXPECT_NE(info.find("ID (String) = 123456"), std::string::npos) << info;
    EXPECT_NE(info.find("Code (String) = K\xC3\xBC"), std::string::npos) << info;
    EXPECT_NE(info.find("RecognizeT (String) = tree oak"), std::string::npos) << info;
    EXPECT_NE(info.find("POINT Z (500000.125 5800000.5 101.25)"), std::string::npos) << info;
    for (const char* empty : {"_Polyline.shp", "_Polygon.shp"}) {
        EXPECT_NE(Shell("ogrinfo -ro -al -so '" + base + empty + "'").find("Feature Count: 0"), std::string::npos) << empty;
    }
    // A failing export leaves nothing of its own behind.
    {
        RSHPHandls h(base + "2");
        TExportShape bad;
        bad.Vertices = {{NAN, 1, 2}};
        EXPECT_ANY_THROW(h.Write(bad));
    }
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().starts_with("Job2") ? 1 : 0;
    EXPECT_EQ(files, 0u);
    fs::remove_all(dir);
}

TEST(ShapeExport, AFailedWriteThrowsAndLeavesEachFileOldOrWhole) {
    mztest::TempFolder dir("shape-");
    const std::string base = (dir.Path() / "Job").string();
    const auto exportPoints = [&](double x) {
        RSHPHandls h(base);
        for (int i = 0; i < 30; ++i) {
            TExportShape s;
            s.ID = i;
            s.Name = "P" + std::to_string(i);
            s.Vertices = {{x + i, 5800000.5, 101.25}};
            h.Write(s);
        }
        TExportShape line;
        line.Kind = 1;
        line.Vertices = {{x, 1, 0}, {x + 1, 2, 0}};
        h.Write(line);
        h.Close();
    };
    exportPoints(500000);
    // Each file of a table is replaced whole: after a failure every one is
    // its older self or its new self (the new ones known from a clean run).
    const std::vector<std::string> names = {"_Point.shp", "_Point.shx", "_Point.dbf", "_Polyline.shp", "_Polyline.dbf"};
    const auto files = [&] {
        std::vector<std::string> v;
        for (const auto& n : names) v.push_back(ReadAll(base + n));
        return v;
    };
    exportPoints(600000);
    const std::vector<std::string> newer = files();
    exportPoints(500000);
    const std::vector<std::string> older = files();
    // Fail the n-th write of a new export, for every n until one passes. (A
    // folder that refuses its sync after a file is in place fails nothing:
    // the file is whole there.)
    int64_t n = 1;
    for (;; ++n) {
        bool ok = true, fired = false;
        {
            iofault::Armed armed(n);
            try {
                exportPoints(600000);
            } catch (const std::exception&) {
                ok = false;
            }
            fired = iofault::Fired();
        }
        ASSERT_TRUE(ok || fired) << "write " << n;
        const std::vector<std::string> now = files();
        for (size_t i = 0; i < names.size(); ++i) {
            if (ok)
                ASSERT_EQ(now[i], newer[i]) << names[i] << ", write " << n;
            else
                ASSERT_TRUE(now[i] == older[i] || now[i] == newer[i]) << names[i] << " torn, write " << n;
        }
        if (!fired) break;
        exportPoints(500000);
    }
    EXPECT_GT(n, 60);  // 31 records and the headers of six files
    EXPECT_NE(Shell("ogrinfo -ro -al '" + base + "_Point.shp'").find("POINT Z (600029.0 5800000.5 101.25)"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

// The map objects' tables take seven text columns of 254 a record (dBASE's
// 2 GB hold 1,207,129 of them: formats/shape's tests). An export past
// a table's limit (a lower one here, of 20 records) is refused with the
// count and leaves the older export; up to it ogrinfo reads every record.
TEST(ShapeExport, ATablePastItsLimitIsRefusedWithTheCount) {
    mztest::TempFolder dir("shape-limit-");
    const std::string base = (dir.Path() / "Big").string();
    const int64_t limit = 32 + 7 * 32 + 1 + 20 * (7 * 254 + 1) + 1;
    const auto exportPoints = [&](int count) {
        RSHPHandls h(base);
        h.SetTableByteLimit(limit);
        for (int i = 0; i < count; ++i) {
            TExportShape s;
            s.ID = i;
            s.Name = "P" + std::to_string(i);
            s.Vertices = {{500000.0 + i, 5800000.5, 101.25}};
            h.Write(s);
        }
        h.Close();
    };
    exportPoints(20);
    EXPECT_NE(Shell("ogrinfo -ro -al -so '" + base + "_Point.shp'").find("Feature Count: 20"), std::string::npos);
    const std::string older = ReadAll(base + "_Point.dbf");
    try {
        exportPoints(21);
        ADD_FAILURE() << "21 records passed a limit of 20";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Can't write " + base +
                                             "_Point.dbf: its table would pass the 2 GB a dBASE table holds after 20 objects "
                                             "(each takes 1779 bytes); export fewer objects at a time, by layers or an area");
    }
    EXPECT_EQ(ReadAll(base + "_Point.dbf"), older);
}

}  // namespace

namespace {

TEST(MapInfoExport, TabAndMifReadBackAndReplaceOlderFiles) {
    const fs::path dir = fs::temp_directory_path() / ("mapinfo_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string base = (dir / "Job").string();
    // Files of an older export in the other case.
    for (const char* old : {"Job.MIF", "Job.MID"}) std::ofstream(dir / old) << "old";
    const ARFieldNameAndValue attributes = {{"GeodeticType", TAttributeValue{std::string("kerb & <stone>")}},
                                            {"Time", TAttributeValue{std::string("12:00:00")}}};
    TXNV_LayerProps style;
    style.LineColor = 0x0000FF;  // red
    for (const char* format : {"mif", "tab"}) {
        RTABHandls h(base, format, true, {15, 52, 15.1, 52.1});
        TExportShape p;
        p.ID = 123456;
        p.Name = "Pt 1";
        p.Attributes = &attributes;
        p.Style = &style;
        p.Vertices = {{15.05, 52.05, 10}};
        h.Write(p);
        TExportShape l = p;
        l.Kind = 1;
        l.ID = 2;
        l.Vertices = {{15.01, 52.01, 0}, {15.02, 52.03, 0}};
        h.Write(l);
        TExportShape a = p;
        a.Kind = 2;
        a.ID = 3;
        a.Vertices = {{15.0, 52.0, 0}, {15.04, 52.0, 0}, {15.04, 52.02, 0}};
        h.Write(a);
        h.Close();
        const std::string info = Shell("ogrinfo -ro -al '" + base + "." + format + "'");
        EXPECT_NE(info.find("Feature Count: 3"), std::string::npos) << format << info;
        EXPECT_NE(info.find("ID (String) = 123456"), std::string::npos) << format;
        EXPECT_NE(info.find("Comment (String) = kerb & <stone>"), std::string::npos) << format;
        EXPECT_NE(info.find("Time (String) = 12:00:00"), std::string::npos) << format;
        EXPECT_NE(info.find("POINT (15.05 52.05)"), std::string::npos) << format << info;
        EXPECT_NE(info.find("LINESTRING (15.01 52.01,15.02 52.03)"), std::string::npos) << format;
        EXPECT_NE(info.find("POLYGON ((15 52,15.04 52.0,15.04 52.02,15 52))"), std::string::npos) << format << info;
        EXPECT_NE(info.find("c:#ff0000"), std::string::npos) << format << info;
    }
    EXPECT_FALSE(fs::exists(dir / "Job.MIF"));
    EXPECT_FALSE(fs::exists(dir / "Job.MID"));
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
    fs::remove_all(dir);
}

}  // namespace
