// SINEX station coordinates: a real AUSPOS solution (testdata/sinex, three
// of its fifteen sites), its matrix in the other forms the format allows,
// velocities, and the faults a reader meets, each naming its line.
#include "gnss/files/Sinex.h"
#include "gnss/files/SinexWrite.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>

using namespace gnss::files;

namespace {

const char* const kReal = "sinex/auspos-str1-3sites.snx";

// The line number of the first `what` in text.
int LineOf(const std::string& text, const std::string& what) {
    const size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(std::min(at, text.size())), '\n'));
}

SinexFile Read(const std::string& text, const SinexOptions& o = {}) {
    SinexFile f;
    std::string e;
    EXPECT_TRUE(ParseSinex(text, f, e, o)) << e;
    return f;
}

}  // namespace

// Expected values: the file's own columns (SITE/ID, SITE/RECEIVER, ...,
// SOLUTION/ESTIMATE and MATRIX_ESTIMATE rows 1-9, read by eye).
TEST(Sinex, RealAusposSolution) {
    const SinexFile f = Read(test::Text(kReal), {.WholeMatrix = true});
    EXPECT_EQ(f.Header.Kind, "SNX");
    EXPECT_EQ(f.Header.Version, "2.01");
    EXPECT_EQ(f.Header.Agency, "XYZ");
    EXPECT_EQ(f.Header.DataAgency, "IGS");
    EXPECT_EQ(f.Header.Start.Year, 2025);
    EXPECT_EQ(f.Header.Start.Day, 333);
    EXPECT_EQ(f.Header.End.Second, 86370);
    EXPECT_EQ(f.Header.Technique, 'P');
    EXPECT_EQ(f.Header.Parameters, 45);  // the whole file's; the cut keeps 9
    EXPECT_EQ(f.Header.Constraint, '0');
    EXPECT_EQ(f.Header.Contents, "S");
    ASSERT_EQ(f.Reference.size(), 6u);
    EXPECT_EQ(f.Reference[3].first, "SOFTWARE");
    EXPECT_EQ(f.Reference[3].second, "Bernese GNSS Software Version 5.2");
    EXPECT_EQ(f.Frame(), "");  // the file names none

    struct SiteCase {
        const char *code, *domes, *description;
        double lon, lat, height;
        const char *receiver, *antenna;
        double up;
    } const sites[] = {
        {"ALIC", "50137M001", "ALIC 50137M001", 133 + 53 / 60.0 + 7.9 / 3600, -(23 + 40 / 60.0 + 12.4 / 3600), 603.2,
         "SEPT POLARX5", "TWIVC6050       NONE", 0.025},
        {"BRDW", "AUM000200", "BRDW AUM000200", 149 + 47 / 60.0 + 6.7 / 3600, -(35 + 26 / 60.0 + 47.3 / 3600), 679.5,
         "TRIMBLE ALLOY", "LEIAR10         NONE", 0},
        {"CEDU", "50138M001", "CEDU 50138M001", 133 + 48 / 60.0 + 35.4 / 3600, -(31 + 51 / 60.0 + 60.0 / 3600), 144.7,
         "TRIMBLE ALLOY", "TWIVC6050       NONE", 0.025},
    };
    ASSERT_EQ(f.Sites.size(), 3u);
    for (const SiteCase& c : sites) {
        SCOPED_TRACE(c.code);
        const SinexSite* s = f.Site(c.code, "A");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Domes, c.domes);
        EXPECT_EQ(s->Description, c.description);
        EXPECT_NEAR(s->Longitude, c.lon, 1e-12);
        EXPECT_NEAR(s->Latitude, c.lat, 1e-12);
        EXPECT_DOUBLE_EQ(s->Height, c.height);
        EXPECT_EQ(s->Receiver, c.receiver);
        EXPECT_EQ(s->ReceiverSerial, "");  // "-----"
        EXPECT_EQ(s->Antenna, c.antenna);
        EXPECT_EQ(s->EccentricityAxes, "UNE");
        EXPECT_DOUBLE_EQ(s->Eccentricity[0], c.up);
    }

    struct StationCase {
        const char* code;
        double x, y, z, sx, cxy, czy;
    } const stations[] = {
        {"ALIC", -.405205296884358E+07, 0.421283595074131E+07, -.254510426632942E+07, .135326E-02, -0.12446803211099E-05,
         -0.88439735938875E-06},
        {"BRDW", -.449563574371494E+07, 0.261807870995070E+07, -.367872621627262E+07, .147360E-02, -0.10883472895099E-05,
         -0.77650487428426E-06},
        {"CEDU", -.375347344765168E+07, 0.391274104154810E+07, -.334795939837226E+07, .123981E-02, -0.93531779181409E-06,
         -0.71550217999144E-06},
    };
    ASSERT_EQ(f.Stations.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const StationCase& c = stations[i];
        const SinexStation& s = f.Stations[i];
        SCOPED_TRACE(c.code);
        EXPECT_EQ(s.Code, c.code);
        EXPECT_EQ(s.Solution, "1");
        EXPECT_DOUBLE_EQ(s.X[0], c.x);
        EXPECT_DOUBLE_EQ(s.X[1], c.y);
        EXPECT_DOUBLE_EQ(s.X[2], c.z);
        EXPECT_DOUBLE_EQ(s.Sigma[0], c.sx);
        ASSERT_TRUE(s.HasMatrix);
        EXPECT_DOUBLE_EQ(s.Covariance[0][1], c.cxy);
        EXPECT_DOUBLE_EQ(s.Covariance[1][0], c.cxy);
        EXPECT_DOUBLE_EQ(s.Covariance[2][1], c.czy);
        EXPECT_FALSE(s.HasVelocity);
        // 25:333:43200, the middle of day 333 of 2025
        EXPECT_NEAR(s.Epoch.DecimalYear(), 2025 + 332.5 / 365, 1e-12);
        EXPECT_EQ(s.Mean.Second, 43185);
    }
    // the estimates' matrix, not the a-priori one after it: ALIC's X variance
    EXPECT_DOUBLE_EQ(f.Stations[0].Covariance[0][0], 0.18313251758458E-05);
    EXPECT_EQ(f.MatrixForm, "L COVA");
    ASSERT_EQ(f.Covariance.size(), 81u);
    EXPECT_DOUBLE_EQ(f.Covariance[0 * 9 + 3], 0.60720169666580E-06);  // row 4, column 1
    EXPECT_DOUBLE_EQ(f.Covariance[3 * 9 + 0], 0.60720169666580E-06);
    EXPECT_DOUBLE_EQ(f.Covariance[8 * 9 + 8], 0.10969166101051E-05);
}

