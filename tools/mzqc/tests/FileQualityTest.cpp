// The data quality of real files: the IGS station days ESBC and CEBR
// against an independent computation of the multipath in numpy
// (multipath_reference.py, run here on the same files), a copy of the 0759 file with phase jumps put in on purpose,
// the same file through a project's record set, and the console program.
#include "rawfiles/FileQuality.h"
#include "gnss/quality/QualityOfFiles.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RtcmStreamReader.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "mztest/SharedTestdata.h"
#include "gnss/quality/DataQualityText.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace qvx;
using namespace gnss::quality;
namespace fs = std::filesystem;

namespace {

// Runs a command line through the shell in a folder; a minute and more of
// deadline, as the machine may be loaded.
int Shell(const std::string& command, const fs::path& dir) {
    int code = -1;
    platform::RunAndWait("/bin/sh", {"-c", command}, platform::SW_HIDE, 300000, dir.string(), &code);
    return code;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The script's RMS of one system's MP1, MP2 or MP5 and its count; NaN none.
std::pair<double, int64_t> ReferenceMp(const std::string& json, char system, int kind) {
    const size_t at = json.find(std::string("\"") + system + "\": {");
    if (at == std::string::npos) return {NAN, 0};
    const std::regex re(std::string("\"") + MultipathName(kind) + R"re(": \{\s*"rms": ([-0-9.e]+|null),\s*"n": (\d+))re");
    std::smatch m;
    const std::string rest = json.substr(at, json.find('}', json.find(MultipathName(2), at)) - at + 1);
    if (!std::regex_search(rest, m, re)) return {NAN, 0};
    return {m[1] == "null" ? NAN : std::stod(m[1]), std::stoll(m[2])};
}

// Adds whole cycles to L1 and L2 of a RINEX 2.10 file with the types
// L1 C1 L2 P2 (one line a satellite): each change from its epoch on.
struct Jump {
    std::string sat;
    int epoch;
    int n1, n2;
};

void WriteWithJumps(const fs::path& from, const fs::path& to, const std::vector<Jump>& jumps) {
    std::ifstream in(from);
    std::ofstream out(to);
    std::string line;
    bool body = false;
    int epoch = -1;
    std::vector<std::string> sats;
    size_t next = 0;
    while (std::getline(in, line)) {
        if (!body) {
            body = line.find("END OF HEADER") != std::string::npos;
            out << line << '\n';
            continue;
        }
        if (next >= sats.size()) {
            // an epoch line: the satellites from column 33, twelve a line;
            // an event (flag 2 to 5) is followed by that many header lines
            sats.clear();
            next = 0;
            const int count = std::stoi(line.substr(29, 3));
            if (line[28] >= '2' && line[28] <= '5') {
                out << line << '\n';
                for (int i = 0; i < count && std::getline(in, line); ++i) out << line << '\n';
                continue;
            }
            ++epoch;
            std::string list = line.substr(32);
            out << line << '\n';
            while (static_cast<int>(list.size() / 3) < count && std::getline(in, line)) {
                list += line.substr(32);
                out << line << '\n';
            }
            for (int i = 0; i < count; ++i) sats.push_back(list.substr(static_cast<size_t>(i) * 3, 3));
            continue;
        }
        const std::string sat = sats[next++];
        for (const Jump& j : jumps) {
            if (j.sat != sat || epoch < j.epoch) continue;
            for (const auto& [field, cycles] : {std::pair<size_t, int>{0, j.n1}, {2, j.n2}}) {
                if (cycles == 0) continue;
                const double v = std::stod(line.substr(field * 16, 14)) + cycles;
                char b[20];
                std::snprintf(b, sizeof b, "%14.3f", v);
                line.replace(field * 16, 14, b);
            }
        }
        out << line << '\n';
    }
}

// The epoch (to the second: the receiver's epochs drift by a millisecond
// or so against the whole seconds) and the satellite of a slip.
using SlipKey = std::tuple<int64_t, std::string>;

std::set<SlipKey> Slips(const QualityResult& r) {
    std::set<SlipKey> s;
    for (const auto& x : r.Slips)
        s.insert(
            {(x.Time + gnss::models::kTicksPerSecond / 2) / gnss::models::kTicksPerSecond, gnss::models::SatNumberToText(x.Sat)});
    return s;
}

}  // namespace

// Two station days without their navigation (no elevations: every
// observation counts) against multipath_reference.py, a computation of
// the combinations of its own on the plain file (gzip -d, crx2rnx): MP1,
// MP2 and MP5 of every system within 5 cm. ESBC 2020 day 177 has GPS,
// GLONASS (with G3), Galileo, SBAS (L1 and L5), QZSS and BeiDou (B1I, B2I,
// B3I of its GEO, IGSO and MEO satellites); CEBR 2018 day 200 GPS,
// GLONASS, Galileo and BeiDou; the mosaic-X5 base of 2024 (1 s, five
// minutes) GPS, GLONASS L1/L2 C/A, Galileo, QZSS and BeiDou, its E09
// dropping E5b for an epoch now and then (a gap of the arc, not a new one;
// so is ESBC's R11 dropping L2 P, which comes back 30 cycles off). The L5,
// E5a and G3 phases slip on their own
// (G32 at 14:15, R04 and R12 every few epochs): their slips split the MP5
// series. SBAS S23 (a GEO) has phases of 5 cm of geometry-free noise: which
// of its steps are slips is a matter of the rule, and its MP1, 1.5 m of
// code noise over the arcs each rule keeps, agrees within 20 cm.
TEST(FileQuality, StationDaysAgreeWithAnIndependentMultipath) {
    struct Day {
        const char* file;  // compact RINEX or plain RINEX, gzipped
        int epochs;
    } days[] = {{"ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz", 2880},
                {"rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz", 2880},
                {"mosaic-x5-pair-2024/base.obs.gz", 301}};
    for (const Day& day : days) {
        SCOPED_TRACE(day.file);
        GnssTestDb db;
        const fs::path dir = db.File("day");
        fs::create_directories(dir);
        const std::string file = fs::path(day.file).filename().string();
        const std::string name = file.substr(0, file.size() - 7);  // less ".crx.gz" or ".obs.gz"
        const bool compact = file.ends_with(".crx.gz");
        const std::string plain = name + (compact ? ".rnx" : ".obs");
        fs::copy_file(gnsstest::TestData(day.file), dir / file);
        ASSERT_EQ(Shell(compact ? "gzip -dc " + file + " > " + name + ".crx && '" MZ_TOOL_DIR "/crx2rnx' " + name + ".crx"
                                : "gzip -dc " + file + " > " + plain,
                        dir),
                  0);
        ASSERT_EQ(Shell("/usr/bin/python3 '" MZ_MULTIPATH_SCRIPT "' " + plain + " > reference.json", dir), 0);
        const std::string json = ReadAll(dir / "reference.json");

        const auto results = QualityOfFiles({(dir / file).string()}, {}, {});
        ASSERT_EQ(results.size(), 1u);
        const QualityResult& r = results[0];
        ASSERT_TRUE(r.Error.empty()) << r.Error;
        EXPECT_EQ(r.Epochs, day.epochs);
        EXPECT_FALSE(r.OrbitsKnown);
        ASSERT_FALSE(r.Notes.empty());
        EXPECT_NE(r.Notes[0].find("No navigation"), std::string::npos);
        int compared = 0;
        for (const char letter : {'G', 'R', 'E', 'S', 'J', 'C'}) {
            const int system = gnss::models::SystemLetterToIndex(std::string(1, letter), false);
            for (int k = 0; k < kMpKinds; ++k) {
                const auto [want, count] = ReferenceMp(json, letter, k);
                const auto it = r.MpBySystem.find(system);
                const double got = it == r.MpBySystem.end() ? NAN : it->second[static_cast<size_t>(k)].Rms();
                const int64_t n = it == r.MpBySystem.end() ? 0 : it->second[static_cast<size_t>(k)].Count;
                if (std::isnan(want) && std::isnan(got)) continue;
                std::printf("%c %s: %.3f m of %lld values (script %.3f m of %lld)\n", letter, MultipathName(k), got,
                            static_cast<long long>(n), want, static_cast<long long>(count));
                SCOPED_TRACE(std::string(1, letter) + " " + MultipathName(k));
                EXPECT_NEAR(got, want, letter == 'S' && k == 0 ? 0.2 : 0.05);
                ++compared;
            }
        }
        EXPECT_GE(compared, 10);
    }
}

// Phase jumps put into a copy of 0759 (with its navigation beside it) are
// reported exactly: each at its epoch and satellite, nothing else added.
// GF = n1 λ1 - n2 λ2, wide lane n1 - n2 (λ1 0.1903 m, λ2 0.2442 m).
TEST(FileQuality, SlipsPutIntoARealFileAreReportedExactly) {
    GnssTestDb db;
    const fs::path dir = db.File("slips");
    fs::create_directories(dir);
    for (const char* f : {"07590920.05o", "07590920.05n"}) fs::copy_file(gnsstest::TestData(std::string("rinex/") + f), dir / f);
    const std::vector<Jump> jumps = {
        {"G 7", 30, 7, 0},    // GF 1.33 m
        {"G11", 50, 0, -3},   // GF 0.73 m, wide lane 3
        {"G20", 70, 5, 5},    // GF -0.27 m, wide lane 0
        {"G28", 90, 14, 11},  // GF -0.02 m, wide lane 3: the wide lane alone
        {"G24", 100, 2, 2},   // GF -0.11 m
        {"G20", 40, 5, 4},    // GF -0.025 m, wide lane 1: the arc's step search
        {"G11", 85, -4, -3},  // GF -0.029 m, wide lane -1
    };
    fs::create_directories(dir / "jumped");
    fs::copy_file(dir / "07590920.05n", dir / "jumped" / "07590920.05n");
    WriteWithJumps(dir / "07590920.05o", dir / "jumped" / "07590920.05o", jumps);

    const auto original = QualityOfFiles({(dir / "07590920.05o").string()});
    const auto jumped = QualityOfFiles({(dir / "jumped" / "07590920.05o").string()});
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(jumped.size(), 1u);
    ASSERT_TRUE(jumped[0].OrbitsKnown);
    const gnss::models::GpsTime start = original[0].First;
    std::set<SlipKey> want = Slips(original[0]);
    for (const Jump& j : jumps) {
        std::string text = j.sat;
        if (text[1] == ' ') text[1] = '0';
        want.insert({(start + gnss::models::kTicksPerSecond / 2) / gnss::models::kTicksPerSecond + j.epoch * 30, text});
    }
    EXPECT_EQ(Slips(jumped[0]), want);
    // slips split the arcs: the multipath stays within a centimetre, each
    // satellite's too (a (5, 4) slip missed would put 0.87 m into G20's MP1)
    EXPECT_NEAR(jumped[0].Mp[0].Rms(), original[0].Mp[0].Rms(), 0.01);
    ASSERT_EQ(jumped[0].Satellites.size(), original[0].Satellites.size());
    for (size_t i = 0; i < original[0].Satellites.size(); ++i) {
        SCOPED_TRACE(gnss::models::SatNumberToText(original[0].Satellites[i].Sat));
        EXPECT_NEAR(jumped[0].Satellites[i].Mp[0].Rms(), original[0].Satellites[i].Mp[0].Rms(), 0.03);
    }
}

// The completeness table's mean SNR is that of the observations above the
// mask: on testglo (GLONASS, with its navigation) the mean of the L1 SNR
// rnx2rtkp gives for the satellites at 10 degrees and more (its solution
// status, -y 2: a $SAT line a satellite and epoch with elevation and SNR);
// R08, below the mask, stays in the table of elevation bins only.
TEST(FileQuality, MeanSnrAboveTheMaskIsThatOfTheSatellitesAboveIt) {
    GnssTestDb db;
    const fs::path dir = db.File("snr");
    fs::create_directories(dir);
    for (const char* f : {"testglo.12o", "testglo.12n"}) fs::copy_file(gnsstest::TestData(std::string("rinex/") + f), dir / f);
    ASSERT_EQ(Shell("rnx2rtkp -p 0 -sys R -m 10 -y 2 -o g.pos testglo.12o testglo.12n 2> /dev/null", dir), 0);
    double sum = 0;
    int64_t count = 0;
    std::istringstream stat(ReadAll(dir / "g.pos.stat"));
    for (std::string line; std::getline(stat, line);) {
        if (line.rfind("$SAT,", 0) != 0) continue;
        std::vector<std::string> f;
        std::istringstream in(line);
        for (std::string x; std::getline(in, x, ',');) f.push_back(x);
        // $SAT,week,tow,sat,frequency,azimuth,elevation,...,SNR (field 10)
        if (f.size() > 10 && f[4] == "1" && std::stod(f[6]) >= 10) {
            sum += std::stod(f[10]);
            ++count;
        }
    }
    ASSERT_GT(count, 900);
    const auto results = QualityOfFiles({(dir / "testglo.12o").string(), (dir / "testglo.12n").string()});
    ASSERT_EQ(results.size(), 1u);
    const QualityResult& r = results[0];
    ASSERT_TRUE(r.ElevationsKnown);
    const QualityBandResult* band = nullptr;
    for (const auto& b : r.Bands)
        if (b.System == 2 && b.Band == 1) band = &b;
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->SnrCount, count);
    // rnx2rtkp prints the file's quarter dB-Hz to one decimal: 0.05 at most
    EXPECT_NEAR(band->SnrSum / static_cast<double>(band->SnrCount), sum / static_cast<double>(count), 0.05);
    ASSERT_TRUE(band->SnrByBin.count(0));
    EXPECT_GT(band->SnrByBin.at(0).Count, 100);
}

// The record set of an imported file gives the figures of the file read
// directly (the project keeps codes to the centimetre: within 1 %), with
// the completeness from the project's navigation.
TEST(FileQuality, RecordSetGivesTheFiguresOfTheFile) {
    GnssTestDb db;
    for (const char* f : {"rinex/07590920.05n", "rinex/07590920.05o"}) {
        TQVX_RinexReader reader(gnsstest::TestData(f), db.project.get(), db.param.get());
        reader.ComputePositions = false;
        reader.Import();
    }
    dao::Variant fileId;
    db.project->QueryValueBound("SELECT Max(FileID) FROM RinexFiles", {}, 0, fileId);
    QualitySource source;
    source.FileID = fileId.AsInt32();
    source.Name = "0759";
    const QualityResult stored = ComputeQuality(*db.project, *db.param, source);
    const auto direct = QualityOfFiles({gnsstest::TestData("rinex/07590920.05o")});
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(stored.Epochs, direct[0].Epochs);
    EXPECT_EQ(Slips(stored), Slips(direct[0]));
    for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(stored.Mp[static_cast<size_t>(k)].Rms(), direct[0].Mp[static_cast<size_t>(k)].Rms(),
                    0.01 * direct[0].Mp[static_cast<size_t>(k)].Rms());
    ASSERT_TRUE(stored.OrbitsKnown);
    EXPECT_EQ(stored.ExpectedObservations(), direct[0].ExpectedObservations());
    EXPECT_EQ(stored.PresentObservations(), direct[0].PresentObservations());
    EXPECT_GT(stored.ExpectedObservations(), stored.PresentObservations() * 9 / 10);
    EXPECT_LE(stored.PresentObservations(), stored.ExpectedObservations());
}

// mzqc on a file whose name and header carry terminal commands (the escape
// sequences of a title change and a screen clear): every byte of them is
// written out, none reaches the terminal; a mask that is no number is refused.
TEST(FileQuality, ConsoleProgramRunsNoCommandOfAFile) {
    GnssTestDb db;
    const fs::path dir = db.File("hostile");
    fs::create_directories(dir);
    const std::string name = "\x1b[2Jsite\x9b.05o";
    {
        std::ifstream in(gnsstest::TestData("rinex/07590920.05o"));
        std::ofstream out(dir / name);
        for (std::string line; std::getline(in, line);) {
            if (line.find("MARKER NAME") != std::string::npos) line.replace(0, 12, "\x1b]0;own\x07\x1b[1m");
            out << line << "\n";
        }
        // A damaged epoch line after the header: its text is quoted in the error.
        out << " 05  4  2  9  0  0.0000000  0 99\x1b[5mG01\n";
    }
    for (const std::string options : {"", "--full "}) {
        SCOPED_TRACE(options);
        Shell("'" MZ_MZQC "' " + options + "'" + name + "' missing\x1b[1m.05o > out.txt 2> err.txt", dir);
        const std::string out = ReadAll(dir / "out.txt") + ReadAll(dir / "err.txt");
        EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
        EXPECT_EQ(out.find('\x9b'), std::string::npos) << out;
        EXPECT_NE(out.find("\\x1b[2Jsite\\x9b.05o"), std::string::npos) << out;
        EXPECT_NE(out.find("missing\\x1b[1m.05o"), std::string::npos) << out;
    }
    for (const char* mask : {"nan", "inf", "-nan", "1e999"}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(Shell("'" MZ_MZQC "' --mask " + std::string(mask) + " '" + name + "'", dir), 2);
    }
}

// mzqc: a line of heads, then one line a file in the order given; a file
// that cannot be read gets its line and the exit code 1.
TEST(FileQuality, ConsoleProgramWritesOneLineAFile) {
    GnssTestDb db;
    const fs::path dir = db.File("console");
    fs::create_directories(dir);
    const std::string a = gnsstest::TestData("rinex/07590920.05o"), b = gnsstest::TestData("rinex/30400920.05o");
    EXPECT_EQ(Shell("'" MZ_MZQC "' '" + a + "' '" + b + "' > ok.txt", dir), 0);
    EXPECT_EQ(Shell("'" MZ_MZQC "' '" + a + "' missing.05o > bad.txt", dir), 1);
    EXPECT_EQ(Shell("'" MZ_MZQC "' --mask x '" + a + "'", dir), 2);
    EXPECT_EQ(Shell("'" MZ_MZQC "' '" + gnsstest::TestData("rinex/07590920.05n") + "'", dir), 1);
    std::istringstream ok(ReadAll(dir / "ok.txt"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(ok, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], QualitySummaryHeader());
    const auto results = QualityOfFiles({a, b});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(lines[1], QualitySummaryLine(results[0]));
    EXPECT_EQ(lines[2], QualitySummaryLine(results[1]));
    // 0759: 120 epochs at 30 s, all present
    EXPECT_EQ(lines[1].rfind("07590920.05o 120 30.0 120 ", 0), 0u) << lines[1];
    const std::string bad = ReadAll(dir / "bad.txt");
    EXPECT_NE(bad.find("missing.05o error: "), std::string::npos) << bad;
}

// Files told by their content, whatever their names: an observation file
// called .obs with its navigation called .dat gives the figures of the same
// files under RINEX names; a note is refused by its name.
TEST(FileQuality, FilesAreReadByWhatTheyHold) {
    GnssTestDb db;
    const fs::path dir = db.File("content");
    fs::create_directories(dir);
    fs::copy_file(gnsstest::TestData("rinex/07590920.05o"), dir / "base.obs");
    fs::copy_file(gnsstest::TestData("rinex/07590920.05n"), dir / "brdc.dat");
    std::ofstream(dir / "notes.txt") << "base on the nail\n";
    const auto named = QualityOfFiles({gnsstest::TestData("rinex/07590920.05o"), gnsstest::TestData("rinex/07590920.05n")});
    const auto content = QualityOfFiles({(dir / "base.obs").string(), (dir / "brdc.dat").string(), (dir / "notes.txt").string()});
    ASSERT_EQ(named.size(), 1u);
    ASSERT_EQ(content.size(), 2u);
    EXPECT_TRUE(content[0].Error.empty()) << content[0].Error;
    EXPECT_EQ(content[0].Name, "base.obs");
    EXPECT_GT(content[0].ExpectedObservations(), 0);
    EXPECT_EQ(content[0].ExpectedObservations(), named[0].ExpectedObservations());
    EXPECT_EQ(content[0].PresentObservations(), named[0].PresentObservations());
    EXPECT_EQ(content[1].Name, "notes.txt");
    EXPECT_EQ(content[1].Error, "not a file this program reads");
    EXPECT_EQ(Shell("'" MZ_MZQC "' base.obs brdc.dat notes.txt > out.txt", dir), 1);
    EXPECT_NE(ReadAll(dir / "out.txt").find("notes.txt error: not a file this program reads"), std::string::npos)
        << ReadAll(dir / "out.txt");
}

// A BeiDou file of RINEX 3.02 (convbin's of the ESBC day, B1I written as
// band 1, B2I as 7, B3I as 6) gives BeiDou the figures of the 3.05
// original: B2I, on 1207.14 MHz, is carrier 2 of MP1 and MP2 (B3I the
// carrier after it), and no MP5, which only B2a's 1176.45 MHz gives.
TEST(FileQuality, BeidouOfRinex302TakesB2IOnItsOwnCarrier) {
    GnssTestDb db;
    const fs::path dir = db.File("beidou302");
    fs::create_directories(dir);
    const std::string name = "ESBC00DNK_R_20201770000_01D_30S_MO";
    fs::copy_file(gnsstest::TestData("ppp-esbc-2020177/" + name + ".crx.gz"), dir / (name + ".crx.gz"));
    ASSERT_EQ(Shell("gzip -dc " + name + ".crx.gz > " + name + ".crx && '" MZ_TOOL_DIR "/crx2rnx' " + name +
                        ".crx && convbin -r rinex -v 3.02 -od -os -o esbc302.obs " + name + ".rnx > /dev/null 2>&1",
                    dir),
              0);
    ASSERT_NE(ReadAll(dir / "esbc302.obs").find("C1I L1I D1I S1I C7I L7I D7I S7I C6I"), std::string::npos);
    const auto original = QualityOfFiles({(dir / (name + ".rnx")).string()});
    const auto copy = QualityOfFiles({(dir / "esbc302.obs").string()});
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(copy.size(), 1u);
    ASSERT_TRUE(copy[0].Error.empty()) << copy[0].Error;
    const int beidou = gnss::models::SystemLetterToIndex("C", false);
    const auto& a = original[0].MpBySystem.at(beidou);
    const auto& b = copy[0].MpBySystem.at(beidou);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(MultipathName(k));
        EXPECT_GT(a[static_cast<size_t>(k)].Count, 20000);
        EXPECT_EQ(b[static_cast<size_t>(k)].Count, a[static_cast<size_t>(k)].Count);
        EXPECT_NEAR(b[static_cast<size_t>(k)].Rms(), a[static_cast<size_t>(k)].Rms(), 0.001);
    }
    EXPECT_EQ(a[2].Count, 0);
    EXPECT_EQ(b[2].Count, 0);
    std::printf("BeiDou MP1 %.3f / %.3f m, MP2 %.3f / %.3f m (3.05 / 3.02)\n", a[0].Rms(), b[0].Rms(), a[1].Rms(), b[1].Rms());
}

// A u-blox log is read as the import reads it (its raw measurements and
// ephemerides through the import's own reader, the figures those of the
// project's record set of the import); against convbin's RINEX of the same
// log, each epoch of that file with the same satellites and their L1 code
// minus phase, Doppler and SNR (convbin writes whole dB-Hz) — the import has five
// epochs more at the log's start, which convbin leaves out. One band: the
// slip tests are those of L1 and its Doppler, the observations per slip
// those of L1 phase.
TEST(FileQuality, UbloxLogIsReadAsTheImportReadsIt) {
    using Tapped = std::map<gnss::models::GpsTime, std::map<gnss::models::SatNumber, QualitySignal>>;
    const auto tap = [](Tapped& out) {
        QualityFileOptions o;
        o.EpochTap = [&out](const QualityEpoch& e) {
            // to the tenth of a second: the RINEX reader puts a receiver's
            // epochs of 29.999 s on the whole second, the log's keeps them
            const gnss::models::GpsTime tenth = gnss::models::kTicksPerSecond / 10;
            for (const QualitySatellite& s : e.Satellites) out[(e.Time + tenth / 2) / tenth][s.Sat] = s.Bands[1];
        };
        return o;
    };
    Tapped fromLog, fromRinex;
    const auto log = QualityOfFiles({gnsstest::TestData("ubx/ubx_20080526.ubx")}, {}, tap(fromLog));
    const auto rinex = QualityOfFiles(
        {gnsstest::TestData("rinex/ubx_20080526.08o"), gnsstest::TestData("rinex/ubx_20080526.08n")}, {}, tap(fromRinex));
    ASSERT_EQ(log.size(), 1u);
    ASSERT_EQ(rinex.size(), 1u);
    ASSERT_TRUE(log[0].Error.empty()) << log[0].Error;
    ASSERT_TRUE(rinex[0].Error.empty()) << rinex[0].Error;
    EXPECT_TRUE(log[0].OrbitsKnown);
    EXPECT_EQ(log[0].Epochs, rinex[0].Epochs + 5);
    EXPECT_NEAR(static_cast<double>(log[0].Last - rinex[0].Last) / gnss::models::kTicksPerSecond, 0, 0.002);
    int compared = 0;
    for (const auto& [time, sats] : fromRinex) {
        SCOPED_TRACE(time);
        ASSERT_TRUE(fromLog.count(time));
        const auto& ours = fromLog.at(time);
        ASSERT_EQ(ours.size(), sats.size());
        for (const auto& [sat, want] : sats) {
            ASSERT_TRUE(ours.count(sat)) << gnss::models::SatNumberToText(sat);
            const QualitySignal& got = ours.at(sat);
            // the RINEX reader moves a code and phase of 29.999 s to 30 s by
            // their range rate (a metre at most): their difference stays
            const auto same = [](double a, double b, double tolerance) {
                return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) <= tolerance;
            };
            EXPECT_TRUE(same(got.Code, want.Code, 1.0)) << got.Code << " " << want.Code;
            EXPECT_TRUE(same(got.Code - got.Phase, want.Code - want.Phase, 0.002)) << got.Phase << " " << want.Phase;
            EXPECT_TRUE(same(got.Doppler, want.Doppler, 0.002)) << got.Doppler << " " << want.Doppler;
            EXPECT_TRUE(same(got.Snr, want.Snr, 0.5)) << got.Snr << " " << want.Snr;
            ++compared;
        }
    }
    EXPECT_GT(compared, 2500);

