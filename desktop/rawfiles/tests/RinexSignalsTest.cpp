// Every signal of today's RINEX 3 files reaches the slots: two real station
// files (a whole IGS day and a short compact file) against what RTKLIB's
// convbin reads from them, satellite by satellite and epoch by epoch; the
// tracking attributes of a band fill it in their order; satellites beyond
// the numbering are counted and logged.
#include "rawfiles/RinexReader.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "gnss/TimeScales.h"
#include "platform/Process.h"
#include "platform/ShellFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// The slot bands of a file's codes: system letter, band 1..6 and the
// RINEX 3 codes (frequency and attribute) that carry it in these files.
struct BandSignals {
    char system;
    int band;
    std::vector<std::string> codes;
};

const BandSignals kBands[] = {
    {'G', 1, {"1C"}}, {'G', 2, {"1W"}}, {'G', 3, {"2L"}}, {'G', 4, {"2W"}}, {'G', 5, {"5Q"}}, {'R', 1, {"1C"}}, {'R', 3, {"2C"}},
    {'R', 4, {"2P"}}, {'R', 5, {"3Q"}}, {'E', 1, {"1C"}}, {'E', 2, {"8Q"}}, {'E', 3, {"6C"}}, {'E', 4, {"7Q"}}, {'E', 5, {"5Q"}},
    {'S', 1, {"1C"}}, {'S', 5, {"5I"}}, {'C', 1, {"2I"}}, {'C', 3, {"6I"}}, {'C', 4, {"7I"}},
};

// (system letter, band) -> satellite text -> code in metres, or NaN for a
// band seen by its phase only.
using EpochBands = std::map<std::pair<char, int>, std::map<std::string, double>>;

struct Observed {
    std::vector<gnss::models::GpsTime> times;
    std::vector<EpochBands> epochs;
    std::map<char, int64_t> satelliteEpochs;         // per system letter
    std::map<std::string, int64_t> beyondNumbering;  // BeiDou beyond C63, per satellite
};

// convbin's RINEX 3.04 of the plain file: what each satellite carries in each band.
Observed ReadConvbin(const fs::path& file) {
    Observed out;
    std::map<char, std::vector<std::string>> types;
    bool body = false;
    char lastSystem = 0;
    for (const auto& line : gnsstest::ReadLines(file.string())) {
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
            out.times.push_back(EncodeGpsTime(std::stoi(line.substr(2, 4)), std::stoi(line.substr(7, 2)),
                                              std::stoi(line.substr(10, 2)), std::stoi(line.substr(13, 2)),
                                              std::stoi(line.substr(16, 2)), std::stod(line.substr(18, 11))));
            out.epochs.emplace_back();
            continue;
        }
        const char system = line[0];
        const std::string sat = line.substr(0, 3);
        const auto& list = types[system];
        ++out.satelliteEpochs[system];
        if (system == 'C' && std::stoi(sat.substr(1)) > 63) ++out.beyondNumbering[sat];
        for (const BandSignals& b : kBands) {
            if (b.system != system) continue;
            double code = std::nan("");
            bool any = false;
            for (const auto& signal : b.codes)
                for (size_t k = 0; k < list.size(); ++k) {
                    if (list[k].substr(1) != signal || (list[k][0] != 'C' && list[k][0] != 'L')) continue;
                    const size_t at = 3 + 16 * k;
                    const std::string f = line.size() > at ? line.substr(at, 14) : "";
                    if (f.find_first_not_of(' ') == std::string::npos) continue;
                    any = true;
                    if (list[k][0] == 'C') code = std::stod(f);
                }
            if (any) out.epochs.back()[{system, b.band}][sat] = code;
        }
    }
    return out;
}

