// The network report over stored Net, Node, Loop and Project rows: the
// sub-networks in the order of their first edge, the chi-square test at its
// bounds, loop ratios, and the same values in text, HTML and JSON.
#include "ReportTestSupport.h"
#include "utils/Text.h"

#include "core/GeoRoutines.h"
#include "core/Wgs84Definitions.h"
#include "core/TextRoutines.h"
#include "gnss/Antenna.h"
#include "gnss/FileHeader.h"
#include "processing/ProcessObjects.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include <unistd.h>

namespace qvx {
namespace {

using reporttest::Capture;
using reporttest::ReadFile;
using reporttest::ReportFixture;
using reporttest::Shell;

// The UTF-16LE report file as UTF-8 through iconv.
std::string Utf16Text(const std::string& path) { return Capture("iconv -f UTF-16LE -t UTF-8 '" + path + "'"); }

class NetworkReport : public ReportFixture {
protected:
    // Four sites near 48° N 11° E with a record set each; the edges of
    // solutions 1..4 in sub-networks 2, 1, 2, 3.
    void Build(double mu1, double mu2, double mu3) {
        TXNV_Database& db = *f.db.project;
        for (int k = 1; k <= 4; ++k) {
            double x, y, z;
            BLHToXYZ(48.0 + 0.01 * k, 11.0 + 0.01 * k, 500 + k, nullptr, x, y, z);
            db.ExecuteBound("INSERT INTO RinexFiles (FileID, FileName) VALUES (?, ?)",
                            {k, "/data/f" + std::to_string(k) + ".obs"});
            db.ExecuteBound(
                "INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID, Comment) VALUES (?, ?, ?, ?, ?, ?, 0, ?)",
                {k, "S" + std::to_string(k), x, y, z, k == 1 ? 0 : 3, k == 2 ? "left; right" : ""});
            db.ExecuteBound(
                "INSERT INTO Recordset (RecID, FileID, Name, GPSTimeBeg, GPSTimeEnd, TimeInterval, RecType, RMS, X, Y, Z, "
                "SiteID, OFile) VALUES (?, ?, ?, 0, 36000000, 300000, 0, 1, ?, ?, ?, ?, FALSE)",
                {k, k, "R" + std::to_string(k), x, y, z, k});
            db.ExecuteBound(
                "INSERT INTO Node (NodeID, IsStop, X, Y, Z, SX, SY, SZ, CXY, CXZ, CYZ, SubNetID) VALUES (?, FALSE, ?, ?, ?, "
                "0.002, 0.003, 0.004, 0.1, 0.2, 0.3, ?)",
                {k, x, y, z,
                 k == 1   ? 2
                 : k == 2 ? 1
                 : k == 3 ? 2
                          : 3});
        }
        f.manager->ImportFileList(true);
        const int subnets[] = {2, 1, 2, 3};
        const std::pair<int, int> ends[] = {{1, 3}, {1, 2}, {2, 3}, {3, 4}};
        for (int k = 0; k < 4; ++k) {
            const int v = VectorOf(ends[k].first, ends[k].second);
            ASSERT_GT(v, 0);
            db.ExecuteBound(
                "INSERT INTO Solution (SolutionID, VectorID, dX, dY, dZ, SX, SY, SZ, ContrastRatio) VALUES (?, ?, 100, 200, "
                "300, 0.001, 0.001, 0.002, 3.5)",
                {k + 1, v});
            db.ExecuteBound(
                "INSERT INTO Net (EdgeID, BegSiteID, EndSiteID, SolutionID, SubNetID, EdgeType, dX, dY, dZ, SX, SY, SZ) "
                "VALUES (?, ?, ?, ?, ?, 4, 100, 200, 300, 0.001, 0.001, 0.002)",
                {k + 1, ends[k].first, ends[k].second, k + 1, subnets[k]});
        }
        db.Execute("INSERT INTO Loop (LoopID, SX, SY, SZ) VALUES (1, 0.01, 0.02, 0.03)");
        for (int e : {1, 2, 3}) db.ExecuteBound("INSERT INTO LoopEdges (LoopID, EdgeID, Sign) VALUES (1, ?, FALSE)", {e});
        for (int id = 1; id <= 3; ++id) {
            dao::Variant n;
            db.QueryValueBound("SELECT Count(*) FROM Project WHERE ProjID = ?", {id}, 0, n);
            if (n.AsInt32() == 0) db.ExecuteBound("INSERT INTO Project (ProjID) VALUES (?)", {id});
            db.ExecuteBound(
                "UPDATE Project SET Mu = ?, ChiSquareLow = 0.5, ChiSquareHigh = 1.5, Tau = 3.25, LoopHE = 0, LoopHA = 0, "
                "LoopVE = 0, LoopVA = 0, Alpha = 5, AlphaTau = 1, AdjustmentMethod = 0, AdjustmentMode = 1, "
                "AdjustmentStiffMode = 2, BlundersInXYZ = FALSE, Mode2D = FALSE WHERE ProjID = ?",
                {id == 1   ? mu1
                 : id == 2 ? mu2
                           : mu3,
                 id});
        }
        f.manager->LoadSolutions();
        f.manager->LoadSites();
        f.manager->LoadEdges();
        f.manager->LoadLoops();
    }
    int VectorOf(int rec1, int rec2) {
        for (int i = 0; i < f.manager->Vectors().Count(); ++i) {
            auto* v = static_cast<TQVX_Vector*>(f.manager->Vectors().Items(i));
            if ((v->Rec1->ID == rec1 && v->Rec2->ID == rec2) || (v->Rec1->ID == rec2 && v->Rec2->ID == rec1)) return v->ID;
        }
        return 0;
    }
    void Fill(TQVX_ReportManager& m) {
        for (int i = 0; i < f.manager->Edges().Count(); ++i) m.Items(1).push_back(f.manager->Edges().Items(i));
        for (int i = 0; i < f.manager->Sites().Count(); ++i) m.Items(8).push_back(f.manager->Sites().Items(i));
        for (int i = 0; i < f.manager->Loops().Count(); ++i) m.Items(11).push_back(f.manager->Loops().Items(i));
    }
};

TEST_F(NetworkReport, SubnetsInTheirFirstEdgesOrderWithTheChiSquareTestAtItsBounds) {
    // Mu at the low bound (subnet 1), at the high bound (2), above it (3).
    Build(0.5, 1.5, 1.5001);
    auto m = Manager(geographic.get());
    Fill(*m);
    ASSERT_EQ(m->Items(1).size(), 4u);
    const std::string path = m->WriteReport(1);
    ASSERT_EQ(path, Folder() + "P_25.01.01_0905_NetReport.txt");
    const std::string text = Utf16Text(path);
    const size_t s2 = text.find("Subnet 2"), s1 = text.find("Subnet 1"), s3 = text.find("Subnet 3");
    ASSERT_NE(s2, std::string::npos) << text;
    EXPECT_LT(s2, s1);
    EXPECT_LT(s1, s3);
    EXPECT_EQ(text.find("Subnet", s3 + 1), std::string::npos) << "each sub-network once";
    const std::string chi = WPadRight("Chi square test: ", 30);
    auto testIn = [&](size_t from, size_t to) {
        const size_t at = text.find(chi, from);
        return at < to ? text.substr(at + chi.size(), 6) : std::string();
    };
    EXPECT_EQ(testIn(s2, s1), "Passed");
    EXPECT_EQ(testIn(s1, s3), "Passed");
    EXPECT_EQ(testIn(s3, text.size()), "Failed");
    // A sub-network without redundancy (the adjustment stores sigma0 and
    // the interval as 0): its test was not made, and is not called passed.
    f.db.project->Execute("UPDATE Project SET Mu = 0, ChiSquareLow = 0, ChiSquareHigh = 0 WHERE ProjID = 3");
    const std::string none = Utf16Text(m->WriteReport(1));
    const size_t at = none.find(chi, none.find("Subnet 3"));
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(none.substr(at + chi.size(), 26), "Not tested (no redundancy)");
    EXPECT_NE(text.find(WPadRight("Mode: ", 30) + "NEU/3D"), std::string::npos);
    EXPECT_NE(text.find(WPadRight("Chi2: ", 30) + "5%"), std::string::npos);
    EXPECT_NE(text.find(WPadRight("Adjustment method: ", 30) + "LSQ"), std::string::npos);
    EXPECT_NE(text.find(WPadRight("Critical tau: ", 30) + "3.250"), std::string::npos);
    // The loop with a zero tolerance prints ratio 0.
    EXPECT_NE(text.find("Loops"), std::string::npos);
    ASSERT_TRUE(m->Items(11).size() == 1u);
    TQVX_MemTable loops;
    m->DefineTableColumns(11, loops, true, false);
    m->FillTableRows(0, 11, &m->Items(11), loops);
    ASSERT_EQ(loops.RowCount(), 1u);
    EXPECT_EQ(loops.Get(0, "dE/T").AsDouble(), 0.0);
}

// A covariance (sigmas and correlations of X, Y, Z) rotated by hand into
// east, north and up at a latitude and longitude (degrees): C' = R C R',
// R's rows east, north, up; and a residual vector rotated with it.
struct ByHand {
    long double R[3][3];
    double sigma[3], correlation[3];  // E, N, U; EN, EU, NU
    ByHand(long double latDeg, long double lonDeg, const long double sg[3], const long double rho[3][3]) {
        const long double la = latDeg * M_PI / 180, lo = lonDeg * M_PI / 180;
        const long double r[3][3] = {{-std::sin(lo), std::cos(lo), 0},
                                     {-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo), std::cos(la)},
                                     {std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)}};
        long double enu[3][3] = {};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                R[i][j] = r[i][j];
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) enu[i][j] += r[i][a] * rho[a][b] * sg[a] * sg[b] * r[j][b];
            }
        for (int i = 0; i < 3; ++i) sigma[i] = std::sqrt(static_cast<double>(enu[i][i]));
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (int k = 0; k < 3; ++k) {
            const int i = pairs[k][0], j = pairs[k][1];
            correlation[k] = static_cast<double>(enu[i][j]) / (sigma[i] * sigma[j]);
        }
    }
    double Rotated(const long double v[3], int row) const {
        long double out = 0;
        for (int k = 0; k < 3; ++k) out += R[row][k] * v[k];
        return static_cast<double>(out);
    }
    // The table's sX, sY, sZ and cXY, cXZ, cYZ against these.
    template <class At>
    void Expect(const At& at) const {
        const char* sigmas[] = {"sX", "sY", "sZ"};
        const char* correlations[] = {"cXY", "cXZ", "cYZ"};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(at(sigmas[k]), sigma[k], 1e-9) << sigmas[k];
            EXPECT_NEAR(at(correlations[k]), correlation[k], 1e-6) << correlations[k];
        }
    }
};

