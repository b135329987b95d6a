// The static vector 0759 - 3040 (1 h of 2005 day 92, 30 s, 10 degree mask)
// by the engine and by RTKLIB's rnx2rtkp run here on the same files with
// the same base position, the Saastamoinen troposphere (and MOPS's, which
// is rnx2rtkp's SBAS one) and no ionosphere model: the fixed vectors agree
// to 2 mm horizontally and 5 mm vertically.
#include "Baseline.h"
#include "EngineModel.h"

#include "mztest/IsolatedFolder.h"
#include "mztest/ShiftedHours.h"
#include "EngineTestFiles.h"
#include "gnss/files/Gzip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>

namespace {

using mzb::test::Enu;
using mzb::test::LastLine;
using mzb::test::Rinex;
using mzb::test::Slurp;

TEST(BaselineStatic, ZeroSevenFiveNineToThreeZeroFourZeroAgainstRnx2rtkp) {
    if (std::system("test -x /usr/bin/rnx2rtkp") != 0) GTEST_SKIP() << "rnx2rtkp (Debian rtklib) not installed";
    mztest::IsolatedFolder dir("mzbaseline");
    const std::string folder = dir.Path().string();
    // The base at its header position, as the engine takes it by default.
    const char* base = "-3976219.5082 3382372.5671 3652512.9849";
    struct Row {
        int freq;
        const char* rtkFreq;
        const char* options;  // more of the engine's
        const char* rtkTropo;
    } rows[] = {{2, "l1+2", "", "saas"},
                {1, "l1", "", "saas"},
                // The fixed-failure-rate ratio test: the hour's success rate is
                // 0.99998, so the full set is fixed at its ratio of 1.3.
                {2, "l1+2", " --failure-rate 0.001", "saas"},
                // RTCA MOPS's model, rnx2rtkp's SBAS troposphere.
                {2, "l1+2", " --tropo MOPS", "sbas"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.rtkFreq) + r.options);
        const std::string conf = folder + "/k.conf", ref = folder + "/ref.pos", own = folder + "/own.pos";
        std::ofstream(conf) << "pos1-posmode=static\npos1-frequency=" << r.rtkFreq
                            << "\npos1-soltype=forward\npos1-elmask=10\npos1-ionoopt=off\npos1-tropopt=" << r.rtkTropo
                            << "\npos1-navsys=1\npos2-armode=continuous\npos2-arthres=3\nout-solformat=xyz\n"
                               "out-timeform=tow\nant2-postype=xyz\nant2-pos1=-3976219.5082\n"
                               "ant2-pos2=3382372.5671\nant2-pos3=3652512.9849\n";
        const std::string window = " -ts 2005/04/02 00:00:00 -te 2005/04/02 00:59:30 ";
        const std::string files = " " + Rinex("30400920.05o") + " " + Rinex("07590920.05o") + " " + Rinex("07590920.05n");
        // Both programs are bounded by a minute; each takes well under a second.
        const std::string rtk = "timeout 60 /usr/bin/rnx2rtkp -x 0 -k " + conf + window + "-o " + ref + files + " 2>/dev/null";
        ASSERT_EQ(std::system(rtk.c_str()), 0);
        const std::string cmd = "timeout 60 " + std::string(MZ_BINARY_DIR) + "/bin/mzbaseline" + files + " -m 10 -f " +
                                std::to_string(r.freq) + r.options + window + "-r " + base + " -o " + own + " 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const auto a = LastLine(Slurp(own)), b = LastLine(Slurp(ref));
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(b.q, 1);  // the reference itself fixed
        EXPECT_EQ(a.q, 1);
        double e, n, u;
        Enu(a.x - b.x, a.y - b.y, a.z - b.z, e, n, u);
        EXPECT_LE(std::hypot(e, n), 0.002) << "E " << e << " N " << n;
        EXPECT_LE(std::fabs(u), 0.005) << "U " << u;
        // The vector near 3335.389 m (rnx2rtkp's length on these files).
        const double len =
            std::sqrt(std::pow(a.x + 3976219.5082, 2) + std::pow(a.y - 3382372.5671, 2) + std::pow(a.z - 3652512.9849, 2));
        EXPECT_NEAR(len, 3335.389, 0.01);
    }
}

// Observation and navigation files gzipped, as archives and convbin's users
// keep them, give the plain files' output to the byte.
TEST(BaselineStatic, GzippedFilesGiveThePlainFilesOutput) {
    mztest::IsolatedFolder dir("mzbaseline-gz");
    std::string plain, packed;
    for (const char* name : {"30400920.05o", "07590920.05o", "07590920.05n"}) {
        plain += " " + Rinex(name);
        const std::string gz = (dir.Path() / (std::string(name) + ".gz")).string();
        std::ofstream(gz, std::ios::binary) << gnss::files::Gzip(Slurp(Rinex(name)));
        packed += " " + gz;
    }
    // The output without the lines that name the input files.
    const auto run = [&](const std::string& files, const std::string& out) {
        const std::string cmd = "timeout 60 " + std::string(MZ_BINARY_DIR) + "/bin/mzbaseline" + files + " -m 10 -o " +
                                (dir.Path() / out).string() + " 2>" + (dir.Path() / (out + ".err")).string();
        EXPECT_EQ(std::system(cmd.c_str()), 0) << Slurp((dir.Path() / (out + ".err")).string());
        std::istringstream in(Slurp((dir.Path() / out).string()));
        std::string kept;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("% inp file")) kept += line + "\n";
        return kept;
    };
    const std::string a = run(plain, "plain.pos"), b = run(packed, "packed.pos");
    EXPECT_TRUE(LastLine(a).ok);
    EXPECT_GT(a.size(), 10000u);
    EXPECT_TRUE(a == b) << "the gzipped files gave other output";
    // A damaged member is refused by the file's name.
    const std::string cut = (dir.Path() / "cut.05o.gz").string();
    const std::string whole = gnss::files::Gzip(Slurp(Rinex("30400920.05o")));
    std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const std::string cmd = "timeout 60 " + std::string(MZ_BINARY_DIR) + "/bin/mzbaseline " + cut + " " + Rinex("07590920.05o") +
                            " " + Rinex("07590920.05n") + " >/dev/null 2>" + (dir.Path() / "cut.err").string();
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_NE(Slurp((dir.Path() / "cut.err").string()).find(cut), std::string::npos) << Slurp((dir.Path() / "cut.err").string());
}