// The same from the project: the bands whose code or phase a slot holds.
Observed ReadStored(GnssTestDb& db, int32_t fileId) {
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.SetRecordset(db.project->OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                                  "e.EpochID = s.EpochID WHERE e.FileID = ? ORDER BY e.GPSTime, s.SatNum",
                                                  {fileId}),
                   true);
    Observed out;
    while (!e.Read()) {
        out.times.push_back(e.GPSTime);
        out.epochs.emplace_back();
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            const std::string sat = gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.Sat));
            const char system = sat[0];
            ++out.satelliteEpochs[system];
            for (int band = 1; band <= 6; ++band) {
                const int code = gnss::models::ObsSlotIndex(band, 1), phase = gnss::models::ObsSlotIndex(band, 2);
                const bool hasCode = (s.Present >> code) & 1u, hasPhase = (s.Present >> phase) & 1u;
                if (hasCode || hasPhase)
                    out.epochs.back()[{system, band}][sat] = hasCode ? s.Items[code - 1].value : std::nan("");
            }
        }
    }
    return out;
}

void Run(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
    int code = -1;
    ASSERT_TRUE(platform::RunAndWait(program, args, platform::SW_HIDE, 120000, dir.string(), &code)) << program;
    ASSERT_EQ(code, 0) << program;
}

struct StationDay {
    std::unique_ptr<GnssTestDb> db;
    Observed reference, stored;
    std::vector<std::string> log;
    int32_t fileId = 0;
};

// Imports a compact (possibly gzipped) file once, positions off, and has
// convbin read its plain form.
StationDay Load(const std::string& testFile) {
    StationDay d;
    d.db = std::make_unique<GnssTestDb>();
    const fs::path dir = d.db->File("plain");
    fs::create_directories(dir);
    const std::string source = gnsstest::TestData(testFile);
    fs::path crx = dir / fs::path(source).filename();
    fs::copy_file(source, crx);
    if (crx.extension() == ".gz") {
        Run("gzip", {"-d", crx.filename().string()}, dir);
        crx.replace_extension();
    }
    Run(std::string(MZ_TOOL_DIR) + "/crx2rnx", {crx.filename().string()}, dir);
    const fs::path plain = fs::path(crx).replace_extension(".rnx");
    Run("convbin", {"-r", "rinex", "-od", "-os", "-o", "cv.obs", plain.filename().string()}, dir);
    d.reference = ReadConvbin(dir / "cv.obs");

    TQVX_RinexReader r(source, d.db->project.get(), d.db->param.get());
    r.ComputePositions = false;
    r.SetLogSink([&](const std::string& l) { d.log.push_back(l); });
    if (fs::path(source).extension() == ".gz")
        ReadCompressedFile(r, source);
    else
        ReadHatanaka(r, source);
    d.fileId = r.FileID();
    d.stored = ReadStored(*d.db, d.fileId);
    return d;
}

class StationFiles : public ::testing::TestWithParam<const char*> {
protected:
    static std::map<std::string, StationDay>& Days() {
        static std::map<std::string, StationDay> days;
        return days;
    }
    // each file is read once for the whole test binary
    static const StationDay& Day(const std::string& file) {
        auto& days = Days();
        auto it = days.find(file);
        if (it == days.end()) it = days.emplace(file, Load(file)).first;
        return it->second;
    }
    static void TearDownTestSuite() { Days().clear(); }
};

}  // namespace