// Captioned north, east and up, the adjusted vector's sigmas, correlations
// and residuals are rotated with it into the local frame at its base site:
// C' = R C R' with R's rows east, north, up at the base's latitude and
// longitude, written out here by hand. In XYZ they stay earth-centred.
TEST_F(NetworkReport, NeuColumnsCarryTheCovarianceRotatedWithTheVector) {
    Build(1, 1, 1);
    f.db.project->Execute(
        "UPDATE Net SET SX = 0.0016, SY = 0.0016, SZ = 0.0018, CXY = -0.77, CXZ = -0.5, CYZ = 0.5, RX = 0.001, RY = -0.002, "
        "RZ = 0.003 WHERE SolutionID = 1");
    f.manager->LoadEdges();
    auto m = Manager(geographic.get());
    Fill(*m);
    TReportItems first;
    for (TQVX_Feature* e : m->Items(1))
        if (static_cast<TQVX_Edge*>(e)->SolutionID == 1) first.push_back(e);
    ASSERT_EQ(first.size(), 1u);
    // Solution 1 runs from S1 (48.01 N, 11.01 E, 501 m).
    const long double sg[3] = {0.0016L, 0.0016L, 0.0018L};
    const long double rho[3][3] = {{1, -0.77L, -0.5L}, {-0.77L, 1, 0.5L}, {-0.5L, 0.5L, 1}};
    const ByHand local(48.01L, 11.01L, sg, rho);
    const long double r[3] = {0.001L, -0.002L, 0.003L};
    for (const bool xyz : {false, true}) {
        SCOPED_TRACE(xyz ? "XYZ" : "NEU");
        TQVX_MemTable t;
        m->DefineTableColumns(1, t, true, xyz);
        m->FillTableRows(0, 1, &first, t);
        ASSERT_EQ(t.RowCount(), 1u);
        const auto at = [&](const char* column) { return t.Get(0, column).AsDouble(); };
        if (xyz) {
            EXPECT_DOUBLE_EQ(at("sX"), 0.0016);
            EXPECT_DOUBLE_EQ(at("cXY"), -0.77);
            EXPECT_DOUBLE_EQ(at("rZ"), 0.003);
            continue;
        }
        EXPECT_EQ(t.FieldByName("sX").DisplayLabel.substr(t.FieldByName("sX").DisplayLabel.size() - 5), " E, m");
        local.Expect(at);
        EXPECT_NEAR(at("rX"), local.Rotated(r, 0), 1e-12);
        EXPECT_NEAR(at("rY"), local.Rotated(r, 1), 1e-12);
        EXPECT_NEAR(at("rZ"), local.Rotated(r, 2), 1e-12);
        // Rotated, the sigmas differ from the earth-centred ones the columns printed before.
        EXPECT_GT(std::fabs(at("sZ") - 0.0018), 1e-4);
    }
}