TEST(BaselineStatic, BadInputGetsAClearError) {
    struct Row {
        const char* text;
        bool obs;
        const char* error;  // part of the message
    } rows[] = {
        {"     4.00           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n", true, "not a RINEX 2 or 3"},
        {"     3.03           N: GNSS NAV DATA    S: SBAS             RINEX VERSION / TYPE\n", false, "GPS, GLONASS"},
        {"     3.03           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n"
         "G    4 C1C L1C C2W L2W                                      SYS / # / OBS TYPES\n"
         "                                                            END OF HEADER\n"
         "> 2005 04 02 00 00  0.0000000  0  2\n"
         "G03  24801780.917   -41706426.668    24801779.317   -32471209.793\n",
         true, "cut short"},
        {"     3.03           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n"
         "G    4 C1C L1C C2W L2W                                      SYS / # / OBS TYPES\n"
         "                                                            END OF HEADER\n"
         "> 2005 04 02 00 00  0.0000000  0  1\n"
         "G03  24801780.917   -41706426.66x    24801779.317   -32471209.793\n",
         true, "bad observation value"},
        {"     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n", true, "END OF HEADER"},
        {"     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
         "     2    L1    C1                                          # / TYPES OF OBSERV\n"
         "                                                            END OF HEADER\n"
         " 05  4  2  0  0  0.0000000  0  2G 3G 7\n"
         "  55923622.160    24767686.375\n",
         true, "cut short"},
        {"     2.10           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
         "     2    L1    C1                                          # / TYPES OF OBSERV\n"
         "                                                            END OF HEADER\n"
         " 05 xx  2  0  0  0.0000000  0  1G 3\n",
         true, "bad epoch line"},
        {"     2.10           N: GPS NAV DATA                         RINEX VERSION / TYPE\n"
         "                                                            END OF HEADER\n"
         " 3 05  4  2  0  0  0.0 1.000000000000D-05 2.000000000000D-12 0.000000000000D+00\n"
         "    1.000000000000D+01 2.000000000000D+01\n",
         false, "cut short"},
    };
    for (const auto& r : rows) {
        std::string error;
        mzb::ObsFile o;
        mzb::NavFile n;
        const bool ok = r.obs ? mzb::ParseObs(r.text, o, error) : mzb::ParseNav(r.text, n, error);
        EXPECT_FALSE(ok) << r.text;
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

// A cycle-slip record (flag 6) holds satellites and observations as an
// epoch does, over two lines a satellite here: it is passed over whole, and
// the epochs around it stay.
TEST(BaselineStatic, CycleSlipRecordsArePassedOverWhole) {
    // F14.3 and two blank digits a field, five fields a line
    const std::string sat1 = " 110000000.123    86000000.456    21000000.000    21000000.100    21000000.200  \n";
    const std::string sat2 = "      1000.000  \n";
    const std::string text =
        "     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
        "     6    L1    L2    C1    P1    P2    D1                  # / TYPES OF OBSERV\n"
        "                                                            END OF HEADER\n"
        " 05  4  2  0  0  0.0000000  0  1G01\n" +
        sat1 + sat2 + " 05  4  2  0  0  0.0000000  6  2G01G02\n" + sat1 + sat2 + sat1 + sat2 +
        " 05  4  2  0  0 30.0000000  0  1G01\n" + sat1 + sat2;
    mzb::ObsFile o;
    std::string error;
    ASSERT_TRUE(mzb::ParseObs(text, o, error)) << error;
    ASSERT_EQ(o.Epochs.size(), 2u);
    EXPECT_DOUBLE_EQ(o.Epochs[1].Time - o.Epochs[0].Time, 30.0);
    ASSERT_EQ(o.Epochs[1].Sats.size(), 1u);
    EXPECT_DOUBLE_EQ(o.Epochs[1].Sats[0].L1, 110000000.123);
    EXPECT_DOUBLE_EQ(o.Epochs[1].Sats[0].D1, 1000.0);
}

TEST(BaselineStatic, GpsSecondsOfCalendarDates) {
    // GPS week and seconds as rnx2rtkp prints them for 2005-04-02 00:00:00
    // (week 1316, 518400 s), and the GPS epoch itself.
    EXPECT_DOUBLE_EQ(mzb::GpsSecondsOf(2005, 4, 2, 0, 0, 0), 1316 * 604800.0 + 518400.0);
    EXPECT_DOUBLE_EQ(mzb::GpsSecondsOf(1980, 1, 6, 0, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(mzb::GpsSecondsOf(2005, 4, 2, 0, 59, 30), 1316 * 604800.0 + 521970.0);
}

}  // namespace

namespace {

bool Load(mzb::ObsFile& rover, mzb::ObsFile& base, mzb::NavFile& nav) {
    std::string e;
    return mzb::ParseObs(Slurp(Rinex("30400920.05o")), rover, e) && mzb::ParseObs(Slurp(Rinex("07590920.05o")), base, e) &&
           mzb::ParseNav(Slurp(Rinex("07590920.05n")), nav, e);
}

// Cycle slips put into the rover's phases from the middle of the hour on,
// on one satellite: each detectable one makes a new arc and the vector stays
// where the clean data put it; the one that no combination sees (9 and 7
// cycles: 3 mm geometry-free, 2 wide-lane cycles) must not give a wrong
// vector reported as fixed.
TEST(BaselineStatic, CycleSlipsMakeNewArcsOrNoFalseFix) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    mzb::BaselineOptions o;
    o.ElevationMask = 10;
    const auto clean = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(clean.Ok) << clean.Error;
    ASSERT_EQ(clean.Epochs.back().Quality, 1);
    const int prn = rover.Epochs[60].Sats[2].Prn;
    struct Row {
        double dL1, dL2;
        bool detectable;
    } rows[] = {{1, 0, true}, {0, 1, true}, {1, 1, true}, {-5, -5, true}, {9, 7, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.dL1) + " " + std::to_string(r.dL2));
        mzb::ObsFile slipped = rover;
        for (size_t k = 60; k < slipped.Epochs.size(); ++k)
            for (auto& s : slipped.Epochs[k].Sats)
                if (s.Prn == prn) s.L1 += r.dL1, s.L2 += r.dL2;
        const auto res = mzb::ProcessStatic(slipped, base, nav, o);
        ASSERT_TRUE(res.Ok) << res.Error;
        const auto& a = res.Epochs.back();
        const auto& b = clean.Epochs.back();
        const double apart = std::sqrt(std::pow(a.X - b.X, 2) + std::pow(a.Y - b.Y, 2) + std::pow(a.Z - b.Z, 2));
        if (r.detectable) {
            EXPECT_EQ(res.Slips, clean.Slips + 1);
            EXPECT_EQ(a.Quality, 1);
            EXPECT_LT(apart, 0.005);
        } else if (a.Quality == 1) {
            EXPECT_LT(apart, 0.01);
        }
    }
}

// An epoch of flag 1 (a power failure since the epoch before): every phase
// starts a new arc there, whatever its loss-of-lock flags. The rover's 61st
// epoch so flagged, its phases from there on moved by 1 to 7 whole cycles on
// both bands by satellite, as a receiver that restarts tracking picks them
// anew: the vector of a clean restart (within 1 mm of the recorded files',
// the ratio of the file's own arcs cut there). Before, the flag was not
// read: the jumps that the slip tests see only in part left the fix at a
// ratio of 4.6.
TEST(BaselineStatic, APowerFailureEpochStartsEveryPhaseAnew) {
    using namespace mzb::test;
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    std::string text = Slurp(Rinex("30400920.05o"));
    size_t at = text.find("END OF HEADER");
    for (int k = 0; k < 61; ++k) at = text.find("  0", text.find("\n 05  4  2", at + 1) + 26);
    ASSERT_EQ(text.substr(at, 3), "  0");
    text[at + 2] = '1';
    mzb::ObsFile flagged;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(text, flagged, e)) << e;
    ASSERT_EQ(flagged.Epochs.size(), rover.Epochs.size());
    for (size_t k = 0; k < rover.Epochs.size(); ++k)
        for (size_t i = 0; i < rover.Epochs[k].Sats.size(); ++i)
            EXPECT_EQ(flagged.Epochs[k].Sats[i].Lli1, rover.Epochs[k].Sats[i].Lli1 | (k == 60 ? 1 : 0)) << k;
    mzb::BaselineOptions o;
    o.ElevationMask = 12;
    const auto clean = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(clean.Ok) << clean.Error;
    const auto restarted = [](mzb::ObsFile f) {
        for (size_t k = 60; k < f.Epochs.size(); ++k)
            for (auto& s : f.Epochs[k].Sats) s.L1 += s.Prn % 7 + 1, s.L2 += s.Prn % 7 + 1;
        return f;
    };
    mzb::ObsFile cut = rover;
    for (auto& s : cut.Epochs[60].Sats) s.Lli1 |= 1, s.Lli2 |= 1;
    const auto ref = mzb::ProcessStatic(cut, base, nav, o);
    const auto got = mzb::ProcessStatic(restarted(flagged), base, nav, o);
    ASSERT_TRUE(ref.Ok && got.Ok) << got.Error;
    EXPECT_EQ(got.Epochs.back().Quality, 1);
    EXPECT_NEAR(got.Epochs.back().Ratio, ref.Epochs.back().Ratio, 0.01);
    EXPECT_GT(got.Epochs.back().Ratio, 50);
    const auto& a = got.Epochs.back();
    const auto& b = clean.Epochs.back();
    EXPECT_LT(std::sqrt(std::pow(a.X - b.X, 2) + std::pow(a.Y - b.Y, 2) + std::pow(a.Z - b.Z, 2)), 0.001);
}

}  // namespace