// Epoch by epoch, every satellite of every band the slots hold, with its
// code to 1 mm (the others to the 1 cm the slot keeps them in); BeiDou C31
// and up (every BeiDou-3 MEO of CEBR's day) included.
TEST_P(StationFiles, EveryBandAsConvbinReadsIt) {
    const StationDay& d = Day(GetParam());
    ASSERT_EQ(d.stored.times, d.reference.times);
    // BeiDou numbers beyond C63 have no satellite number in a project
    auto kept = [](const std::string& sat) { return sat[0] != 'C' || std::stoi(sat.substr(1)) <= 63; };
    std::map<std::pair<char, int>, int64_t> expectedCounts, storedCounts;
    for (size_t i = 0; i < d.stored.epochs.size(); ++i) {
        for (const BandSignals& b : kBands) {
            const std::pair<char, int> key{b.system, b.band};
            std::map<std::string, double> want;
            if (auto it = d.reference.epochs[i].find(key); it != d.reference.epochs[i].end())
                for (const auto& [sat, code] : it->second)
                    if (kept(sat)) want[sat] = code;
            std::map<std::string, double> got;
            if (auto it = d.stored.epochs[i].find(key); it != d.stored.epochs[i].end()) got = it->second;
            expectedCounts[key] += static_cast<int64_t>(want.size());
            storedCounts[key] += static_cast<int64_t>(got.size());
            ASSERT_EQ(got.size(), want.size()) << "epoch " << i << " " << b.system << " band " << b.band;
            for (const auto& [sat, code] : want) {
                const auto g = got.find(sat);
                ASSERT_NE(g, got.end()) << "epoch " << i << " " << sat << " band " << b.band;
                if (std::isnan(code))
                    EXPECT_TRUE(std::isnan(g->second)) << sat;
                else  // a slot keeps its other codes to the centimetre beside its first
                    EXPECT_NEAR(g->second, code, b.band == 1 ? 0.001 : 0.0051)
                        << "epoch " << i << " " << sat << " band " << b.band;
            }
        }
    }
    EXPECT_EQ(storedCounts, expectedCounts);
    for (const auto& [key, n] : expectedCounts)
        std::printf("%c band %d: %lld satellite-epochs\n", key.first, key.second, static_cast<long long>(n));
}

// The satellite-epochs per system equal convbin's; BeiDou beyond C63 would
// be counted in one log line with convbin's count of them.
TEST_P(StationFiles, SatelliteEpochsPerSystem) {
    const StationDay& d = Day(GetParam());
    int64_t beyond = 0;
    for (const auto& [sat, n] : d.reference.beyondNumbering) beyond += n;
    const std::string first = beyond ? d.reference.beyondNumbering.begin()->first : "";
    const std::string last = beyond ? d.reference.beyondNumbering.rbegin()->first : "";
    for (const char system : {'G', 'R', 'E', 'S', 'J', 'C'}) {
        SCOPED_TRACE(system);
        const auto ref = d.reference.satelliteEpochs.find(system);
        const int64_t want = (ref == d.reference.satelliteEpochs.end() ? 0 : ref->second) - (system == 'C' ? beyond : 0);
        const auto got = d.stored.satelliteEpochs.find(system);
        EXPECT_EQ(got == d.stored.satelliteEpochs.end() ? 0 : got->second, want);
    }
    std::vector<std::string> skipped;
    for (const auto& l : d.log)
        if (l.find("satellite-epochs skipped") != std::string::npos) skipped.push_back(l);
    if (beyond == 0) {
        EXPECT_TRUE(skipped.empty());
        return;
    }
    ASSERT_EQ(skipped.size(), 1u);
    const std::string range = first == last ? first : first + " to " + last;
    char count[32];
    std::snprintf(count, sizeof count, "%lld", static_cast<long long>(beyond));
    std::string grouped = count;
    for (int at = static_cast<int>(grouped.size()) - 3; at > 0; at -= 3) grouped.insert(static_cast<size_t>(at), ",");
    // the log line begins with the time and the file name
    const std::string want = ": BeiDou " + range + ": " + grouped + " satellite-epochs skipped";
    EXPECT_TRUE(skipped[0].size() > want.size() && skipped[0].compare(skipped[0].size() - want.size(), want.size(), want) == 0)
        << skipped[0];
}

INSTANTIATE_TEST_SUITE_P(RinexSignals, StationFiles,
                         ::testing::Values("rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz",
                                           "rinex/P43300USA_R_20190012056_17M_15S_MO.crx"));

// --- tracking attributes, small files ---------------------------------------------

