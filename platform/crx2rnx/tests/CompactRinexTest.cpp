// Restoring compact RINEX: a published compact RINEX 3 file checked against
// RTKLIB's convbin and the physics of its observations; compact RINEX 1 and 3
// files made here from real RINEX files by a straightforward encoder of the
// format must restore to the original line for line; damaged input fails.
#include "gnss/files/CompactRinex.h"
#include "mztest/CompactRinexEncoder.h"
#include "mztest/TestFolder.h"
#include "gnss/models/Constants.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kCrx = std::string(MZ_TESTDATA_DIR) + "/rinex/P43300USA_R_20190012056_17M_15S_MO.crx";

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        while (!l.empty() && l.back() == ' ') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::string Restore(const std::string& compact) {
    std::istringstream in(compact);
    std::ostringstream out;
    gnss::files::RestoreCompactRinex(in, out);
    return out.str();
}

std::string Label(const std::string& l) { return l.size() > 60 ? l.substr(60) : std::string(); }

// ---------------------------------------------------------------------------

int Shell(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

fs::path TempDir() { return mztest::MakeTempFolder("crxtest-").string(); }

TEST(CompactRinex3, PublishedFileRestoresToWhatConvbinReads) {
    std::string rinex = Restore(ReadFile(kCrx));
    auto lines = Lines(rinex);
    ASSERT_EQ(lines[0].substr(0, 9), "     3.03");

    std::vector<std::string> epochs;
    for (auto& l : lines)
        if (!l.empty() && l[0] == '>') epochs.push_back(l.substr(2, 27));
    ASSERT_EQ(epochs.size(), 70u);  // 20:56:45 to 21:14:00 every 15 s
    EXPECT_EQ(epochs.front(), "2019 01 01 20 56 45.0000000");
    EXPECT_EQ(epochs.back(), "2019 01 01 21 14  0.0000000");
    for (size_t k = 0; k < epochs.size(); ++k) {
        int t = 20 * 3600 + 56 * 60 + 45 + 15 * int(k);
        char want[64];
        std::snprintf(want, sizeof want, "2019 01 01 %02d %02d %2d.0000000", t / 3600, t / 60 % 60, t % 60);
        EXPECT_EQ(epochs[k], want) << k;
    }
    // The first value of the file (C08 C2I).
    auto first = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("C08", 0) == 0; });
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(first->substr(3, 14), "  39967809.791");

    // Code minus carrier of every GPS satellite drifts slowly: a mis-restored
    // difference would make it jump by far more than the code noise.
    const double lambda1 = gnss::kSpeedOfLight / 1575.42e6;
    std::map<std::string, double> last;
    bool body = false;
    int compared = 0;
    for (auto& l : lines) {
        if (Label(l).rfind("END OF HEADER", 0) == 0) body = true;
        if (!body || l.size() < 33 || l[0] != 'G') continue;
        std::string c = l.substr(3, 14), p = l.substr(19, 14);
        if (c.find_first_not_of(' ') == std::string::npos || p.find_first_not_of(' ') == std::string::npos) continue;
        double cmc = std::stod(c) - std::stod(p) * lambda1;
        auto it = last.find(l.substr(0, 3));
        if (it != last.end()) {
            EXPECT_LT(std::fabs(cmc - it->second), 10.0) << l.substr(0, 3);
            ++compared;
        }
        last[l.substr(0, 3)] = cmc;
    }
    EXPECT_GT(compared, 500);

    // RTKLIB reads every epoch of the restored file.
    fs::path dir = TempDir();
    std::ofstream(dir / "p433.rnx") << rinex;
    std::string log = (dir / "log").string();
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && convbin -r rinex -o out.obs p433.rnx >'" + log + "' 2>&1"), 0);
    EXPECT_NE(ReadFile(log).find("20:56:45-01/01 21:14:00: O=70"), std::string::npos) << ReadFile(log);
    fs::remove_all(dir);
}

// Real RINEX files through the encoder and back; the restored file equals the
// original line for line (trailing blanks aside).
class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, RestoresTheOriginal) {
    std::string original = ReadFile(std::string(MZ_TESTDATA_DIR) + "/rinex/" + GetParam());
    std::string compact = mztest::EncodeCompactRinex(original);
    if (original.size() > 10000) {
        EXPECT_LT(compact.size(), original.size() / 2);
    }
    auto want = Lines(original), got = Lines(Restore(compact));
    while (!want.empty() && want.back().empty()) want.pop_back();
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        // A clock offset written with fewer decimals than its column holds comes
        // back in the full format: compare its value.
        bool epochLine = got[k].size() > 68 && want[k].size() > 68 && got[k][18] == '.' && got[k][25] != ' ';
        if (epochLine && got[k].substr(0, 68) == want[k].substr(0, 68)) {
            EXPECT_DOUBLE_EQ(std::stod(got[k].substr(68)), std::stod(want[k].substr(68))) << "line " << k + 1;
            continue;
        }
        ASSERT_EQ(got[k], want[k]) << "line " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, RoundTrip,
                         ::testing::Values("07590920.05o", "30400920.05o", "demo.10o", "14601736.18o", "minimal3.10o"));