namespace {

// Bad code ranges (30 m on one satellite's C1 and P2 for ten epochs) are
// left out; the vector stays within millimetres of the clean one.
TEST(BaselineStatic, CodeOutliersAreLeftOut) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    mzb::BaselineOptions o;
    o.ElevationMask = 10;
    const auto clean = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(clean.Ok) << clean.Error;
    const int prn = rover.Epochs[30].Sats[3].Prn;
    for (size_t k = 30; k < 40; ++k)
        for (auto& s : rover.Epochs[k].Sats)
            if (s.Prn == prn) s.C1 += 30, s.P2 += 30;
    const auto res = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(res.Ok) << res.Error;
    EXPECT_EQ(clean.CodeOutliers, 0);
    EXPECT_GE(res.CodeOutliers, 10);
    const auto& a = res.Epochs.back();
    const auto& b = clean.Epochs.back();
    EXPECT_EQ(a.Quality, 1);
    EXPECT_LT(std::sqrt(std::pow(a.X - b.X, 2) + std::pow(a.Y - b.Y, 2) + std::pow(a.Z - b.Z, 2)), 0.003);
}

}  // namespace

namespace {

// A RINEX 3.03 epoch as the program's RINEX writer gives 3040's first one
// (C1C L1C C2W L2W) reads as the same satellites, phases and codes as the
// RINEX 2.10 original (L1 C1 L2 P2); the GLONASS line and record are read
// beside them.
TEST(BaselineStatic, RinexThreeReadsAsTheRinexTwoOriginal) {
    const std::string obs3 =
        "     3.03           OBSERVATION DATA    M                   RINEX VERSION / TYPE\n"
        " -3978241.8405  3382840.9871  3649902.0754                  APPROX POSITION XYZ\n"
        "G    4 C1C L1C C2W L2W                                      SYS / # / OBS TYPES\n"
        "R    2 C1C L1C                                              SYS / # / OBS TYPES\n"
        "                                                            END OF HEADER\n"
        "> 2005 04 02 00 00  0.0000000  0  3      -0.000138357861\n"
        "G03  24801780.917   -41706426.668    24801779.317   -32471209.793\n"
        "R05  21000000.000    10000000.000\n"
        "G07  24399954.961    -9569341.859    24399949.751    -7436067.097\n";
    mzb::ObsFile three, two;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(obs3, three, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(Slurp(Rinex("30400920.05o")), two, e)) << e;
    ASSERT_EQ(three.Epochs.size(), 1u);
    EXPECT_DOUBLE_EQ(three.Epochs[0].Time, two.Epochs[0].Time);
    ASSERT_EQ(three.Epochs[0].Sats.size(), 3u);
    for (const auto& s : three.Epochs[0].Sats) {
        if (s.Prn > 32) {
            // R05: the observation model's number 42 (GLONASS from 38), its C1C and L1C.
            EXPECT_EQ(s.Prn, 42);
            EXPECT_DOUBLE_EQ(s.C1, 21000000.0);
            EXPECT_DOUBLE_EQ(s.L1, 10000000.0);
            continue;
        }
        const mzb::SatObs* o = nullptr;
        for (const auto& t : two.Epochs[0].Sats)
            if (t.Prn == s.Prn) o = &t;
        ASSERT_NE(o, nullptr) << s.Prn;
        EXPECT_DOUBLE_EQ(s.L1, o->L1);
        EXPECT_DOUBLE_EQ(s.C1, o->C1);
        EXPECT_DOUBLE_EQ(s.L2, o->L2);
        EXPECT_NEAR(s.P2, o->P2, 0.005);  // the project keeps 3040 G03 P2 24801779.3144 as 24801779.317
    }
    const std::string nav3 =
        "     3.03           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n"
        "                                                            END OF HEADER\n"
        "R05 2005 04 02 00 15 00 1.000000000000D-05 0.000000000000D+00 0.000000000000D+00\n"
        "     1.000000000000D+01 0.000000000000D+00 0.000000000000D+00 0.000000000000D+00\n"
        "     1.000000000000D+01 0.000000000000D+00 0.000000000000D+00 0.000000000000D+00\n"
        "     1.000000000000D+01 0.000000000000D+00 0.000000000000D+00 0.000000000000D+00\n"
        "G20 2005 04 01 23 59 44-7.536308839920D-05 2.273736754430D-12 0.000000000000D+00\n"
        "     7.300000000000D+01 6.643750000000D+01 4.570547496030D-09-1.360403297570D+00\n"
        "     3.520399332050D-06 2.565596834760D-03 3.626570105550D-06 5.153752218250D+03\n"
        "     5.183840000000D+05 3.911554813390D-08 2.705221236470D+00 5.587935447690D-09\n"
        "     9.619379867500D-01 3.139375000000D+02 1.398322896370D+00-8.266415996160D-09\n"
        "     6.785996764510D-11 1.000000000000D+00 1.316000000000D+03 0.000000000000D+00\n"
        "     2.000000000000D+00 0.000000000000D+00-6.984919309620D-09 7.300000000000D+01\n"
        "     5.127180000000D+05 4.000000000000D+00\n";
    mzb::NavFile nav;
    ASSERT_TRUE(mzb::ParseNav(nav3, nav, e)) << e;
    ASSERT_EQ(nav.Ephemerides.size(), 2u);
    EXPECT_EQ(nav.Ephemerides[0].SatCode, 2);
    EXPECT_EQ(nav.Ephemerides[0].Svprn, 42);
    EXPECT_DOUBLE_EQ(nav.Ephemerides[0].pos[0], 10.0);  // km
    const auto& g = nav.Ephemerides[1];
    EXPECT_EQ(g.Svprn, 20);
    EXPECT_EQ(g.toe, 518384);
    EXPECT_EQ(g.iode, 73);
    EXPECT_DOUBLE_EQ(g.roota, 5.153752218250e+03);
    EXPECT_DOUBLE_EQ(g.af0, -7.536308839920e-05);
    // 2005-04-01 23:59:44 is 518384 s of week 1316.
    EXPECT_EQ(g.TocGpsWeek, 1316);
    EXPECT_EQ(g.toc, 518384);
}

}  // namespace