    // the import's record set of the log gives the same figures
    GnssTestDb db;
    RFileInfo info;
    info.FileName = gnsstest::TestData("ubx/ubx_20080526.ubx");
    info.ShortName = "ubx_20080526.ubx";
    info.Size = static_cast<int64_t>(fs::file_size(info.FileName));
    QualitySource source;
    {
        TQVX_QRL_RTCM_StreamReader reader(info, db.project.get(), db.param.get(), TQVX_QRL_RTCM_StreamReader::Format::Ubx);
        reader.Init();
        source.FileID = reader.ImportFile();
    }
    ASSERT_GT(source.FileID, 0);
    const QualityResult stored = ComputeQuality(*db.project, *db.param, source);
    EXPECT_EQ(stored.Epochs, log[0].Epochs);
    EXPECT_EQ(stored.SatelliteEpochs, log[0].SatelliteEpochs);
    EXPECT_EQ(stored.PresentObservations(), log[0].PresentObservations());
    EXPECT_EQ(stored.Slips.size(), log[0].Slips.size());

    EXPECT_EQ(log[0].DualPhaseEpochs, 0);
    EXPECT_GT(log[0].PhaseEpochs, 2000);
    if (!log[0].Slips.empty()) {
        EXPECT_DOUBLE_EQ(log[0].ObservationsPerSlip(),
                         static_cast<double>(log[0].PhaseEpochs) / static_cast<double>(log[0].Slips.size()));
    }
    std::printf("u-blox log: %lld epochs, %lld L1 phase epochs, %zu slips; %d satellite-epochs as convbin's\n",
                static_cast<long long>(log[0].Epochs), static_cast<long long>(log[0].PhaseEpochs), log[0].Slips.size(), compared);
}

