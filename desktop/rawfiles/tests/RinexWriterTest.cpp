// RINEX export of record sets: the observation file read by RTKLIB's
// convbin and rnx2rtkp against the original file, read back by our own
// reader to the same values; header lines against the test data's RINEX
// files; the rules of version, time window, satellites and codes.
#include "RinexWriterTestSupport.h"

#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "core/Folders.h"
#include "gnss/GpsTime.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;

namespace {

const std::string kObs = gnsstest::TestData("rinex/07590920.05o");
const std::string kNav = gnsstest::TestData("rinex/07590920.05n");

int RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& folder) {
    int code = -1;
    platform::RunAndWait(program, args, platform::SW_HIDE, 120000, folder, &code);
    return code;
}

// Epoch times of a RINEX 3 file convbin wrote, on whole seconds (the
// import moves epochs onto them).
std::vector<GpsTime> EpochTimes(const std::string& path) {
    std::vector<GpsTime> out;
    for (const auto& l : Lines(path))
        if (!l.empty() && l[0] == '>')
            out.push_back(EncodeGpsTime(std::stoi(l.substr(2, 4)), std::stoi(l.substr(7, 2)), std::stoi(l.substr(10, 2)),
                                        std::stoi(l.substr(13, 2)), std::stoi(l.substr(16, 2)),
                                        std::round(std::stod(l.substr(18, 11)))));
    return out;
}

// rnx2rtkp single-point positions by time text.
std::map<long, std::array<double, 3>> Positions(const std::string& folder, const std::string& obs,
                                                       const std::string& nav, const std::string& out) {
    EXPECT_EQ(RunTool("rnx2rtkp", {"-p", "0", "-e", "-o", out, obs, nav}, folder), 0);
    std::map<long, std::array<double, 3>> p;  // by GPS week and whole second of week
    for (const auto& l : Lines(folder + "/" + out)) {
        if (l.empty() || l[0] == '%') continue;
        std::istringstream in(l);
        long week = 0;
        double tow = 0;
        std::array<double, 3> x{};
        in >> week >> tow >> x[0] >> x[1] >> x[2];
        p[week * 604800 + std::lround(tow)] = x;
    }
    return p;
}

struct SlotValues {
    std::map<int, double> items;  // item -> value (phase in cycles)
};
using Values = std::map<GpsTime, std::map<int, SlotValues>>;

Values Stored(GnssTestDb& db, int32_t fileId) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.SetRecordset(db.project->OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                                  "e.EpochID = s.EpochID WHERE e.FileID = ? ORDER BY e.GPSTime, s.SatNum",
                                                  {fileId}),
                   true);
    Values out;
    while (!e.Read())
        for (int i = 0; i < e.SlotCount(); ++i)
            for (int item = 1; item <= 24; ++item) {
                ObsValue v;
                e.GetObs(i, item, v);
                if (v.Value != 0) out[e.GPSTime][e.Slot(i).Sat].items[item] = v.Value;
            }
    return out;
}

class RinexExport : public ::testing::Test {
protected:
    void SetUp() override { rec = ImportRecordset(db, kObs, kNav); }
    std::string Folder(const std::string& name) { return db.File(name); }
    GnssTestDb db;
    int32_t rec = 0;
};

}  // namespace

// The 2.11 export of the 30-s GPS file: observation and GPS navigation file
// (2.10); convbin reads the published 120 epochs; rnx2rtkp gives the same
// positions as on the original pair; our reader gets every value back.
TEST_F(RinexExport, Rinex211RoundTripAgainstRtklib) {
    const std::string folder = Folder("out");
    // C/A phase as the export window chooses it for a file with L1 from C/A only
    RRnxWriterSettings settings = SettingsFor(3);
    settings.CAPhaseDoppler = true;
    const std::string obs = Export(db, rec, settings, folder);
    EXPECT_EQ(fs::path(obs).filename(), "BASE092a.05o");
    const std::string nav = folder + "/BASE092a.05n";
    ASSERT_TRUE(fs::exists(nav));
    EXPECT_FALSE(fs::exists(folder + "/BASE092a.05g"));  // no GLONASS in the file
    const auto navLines = Lines(nav);
    EXPECT_EQ(navLines[0].substr(0, 9), "     2.10");
    const auto obsLines = Lines(obs);
    EXPECT_EQ(obsLines[0].substr(0, 60), "     2.11           OBSERVATION DATA    M (MIXED)           ");
    // the header lines the original file carries, as it carries them
    const auto original = Lines(kObs);
    for (const char* label : {"MARKER NAME", "APPROX POSITION XYZ", "ANT # / TYPE", "WAVELENGTH FACT L1/2"})
        EXPECT_EQ(qvx::Trim(HeaderValue(obsLines, label)), qvx::Trim(HeaderValue(original, label))) << label;
    EXPECT_EQ(qvx::Trim(HeaderValue(obsLines, "INTERVAL")), "30.000");
    EXPECT_EQ(HeaderValue(obsLines, "TIME OF FIRST OBS"), HeaderValue(original, "TIME OF FIRST OBS"));

    fs::copy_file(kObs, folder + "/orig.05o");
    fs::copy_file(kNav, folder + "/orig.05n");
    ASSERT_EQ(RunTool("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "cv.obs", "BASE092a.05o"}, folder), 0);
    ASSERT_EQ(RunTool("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "cvo.obs", "orig.05o"}, folder), 0);
    const auto ours = EpochTimes(folder + "/cv.obs"), theirs = EpochTimes(folder + "/cvo.obs");
    EXPECT_EQ(ours.size(), 120u);
    EXPECT_EQ(ours, theirs);

    const auto p1 = Positions(folder, "BASE092a.05o", "BASE092a.05n", "ours.pos");
    const auto p0 = Positions(folder, "orig.05o", "orig.05n", "theirs.pos");
    ASSERT_EQ(p1.size(), p0.size());
    ASSERT_GT(p1.size(), 100u);
    for (const auto& [t, x] : p0) {
        ASSERT_TRUE(p1.count(t)) << t;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p1.at(t)[k], x[k], 0.05) << t;
    }

    GnssTestDb second;
    const int32_t rec2 = ImportRecordset(second, obs, nav);
    (void)rec2;
    const Values before = Stored(db, 1), after = Stored(second, 1);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [t, sats] : before) {
        ASSERT_TRUE(after.count(t)) << t;
        for (const auto& [sat, s] : sats)
            for (const auto& [item, v] : s.items) {
                const auto& a = after.at(t).at(sat).items;
                ASSERT_TRUE(a.count(item)) << t << " " << sat << " " << item;
                EXPECT_NEAR(a.at(item), v, 0.001) << t << " " << sat << " " << item;
            }
    }
}