namespace {

// Zero baseline: 0759 against itself. The double differences vanish, so the
// vector is the antenna offsets alone: the same offsets at both ends give
// the base mark back; 1.5 m up and 0.2 m east at the base only put the
// rover's mark (whose antenna is the same point) 1.5 m above and 0.2 m east
// of the base's, in the local frame at 0759's header position. The rover
// starts 1.5 m from its antenna (the mark), where the troposphere is 1 mm
// off at 10°: the engine takes it again at the solution.
TEST(BaselineStatic, ZeroBaselineGivesTheAntennaOffsetsBack) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    struct Row {
        double baseUp, baseEast, roverUp, roverEast;
        double up, east;  // the rover mark from the base mark, m
    } rows[] = {{1.5, 0.0, 1.5, 0.0, 0.0, 0.0}, {1.5, 0.2, 0.0, 0.0, 1.5, 0.2}, {0.0, 0.0, 1.2, 0.0, -1.2, 0.0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.baseUp) + " " + std::to_string(r.roverUp));
        mzb::BaselineOptions o;
        o.ElevationMask = 10;
        o.HaveBase = true;
        o.BaseX = base.ApproxX, o.BaseY = base.ApproxY, o.BaseZ = base.ApproxZ;
        o.BaseUp = r.baseUp, o.BaseEast = r.baseEast, o.RoverUp = r.roverUp, o.RoverEast = r.roverEast;
        const auto res = mzb::ProcessStatic(base, base, nav, o);
        ASSERT_TRUE(res.Ok) << res.Error;
        const auto& s = res.Epochs.back();
        EXPECT_EQ(s.Quality, 1);
        const double dx = s.X - o.BaseX, dy = s.Y - o.BaseY, dz = s.Z - o.BaseZ;
        const double p = std::hypot(o.BaseX, o.BaseY);
        const double lat = std::atan2(o.BaseZ, p * (1 - 0.00669438)), lon = std::atan2(o.BaseY, o.BaseX);
        const double e = -std::sin(lon) * dx + std::cos(lon) * dy;
        const double n = -std::sin(lat) * std::cos(lon) * dx - std::sin(lat) * std::sin(lon) * dy + std::cos(lat) * dz;
        const double u = std::cos(lat) * std::cos(lon) * dx + std::cos(lat) * std::sin(lon) * dy + std::sin(lat) * dz;
        EXPECT_NEAR(u, r.up, 1e-4);
        EXPECT_NEAR(e, r.east, 1e-4);
        EXPECT_NEAR(n, 0, 1e-4);
        EXPECT_LT(res.PhaseMax, 1e-5);
    }
}

}  // namespace