// The same matrix as upper-triangle correlations and as an information
// matrix (testdata/sinex/forms.py, numpy): read back to the covariances.
TEST(Sinex, CorrelationAndInformationFormsGiveTheCovariances) {
    const SinexFile cova = Read(test::Text(kReal), {.WholeMatrix = true});
    struct Case {
        const char* file;
        const char* form;
        double tolerance;  // of 1e-6 m² values: the 15 digits of the file, an inversion's loss
    } const cases[] = {
        {"sinex/auspos-str1-3sites-ucorr.snx", "U CORR", 1e-18},
        {"sinex/auspos-str1-3sites-info.snx", "L INFO", 1e-16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const SinexFile f = Read(test::Text(c.file), {.WholeMatrix = true});
        EXPECT_EQ(f.MatrixForm, c.form);
        ASSERT_EQ(f.Stations.size(), 3u);
        for (size_t s = 0; s < 3; ++s)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    EXPECT_NEAR(f.Stations[s].Covariance[a][b], cova.Stations[s].Covariance[a][b], c.tolerance);
        ASSERT_EQ(f.Covariance.size(), 81u);
        for (size_t i = 0; i < 81; ++i) EXPECT_NEAR(f.Covariance[i], cova.Covariance[i], c.tolerance) << i;
    }
}

// Correlations scaled to covariances give a matrix symmetric to the bit,
// whatever order the two sigmas meet a correlation in (one of 3e-3 and 1e-4
// comes out one unit apart when multiplied in turn).
TEST(Sinex, CorrelationsGiveAnExactlySymmetricMatrix) {
    const std::string text =
        "%=SNX 2.10 TST 24:100:00000 TST 20:001:00000 20:366:86370 P 00006 2 S\n"
        "+SOLUTION/ESTIMATE\n"
        "     1 STAX   WTZR  A    1 15:001:00000 m    2  4.07558021000000E+06 1.00000E-03\n"
        "     2 STAY   WTZR  A    1 15:001:00000 m    2  9.31735300000000E+05 2.00000E-03\n"
        "     3 STAZ   WTZR  A    1 15:001:00000 m    2  4.80162863000000E+06 3.00000E-03\n"
        "     4 VELX   WTZR  A    1 15:001:00000 m/y  2 -1.55000000000000E-02 1.00000E-04\n"
        "     5 VELY   WTZR  A    1 15:001:00000 m/y  2  1.73000000000000E-02 1.00000E-04\n"
        "     6 VELZ   WTZR  A    1 15:001:00000 m/y  2  1.05000000000000E-02 1.00000E-04\n"
        "-SOLUTION/ESTIMATE\n"
        "+SOLUTION/MATRIX_ESTIMATE U CORR\n"
        "     1     1  1.0E-03 0.5 0.1\n"
        "     2     2  2.0E-03 0.3\n"
        "     3     3  3.0E-03 1.0E-04\n"
        "-SOLUTION/MATRIX_ESTIMATE U CORR\n"
        "%ENDSNX\n";
    for (const char* file : {"", "sinex/auspos-str1-3sites-ucorr.snx"}) {
        SCOPED_TRACE(*file ? file : "six parameters");
        const SinexFile f = Read(*file ? test::Text(file) : text, {.WholeMatrix = true});
        const size_t n = f.Estimates.size();
        ASSERT_EQ(f.Covariance.size(), n * n);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < i; ++j) EXPECT_EQ(f.Covariance[i * n + j], f.Covariance[j * n + i]) << i << ", " << j;
        for (const SinexStation& s : f.Stations)
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < a; ++b) EXPECT_EQ(s.Covariance[a][b], s.Covariance[b][a]) << s.Code;
    }
}

