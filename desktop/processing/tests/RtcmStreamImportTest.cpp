// An MSM stream file through Import files (GMSD7: MSM7 of GPS, GLONASS,
// QZSS and BeiDou with its GPS and GLONASS ephemerides, no station message,
// the copy touched to today) into a record set, exported as RINEX 3.04 with
// its navigation files: rnx2rtkp -p 0 (single point, GPS and GLONASS)
// solves it as it solves convbin's conversion of the same stream (convbin
// -r rtcm3 -tr 2012/10/14 -v 3.04, on the copy whose BeiDou times were
// moved 14 s back, since the stream's BeiDou messages carry GPS time).
#include "ManagerFixture.h"
#include "RinexWriterTestSupport.h"
#include "mztest/RtcmTestStreams.h"

#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

using namespace qvx;
using managertest::Fixture;
namespace fs = std::filesystem;

namespace {

int Shell(const std::string& cmd) { return std::system(cmd.c_str()); }

// rnx2rtkp's positions: "week tow" → x, y, z.
std::map<std::string, std::array<double, 3>> Positions(const std::string& folder, const std::string& files) {
    const std::string pos = folder + "/pos.txt";
    EXPECT_EQ(Shell("cd '" + folder + "' && rnx2rtkp -p 0 -sys G,R -e -o pos.txt " + files + " >/dev/null 2>&1"), 0);
    std::map<std::string, std::array<double, 3>> out;
    std::ifstream in(pos);
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '%') continue;
        std::istringstream s(l);
        std::string week, tow;
        double x = 0, y = 0, z = 0;
        s >> week >> tow >> x >> y >> z;
        out[week + " " + tow] = {x, y, z};
    }
    return out;
}

}  // namespace

TEST(RtcmStreamImport, MsmStreamRecordSetSolvesAsConvbinsConversion) {
    if (Shell("command -v convbin >/dev/null 2>&1 && command -v rnx2rtkp >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "convbin and rnx2rtkp (rtklib) are not installed";
    Fixture f;
    const std::string stream = f.Copy("rtcm3/GMSD7_20121014.rtcm3", "GMSD7_20121014.rtcm3");
    ASSERT_EQ(utime(stream.c_str(), nullptr), 0);
    f.Import({stream}, ImportKind::Rtcm3);
    ASSERT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    const auto recordsets = f.Recordsets();
    ASSERT_EQ(recordsets.size(), 1u);
    const std::string ours = f.db.File("ours");
    const std::string obs =
        rinexwriter::Export(f.db, f.Count("SELECT Max(RecID) FROM Recordset"), rinexwriter::SettingsFor(9), ours);
    std::string navigation;
    for (const auto& e : fs::directory_iterator(ours))
        if (e.path().string() != obs) navigation += " '" + e.path().string() + "'";

    const std::string theirs = f.db.File("theirs");
    fs::create_directories(theirs);
    rtcmtest::WriteWithBeidouTime(stream, theirs + "/moved.rtcm3");
    ASSERT_EQ(Shell("cd '" + theirs +
                    "' && convbin -r rtcm3 -tr 2012/10/14 00:00:00 -v 3.04 -o cv.obs -n cv.nav moved.rtcm3 "
                    ">/dev/null 2>&1"),
              0);

    const auto a = Positions(ours, "'" + obs + "'" + navigation);
    const auto b = Positions(theirs, "cv.obs cv.nav");
    ASSERT_GT(b.size(), 200u);
    EXPECT_EQ(a.size(), b.size());
    int compared = 0;
    double worst = 0;
    for (const auto& [t, p] : b) {
        auto it = a.find(t);
        ASSERT_NE(it, a.end()) << t;
        worst = std::max(worst, std::hypot(it->second[0] - p[0], it->second[1] - p[1], it->second[2] - p[2]));
        ++compared;
    }
    std::printf("%d epochs, largest difference %.4f m\n", compared, worst);
    EXPECT_LT(worst, 0.001);
}

// A reference station's MSM7 stream (0759's hour, with its 1005 station
// message and 1019 ephemerides, no ionosphere): its site is where the stream
// says the station is (convbin writes that position as the header's
// -3976219.0335 3382372.4575 3652512.5338), not at the mean of the epochs'
// code positions, metres off without a broadcast ionosphere.
TEST(RtcmStreamImport, AStationsStreamPlacesItsSiteWhereTheStreamSays) {
    Fixture f;
    f.Import({f.Copy("rtcm3/07590920_msm7.rtcm3", "07590920_msm7.rtcm3")}, ImportKind::Rtcm3);
    ASSERT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    ASSERT_EQ(f.Recordsets().size(), 1u);
    const TQVX_Recordset* r = f.Recordsets()[0];
    ASSERT_EQ(f.manager->Sites().Count(), 1);
    const auto* site = static_cast<const TQVX_Site*>(f.manager->Sites().Items(0));
    EXPECT_EQ(site->ID, r->SiteID);
    EXPECT_NEAR(site->X, -3976219.0335, 1e-3);
    EXPECT_NEAR(site->Y, 3382372.4575, 1e-3);
    EXPECT_NEAR(site->Z, 3652512.5338, 1e-3);
    EXPECT_GT(std::hypot(r->X - site->X, r->Y - site->Y, r->Z - site->Z), 2.0);
}
