// The GLONASS header records of RINEX 3.02 and later: "GLONASS SLOT / FRQ #"
// and "GLONASS COD/PHS/BIS" as the writer formats them (against published
// files and convbin), the channels an export of a real RTCM 3 stream lists
// (against convbin on the same stream), kept through convbin and through our
// own reader, and the reader's use of the record where no ephemeris gives a
// satellite's channel, bad entries included.
#include "RinexTestText.h"
#include "utils/Text.h"
#include "RinexWriterTestSupport.h"
#include "gnss/models/Constants.h"

#include "core/Format.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "platform/Process.h"
#include "rawfiles/RtcmStreamReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;

namespace {

std::string RightTrimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The header lines of a label, right-trimmed.
std::vector<std::string> HeaderLines(const std::string& path, const std::string& label) {
    std::vector<std::string> out;
    for (const auto& l : Lines(path)) {
        if (l.find("END OF HEADER") != std::string::npos) break;
        if (l.size() > 60 && RightTrimmed(l.substr(60)) == label) out.push_back(RightTrimmed(l));
    }
    return out;
}

// A header line: 60 columns of content, then the label.
std::string Line(const std::string& content, const std::string& label) {
    std::string l = content;
    l.resize(60, ' ');
    return l + label;
}

// Channel of every GLONASS satellite the reader met, as the epochs give it
// to the wavelengths; a satellite seen with two channels fails the test.
std::map<std::string, int> ChannelsAsRead(GnssTestDb& db, const std::string& obs, std::vector<std::string>* log = nullptr,
                                          int* epochs = nullptr) {
    std::map<std::string, int> channels;
    TQVX_RinexReader r(obs, db.project.get(), db.param.get());
    r.ComputePositions = false;
    r.SetLogSink([log](const std::string& l) {
        if (log) log->push_back(l);
    });
    r.EpochObserver = [&](TQVX_CustomEpoch& e) {
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Glonass) continue;
            const int k = e.GlonassChannel(s);
            const std::string name = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.Sat));
            if (channels.count(name)) {
                EXPECT_EQ(channels[name], k) << name;
            }
            channels[name] = k;
            // the L1 carrier of the channel: 1602 MHz + k 0.5625 MHz (GLONASS ICD)
            EXPECT_NEAR(e.ItemWavelength(i, 2), gnss::kSpeedOfLight / (1602e6 + k * 0.5625e6), 1e-12) << name;
        }
    };
    r.Import();
    if (epochs) *epochs = r.EpochsWritten();
    return channels;
}

// The project of testglo.rtcm3 with a record set over its one file. The
// stream's own ephemerides date it to 2009-12-18 around 23:07 GPS time.
int32_t ImportTestglo(GnssTestDb& db) {
    RFileInfo info;
    info.FileName = gnsstest::TestData("rtcm3/testglo.rtcm3");
    info.ShortName = "testglo.rtcm3";
    info.Size = static_cast<int64_t>(fs::file_size(info.FileName));
    info.FileTime = gnss::models::GpsTimeToDateTime(EncodeGpsTime(2009, 12, 18, 23, 10, 0));
    TQVX_QRL_RTCM_StreamReader reader(info, db.project.get(), db.param.get());
    reader.Init();
    const int32_t fileId = reader.ImportFile();
    EXPECT_NE(fileId, 0);
    return MakeRecordset(db, fileId);
}

}  // namespace

