// mzprocess on a project of one receiver: the record set without a base is
// positioned alone by the own engine (mzbaseline --ppp) on its exported
// files and the products given, stored as a reference point the site is tied
// to, and --results gives it with the site report; without precise orbits
// it is refused by name and nothing is stored. A moving receiver is
// positioned every epoch (mzbaseline --ppp --kinematic), its points stored
// as a kinematic vector's are.
#include "MzRun.h"

#include "adjustment/NetworkAdjustment.h"
#include "gnss/files/Sinex.h"
#include "project/ProjectProperties.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

using namespace mzrun;

namespace {

std::string Esbc(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/" + name; }

const char* const kObs = "ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz";
const char* const kNav = "ESBC00DNK_R_20201770000_01D_MN.rnx.gz";
const std::vector<std::string> kProducts = {"GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz",
                                            "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz",
                                            "GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", "esbc2020.atx"};

struct OneReceiver {
    OneReceiver() {
        const Result r = Exec(dir.Path(), {Program(), "--new", project.string(), Esbc(kObs), Esbc(kNav)});
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Summary(), "1 record sets, 1 sites, 0 vectors");
    }
    std::vector<std::string> Process(const fs::path& in, const fs::path& to) const {
        std::vector<std::string> argv = {Program(), in.string(), to.string()};
        for (const std::string& p : kProducts) argv.insert(argv.end(), {"--products", Esbc(p)});
        return argv;
    }
    // The record set as a moving receiver (type 1) or stop and go (2), cut to [from, to) hours of the day.
    void AsMoving(int type, int from, int to) const {
        // Stored times read as GPS seconds.
        Open(project)->ExecuteBound("UPDATE Recordset SET RecType = ?, GPSTimeEnd = GPSTimeBeg + ?, GPSTimeBeg = GPSTimeBeg + ?",
                                    {type, to * 3600.0, from * 3600.0});
    }
    // The engine on the original files from..to hours of the day.
    std::vector<mzp::PosEpoch> Direct(bool kinematic, const std::string& ts, const std::string& te) const {
        std::vector<std::string> argv = {std::string(MZ_BINARY_DIR) + "/bin/mzbaseline", "--ppp", Esbc(kObs), Esbc(kNav)};
        for (const std::string& p : kProducts) argv.push_back(Esbc(p));
        const std::string out = (dir.Path() / (kinematic ? "kinematic.pos" : "static.pos")).string();
        argv.insert(argv.end(), {"-ts", "2020/06/25", ts, "-te", "2020/06/25", te, "-o", out});
        if (kinematic) argv.push_back("--kinematic");
        const Result r = Exec(dir.Path(), argv, 600);
        EXPECT_EQ(r.Code, 0) << r.Err;
        return mzp::ParsePosText(mzp::ReadWholeFile(out));
    }
    // mzprocess --results on the processed copy, its results.json.
    nlohmann::json Results(const fs::path& results) const {
        const Result written = Exec(dir.Path(), {Program(), "--results", results.string(), out.string()});
        EXPECT_EQ(written.Code, 0) << written.Err;
        return nlohmann::json::parse(mzp::ReadWholeFile((results / "results.json").string()));
    }
    mztest::IsolatedFolder dir{"mzprocess-ppp-"};
    fs::path project = dir.Path() / "in.wqa";
    fs::path out = dir.Path() / "out.wqa";
};

}  // namespace