namespace {

// The NGS ANTINFO entry of TRM29659.00 in the shipped ngs_abs.pcv as the
// engine applies it: L1 north 1.8, east 0.0, up 91.0 mm, the variation
// -7.9 mm at 45° zenith angle and 0.0 at the zenith; L2 up 120.1 mm. The
// range correction is -offset . line of sight + variation (RTKLIB's
// antmodel); an antenna without a calibration corrects nothing.
TEST(BaselineStatic, NgsAntennaCalibrationAndRangeCorrection) {
    const std::string text = Slurp(std::string(MZ_SOURCE_DIR) + "/data/antenna/ngs_abs.pcv");
    ASSERT_FALSE(text.empty());
    mzb::AntennaModel a;
    std::string e;
    ASSERT_TRUE(a.Known = gnss::files::FindNgsEntry(text, "TRM29659.00", a.Calibration, e)) << e;
    const double pi = 3.14159265358979323846;
    struct Row {
        int band;
        double az, el, expected;  // degrees, m
    } rows[] = {
        {0, 0, 90, -0.0910},                                        // straight up: -U
        {0, 0, 45, -(0.0018 + 0.0910) * std::sqrt(0.5) - 0.0079},   // north at 45°
        {0, 90, 45, -(0.0000 + 0.0910) * std::sqrt(0.5) - 0.0079},  // east at 45°
        {0, 0, 47.5,
         -(0.0018 * std::cos(47.5 * pi / 180) + 0.0910 * std::sin(47.5 * pi / 180)) -
             0.00775},  // halfway from -7.6 (40°) to -7.9 (45°)
        {1, 0, 90, -0.1201},
    };
    for (const auto& r : rows)
        EXPECT_NEAR(a.Range(r.band, r.az * pi / 180, r.el * pi / 180), r.expected, 1e-6) << r.band << " " << r.el;
    const mzb::AntennaModel none;
    EXPECT_EQ(none.Range(0, 0, 1), 0);
}

}  // namespace

namespace {

// Each troposphere model of the settings' list gives the vector: the same
// fixed vector to millimetres on this 3.3 km line (the ends' delays nearly
// cancel), "ZERO" the vector without the troposphere bit for bit, and every
// model a delay down to the horizon (Saastamoinen's where a model has none).
TEST(BaselineStatic, EveryTroposphereModelGivesTheVector) {
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    mzb::BaselineOptions o;
    o.ElevationMask = 10;
    const auto saas = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(saas.Ok) << saas.Error;
    mzb::BaselineOptions none = o;
    none.Troposphere = false;
    const auto without = mzb::ProcessStatic(rover, base, nav, none);
    ASSERT_TRUE(without.Ok) << without.Error;
    const mzb::detail::Site site = mzb::detail::MakeSite({-3976219.5082, 3382372.5671, 3652512.9849});
    for (const char* code : {"VORN", "ZERO", "SMPL", "GCAT", "MOPS", "GDGN", "NWBR", "SAAS", "NEIL", "BRNS"}) {
        SCOPED_TRACE(code);
        mzb::detail::Tropo t(site, 1112400000.0, code);
        double before = 0;
        for (double deg : {90.0, 30.0, 10.0, 3.0, 1.0, 0.2}) {
            const double d = t.Slant(deg * mzb::detail::kDeg);
            ASSERT_TRUE(std::isfinite(d)) << deg;
            if (std::string(code) == "ZERO") {
                EXPECT_EQ(d, 0.0);
                continue;
            }
            // A zenith delay of 2.0 to 2.6 m, growing towards the horizon.
            if (deg == 90.0) {
                EXPECT_TRUE(d > 2.0 && d < 2.6) << d;
            }
            EXPECT_GE(d, before) << deg;
            before = d;
        }
        o.TropoModel = code;
        const auto res = mzb::ProcessStatic(rover, base, nav, o);
        ASSERT_TRUE(res.Ok) << res.Error;
        const auto& a = res.Epochs.back();
        const auto& b = (std::string(code) == "ZERO" ? without : saas).Epochs.back();
        EXPECT_EQ(a.Quality, b.Quality);
        double e, n, u;
        Enu(a.X - b.X, a.Y - b.Y, a.Z - b.Z, e, n, u);
        if (std::string(code) == "ZERO") {
            EXPECT_EQ(a.X, b.X);
            EXPECT_EQ(a.Y, b.Y);
            EXPECT_EQ(a.Z, b.Z);
        } else {
            EXPECT_LE(std::hypot(e, n), 0.002) << "E " << e << " N " << n;
            EXPECT_LE(std::fabs(u), 0.005) << "U " << u;
        }
    }
}

}  // namespace

