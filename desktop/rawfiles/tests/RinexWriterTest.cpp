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

// The item-to-code lists of the RINEX 3 writer, in list order (band by band:
// code, phase, Doppler, signal-to-noise), as the writer's table gives them
// and as the reader's table maps them back.
TEST(Rinex3Codes, ItemToCodeListsInvertTheReaderTable) {
    const struct {
        int version, system;
        const char* codes;
    } cases[] = {
        {8, 1, "C1C L1C D1C S1C C1W L1W D1W S1W C2X L2X D2X S2X C2W L2W D2W S2W C5X L5X D5X S5X C1X L1X D1X S1X"},
        {5, 2, "C1C L1C D1C S1C C1P L1P D1P S1P C2C L2C D2C S2C C2P L2P D2P S2P"},
        {6, 2, "C1C L1C D1C S1C C1P L1P D1P S1P C2C L2C D2C S2C C2P L2P D2P S2P C3X L3X D3X S3X"},
        {8, 3, "C1X L1X D1X S1X C8X L8X D8X S8X C6X L6X D6X S6X C7X L7X D7X S7X C5X L5X D5X S5X"},
        {8, 4, "C1C L1C D1C S1C C5I L5I D5I S5I"},
        {8, 5, "C5A L5A D5A S5A"},
        {6, 7, "C1C L1C D1C S1C C2X L2X D2X S2X C6X L6X D6X S6X C5X L5X D5X S5X C1X L1X D1X S1X"},
        {7, 7, "C1C L1C D1C S1C C1Z L1Z D1Z S1Z C2X L2X D2X S2X C6X L6X D6X S6X C5X L5X D5X S5X C1X L1X D1X S1X"},
        {6, 8, "C2I L2I D2I S2I C6X L6X D6X S6X C7I L7I D7I S7I"},
        {7, 8, "C1I L1I D1I S1I C6X L6X D6X S6X C7I L7I D7I S7I"},
        {8, 8, "C2I L2I D2I S2I C1C L1C D1C S1C C6I L6I D6I S6I C7I L7I D7I S7I C5X L5X D5X S5X C1Z L1Z D1Z S1Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.system));
        std::string list;
        for (int item : kRinex3ListOrder) {
            const int code = Rinex3CodeForItem(c.version, c.system, item);
            if (code == 0) continue;
            EXPECT_EQ(Rinex3Item(c.version, c.system, code), item);
            list += (list.empty() ? "" : " ") + RinexObsCode(code);
        }
        EXPECT_EQ(list, c.codes);
    }
    // QZSS is no system of 3.00 and 3.01; IRNSS only from 3.03
    EXPECT_FALSE(RinexVersionSystems(5) & (1u << 7));
    EXPECT_FALSE(RinexVersionSystems(6) & (1u << 7));
    EXPECT_TRUE(RinexVersionSystems(7) & (1u << 7));
    EXPECT_FALSE(RinexVersionSystems(7) & (1u << 5));
    EXPECT_TRUE(RinexVersionSystems(8) & (1u << 5));
}

// 3.03 of the GPS file: the codes in list order, convbin reads every epoch;
// an unchecked L1C leaves the type line and every G line.
TEST_F(RinexExport, Rinex303CodesAndExclusion) {
    RRnxWriterSettings settings = SettingsFor(8);
    settings.CAPhaseDoppler = true;
    const std::string obs = Export(db, rec, settings, Folder("all"));
    auto lines = Lines(obs);
    EXPECT_EQ(lines[0].substr(0, 60), "     3.03           OBSERVATION DATA    M                   ");
    EXPECT_EQ(HeaderValue(lines, "SYS / # / OBS TYPES"), "G    4 C1C L1C C2W L2W                                      ");
    EXPECT_EQ(HeaderValue(lines, "WAVELENGTH FACT L1/2"), "");
    EXPECT_NE(HeaderValue(lines, "SYS / PHASE SHIFT").find("G L1C"), std::string::npos);
    const std::string folder = fs::path(obs).parent_path().string();
    ASSERT_EQ(RunTool("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "cv.obs", fs::path(obs).filename().string()},
                      folder),
              0);
    EXPECT_EQ(EpochTimes(folder + "/cv.obs").size(), 120u);

    settings.ExcludedCodes[1].set(static_cast<size_t>(RinexObsCodeIndex("L1C")));
    lines = Lines(Export(db, rec, settings, Folder("nol1c")));
    EXPECT_EQ(HeaderValue(lines, "SYS / # / OBS TYPES"), "G    3 C1C C2W L2W                                          ");
    bool body = false;
    int gLines = 0;
    for (const auto& l : lines) {
        if (body && l[0] == 'G') {
            ++gLines;
            EXPECT_LE(l.size(), 3u + 3 * 16) << l;
        }
        body = body || l.find("END OF HEADER") != std::string::npos;
    }
    EXPECT_GT(gLines, 900);
}

// The epoch and satellite rules of a window: edited start, end and interval;
// the interval written is the smallest spacing written; a single epoch
// carries the file's own interval, not 1000000.000.
TEST_F(RinexExport, TimeWindowAndInterval) {
    const GpsTime first = EncodeGpsTime(2005, 4, 2, 0, 0, 0);
    const struct {
        GpsTime start, final;
        double interval;
        uint32_t flags;
        size_t epochs;
        const char* intervalText;
        const char* firstObs;
    } cases[] = {
        {first + 95 * kTicksPerSecond, first + 3600 * kTicksPerSecond, 30, twStartChanged, 116, "30.000",
         "  2005     4     2     0     2    0.0000000     GPS"},
        {first, first + 600 * kTicksPerSecond, 30, twFinalChanged, 21, "30.000", nullptr},
        {first, first + 3600 * kTicksPerSecond, 60, twIntervalChanged, 60, "60.000", nullptr},
        {first + 300 * kTicksPerSecond, first + 300 * kTicksPerSecond, 30, twStartChanged | twFinalChanged, 1, "30.000",
         "  2005     4     2     0     5    0.0000000     GPS"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        RRnxTimeWindow w{c.start, c.final, c.interval, c.flags};
        const auto lines = Lines(Export(db, rec, SettingsFor(8), Folder("w" + std::to_string(n++)), w));
        size_t epochs = 0;
        for (const auto& l : lines) epochs += !l.empty() && l[0] == '>';
        EXPECT_EQ(epochs, c.epochs);
        EXPECT_EQ(Trim(HeaderValue(lines, "INTERVAL")), c.intervalText);
        if (c.firstObs) EXPECT_EQ(Trim(HeaderValue(lines, "TIME OF FIRST OBS")), Trim(c.firstObs));
    }
}

// Nothing to write: UI text 303, and neither a file nor a temporary folder stays.
TEST_F(RinexExport, NoSatellitesCreatesNoFile) {
    const std::string folder = Folder("none");
    fs::create_directories(folder);
    // a temporary folder of this test's own, so that other programs' folders do not count
    const std::string temp = db.File("temp");
    fs::create_directories(temp);
    const char* saved = std::getenv("MZ_TEMP_DIR");
    const std::string savedTemp = saved ? saved : "";
    setenv("MZ_TEMP_DIR", temp.c_str(), 1);
    auto tempEntries = [&] {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(temp)) n += e.is_regular_file() || e.is_directory();
        return n;
    };
    const size_t tempBefore = tempEntries();
    RRnxWriterSettings settings = SettingsFor(3);
    for (int sat = 1; sat <= 37; ++sat) settings.ExcludedSats.set(static_cast<size_t>(sat));
    try {
        Export(db, rec, settings, folder);
        ADD_FAILURE() << "no error";
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "No satellites selected for output");
    }
    EXPECT_TRUE(fs::is_empty(folder));
    // a cancel in the middle of the body leaves nothing either
    auto w = MakeWriter(db, 8);
    w->Settings = SettingsFor(8);
    w->SetBaseName(folder + "/BASE092a.05");
    w->RecID = rec;
    w->OnProgress = [](TQVX_BaseObject&, const std::string&, double, int percent, bool& cancel) { cancel = percent > 50; };
    EXPECT_THROW(w->WriteObsFile(), ExcCancelledByUser);
    EXPECT_TRUE(fs::is_empty(folder));
    // the user's folder below it may stay; nothing of the run does
    EXPECT_LE(tempEntries(), tempBefore + 2);
    for (const auto& e : fs::recursive_directory_iterator(temp)) EXPECT_FALSE(e.is_regular_file()) << e.path();
    if (saved) setenv("MZ_TEMP_DIR", savedTemp.c_str(), 1);
    else unsetenv("MZ_TEMP_DIR");
}

