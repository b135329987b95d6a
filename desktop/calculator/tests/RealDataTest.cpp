// Runs over a real 23 km baseline of 2005 day 92 (GSI stations 3040 and
// 0759, 30 s, one hour) imported with their navigation files: epoch
// loading, satellite geometry, differences and the code rover solution,
// against RTKLIB 2.4.3 (Debian package rtklib) on the same files.
#include "SyntheticProject.h"
#include "TwoStations.h"
#include "calculator/EpochCalc.h"
#include "platform/Process.h"
#include "gnss/models/Constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using qvx::TQVX_EpochCalc;

// The satellites of each epoch of a RINEX 2 observation file, read from its
// epoch lines (continuation lines included), by GPS second of week.
std::map<int64_t, std::set<int>> EpochSatellites(const std::string& file) {
    std::map<int64_t, std::set<int>> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
    }
    int types = 4, pending = 0;
    while (std::getline(in, line)) {
        if (pending > 0) {
            --pending;
            continue;
        }
        if (line.size() < 32) continue;
        if (line[28] >= '2' && line[28] <= '5') {  // event records: the count is of header lines
            pending = std::stoi(line.substr(29, 3));
            continue;
        }
        const int hour = std::stoi(line.substr(10, 2)), minute = std::stoi(line.substr(13, 2));
        const double second = std::stod(line.substr(15, 11));
        const int count = std::stoi(line.substr(29, 3));
        // 2005-04-02 is Saturday: its midnight is second 518400 of week 1316
        const int64_t sow = 518400 + hour * 3600 + minute * 60 + static_cast<int64_t>(std::llround(second));
        std::set<int>& sats = out[sow];
        std::string list = line.substr(32);
        for (int k = 12; k < count; k += 12) {
            std::getline(in, line);
            list += line.substr(32);
        }
        for (int k = 0; k < count; ++k) sats.insert(std::stoi(list.substr(static_cast<size_t>(k) * 3 + 1, 2)));
        pending = count * ((types + 4) / 5);
    }
    return out;
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const qvx::ExceptionQVX& e) {
        return e.WideMessage();
    }
    return {};
}

struct Baseline : ::testing::Test, managertest::TwoStations {
    Baseline() {
        for (qvx::TQVX_Recordset* r : Recordsets()) {
            if (r->Name.find("3040") != std::string::npos) base = r->ID;
            if (r->Name.find("0759") != std::string::npos) rover = r->ID;
        }
        calc = std::make_unique<TQVX_EpochCalc>(db.project.get(), db.param.get());
    }
    void Load(std::vector<int32_t> ids) {
        calc->SetRecordsets(ids);
        calc->SetSatellites(calc->SatNumbers);
    }
    // value by second of week
    std::map<int64_t, double> Run(const std::string& expression) {
        calc->SetExpression(expression);
        std::map<int64_t, double> out;
        calc->Prepare();
        try {
            while (!calc->AtEnd()) {
                const double v = calc->EvaluateNext();
                out[gnss::models::GpsTimeOfWeek(calc->CurrentTime) / gnss::models::kTicksPerSecond] = v;
            }
        } catch (...) {
            calc->Finish();
            throw;
        }
        calc->Finish();
        return out;
    }
    int base = 0, rover = 0;
    std::unique_ptr<TQVX_EpochCalc> calc;
};

TEST_F(Baseline, NumsatsIsTheSatellitesOfBothFiles) {
    ASSERT_GT(base, 0);
    ASSERT_GT(rover, 0);
    Load({base, rover});
    const auto a = EpochSatellites(managertest::TestFile("rinex/30400920.05o"));
    const auto b = EpochSatellites(managertest::TestFile("rinex/07590920.05o"));
    const std::map<int64_t, double> n = Run("NUMSATS");
    size_t common = 0;
    for (const auto& [sow, sats] : a) {
        auto other = b.find(sow);
        if (other == b.end()) continue;
        std::set<int> both;
        for (int s : sats)
            if (other->second.count(s)) both.insert(s);
        if (both.empty()) continue;
        ++common;
        ASSERT_TRUE(n.count(sow)) << sow;
        EXPECT_EQ(n.at(sow), static_cast<double>(both.size())) << sow;
    }
    EXPECT_EQ(n.size(), common);
    EXPECT_GT(common, 100u);
}