// A file's approximate position kilometres off (a receiver writes the last
// site's, or one typed in wrong) is checked against the end's own code
// position and replaced by it, told; a base position given that far off is
// kept and told. Before, the base's header 5 km off left the vector float
// (ratio 1.0) and 0.48 m off, 300 km off 28 m; the rover's 5 km off moved
// it by 4 mm, 1 cm kinematic; and nothing was told.
TEST(BaselineStatic, AnApproximatePositionFarFromTheCodeIsTakenForAnotherSites) {
    using namespace mzb::test;
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(LoadHour(rover, base, nav));
    mzb::BaselineOptions plain;
    plain.ElevationMask = 12;
    const mzb::BaselineResult recorded = mzb::ProcessStatic(rover, base, nav, plain);
    ASSERT_TRUE(recorded.Ok && recorded.Epochs.back().Quality == 1) << recorded.Error;
    for (const std::string& n : recorded.Notes) EXPECT_EQ(n.find("code position"), std::string::npos) << n;
    const mzb::BaselineResult recordedKinematic = mzb::ProcessKinematic(rover, base, nav, plain);
    ASSERT_TRUE(recordedKinematic.Ok) << recordedKinematic.Error;
    struct Case {
        const char* what;
        double baseOff, roverOff;  // m, added to X of the header
        bool given;                // the base's (moved) position given instead
        bool kinematic;
        const char* note;
    } cases[] = {
        {"base header 5 km off", 5000, 0, false, false, "base: the file's approximate position is 4999."},
        {"base header 300 km off", 300000, 0, false, false, "base: the file's approximate position is 299999."},
        {"base header 5 km off, kinematic", 5000, 0, false, true, "base: the file's approximate position is 4999."},
        {"rover header 5 km off", 0, 5000, false, false, "rover: the file's approximate position is 4999."},
        {"base given 100 m off", 100, 0, true, false, "base: the position given is 99."},
        {"base header 20 m off: kept", 20, 0, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mzb::ObsFile r = rover, b = base;
        b.ApproxX += c.given ? 0 : c.baseOff;
        r.ApproxX += c.roverOff;
        mzb::BaselineOptions o = plain;
        if (c.given) o.HaveBase = true, o.BaseX = base.ApproxX + c.baseOff, o.BaseY = base.ApproxY, o.BaseZ = base.ApproxZ;
        const mzb::BaselineResult res = c.kinematic ? mzb::ProcessKinematic(r, b, nav, o) : mzb::ProcessStatic(r, b, nav, o);
        ASSERT_TRUE(res.Ok) << res.Error;
        int told = 0;
        for (const std::string& n : res.Notes) told += c.note && n.rfind(c.note, 0) == 0;
        EXPECT_EQ(told, c.note ? 1 : 0);
        const auto& last = res.Epochs.back();
        EXPECT_EQ(last.Quality, 1);
        const auto& ref = (c.kinematic ? recordedKinematic : recorded).Epochs.back();
        if (c.given || !c.note) continue;  // a mark given (or kept) 100 m or 20 m off moves the vector by design
        if (c.roverOff != 0) {
            EXPECT_NEAR(last.X, ref.X, 5e-4);
            EXPECT_NEAR(last.Y, ref.Y, 5e-4);
            EXPECT_NEAR(last.Z, ref.Z, 5e-4);
            continue;
        }
        // from the base's code position, which serves as its mark: the vector of the
        // recorded files (from the base's header position) within 2 mm; the 0.5 m the
        // code position is off moves it by less at 3.3 km
        const double vx = ref.X - base.ApproxX, vy = ref.Y - base.ApproxY, vz = ref.Z - base.ApproxZ;
        EXPECT_NEAR(last.X - res.BaseX, vx, 0.002);
        EXPECT_NEAR(last.Y - res.BaseY, vy, 0.002);
        EXPECT_NEAR(last.Z - res.BaseZ, vz, 0.002);
    }
}

// Hourly files joined end to end (cat) hold their next headers among the
// epochs: 3040 cut at its epoch of 00:30 into two files, each with the header, and put
// together again reads as the whole file and gives its vector to the bit;
// a second header with other observation types is refused by its line.
// Before, the second header was "bad epoch line" and the file refused
// (rnx2rtkp stops there and gives the first half alone).
TEST(BaselineStatic, FilesJoinedEndToEndReadAsOne) {
    using namespace mzb::test;
    const std::string whole = Slurp(Rinex("30400920.05o"));
    const size_t body = whole.find('\n', whole.find("END OF HEADER")) + 1;
    const size_t half = whole.find("\n 05  4  2  0 29 59.998", body) + 1;
    ASSERT_NE(half, std::string::npos + 1);
    const std::string header = whole.substr(0, body);
    const std::string joined = whole.substr(0, half) + header + whole.substr(half);
    mzb::ObsFile a, b, base;
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(whole, a, e)) << e;
    ASSERT_TRUE(mzb::ParseObs(joined, b, e)) << e;
    ASSERT_EQ(b.Epochs.size(), a.Epochs.size());
    ASSERT_TRUE(mzb::ParseObs(Slurp(Rinex("07590920.05o")), base, e) && mzb::ParseNav(Slurp(Rinex("07590920.05n")), nav, e));
    mzb::BaselineOptions o;
    o.ElevationMask = 12;
    const mzb::BaselineResult ra = mzb::ProcessStatic(a, base, nav, o), rb = mzb::ProcessStatic(b, base, nav, o);
    ASSERT_TRUE(ra.Ok && rb.Ok);
    EXPECT_EQ(rb.Epochs.back().X, ra.Epochs.back().X);
    EXPECT_EQ(rb.Epochs.back().Y, ra.Epochs.back().Y);
    EXPECT_EQ(rb.Epochs.back().Z, ra.Epochs.back().Z);
    // the second file with other types
    std::string other = header;
    const size_t types = other.find("     4    L1    C1    L2    P2");
    ASSERT_NE(types, std::string::npos);
    other.replace(types, 30, "     3    L1    C1    L2      ");
    mzb::ObsFile c;
    EXPECT_FALSE(mzb::ParseObs(whole.substr(0, half) + other + whole.substr(half), c, e));
    const int line = static_cast<int>(std::count(whole.begin(), whole.begin() + static_cast<long>(half), '\n')) + 1;
    EXPECT_EQ(e, "line " + std::to_string(line) +
                     ": a second header (files joined end to end) lists other observation types: give the files apart");
}

