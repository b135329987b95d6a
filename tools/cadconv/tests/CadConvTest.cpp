// cadconv on drawings that ezdxf writes and on LibreDWG's DWG test drawings;
// the outputs are read back by ezdxf's auditor, GDAL's ogrinfo and file(1).
#include "CadConv.h"
#include "cad/Dwg.h"
#include "mztest/SharedTestdata.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>
#include <algorithm>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

struct Result {
    int exitCode = -1;
    std::string out;
};

Result Shell(const std::string& command) {
    Result r;
    FILE* p = ::popen(command.c_str(), "r");
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

class CadConvTest : public ::testing::Test {
protected:
    void SetUp() override { dir = mztest::MakeTempFolder("cadconv").string(); }
    void TearDown() override { fs::remove_all(dir); }
    Result Cadconv(const std::string& args) { return Shell(std::string("'") + CADCONV_EXE + "' " + args + " </dev/null"); }
    std::string Ezdxf(const std::string& args) {
        return Shell(std::string("/usr/bin/python3 '") + EZDXF_TOOL + "' " + args + " 2>&1").out;
    }
    std::string FeatureCount(const fs::path& p) {
        const std::string out = Shell("ogrinfo -al -so " + Q(p) + " 2>/dev/null").out;
        std::smatch m;
        return std::regex_search(out, m, std::regex("Feature Count: (\\d+)")) ? m[1].str() : "none";
    }
    std::string Sha256(const fs::path& p) { return Shell("sha256sum < " + Q(p)).out; }
    fs::path dir;
};

}  // namespace

TEST_F(CadConvTest, ConvertsEzdxfDrawingsToR12WithPreview) {
    for (const char* version : {"R12", "R2000", "R2013"}) {
        SCOPED_TRACE(version);
        const fs::path in = dir / (std::string("in_") + version + ".dxf");
        ASSERT_EQ(Ezdxf("make " + std::string(version) + " " + Q(in)), "");
        const fs::path out = dir / "out.dxf", bmp = dir / "out.bmp";
        const Result r = Cadconv(Q(in) + " " + Q(out) + " ACAD12 DXF 24 24");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("cadconv Finished Successfully\n"), std::string::npos) << r.out;
        // ezdxf: version, no audit errors; ogrinfo: the input's feature count.
        const std::string audit = Ezdxf("audit " + Q(out));
        EXPECT_EQ(audit.substr(0, 9), "AC1009 0 ") << audit;
        EXPECT_EQ(FeatureCount(out), FeatureCount(in));
        EXPECT_NE(Shell("file " + Q(bmp)).out.find("24 x 24 x 24"), std::string::npos);
        // The fixed clock: a second run gives the same bytes.
        const std::string first = Sha256(out), firstBmp = Sha256(bmp);
        Cadconv(Q(in) + " " + Q(out) + " ACAD12 DXF 24 24");
        EXPECT_EQ(Sha256(out), first);
        EXPECT_EQ(Sha256(bmp), firstBmp);
    }
}

TEST_F(CadConvTest, GdalPointsLinesAndPolygonsSurviveR12) {
    // GDAL writes points as POINT, lines as LWPOLYLINE and polygons as HATCH;
    // R12 has neither of the last two. ogrinfo reads back every feature of
    // the R12 file: the points and lines as they were, each polygon ring as a
    // closed line with the ring's coordinates.
    const fs::path csv = dir / "features.csv", in = dir / "gdal.dxf", out = dir / "gdal12.dxf";
    {
        std::FILE* f = std::fopen(csv.c_str(), "w");
        std::fputs("id,WKT\n", f);
        for (int i = 0; i < 40; ++i) std::fprintf(f, "1,\"POINT (%d %d.25)\"\n", 1000 + 10 * i, 2000 + 5 * i);
        for (int i = 0; i < 30; ++i) std::fprintf(f, "2,\"LINESTRING (%d 0,%d 5.5,%d 0,%d -3)\"\n", i, i + 5, i + 10, i + 12);
        for (int i = 0; i < 20; ++i) {
            const int x = 100 * i;
            if (i % 4 == 0)  // with a hole
                std::fprintf(f, "3,\"POLYGON ((%d 0,%d 0,%d 50,%d 50,%d 0),(%d 10,%d 10,%d 20,%d 10))\"\n", x, x + 50, x + 50, x,
                             x, x + 10, x + 20, x + 20, x + 10);
            else
                std::fprintf(f, "4,\"POLYGON ((%d 0,%d 0,%d 40,%d 0))\"\n", x, x + 30, x + 15, x);
        }
        std::fclose(f);
    }
    const Result gdal =
        Shell("ogr2ogr -f DXF " + Q(in) + " " + Q(csv) + " -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -select '' 2>&1");
    ASSERT_EQ(gdal.exitCode, 0) << gdal.out;
    const Result r = Cadconv(Q(in) + " " + Q(out) + " ACAD12 DXF");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\n20 hatches, multiline texts, ellipses and splines converted to polylines and texts, 0 of them "
                         "approximated\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Ezdxf("audit " + Q(out)).substr(0, 9), "AC1009 0 ");
    const std::string before = Ezdxf("features " + Q(in)), after = Ezdxf("features " + Q(out));
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 40 + 30 + 20 + 5);  // five rings are holes
    EXPECT_EQ(after, before);
    EXPECT_EQ(FeatureCount(out), "95");
}