// Every $SAT line of `rnx2rtkp -p 0 -y 2 -o spp.pos 30400920.05o
// 30400920.05n` (azimuth and elevation in degrees at 0.1°, the satellites
// RTKLIB used). RTKLIB's up is the ellipsoid normal, the calculator's the
// geocentric radius, 0.19° apart at 35° N in the meridian: elevations differ
// by at most that, azimuths by up to 0.19°·tan(elevation), so the azimuth
// tolerance grows with elevation.
TEST_F(Baseline, ElevationAndAzimuthAgreeWithRtklib) {
    Load({base, rover});
    const std::string work = db.File("spp");
    std::filesystem::create_directories(work);
    for (const char* ext : {".05o", ".05n"})
        std::filesystem::copy_file(managertest::TestFile(std::string("rinex/30400920") + ext), work + "/30400920" + ext);
    int code = -1;
    platform::RunAndWait("rnx2rtkp", {"-p", "0", "-y", "2", "-o", "spp.pos", "30400920.05o", "30400920.05n"}, platform::SW_HIDE,
                         60000, work, &code);
    ASSERT_EQ(code, 0);
    std::ifstream in(work + "/spp.pos.stat");
    std::map<int, std::map<int64_t, double>> el, az;
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        if (line.rfind("$SAT,", 0) != 0) continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string part; std::getline(ss, part, ',');) f.push_back(part);
        ASSERT_GE(f.size(), 7u) << line;
        const int64_t sow = std::llround(std::stod(f[2]));
        const int sat = std::stoi(f[3].substr(1));
        const double rtkAz = std::stod(f[5]), rtkEl = std::stod(f[6]);
        if (!el.count(sat)) {
            el[sat] = Run("ELEVATION(0," + std::to_string(sat) + ")");
            az[sat] = Run("AZIMUTH(0," + std::to_string(sat) + ")");
        }
        if (!el[sat].count(sow)) continue;  // an epoch the other station did not share
        SCOPED_TRACE(line);
        EXPECT_NEAR(el[sat][sow], rtkEl, 0.25);
        double d = std::fabs(az[sat][sow] - rtkAz);
        d = std::min(d, 360 - d);
        EXPECT_LT(d, 0.1 + 0.19 * std::tan(rtkEl * M_PI / 180));
        ++compared;
    }
    EXPECT_GT(compared, 600);
}

// The rover 0759 from 3040 (its header position as base):
// `rnx2rtkp -p 3 -f 2 -e -r -3978242.4348 3382841.1715 3649902.7667
//  -o st.pos 07590920.05o 30400920.05o 07590920.05n`, fixed, last epoch.
TEST_F(Baseline, CodeSolutionAgreesWithTheStaticBaselineOfRtklib) {
    Load({base, rover});
    const std::map<int64_t, double> rms = Run("CLCV(0,1,1)");
    const qvx::RRecordset& r = calc->Recordsets[1];
    EXPECT_NEAR(r.X, -3976219.6649, 1.0);
    EXPECT_NEAR(r.Y, 3382372.5435, 1.0);
    EXPECT_NEAR(r.Z, 3652513.0563, 1.0);
    const double d = std::hypot(r.X + 3976219.6649, r.Y - 3382372.5435, r.Z - 3652513.0563);
    ::testing::Test::RecordProperty("DistanceToRtklibStatic", std::to_string(d));
    size_t values = 0;
    for (const auto& [sow, v] : rms)
        if (!std::isnan(v)) {
            ++values;
            EXPECT_LT(v, 5.0) << sow;
        }
    EXPECT_GT(values, 100u);
    // the residuals stay for the next run
    const std::map<int64_t, double> resid = Run("RESID(7)");
    size_t residuals = 0;
    for (const auto& [sow, v] : resid) residuals += std::isnan(v) ? 0 : 1;
    EXPECT_GT(residuals, 50u);
}

TEST_F(Baseline, CodeSolutionWithTheBaseAsRoverStaysAtTheBase) {
    Load({base, base});
    const qvx::RRecordset before = calc->Recordsets[1];
    const std::map<int64_t, double> rms = Run("CLCV(0,1,1)");
    EXPECT_NEAR(calc->Recordsets[1].X, before.X, 1e-6);
    EXPECT_NEAR(calc->Recordsets[1].Y, before.Y, 1e-6);
    EXPECT_NEAR(calc->Recordsets[1].Z, before.Z, 1e-6);
    for (const auto& [sow, v] : rms) EXPECT_EQ(v, 0.0) << sow;
}