TEST(mzprocessSingleReceiver, PositionedAloneAsTheEngineDirectlyAndStoredAsAKnownPoint) {
    OneReceiver s;
    const Result r = Exec(s.dir.Path(), s.Process(s.project, s.out), 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("0 vectors, 0 fixed, 0 float, 1 single receiver, 1 positioned"), std::string::npos) << r.Summary();

    // The engine on the original files: the exported record set gives the same position.
    std::vector<std::string> argv = {std::string(MZ_BINARY_DIR) + "/bin/mzbaseline", "--ppp", Esbc(kObs), Esbc(kNav)};
    for (const std::string& p : kProducts) argv.push_back(Esbc(p));
    argv.insert(argv.end(), {"-o", (s.dir.Path() / "direct.pos").string()});
    const Result direct = Exec(s.dir.Path(), argv, 600);
    ASSERT_EQ(direct.Code, 0) << direct.Err;
    const std::vector<mzp::PosEpoch> epochs = mzp::ParsePosText(mzp::ReadWholeFile((s.dir.Path() / "direct.pos").string()));
    ASSERT_FALSE(epochs.empty());
    const mzp::PosEpoch& want = epochs.back();

    auto db = Open(s.out);
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM ReferencePoint"), 1);
    EXPECT_EQ(Text(*db, "SELECT G.GroupName FROM ReferencePoint P INNER JOIN ReferenceGroup G ON P.GroupID = G.GroupID"), "PPP");
    const struct {
        const char* column;
        double value;
    } cases[] = {{"X", want.X}, {"Y", want.Y}, {"Z", want.Z}, {"SX", want.Sx}, {"SY", want.Sy}, {"SZ", want.Sz}};
    for (const auto& c : cases)
        EXPECT_NEAR(Value(*db, std::string("SELECT ") + c.column + " FROM ReferencePoint"), c.value, 1e-4) << c.column;
    // The site is placed on it and tied to it: an adjustment holds it fixed.
    for (const auto& c : {cases[0], cases[1], cases[2]})
        EXPECT_NEAR(Value(*db, std::string("SELECT ") + c.column + " FROM Site"), c.value, 1e-6) << c.column;
    EXPECT_EQ(Value(*db, "SELECT SnapedObjType FROM Site"), 1);
    EXPECT_EQ(Value(*db, "SELECT SnapID FROM Site"), Value(*db, "SELECT PointID FROM ReferencePoint"));
    EXPECT_EQ(Text(*db, "SELECT FiducialGroupName FROM Site"), "PPP");
    EXPECT_NE(Value(*db, "SELECT FiducialExists FROM Site"), 0);
    // The data's mean epoch: 2020 day 177 at noon.
    EXPECT_NEAR(Value(*db, "SELECT Epoch FROM ReferencePoint"), 2020.0 + 176.5 / 365, 2e-3);
    // The frame of the GRGS orbits (IGb14) at the data's mean epoch, the epochs used of those of the day.
    EXPECT_NE(Text(*db, "SELECT Comment FROM ReferencePoint").find("mzprocess: IGb14 at epoch 2020.4836; epochs used "),
              std::string::npos)
        << Text(*db, "SELECT Comment FROM ReferencePoint");
    // Covariances (m²), as a reference point keeps them: the engine's, each within its two sigmas' product.
    const struct {
        const char* column;
        double cov, a, b;
    } covariances[] = {
        {"SXY", want.Cxy, want.Sx, want.Sy}, {"SXZ", want.Czx, want.Sx, want.Sz}, {"SYZ", want.Cyz, want.Sy, want.Sz}};
    for (const auto& c : covariances) {
        const double v = Value(*db, std::string("SELECT ") + c.column + " FROM ReferencePoint");
        EXPECT_NEAR(v, c.cov, 1e-4 * c.a * c.b) << c.column;
        EXPECT_LT(std::fabs(v), c.a * c.b) << c.column;
    }
    db.reset();

    // A resend replaces the point, never adds one beside it.
    const fs::path again = s.dir.Path() / "again.wqa";
    ASSERT_EQ(Exec(s.dir.Path(), s.Process(s.out, again), 600).Code, 0);
    EXPECT_EQ(Value(*Open(again), "SELECT Count (*) FROM ReferencePoint"), 1);

    const fs::path results = s.dir.Path() / "results";
    const nlohmann::json json = s.Results(results);
    ASSERT_EQ(json["sites"].size(), 1u);
    const auto& site = json["sites"][0];
    EXPECT_TRUE(site["processed"].get<bool>());
    EXPECT_EQ(site["method"], "ppp");
    EXPECT_NEAR(site["xyz"][0].get<double>(), want.X, 1e-4);
    EXPECT_NEAR(site["xyz"][2].get<double>(), want.Z, 1e-4);
    const std::string report = mzp::ReadWholeFile((results / "site-report-1.txt").string());
    EXPECT_NE(report.find("IGb14 (EPOCH:2020.4836)"), std::string::npos) << report;
    EXPECT_NE(report.find("ETRF2000 (EPOCH:2020.4836)"), std::string::npos) << report;
    for (const char* us : {"NAD", "NAVD88", "STATE PLANE", "None"}) EXPECT_EQ(report.find(us), std::string::npos) << us;
    EXPECT_EQ(report.find('\r'), std::string::npos) << "UTF-8 with LF line ends";
    EXPECT_NE(report.find("precise (PPP)"), std::string::npos) << report;
    // The file's 2880 epochs from 00:00:00 to 23:59:30 (its epoch lines, restored from the compact file's
    // text differences by a Python reader), the epochs the engine solved of them and their span, its
    // first solved epoch to its last (the orbits of the day end at 23:45).
    char span[64];
    std::snprintf(span, sizeof span, "TIME SPAN: %g min",
                  std::round((epochs.back().GpsSeconds() - epochs.front().GpsSeconds()) / 6) / 10);
    EXPECT_NE(report.find(span), std::string::npos) << span << "\n" << report;
    EXPECT_NE(report.find("OBS USED: " + std::to_string(epochs.size()) + " / 2880 "), std::string::npos) << report;
    {
        auto stored = Open(s.out);
        EXPECT_EQ(Value(*stored, "SELECT EpochsUsed FROM ReferencePoint"), static_cast<double>(epochs.size()));
        EXPECT_EQ(Value(*stored, "SELECT EpochCount FROM ReferencePoint"), 2880);
    }
    EXPECT_NE(report.find("START: 2020/06/25 00:00:00.000"), std::string::npos) << report;
    EXPECT_NE(report.find("STOP: 2020/06/25 23:59:30.000"), std::string::npos) << report;

    // solution.snx read back by the SINEX reader: the stored point, its sigmas and covariances.
    gnss::files::SinexFile snx;
    std::string error;
    ASSERT_TRUE(gnss::files::ParseSinex(mzp::ReadWholeFile((results / "solution.snx").string()), snx, error)) << error;
    ASSERT_EQ(snx.Stations.size(), 1u);
    const gnss::files::SinexStation& st = snx.Stations[0];
    EXPECT_TRUE(st.HasMatrix);
    EXPECT_EQ(snx.MatrixForm, "L COVA");
    db = Open(s.out);
    const struct {
        const char* column;
        double read, tolerance;  // the file's 15 digits, the sigmas' 6
    } stored[] = {{"X", st.X[0], 1e-7},
                  {"Y", st.X[1], 1e-7},
                  {"Z", st.X[2], 1e-7},
                  {"SX", st.Sigma[0], 1e-5 * st.Sigma[0]},
                  {"SZ", st.Sigma[2], 1e-5 * st.Sigma[2]},
                  {"SX * SX", st.Covariance[0][0], 1e-12 * st.Covariance[0][0]},
                  {"SXY", st.Covariance[0][1], 1e-12 * st.Sigma[0] * st.Sigma[1]},
                  {"SXZ", st.Covariance[2][0], 1e-12 * st.Sigma[0] * st.Sigma[2]},
                  {"SYZ", st.Covariance[1][2], 1e-12 * st.Sigma[1] * st.Sigma[2]}};
    for (const auto& c : stored)
        EXPECT_NEAR(c.read, Value(*db, std::string("SELECT ") + c.column + " FROM ReferencePoint"), c.tolerance) << c.column;
    // the mean epoch's day as the stored decimal year counts it (its middle, 365 days a year)
    EXPECT_EQ(st.Epoch.Year, 2020);
    EXPECT_NEAR(2020 + (st.Epoch.Day - 0.5) / 365, Value(*db, "SELECT Epoch FROM ReferencePoint"), 1e-9);
    // the data span in GPS time, as the data's epochs are: 2020-06-25 00:00
    EXPECT_EQ(snx.Header.Start.Day, 177);
    EXPECT_EQ(snx.Header.Start.Second, 0);

    // In ETRS89 / UTM 32N through ETRF2000 at the data's epoch: cct with EPSG:8405's parameters, then UTM 32 on GRS 80.
    const fs::path national = s.dir.Path() / "national";
    const Result written = Exec(
        s.dir.Path(), {Program(), "--results", national.string(), s.out.string(), "--system", "CSP_ETRS89", "ZNA_UTM_ZONE_32N"});
    ASSERT_EQ(written.Code, 0) << written.Err;
    const nlohmann::json nj = nlohmann::json::parse(mzp::ReadWholeFile((national / "results.json").string()));
    const auto& values = nj["sites"][0]["national"]["values"];
    ASSERT_TRUE(values.is_array()) << nj.dump(1);
    EXPECT_NE(nj["sites"][0]["national"]["transformation"].get<std::string>().find("by ITRF2014 to ETRF2000 (1)"),
              std::string::npos);
    const std::string cct = "echo '" + std::to_string(want.X) + " " + std::to_string(want.Y) + " " + std::to_string(want.Z) +
                            " " + std::to_string(Value(*Open(s.out), "SELECT Epoch FROM ReferencePoint")) +
                            "' | cct -d 6 +proj=pipeline +step +proj=helmert +x=0.0547 +y=0.0522 +z=-0.0741 +rx=0.001701 "
                            "+ry=0.01029 +rz=-0.016632 +s=0.00212 +dx=0.0001 +dy=0.0001 +dz=-0.0019 +drx=8.1e-05 +dry=0.00049 "
                            "+drz=-0.000792 +ds=0.00011 +t_epoch=2010 +convention=position_vector +step +inv +proj=cart "
                            "+ellps=GRS80 +step +proj=utm +zone=32 +ellps=GRS80";
    if (std::system("command -v cct >/dev/null") != 0) GTEST_SKIP() << "cct (proj-bin) is not installed";
    FILE* pipe = popen(cct.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    double e = 0, n = 0;
    ASSERT_EQ(std::fscanf(pipe, "%lf %lf", &e, &n), 2);
    pclose(pipe);
    EXPECT_NEAR(values[0].get<double>(), n, 0.001);
    EXPECT_NEAR(values[1].get<double>(), e, 0.001);
}

// The static PPP site as the fixed point of a network: two baselines from it
// and one between their ends, adjusted with the site held fixed, then
// weighted by the point's covariance, put the other sites at the point plus
// the baselines and leave the site on the point.
TEST(mzprocessSingleReceiver, APppSiteHoldsANetworkFixedOrWeighted) {
    OneReceiver s;
    s.AsMoving(0, 8, 10);
    ASSERT_EQ(Exec(s.dir.Path(), s.Process(s.project, s.out), 600).Code, 0);
    // The epochs the engine solved of the 241 from 08:00:00 to 10:00:00, as the point's note has them.
    const std::string note = Text(*Open(s.out), "SELECT Comment FROM ReferencePoint");
    int solved = 0, epochs = 0;
    ASSERT_EQ(std::sscanf(note.c_str() + note.find("epochs used ") + 12, "%d of %d", &solved, &epochs), 2) << note;
    EXPECT_EQ(epochs, 241);
    EXPECT_GT(solved, 200);
    const std::vector<std::array<double, 3>> d = {{812.3456, -1503.2109, 402.7788}, {-2201.0042, 655.5017, 1340.9903}};
    const auto network = [&](const fs::path& copy) {
        fs::copy_file(s.out, copy);
        auto db = Open(copy);
        const int site = static_cast<int>(Value(*db, "SELECT SiteID FROM Site"));
        const std::array<double, 3> p = {Value(*db, "SELECT X FROM ReferencePoint"), Value(*db, "SELECT Y FROM ReferencePoint"),
                                         Value(*db, "SELECT Z FROM ReferencePoint")};
        for (int k = 0; k < 2; ++k)
            db->ExecuteBound(
                "INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID) VALUES (?, ?, ?, ?, ?, 0, 0)",
                {900 + k, "N" + std::to_string(k), p[0] + d[k][0] + 0.05, p[1] + d[k][1] - 0.04, p[2] + d[k][2] + 0.03});
        const struct {
            int from, to;
            std::array<double, 3> v;
        } vectors[] = {
            {site, 900, d[0]}, {site, 901, d[1]}, {900, 901, {d[1][0] - d[0][0], d[1][1] - d[0][1], d[1][2] - d[0][2]}}};
        for (const auto& v : vectors)
            db->ExecuteBound(
                "INSERT INTO Solution (VectorID, BegSiteID, EndSiteID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, "
                "EnableForAdjust, VectorType, ProcessDateTime) VALUES (0, ?, ?, ?, ?, ?, 0.002, 0.002, 0.003, 0.2, "
                "0.1, -0.1, TRUE, 0, 45000)",
                {v.from, v.to, v.v[0], v.v[1], v.v[2]});
        return std::pair{std::move(db), p};
    };
    for (const int datum : {1, 2}) {
        SCOPED_TRACE(datum);
        auto [db, p] = network(s.dir.Path() / ("net" + std::to_string(datum) + ".wqa"));
        qvx::TQVX_ProjectProperties props(db.get(), nullptr);
        props.AdjustmentStiffMode = datum;  // fixed; weighted by the point's covariance
        props.Alpha = 95;
        const qvx::TNetworkAdjustmentResult r = qvx::RunNetworkAdjustment(*db, props, 0);
        ASSERT_TRUE(r.ok) << r.error;
        for (int k = 0; k < 2; ++k)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(Value(*db, std::string("SELECT ") + "XYZ"[a] + " FROM Site WHERE SiteID = ?", {900 + k}),
                            p[a] + d[k][a], 1e-4)
                    << k << " " << a;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(Value(*db, std::string("SELECT ") + "XYZ"[a] + " FROM Site WHERE SiteID NOT IN (900, 901)"), p[a], 1e-4)
                << a;
        db.reset();
        // Its site report as before the adjustment: the point's frame, epochs and orbits, its site now a node held on it.
        const fs::path results = s.dir.Path() / ("results" + std::to_string(datum));
        ASSERT_EQ(Exec(s.dir.Path(), {Program(), "--results", results.string(),
                                      (s.dir.Path() / ("net" + std::to_string(datum) + ".wqa")).string()})
                      .Code,
                  0);
        const nlohmann::json json = nlohmann::json::parse(mzp::ReadWholeFile((results / "results.json").string()));
        std::string report;
        for (const auto& site : json["sites"])
            if (site["method"] == "ppp") report = mzp::ReadWholeFile((results / site["site_report"].get<std::string>()).string());
        ASSERT_FALSE(report.empty()) << json.dump(1);
        for (const char* part : {"IGb14 (EPOCH:2020.4836)", "EPHEMERIS: precise (PPP)", "TIME SPAN: 120 min",
                                 "positioned alone by precise point positioning"})
            EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
        EXPECT_NE(report.find("OBS USED: " + std::to_string(solved) + " / 241 "), std::string::npos) << report;
    }
}

TEST(mzprocessSingleReceiver, AMovingReceiverPositionedEveryEpochAndStoredAsATrack) {
    // Three hours of ESBC00DNK as a moving receiver; the engine directly on the same stretch.
    OneReceiver s;
    s.AsMoving(1, 8, 11);
    const std::vector<mzp::PosEpoch> track = s.Direct(true, "08:00:00", "11:00:00");
    ASSERT_GT(track.size(), 300u);
    const Result r = Exec(s.dir.Path(), s.Process(s.project, s.out), 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("1 single receiver, 1 positioned"), std::string::npos) << r.Summary();
    EXPECT_NE(r.Summary().find("ESBC00DNK: ppp kinematic, " + std::to_string(track.size()) + " epochs"), std::string::npos)
        << r.Summary();

    auto db = Open(s.out);
    // No known point: a track is no fixed point of a network.
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM ReferencePoint"), 0);
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Solution"), 1);
    // A solution of the record set, of no vector and no site.
    EXPECT_EQ(Value(*db, "SELECT VectorType FROM Solution"), 1);
    EXPECT_EQ(Value(*db, "SELECT VectorID FROM Solution"), 0);
    EXPECT_EQ(Value(*db, "SELECT BegSiteID FROM Solution"), 0);
    EXPECT_EQ(
        Value(*db, "SELECT Count (*) FROM Solution S INNER JOIN Recordset R ON S.RecID = R.RecID WHERE R.Name = 'ESBC00DNK'"), 1);
    // The program's epochs: the middle of the day of the data's middle (day 177 of 2020: 2020 + 176.5 / 365).
    EXPECT_EQ(Text(*db, "SELECT Frame FROM Solution"), "IGb14 at 2020.4836");
    EXPECT_EQ(Text(*db, "SELECT Name FROM Solution").rfind("ppp kinematic", 0), 0u) << Text(*db, "SELECT Name FROM Solution");
    // Every epoch of the engine's file, each on a stored epoch of the record set, in ECEF from a zero base.
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM RTK_Results"), static_cast<double>(track.size()));
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM RTK_Results R INNER JOIN Epochs E ON E.GPSTime = R.GPSTime"),
              static_cast<double>(track.size()));
    EXPECT_EQ(Value(*db, "SELECT BaseX FROM Solution"), 0);
    // Equal to the engine run directly on the original file, epoch by epoch, position and sigma, to the
    // last digit of its file (0.1 mm: a few epochs differ by that from the written RINEX's rounding).
    {
        auto rs = db->OpenRecordset("SELECT GPSTime, dX, dY, dZ, sXX, sYY, sZZ FROM RTK_Results ORDER BY GPSTime");
        size_t i = 0;
        for (; !rs->Eof() && i < track.size(); rs->MoveNext(), ++i) {
            const mzp::PosEpoch& e = track[i];
            // Stored epochs are receiver times; the .pos times are to a millisecond.
            ASSERT_NEAR(rs->GetDouble("GPSTime"), e.GpsSeconds(), 0.01) << i;
            const double d = std::max(
                {std::abs(rs->GetDouble("dX") - e.X), std::abs(rs->GetDouble("dY") - e.Y), std::abs(rs->GetDouble("dZ") - e.Z)});
            const double ds =
                std::max({std::abs(std::sqrt(rs->GetDouble("sXX")) - e.Sx), std::abs(std::sqrt(rs->GetDouble("sYY")) - e.Sy),
                          std::abs(std::sqrt(rs->GetDouble("sZZ")) - e.Sz)});
            ASSERT_LT(d, 1.05e-4) << "epoch " << i << " at " << e.GpsSeconds();
            ASSERT_LT(ds, 1e-6) << "epoch " << i << " at " << e.GpsSeconds();
        }
        EXPECT_EQ(i, track.size());
    }
    EXPECT_NEAR(Value(*db, "SELECT dX FROM Solution"), Value(*db, "SELECT Avg (dX) FROM RTK_Results"), 1e-6);
    db.reset();

    // A resend replaces the track, never adds one beside it.
    const fs::path again = s.dir.Path() / "again.wqa";
    ASSERT_EQ(Exec(s.dir.Path(), s.Process(s.out, again), 600).Code, 0);
    EXPECT_EQ(Value(*Open(again), "SELECT Count (*) FROM Solution"), 1);
    EXPECT_EQ(Value(*Open(again), "SELECT Count (*) FROM RTK_Results"), static_cast<double>(track.size()));

    const fs::path results = s.dir.Path() / "results";
    const nlohmann::json json = s.Results(results);
    // A moving receiver is no site: its track is told apart.
    ASSERT_EQ(json["tracks"].size(), 1u);
    const auto& t = json["tracks"][0];
    EXPECT_EQ(t["name"], "ESBC00DNK");
    EXPECT_EQ(t["method"], "ppp kinematic");
    EXPECT_EQ(t["epochs"].get<size_t>(), track.size());
    EXPECT_EQ(t["start"], "2020-06-25T07:59:42Z");
    EXPECT_EQ(t["frame"], "IGb14 at 2020.4836");
    EXPECT_EQ(t["notes"].get<std::string>().rfind("ppp kinematic", 0), 0u);
}