// A weekly combination's form (testdata/sinex/wtzr-two-solutions.snx):
// velocities, two solutions of one site, the frame named in a comment,
// four-digit years, no matrix (sigmas alone).
TEST(Sinex, VelocitiesSolutionsAndFrame) {
    const SinexFile f = Read(test::Text("sinex/wtzr-two-solutions.snx"));
    EXPECT_EQ(f.Header.Start.Year, 2020);
    EXPECT_EQ(f.Frame(), "IGS20");
    ASSERT_EQ(f.Stations.size(), 2u);
    const SinexStation& a = f.Stations[0];
    EXPECT_TRUE(a.HasVelocity);
    EXPECT_DOUBLE_EQ(a.V[0], -0.0155);
    EXPECT_DOUBLE_EQ(a.SigmaV[2], 1e-4);
    EXPECT_FALSE(a.HasMatrix);
    EXPECT_DOUBLE_EQ(a.Covariance[1][1], 4e-6);
    EXPECT_DOUBLE_EQ(a.Covariance[0][1], 0);
    EXPECT_DOUBLE_EQ(a.Epoch.DecimalYear(), 2015.0);
    EXPECT_EQ(f.Stations[1].Solution, "2");
    EXPECT_FALSE(f.Stations[1].HasVelocity);
    EXPECT_EQ(f.Estimates.size(), 10u);
}