// The adjusted sites' sigmas and correlations as their captions name them:
// east, north and up at each site in a geodetic display (the network node's
// covariance rotated, C' = R C R'), X, Y and Z as stored in an earth-centred
// one.
TEST_F(NetworkReport, SiteSigmasAreTheOnesTheirCaptionsName) {
    Build(1, 1, 1);
    for (const int kind : {1, 0}) {
        SCOPED_TRACE(kind == 1 ? "geodetic" : "earth-centred");
        auto m = Manager(geographic.get(), kind);
        Fill(*m);
        TQVX_MemTable t;
        m->DefineTableColumns(9, t, true, false);
        // Sub-network 2: sites 1 and 3 (48.01 and 48.03 N, 11.01 and 11.03 E).
        m->FillTableRows(2, 9, &m->Items(8), t);
        ASSERT_EQ(t.RowCount(), 2u);
        for (size_t row = 0; row < 2; ++row) {
            const int k = row == 0 ? 1 : 3;
            const auto at = [&](const char* column) { return t.Get(row, column).AsDouble(); };
            const std::string label = t.FieldByName("sX").DisplayLabel;
            if (kind == 0) {
                EXPECT_EQ(label.substr(label.size() - 5), " X, m");
                EXPECT_DOUBLE_EQ(at("sX"), 0.002);
                EXPECT_DOUBLE_EQ(at("sY"), 0.003);
                EXPECT_DOUBLE_EQ(at("sZ"), 0.004);
                EXPECT_DOUBLE_EQ(at("cYZ"), 0.3);
                continue;
            }
            EXPECT_EQ(label.substr(label.size() - 5), " E, m");
            const long double sg[3] = {0.002L, 0.003L, 0.004L};
            const long double rho[3][3] = {{1, 0.1L, 0.2L}, {0.1L, 1, 0.3L}, {0.2L, 0.3L, 1}};
            ByHand(48.0L + 0.01L * k, 11.0L + 0.01L * k, sg, rho).Expect(at);
            // The stored X, Y, Z sigmas, which these columns printed before, differ.
            EXPECT_GT(std::fabs(at("sZ") - 0.004), 1e-4);
        }
    }
}