TEST_F(CadConvTest, CurvesAndMultilineTextsOfLaterVersionsInR12) {
    // ezdxf's ellipses, splines (control frame, open, rational), a formatted
    // multiline text and hatches (a polyline path with a bulge; lines, an arc
    // and an elliptic arc as edges) to R12. ezdxf measures each polyline
    // against the curve it stands for: its vertices on the curve, its chords
    // within a ten-thousandth of the curve's size.
    const fs::path in = dir / "curves.dxf", out = dir / "curves12.dxf";
    ASSERT_EQ(Ezdxf("curves " + Q(in)), "");
    const Result r = Cadconv(Q(in) + " " + Q(out) + " ACAD12 DXF");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("\n8 hatches, multiline texts, ellipses and splines converted to polylines and texts, 7 of them "
                         "approximated\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(Ezdxf("audit " + Q(out)), "AC1009 0 9\n");
    std::istringstream report(Ezdxf("deviation " + Q(in) + " " + Q(out)));
    std::string kind;
    int curves = 0;
    std::vector<std::string> texts;
    while (report >> kind) {
        if (kind == "TEXT") {
            std::string text;
            std::getline(report, text);
            texts.push_back(text.substr(1));
            continue;
        }
        int vertices = 0;
        double onCurve = 1, chord = 1;
        report >> vertices >> onCurve >> chord;
        SCOPED_TRACE(kind + " " + std::to_string(curves));
        EXPECT_GT(vertices, 8);
        EXPECT_LT(onCurve, 1e-9);
        EXPECT_LT(chord, 1.01e-4);
        ++curves;
    }
    EXPECT_EQ(curves, 5);
    EXPECT_EQ(texts, (std::vector<std::string>{"Station 12", "Second line x"}));
}

TEST_F(CadConvTest, LaterVersionsAndDxb) {
    const fs::path in = dir / "in.dxf";
    ASSERT_EQ(Ezdxf("make R2013 " + Q(in)), "");
    struct Case {
        const char* version;
        const char* acadver;  // as ezdxf reads it back (R13 and R14 files it loads as 2000)
    };
    const Case cases[] = {{"ACAD2000", "AC1015"}, {"acad2004", "AC1018"}, {"ACAD2007", "AC1021"},
                          {"ACAD2010", "AC1024"}, {"ACAD2013", "AC1027"}, {"ACAD14", "AC1015"}};
    for (const auto& c : cases) {
        const fs::path out = dir / (std::string(c.version) + ".dxf");
        const Result r = Cadconv(Q(in) + " " + Q(out) + " " + c.version + " DXF 300 200");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(Ezdxf("audit " + Q(out)).substr(0, 9), std::string(c.acadver) + " 0 ") << c.version;
        EXPECT_EQ(FeatureCount(out), FeatureCount(in)) << c.version;
        EXPECT_NE(Shell("file " + Q(dir / (std::string(c.version) + ".bmp"))).out.find("200 x 300 x 24"), std::string::npos);
    }
    // An unknown version keeps the default, silently: 2000 for a DXF input.
    Result r = Cadconv(Q(in) + " " + Q(dir / "u.dxf") + " ACAD2018 DXF");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Ezdxf("audit " + Q(dir / "u.dxf")).substr(0, 6), "AC1015");
    EXPECT_EQ(r.out.find("ACAD2018"), std::string::npos);

    r = Cadconv(Q(in) + " " + Q(dir / "d.dxb") + " ACAD12 DXB");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Shell("head -c 15 " + Q(dir / "d.dxb")).out, "AutoCAD DXB 1.0");
}