// Epochs tagged in the time system a file names, as a GLONASS receiver tags
// them in UTC (RINEX's GLO) and a BeiDou one in BDT, 13 and 14 s behind GPS
// time in 2005: both files of the hour so tagged give the recorded files'
// epochs and vector to the bit (rnx2rtkp gives the recorded vector for the
// GLO pair too); a time system RINEX does not name is refused by its line.
// Before, the tags were taken for GPS time: float, 15 m off.
TEST(BaselineStatic, EpochTagsInTheFilesTimeSystem) {
    using namespace mzb::test;
    const std::string rover = Slurp(Rinex("30400920.05o")), base = Slurp(Rinex("07590920.05o"));
    mzb::ObsFile r0, b0;
    mzb::NavFile nav;
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(rover, r0, e) && mzb::ParseObs(base, b0, e) && mzb::ParseNav(Slurp(Rinex("07590920.05n")), nav, e))
        << e;
    mzb::BaselineOptions o;
    o.ElevationMask = 12;
    const mzb::BaselineResult recorded = mzb::ProcessStatic(r0, b0, nav, o);
    ASSERT_TRUE(recorded.Ok);
    const auto withLeap = [](std::string t) {
        const size_t at = t.find("END OF HEADER");
        return t.insert(t.rfind('\n', at) + 1, "    13" + std::string(54, ' ') + "LEAP SECONDS\n");
    };
    const struct {
        const char* name;
        int behind;
        const char* system;
        bool leapLine;
    } cases[] = {
        {"UTC, leap seconds of the table", 13, "GLO", false}, {"UTC, LEAP SECONDS", 13, "GLO", true}, {"BDT", 14, "BDT", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string rt = shifted_hours::TaggedBehind(rover, c.behind, c.system);
        std::string bt = shifted_hours::TaggedBehind(base, c.behind, c.system);
        if (c.leapLine) rt = withLeap(rt), bt = withLeap(bt);
        ASSERT_NE(rt, rover);
        mzb::ObsFile r, b;
        ASSERT_TRUE(mzb::ParseObs(rt, r, e) && mzb::ParseObs(bt, b, e)) << e;
        ASSERT_EQ(r.Epochs.size(), r0.Epochs.size());
        for (size_t i = 0; i < r.Epochs.size(); ++i) ASSERT_EQ(r.Epochs[i].Time, r0.Epochs[i].Time) << i;
        const mzb::BaselineResult got = mzb::ProcessStatic(r, b, nav, o);
        ASSERT_TRUE(got.Ok);
        EXPECT_EQ(got.Epochs.back().X, recorded.Epochs.back().X);
        EXPECT_EQ(got.Epochs.back().Y, recorded.Epochs.back().Y);
        EXPECT_EQ(got.Epochs.back().Z, recorded.Epochs.back().Z);
    }
    mzb::ObsFile r;
    EXPECT_FALSE(mzb::ParseObs(shifted_hours::TaggedBehind(rover, 0, "XYZ"), r, e));
    EXPECT_EQ(e, "line 16: time system XYZ is none of RINEX's (GPS, GLO, GAL, QZS, BDT, IRN)");
}

// A writer that scales its values before it writes them (the rover's
// phases by 10, told by OBS SCALE FACTOR): the recorded phases and vector
// within a micrometre (the tenth of a millimetre of cycles each division
// rounds). Before, the values were read as written: "more than 500
// ambiguities (cycle slips in most epochs?)"; rnx2rtkp, which passes the
// line over, a float vector 3 to 19 cm off.
TEST(BaselineStatic, ScaledValuesAreDividedOut) {
    using namespace mzb::test;
    mzb::ObsFile rover, base, scaled;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    const std::string text = shifted_hours::ScaledBy(Slurp(Rinex("30400920.05o")), 10, {"L1", "L2"});
    ASSERT_NE(text.find("-417064266.680"), std::string::npos);
    std::string e;
    ASSERT_TRUE(mzb::ParseObs(text, scaled, e)) << e;
    ASSERT_EQ(scaled.Epochs.size(), rover.Epochs.size());
    for (size_t i = 0; i < rover.Epochs.size(); ++i) {
        ASSERT_EQ(scaled.Epochs[i].Sats.size(), rover.Epochs[i].Sats.size());
        for (size_t k = 0; k < rover.Epochs[i].Sats.size(); ++k) {
            const mzb::SatObs &a = scaled.Epochs[i].Sats[k], &b = rover.Epochs[i].Sats[k];
            ASSERT_NEAR(a.L1, b.L1, 1e-6) << i;
            ASSERT_NEAR(a.L2, b.L2, 1e-6) << i;
            ASSERT_EQ(a.C1, b.C1) << i;
        }
    }
    mzb::BaselineOptions o;
    o.ElevationMask = 12;
    const mzb::BaselineResult recorded = mzb::ProcessStatic(rover, base, nav, o), got = mzb::ProcessStatic(scaled, base, nav, o);
    ASSERT_TRUE(got.Ok) << got.Error;
    EXPECT_NEAR(got.Epochs.back().X, recorded.Epochs.back().X, 1e-6);
    EXPECT_NEAR(got.Epochs.back().Y, recorded.Epochs.back().Y, 1e-6);
    EXPECT_NEAR(got.Epochs.back().Z, recorded.Epochs.back().Z, 1e-6);
}