namespace {

std::string Pad(std::string s, size_t n = 60) {
    s.resize(n, ' ');
    return s;
}

std::string Field(double v) {
    if (v == 0) return std::string(16, ' ');
    char b[32];
    std::snprintf(b, sizeof b, "%14.3f  ", v);
    return b;
}

// One RINEX 3.03 epoch: the header's type lines and the satellite lines.
std::string Rinex3(const std::vector<std::string>& types, const std::vector<std::string>& sats) {
    std::string t = Pad("     3.03           OBSERVATION DATA    M") + "RINEX VERSION / TYPE\n";
    for (const auto& l : types) t += Pad(l) + "SYS / # / OBS TYPES\n";
    t += Pad("  2019     1     1     0     0    0.0000000     GPS") + "TIME OF FIRST OBS\n";
    t += Pad("") + "END OF HEADER\n";
    char b[64];
    std::snprintf(b, sizeof b, "> 2019 01 01 00 00  0.0000000  0%3d", static_cast<int>(sats.size()));
    t += std::string(b) + "\n";
    for (const auto& s : sats) t += s + "\n";
    return t;
}

struct Imported {
    std::vector<ObsSlotRecord> satellites;
    std::vector<std::string> log;
    uint32_t galileoItems = 0;
    std::set<std::string> fileSatellites;  // the file header's
};

Imported Import(const std::string& text) {
    GnssTestDb db;
    const std::string path = db.File("t.19o");
    std::ofstream(path, std::ios::binary) << text;
    Imported out;
    TQVX_RinexReader r(path, db.project.get(), db.param.get());
    r.ComputePositions = false;
    r.SetLogSink([&](const std::string& l) { out.log.push_back(l); });
    r.Import();
    TQVX_Epoch e(db.project.get(), db.param.get(), true);
    e.SetRecordset(db.project->OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON "
                                                  "e.EpochID = s.EpochID WHERE e.FileID = ? ORDER BY s.SatNum",
                                                  {r.FileID()}),
                   true);
    while (!e.Read())
        for (int i = 0; i < e.SlotCount(); ++i) out.satellites.push_back(e.Slot(i));
    TQVX_FileHeader h(db.project.get(), db.param.get());
    if (h.LoadByFileID(r.FileID())) {
        out.galileoItems = h.SatObs[3];
        for (int sat = 1; sat < 256; ++sat)
            if (h.Sats.test(static_cast<size_t>(sat)))
                out.fileSatellites.insert(gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)));
    }
    return out;
}

bool Has(const ObsSlotRecord& s, int item) { return (s.Present >> item) & 1u; }

}  // namespace

// Galileo's pilot codes (C1C C5Q C7Q) and the combined ones (C1X C5X C7X)
// of the same values give the same slot: E1 in band 1, E5b in 4, E5a in 5.
TEST(RinexSignals, GalileoPilotAndCombinedCodesGiveTheSameItems) {
    const std::string sat = "E11" + Field(23000000.0) + Field(120865000.0) + Field(47.0) + Field(23000001.0) + Field(90255000.0) +
                            Field(44.0) + Field(23000002.0) + Field(92620000.0) + Field(45.0);
    const Imported pilot = Import(Rinex3({"E    9 C1C L1C S1C C5Q L5Q S5Q C7Q L7Q S7Q"}, {sat}));
    const Imported combined = Import(Rinex3({"E    9 C1X L1X S1X C5X L5X S5X C7X L7X S7X"}, {sat}));
    ASSERT_EQ(pilot.satellites.size(), 1u);
    ASSERT_EQ(combined.satellites.size(), 1u);
    const ObsSlotRecord& a = pilot.satellites[0];
    const ObsSlotRecord& b = combined.satellites[0];
    // copies: the slot record is packed
    EXPECT_EQ(uint32_t{a.Present}, uint32_t{b.Present});
    for (int item : {1, 2, 10, 11, 13, 14}) EXPECT_TRUE(Has(a, item)) << item;
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(double{a.Items[i].value}, double{b.Items[i].value}) << i + 1;
        EXPECT_EQ(a.Items[i].quality, b.Items[i].quality) << i + 1;
    }
    EXPECT_NEAR(a.Items[0].value, 23000000.0, 1e-6);
    EXPECT_EQ(a.Items[0].quality, 47);
    EXPECT_EQ(a.Items[12].quality, 44);  // S5Q: the strength of band 5
    EXPECT_EQ(pilot.galileoItems, combined.galileoItems);
    EXPECT_TRUE(pilot.log.empty());
}

