// The BLQ ocean-loading and IGS ERP readers: the layouts the loading
// service and the analysis centres write, and bad files refused by name.
#include "gnss/files/Blq.h"
#include "gnss/files/Erp.h"

#include <gtest/gtest.h>

namespace {

using namespace gnss::files;

// A loading-service file's start (CRLF, header comments, a comment between
// the name and the rows), then a second station without comments.
const char* const kBlq =
    "$$ Ocean loading displacement\r\n"
    "$$ COLUMN ORDER:  M2  S2  N2  K2  K1  O1  P1  Q1  MF  MM SSA\r\n"
    "$$ END HEADER\r\n"
    "  ONSALA\r\n"
    "$$ Onsala,                              lon/lat:   11.9264   57.3958    0.00\r\n"
    "  .00352 .00123 .00080 .00032 .00187 .00112 .00063 .00003 .00082 .00044 .00037\r\n"
    "  .00144 .00035 .00035 .00008 .00053 .00049 .00018 .00009 .00012 .00005 .00006\r\n"
    "  .00086 .00023 .00023 .00006 .00029 .00028 .00010 .00007 .00004 .00002 .00001\r\n"
    "   -64.7  -52.0  -96.2  -55.2  -58.8 -151.4  -65.6 -138.1    8.4    5.2    2.1\r\n"
    "    85.5  114.5   56.5  113.6   99.4   19.1   94.1  -10.4 -167.4 -170.0 -177.7\r\n"
    "   109.5  147.0   92.7  148.8   50.5  -55.1   36.4 -170.4  -15.0    2.3    5.2\r\n"
    "  esbc\n"
    "  .00352 .00123 .00080 .00032 .00187 .00112 .00063 .00003 .00082 .00044 .00037\n"
    "  .00144 .00035 .00035 .00008 .00053 .00049 .00018 .00009 .00012 .00005 .00006\n"
    "  .00086 .00023 .00023 .00006 .00029 .00028 .00010 .00007 .00004 .00002 .00001\n"
    "   -64.7  -52.0  -96.2  -55.2  -58.8 -151.4  -65.6 -138.1    8.4    5.2    2.1\n"
    "    85.5  114.5   56.5  113.6   99.4   19.1   94.1  -10.4 -167.4 -170.0 -177.7\n"
    "   109.5  147.0   92.7  148.8   50.5  -55.1   36.4 -170.4  -15.0    2.3    5.7\n";

TEST(Blq, ReadsTheServicesLayout) {
    ASSERT_TRUE(LooksLikeBlq(kBlq));
    std::vector<BlqStation> s;
    std::string e;
    ASSERT_TRUE(ParseBlq(kBlq, s, e)) << e;
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].Name, "ONSALA");
    EXPECT_DOUBLE_EQ(s[0].Amplitude[0][0], 0.00352);   // radial M2
    EXPECT_DOUBLE_EQ(s[0].Amplitude[2][10], 0.00001);  // south Ssa
    EXPECT_DOUBLE_EQ(s[0].Phase[0][5], -151.4);        // radial O1
    // The second station repeats the first one's numbers except for this last value, 5.7 against
    // 5.2, so this check shows that its rows went into its own entry.
    EXPECT_DOUBLE_EQ(s[1].Phase[2][10], 5.7);
    // Markers match by their first four letters, case aside.
    EXPECT_EQ(FindBlqStation(s, "ONSA00SWE"), &s[0]);
    // The result points into s itself, so it holds only while the vector is neither resized nor
    // destroyed.
    EXPECT_EQ(FindBlqStation(s, "ESBC"), &s[1]);
    EXPECT_EQ(FindBlqStation(s, "WTZR"), nullptr);
    // An empty marker must find nothing, not match a station on a prefix of no letters.
    EXPECT_EQ(FindBlqStation(s, ""), nullptr);
}

TEST(Blq, RefusesBrokenFilesByName) {
    const std::string good = kBlq;
    struct Case {
        std::string text, error;
    };
    // The first station's six rows without its name: from its first amplitude row up to the next
    // station's name line.
    const std::string rows = good.substr(good.find("  .00352"), good.find("  esbc") - good.find("  .00352"));
    // Each text is paired with a part of the message it must give. In the first two, find cuts at
    // ONSALA's sixth row and rfind at esbc's, so one text runs on into a name after five rows and
    // the other just ends there.
    const Case cases[] = {
        // A row lost: the next station's name comes where the sixth row should.
        {good.substr(0, good.find("   109.5")) + good.substr(good.find("  esbc")), "station ONSALA, row 6"},
        {good.substr(0, good.rfind("   109.5")), "station esbc: 5 of its six rows"},
        {"  ONSALA\n  .00352 .00123\n", "station ONSALA, row 1"},
        {"  X\n  2.5 .00123 .00080 .00032 .00187 .00112 .00063 .00003 .00082 .00044 .00037\n", "over 1 m"},
        {rows, "without a station name"},
        {"$$ only comments\n", "no station"},
    };
    for (const auto& c : cases) {
        std::vector<BlqStation> s;
        std::string e;
        EXPECT_FALSE(ParseBlq(c.text, s, e)) << c.error;
        EXPECT_NE(e.find(c.error), std::string::npos) << e;
    }
    EXPECT_FALSE(LooksLikeBlq("version 2\n"));
    // Rows alone fail the layout check too, although ParseBlq above gives them a more exact
    // message.
    EXPECT_FALSE(LooksLikeBlq(rows));
}