// A hand-made RINEX 2 file with what the real ones lack: a receiver clock
// offset, more than twelve satellites (continuation lines), an event record
// with header lines, a satellite that leaves and comes back, an observation
// missing in one epoch, and negative values under one.
TEST(CompactRinex1, EventsClocksAndContinuationLines) {
    auto obs = [](double a, double b, const char* flags) {
        char s[64];
        std::snprintf(s, sizeof s, "%14.3f%c%c%14.3f%c%c", a, flags[0], flags[1], b, flags[2], flags[3]);
        return std::string(s);
    };
    std::string h =
        "     2.11           OBSERVATION DATA    G (GPS)             RINEX VERSION / TYPE\n"
        "     2    C1    L1                                          # / TYPES OF OBSERV\n"
        "                                                            END OF HEADER\n";
    // An epoch line: time, flag, count, up to 12 satellites, the clock at column 69.
    auto epoch = [](const char* time, int flag, const std::string& sats, const char* clock) {
        char s[40];
        std::snprintf(s, sizeof s, " 20  1  2  3  4 %s  %d%3d", time, flag, int(sats.size() / 3));
        std::string l = s + sats.substr(0, 36);
        if (*clock) l += std::string(68 - l.size(), ' ') + clock;
        for (size_t k = 36; k < sats.size(); k += 36) l += "\n" + std::string(32, ' ') + sats.substr(k, 36);
        return l + "\n";
    };
    std::string body;
    body += epoch(" 5.0000000", 0, "G01G02G03G04G05G06G07G08G09G10G11G12G13", "-0.000123456");
    for (int s = 1; s <= 13; ++s) body += obs(20000000.0 + s * 1111.111, -0.5 * s, " 1 5") + "\n";
    body += " 20  1  2  3  4  6.0000000  4  2\n";
    body += "ANTENNA CHANGED                                             COMMENT\n";
    body += "        1.2340        0.0000        0.0000                  ANTENNA: DELTA H/E/N\n";
    body += epoch(" 7.0000000", 0, "G01G03", " 0.000123457");
    body += obs(20000001.0, -0.25, " 1 6") + "\n";
    body += obs(20000003.0, 1.5, "    ").substr(0, 14) + "\n";  // L1 missing
    body += epoch(" 8.0000000", 0, "G03G01G02", " 0.000123458");
    body += obs(20000004.5, 2.5, "    ") + "\n";
    body += obs(20000002.0, -0.125, "1 1 ") + "\n";
    body += obs(20000005.0, 3.0, "    ") + "\n";
    std::string original = h + body;
    auto want = Lines(original), got = Lines(Restore(mztest::EncodeCompactRinex(original)));
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(got[k], want[k]) << "line " << k + 1;
}

std::string Prefix(const std::string& text, size_t lines) {
    size_t p = 0;
    for (size_t k = 0; k < lines; ++k) p = text.find('\n', p) + 1;
    return text.substr(0, p);
}

// Damaged input fails with the line and a message, whatever it is.
TEST(CompactRinex, DamagedInputFails) {
    std::string good = ReadFile(kCrx);
    std::string header = Prefix(good, 45);
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"a plain RINEX file", ReadFile(std::string(MZ_TESTDATA_DIR) + "/rinex/demo3.10o"), "not a compact RINEX file"},
        {"an unknown version", "2.0" + good.substr(3), "unsupported compact RINEX version"},
        {"a header cut short", Prefix(good, 20), "file ends inside the RINEX header"},
        {"a file cut inside an epoch", Prefix(good, 60), "file ends inside the epoch, at satellite"},
        {"an epoch without its clock line", Prefix(good, 46), "file ends before the clock offset line"},
        {"a first epoch that is a difference", header + " 2019\n", "epoch line without a starting epoch"},
        {"a bad number", header + Prefix(good, 47).substr(header.size()) + "3&39967x09791\n", "bad number '39967x09791'"},
        {"a difference without a start", header + Prefix(good, 47).substr(header.size()) + "1234\n",
         "difference without a starting value for C08"},
        {"a bad order", header + Prefix(good, 47).substr(header.size()) + "0&1234\n", "bad differencing order"},
        {"a short satellite list", header + "> 2019 01 01 20 56 45.0000000  0 27      C08C19\n\n",
         "satellite list shorter than its count"},
        {"an unknown system", header + "> 2019 01 01 20 56 45.0000000  0  1      J01\n\n3&1\n",
         "satellite J01 of a system without observation types"},
        {"a value wider than its column", header + "> 2019 01 01 20 56 45.0000000  0  1      G01\n\n3&123456789012345\n",
         "does not fit its column"},
        // A damaged line is quoted by its first 40 bytes, its controls written out.
        {"a 10 MB number", header + Prefix(good, 47).substr(header.size()) + "3&" + std::string(10000000, '7') + "x\n",
         "bad number '7777777777777777777777777777777777777777...'"},
        {"a number with terminal commands", header + Prefix(good, 47).substr(header.size()) + "3&12\x1b[2J\n",
         "bad number '12\\x1b[2J'"},
    };
    for (auto& c : cases) {
        try {
            Restore(c.text);
            ADD_FAILURE() << c.what << ": restored";
        } catch (const gnss::files::CompactRinexError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << std::string(e.what()).substr(0, 200);
            EXPECT_LT(std::string(e.what()).size(), 200u) << c.what;
            EXPECT_GT(e.Line(), 0) << c.what;
        }
    }
}