// One signal a band, chosen per satellite: the best attribute that holds a
// code or phase, its strength with it; a lower one fills the band only where
// the better one is blank.
TEST(RinexSignals, OneAttributeABandPerSatellite) {
    const std::vector<std::string> types = {"G    9 C1C S1C C2W S2W C2L S2L C2X S2X C5Q", "E    6 C1X S1X C1C S1C C5I C5Q"};
    const std::string both = "G01" + Field(21000000.0) + Field(45.0) + Field(21000005.0) + Field(30.0) + Field(21000006.0) +
                             Field(40.0) + Field(21000007.0) + Field(41.0) + Field(21000008.0);
    // no P code on L2: the L2C pilot fills band 3, the combined is not used
    const std::string civil = "G02" + Field(22000000.0) + Field(46.0) + Field(0) + Field(0) + Field(22000006.0) + Field(42.0) +
                              Field(22000007.0) + Field(43.0) + Field(22000008.0);
    // only the combined L2C: it fills band 3; a strength without its code is not taken
    const std::string combined =
        "G03" + Field(23000000.0) + Field(47.0) + Field(0) + Field(33.0) + Field(0) + Field(0) + Field(23000007.0) + Field(44.0);
    // Galileo C1C is better than C1X; C5Q better than C5I
    const std::string galileo =
        "E01" + Field(24000001.0) + Field(40.0) + Field(24000000.0) + Field(48.0) + Field(24000003.0) + Field(24000004.0);
    const Imported r = Import(Rinex3(types, {both, civil, combined, galileo}));
    ASSERT_EQ(r.satellites.size(), 4u);
    const ObsSlotRecord& g1 = r.satellites[0];
    EXPECT_NEAR(g1.Items[9].value, 21000005.0, 0.006);  // C2W in band 4
    EXPECT_EQ(g1.Items[9].quality, 30);
    EXPECT_NEAR(g1.Items[6].value, 21000006.0, 0.006);  // C2L in band 3, not C2X
    EXPECT_EQ(g1.Items[6].quality, 40);
    EXPECT_NEAR(g1.Items[12].value, 21000008.0, 0.006);  // C5Q in band 5
    const ObsSlotRecord& g2 = r.satellites[1];
    EXPECT_FALSE(Has(g2, 10));
    EXPECT_NEAR(g2.Items[6].value, 22000006.0, 0.006);
    EXPECT_EQ(g2.Items[6].quality, 42);
    const ObsSlotRecord& g3 = r.satellites[2];
    EXPECT_FALSE(Has(g3, 10));
    EXPECT_EQ(g3.Items[9].quality, 0);  // S2W alone: band 4 stays empty
    EXPECT_NEAR(g3.Items[6].value, 23000007.0, 0.006);
    EXPECT_EQ(g3.Items[6].quality, 44);
    const ObsSlotRecord& e1 = r.satellites[3];
    EXPECT_NEAR(e1.Items[0].value, 24000000.0, 1e-6);
    EXPECT_EQ(e1.Items[0].quality, 48);
    EXPECT_NEAR(e1.Items[12].value, 24000004.0, 0.006);
}

// Satellites the project cannot keep leave the rest of the epoch: numbers
// beyond the numbering, systems without observation types in the header,
// letters of no system; each is counted in one line at the end.
TEST(RinexSignals, SatellitesNotKeptAreCountedNotFatal) {
    const std::vector<std::string> types = {"G    1 C1C", "C    1 C2I", "S    1 C1C"};
    const Imported r = Import(Rinex3(
        types, {"G05" + Field(21000000.0), "C45" + Field(38000000.0), "C64" + Field(38000001.0), "R07" + Field(19000000.0),
                "X01" + Field(20000000.0), "S48" + Field(38000002.0), "C12" + Field(38000003.0), "C70" + Field(38000004.0)}));
    std::set<std::string> sats;
    for (const auto& s : r.satellites) sats.insert(gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.Sat)));
    // SBAS S48 (PRN 148) and BeiDou C45 have satellite numbers
    EXPECT_EQ(sats, (std::set<std::string>{"G05", "C12", "C45", "S48"}));
    std::vector<std::string> lines;
    for (const auto& l : r.log)
        if (l.find("skipped") != std::string::npos) lines.push_back(l.substr(l.find(": ", l.find(": ") + 2) + 2));
    EXPECT_EQ(lines, (std::vector<std::string>{"Satellites of unknown systems: 1 satellite-epochs skipped",
                                               "GLONASS R07: 1 satellite-epochs skipped",
                                               "BeiDou C64 to C70: 2 satellite-epochs skipped"}));
}