TEST_F(CadConvTest, Failures) {
    // A damaged DWG, DWG output, a missing input, a damaged DXF: one error line, non-zero exit, nothing written.
    const fs::path bad = dir / "bad.dxf";
    std::FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nnot-a-number\n", f);
    std::fclose(f);
    const fs::path in = dir / "in.dxf";
    ASSERT_EQ(Ezdxf("make R12 " + Q(in)), "");
    std::FILE* dwg = std::fopen((dir / "x.dwg").c_str(), "w");
    std::fputs("AC1015\x01\x02", dwg);
    std::fclose(dwg);
    struct Case {
        std::string args;
        const char* message;
        int lines = 5;  // banner, error, shutdown; a drawing that was read adds its version
    };
    // Block A holds a line and four inserts of A: 4^16 lines at the insert depth bound.
    const fs::path bomb = dir / "bomb.dxf";
    std::string insert = "  0\nINSERT\n  8\n0\n  2\nA\n 10\n0\n 20\n0\n";
    std::FILE* b = std::fopen(bomb.c_str(), "w");
    std::fputs(("  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  8\n0\n  2\nA\n 70\n0\n 10\n0\n 20\n0\n"
                "  0\nLINE\n  8\n0\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n" +
                insert + insert + insert + insert + "  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n" + insert +
                "  0\nENDSEC\n  0\nEOF\n")
                   .c_str(),
               b);
    std::fclose(b);
    fs::copy_file(bad, dir / "fake.dwg");
    const Case cases[] = {
        {Q(bomb) + " " + Q(dir / "o.dxf") + " ACAD12 DXF", "blocks expand to more than 5000000 entities", 7},
        {Q(bomb) + " " + Q(dir / "o.dxb") + " ACAD12 DXB", "blocks expand to more than 5000000 entities", 7},
        {Q(dir / "x.dwg") + " " + Q(dir / "o.dxf"), "x.dwg\" is not read: "},  // the library's reason, or no Node.js
        {Q(bad.parent_path() / "fake.dwg") + " " + Q(dir / "o.dxf"),
         "fake.dwg\" is not a DWG file (it does not begin with a DWG release code), nor a DXF drawing (DXF read error at line 8: "
         "number expected"},
        {Q(in) + " " + Q(dir / "o.dwg"), "DWG output is not supported"},  // default type for a DXF input
        {Q(dir / "none.dxf") + " " + Q(dir / "o.dxf") + " ACAD12 DXF", "Can't open file"},
        {Q(bad) + " " + Q(dir / "o.dxf") + " ACAD12 DXF", "line 8: number expected"},
    };
    for (const auto& c : cases) {
        const Result r = Cadconv(c.args);
        EXPECT_EQ(r.exitCode, 2) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.lines) << r.out;
        EXPECT_EQ(r.out.find("Finished Successfully"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "o.dxf") || fs::exists(dir / "o.dwg") || fs::exists(dir / "o.dxb") ||
                     fs::exists(dir / "o.bmp"));
    }
    // One argument and no terminal: the usage text and exit 1 at once.
    const Result usage = Cadconv(Q(in));
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.out.rfind("tusage: cadconv filename out_filename  [OutVer]", 0), 0u);
}