TEST_F(Baseline, DifferencesOfCombinations) {
    Load({base, rover});
    for (const auto& [sow, v] : Run("COMB2(0,1,7,7,P1)"))
        if (!std::isnan(v)) EXPECT_EQ(v, 0.0) << sow;
    const std::map<int64_t, double> c3 = Run("COMB3(0,1,28,20,L3)");
    ASSERT_FALSE(c3.empty());
    EXPECT_TRUE(std::isnan(c3.begin()->second));
    size_t values = 0;
    for (const auto& [sow, v] : c3)
        if (!std::isnan(v)) {
            ++values;
            // a per-second change of an ionosphere-free double difference
            EXPECT_LT(std::fabs(v), 1.0) << sow;
        }
    EXPECT_GT(values, 50u);
    // the double difference of the geometry-free code is small on 23 km
    for (const auto& [sow, v] : Run("COMB2(0,1,28,20,P4)"))
        if (!std::isnan(v)) EXPECT_LT(std::fabs(v), 10.0) << sow;
}

TEST_F(Baseline, RunToFileWritesLinesOnlyForValues) {
    Load({base, rover});
    calc->SetExpression("IF(MOD(NUMSATS,2),NAN,NUMSATS,NAN)");
    std::ostringstream out;
    qvx::RunToFile(*calc, out, 4);
    std::istringstream in(out.str());
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ASSERT_EQ(line.back(), '\r');
        const size_t tab = line.find('\t');
        ASSERT_EQ(tab, 19u) << line;
        const int n = std::stoi(line.substr(tab + 1));
        EXPECT_EQ(n % 2, 0) << line;
        ++lines;
    }
    EXPECT_GT(lines, 0);
    EXPECT_FALSE(calc->Running);
    EXPECT_EQ(calc->LastExpressionText, "IF(MOD(NUMSATS,2),NAN,NUMSATS,NAN)");
}

TEST_F(Baseline, RefusedRequests) {
    Load({base, rover});
    EXPECT_EQ(ErrorOf([&] { Run("CLCDPR(0,1,P1)"); }), "CLCDPR has no value");
    EXPECT_EQ(ErrorOf([&] { Run("TROPOM(0,7,NIELL)"); }), "Illegal tropo model NIELL");
    EXPECT_EQ(ErrorOf([&] { Run("OBSC(0,7,P3,RN)"); }), "OBSC(0,7,P3,RN):\n Parametr 2 - illegal value for observation code P3.");
    EXPECT_EQ(ErrorOf([&] { Run("ENERGY(0,7,L1C)"); }),
              "ENERGY(0,7,L1C):\n Parametr 2 - illegal value for observation type L1C.");
    EXPECT_EQ(ErrorOf([&] { Run("ELEVATION(0,2)"); }), "ELEVATION(0,2): Bad value for satellite argument 2");
    EXPECT_EQ(ErrorOf([&] { Run("POS(2,X)"); }), "POS(2,X): Bad value for recordset argument 2");
    EXPECT_FALSE(calc->Running);
    // a moving rover has no one position to solve
    db.project->ExecuteBound("UPDATE Recordset SET RecType = 1 WHERE RecID = ?", {rover});
    calc = std::make_unique<TQVX_EpochCalc>(db.project.get(), db.param.get());
    Load({base, rover});
    EXPECT_EQ(ErrorOf([&] { Run("CLCV(0,1,1)"); }), "CLCV(0,1,1): the rover recordset must be static");
    EXPECT_EQ(ErrorOf([&] { Run("COMB2(1,0,7,7,P1)"); }), "Base recordset must be static");
    // the load step
    calc->LoadFiltered = true;
    calc->LoadEvery = 0;
    EXPECT_EQ(ErrorOf([&] { Load({base, rover}); }), "The load step must be at least 1 s (it is 0)");
    calc->LoadEvery = 120;
    Load({base, rover});
    EXPECT_GT(calc->EpochCount, 20);
    for (gnss::models::GpsTime t : calc->EpochTimes) EXPECT_EQ(t % (120 * gnss::models::kTicksPerSecond), 0);
    calc->TimeTo = calc->EpochTimes.front() - 1;
    calc->TimeFrom = calc->TimeTo - 10 * gnss::models::kTicksPerSecond;
    EXPECT_EQ(ErrorOf([&] { Load({base, rover}); }), "No epoch of the first record set passes the load filter");
}