// The epochs of a file are mapped into slots by two threads (a GLONASS
// satellite's by the one that has the navigation): the satellites not kept
// are counted over every epoch, and the file's satellites and items are
// those of all of them, whichever mapped it.
TEST(RinexSignals, SatellitesNotKeptAreCountedOverEveryEpoch) {
    const std::vector<std::string> types = {"G    1 C1C", "R    1 C1C", "C    1 C2I"};
    const std::vector<std::vector<std::string>> epochs = {
        {"G05" + Field(21000000.0), "C64" + Field(38000001.0)},
        {"R01" + Field(19000000.0), "G05" + Field(21000010.0), "C65" + Field(38000002.0)},
        {"G05" + Field(21000020.0), "C12" + Field(38000003.0), "C70" + Field(38000004.0), "X01" + Field(20000000.0)},
        {"G07" + Field(22000000.0)},
    };
    std::string text = Rinex3(types, epochs[0]);
    for (size_t k = 1; k < epochs.size(); ++k) {
        char b[64];
        std::snprintf(b, sizeof b, "> 2019 01 01 00 00 %2d.0000000  0%3d", static_cast<int>(k),
                      static_cast<int>(epochs[k].size()));
        text += std::string(b) + "\n";
        for (const auto& sat : epochs[k]) text += sat + "\n";
    }
    const Imported r = Import(text);
    std::multiset<std::string> sats;
    for (const auto& slot : r.satellites)
        sats.insert(gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(slot.Sat)));
    EXPECT_EQ(sats, (std::multiset<std::string>{"C12", "G05", "G05", "G05", "G07", "R01"}));
    EXPECT_EQ(r.fileSatellites, (std::set<std::string>{"C12", "G05", "G07", "R01"}));
    std::vector<std::string> lines;
    for (const auto& l : r.log)
        if (l.find("skipped") != std::string::npos) lines.push_back(l.substr(l.find(": ", l.find(": ") + 2) + 2));
    EXPECT_EQ(lines, (std::vector<std::string>{"Satellites of unknown systems: 1 satellite-epochs skipped",
                                               "BeiDou C64 to C70: 3 satellite-epochs skipped"}));
}

// Every code of the writer's table reads back into the item it is written
// from, and as the best of its band's attributes or one of them.
TEST(RinexSignals, ReaderKeepsEveryCodeTheWriterWrites) {
    int checked = 0;
    for (int v = 5; v <= 9; ++v)
        for (int system = 1; system <= 8; ++system)
            for (int code = 43; code <= gnss::models::kRinexObsCodeCount; ++code) {
                const int item = Rinex3Item(v, system, code);
                if (item == 0) continue;
                const Rinex3Signal s = Rinex3ReadSignal(v, system, gnss::models::RinexObsCode(code));
                EXPECT_EQ(s.item, item) << v << " " << system << " " << gnss::models::RinexObsCode(code);
                EXPECT_EQ(s.band, gnss::models::ItemBand(item));
                ++checked;
            }
    EXPECT_GT(checked, 300);
    EXPECT_EQ(Rinex3ReadSignal(8, 2, "C3Q").item, 13);  // GLONASS G3 pilot, after the first 232 codes
    EXPECT_EQ(Rinex3ReadSignal(5, 2, "C3Q").item, 0);   // 3.00 has no G3
    EXPECT_EQ(Rinex3ReadSignal(8, 1, "C7Q").item, 0);
}