// LibreDWG's test drawings (../shared, GPL-3.0, not copied here) to R12 DXF:
// ezdxf audits each output and compares it with the DXF that AutoCAD wrote
// beside the drawing, or with AutoCAD's property dump of its one entity (six
// digits); r14_v.dwg has neither, its counts are those libdxfrw reads.
TEST_F(CadConvTest, DwgDrawingsToR12AsTheirAuthorsDxfAndDumpsHoldThem) {
    const fs::path shared = mztest::SharedTestdata() / "dwg";
    if (!fs::is_directory(shared)) GTEST_SKIP() << shared << " is absent (LibreDWG's test drawings stay outside the repository)";
    if (cad::NodeProgram().empty()) GTEST_SKIP() << "no Node.js here (scripts/deps installs it)";
    if (!fs::exists(fs::path(cad::DwgConverterScript()).parent_path() / "node_modules/@mlightcad/libredwg-web"))
        GTEST_SKIP() << "the DWG library is not installed (scripts/deps installs it)";
    struct Case {
        const char* dwg;
        const char* reference;  // beside the drawing; none: the counts below
        int version;
        const char* counts = nullptr;
    };
    const Case cases[] = {
        {"2000_entities-2d.dwg", "2000_entities-2d.dxf", 23},
        {"sample_2000.dwg", "sample_2000.dxf", 23},
        {"sample_2018.dwg", "sample_2018.dxf", 31},
        {"2018_Arc.dwg", "2018_Arc.txt", 31},
        {"2018_Line.dwg", "2018_Line.txt", 31},
        {"2018_Polyline.dwg", "2018_Polyline.txt", 31},
        {"2018_Text.dwg", "2018_Text.txt", 31},
        {"2018_circle.dwg", "2018_circle.txt", 31},
        {"r14_v.dwg", nullptr, 21, "LINE/R-DOOR-OTLN=16 TEXT/R-DOOR-ANNO=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dwg);
        const fs::path out = dir / (fs::path(c.dwg).stem().string() + ".dxf");
        const Result r = Cadconv(Q(shared / c.dwg) + " " + Q(out) + " ACAD12 DXF");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        EXPECT_NE(r.out.find("\nFile Version: " + std::to_string(c.version) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("cadconv Finished Successfully"), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(dir / (fs::path(c.dwg).stem().string() + ".bmp")));
        const std::string cmp = Ezdxf("compare " + Q(out) + " " + Q(c.reference ? shared / c.reference : out));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(cmp, m, std::regex("^out (.*)\n", std::regex::multiline))) << cmp;
        const std::string counts = m[1];
        EXPECT_NE(cmp.find("audit 0\n"), std::string::npos) << cmp;
        EXPECT_EQ(cmp.find("mismatch"), std::string::npos) << cmp;
        if (!c.reference) {
            EXPECT_EQ(counts, c.counts);
            continue;
        }
        EXPECT_NE(cmp.find("\nref " + counts + "\n"), std::string::npos) << cmp;
        if (std::regex_search(cmp, m, std::regex("out-layers (.*)\n")))
            EXPECT_NE(cmp.find("\nref-layers " + m[1].str() + "\n"), std::string::npos) << cmp;
        if (std::regex_search(cmp, m, std::regex("deviation (\\S+)")))
            EXPECT_LE(std::stod(m[1]), 1e-9) << cmp;
        else if (std::regex_search(cmp, m, std::regex("dump-ratio (\\S+)")))
            EXPECT_LE(std::stod(m[1]), 1.0) << cmp;
        else
            ADD_FAILURE() << cmp;
    }
    // Release 11/12 the library reads only in part: refused by name, nothing written.
    const Result old = Cadconv(Q(shared / "r11_entities-2d.dwg") + " " + Q(dir / "r11.dxf") + " ACAD12 DXF");
    EXPECT_EQ(old.exitCode, 2);
    EXPECT_NE(old.out.find("is a DWG of Release 12 or older (AC1009): not read"), std::string::npos) << old.out;
    EXPECT_FALSE(fs::exists(dir / "r11.dxf") || fs::exists(dir / "r11.bmp"));
    // DWG output stays refused: the library here has no DWG writer.
    const Result dwgOut = Cadconv(Q(shared / "sample_2000.dwg") + " " + Q(dir / "again.dwg") + " ACAD2000 DWG");
    EXPECT_EQ(dwgOut.exitCode, 2);
    EXPECT_NE(dwgOut.out.find("DWG output is not supported"), std::string::npos) << dwgOut.out;
    EXPECT_FALSE(fs::exists(dir / "again.dwg"));
}

TEST(CadConvOptions, DefaultsAndPreviewName) {
    using cadconv::OutType;
    using dxf::DxfVersion;
    struct Case {
        std::vector<std::string> args;
        DxfVersion version;
        OutType type;
        int height, width;
    };
    const Case cases[] = {
        {{"in.dwg", "out.dxf"}, DxfVersion::R12, OutType::DXF, 24, 24},
        {{"in.DXF", "out.dwg"}, DxfVersion::R2000, OutType::DWG, 24, 24},
        {{"a.dwg", "b.dwg", "acad2007", "dwg", "300", "200"}, DxfVersion::R2007, OutType::DWG, 300, 200},
        {{"a.dxf", "b.dxf", "0", "0"}, DxfVersion::R2000, OutType::DWG, 24, 24},
        {{"a.dxf", "b.dxf", "ACAD13", "Dxb", "12px", "x"}, DxfVersion::R13, OutType::DXB, 12, 0},
    };
    for (const auto& c : cases) {
        const auto o = cadconv::ParseOptions(c.args);
        EXPECT_EQ(o.version, c.version) << c.args[0];
        EXPECT_EQ(o.type, c.type) << c.args[0];
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.width, c.width);
    }
    EXPECT_EQ(cadconv::PreviewName("plan.dwg"), "plan.bmp");
    EXPECT_EQ(cadconv::PreviewName("/x/plan.dxf"), "/x/plan.bmp");
}

