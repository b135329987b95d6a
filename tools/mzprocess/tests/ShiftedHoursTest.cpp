// Sessions made from the real hour (mztest/ShiftedHours.h, as the processing
// benches make their days) import as the real hour does: each file one record
// set, every epoch with a position and on the 30 s grid, although the two
// receivers tag their epochs up to 5 ms off it (0759 late, 3040 early). The
// import takes each quarter hour's ephemeris as the one of that quarter or
// the next one broadcast, rnx2rtkp the nearest: both must take the copies of
// the hour an epoch lies in, which rnx2rtkp's single-point positions of the
// made hours show against its positions of the real hour.
#include "MzRun.h"

#include "mztest/ShiftedHours.h"

#include <map>

using namespace mzrun;

namespace {

// rnx2rtkp's single-point positions by seconds of week: broadcast ionosphere, 5°.
std::map<long, mzp::PosEpoch> SinglePoint(const fs::path& folder, const std::string& tag, const std::string& obs,
                                          const std::string& nav) {
    const fs::path conf = folder / "single.conf", pos = folder / (tag + ".pos");
    std::ofstream(conf) << "pos1-posmode=single\npos1-elmask=5\npos1-ionoopt=brdc\npos1-tropopt=saas\n"
                           "pos1-navsys=1\nout-solformat=xyz\nout-timeform=tow\n";
    Exec(folder, {"/usr/bin/rnx2rtkp", "-k", conf.string(), "-o", pos.string(), obs, nav});
    std::map<long, mzp::PosEpoch> out;
    for (const mzp::PosEpoch& e : mzp::ParsePosText(mzp::ReadWholeFile(pos.string()))) out[std::lround(e.Tow)] = e;
    return out;
}

TEST(ShiftedHours, EachMadeFileImportsAsOneRecordSetOfPositionedEpochsOnTheGrid) {
    if (!fs::exists("/usr/bin/rnx2rtkp")) GTEST_SKIP() << "rnx2rtkp (rtklib) is not installed";
    constexpr int kHours = 2;  // hour 0's last quarter is where the next hour's copy would be taken
    mztest::IsolatedFolder dir("mzprocess-shifted-");
    const fs::path nav = dir.Path() / "B0000920.05n";
    const struct { const char *file, *marker; } cases[] = {{"07590920.05o", "B000"}, {"30400920.05o", "R000"}};
    std::vector<std::string> argv{Program(), "--new", (dir.Path() / "made.wqa").string(), nav.string()};
    for (const auto& c : cases) {
        const fs::path obs = dir.Path() / (std::string(c.marker) + "0920.05o");
        const shifted_hours::Hour hour = shifted_hours::WriteObservations(Rinex(c.file), obs, c.marker, 0, kHours);
        if (c.marker == std::string("B000")) shifted_hours::WriteNavigation(Rinex("07590920.05n"), nav, hour, 0, kHours);
        argv.push_back(obs.string());
    }
    const Result r = Exec(dir.Path(), argv);
    ASSERT_EQ(r.Code, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Summary(), "2 record sets, 2 sites, 1 vectors") << r.Out;
    auto db = Open(dir.Path() / "made.wqa");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path obs = dir.Path() / (std::string(c.marker) + "0920.05o");
        const std::array<double, 3> mark = shifted_hours::MarkOf(*db, c.marker);
        // rnx2rtkp takes hour 0's own copies throughout hour 0: the real
        // hour's positions to the millimetre (hour 1's differ by the
        // ionosphere an hour later).
        const auto real = SinglePoint(dir.Path(), std::string("real-") + c.marker, Rinex(c.file), Rinex("07590920.05n"));
        const auto made = SinglePoint(dir.Path(), std::string("made-") + c.marker, obs.string(), nav.string());
        ASSERT_EQ(real.size(), 120u);
        for (const auto& [tow, e] : real) {
            const auto m = made.find(tow);
            ASSERT_NE(m, made.end()) << "no position at " << tow;
            EXPECT_LT(std::fabs(m->second.X - e.X) + std::fabs(m->second.Y - e.Y) + std::fabs(m->second.Z - e.Z), 1e-3) << tow;
        }
        // Every made epoch, hour 1's included, is positioned, stands on the
        // 30 s grid, and agrees with rnx2rtkp's position of it within the
        // engines' models; the receiver tagged most of them off the grid.
        int epochs = 0, unpositioned = 0, offGrid = 0, tagged = 0;
        size_t compared = 0;
        double worst = 0;
        auto rows = db->OpenRecordsetBound(
            "SELECT E.GPSTime, E.X, E.Y, E.Z, E.TimeTag FROM Epochs E INNER JOIN "
            "RinexFiles F ON F.FileID = E.FileID WHERE F.MarkerName = ?",
            {std::string(c.marker)});
        for (; !rows->Eof(); rows->MoveNext()) {
            ++epochs;
            const double t = rows->GetDouble("GPSTime"), x = rows->GetDouble("X");
            unpositioned += x == 0;
            offGrid += std::llround(t * 10000) % 300000 != 0;
            tagged += rows->GetDouble("TimeTag") != 0;
            const auto m = made.find(std::lround(std::fmod(t, 604800.0)));
            if (m == made.end() || x == 0) continue;
            ++compared;
            worst = std::max(worst,
                             std::hypot(x - m->second.X, rows->GetDouble("Y") - m->second.Y, rows->GetDouble("Z") - m->second.Z));
        }
        EXPECT_EQ(epochs, 120 * kHours);
        EXPECT_EQ(unpositioned, 0);
        EXPECT_EQ(offGrid, 0);
        EXPECT_GT(tagged, 100);
        EXPECT_GT(compared, 200u);
        EXPECT_LT(worst, 5.0);
        // the site is the record set's mean position, within metres of rnx2rtkp's
        const mzp::PosEpoch& any = made.begin()->second;
        EXPECT_LT(std::hypot(mark[0] - any.X, mark[1] - any.Y, mark[2] - any.Z), 10.0);
    }
}