TEST(mzprocessSingleReceiver, WithoutPreciseOrbitsRefusedByNameAndNothingStored) {
    // As the desktop program sends it: the project alone, whose store has no orbits for the day.
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        OneReceiver s;
        if (type == 1) s.AsMoving(1, 8, 11);
        const double x = Value(*Open(s.project), "SELECT X FROM Site");
        const Result r = Exec(s.dir.Path(), {Program(), s.project.string(), s.out.string()}, 600);
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_NE(r.Summary().find("1 single receiver, 0 positioned"), std::string::npos) << r.Summary();
        EXPECT_NE(r.Summary().find("ESBC00DNK: not positioned: no precise orbits"), std::string::npos) << r.Summary();
        auto db = Open(s.out);
        EXPECT_EQ(Value(*db, "SELECT Count (*) FROM ReferencePoint"), 0);
        EXPECT_EQ(Value(*db, "SELECT X FROM Site"), x);
        EXPECT_EQ(Value(*db, "SELECT SnapedObjType FROM Site"), 0);
        EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Solution"), 0);
        EXPECT_EQ(Value(*db, "SELECT Count (*) FROM RTK_Results"), 0);
    }
}

// A receiver of one band (ESBC's GPS L1 hour as a single-frequency receiver
// writes it), the day's products given: refused by the reason, not as a
// failure of the engine (it read "the engine failed (engine failed with exit
// code 1: mzbaseline: no epoch has two bands of a satellite with precise
// orbit and clock)", though the orbits and clocks were there).
TEST(mzprocessSingleReceiver, AReceiverOfOneBandRefusedByTheReason) {
    OneReceiver s;
    const std::string rinex = std::string(MZ_TESTDATA_DIR) + "/rinex/";
    const fs::path project = s.dir.Path() / "l1.wqa", out = s.dir.Path() / "l1out.wqa";
    const Result made =
        Exec(s.dir.Path(), {Program(), "--new", project.string(), rinex + "esbc_gps_l1.rnx", rinex + "esbc_nav_hour.rnx"});
    ASSERT_EQ(made.Code, 0) << made.Err;
    const Result r = Exec(s.dir.Path(), s.Process(project, out), 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("1 single receiver, 0 positioned"), std::string::npos) << r.Summary();
    EXPECT_NE(r.Summary().find(": not positioned: no satellite was observed on two bands, which precise point "
                               "positioning needs"),
              std::string::npos)
        << r.Summary();
    EXPECT_EQ(r.Summary().find("engine failed"), std::string::npos) << r.Summary();
    EXPECT_EQ(Value(*Open(out), "SELECT Count (*) FROM ReferencePoint"), 0);
}