// A receiver that logs codes alone (a GIS or navigation receiver's file:
// 3040 without its phases) is told as such at either end, static and
// kinematic. Before: "no satellite common to both receivers above the
// elevation mask" (kinematic: "no epoch with four satellites above the mask
// at both receivers"), which sent the surveyor to the mask and the sky.
TEST(BaselineStatic, AFileOfCodesAloneIsTold) {
    using namespace mzb::test;
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    mzb::ObsFile codes = rover;
    for (auto& e : codes.Epochs)
        for (auto& s : e.Sats) s.L1 = s.L2 = 0;
    mzb::BaselineOptions o;
    o.ElevationMask = 12;
    o.Frequencies = 1;
    for (const bool kinematic : {false, true}) {
        const auto run = [&](const mzb::ObsFile& r, const mzb::ObsFile& b) {
            return kinematic ? mzb::ProcessKinematic(r, b, nav, o) : mzb::ProcessStatic(r, b, nav, o);
        };
        EXPECT_EQ(run(codes, base).Error,
                  "rover: the file holds codes alone, no carrier phase: a vector needs the phase of both receivers");
        EXPECT_EQ(run(rover, codes).Error,
                  "base: the file holds codes alone, no carrier phase: a vector needs the phase of both receivers");
        EXPECT_TRUE(run(rover, base).Ok) << kinematic;
    }
}

namespace {

// A RINEX 2 file's header and its epoch records (each with its satellite
// lines, an event's lines with the record before it).
std::pair<std::string, std::vector<std::string>> EpochRecords(const std::string& text) {
    std::istringstream in(text);
    std::string header, line;
    std::vector<std::string> records;
    bool inHeader = true;
    while (std::getline(in, line)) {
        if (inHeader) {
            header += line + "\n";
            inHeader = line.find("END OF HEADER") == std::string::npos;
        } else if (line.size() > 28 && line[0] == ' ' && line[3] == ' ' && line[18] == '.' && line[28] == '0') {
            records.push_back(line + "\n");
        } else if (!records.empty()) {
            records.back() += line + "\n";
        }
    }
    return {header, records};
}

}  // namespace

// Epochs written again further on (a logger's buffer sent once more: the
// 50th to the 60th after the last) and two epochs out of order: the epochs
// in time order, each once (the first kept), told, and the recorded vector
// to the bit. Before, the repeats went into the arcs as epochs back in time:
// 29 slips against 16, fixed at a ratio of 3.1.
TEST(BaselineStatic, EpochsWrittenAgainAreLeftOutOnce) {
    using namespace mzb::test;
    mzb::ObsFile rover, base;
    mzb::NavFile nav;
    ASSERT_TRUE(Load(rover, base, nav));
    mzb::BaselineOptions o;
    o.ElevationMask = 12;
    const auto recorded = mzb::ProcessStatic(rover, base, nav, o);
    ASSERT_TRUE(recorded.Ok);
    const auto [header, records] = EpochRecords(Slurp(Rinex("30400920.05o")));
    ASSERT_EQ(records.size(), 120u);
    std::string again = header, swapped = header;
    for (const std::string& r : records) again += r;
    for (size_t k = 49; k < 60; ++k) again += records[k];
    for (size_t k = 0; k < records.size(); ++k) swapped += records[k == 30 ? 31 : k == 31 ? 30 : k];
    for (const auto& [name, text, repeats] : {std::tuple{"again", again, 11}, {"out of order", swapped, 0}}) {
        SCOPED_TRACE(name);
        mzb::ObsFile r;
        std::string e;
        ASSERT_TRUE(mzb::ParseObs(text, r, e)) << e;
        EXPECT_EQ(r.RepeatedEpochs, repeats);
        ASSERT_EQ(r.Epochs.size(), rover.Epochs.size());
        for (size_t k = 0; k < r.Epochs.size(); ++k) ASSERT_EQ(r.Epochs[k].Time, rover.Epochs[k].Time) << k;
        const auto got = mzb::ProcessStatic(r, base, nav, o);
        ASSERT_TRUE(got.Ok);
        EXPECT_EQ(got.Slips, recorded.Slips);
        EXPECT_EQ(got.Epochs.back().X, recorded.Epochs.back().X);
        EXPECT_EQ(got.Epochs.back().Y, recorded.Epochs.back().Y);
        EXPECT_EQ(got.Epochs.back().Z, recorded.Epochs.back().Z);
        const bool told = std::any_of(got.Notes.begin(), got.Notes.end(), [](const std::string& n) {
            return n ==
                   "rover: 11 epochs repeated the times of epochs before them (the file holds them twice): the "
                   "repeats left out";
        });
        EXPECT_EQ(told, repeats > 0);
    }
}