// testglo.rtcm3 through the RTCM reader, exported as RINEX 3.03 and 3.04:
// the channels listed equal those convbin writes for the same stream; convbin
// reads our file and lists them again; our reader takes them from the header
// alone, and the file imported back with its navigation files and exported
// again lists them unchanged. Before 3.02 neither record is written.
TEST(RinexGlonassExport, TestgloChannelsEqualConvbinAndSurviveTheRoundTrip) {
    GnssTestDb db;
    const int32_t rec = ImportTestglo(db);
    const std::string dir = db.File("ref");
    fs::create_directories(dir);
    ASSERT_EQ(RunTool("convbin",
                      {"-r", "rtcm3", "-tr", "2009/12/18", "23:10:00", "-v", "3.03", "-o", "ref.obs",
                       gnsstest::TestData("rtcm3/testglo.rtcm3")},
                      dir),
              0);
    const std::vector<std::string> reference = HeaderLines(dir + "/ref.obs", "GLONASS SLOT / FRQ #");
    ASSERT_EQ(reference.size(), 1u);
    ASSERT_EQ(reference[0].substr(0, 3), "  6");

    for (const int version : {8, 9}) {
        SCOPED_TRACE(version);
        const std::string folder = db.File("out" + std::to_string(version));
        const std::string out = Export(db, rec, SettingsFor(version), folder);
        ASSERT_TRUE(fs::exists(out));
        EXPECT_EQ(HeaderLines(out, "GLONASS SLOT / FRQ #"), reference);
        // none of the stream's messages gives the biases: all four codes the file lists, unknown
        const std::vector<std::string> biases = HeaderLines(out, "GLONASS COD/PHS/BIS");
        ASSERT_EQ(biases.size(), 1u);
        for (size_t field = 0; field < 4 && 14 + 13 * field <= 60; ++field) {
            const std::string value = biases[0].substr(5 + 13 * field, 8);
            const std::string code = text::Trim(biases[0].substr(1 + 13 * field, 3));
            if (code.empty()) break;
            EXPECT_TRUE(code == "C1C" || code == "C1P" || code == "C2C" || code == "C2P") << code;
            EXPECT_EQ(value, std::string(8, ' ')) << code;
        }

        // convbin reads the observation file alone, its channels from our header
        ASSERT_EQ(RunTool("convbin", {"-r", "rinex", "-v", "3.03", "-od", "-os", "-o", "cv.obs", out}, folder), 0);
        EXPECT_EQ(HeaderLines(folder + "/cv.obs", "GLONASS SLOT / FRQ #"), reference);
        int epochs = 0;
        for (const auto& l : Lines(folder + "/cv.obs")) epochs += !l.empty() && l[0] == '>';
        EXPECT_EQ(epochs, 186);  // every epoch of the stream (convbin on the stream: 186)

        // rnx2rtkp positions every epoch from GPS and GLONASS together, near the
        // stream's 1005 point (rnx2rtkp -p 0 on convbin's RINEX of the stream: 4.2 to 5.3 m)
        std::vector<std::string> navigation;
        for (const auto& f : fs::directory_iterator(folder))
            if (f.path().extension() == ".05n" || f.path().extension() == ".05g") navigation.push_back(f.path().string());
        ASSERT_EQ(navigation.size(), 2u);
        ASSERT_EQ(
            RunTool("rnx2rtkp", {"-p", "0", "-sys", "G,R", "-e", "-o", "pos.txt", out, navigation[0], navigation[1]}, folder), 0);
        int positions = 0, withGlonass = 0;
        for (const auto& l : Lines(folder + "/pos.txt")) {
            if (l.empty() || l[0] == '%') continue;
            std::istringstream in(l);
            double week = 0, tow = 0, x = 0, y = 0, z = 0, q = 0, ns = 0;
            in >> week >> tow >> x >> y >> z >> q >> ns;
            ++positions;
            withGlonass += ns > 9;  // nine GPS satellites in the stream
            EXPECT_LT(std::hypot(x + 3869297.5138, y - 3436571.3345, z - 3717369.3757), 10.0) << l;
        }
        EXPECT_EQ(positions, 186);
        EXPECT_GT(withGlonass, 150);

        // our reader without navigation: the header's channels reach every GLONASS slot
        GnssTestDb fresh;
        const auto channels = ChannelsAsRead(fresh, out);
        std::string listed = "  6";
        for (const auto& [name, k] : channels) listed += WideFormatDot(" %s %2d", name, k);
        EXPECT_EQ(Line(listed, "GLONASS SLOT / FRQ #"), reference[0]);
    }

    // back into a project with the navigation files the export wrote, and out again
    const std::string folder = db.File("out9");
    std::string navigation;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().extension() == ".05g") navigation = f.path().string();
    ASSERT_FALSE(navigation.empty());
    std::string obs;
    for (const auto& f : fs::directory_iterator(folder))
        if (f.path().extension() == ".05o") obs = f.path().string();
    ASSERT_FALSE(obs.empty());
    GnssTestDb again;
    const int32_t rec2 = ImportRecordset(again, obs, navigation);
    const std::string out2 = Export(again, rec2, SettingsFor(9), again.File("out"));
    EXPECT_EQ(HeaderLines(out2, "GLONASS SLOT / FRQ #"), reference);

    // 3.01 knows neither record
    const std::string out301 = Export(db, rec, SettingsFor(6), db.File("out6"));
    EXPECT_TRUE(HeaderLines(out301, "GLONASS SLOT / FRQ #").empty());
    EXPECT_TRUE(HeaderLines(out301, "GLONASS COD/PHS/BIS").empty());
}