TEST_F(NetworkReport, HtmlAndJsonCarryTheTextsValues) {
    Build(0.75, 1.25, 2.0);
    f.params.FTReport = 1;
    auto m = Manager(geographic.get());
    Fill(*m);
    const std::string path = m->WriteReport(1);
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(opened.size(), 1u);
    const std::string html = opened[0];
    EXPECT_EQ(html, Folder() + "P_25.01.01_0905_NetworkReport/P_25.01.01_0905_NetworkReport.html");
    EXPECT_EQ(Shell("xmllint --html --noout '" + html + "' 2>/dev/null"), 0);
    EXPECT_EQ(Capture("xmllint --html --noout '" + html + "' 2>&1"), "");
    const std::string page = ReadFile(html);
    EXPECT_NE(page.find("</HTML>"), std::string::npos);
    for (const char* v :
         {"Subnet 2", "Subnet 1", "Subnet 3", "0.750", "1.250", "2.000", "Passed", "Failed", " NEU/3D", "Adjusted vectors"})
        EXPECT_NE(page.find(v), std::string::npos) << v;
    const std::string json = std::filesystem::path(path).parent_path().string() + "/JSONReport.json";
    // Every section the text has: the site table, three coordinate and three edge tables; the mode after one blank.
    const std::string check = Capture(
        "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
        "print(sorted(k for k in d)); print(len(d['SubMain']) if isinstance(d['SubMain'], list) else 1); "
        "print('mode', '\\\" NEU/3D\\\"' in json.dumps(d['TitleSub']))\" '" +
        json + "' 2>&1");
    EXPECT_NE(check.find("'Main'"), std::string::npos) << check;
    EXPECT_NE(check.find("'SubMainEdge'"), std::string::npos) << check;
    EXPECT_NE(check.find("mode True"), std::string::npos) << check;
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// python's csv module on the sites CSV: the field count of every line and the cells.
std::string PythonCsv(const std::string& path, const std::string& code) {
    return Capture(
        "/usr/bin/python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252'), "
        "delimiter=';')); " +
        code + "\" '" + path + "' 2>&1");
}

TEST_F(NetworkReport, SitesCsvKeepsItsColumnsAndOrder) {
    Build(1, 1, 1);
    // The rover of solution 4 placed from it: its base is its root.
    auto* s4 = static_cast<TQVX_Solution*>(f.manager->Solutions().FindByID(4));
    ASSERT_TRUE(s4 && s4->Vector);
    TQVX_Site* base = s4->Vector->Rec1->GetSite();
    TQVX_Site* rover = s4->Vector->Rec2->GetSite();
    ASSERT_TRUE(base && rover);
    const int32_t baseId = base->ID, roverId = rover->ID;
    f.db.project->ExecuteBound("UPDATE Site SET SnapedObjType = 2, SnapID = 4 WHERE SiteID = ?", {roverId});
    f.manager->LoadSites();
    rover = f.manager->SiteByID(roverId);
    base = f.manager->SiteByID(baseId);
    ASSERT_TRUE(base && rover);
    // Two record sets of one receiver on site S1 (numbers compared without case).
    TQVX_Site* s1 = f.manager->SiteByID(1);
    ASSERT_EQ(s1->Recordsets.size(), 1u);
    TQVX_Recordset extra(f.db.project.get(), f.db.param.get());
    extra.FileHeader = std::make_unique<TQVX_FileHeader>(f.db.project.get(), f.db.param.get());
    extra.FileHeader->FileName = "/data/second.obs";
    extra.FileHeader->Receiver.ReceiverNumber = "rx-1";
    extra.Antenna = std::make_unique<TQVX_Antenna>();
    s1->Recordsets[0]->FileHeader->Receiver.ReceiverNumber = "RX-1";
    s1->Recordsets.push_back(&extra);

    auto m = Manager(geographic.get());
    m->UpdateFromProject();
    m->CoordSys = geographic.get();
    for (int i = 0; i < f.manager->Sites().Count(); ++i) m->Items(8).push_back(f.manager->Sites().Items(i));
    const std::string path = m->SitesCsvReport();
    s1->Recordsets.pop_back();
    ASSERT_EQ(path, Folder() + "P_25.01.01_0905_NetReport.csv");
    EXPECT_EQ(opened, std::vector<std::string>{path});
    const std::string bytes = ReadFile(path);
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(bytes.find("\r\n"), std::string::npos);
    EXPECT_EQ(PythonCsv(path, "print(sorted(set(len(r) for r in rows)), len(rows))"), "[27] 5\n");
    // The comment with ";" is one field; the names in row order; the receiver counted once.
    EXPECT_EQ(PythonCsv(path, "print([r[12] for r in rows if r[0]=='S2'])"), "['left; right']\n");
    const std::string order = PythonCsv(path, "print(' '.join(r[0] for r in rows[1:]))");
    EXPECT_LT(order.find(base->SiteName), order.find(rover->SiteName)) << order;
    EXPECT_EQ(PythonCsv(path, "print([(r[19], r[23], r[26], r[22]) for r in rows if r[0]=='S1'])"),
              "[('2', '1', 'RX-1', 'f1.obs,second.obs')]\n");
    EXPECT_EQ(PythonCsv(path, "print([r[4] for r in rows if r[0]=='" + rover->SiteName + "'])"),
              "['Processing " + base->SiteName + "']\n");
    EXPECT_EQ(PythonCsv(path, "print(rows[0][5], '|', rows[0][6])"), "RMS , m | RMS  E, m\n");
}

// A reference point holds covariances (m²), as the adjustment reads them:
// its east, north and up sigmas are those of the rotated covariance. At
// 45° N on the prime meridian north is (Z - X)/√2 and up (X + Z)/√2, so
// with sX 1 cm, sZ 2 cm and a correlation of 0.5 (covariance 1e-4 m²)
// north is √1.5e-4 m and up √3.5e-4 m, east sY.
TEST_F(NetworkReport, SitesCsvRotatesAReferencePointsCovariances) {
    Build(1, 1, 1);
    auto fid = std::make_unique<TQVX_Fiducial>(f.db.project.get());
    fid->Name = "REF1";
    fid->ID = 77;
    BLHToXYZ(45.0, 0.0, 0.0, nullptr, fid->X, fid->Y, fid->Z);
    fid->SX = 0.01, fid->SY = 0.015, fid->SZ = 0.02;
    fid->SXZ = 0.5 * 0.01 * 0.02;
    f.manager->ReferencePoints().AddFeature(std::move(fid));
    TQVX_Site* s1 = f.manager->SiteByID(1);
    ASSERT_TRUE(s1);
    s1->SnapType = 1, s1->SnapID = 77;
    auto m = Manager(geographic.get());
    m->UpdateFromProject();
    m->CoordSys = geographic.get();
    m->Items(8).push_back(s1);
    const std::string path = m->SitesCsvReport();
    ASSERT_FALSE(path.empty());
    // sE, sN, sU in the columns the captions name.
    EXPECT_EQ(PythonCsv(path,
                        "h=rows[0]; r=[r for r in rows if r[0]=='S1'][0]; "
                        "print(r[h.index('RMS  E, m')], r[h.index('RMS  N, m')], r[h.index('RMS  U, m')])"),
              "0.0150 0.0122 0.0187\n");
}

// An adjusted site whose sigmas are below a millimetre (a short, well
// observed network) keeps them in a local display: their root sum square
// does not change with the rotation, and none is written as 0.
TEST_F(NetworkReport, SitesCsvKeepsSigmasBelowAMillimetre) {
    Build(1, 1, 1);
    f.db.project->Execute("UPDATE Node SET SX = 0.0003, SY = 0.0002, SZ = 0.0004, CXY = 0.1, CXZ = 0.2, CYZ = 0.3");
    f.db.project->Execute("UPDATE Site SET SnapedObjType = 3");
    f.manager->LoadSites();
    auto m = Manager(geographic.get());
    m->UpdateFromProject();
    m->CoordSys = geographic.get();
    for (int i = 0; i < f.manager->Sites().Count(); ++i) m->Items(8).push_back(f.manager->Sites().Items(i));
    const std::string path = m->SitesCsvReport();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(
        PythonCsv(path,
                  "h=rows[0]; r=[r for r in rows if r[0]=='S2'][0]; "
                  "print(r[h.index('RMS , m')], min(float(r[h.index(c)]) for c in ('RMS  E, m', 'RMS  N, m', 'RMS  U, m')) > 0)"),
        "0.00054 True\n");
}

TEST_F(NetworkReport, SitesCsvWithoutDisplaySystemSaysSo) {
    auto m = Manager(nullptr);
    EXPECT_EQ(m->SitesCsvReport(), "");
    EXPECT_EQ(errors, std::vector<std::string>{"No coordinate system"});
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST(CsvField, QuotedAsRfc4180) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"}, {"a;b", "\"a;b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""}, {"two\r\nlines", "\"two\r\nlines\""},
        {"", ""},           {"a,b", "a,b"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(CsvField(in, ';'), out) << in;
}

TEST_F(NetworkReport, FileListHasOneRowPerRecordSet) {
    Build(1, 1, 1);
    TQVX_Site* s1 = f.manager->SiteByID(1);
    TQVX_Recordset extra(f.db.project.get(), f.db.param.get());
    extra.FileHeader = std::make_unique<TQVX_FileHeader>(f.db.project.get(), f.db.param.get());
    extra.FileHeader->FileName = "nofolder.obs";
    s1->Recordsets.push_back(&extra);
    f.params.ReportSeparator = "|";
    f.props.TimeMode = 2;
    auto m = Manager(geographic.get());
    std::string path;
    m->WriteFileListReport(path);
    s1->Recordsets.pop_back();
    EXPECT_EQ(path, Folder() + "P_25.01.01_0905_FileListReport.csv");
    const std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::vector<std::string> lines;
    for (const std::string& l : SplitToStrings(Utf16Text(path), "\n", true)) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u + 5u) << Utf16Text(path);
    EXPECT_NE(lines[0].find("Site Name"), std::string::npos);
    EXPECT_EQ(lines[1].find_first_not_of('-'), std::string::npos);
    EXPECT_EQ(lines[2].substr(0, 2), "S1");
    EXPECT_NE(lines[2].find("/data/"), std::string::npos);
    EXPECT_NE(lines[2].find("f1.obs"), std::string::npos);
    EXPECT_EQ(lines[3].substr(0, 2), "S1");
    // No folder: an empty path column.
    const std::vector<std::string> cells = SplitToStrings(lines[3], "|", false);
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(text::Trim(cells[1]), "");
    EXPECT_EQ(text::Trim(cells[2]), "nofolder.obs");
    // Begin and end with the date, GPS time: 0 and 36 000 000 s after the GPS epoch
    // (`date -u -d "1980-01-06 UTC + 36000000 seconds"`).
    const std::vector<std::string> first = SplitToStrings(lines[2], "|", false);
    ASSERT_GE(first.size(), 5u);
    EXPECT_EQ(text::Trim(first[3]), "1980-01-06 00:00:00");
    EXPECT_EQ(text::Trim(first[4]), "1981-02-25 16:00:00");
    EXPECT_EQ(opened, std::vector<std::string>{path});
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// In UTM 32N: easting, northing and dN, dE, dU in the text, the HTML and
// the JSON report; the HTML's tables within a window of 900 pixels in
// headless chromium.
TEST_F(NetworkReport, PlaneSystemCaptionsAndTablesWithinThePage) {
    Build(0.75, 1.25, 2.0);
    f.params.FTReport = 1;
    TQVX_YQVCoordSys utm;
    ASSERT_NO_THROW(utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", ""));
    auto m = Manager(&utm, 2);
    Fill(*m);
    const std::string path = m->WriteReport(1);
    ASSERT_FALSE(path.empty());
    const std::string text = Utf16Text(path);
    // cs2cs -f %.4f EPSG:4326 EPSG:32632 of S1 (48.01 N, 11.01 E): 649904.7942 5319366.4081.
    EXPECT_NE(text.find("S1   649904.7942 5319366.4081"), std::string::npos) << text;
    ASSERT_EQ(opened.size(), 1u);
    const std::string page = ReadFile(opened[0]);
    for (const char* caption : {"Easting, m", "Northing, m", "dN", "dE", "dU", "Critical tau"})
        EXPECT_NE(page.find(caption), std::string::npos) << caption;
    EXPECT_EQ(page.find("Longitude"), std::string::npos);
    EXPECT_EQ(Capture("xmllint --html --noout '" + opened[0] + "' 2>&1"), "");
    const std::string json = std::filesystem::path(path).parent_path().string() + "/JSONReport.json";
    EXPECT_EQ(Capture("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                      "print(d['Main_Cap'][0]['X'], '|', d['Main_Cap'][0]['Y'], '|', d['SubMainEdge_Cap'][0]['dY'])\" '" +
                      json + "' 2>&1"),
              "Easting, m | Northing, m | dN\n");
    if (Capture("command -v chromium").empty()) GTEST_SKIP() << "no chromium on this machine";
    const std::string probe = Folder() + "probe.html";
    std::filesystem::copy_file(opened[0], probe);
    std::ofstream(probe, std::ios::app) << "<script>document.body.setAttribute('data-fit', document.documentElement.scrollWidth "
                                           "+ '/' + window.innerWidth)</script>";
    const std::string sandbox = geteuid() == 0 ? " --no-sandbox" : "";
    const std::string dom = Capture(
        "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync" +
        sandbox + " --user-data-dir='" + f.db.File("chromium") + "' --window-size=900,700 --dump-dom 'file://" + probe +
        "' 2>/dev/null");
    int width = 0, window = 0;
    const size_t at = dom.find("data-fit=\"");
    ASSERT_NE(at, std::string::npos) << dom.substr(0, 300);
    ASSERT_EQ(std::sscanf(dom.c_str() + at + 10, "%d/%d", &width, &window), 2);
    EXPECT_EQ(window, 900);
    EXPECT_LE(width, window);
}

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// The adjusted vectors follow the display: earth-centred (the project's
// display kind 0, or an earth-centred display system) they are dX, dY, dZ
// as stored, with their residuals and sigmas, though the blunders were
// tested in north, east, up; a geodetic display keeps north, east, up.
TEST_F(NetworkReport, EarthCentredDisplayPrintsEarthCentredVectors) {
    Build(1, 1, 1);
    f.db.project->Execute("UPDATE Project SET BlundersInXYZ = FALSE WHERE ProjID = 0");
    TQVX_YQVCoordSys ecef;
    ecef.LoadFromXml("ECEF", "WGS 84", wgs84::GeocentricDefinition());
    struct Case {
        const char* name;
        TQVX_YQVCoordSys* system;
        int kind;
        bool xyz;
    } cases[] = {{"earth-centred system", &ecef, 2, true},
                 {"earth-centred display kind", geographic.get(), 0, true},
                 {"geodetic", geographic.get(), 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Manager(c.system, c.kind);
        Fill(*m);
        const std::string path = m->WriteReport(1);
        ASSERT_FALSE(path.empty());
        const std::string text = Utf16Text(path);
        const size_t vectors = text.find("Adjusted vectors");
        ASSERT_NE(vectors, std::string::npos) << text;
        const std::string header = text.substr(text.find("No   Edge", vectors), 200);
        EXPECT_EQ(header.find(" dN "), c.xyz ? std::string::npos : header.find(" dN ")) << header;
        EXPECT_EQ(header.find(" dX ") != std::string::npos, c.xyz) << header;
        // Solution 1 (S1 - S3) stores dX, dY, dZ = 100, 200, 300 m; the columns run dY, dX, dZ.
        const size_t row = text.find(" 1 S1 - S3 ", vectors);
        ASSERT_NE(row, std::string::npos) << text;
        double a = 0, b = 0, z = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + row, " 1 S1 - S3 %*s %lf %lf %lf", &a, &b, &z), 3);
        if (c.xyz) {
            EXPECT_DOUBLE_EQ(a, 200);
            EXPECT_DOUBLE_EQ(b, 100);
            EXPECT_DOUBLE_EQ(z, 300);
        } else {
            EXPECT_GT(std::fabs(a - 200), 1) << "north, east, up";
        }
    }
}

}  // namespace
}  // namespace qvx