// A stream of no date of its own (legacy RTCM 3 observations, no
// ephemeris, no 1013) is dated by its file's time, as the import dates it:
// its hour stays one hour, not split over two weeks with a week's gap.
TEST(FileQuality, UndatedStreamIsDatedByItsFileAsTheImportDatesIt) {
    const std::string file = gnsstest::TestData("rtcm3/0759_0920_legacy.rtcm3");
    const auto results = QualityOfFiles({file});
    ASSERT_EQ(results.size(), 1u);
    const QualityResult& r = results[0];
    ASSERT_TRUE(r.Error.empty()) << r.Error;
    EXPECT_EQ(r.Epochs, 120);
    EXPECT_EQ(r.ExpectedEpochs, 120);
    EXPECT_TRUE(r.Gaps.empty());
    EXPECT_EQ(r.Last - r.First, 3570 * gnss::models::kTicksPerSecond);
    // in the week about the file's time
    const gnss::models::GpsTime fileTime = gnss::models::DateTimeToGpsTime(FileDateTime(file));
    EXPECT_LT(std::llabs(r.First - fileTime), 7 * gnss::models::kTicksPerDay);
}

// A stream's own ephemerides give its orbits (GMSD7 carries 31 GPS and
// GLONASS records, as convbin decodes them), and a stream without a station
// position is placed by its codes: its observations are counted against
// the satellites expected above the mask. A stream that gives no
// observation (1003 alone: no whole light milliseconds) is refused by name.
TEST(FileQuality, StreamsGiveTheirOwnOrbitsAndPosition) {
    const auto results =
        QualityOfFiles({gnsstest::TestData("rtcm3/GMSD7_20121014.rtcm3"), gnsstest::TestData("rtcm3/3040_0920_1003.rtcm3")});
    ASSERT_EQ(results.size(), 2u);
    const QualityResult& gmsd = results[0];
    ASSERT_TRUE(gmsd.Error.empty()) << gmsd.Error;
    EXPECT_EQ(gmsd.Epochs, 257);
    for (const std::string& note : gmsd.Notes) EXPECT_EQ(note.find("No "), std::string::npos) << note;
    ASSERT_GT(gmsd.ExpectedObservations(), 0);
    // every satellite above the mask tracked on its first band, most on the others
    EXPECT_GT(gmsd.PresentObservations(), gmsd.ExpectedObservations() * 7 / 10);
    EXPECT_LE(gmsd.PresentObservations(), gmsd.ExpectedObservations());
    EXPECT_NE(results[1].Error.find("No observations in 3040_0920_1003.rtcm3"), std::string::npos) << results[1].Error;
}