// Base paths stay inside the chosen folder: the record-set name is the
// user's text; short names are padded; the first free session letter.
TEST(RinexExportBasePath, NamesAndSessions) {
    GnssTestDb db;
    const std::string folder = db.File("f");
    fs::create_directories(folder);
    const GpsTime t = EncodeGpsTime(2019, 6, 2, 8, 0, 0);  // day 153
    const struct {
        const char* name;
        const char* base;
    } cases[] = {
        {"BASE_01", "/BASE153a.19"},
        {"../etc", "/.._e153a.19"},
        {"AB", "/AB00153a.19"},
    };
    for (const auto& c : cases) EXPECT_EQ(RinexExportBasePath(folder, c.name, t), folder + c.base) << c.name;
    std::ofstream(folder + "/BASE153a.19n") << "";
    EXPECT_EQ(RinexExportBasePath(folder + "/", "BASE", t), folder + "/BASE153b.19");
}

// An antenna type the catalogue lacks: the comment and a height of 0.
TEST_F(RinexExport, UnknownAntennaType) {
    db.project->ExecuteBound("UPDATE Recordset SET AntennaType = 'NOSUCHANT', AntennaHeight = 1.5, AntennaSlant = True WHERE RecID = ?",
                             {rec});
    const auto lines = Lines(Export(db, rec, SettingsFor(3), Folder("ant")));
    bool comment = false;
    for (const auto& l : lines) comment = comment || l.rfind("Antenna NOSUCHANT is not found in database", 0) == 0;
    EXPECT_TRUE(comment);
    EXPECT_EQ(HeaderValue(lines, "ANTENNA: DELTA H/E/N"), "        0.0000        0.0000        0.0000                  ");
    EXPECT_EQ(Trim(HeaderValue(lines, "ANT # / TYPE")), "NOSUCHANT");
}