TEST_F(Baseline, ObservationsAndEpochValues) {
    Load({base, rover});
    // C1 of G07 at the first epoch of 3040: 24801780.917 in the file
    const std::map<int64_t, double> c1 = Run("OBSC(0,3,C1,RN)");
    ASSERT_TRUE(c1.count(518400));
    EXPECT_NEAR(c1.at(518400), 24801780.917, 0.01);
    const std::map<int64_t, double> p2 = Run("OBSC(1,3,P2,RN)");
    EXPECT_NEAR(p2.at(518400), 24767684.8224, 0.01);
    const std::map<int64_t, double> poss = Run("POSS(0,Z)");
    EXPECT_EQ(poss.at(518400), calc->Recordsets[0].Z);
    EXPECT_NEAR(poss.at(518400), 3649902.7667, 2.0);  // the header's position
    const std::map<int64_t, double> sd = Run("SATDIST(0,7)-COMB(0,7,SD)");
    EXPECT_EQ(sd.at(518400), 0.0);
    const std::map<int64_t, double> wl = Run("WVLEN(7,L2)");
    EXPECT_NEAR(wl.at(518400), gnss::kSpeedOfLight / 1227.60e6, 1e-12);
}

TEST(FileData, ValuesByEpochTime) {
    SyntheticProject p;
    p.AddRecordset({10, 20, 30, 40}, {1, 1, 1, 1});
    const std::string file = p.db.File("Values File.txt");
    {
        std::ofstream out(file);
        out << "10.0\t5\t7\n20.0  6   8\n40.0\t9\t10\n";
    }
    auto calc = p.Calc();
    const std::vector<double> v = SyntheticProject::Run(*calc, "FILEDATA(\"" + file + "\",2)");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0], 7);
    EXPECT_EQ(v[1], 8);
    EXPECT_TRUE(std::isnan(v[2]));
    EXPECT_EQ(v[3], 10);
    {
        std::ofstream out(file);
        out << "10.0\t5\n20.0\tfive\n";
    }
    EXPECT_EQ(ErrorOf([&] { SyntheticProject::Run(*calc, "FILEDATA(\"" + file + "\",1)"); }),
              "FILEDATA: " + file + ", line 2: five is not a number");
    EXPECT_EQ(ErrorOf([&] { SyntheticProject::Run(*calc, "FILEDATA(\"" + file + ".none\",1)"); }),
              "FILEDATA: cannot open " + file + ".none: no such file");
    EXPECT_EQ(ErrorOf([&] { SyntheticProject::Run(*calc, "FILEDATA(\"" + p.db.File("") + "\",1)"); }),
              "FILEDATA: cannot open " + p.db.File("") + ": no such file");
}

TEST(EpochCalcRuns, RecordsetsWithoutCommonEpochs) {
    SyntheticProject p;
    p.AddRecordset({10, 20}, {1, 2});
    const int first = p.recId;
    p.AddRecordset({15, 25}, {1, 2});
    TQVX_EpochCalc calc(p.db.project.get(), p.db.param.get());
    calc.SetRecordsets({first, p.recId});
    EXPECT_EQ(calc.EpochCount, 0);
    calc.SetExpression("NUMSATS");
    struct Series : qvx::TQVX_Series {
        void SetTitle(const std::string&) override {}
        void AddPoint(double, double) override { ++points; }
        void AddNullPoint(double, double) override {}
        void Clear() override {}
        int points = 0;
    } series;
    EXPECT_EQ(ErrorOf([&] { qvx::RunToSeries(calc, series); }), "Empty series");
    TQVX_EpochCalc none(p.db.project.get(), p.db.param.get());
    none.SetExpression("1");
    EXPECT_EQ(ErrorOf([&] { none.Prepare(); }), "No recordsets");
}

}  // namespace