TEST(Sinex, MalformedFilesNameTheirLine) {
    const std::string real = test::Text(kReal);
    const std::string stay = "     2 STAY   ALIC  A    1 25:333:43200 m    0 0.421283595074131E+07 .127519E-02\n";
    struct Case {
        const char* what;
        std::string from, to;  // the first `from` made `to`
        const char* at;        // the line named: the first of this text after the change
        const char* error;
    } const cases[] = {
        {"a position axis missing", stay, "", "     1 STAX   ALIC", "lacks one of STAX, STAY, STAZ"},
        {"unit", "43200 m    0 -.405", "43200 mm   0 -.405", "     1 STAX", "unit 'mm'"},
        {"reference epoch", "     1 STAX   ALIC  A    1 25:333:43200", "     1 STAX   ALIC  A    1 25:400:43200", "     1 STAX",
         "reference epoch"},
        {"no number", "-.405205296884358E+07 .135326E-02", "-.405205296884358E+07 nan", "     1 STAX", "value"},
        {"a parameter twice", "     2 STAY   ALIC", "     1 STAY   ALIC", "     1 STAY", "twice"},
        {"outside the triangle", "     2     1 -0.12446803211099E-05  0.16261047203566E-05",
         "     2     2 -0.12446803211099E-05  0.16261047203566E-05", "     2     2 -0.1244", "triangle"},
        {"no such parameter", "     9     7  0.83922743899257E-06", "    99     7  0.83922743899257E-06", "    99     7",
         "no estimated parameter"},
        {"a block closed by another", "-SOLUTION/ESTIMATE\n", "-SOLUTION/EPOCHS \n", "-SOLUTION/EPOCHS \n", "ends inside"},
        {"a block inside another", "-SOLUTION/ESTIMATE\n", "+SITE/ID\n", "+SITE/ID\n*---", "starts inside"},
        {"matrix form", "+SOLUTION/MATRIX_ESTIMATE L COVA", "+SOLUTION/MATRIX_ESTIMATE L COVX", "     1     1  0.18",
         "matrix block"},
        {"approximate position", "133 53  7.9", "133 73  7.9", " ALIC  A 50137M001", "approximate position"},
        {"header time", "25:335:01280", "25:335:91280", "%=SNX", "header"},
        {"no SINEX", "%=SNX", "%=SNY", "%=SNY", "not a SINEX file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = test::Replaced(real, c.from, c.to);
        SinexFile f;
        std::string e;
        EXPECT_FALSE(ParseSinex(text, f, e));
        EXPECT_NE(e.find("line " + std::to_string(LineOf(text, c.at)) + ":"), std::string::npos) << e;
        EXPECT_NE(e.find(c.error), std::string::npos) << e;
    }
    // cut short inside the matrix: refused rather than read without its last rows
    SinexFile f;
    std::string e;
    EXPECT_FALSE(ParseSinex(real.substr(0, real.find("     9     1  0.295")), f, e));
    EXPECT_NE(e.find("cut short"), std::string::npos) << e;
}

// A matrix that no covariance can be: a station's block not positive
// definite (a correlation past one), or the same matrix given in both
// triangles with values that disagree, is refused by its line; the other
// triangle restating the first is read as one.
TEST(Sinex, MatricesThatAreNoCovariance) {
    const std::string real = test::Text(kReal);
    // the matrix again in its upper triangle, from the lower one's rows
    std::string upper = "+SOLUTION/MATRIX_ESTIMATE U COVA\n";
    {
        std::map<std::pair<int, int>, std::string> at;
        const size_t from = real.find("+SOLUTION/MATRIX_ESTIMATE L COVA"), to = real.find("-SOLUTION/MATRIX_ESTIMATE L COVA");
        std::istringstream rows(real.substr(from, to - from));
        for (std::string line; std::getline(rows, line);) {
            if (line.empty() || line[0] != ' ') continue;
            std::istringstream in(line);
            int r = 0, c = 0;
            in >> r >> c;
            for (std::string v; in >> v; ++c) at[{c, r}] = v;
        }
        for (const auto& [rc, v] : at) upper += " " + std::to_string(rc.first) + " " + std::to_string(rc.second) + " " + v + "\n";
        upper += "-SOLUTION/MATRIX_ESTIMATE U COVA\n";
    }
    const std::string both = test::Replaced(real, "%ENDSNX", upper + "%ENDSNX");
    const SinexFile f = Read(both);
    EXPECT_DOUBLE_EQ(f.Stations[0].Covariance[1][0], -0.12446803211099E-05);
    struct Case {
        const char* what;
        std::string text;
        const char* at;  // the line named: the first of this text
        const char* error;
    } const cases[] = {
        {"the triangles disagree", test::Replaced(both, " 1 2 -0.12446803211099E-05", " 1 2 -0.12456803211099E-05"),
         " 1 2 -0.12456803211099E-05", "the U and L blocks of the matrix disagree at parameters 1 and 2"},
        {"a correlation past one",
         test::Replaced(real, "     2     1 -0.12446803211099E-05", "     2     1 -0.22446803211099E-05"), "     9     7  0.8392",
         "the covariance of ALIC's position is not positive definite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SinexFile g;
        std::string e;
        EXPECT_FALSE(ParseSinex(c.text, g, e));
        EXPECT_NE(e.find("line " + std::to_string(LineOf(c.text, c.at)) + ":"), std::string::npos) << e;
        EXPECT_NE(e.find(c.error), std::string::npos) << e;
    }
}

// The limits against hostile files (gnss/files/README.md).
TEST(Sinex, MatrixLimits) {
    const auto file = [](int parameters, const char* form) {
        std::string t = "%=SNX 2.02 TST 24:001:00000\n+SOLUTION/ESTIMATE\n";
        char line[128];
        for (int i = 1; i <= parameters; ++i) {
            std::snprintf(line, sizeof line, " %5d %-6s %04d  A    1 24:001:00000 m    2 %21.14E %11.5E\n", i,
                          i % 3 == 1   ? "STAX"
                          : i % 3 == 2 ? "STAY"
                                       : "STAZ",
                          (i - 1) / 3, 1e6, 1e-3);
            t += line;
        }
        t += "-SOLUTION/ESTIMATE\n+SOLUTION/MATRIX_ESTIMATE L " + std::string(form) +
             "\n     1     1 1.0\n     2     2 1.0\n"
             "     3     3 1.0\n";
        return t + "-SOLUTION/MATRIX_ESTIMATE L " + form + "\n%ENDSNX\n";
    };
    SinexFile f;
    std::string e;
    EXPECT_FALSE(ParseSinex(file(1002, "INFO"), f, e));
    EXPECT_NE(e.find("at most 1000"), std::string::npos) << e;
    EXPECT_FALSE(ParseSinex(file(3003, "COVA"), f, e, {.WholeMatrix = true}));
    EXPECT_NE(e.find("at most 3000"), std::string::npos) << e;
    // the stations' blocks alone need no whole matrix
    ASSERT_TRUE(ParseSinex(file(3003, "COVA"), f, e)) << e;
    EXPECT_EQ(f.Stations.size(), 1001u);
    EXPECT_DOUBLE_EQ(f.Stations[0].Covariance[0][0], 1.0);
}

// The writer's file read back by the reader: a processed rover and the base
// it was measured from, held at its known position as a constrained
// parameter (constraint code 0, its a-priori sigma, never a variance of
// 0), every line within 80 columns; codes from names that are no ASCII or
// begin alike become four ASCII characters, each once; a DOMES number where
// there is one, blanks where not; refusals name the station.
TEST(SinexWrite, RoverAndHeldBaseReadBack) {
    std::set<std::string> taken;
    const std::pair<const char*, const char*> names[] = {
        {"ESBC00DNK", "ESBC"}, {"Z\xC3\xBCrich HB", "ZURI"},
        {"rover", "ROVE"},     {"rover 2", "ROV2"},
        {"<script>", "SCRI"},  {"\xD0\x9F\xD1\x83\xD0\xBD\xD0\xBA\xD1\x82", "PUNK"},
        {"A1", "A1__"},        {"", "____"}};
    for (const auto& [name, code] : names) EXPECT_EQ(SinexCode(name, taken), code) << name;
    EXPECT_TRUE(IsDomes("10118M001"));
    EXPECT_FALSE(IsDomes("10118X001"));
    EXPECT_FALSE(IsDomes("1"));

    const auto epoch = [](int day, int second) {
        SinexEpoch e;
        e.Year = 2005, e.Day = day, e.Second = second;
        return e;
    };
    SinexStationOut base, rover;
    base.Code = "0759", base.Held = true, base.Description = "0759 base";
    base.X[0] = -3976219.5082, base.X[1] = 3382372.5671, base.X[2] = 3652512.9849;
    for (int k = 0; k < 3; ++k) base.Covariance[k][k] = 1e-10;
    rover.Code = "3040", rover.Domes = "21702M002", rover.Description = "Z\xC3\xBCrich rover with a long name";
    rover.X[0] = -3978242.4348, rover.X[1] = 3382841.1715, rover.X[2] = 3649902.7667;
    const double c[3][3] = {{4e-6, 1e-6, 2e-6}, {1e-6, 3e-6, 5e-7}, {2e-6, 5e-7, 9e-6}};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) rover.Covariance[k][j] = c[k][j];
    for (SinexStationOut* s : {&base, &rover}) {
        s->Longitude = 139.62, s->Latitude = 35.13, s->Height = 75.2;
        s->Start = epoch(92, 0), s->End = epoch(92, 3570), s->Mean = epoch(92, 1785);
    }
    SinexWriteOptions o;
    o.Created = epoch(93, 45296);
    o.Comments = {"a comment long enough to be wrapped: " + std::string(60, 'x') + " and more words"};
    std::string text, error;
    ASSERT_TRUE(WriteSinex({base, rover}, o, text, error)) << error;
    size_t at = 0;
    for (size_t next; (next = text.find('\n', at)) != std::string::npos; at = next + 1)
        EXPECT_LE(next - at, 80u) << text.substr(at, next - at);

    SinexFile f;
    ASSERT_TRUE(ParseSinex(text, f, error)) << error;
    EXPECT_EQ(f.Header.Constraint, '0');
    EXPECT_EQ(f.Header.Parameters, 6);
    ASSERT_EQ(f.Stations.size(), 2u);
    EXPECT_EQ(f.Stations[0].Constraint, '0');
    EXPECT_EQ(f.Stations[1].Constraint, '2');
    EXPECT_NEAR(f.Stations[0].Sigma[0], 1e-5, 1e-10);
    EXPECT_NEAR(f.Stations[1].X[2], 3649902.7667, 1e-8);
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(f.Stations[1].Covariance[k][j], c[k][j], 1e-19);
    EXPECT_EQ(f.Stations[1].Mean.Second, 1785);
    ASSERT_NE(f.Site("3040", "A"), nullptr);
    EXPECT_EQ(f.Site("3040", "A")->Domes, "21702M002");
    EXPECT_EQ(f.Site("3040", "A")->Description, "Zurich rover with a lo");  // 22 characters
    EXPECT_EQ(f.Site("0759", "A")->Domes, "");
    EXPECT_NEAR(f.Site("0759", "A")->Longitude, 139.62, 1e-4);

    // refusals
    SinexStationOut zero = base;
    zero.Covariance[1][1] = 0;
    EXPECT_FALSE(WriteSinex({zero}, o, text, error));
    EXPECT_EQ(error, "station 0759 has no positive variance (held: give its constraint)");
    EXPECT_FALSE(WriteSinex({rover, rover}, o, text, error));
    EXPECT_EQ(error, "station code 3040 is used twice");
    SinexStationOut cut = rover;
    cut.Code = "Z\xC3\xBC";
    EXPECT_FALSE(WriteSinex({cut}, o, text, error));
}