// The IGS ERP layout (version 2), rows of a rapid file's form.
const char* const kErp =
    "version 2\n"
    "EOP  SOLUTION\n"
    "  MJD         X        Y     UT1-UTC    LOD   Xsig   Ysig   UTsig LODsig  Nr Nf Nt    Xrt    Yrt  Xrtsig Yrtsig\n"
    "          10**-6\"  10**-6\"   0.1 us  0.1us/d 10**-6\" 10**-6\"  0.1 us 0.1us/d          10**-6\"/d     10**-6\"/d\n"
    "59024.50   196500   477500  -2357633   3418     7    7     2      2   0  0  0    1000  -500    10    10\n"
    "59025.50   198500   478100  -2360000   3400     7    7     2      2   0  0  0    1000  -500    10    10\n";

TEST(Erp, ReadsAndInterpolatesThePole) {
    ASSERT_TRUE(LooksLikeErp(kErp));
    std::vector<ErpRow> r;
    std::string e;
    ASSERT_TRUE(ParseErp(kErp, r, e)) << e;
    ASSERT_EQ(r.size(), 2u);
    EXPECT_DOUBLE_EQ(r[0].Mjd, 59024.5);
    // The file counts the pole in millionths of an arcsecond, so 196500 reads as 0.1965.
    EXPECT_NEAR(r[0].Xp, 0.1965, 1e-12);
    double x = 0, y = 0;
    struct Case {
        double mjd;
        bool ok;
        double x, y;
    };
    // 59025.0 lies midway between the rows, so x is (0.1965 + 0.1985) / 2 = 0.1975. Half a day
    // past the last row its pole is still given unchanged; a day and a half outside the rows, on
    // either side, is refused.
    for (const auto& c : {Case{59025.0, true, 0.1975, 0.4778}, Case{59024.5, true, 0.1965, 0.4775},
                          Case{59026.0, true, 0.1985, 0.4781}, Case{59027.0, false, 0, 0}, Case{59023.0, false, 0, 0}}) {
        EXPECT_EQ(PoleAt(r, c.mjd, x, y), c.ok) << c.mjd;
        // After a refusal x and y are not looked at; the zeros in those cases are only fillers.
        if (c.ok) {
            EXPECT_NEAR(x, c.x, 1e-9) << c.mjd;
            EXPECT_NEAR(y, c.y, 1e-9) << c.mjd;
        }
    }
}

// Rows close together (a fuzzer's find): beyond them the last row's pole,
// not an extrapolation thrown to thousands of arcseconds.
TEST(Erp, HoldsThePoleBeyondTheRows) {
    std::vector<ErpRow> r;
    std::string e;
    // The rows are 0.00001 day apart and x drops by 0.198493 arcsec between them. Carried on at
    // that rate for the 0.24999 day to 59025.75, x would come to about -4962 arcsec. The text also
    // shows that rows of three columns are enough.
    ASSERT_TRUE(ParseErp("version 2\n  MJD\n59025.50 198500 478100\n59025.50001 7 2\n", r, e)) << e;
    double x = 0, y = 0;
    ASSERT_TRUE(PoleAt(r, 59025.75, x, y));
    EXPECT_NEAR(x, 7e-6, 1e-12);
    EXPECT_NEAR(y, 2e-6, 1e-12);
}

TEST(Erp, RefusesBrokenFilesByName) {
    const std::string head = "version 2\n  MJD  X  Y\n";
    const std::pair<std::string, std::string> cases[] = {
        {head + "59024.50 196500\n", "line 3: fewer than three"},
        {head + "1024.50 196500 477500\n", "out of range"},
        {head + "59024.50 196500 477500\n59024.50 196500 477500\n", "does not increase"},
        {head + "59024.50 3196500 477500\n", "beyond 2 arcsec"},
        {head, "no rows"},
        {"version 2\n", "no MJD column header"},
    };
    for (const auto& [text, error] : cases) {
        std::vector<ErpRow> r;
        std::string e;
        EXPECT_FALSE(ParseErp(text, r, e)) << error;
        // Only a part of the message is compared, so the wording around it may change, but the
        // line number or the reason named in the case must stay.
        EXPECT_NE(e.find(error), std::string::npos) << e;
    }
    EXPECT_FALSE(LooksLikeErp("  ONSALA\n"));
}

}  // namespace