TEST(mzprocessSingleReceiver, StopAndGoWithoutABaseRefusedByName) {
    OneReceiver s;
    s.AsMoving(2, 8, 11);
    const Result r = Exec(s.dir.Path(), s.Process(s.project, s.out), 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("ESBC00DNK: a stop-and-go receiver without a base is not positioned alone"), std::string::npos)
        << r.Summary();
    EXPECT_EQ(Value(*Open(s.out), "SELECT Count (*) FROM Solution"), 0);
}

// As the desktop program sends a project of one receiver: its orbits and its
// 30 s clocks imported with its files, no products given. Two hours static:
// the point is the engine's on the original files with the clock file, which
// stands 7.5 cm from the solution on the SP3 file's 15-minute clocks, and
// the notes say which clocks were used.
TEST(mzprocessSingleReceiver, ClockFilesImportedWithTheProjectAreUsed) {
    mztest::IsolatedFolder dir("mzprocess-ppp-clk-");
    const fs::path project = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa";
    std::vector<std::string> argv = {Program(), "--new", project.string(), Esbc(kObs), Esbc(kNav)};
    for (const std::string& p : kProducts)
        if (p.find(".atx") == std::string::npos) argv.push_back(Esbc(p));
    const Result created = Exec(dir.Path(), argv, 600);
    ASSERT_EQ(created.Code, 0) << created.Err;
    EXPECT_NE(created.Out.find("precise clocks of"), std::string::npos) << created.Out;
    EXPECT_EQ(Value(*Open(project), "SELECT Count (*) FROM PreciseClock_File"), 1);
    Open(project)->Execute("UPDATE Recordset SET GPSTimeEnd = GPSTimeBeg + 36000, GPSTimeBeg = GPSTimeBeg + 28800");

    const Result r = Exec(dir.Path(), {Program(), project.string(), out.string()}, 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("1 single receiver, 1 positioned"), std::string::npos) << r.Summary();
    auto db = Open(out);
    const std::string comment = Text(*db, "SELECT Comment FROM ReferencePoint");
    EXPECT_NE(
        comment.find("precise orbits of the project used, and its precise clocks: GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz"),
        std::string::npos)
        << comment;
    EXPECT_EQ(comment.find("clocks from the SP3 file"), std::string::npos) << comment;

    // The antennas as the engine's own search finds them: the shipped igs05.atx.
    EXPECT_NE(comment.find("receiver antenna ASH701945E_M    SCIS: the calibration ASH701945E_M    SCIS (FIELD, NGS/TUM, "
                           "11-JUL-05) of igs05.atx shipped with the program"),
              std::string::npos)
        << comment;

    // The engine directly on the same two hours, with and without the clock file, on the files alone.
    const auto direct = [&](bool clocks) {
        std::vector<std::string> a = {std::string(MZ_BINARY_DIR) + "/bin/mzbaseline", "--ppp", Esbc(kObs), Esbc(kNav)};
        for (const std::string& p : kProducts)
            if (p.find(".atx") == std::string::npos && (clocks || p.find("_CLK.") == std::string::npos)) a.push_back(Esbc(p));
        const std::string pos = (dir.Path() / (clocks ? "clk.pos" : "sp3.pos")).string();
        a.insert(a.end(), {"-ts", "2020/06/25", "08:00:00", "-te", "2020/06/25", "10:00:00", "-o", pos});
        const Result e = Exec(dir.Path(), a, 600);
        EXPECT_EQ(e.Code, 0) << e.Err;
        const std::vector<mzp::PosEpoch> epochs = mzp::ParsePosText(mzp::ReadWholeFile(pos));
        return epochs.empty() ? mzp::PosEpoch{} : epochs.back();
    };
    const mzp::PosEpoch withClocks = direct(true), sp3Clocks = direct(false);
    EXPECT_NEAR(Value(*db, "SELECT X FROM ReferencePoint"), withClocks.X, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Y FROM ReferencePoint"), withClocks.Y, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Z FROM ReferencePoint"), withClocks.Z, 1e-4);
    EXPECT_GT(std::hypot(withClocks.X - sp3Clocks.X, withClocks.Y - sp3Clocks.Y, withClocks.Z - sp3Clocks.Z), 0.03);
}