// Header lines are told by their labels as the import tells them: blanks
// or a tab around a label, or text after column 80, are no refusal, and the lines are copied as the
// file has them. Expected: the file's own restoration, the changed line
// as it was changed.
TEST(CompactRinex, LabelsReadAsTheImportReadsThem) {
    const std::string good = ReadFile(kCrx);
    const std::string plain = Restore(good);
    const auto relabel = [](std::string text, const std::string& label, const std::string& as) {
        const size_t at = text.find(label);
        return at == std::string::npos ? std::string() : text.replace(at, label.size(), as);
    };
    struct Case {
        const char* what;
        const char* label;
        const char* as;
    } const cases[] = {
        {"a blank before the compact version label", "CRINEX VERS   / TYPE", " CRINEX VERS   / TYPE"},
        {"a tab after the compact version label", "CRINEX VERS   / TYPE", "CRINEX VERS   / TYPE\t"},
        {"a blank before the version label", "RINEX VERSION / TYPE", " RINEX VERSION / TYPE"},
        {"a tab after END OF HEADER", "END OF HEADER", "END OF HEADER\t"},
        {"text after END OF HEADER's columns", "END OF HEADER", "END OF HEADER       x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = relabel(good, c.label, c.as);
        ASSERT_FALSE(text.empty());
        std::string restored;
        ASSERT_NO_THROW(restored = Restore(text));
        const bool copied = !std::string_view(c.label).starts_with("CRINEX");
        EXPECT_EQ(restored, copied ? relabel(plain, c.label, c.as) : plain);
    }
}

TEST(CompactRinex, RestoredNames) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"site0010.19d", "site0010.19o"},
        {"SITE0010.19D", "SITE0010.19O"},
        {"/a.b/x_MO.crx", "/a.b/x_MO.rnx"},
        {"X_MO.CRX", "X_MO.RNX"},
        {"site0010.19o", ""},
        {"site.d", ""},
        {"a.crx/file", ""},
        {"noext", ""},
    };
    for (auto& c : cases) EXPECT_EQ(gnss::files::RestoredRinexName(c.in), c.out) << c.in;
}

// The program writes the restored file beside the input, or nothing at all.
TEST(Crx2RnxProgram, WritesBesideTheInputOrNothing) {
    const std::string prog = std::string(MZ_BINARY_DIR) + "/bin/crx2rnx";
    fs::path dir = TempDir();
    fs::copy_file(kCrx, dir / "p4330010.19d");
    ASSERT_EQ(Shell("cd '" + dir.string() + "' && '" + prog + "' p4330010.19d"), 0);
    EXPECT_EQ(ReadFile(dir / "p4330010.19o"), Restore(ReadFile(kCrx)));
    EXPECT_EQ(fs::status(dir / "p4330010.19o").permissions() & fs::perms::others_read, fs::perms::others_read);

    std::ofstream(dir / "cut.crx") << Prefix(ReadFile(kCrx), 60);
    EXPECT_EQ(Shell("cd '" + dir.string() + "' && '" + prog + "' cut.crx 2>/dev/null"), 1);
    EXPECT_EQ(Shell("cd '" + dir.string() + "' && '" + prog + "' p4330010.19o 2>/dev/null"), 2);
    EXPECT_EQ(Shell("'" + prog + "' 2>/dev/null"), 2);
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 3);  // the two inputs and the one restored file
    // An output name that is a pipe is no file to replace: it stays a pipe.
    fs::copy_file(kCrx, dir / "pipe.crx");
    ASSERT_EQ(::mkfifo((dir / "pipe.rnx").c_str(), 0600), 0);
    EXPECT_EQ(Shell("cd '" + dir.string() + "' && '" + prog + "' pipe.crx 2>err.txt"), 1);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.rnx"));
    EXPECT_NE(ReadFile(dir / "err.txt").find("pipe.rnx is not a regular file"), std::string::npos) << ReadFile(dir / "err.txt");
    fs::remove_all(dir);
}

}  // namespace