// A packed file that unpacks past 1000 times its size (past 1 MiB) is refused by name,
// as the import refuses it, rather than unpacked into memory whole.
TEST(FileQuality, PackedFilePastItsRatioIsRefused) {
    GnssTestDb db;
    const fs::path dir = db.File("packed");
    fs::create_directories(dir);
    std::string text;
    {
        std::ifstream in(gnsstest::TestData("rinex/07590920.05o"));
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    text += std::string(size_t{48} << 20, ' ');
    {
        std::ofstream out(dir / "bomb.05o", std::ios::binary);
        out << text;
    }
    // bzip2 packs a run of blanks some 40000 to 1
    ASSERT_EQ(Shell("bzip2 -9 bomb.05o", dir), 0);
    const auto results = QualityOfFiles({(dir / "bomb.05o.bz2").string()});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].Error.find("more than 1000 times its size"), std::string::npos) << results[0].Error;
}

// A walking rover's u-blox log (Galway, ../shared): around 15:34:08 G07's
// code runs up to 135 m from its phase (multipath) while its carrier stays
// continuous (convbin's L1C steps 2986 cycles a second against a D1C of
// 2985 to 2987, no loss of lock). The phases are read as measured: no slip
// there. A phase re-centred on its code by whole cycles would show one of
// -196 cycles, and the Doppler test would flag the epochs after it.
TEST(FileQuality, RoverCarrierContinuousUnderCodeMultipathHasNoSlip) {
    const fs::path src = mztest::SharedTestdata() / "lowcost-m8p-galway-run2" / "rover-20181004-1532.ubx.gz";
    if (!fs::exists(src)) GTEST_SKIP() << "../shared/testdata/lowcost-m8p-galway-run2 is absent (kept beside the repository)";
    GnssTestDb db;
    const fs::path dir = db.File("rover");
    fs::create_directories(dir);
    ASSERT_EQ(Shell("gzip -dc '" + src.string() + "' > rover.ubx", dir), 0);
    const auto results = QualityOfFiles({(dir / "rover.ubx").string()});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].Error.empty()) << results[0].Error;
    EXPECT_EQ(results[0].Epochs, 1180);
    const gnss::models::GpsTime from = gnss::models::CalendarToGpsTime(2018, 10, 4, 15, 34, 6),
                                to = gnss::models::CalendarToGpsTime(2018, 10, 4, 15, 34, 20);
    const gnss::models::SatNumber g07 = gnss::models::MakeSatNumber(7, 1);
    for (const QualitySlip& s : results[0].Slips)
        EXPECT_FALSE(s.Sat == g07 && s.Time >= from && s.Time <= to) << "a slip of G07 at " << (s.Time - from) / 10000 << " s";
}