// The station's products without an ANTEX (as most users have them): the
// receiver antenna calibrated from the shipped calibrations as by the engine
// on the files alone, the point equal to it within 0.1 mm, the note naming
// the calibration in the point's comment.
TEST(mzprocessSingleReceiver, ProductsWithoutAntexCalibrateFromTheShippedFiles) {
    OneReceiver s;
    s.AsMoving(0, 6, 9);
    std::vector<std::string> argv = {Program(), s.project.string(), s.out.string()};
    for (const std::string& p : kProducts)
        if (p.find(".atx") == std::string::npos) argv.insert(argv.end(), {"--products", Esbc(p)});
    const Result r = Exec(s.dir.Path(), argv, 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    std::vector<std::string> direct = {std::string(MZ_BINARY_DIR) + "/bin/mzbaseline", "--ppp", Esbc(kObs), Esbc(kNav)};
    for (const std::string& p : kProducts)
        if (p.find(".atx") == std::string::npos) direct.push_back(Esbc(p));
    const std::string pos = (s.dir.Path() / "alone.pos").string();
    direct.insert(direct.end(), {"-ts", "2020/06/25", "06:00:00", "-te", "2020/06/25", "09:00:00", "-o", pos});
    const Result e = Exec(s.dir.Path(), direct, 600);
    ASSERT_EQ(e.Code, 0) << e.Err;
    const std::vector<mzp::PosEpoch> epochs = mzp::ParsePosText(mzp::ReadWholeFile(pos));
    ASSERT_FALSE(epochs.empty());
    auto db = Open(s.out);
    EXPECT_NEAR(Value(*db, "SELECT X FROM ReferencePoint"), epochs.back().X, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Y FROM ReferencePoint"), epochs.back().Y, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Z FROM ReferencePoint"), epochs.back().Z, 1e-4);
    const std::string comment = Text(*db, "SELECT Comment FROM ReferencePoint");
    EXPECT_NE(
        comment.find("the calibration ASH701945E_M    SCIS (FIELD, NGS/TUM, 11-JUL-05) of igs05.atx shipped with the program"),
        std::string::npos)
        << comment;
    EXPECT_EQ(comment.find("has no calibration"), std::string::npos) << comment;
}