// Layer names of several scripts (ezdxf's R2013 drawing, UTF-8) written as
// each release cadconv writes: R12 to 2004 in the code page that holds the
// most of their letters ($DWGCODEPAGE says which; GBK here, which holds the
// Cyrillic and Greek letters and ü), a name it cannot hold romanised and
// told (ezdxf refuses a \U+ escape in a name); 2007 and later in UTF-8,
// every name as it was. ezdxf reads all five with no audit error, each line
// on its layer.
TEST_F(CadConvTest, LayerNamesOfEveryScriptInEveryRelease) {
    const fs::path in = dir / "named.dxf";
    const std::vector<std::string> names = {"\xD0\x9F\xD1\x83\xD0\xBD\xD0\xBA\xD1\x82\xD1\x8B",  // Пункты
                                            "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1",          // Αθήνα
                                            "\xC5\x81\xC3\xB3"
                                            "d\xC5\xBA",  // Łódź
                                            "Z\xC3\xBCrich",
                                            "WALLS",
                                            "Lodz"};
    std::string args = "named " + Q(in);
    for (const std::string& n : names) args += " '" + n + "'";
    ASSERT_EQ(Ezdxf(args), "");
    const struct {
        const char* version;
        const char* acadver;
        const char* page;
        std::vector<std::string> written;  // as ezdxf reads the lines' layers, sorted
        const char* told;
    } cases[] = {
        {"ACAD12",
         "AC1009",
         "ANSI_936",
         {"Athina", "Lodz", "Lodz_2", "WALLS", "Z\xC3\xBCrich", names[0]},
         "2 names of layers, blocks or styles have letters the drawing's code page cannot hold: written instead "
         "\xC5\x81\xC3\xB3"
         "d\xC5\xBA as Lodz_2, \xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 as Athina"},
        {"ACAD2000", "AC1015", "ANSI_936", {"Athina", "Lodz", "Lodz_2", "WALLS", "Z\xC3\xBCrich", names[0]}, "2 names"},
        {"ACAD2004", "AC1018", "ANSI_936", {"Athina", "Lodz", "Lodz_2", "WALLS", "Z\xC3\xBCrich", names[0]}, "2 names"},
        {"ACAD2007", "AC1021", "?", {"Lodz", "WALLS", "Z\xC3\xBCrich", names[2], names[1], names[0]}, ""},
        {"ACAD2010", "AC1024", "?", {"Lodz", "WALLS", "Z\xC3\xBCrich", names[2], names[1], names[0]}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const fs::path out = dir / (std::string(c.version) + ".dxf");
        const Result r = Cadconv(Q(in) + " " + Q(out) + " " + c.version + " DXF 24 24");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        if (*c.told) {
            EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
        } else {
            EXPECT_EQ(r.out.find("written instead"), std::string::npos) << r.out;
        }
        std::istringstream read(Ezdxf("layers " + Q(out)));
        std::string head;
        std::getline(read, head);
        EXPECT_EQ(head, std::string(c.acadver) + " " + c.page + " 0");
        std::vector<std::string> on;
        for (std::string l; std::getline(read, l);)
            if (l.rfind("ON ", 0) == 0) on.push_back(l.substr(3));
        EXPECT_EQ(on, c.written);
    }
}