// The mark a bench's hand runs take is the one record set's site of the
// marker; a project without that record set, or with several, says so
// instead of reading a missing row as a number.
TEST(ShiftedHours, MarkOfAMarkerWithoutOneRecordSetIsToldByName) {
    mztest::IsolatedFolder dir("mzprocess-shifted-");
    std::vector<std::string> files;
    for (int weeks : {0, 1}) {  // two sessions of one marker a week apart
        const fs::path obs = dir.Path() / ("B00" + std::to_string(weeks) + "0920.05o");
        const fs::path nav = fs::path(obs).replace_extension(".05n");
        const auto hour = shifted_hours::WriteObservations(Rinex("07590920.05o"), obs, "B000", weeks, 1);
        shifted_hours::WriteNavigation(Rinex("07590920.05n"), nav, hour, weeks, 1);
        files.push_back(obs.string()), files.push_back(nav.string());
    }
    const fs::path project = dir.Path() / "two.wqa";
    std::vector<std::string> argv{Program(), "--new", project.string()};
    argv.insert(argv.end(), files.begin(), files.end());
    // two record sets and no vector: mzprocess --new exits 5 and says so
    const Result r = Exec(dir.Path(), argv);
    ASSERT_EQ(r.Summary(), "2 record sets, 1 sites, 0 vectors") << r.Out << r.Err;
    auto db = Open(project);
    const struct {
        const char* marker;
        const char* told;
    } cases[] = {{"B000", "the project holds 2 record sets of marker B000 (of 2 in all) where one was expected"},
                 {"R000", "the project holds 0 record sets of marker R000 (of 2 in all) where one was expected"}};
    for (const auto& c : cases) {
        try {
            shifted_hours::MarkOf(*db, c.marker);
            ADD_FAILURE() << c.marker << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.told);
        }
    }
}

}  // namespace