namespace {

TEST_F(Baseline, PhaseVariationLoadKeepsValuesOnly) {
    Load({base, rover});
    const std::map<int64_t, double> energy = Run("ENERGY(0,3,C1)");
    const std::map<int64_t, double> phase = Run("OBSC(0,3,C1,PH)");
    const std::map<int64_t, double> code = Run("OBSC(0,3,C1,RN)");
    calc->UsePhaseVariations = true;
    Load({base, rover});
    const std::map<int64_t, double> energyPcv = Run("ENERGY(0,3,C1)");
    const std::map<int64_t, double> phasePcv = Run("OBSC(0,3,C1,PH)");
    const std::map<int64_t, double> codePcv = Run("OBSC(0,3,C1,RN)");

    ASSERT_EQ(code.size(), codePcv.size());
    size_t present = 0;
    for (const auto& [sow, v] : codePcv) {
        EXPECT_EQ(std::isnan(v), std::isnan(code.at(sow))) << sow;
        if (std::isnan(v)) continue;
        ++present;
        EXPECT_EQ(v, code.at(sow)) << sow;         // codes are not corrected
        EXPECT_EQ(energyPcv.at(sow), 0.0) << sow;  // no quality bytes in this load
        // the antenna's phase correction is millimetres to centimetres
        if (!std::isnan(phasePcv.at(sow))) EXPECT_LT(std::fabs(phasePcv.at(sow) - phase.at(sow)), 0.3) << sow;
    }
    EXPECT_GT(present, 20u);
    // these files carry no signal strength: either load gives a value where the code is
    for (const auto& [sow, v] : energy) EXPECT_EQ(std::isnan(v), std::isnan(code.at(sow))) << sow;
}

}  // namespace