// As the desktop program sends a project whose folder held the day's six
// files: orbits, clocks and the ANTEX file imported with the receiver's
// files, no products given. Two hours static: the point is the engine's on
// the same six files to 0.1 mm (the ANTEX file calibrates the satellites and
// the receiver antenna: no calibration of the program's catalogue is added),
// and apart from the engine's without the ANTEX file (4.4 mm: its satellites
// take block values, its receiver antenna the shipped calibration), whose
// notes say the block values can move it by a centimetre or more.
TEST(mzprocessSingleReceiver, ProcessingFilesImportedWithTheProjectAreUsed) {
    mztest::IsolatedFolder dir("mzprocess-ppp-atx-");
    const fs::path project = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa";
    std::vector<std::string> argv = {Program(), "--new", project.string(), Esbc(kObs), Esbc(kNav)};
    for (const std::string& p : kProducts) argv.push_back(Esbc(p));
    const Result created = Exec(dir.Path(), argv, 600);
    ASSERT_EQ(created.Code, 0) << created.Err;
    EXPECT_NE(created.Out.find("esbc2020.atx: ANTEX antenna calibrations, "), std::string::npos) << created.Out;
    EXPECT_EQ(created.Out.find("refused"), std::string::npos) << created.Out;
    EXPECT_EQ(Value(*Open(project), "SELECT Count (*) FROM Processing_File"), 1);
    Open(project)->Execute("UPDATE Recordset SET GPSTimeEnd = GPSTimeBeg + 36000, GPSTimeBeg = GPSTimeBeg + 28800");

    const Result r = Exec(dir.Path(), {Program(), project.string(), out.string()}, 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("1 single receiver, 1 positioned"), std::string::npos) << r.Summary();
    auto db = Open(out);
    const std::string comment = Text(*db, "SELECT Comment FROM ReferencePoint");
    EXPECT_NE(comment.find("the project's processing files used: esbc2020.atx"), std::string::npos) << comment;
    EXPECT_EQ(comment.find("antennas.pcv"), std::string::npos) << comment;
    EXPECT_EQ(comment.find("block values"), std::string::npos) << comment;

    const auto direct = [&](bool antex, std::string* notes) {
        std::vector<std::string> a = {std::string(MZ_BINARY_DIR) + "/bin/mzbaseline", "--ppp", Esbc(kObs), Esbc(kNav)};
        for (const std::string& p : kProducts)
            if (antex || p.find(".atx") == std::string::npos) a.push_back(Esbc(p));
        const std::string pos = (dir.Path() / (antex ? "atx.pos" : "blocks.pos")).string();
        a.insert(a.end(), {"-ts", "2020/06/25", "08:00:00", "-te", "2020/06/25", "10:00:00", "-o", pos});
        const Result e = Exec(dir.Path(), a, 600);
        EXPECT_EQ(e.Code, 0) << e.Err;
        if (notes) *notes = e.Err;
        const std::vector<mzp::PosEpoch> epochs = mzp::ParsePosText(mzp::ReadWholeFile(pos));
        return epochs.empty() ? mzp::PosEpoch{} : epochs.back();
    };
    std::string blockNotes;
    const mzp::PosEpoch withAntex = direct(true, nullptr), blocks = direct(false, &blockNotes);
    EXPECT_NEAR(Value(*db, "SELECT X FROM ReferencePoint"), withAntex.X, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Y FROM ReferencePoint"), withAntex.Y, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Z FROM ReferencePoint"), withAntex.Z, 1e-4);
    EXPECT_GT(std::hypot(withAntex.X - blocks.X, withAntex.Y - blocks.Y, withAntex.Z - blocks.Z), 0.002);
    EXPECT_NE(blockNotes.find("can move the position by a centimetre or more"), std::string::npos) << blockNotes;
    EXPECT_EQ(blockNotes.find("a few mm weaker"), std::string::npos) << blockNotes;
}