// The record of real files as the reader meets it: the published eight
// satellites of P433 (RINEX 3.03) and the closed-up "R11 -5R19 +3" of
// demo3.10o (RINEX 3.01); an entry that is no slot and channel (a bad slot,
// a channel out of -7..24, another system, a satellite without channel) is
// logged and skipped, the rest of the record and every epoch kept.
TEST(RinexGlonassReader, ChannelsFromTheHeaderWhereNoEphemerisGivesThem) {
    {
        GnssTestDb db;
        const std::string dir = db.File("plain");
        fs::create_directories(dir);
        fs::copy_file(gnsstest::TestData("rinex/P43300USA_R_20190012056_17M_15S_MO.crx"),
                      dir + "/P43300USA_R_20190012056_17M_15S_MO.crx");
        ASSERT_EQ(RunTool(std::string(MZ_TOOL_DIR) + "/crx2rnx", {"P43300USA_R_20190012056_17M_15S_MO.crx"}, dir), 0);
        const auto channels = ChannelsAsRead(db, dir + "/P43300USA_R_20190012056_17M_15S_MO.rnx");
        // the file's header: R01 1, R02 -4, R08 6, R10 -7, R11 0, R12 -1, R17 4, R18 -3
        const std::map<std::string, int> published{{"R01", 1}, {"R02", -4}, {"R08", 6}, {"R10", -7},
                                                   {"R11", 0}, {"R12", -1}, {"R17", 4}, {"R18", -3}};
        ASSERT_FALSE(channels.empty());
        for (const auto& [name, k] : channels) {
            ASSERT_TRUE(published.count(name)) << name;
            EXPECT_EQ(k, published.at(name)) << name;
        }
    }
    const std::string demo = rinextest::ReadText(gnsstest::TestData("rinex/demo3.10o"));
    int demoEpochs = 0;
    {
        GnssTestDb db;
        const auto channels = ChannelsAsRead(db, gnsstest::TestData("rinex/demo3.10o"), nullptr, &demoEpochs);
        // the file's header: R11 -5, R19 +3, R23 -6
        const std::map<std::string, int> published{{"R11", -5}, {"R19", 3}, {"R23", -6}};
        EXPECT_EQ(channels, published);
    }
    {
        GnssTestDb db;
        std::string text = demo;
        std::string bad = "  5 R11 -5 Rx9  3 R19 99 R23 -6 G05  1 R02 R08  4";
        bad.resize(60, ' ');
        rinextest::Replace(text, Line("  3 R11 -5R19 +3R23 -6", "GLONASS SLOT / FRQ #"), bad + "GLONASS SLOT / FRQ #");
        const std::string path = db.File("bad.10o");
        std::ofstream(path, std::ios::binary) << text;
        std::vector<std::string> log;
        int epochs = 0;
        const auto channels = ChannelsAsRead(db, path, &log, &epochs);
        EXPECT_GT(demoEpochs, 0);
        EXPECT_EQ(epochs, demoEpochs);
        EXPECT_EQ(channels.at("R11"), -5);
        EXPECT_EQ(channels.at("R23"), -6);
        EXPECT_EQ(channels.at("R19"), 0);  // no channel known: the slot's default
        std::string all;
        for (const auto& l : log) all += l + "\n";
        for (const char* bad : {"'Rx9'", "'R19 99'", "'G05'", "'R02'", "5 satellites announced, 3 listed"})
            EXPECT_NE(all.find(bad), std::string::npos) << bad << "\n" << all;
    }
}

