#include "microutil/LogFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using microutil_test::ReadAll;
using microutil_test::TempDir;
using microutil_test::WriteAll;

namespace {

std::vector<std::string> Lines(const fs::path& p) {
    std::istringstream in(ReadAll(p));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The host starts from a folder of its own whose name has a dot in it: the
// log goes into the user's data folder, named after the program, never
// beside the program itself.
TEST(ProcessLog, HostProgramLogsIntoTheUsersDataFolderWithoutInitialisation) {
    TempDir dir;
    const fs::path hostDir = dir / "field.v2";
    fs::create_directory(hostDir);
    const fs::path built = MICROUTIL_LOGHOST;
    const fs::path host = hostDir / "fieldhost";
    fs::copy_file(built, host);
    for (const auto& e : fs::directory_iterator(built.parent_path()))
        if (e.path().filename().string().rfind("libmicroutil.so", 0) == 0)
            fs::copy(e.path(), hostDir / e.path().filename(), fs::copy_options::copy_symlinks);

    const fs::path data = dir / "user data";
    const std::string env = "MZ_APPDATA_DIR='" + data.string() + "' ";
    const fs::path logFile = data / "MorvexZava" / "logs" / "fieldhost.log";
    const std::string cmd = env + "'" + host.string() +
                            "' hello 'Gr\xC3\xBC\xC3\x9F"
                            "e'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(fs::exists(logFile));
    EXPECT_FALSE(fs::exists(hostDir / "fieldhost.log"));
    EXPECT_FALSE(fs::exists(dir / "field.log"));

    const auto lines = Lines(logFile);
    ASSERT_EQ(lines.size(), 4u) << ReadAll(logFile);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(   1 - \(\d+\.\d{3}\) - <1> - Program started\.)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(   2 - \(\d+\.\d{3}\) - <2> - message 1: hello)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("   3 - \\(\\d+\\.\\d{3}\\) - <2> - message 2: Gr\xC3\xBC\xC3\x9F"
                                                      "e")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(   4 - \(\d+\.\d{3}\) - <1> - Program finished\.)"))) << lines[3];

    // Every start overwrites the log of the last run.
    ASSERT_EQ(std::system((env + "'" + host.string() + "'").c_str()), 0);
    EXPECT_EQ(Lines(logFile).size(), 2u);
}

struct StartCase {
    const char* what;
    int mode;
    bool named;
    int expected;
};

TEST(LogFile, StartResultCodes) {
    TempDir dir;
    const std::string name = (dir / "a.log").string();
    const StartCase cases[] = {
        {"mode 0", 0, true, 6},
        {"append flag alone chooses no output", 0x10, true, 5},
        {"delete-empty flag alone", 0x08, true, 5},
        {"file output without a naming rule", 0x02, true, 1},
        {"file output of an empty name", 0x01, false, 1},
        {"debugger output only", 0x40, false, 0},
        {"plain file", 0x01, true, 0},
    };
    for (const auto& c : cases) {
        CLogFile log;
        EXPECT_EQ(c.named ? log.Start(name.c_str(), c.mode, 0, 3) : log.Start(c.mode, 0, 3), c.expected) << c.what;
        EXPECT_EQ(log.GetStatus(), c.expected == 0 ? 1 : 0) << c.what;
    }

    CLogFile log;
    EXPECT_EQ(log.Start((dir / "no-such-folder" / "x.log").string().c_str(), 0x01, 0, 3), 1);
    EXPECT_EQ(log.Stop(), 2);
    EXPECT_EQ(log.Pause(), 2);
    EXPECT_EQ(log.Continue(), 3);
    ASSERT_EQ(log.Start(name.c_str(), 0x01, 0, 3), 0);
    EXPECT_EQ(log.Start((dir / "b.log").string().c_str(), 0x01, 0x0E, 1), 4);
    EXPECT_EQ(log.GetLevel(), 3) << "a refused start changes nothing";
    EXPECT_STREQ(log.GetFilename(), name.c_str());
    EXPECT_EQ(log.Stop(), 0);
    EXPECT_EQ(log.Stop(), 2);
    EXPECT_FALSE(fs::exists(dir / "b.log"));
}

TEST(LogFile, DebuggerOnlyLoggerHasNoFileToStop) {
    CLogFile log;
    ASSERT_EQ(log.Start(0x40, 0, 3), 0);
    EXPECT_EQ(log.Stop(), 2);
    EXPECT_EQ(log.GetStatus(), 1);
}

TEST(LogFile, TimeModeAppendsSixDigitsToTheName) {
    TempDir dir;
    const std::string base = (dir / "run").string();
    CLogFile log;
    ASSERT_EQ(log.Start(base.c_str(), 0x05, 0, 3), 0);
    const std::string opened = log.GetFilename();
    EXPECT_TRUE(std::regex_match(
        opened, std::regex(std::regex_replace(base, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + R"(\d{6})")))
        << opened;
    log.Stop();
    EXPECT_TRUE(fs::exists(opened));
}

TEST(LogFile, DeleteEmptyRemovesOnlyFilesThatStayedEmpty) {
    TempDir dir;
    {
        CLogFile log;
        ASSERT_EQ(log.Start((dir / "empty.log").string().c_str(), 0x09, 0, 3), 0);
        EXPECT_EQ(log.Stop(), 0);
        EXPECT_FALSE(fs::exists(dir / "empty.log"));
    }
    {
        WriteAll(dir / "old.log", "earlier run\n");
        CLogFile log;
        ASSERT_EQ(log.Start((dir / "old.log").string().c_str(), 0x19, 0, 3), 0);
        EXPECT_EQ(log.Stop(), 0);
        EXPECT_EQ(ReadAll(dir / "old.log"), "earlier run\n");
    }
    {
        CLogFile log;
        ASSERT_EQ(log.Start((dir / "used.log").string().c_str(), 0x09, 0, 3), 0);
        log.LogMessage("one line", 1);
        log.Stop();
        EXPECT_EQ(ReadAll(dir / "used.log"), "one line\n");
    }
}

TEST(LogFile, PrefixesLevelsAndIndentation) {
    TempDir dir;
    const fs::path file = dir / "p.log";
    CLogFile log;
    ASSERT_EQ(log.Start(file.string().c_str(), 0x01, 0x08 | 0x04 | 0x100, 2), 0);
    log.LogMessage("level zero", 0);
    log.LogMessage("too deep", 3);  // dropped, and not counted
    log.LogMessage(2, "value %d of %s", 7, "x");
    log.Pause();
    log.LogMessage("while paused", 1);
    log.Continue();
    log.SetLevel(-1);
    log.LogMessage("negative level writes nothing", 0);
    log.Stop();
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "   1 - <0> -  level zero");
    EXPECT_EQ(lines[1], "   2 - <2> -       value 7 of x");
}

TEST(LogFile, LongTextsAreCutOnCharacterBoundaries) {
    TempDir dir;
    const fs::path file = dir / "long.log";
    CLogFile log;
    ASSERT_EQ(log.Start(file.string().c_str(), 0x01, 0, 3), 0);
    std::string umlauts;
    for (int i = 0; i < 1500; ++i) umlauts += "\xC3\xBC";  // 3000 bytes
    log.LogMessage(1, "%s", umlauts.c_str());
    log.LogMessage(umlauts.c_str(), 1);
    log.Stop();
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 1022u);  // the 1024-byte message area, whole characters only
    EXPECT_EQ(lines[1].size(), 2046u);  // the 2048-byte line buffer with its line feed
    for (const auto& l : lines) EXPECT_EQ(l.substr(l.size() - 2), "\xC3\xBC");
}

TEST(LogFile, ConcurrentWritersNeverMixLines) {
    TempDir dir;
    const fs::path file = dir / "mt.log";
    CLogFile log;
    ASSERT_EQ(log.Start(file.string().c_str(), 0x01, 0x08, 3), 0);
    constexpr int kThreads = 8, kLines = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) log.LogMessage(1, "thread %d line %d end", t, i);
        });
    for (auto& th : threads) th.join();
    log.Stop();
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), std::size_t(kThreads * kLines));
    std::set<int> counters;
    const std::regex shape(R"( *(\d+) - thread \d line \d+ end)");
    for (const auto& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, shape)) << l;
        counters.insert(std::stoi(m[1]));
    }
    EXPECT_EQ(counters.size(), lines.size());
}

}  // namespace