// A day's observations with that day's orbit file alone, which ends at
// 23:45: the part the orbits reach is positioned, the rest left out and said
// so, and the point is the engine's on the original files (the same epochs,
// its own rule for how far past the last record an orbit reaches).
TEST(mzprocessSingleReceiver, TheDayThePreciseOrbitsCoverIsPositioned) {
    mztest::IsolatedFolder dir("mzprocess-ppp-cover-");
    const fs::path project = dir.Path() / "in.wqa", out = dir.Path() / "out.wqa";
    const std::string sp3 = Esbc("GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz"),
                      clk = Esbc("GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz");
    const Result created = Exec(dir.Path(), {Program(), "--new", project.string(), Esbc(kObs), Esbc(kNav), sp3, clk}, 600);
    ASSERT_EQ(created.Code, 0) << created.Err;
    const Result r = Exec(dir.Path(), {Program(), project.string(), out.string()}, 600);
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Summary().find("1 single receiver, 1 positioned"), std::string::npos) << r.Summary();
    EXPECT_NE(
        r.Summary().find(
            "ESBC00DNK: precise orbits cover 00:00:00 to 23:45:00 (GPS) of its data: the epochs they do not reach are left out"),
        std::string::npos)
        << r.Summary();
    const std::string pos = (dir.Path() / "direct.pos").string();
    const Result direct = Exec(
        dir.Path(), {std::string(MZ_BINARY_DIR) + "/bin/mzbaseline", "--ppp", Esbc(kObs), Esbc(kNav), sp3, clk, "-o", pos}, 600);
    ASSERT_EQ(direct.Code, 0) << direct.Err;
    const std::vector<mzp::PosEpoch> epochs = mzp::ParsePosText(mzp::ReadWholeFile(pos));
    ASSERT_FALSE(epochs.empty());
    auto db = Open(out);
    EXPECT_NEAR(Value(*db, "SELECT X FROM ReferencePoint"), epochs.back().X, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Y FROM ReferencePoint"), epochs.back().Y, 1e-4);
    EXPECT_NEAR(Value(*db, "SELECT Z FROM ReferencePoint"), epochs.back().Z, 1e-4);
}
