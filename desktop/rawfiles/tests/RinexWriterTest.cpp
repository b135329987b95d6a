// RINEX export of record sets: the observation file read by RTKLIB's
// convbin and rnx2rtkp against the original file, read back by our own
// reader to the same values; header lines against the test data's RINEX
// files; the rules of version, time window, satellites and codes.
#include "RinexWriterTestSupport.h"
#include "utils/Text.h"

#include "core/Exceptions.h"
#include "core/TextRoutines.h"
#include "core/Folders.h"
#include "gnss/TimeScales.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include <sys/wait.h>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;

namespace {

const std::string kObs = gnsstest::TestData("rinex/07590920.05o");
const std::string kNav = gnsstest::TestData("rinex/07590920.05n");

// Epoch times of a RINEX 3 file convbin wrote, rounded to whole seconds;
// event records (flags 2 to 5) left out.
std::vector<gnss::models::GpsTime> EpochTimes(const std::string& path) {
    std::vector<gnss::models::GpsTime> out;
    for (const auto& l : Lines(path))
        if (!l.empty() && l[0] == '>' && l.size() > 31 && l[31] <= '1')
            out.push_back(EncodeGpsTime(std::stoi(l.substr(2, 4)), std::stoi(l.substr(7, 2)), std::stoi(l.substr(10, 2)),
                                        std::stoi(l.substr(13, 2)), std::stoi(l.substr(16, 2)),
                                        std::round(std::stod(l.substr(18, 11)))));
    return out;
}

// rnx2rtkp single-point positions by time text (its options before the rest).
std::map<long, std::array<double, 3>> Positions(const std::string& folder, const std::string& obs, const std::string& nav,
                                                const std::string& out, std::vector<std::string> options = {}) {
    for (const std::string& a : {"-p", "0", "-e", "-o"}) options.push_back(a);
    for (const std::string& a : {out, obs, nav}) options.push_back(a);
    EXPECT_EQ(RunTool("rnx2rtkp", options, folder), 0);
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
using Values = std::map<gnss::models::GpsTime, std::map<int, SlotValues>>;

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
                if (v.Value != 0)
                    out[e.GPSTime][decltype(e.Slot(i).Sat){e.Slot(i).Sat}].items[item] = v.Value;  // packed field: a copy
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
        EXPECT_EQ(text::Trim(HeaderValue(obsLines, label)), text::Trim(HeaderValue(original, label))) << label;
    EXPECT_EQ(text::Trim(HeaderValue(obsLines, "INTERVAL")), "30.000");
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
            list += (list.empty() ? "" : " ") + gnss::models::RinexObsCode(code);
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

    settings.ExcludedCodes[1].set(static_cast<size_t>(gnss::models::RinexObsCodeIndex("L1C")));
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

// The GLONASS station file exported as RINEX 3.04 and 3.05, with its
// navigation: the version line says which; convbin reads every epoch;
// rnx2rtkp (GLONASS alone) gives from the exported pair the positions it
// gives from the original one; a 3.05 GLONASS record has the fourth orbit
// line of 3.05 (flags blank, group delay and URAI unknown), and our reader
// takes the exported files back, navigation record for record.
TEST(RinexExportVersions, Rinex304And305ReadByRtklibAndBack) {
    struct Case {
        int code;
        const char* version;
        size_t glonassLines;  // a record's lines
    } cases[] = {{9, "3.04", 4}, {10, "3.05", 5}};
    const std::string obs0 = gnsstest::TestData("rinex/testglo.12o"), nav0 = gnsstest::TestData("rinex/testglo.12n");
    GnssTestDb db;
    const int32_t rec = ImportRecordset(db, obs0, nav0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string folder = db.File(std::string("v") + c.version);
        const std::string obs = Export(db, rec, SettingsFor(c.code), folder);
        const std::string gnav = folder + "/BASE092a.05g";
        ASSERT_TRUE(fs::exists(gnav));
        EXPECT_EQ(Lines(obs)[0].substr(0, 9), std::string("     ") + c.version);
        const auto navLines = Lines(gnav);
        EXPECT_EQ(navLines[0].substr(0, 9), std::string("     ") + c.version);
        // the lines of the first record, up to the next one's satellite
        size_t at = 0;
        while (at < navLines.size() && navLines[at].find("END OF HEADER") == std::string::npos) ++at;
        size_t first = at + 1, next = first + 1;
        while (next < navLines.size() && navLines[next][0] == ' ') ++next;
        EXPECT_EQ(next - first, c.glonassLines);
        if (c.code == 10) EXPECT_EQ(navLines[first + 4], std::string(24, ' ') + "9.999999999990D+08 1.500000000000D+01");

        fs::copy_file(obs0, folder + "/orig.12o", fs::copy_options::overwrite_existing);
        fs::copy_file(nav0, folder + "/orig.12n", fs::copy_options::overwrite_existing);
        ASSERT_EQ(
            RunTool("convbin", {"-r", "rinex", "-v", c.version, "-od", "-os", "-o", "cv.obs", fs::path(obs).filename().string()},
                    folder),
            0);
        EXPECT_EQ(EpochTimes(folder + "/cv.obs").size(), 186u);
        // convbin takes our type list and GLONASS slots as we wrote them
        auto headerLines = [](const std::string& path, const std::string& label) {
            std::vector<std::string> out;
            for (std::string l : Lines(path)) {
                while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
                if (l.size() > 60 && l.substr(60) == label) out.push_back(l);
                if (l.find("END OF HEADER") != std::string::npos) break;
            }
            return out;
        };
        for (const char* label : {"SYS / # / OBS TYPES", "GLONASS SLOT / FRQ #"}) {
            const auto written = headerLines(obs, label);
            EXPECT_FALSE(written.empty()) << label;
            EXPECT_EQ(headerLines(folder + "/cv.obs", label), written) << label;
        }
        const auto ours = Positions(folder, fs::path(obs).filename().string(), "BASE092a.05g", "ours.pos", {"-sys", "R"});
        const auto theirs = Positions(folder, "orig.12o", "orig.12n", "theirs.pos", {"-sys", "R"});
        ASSERT_GT(theirs.size(), 150u);
        ASSERT_EQ(ours.size(), theirs.size());
        for (const auto& [t, x] : theirs) {
            ASSERT_TRUE(ours.count(t)) << t;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(ours.at(t)[k], x[k], 0.05) << t;
        }

        GnssTestDb back;
        TQVX_RinexNavReader reader(gnav, back.project.get());
        reader.SetLogSink([&](const std::string& line) { ADD_FAILURE() << line; });
        reader.Import();
        int written = 0;
        for (const auto& l : navLines) written += !l.empty() && l[0] == 'R';
        dao::Variant read;
        back.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE SatCode = 2", {}, 0, read);
        EXPECT_EQ(read.AsInt32(), written);
        EXPECT_GT(written, 0);
        EXPECT_GT(ImportRecordset(back, obs), 0);
    }
}

// The epoch and satellite rules of a window: edited start, end and interval;
// the interval written is the smallest spacing written; a single epoch
// carries the file's own interval, not 1000000.000.
TEST_F(RinexExport, TimeWindowAndInterval) {
    const gnss::models::GpsTime first = EncodeGpsTime(2005, 4, 2, 0, 0, 0);
    const struct {
        gnss::models::GpsTime start, final;
        double interval;
        uint32_t flags;
        size_t epochs;
        const char* intervalText;
        const char* firstObs;
    } cases[] = {
        {first + 95 * gnss::models::kTicksPerSecond, first + 3600 * gnss::models::kTicksPerSecond, 30, twStartChanged, 116,
         "30.000", "  2005     4     2     0     2    0.0000000     GPS"},
        {first, first + 600 * gnss::models::kTicksPerSecond, 30, twFinalChanged, 21, "30.000", nullptr},
        {first, first + 3600 * gnss::models::kTicksPerSecond, 60, twIntervalChanged, 60, "60.000", nullptr},
        {first + 300 * gnss::models::kTicksPerSecond, first + 300 * gnss::models::kTicksPerSecond, 30,
         twStartChanged | twFinalChanged, 1, "30.000", "  2005     4     2     0     5    0.0000000     GPS"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        RRnxTimeWindow w{c.start, c.final, c.interval, c.flags};
        const auto lines = Lines(Export(db, rec, SettingsFor(8), Folder("w" + std::to_string(n++)), w));
        size_t epochs = 0;
        for (const auto& l : lines) epochs += !l.empty() && l[0] == '>';
        EXPECT_EQ(epochs, c.epochs);
        EXPECT_EQ(text::Trim(HeaderValue(lines, "INTERVAL")), c.intervalText);
        if (c.firstObs) {
            EXPECT_EQ(text::Trim(HeaderValue(lines, "TIME OF FIRST OBS")), text::Trim(c.firstObs));
        }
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
    w->OnProgress = [](double fraction, const std::string&) { return progress::Percent(fraction) <= 50; };
    EXPECT_THROW(w->WriteObsFile(), ExcCancelledByUser);
    EXPECT_TRUE(fs::is_empty(folder));
    // the user's folder below it may stay; nothing of the run does
    EXPECT_LE(tempEntries(), tempBefore + 2);
    for (const auto& e : fs::recursive_directory_iterator(temp)) EXPECT_FALSE(e.is_regular_file()) << e.path();
    if (saved)
        setenv("MZ_TEMP_DIR", savedTemp.c_str(), 1);
    else
        unsetenv("MZ_TEMP_DIR");
}

// Base paths stay inside the chosen folder: the record-set name is the
// user's text; short names are padded; the first free session letter.
TEST(RinexExportBasePath, NamesAndSessions) {
    GnssTestDb db;
    const std::string folder = db.File("f");
    fs::create_directories(folder);
    const gnss::models::GpsTime t = EncodeGpsTime(2019, 6, 2, 8, 0, 0);  // day 153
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

// An antenna type the catalogue lacks keeps its height: a vertical height to
// the reference point as it is, a slant height or one to another mark as
// measured with a comment that it is not reduced. rnx2rtkp reads the delta H
// of each export back: its base position from the header ("ant2-postype =
// rinexhead") is higher by it than from the same file with a delta H of 0.
TEST_F(RinexExport, UnknownAntennaTypeKeepsItsHeight) {
    if (RunTool("sh", {"-c", "command -v rnx2rtkp"}, Folder("")) != 0) GTEST_SKIP() << "rnx2rtkp (rtklib) is not installed";
    const struct {
        double height;
        bool slant, toArp;
        double deltaH;
        bool notReduced;
    } cases[] = {
        {0.2160, false, true, 0.2160, false},  // ESBC00DNK's ASH701945E_M SCIS as its RINEX header gives it
        {1.5, true, false, 1.5, true},
        {1.2, false, false, 1.2, true},
    };
    // the height of the base position rnx2rtkp takes from a file's header
    const auto baseHeight = [](const std::string& folder, const std::string& base) -> double {
        std::ofstream(folder + "/k.conf") << "pos1-posmode=static\nant2-postype=rinexhead\nout-solformat=llh\n";
        EXPECT_EQ(RunTool("rnx2rtkp", {"-k", "k.conf", "-o", "b.pos", kObs, base, kNav}, folder), 0);
        for (const auto& l : Lines(folder + "/b.pos"))
            if (l.rfind("% ref pos", 0) == 0) {
                std::istringstream in(l.substr(l.find(':') + 1));
                double lat = 0, lon = 0, h = NAN;
                in >> lat >> lon >> h;
                return h;
            }
        return NAN;
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deltaH);
        db.project->ExecuteBound(
            "UPDATE Recordset SET AntennaType = 'NOSUCHANT', AntennaHeight = ?, AntennaSlant = ?, "
            "AntennaARP = ?, AntennaDeltaH = 0 WHERE RecID = ?",
            {c.height, c.slant, c.toArp, rec});
        const std::string folder = Folder("ant" + std::to_string(++n));
        RRnxWriterSettings settings = SettingsFor(3);
        settings.CAPhaseDoppler = true;
        const std::string out = Export(db, rec, settings, folder);
        auto lines = Lines(out);
        bool notFound = false, notReduced = false;
        for (const auto& l : lines) {
            notFound = notFound || l.rfind("Antenna NOSUCHANT is not found in database", 0) == 0;
            notReduced = notReduced || l.rfind("Delta H as measured: no antenna geometry to the ARP", 0) == 0;
        }
        EXPECT_TRUE(notFound);
        EXPECT_EQ(notReduced, c.notReduced);
        EXPECT_EQ(text::Trim(HeaderValue(lines, "ANT # / TYPE")), "NOSUCHANT");
        // the same file with a delta H of 0
        std::ofstream zero(folder + "/zero.obs");
        for (auto& l : lines) {
            if (l.size() > 60 && l.substr(60).rfind("ANTENNA: DELTA H/E/N", 0) == 0) l = "        0.0000" + l.substr(14);
            zero << l << "\n";
        }
        zero.close();
        EXPECT_NEAR(baseHeight(folder, out) - baseHeight(folder, folder + "/zero.obs"), c.deltaH, 1e-4);
    }
}

// The mixed GPS and Galileo file as 2.11, 3.02 and 3.03: convbin reads the
// same epochs from each export as from the original file.
TEST(RinexExportMixed, ConvbinReadsEveryVersion) {
    GnssTestDb db;
    const std::string obs = gnsstest::TestData("rinex/14601736.18o");
    const int32_t rec = ImportRecordset(db, obs, gnsstest::TestData("rinex/14601736.18n"));
    const std::string folder = db.File("cv");
    fs::create_directories(folder);
    fs::copy_file(obs, folder + "/orig.18o");
    ASSERT_EQ(RunTool("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "orig.obs", "orig.18o"}, folder), 0);
    const auto reference = EpochTimes(folder + "/orig.obs");
    ASSERT_FALSE(reference.empty());
    for (int version : {3, 7, 8}) {
        SCOPED_TRACE(version);
        // RTKLIB reads a RINEX 3 "start moving" record (flag 2) as an epoch:
        // the file's occupations are left out for this comparison
        RRnxWriterSettings settings = SettingsFor(version);
        settings.NoOccupations = true;
        const std::string out = Export(db, rec, settings, db.File("v" + std::to_string(version)));
        const std::string name = "v" + std::to_string(version) + ".obs";
        ASSERT_EQ(RunTool("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", name, out}, folder), 0);
        EXPECT_EQ(EpochTimes(folder + "/" + name), reference);
    }
    // with its occupations, our reader takes the export back with the same
    // occupations (those that begin before the last epoch: the body holds no later records)
    const std::string out = Export(db, rec, SettingsFor(8), db.File("occ"));
    GnssTestDb second;
    ImportRecordset(second, out);
    auto count = [](GnssTestDb& d) {
        dao::Variant n;
        d.project->QueryValueBound("SELECT Count(*) FROM Occupations WHERE BegTime < ?",
                                   {dao::Currency{EncodeGpsTime(2018, 6, 22, 6, 18, 0)}}, 0, n);
        return n.AsInt32();
    };
    EXPECT_GT(count(db), 0);
    EXPECT_EQ(count(second), count(db));
}

// RINEX 2 epoch lines of more than twelve satellites continue after 32
// blanks; twelve satellites need no continuation; convbin reads every satellite.
TEST(RinexExportLines, TwelveAndMoreSatellites) {
    for (int sats : {12, 14}) {
        SCOPED_TRACE(sats);
        GnssTestDb db;
        std::string t = "     3.03           OBSERVATION DATA    M";
        t.resize(60, ' ');
        t += "RINEX VERSION / TYPE\n";
        auto header = [&](std::string c, const char* label) {
            c.resize(60, ' ');
            t += c + label + "\n";
        };
        header("G    4 C1C L1C C2W L2W", "SYS / # / OBS TYPES");
        header("  2005     4     2     0     0    0.0000000     GPS", "TIME OF FIRST OBS");
        header("", "END OF HEADER");
        for (int e = 0; e < 2; ++e) {
            char b[96];
            std::snprintf(b, sizeof b, "> 2005 04 02 00 00 %02d.0000000  0%3d\n", e, sats);
            t += b;
            for (int prn = 1; prn <= sats; ++prn) {
                const double r = 20000000.0 + 100000.0 * prn + e;
                std::snprintf(b, sizeof b, "G%02d%14.3f  %14.3f  %14.3f  %14.3f\n", prn, r, r / 0.190293672798, r + 2,
                              r / 0.244210213425);
                t += b;
            }
        }
        const std::string in = db.File("in.rnx");
        std::ofstream(in) << t;
        const int32_t rec = ImportRecordset(db, in);
        RRnxWriterSettings settings = SettingsFor(3);
        settings.LeadingZeros = true;
        settings.CAPhaseDoppler = true;
        const std::string out = Export(db, rec, settings, db.File("out"));
        const auto lines = Lines(out);
        size_t body = 0;
        while (body < lines.size() && lines[body].find("END OF HEADER") == std::string::npos) ++body;
        ASSERT_LT(body + 1, lines.size());
        const std::string& first = lines[body + 1];
        EXPECT_EQ(first.substr(0, 32), " 05  4  2  0  0  0.0000000  0" + WideFormatDot("%3d", sats));
        EXPECT_EQ(first.substr(32, 6), "G01G02");
        const std::string& next = lines[body + 2];
        if (sats > 12)
            EXPECT_EQ(next, std::string(32, ' ') + "G13G14");
        else
            EXPECT_NE(next.substr(0, 32), std::string(32, ' '));  // the first observation line
        for (size_t i = body + 1; i < lines.size(); ++i) EXPECT_FALSE(lines[i].empty()) << i;
        const std::string folder = fs::path(out).parent_path().string();
        ASSERT_EQ(RunTool("convbin",
                          {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "cv.obs", fs::path(out).filename().string()}, folder),
                  0);
        int gLines = 0;
        bool inBody = false;
        for (const auto& l : Lines(folder + "/cv.obs")) {
            gLines += inBody && !l.empty() && l[0] == 'G';
            inBody = inBody || l.find("END OF HEADER") != std::string::npos;
        }
        EXPECT_EQ(gLines, 2 * sats);
    }
}

// Free events of the file: an external event of two times (the second 18 s
// earlier, both with the fraction 0.25), an event of no known kind, a known
// kind written only on request; version 2.00 writes integers.
TEST_F(RinexExport, FreeEventsAndVersion200) {
    const gnss::models::GpsTime first = EncodeGpsTime(2005, 4, 2, 0, 0, 0);
    for (const auto& [kind, name, param, at] : std::vector<std::tuple<int, std::string, std::string, int>>{
             {12, "_XA", "36000.25,35982.25", 95}, {0, "MYEV", "hello", 125}, {4, "_SIT", "PILLAR", 155}})
        db.project->ExecuteBound("INSERT INTO FreeEvents (FileID, GPSTime, ev, evstr, Param) VALUES (1, ?, ?, ?, ?)",
                                 {dao::Currency{first + at * gnss::models::kTicksPerSecond}, kind, name, param});
    RRnxWriterSettings settings = SettingsFor(3);
    settings.NoOccupations = true;
    auto lines = Lines(Export(db, rec, settings, Folder("ev")));
    std::vector<std::string> events;
    bool body = false;
    for (const auto& l : lines) {
        if (body && l.size() > 29 && l[0] == ' ' && l.substr(26, 3) == "  5") events.push_back(l);
        body = body || l.find("END OF HEADER") != std::string::npos;
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], " 05  4  2  0  1 35.2500000  5  2");
    EXPECT_EQ(events[1], " 05  4  2  0  2  5.0000000  5  1");
    bool external = false, freeForm = false, site = false;
    for (const auto& l : lines) {
        external = external || l.rfind(" 05  4  2  0  1 35.250000000;U 05  4  2  0  1 17.250000000", 0) == 0;
        freeForm = freeForm || l.rfind("Free-form Event # 1 MYEV=hello", 0) == 0;
        site = site || l.find("_SIT") != std::string::npos;
    }
    EXPECT_TRUE(external);
    EXPECT_TRUE(freeForm);
    EXPECT_FALSE(site);
    settings.KnownFreeEvents = true;
    settings.Version = 1;
    lines = Lines(Export(db, rec, settings, Folder("ev200")));
    EXPECT_EQ(lines[0].substr(0, 20), "     2              ");
    EXPECT_EQ(HeaderValue(lines, "INTERVAL").substr(0, 6), "    30");
    site = false;
    for (const auto& l : lines) site = site || l.rfind("Free-form Event # 2 _SIT=PILLAR", 0) == 0;
    EXPECT_TRUE(site);
}

namespace {

// A RINEX 3 file as convbin writes it: epoch -> satellite -> code -> value.
using Rinex3Values = std::map<std::string, std::map<std::string, std::map<std::string, double>>>;

Rinex3Values ReadRinex3(const std::string& path) {
    Rinex3Values out;
    std::map<char, std::vector<std::string>> types;
    bool body = false;
    char lastSystem = 0;
    std::string epoch;
    for (const auto& line : Lines(path)) {
        if (!body) {
            if (line.size() > 60 && line.find("SYS / # / OBS TYPES") != std::string::npos) {
                if (line[0] != ' ') lastSystem = line[0];
                std::istringstream in(line.substr(7, 53));
                for (std::string c; in >> c;) types[lastSystem].push_back(c);
            }
            body = line.find("END OF HEADER") != std::string::npos;
            continue;
        }
        if (line.empty()) continue;
        if (line[0] == '>') {
            epoch = line.substr(2, 27);
            continue;
        }
        const auto& list = types[line[0]];
        for (size_t k = 0; k < list.size(); ++k) {
            const size_t at = 3 + 16 * k;
            const std::string f = line.size() > at ? line.substr(at, 14) : "";
            if (f.find_first_not_of(' ') == std::string::npos) continue;
            out[epoch][line.substr(0, 3)][list[k]] = std::stod(f);
        }
    }
    return out;
}

class RinexExportFidelity : public ::testing::TestWithParam<const char*> {};

}  // namespace

// A record set exported as RINEX 3.04 and read by convbin holds every epoch,
// satellite, code and carrier phase convbin reads from the imported file,
// phases to the format's 0.001 cycle: the whole cycles the import takes off
// to keep phase near code are added back. A RINEX 3 file is written back
// with the tracking codes it was read with (Galileo's C1C stays C1C), every
// one of them; a RINEX 2 code stands for its band's signal, so it is matched
// against the original's signals of that band and kind.
TEST_P(RinexExportFidelity, Rinex304ReadByConvbinEqualsTheImportedFile) {
    GnssTestDb db;
    const fs::path dir = db.File("plain");
    fs::create_directories(dir);
    const std::string source = gnsstest::TestData(GetParam());
    fs::path plain = dir / fs::path(source).filename();
    fs::copy_file(source, plain);
    if (plain.extension() == ".crx") {
        ASSERT_EQ(RunTool(std::string(MZ_TOOL_DIR) + "/crx2rnx", {plain.filename().string()}, dir.string()), 0);
        plain.replace_extension(".rnx");
    }
    const int32_t rec = ImportRecordset(db, plain.string());
    const std::string out = Export(db, rec, SettingsFor(9), db.File("out"));
    ASSERT_TRUE(fs::exists(out));
    ASSERT_EQ(
        RunTool("convbin", {"-r", "rinex", "-v", "3.04", "-od", "-os", "-o", "cvo.obs", plain.filename().string()}, dir.string()),
        0);
    ASSERT_EQ(
        RunTool("convbin", {"-r", "rinex", "-v", "3.04", "-od", "-os", "-o", (dir / "cvx.obs").string(), out}, dir.string()), 0);
    const Rinex3Values original = ReadRinex3((dir / "cvo.obs").string()), exported = ReadRinex3((dir / "cvx.obs").string());
    ASSERT_EQ(exported.size(), original.size());
    const bool rinex3 = Lines(plain.string()).front().substr(5, 1) == "3";
    if (rinex3) {
        // the C and L codes of each system, as convbin lists them in the two headers
        const auto codeLists = [](const std::string& path) {
            std::map<char, std::set<std::string>> lists;
            char system = 0;
            for (const auto& line : Lines(path)) {
                if (line.find("END OF HEADER") != std::string::npos) break;
                if (line.size() <= 60 || line.find("SYS / # / OBS TYPES") == std::string::npos) continue;
                if (line[0] != ' ') system = line[0];
                std::istringstream in(line.substr(7, 53));
                for (std::string c; in >> c;)
                    if (c[0] == 'C' || c[0] == 'L') lists[system].insert(c);
            }
            return lists;
        };
        auto originalLists = codeLists((dir / "cvo.obs").string());
        // GLONASS is written only while its ephemerides are known: the file comes without them
        originalLists.erase('R');
        EXPECT_EQ(codeLists((dir / "cvx.obs").string()), originalLists);
    }
    int64_t phases = 0, codes = 0;
    for (const auto& [epoch, sats] : original) {
        ASSERT_TRUE(exported.count(epoch)) << epoch;
        for (const auto& [sat, values] : exported.at(epoch)) {
            ASSERT_TRUE(sats.count(sat)) << epoch << " " << sat;
            const auto& theirs = sats.at(sat);
            for (const auto& [code, v] : values) {
                if (code[0] != 'L' && code[0] != 'C') continue;
                // the code is kept to the centimetre, the phase to the format's rounding
                const double tolerance = code[0] == 'L' ? 0.002 : 0.011;
                bool matched = false;
                double nearest = NAN;
                for (const auto& [c, w] : theirs)
                    if (rinex3 ? c == code : c[0] == code[0] && c[1] == code[1]) {
                        if (std::isnan(nearest) || std::fabs(w - v) < std::fabs(nearest - v)) nearest = w;
                        matched = matched || std::fabs(w - v) <= tolerance;
                    }
                EXPECT_TRUE(matched) << epoch << " " << sat << " " << code << " " << v << " nearest " << nearest;
                ++(code[0] == 'L' ? phases : codes);
            }
        }
    }
    EXPECT_GT(phases, 1000);
    EXPECT_GT(codes, 1000);
}

INSTANTIATE_TEST_SUITE_P(RinexExport, RinexExportFidelity,
                         ::testing::Values("rinex/P43300USA_R_20190012056_17M_15S_MO.crx", "rinex/07590920.05o"));

namespace {

// Runs one of the comparison scripts beside this test; its summary line and exit code.
std::pair<int, std::string> RunDiff(const std::string& script, const std::vector<std::string>& args, const std::string& out) {
    std::string cmd = "/usr/bin/python3 '" + std::string(MZ_SOURCE_DIR) + "/desktop/rawfiles/tests/scripts/" + script + "'";
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " > '" + out + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::string text;
    for (const auto& l : Lines(out)) text += l + "\n";
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

struct RoundTripCase {
    const char* obs;
    const char* nav;
    int movedEpochs;  // epochs off whole seconds in the file, which the import moves onto them
};

class RinexRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

}  // namespace

// A real file pair imported and exported as RINEX 2.11 gives back, field by
// field (our own comparison script), every epoch at the receiver's own time
// tag (59.999 s where the import moved it onto the minute), every code to
// the millimetre, every phase to 0.001 cycle, and the loss-of-lock (slip 1,
// anti-spoofing 4) and signal-strength digits as the file has them; the
// navigation records written equal the file's, accuracy, transmission time
// and a blank fit interval included. Without the time tags the moved epochs
// are written on whole seconds, and only those differ.
TEST_P(RinexRoundTrip, ValuesAndIndicatorsAsTheFileHasThem) {
    const RoundTripCase c = GetParam();
    GnssTestDb db;
    const int32_t rec = ImportRecordset(db, gnsstest::TestData(c.obs), gnsstest::TestData(c.nav));
    RRnxWriterSettings settings = SettingsFor(3);
    settings.CAPhaseDoppler = true;  // L1 of C/A, as the file names it
    const std::string folder = db.File("out");
    const std::string obs = Export(db, rec, settings, folder);
    // summary: "epochs A B common C values V differences D"
    const auto counts = [](const std::string& text) {
        std::istringstream summary(text.substr(text.rfind("epochs")));
        std::string word;
        int a = 0, b = 0, common = 0, values = 0;
        summary >> word >> a >> b >> word >> common >> word >> values;
        return std::array<int, 4>{a, b, common, values};
    };
    const auto [obsCode, obsText] = RunDiff("rinex2_obs_diff.py", {gnsstest::TestData(c.obs), obs}, folder + "/obs.txt");
    EXPECT_EQ(obsCode, 0) << obsText;
    const auto n = counts(obsText);
    EXPECT_EQ(n[0], 120);
    EXPECT_EQ(n[1], 120);
    EXPECT_EQ(n[2], 120) << obsText;
    EXPECT_GT(n[3], 3000);  // four types of seven to ten satellites an epoch

    settings.ReceiverTimeTags = false;
    const std::string aligned = Export(db, rec, settings, db.File("aligned"));
    const auto [alignedCode, alignedText] =
        RunDiff("rinex2_obs_diff.py", {"--common", gnsstest::TestData(c.obs), aligned}, folder + "/aligned.txt");
    EXPECT_EQ(alignedCode, 0) << alignedText;
    EXPECT_EQ(counts(alignedText)[2], 120 - c.movedEpochs) << alignedText;
    const auto [navCode, navText] =
        RunDiff("rinex2_nav_diff.py", {gnsstest::TestData(c.nav), folder + "/BASE092a.05n"}, folder + "/nav.txt");
    EXPECT_EQ(navCode, 0) << navText;
    EXPECT_EQ(navText.find("matched 0 "), std::string::npos) << navText;
}

INSTANTIATE_TEST_SUITE_P(RinexExport, RinexRoundTrip,
                         ::testing::Values(RoundTripCase{"rinex/30400920.05o", "rinex/30400920.05n", 108},
                                           RoundTripCase{"rinex/07590920.05o", "rinex/07590920.05n", 101}));