namespace {

// The band-1 phase fields of an observation file as printed (F14.3), by
// epoch (seconds of the day in 0.1 us, as text) and satellite ("R01"): of
// RINEX 2 its L1 column, of RINEX 3 the L1 column of any tracking that has one.
using PhaseFields = std::map<std::pair<std::string, std::string>, std::string>;

// "hh mm ss.sssssss" of an epoch line, either version's spacing.
std::string EpochKey(const std::string& hhmmss) {
    std::istringstream in(hhmmss);
    int h = 0, m = 0;
    double s = 0;
    in >> h >> m >> s;
    return std::to_string(std::llround(((h * 60 + m) * 60 + s) * 1e7));
}

std::string Field(const std::string& line, size_t start) {
    return line.size() > start ? text::Trim(line.substr(start, 14)) : std::string();
}

PhaseFields Rinex2Phases(const std::string& path) {
    const std::vector<std::string> lines = Lines(path);
    std::vector<std::string> types;
    size_t i = 0;
    for (; i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos; ++i)
        if (lines[i].find("# / TYPES OF OBSERV") != std::string::npos)
            for (std::istringstream in(lines[i].substr(6, 54)); !in.eof();)
                if (std::string t; in >> t) types.push_back(t);
    const auto l1 = static_cast<size_t>(std::find(types.begin(), types.end(), "L1") - types.begin());
    EXPECT_LT(l1, types.size());
    const size_t perSat = (types.size() + 4) / 5;
    PhaseFields out;
    for (++i; i < lines.size();) {
        const std::string epoch = lines[i];
        const int count = std::stoi(epoch.substr(29, 3));
        std::vector<std::string> sats;
        for (size_t c = 0; static_cast<int>(sats.size()) < count; c += 3) {
            if (c == 36) c = 0, ++i;
            sats.push_back(lines[i].substr(32 + c, 3));
        }
        ++i;
        const std::string time = EpochKey(epoch.substr(10, 16));
        for (std::string sat : sats) {
            if (sat[1] == ' ') sat[1] = '0';
            const std::string& line = lines.at(i + l1 / 5);
            if (const std::string v = Field(line, (l1 % 5) * 16); !v.empty()) out[{time, sat}] = v;
            i += perSat;
        }
    }
    return out;
}

PhaseFields Rinex3Phases(const std::string& path) {
    const std::vector<std::string> lines = Lines(path);
    std::map<char, std::vector<std::string>> types;
    size_t i = 0;
    char system = ' ';
    for (; i < lines.size() && lines[i].find("END OF HEADER") == std::string::npos; ++i)
        if (lines[i].find("SYS / # / OBS TYPES") != std::string::npos) {
            if (lines[i][0] != ' ') system = lines[i][0];
            for (std::istringstream in(lines[i].substr(7, 53)); !in.eof();)
                if (std::string t; in >> t) types[system].push_back(t);
        }
    PhaseFields out;
    std::string time;
    for (++i; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty()) continue;
        if (l[0] == '>') {
            time = EpochKey(l.substr(13, 16));
            continue;
        }
        const std::vector<std::string>& t = types[l[0]];
        for (size_t k = 0; k < t.size(); ++k)
            if (t[k].rfind("L1", 0) == 0)
                if (const std::string v = Field(l, 3 + 16 * k); !v.empty()) out[{time, l.substr(0, 3)}] = v;
    }
    return out;
}

}  // namespace

// A RINEX 2.11 file names no GLONASS channels: its GLONASS phases are held
// in metres by the channel of the navigation imported before them, or by a
// stand-in where none is imported yet. Either way they come back in the work
// file (RINEX 3.04) as the very cycles read, every epoch from the first, and
// the other systems' with them (ESBC00DNK's hour as convbin wrote it,
// testdata README; the writer keeps GLONASS while an ephemeris is current).
TEST(RinexGlonassReader, Rinex211PhasesComeBackInTheCyclesRead) {
    const struct {
        const char* what;
        bool navigationFirst;
    } cases[] = {{"navigation imported before the observations", true}, {"navigation imported after the observations", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GnssTestDb db;
        const std::string dir = db.File("in");
        fs::create_directories(dir);
        fs::copy_file(gnsstest::TestData("rinex/esbc_base_211.obs.gz"), dir + "/esbc_base_211.obs.gz");
        ASSERT_EQ(RunTool("gzip", {"-d", "esbc_base_211.obs.gz"}, dir), 0);
        const std::string obs = dir + "/esbc_base_211.obs", nav = gnsstest::TestData("rinex/esbc_nav_hour.rnx");
        const int32_t rec = ImportRecordset(db, obs, c.navigationFirst ? nav : std::string());
        if (!c.navigationFirst) {
            TQVX_RinexNavReader n(nav, db.project.get());
            n.Import();
        }
        const std::string out = Export(db, rec, SettingsFor(9), db.File("out"));
        ASSERT_TRUE(fs::exists(out));
        const PhaseFields read = Rinex2Phases(obs), written = Rinex3Phases(out);
        std::map<char, int> compared;
        for (const auto& [key, cycles] : written) {
            const auto it = read.find(key);
            ASSERT_NE(it, read.end()) << key.first << " " << key.second;
            EXPECT_EQ(cycles, it->second) << key.first << " " << key.second;
            ++compared[key.second[0]];
        }
        // every GLONASS phase of the first epoch (R19 has a code alone)
        for (const char* sat : {"R01", "R02", "R08", "R09", "R10", "R11", "R12", "R17", "R18"})
            EXPECT_EQ(written.count({EpochKey("00 00 0"), sat}), 1u) << sat;
        // the comparison is not an empty one: the writer keeps 1049 GLONASS phases of the hour
        EXPECT_GT(compared['R'], 1000);
        EXPECT_GT(compared['G'], 1000);
    }
}