namespace {

TEST_F(Baseline, TimeTexts) {
    Load({base, rover});
    // 2005-04-02 00:00:30 GPS: second 518430 of week 1316, 13 s ahead of UTC
    const gnss::models::GpsTime t = calc->EpochTimes.at(1);
    ASSERT_EQ(gnss::models::GpsTimeOfWeek(t) / gnss::models::kTicksPerSecond, 518430);
    const struct {
        int kind;
        bool compact;
        double step;
        bool withDay;
        const char* text;
    } cases[] = {
        {0, false, 0, false, "00:00:17.00"},  {0, true, 0, false, "02/04/05 00:00"}, {0, false, 60, false, "00:00"},
        {0, false, 86400, false, "02/04/05"}, {1, false, 0, false, "30.00"},         {1, false, 60, false, "30"},
        {2, false, 0, false, "518430.00"},    {2, true, 0, true, "1316/518430"},     {3, false, 0, false, "30.00"},
        {4, false, 60, false, "796435230"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calc->FormatTime(c.kind, c.compact, t, c.step, c.withDay), c.text) << c.kind << " " << c.step;
}

}  // namespace

namespace {

// The same baseline from triple differences of the ionosphere-free phase.
TEST_F(Baseline, TripleDifferenceSolutionAgreesWithTheStaticBaselineOfRtklib) {
    Load({base, rover});
    const std::map<int64_t, double> rms = Run("CLCV3(0,1,1)");
    const qvx::RRecordset& b = calc->Recordsets[0];
    const qvx::RRecordset& r = calc->Recordsets[1];
    const double d = std::hypot(r.X - b.X - 2022.7699, r.Y - b.Y + 468.6280, r.Z - b.Z - 2610.2896);
    ::testing::Test::RecordProperty("DistanceToRtklibStatic", std::to_string(d));
    EXPECT_LT(d, 0.3);                             // 0.11 m when written
    EXPECT_TRUE(std::isnan(rms.begin()->second));  // no triple difference at the first epoch
}

}  // namespace

namespace {

// Plausible ranges of the satellite values of G07 seen from 3040: orbit
// radius and speed of GPS (26560 km and 3.87 km/s, eccentricity up to 0.02), slant delays of a
// few metres, clock terms within a millisecond of light.
TEST_F(Baseline, SatelliteValuesArePlausible) {
    Load({base, rover});
    calc->SetTropoModel(7);  // SAAS, as the windows offer the ten models
    const struct {
        const char* expression;
        double low, high;
    } cases[] = {
        {"POWER(POWER(SATPOS(0,7,X),2)+POWER(SATPOS(0,7,Y),2)+POWER(SATPOS(0,7,Z),2),0.5)", 25.9e6, 27.2e6},
        {"POWER(POWER(SATDOT(0,7,X),2)+POWER(SATDOT(0,7,Y),2)+POWER(SATDOT(0,7,Z),2),0.5)", 2.5e3, 4.0e3},
        {"SATDIST(0,7)", 20.0e6, 26.0e6},
        {"TROPO(0,7)", 2.0, 10.0},
        {"TROPOM(0,7,SAAS)", 2.0, 10.0},
        {"IONO(0,7)", 0.0, 30.0},
        {"IONOT(0,7,MODL)", 0.0, 30.0},
        {"SATHEALTH(0,7)", 1, 1},
        {"DCLOCK(7)", -3e5, 3e5},
        {"TREL(0,7)", -20, 20},
        {"TGD(0,7)", -10, 10},
        // clocks cancel in double differences: iono-free code against geometry
        {"COMB2(0,1,28,7,P3)-COMB2(0,1,28,7,SD)", -10, 10},
        {"COMB(0,7,L1L2)", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        size_t values = 0;
        for (const auto& [sow, v] : Run(c.expression)) {
            if (std::isnan(v)) continue;
            ++values;
            EXPECT_GE(v, c.low) << sow;
            EXPECT_LE(v, c.high) << sow;
        }
        // L1L2 has no value; every other value exists where G07 is observed
        if (c.low <= c.high)
            EXPECT_GT(values, 100u);
        else
            EXPECT_EQ(values, 0u);
    }
}

}  // namespace

namespace {

// SATPOS and SATDIST against RTKLIB's satellite positions: `rnx2rtkp -p 0
// -x 4 -o spp.pos 30400920.05o 30400920.05n` traces, for every satellite of
// every epoch, rs (its position at transmission, in the earth-fixed frame of
// that instant). Both take the transmission time from the pseudorange (the
// reception time less P/c, less the satellite clock), so a receiver clock
// offset does not move it. The calculator's SATPOS is further turned with
// the earth into the frame of reception (by omega tau, tau = |rs -
// receiver| / c), which is undone here, and SATDIST is the distance from the
// stored position of 3040 to that point. 3040 tags its epochs up to 3 ms
// early (00:10:29.999): the project rounds them to the 30 s grid and shifts
// the observations with the geometry, so the calculator's satellite is the
// one seen at the rounded time, RTKLIB's the one seen at the tag, moved here
// by SATDOT times the offset (metres). The two choose their broadcast
// record differently: the calculator by 15-minute bins (a record serves the
// two hours before its time and the quarter after; records of 00:00 and
// 02:00 switch at 00:15), RTKLIB the record nearest in toe (switching at
// 01:00); two records of one satellite differ by up to a metre. Where both
// evaluate the same record they agree to the millimetre, on the grid and
// off it.
TEST_F(Baseline, SatellitePositionsAgreeWithRtklib) {
    Load({base, rover});
    const std::string work = db.File("satpos");
    std::filesystem::create_directories(work);
    for (const char* ext : {".05o", ".05n"})
        std::filesystem::copy_file(managertest::TestFile(std::string("rinex/30400920") + ext), work + "/30400920" + ext);
    // The broadcast records of each satellite (toc and toe, seconds of the
    // week), and a navigation file of those after the first quarter hour
    // only: run on it, rnx2rtkp evaluates the later records the calculator
    // takes from 00:15 on.
    struct Record {
        double toc, toe;
    };
    constexpr double kLater = 518400 + 900;
    std::map<int, std::vector<Record>> records;
    std::string line;
    {
        std::ifstream nav(managertest::TestFile("rinex/30400920.05n"));
        std::ofstream later(work + "/later.05n");
        while (std::getline(nav, line)) {
            later << line << "\n";
            if (line.find("END OF HEADER") != std::string::npos) break;
        }
        std::vector<std::string> rec;
        while (std::getline(nav, line)) {
            rec.push_back(line);
            if (rec.size() < 8) continue;
            int prn, yy, mo, dd, hh, mi;
            double ss;
            if (std::sscanf(rec[0].c_str(), "%d %d %d %d %d %d %lf", &prn, &yy, &mo, &dd, &hh, &mi, &ss) == 7) {
                std::string toe = rec[3].substr(3, 19);
                std::replace(toe.begin(), toe.end(), 'D', 'E');
                const double toc = 518400 + (dd - 2) * 86400.0 + hh * 3600 + mi * 60 + ss;
                records[prn].push_back({toc, std::stod(toe)});
                if (toc > kLater)
                    for (const std::string& l : rec) later << l << "\n";
            }
            rec.clear();
        }
    }
    ASSERT_GT(records.size(), 20u);
    struct Rs {
        double x, y, z;
    };
    // rnx2rtkp's satellite positions from one navigation file, by epoch and satellite.
    const auto rtklib = [&](const std::string& nav) {
        std::map<std::pair<int64_t, int>, Rs> out;
        const std::string pos = nav + ".pos";
        int code = -1;
        platform::RunAndWait("rnx2rtkp", {"-p", "0", "-x", "4", "-o", pos, "30400920.05o", nav}, platform::SW_HIDE, 120000, work,
                             &code);
        EXPECT_EQ(code, 0);
        std::ifstream in(work + "/" + pos + ".trace");
        EXPECT_TRUE(in) << "rnx2rtkp wrote no trace";
        std::string l;
        while (std::getline(in, l)) {
            // "4 2005/04/01 23:59:59.917173 sat= 3 rs=-24595184.340 -10320589.537   1244219.024 dts=..."
            const size_t sat = l.find(" sat="), rs = l.find(" rs=");
            if (l.rfind("4 ", 0) != 0 || sat == std::string::npos || rs == std::string::npos) continue;
            int day = 0, hour = 0, minute = 0, prn = 0;
            double second = 0;
            Rs p{};
            if (std::sscanf(l.c_str(), "4 2005/04/%d %d:%d:%lf", &day, &hour, &minute, &second) != 4) continue;
            if (std::sscanf(l.c_str() + sat, " sat=%d", &prn) != 1) continue;
            if (std::sscanf(l.c_str() + rs, " rs=%lf %lf %lf", &p.x, &p.y, &p.z) != 3) continue;
            // The transmission lies 65 to 90 ms before the epoch: the epoch is the next whole second.
            const double sow = 518400 + (day - 2) * 86400.0 + hour * 3600 + minute * 60 + second;
            out.emplace(std::pair{static_cast<int64_t>(std::llround(sow + 0.1)), prn}, p);
        }
        return out;
    };
    const std::map<std::pair<int64_t, int>, Rs> all = rtklib("30400920.05n"), fromLater = rtklib("later.05n");
    ASSERT_GT(all.size(), 500u);
    ASSERT_GT(fromLater.size(), 400u);
    // The record the calculator's ephemeris store takes at t: 15-minute
    // bins, a record in bin truncate((toc + 100 s) / 900 s), filling up to
    // eight empty bins before it and then up to eight after it (later
    // records of one bin win).
    const auto binRecord = [&](int prn, double t) {
        const std::vector<Record>& list = records.at(prn);
        constexpr int kFirst = 510, kCount = 110;  // bins of 900 s from 459000 s, past both ends of the day
        std::vector<int> row(kCount, -1), own(kCount, 0);
        for (size_t j = 0; j < list.size(); ++j) {
            const int b = static_cast<int>(std::floor((list[j].toc + 100) / 900)) - kFirst;
            if (b >= 0 && b < kCount) row[b] = static_cast<int>(j), own[b] = 1;
        }
        for (int b = kCount - 1; b >= 0; --b)
            if (own[b])
                for (int k = 1; k <= 8 && b - k >= 0 && row[b - k] < 0; ++k) row[b - k] = row[b];
        for (int b = 0; b < kCount; ++b)
            if (own[b])
                for (int k = 1; k <= 8 && b + k < kCount && row[b + k] < 0; ++k) row[b + k] = row[b];
        return row[static_cast<int>(std::floor(t / 900)) - kFirst];
    };
    // RTKLIB's: the record nearest in toe to the transmission (the later one on a tie), of all or of the later ones.
    const auto nearestRecord = [&](int prn, double t, bool onlyLater) {
        const std::vector<Record>& list = records.at(prn);
        int best = -1;
        for (size_t j = 0; j < list.size(); ++j)
            if ((!onlyLater || list[j].toc > kLater) && (best < 0 || std::fabs(list[j].toe - t) <= std::fabs(list[best].toe - t)))
                best = static_cast<int>(j);
        return best;
    };
    // The receiver's own epoch tags, by the rounded second.
    std::map<int64_t, double> tags;
    {
        std::ifstream obs(managertest::TestFile("rinex/30400920.05o"));
        while (std::getline(obs, line) && line.find("END OF HEADER") == std::string::npos) {
        }
        while (std::getline(obs, line)) {
            int yy, mo, dd, hh, mi;
            double ss;
            if (line.size() < 32 || line[0] != ' ' ||
                std::sscanf(line.c_str(), "%d %d %d %d %d %lf", &yy, &mo, &dd, &hh, &mi, &ss) != 6 || yy != 5 || mo != 4)
                continue;
            const double sow = 518400 + (dd - 2) * 86400.0 + hh * 3600 + mi * 60 + ss;
            tags[std::llround(sow)] = sow;
        }
    }
    const qvx::RRecordset& station = calc->Recordsets[0];
    constexpr double kOmega = 7.2921151467e-5, kC = gnss::kSpeedOfLight;
    // On the grid (the first ten minutes) and moved by a tag offset.
    double worstPos[2] = {0, 0}, worstDist[2] = {0, 0}, largestShift = 0, otherRecord = 0;
    size_t compared[2] = {0, 0}, others = 0, later = 0;
    for (const int prn : {3, 7, 8, 11, 19, 28}) {
        const std::string s = std::to_string(prn);
        const auto x = Run("SATPOS(0," + s + ",X)"), y = Run("SATPOS(0," + s + ",Y)"), z = Run("SATPOS(0," + s + ",Z)");
        const auto vx = Run("SATDOT(0," + s + ",X)"), vy = Run("SATDOT(0," + s + ",Y)"), vz = Run("SATDOT(0," + s + ",Z)");
        const auto dist = Run("SATDIST(0," + s + ")");
        for (const auto& [sow, px] : x) {
            if (std::isnan(px) || !tags.count(sow)) continue;
            // rnx2rtkp on the file in which it takes the calculator's record.
            const int record = binRecord(prn, static_cast<double>(sow));
            const bool same = nearestRecord(prn, tags.at(sow) - 0.08, false) == record;
            if (!same && nearestRecord(prn, tags.at(sow) - 0.08, true) != record) {
                ++others;
                continue;
            }
            const auto& rtk = same ? all : fromLater;
            const auto it = rtk.find({sow, prn});
            if (it == rtk.end()) continue;
            const double shift = static_cast<double>(sow) - tags.at(sow);  // rounded less tagged, s
            const Rs& p = it->second;
            const double tau = std::hypot(p.x - station.X, p.y - station.Y, p.z - station.Z) / kC;
            const double a = kOmega * tau;
            // RTKLIB's satellite in the frame of reception, moved on to the rounded time.
            const double rx = p.x * std::cos(a) + p.y * std::sin(a) + vx.at(sow) * shift;
            const double ry = -p.x * std::sin(a) + p.y * std::cos(a) + vy.at(sow) * shift;
            const double rz = p.z + vz.at(sow) * shift;
            const double d = std::hypot(px - rx, y.at(sow) - ry, z.at(sow) - rz);
            if (!same) {
                // rnx2rtkp on all records takes the nearest: another record, another orbit.
                if (const auto o = all.find({sow, prn}); o != all.end()) {
                    const double ox = o->second.x * std::cos(a) + o->second.y * std::sin(a) + vx.at(sow) * shift;
                    const double oy = -o->second.x * std::sin(a) + o->second.y * std::cos(a) + vy.at(sow) * shift;
                    const double oz = o->second.z + vz.at(sow) * shift;
                    otherRecord = std::max(otherRecord, std::hypot(px - ox, y.at(sow) - oy, z.at(sow) - oz));
                }
                ++later;
            }
            const int k = shift == 0 ? 0 : 1;
            largestShift = std::max(largestShift, std::fabs(shift) * std::hypot(vx.at(sow), vy.at(sow), vz.at(sow)));
            worstPos[k] = std::max(worstPos[k], d);
            worstDist[k] =
                std::max(worstDist[k], std::fabs(dist.at(sow) - std::hypot(rx - station.X, ry - station.Y, rz - station.Z)));
            ++compared[k];
        }
    }
    EXPECT_GT(compared[0], 50u);
    EXPECT_GT(compared[1], 300u);
    EXPECT_EQ(others, 0u) << "every value compared with the calculator's own record";
    EXPECT_GT(later, 300u) << "from 00:15 the calculator takes the 02:00 records, rnx2rtkp the nearest";
    EXPECT_GT(otherRecord, 0.1) << "the nearest record's orbit is another";
    EXPECT_GT(largestShift, 10.0) << "the tags lie milliseconds off the grid";
    // The same record: RTKLIB prints millimetres (rounding alone leaves up to
    // 0.87 mm in three components); the two evaluations agree within one.
    for (int k = 0; k < 2; ++k) {
        EXPECT_LT(worstPos[k], 0.001) << (k ? "off the grid" : "on the grid");
        EXPECT_LT(worstDist[k], 0.001) << (k ? "off the grid" : "on the grid");
    }
    std::printf(
        "SATPOS against rnx2rtkp on the same broadcast record: %zu values on the grid within %.5f m (SATDIST "
        "%.5f m), %zu tagged off it (moved up to %.1f m by the offset) within %.5f m (SATDIST %.5f m); %zu "
        "of them on a later record than rnx2rtkp's nearest, whose orbit lies up to %.3f m away\n",
        compared[0], worstPos[0], worstDist[0], compared[1], largestShift, worstPos[1], worstDist[1], later, otherRecord);
}

}  // namespace
