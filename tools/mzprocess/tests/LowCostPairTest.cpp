// The two u-blox M8P receivers of Galway as a new user processes them:
// their packed UBX logs given to mzprocess --new, the project processed with
// nothing configured. The rover's log is kinematic (its sites move), the
// kinematic settings' "L1 + L2" takes each system's bands both receivers
// hold, and GLONASS is fixed since both files name u-blox receivers: the
// vector fixed, and no fixed epoch of its track more than 20 cm from the
// receiver's own RTK fix (its GGA of quality 4; the engine's base is the
// base's own code position, the receiver's RTK held its 1005 position: the
// track is compared moved by the difference). Before, the vector failed:
// "no satellite with both bands at both receivers", and with L1 the
// project's GLONASS had no ephemerides from the logs.
#include "MzRun.h"

#include "mztest/LowCostPair.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace mzrun;

TEST(LowCostPair, ALowCostPairIsProcessedWithNothingConfigured) {
    const auto& files = mztest::galway::Pair();
    if (!files.ok) GTEST_SKIP() << files.why;
    const auto gga = mztest::galway::FixedGga();
    ASSERT_GT(gga.size(), 500u);
    mztest::IsolatedFolder dir("mzprocess-galway-");
    const fs::path src = mztest::SharedTestdata() / "lowcost-m8p-galway-run2";
    const Result made = Exec(dir.Path(), {Program(), "--new", "in.wqa", (src / "base-20181004-1452.ubx.gz").string(),
                                          (src / "rover-20181004-1532.ubx.gz").string()});
    ASSERT_EQ(made.Code, 0) << made.Out << made.Err;
    const Result run = Exec(dir.Path(), {Program(), "in.wqa", "out.wqa", "--keep-work"});
    ASSERT_EQ(run.Code, 0) << run.Out << run.Err;
    const std::string summary = run.Summary();
    EXPECT_NE(summary.find("1 vectors, 1 fixed"), std::string::npos) << summary;
    EXPECT_NE(summary.find("GLONASS ambiguities fixed as integers: both receivers are u-blox"), std::string::npos) << summary;
    const auto at = run.Out.find("work: ");
    ASSERT_NE(at, std::string::npos) << run.Out;
    const fs::path work = run.Out.substr(at + 6, run.Out.find('\n', at) - at - 6);
    const std::string pos = ReadText(work / "v1" / "fwd.pos");
    fs::remove_all(work);
    // the base's mark the engine held
    double ref[3] = {0, 0, 0};
    const auto r = pos.find("% ref pos   :");
    ASSERT_NE(r, std::string::npos);
    std::istringstream(pos.substr(r + 13, 60)) >> ref[0] >> ref[1] >> ref[2];
    struct Fix {
        int Quality;
        double Time, X, Y, Z;
    };
    std::vector<Fix> track;
    for (const mzp::PosEpoch& e : mzp::ParsePosText(pos))
        track.push_back({e.Quality, e.GpsSeconds(), e.X + mztest::galway::kBaseArp[0] - ref[0],
                         e.Y + mztest::galway::kBaseArp[1] - ref[1], e.Z + mztest::galway::kBaseArp[2] - ref[2]});
    ASSERT_GT(track.size(), 1100u);
    const auto t = mztest::galway::AgainstGga(track, gga, [](const Fix& f) -> const Fix& { return f; });
    std::printf(
        "mzprocess, nothing configured: %zu epochs, %d fixed, %d beside the receiver's own fix, %d beyond 20 cm "
        "(worst %.3f m)\n",
        track.size(), t.fixed, t.compared, t.wrong, t.worst);
    EXPECT_EQ(t.wrong, 0);
    EXPECT_GT(t.compared, 200);
}
