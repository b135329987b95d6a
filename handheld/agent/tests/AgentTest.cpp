// The agent program on an emulated handheld in a temporary folder: its
// command line, exit codes, versions in registry.ini, the guard between
// agents, and imports checked with the sqlite3 program.
#include "FolderAgreement.h"
#include "MapTestSupport.h"

#include "AgentCommandLine.h"

#include <platform/Rapi.h>
#include <utils/ValueConversion.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <signal.h>
#include <thread>
#include <fstream>

// POSIX leaves this declaration to the program; Start copies the list into each agent's
// environment.
extern char** environ;

namespace {

using namespace mvtest;
namespace fs = std::filesystem;
using platform::rapi::FolderDevice;
using platform::rapi::RootKey;

// Evaluated at static initialization, before a test runs; when the path is empty, SetUp fails the
// fixture's tests.
const bool kEnvironment = !ProcessFolders::Path().empty();
const char16_t* const kKey = u"Software\\Corvane GNSS\\Q7K";

TEST(AgentCommandLine, SplitsAtBlanksOutsideQuotesAndReadsNumbersAsPercentI) {
    using V = std::vector<std::u16string>;
    // Two blanks in a row give no empty argument, and a backslash before a letter or a quote is
    // plain text, as device paths need.
    EXPECT_EQ(zava::SplitAgentCommandLine(u"3  \"My Map\" 0 1 \"\\Mounted Volume\\a b.txt\""),
              (V{u"3", u"My Map", u"0", u"1", u"\\Mounted Volume\\a b.txt"}));
    // Quotes only switch the splitting off and on: x"y z"w stays one argument and keeps its inner
    // blank.
    EXPECT_EQ(zava::SplitAgentCommandLine(u"1 \"\" 2 x\"y z\"w"), (V{u"1", u"", u"2", u"xy zw"}));
    // %i: 0x hexadecimal, leading 0 octal, trailing text ignored.
    const std::pair<const char16_t*, std::optional<int>> numbers[] = {
        {u"0x2", 2}, {u"010", 8}, {u" -1", -1}, {u"12abc", 12}, {u"abc", std::nullopt}, {u"", std::nullopt}};
    for (const auto& [text, value] : numbers) EXPECT_EQ(zava::ReadAgentNumber(text), value);
}

// Gives each test its own device folder and runs the real agent as a child process, so results are
// read from the exit code, the files and the databases it leaves.
class AgentProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kEnvironment);
        root = dir.path() + "/device";
        // Device paths lie under root/fs. This is the maps folder the agent uses when the registry
        // holds no "Data Path".
        maps = root + "/fs/Mounted Volume/KQV Data/Maps";
        fs::create_directories(maps);
    }
    // Runs the agent with the raw command line as its one argument.
    int Run(const std::string& line, const std::vector<std::string>& extraEnv = {}) { return Wait(Start(line, extraEnv)); }
    // Blocks until the child ends and reaps it, so a pid can be given here once. A failed Start
    // (-1) becomes -1000 without a wait, since waitpid(-1) would take any child.
    static int Wait(pid_t pid) {
        if (pid < 0) return -1000;
        int status = 0;
        waitpid(pid, &status, 0);
        // An exit status carries 8 bits: -3 from main arrives as 253, and the cast makes it -3
        // again. -1000 and -1001 lie outside -128..127, so they cannot be mistaken for an exit
        // code.
        return WIFEXITED(status) ? static_cast<signed char>(WEXITSTATUS(status)) : -1001;
    }
    // Returns at once with the running agent's pid, or -1 when it could not be started; the caller
    // must pass the pid to Wait.
    pid_t Start(const std::string& line, const std::vector<std::string>& extraEnv = {}) {
        const std::string program = std::string(MZ_BINARY_DIR) + "/bin/Q7KZava_Device";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("MZ_DEVICE_ROOT=" + root);
        env.push_back("MZ_AGENT_PROGRESS=record:" + dir.path() + "/progress.txt");
        env.push_back("MZ_AGENT_NOTICES=" + dir.path() + "/notices.txt");
        for (const auto& e : extraEnv) env.push_back(e);
        std::vector<char*> envp;
        // The pointers are taken only after the last push_back to env, because a growing vector
        // may move its strings and leave earlier pointers dangling.
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        // With one argument main splits the raw line itself; with none it records the versions and
        // ends.
        if (!line.empty()) argv.push_back(const_cast<char*>(line.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        return pid;
    }
    void Write(const std::string& name, const std::string& text) { std::ofstream(maps + "/" + name, std::ios::binary) << text; }
    std::string Q(const std::string& map, const std::string& sql) { return Trim(Sqlite3(maps + "/" + map + "/data.db", sql)); }
    // A file that was not written reads as an empty string, so the comparison fails instead of the
    // helper.
    std::string Read(const std::string& name) {
        std::ifstream in(dir.path() + "/" + name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempFolder dir;
    std::string root, maps;
};

TEST_F(AgentProgram, WithoutArgumentsRecordsTheVersions) {
    {
        FolderDevice device(root);
        ASSERT_TRUE(device.RegCreateKey(RootKey::LocalMachine, kKey));
        // Differs from the agent's own "150907", so KeepValue has to rewrite it. The other two
        // values are missing, which leads to a write as well.
        ASSERT_TRUE(device.RegSetString(RootKey::LocalMachine, kKey, u"ZavaSoftwareVersion", u"160725"));
    }
    EXPECT_EQ(Run(""), 0);
    // Opened anew after the agent has ended, so the checks read what the agent left rather than
    // what the first device object knew.
    FolderDevice device(root);
    EXPECT_EQ(device.RegQueryString(RootKey::LocalMachine, kKey, u"ZavaSoftwareVersion"), u"150907");
    // The versions of the handheld's engine, not the desktop's.
    EXPECT_EQ(device.RegQueryString(RootKey::LocalMachine, kKey, u"ZavaGeneralMapsDBVersion"), u"141215");
    EXPECT_EQ(device.RegQueryString(RootKey::LocalMachine, kKey, u"ZavaMapDBVersion"), u"150702");
    // No guard was taken and no maps folder set up.
    EXPECT_FALSE(fs::exists(root + "/{73B0F67F-C801-40d9-A8B2-58A0BF2331BD}.lock"));
    EXPECT_FALSE(fs::exists(maps + "/GenMapsData.db3"));
}

TEST_F(AgentProgram, ExitCodesOfTheCommandLine) {
    // 24 is Dispatch's answer to a number it has no command for, which includes -1, since the sign
    // is read; 13 refuses text that is no number, or missing or unusable arguments. The absent
    // nothing.xml gets past HostFile, which refuses folders but not missing files, so the
    // importer's own result 1 comes back.
    const std::pair<const char*, int> cases[] = {
        {"0", 0},
        {"4", 24},
        {"99", 24},
        {"-1", 24},
        {"x", 13},
        {"1 \"M\" 0", 13},              // three arguments
        {"1 \"M\" x \"\\f.txt\"", 13},  // layer index not a number
        {"1 \"\" 0 \"\\f.txt\"", 13},   // empty map name
        {"3 \"M\" 0 1", 13},
        {"2 \"M\" 0 \"\\nothing.xml\"", 1},
        {"2 \"Site\" 0 \"\\Mounted Volume\"", 13},  // a folder, not a file
        {"1 \"Site\" 0 \"\\Mounted Volume\"", 13},
    };
    for (const auto& [line, code] : cases) EXPECT_EQ(Run(line), code) << line;
    EXPECT_FALSE(fs::exists(maps + "/Site"));  // no map made for a refused path
}

TEST_F(AgentProgram, XmlDocumentIntoASite) {
    Write("doc.yqv",
          "<Document><Folder/>"
          "<Placemark type=\"Point\"><Point><coordinates>10.5,45.25,100</coordinates></Point></Placemark>"
          "<Placemark type=\"Point\"><Point><coordinates>10.6,45.3,101</coordinates></Point></Placemark>"
          "<Placemark type=\"Point\"><Point><coordinates>10.7,45.35,102</coordinates></Point></Placemark>"
          "<Placemark type=\"Polyline\"><LineString><coordinates>10.5,45.25,100 10.6,45.3,101</coordinates>"
          "</LineString></Placemark></Document>");
    // The code in hexadecimal runs command 2.
    EXPECT_EQ(Run("0x2 \"Site\" 0 \"\\Mounted Volume\\KQV Data\\Maps\\doc.yqv\""), 37);
    // The objects are stored although the command ended with 37, so that code does not mean an
    // empty import. The three points are the rows of OType 1.
    EXPECT_EQ(Q("Site", "SELECT OType, count(*) FROM GeometryObjects GROUP BY OType ORDER BY OType"), "1|3\n15|1\n23|1");
    // NoticeRecorder appends one line a notice, so the exact text fixes both their number and
    // their order.
    EXPECT_EQ(Read("notices.txt"), "UpdateFavoriteCS\nUpdateCodesAndTags\n");
    EXPECT_NE(Read("progress.txt").find("1003\tAdd polyline"), std::string::npos);
}

TEST_F(AgentProgram, DataPathFavouritesAndCodesLieOnTheDevice) {
    // The handheld's "Data Path" names the maps' data folder; its codes
    // database lies there and the favourites in \Mounted Volume\GeoData.
    const std::string data = root + "/fs/Storage Card/Field Data";
    const std::string favorites = root + "/fs/Mounted Volume/GeoData/Favorites.db3";
    fs::create_directories(data + "/Maps");
    // SQLite creates a missing database file but not its folder.
    fs::create_directories(fs::path(favorites).parent_path());
    {
        FolderDevice device(root);
        ASSERT_TRUE(device.RegCreateKey(RootKey::LocalMachine, kKey));
        // Init appends \Maps to this value, so the maps folder becomes \Storage Card\Field
        // Data\Maps.
        ASSERT_TRUE(device.RegSetString(RootKey::LocalMachine, kKey, u"Data Path", u"\\Storage Card\\Field Data"));
    }
    Sqlite3(favorites, "CREATE TABLE CoordinateSystemsFavorites (a, b, c, d, e, f, g, h)");
    std::string code = "CREATE TABLE Code (Id, Code, Symbol, Number, Description, GroupPath";
    // Six named columns and c1 to c10 make a table of 16.
    for (int i = 1; i <= 10; ++i) code += ", c" + std::to_string(i);
    Sqlite3(data + "/CodeTag_v1.db3",
            "CREATE TABLE Version (Name, Value); INSERT INTO Version VALUES ('Version', "
            "'2014_04_03'); CREATE TABLE Symbol (a, b, c, d); CREATE TABLE Tag (a, b, c, d, e); " +
                code + ");");
    std::ofstream(data + "/Maps/doc.xml")
        << "<Document><CoordinateSystems><CoordSys><name>Grid</name><datum><TRANSFORM_LIST "
           "TARGET_COORDINATE_SYSTEM_ID=\"CSG_UTM\" TARGET_COORDINATE_SYSTEM_ZN=\"33N\"/></datum></CoordSys>"
           "</CoordinateSystems><Placemark type=\"Point\"><Point><coordinates>1,2,3</coordinates></Point></Placemark>"
           "<Classifier><Folder><name>Roads</name><Placemark><Number>7</Number><Code>LMP</Code></Placemark>"
           "</Folder></Classifier></Document>";
    EXPECT_EQ(Run("2 \"Site\" 0 \"\\Storage Card\\Field Data\\Maps\\doc.xml\""), 0);
    EXPECT_EQ(Trim(Sqlite3(data + "/Maps/Site/data.db", "SELECT count(*) FROM GeometryObjects WHERE OType = 1")), "1");
    // The default maps folder stays untouched: the stored path replaces it.
    EXPECT_FALSE(fs::exists(maps + "/Site"));
    // The target system's id, its zone and the CoordSys name land in columns a, b and e.
    EXPECT_EQ(Trim(Sqlite3(favorites, "SELECT a, b, e, h FROM CoordinateSystemsFavorites")), "CSG_UTM|33N|Grid|0");
    // GroupPath takes the name of the Folder around the placemark.
    EXPECT_EQ(Trim(Sqlite3(data + "/CodeTag_v1.db3", "SELECT Code, Number, GroupPath FROM Code")), "LMP|7|Roads");
}

TEST_F(AgentProgram, PointFileIntoTheLayerOfTheIndex) {
    // The third line has no fields to read; it is skipped without failing the import, which leaves
    // three points.
    Write("p.txt", "K1,1,2,3,A\nK2,4,5,6,B\nbroken line\nK4,7,8,9,C\n");
    // The 120 serves as the total in the progress text and need not match the file's four lines.
    EXPECT_EQ(Run("1 \"M\" 5 \"\\Mounted Volume\\KQV Data\\Maps\\p.txt\" 120"), 0);
    // Without GROUP BY the aggregate gives one row: the count covers all joined points, while
    // LayerNum comes from one of them.
    EXPECT_EQ(Q("M", "SELECT l.LayerNum, count(*) FROM GeometryObjects g JOIN Layers l ON l.ID = g.Layer"), "5|3");
    EXPECT_NE(Read("progress.txt").find("1005\t1 of  120\n"), std::string::npos);
}

TEST_F(AgentProgram, AgentsNeverOverlap) {
    Write("p.txt", "K1,1,2,3,A\n");
    const std::string line = "1 \"M\" 0 \"\\Mounted Volume\\KQV Data\\Maps\\p.txt\"";
    // Another agent holds the guard: this one gives up after its wait.
    const int fd = ::open((root + "/{73B0F67F-C801-40d9-A8B2-58A0BF2331BD}.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // flock binds the lock to this opening of the file; the agent opens it separately, so its
    // attempts fail until the unlock below.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The short wait replaces the default of ten minutes. main then returns 1 before Init, so no
    // map is opened.
    EXPECT_EQ(Run(line, {"MZ_AGENT_MUTEX_WAIT_MS=200"}), 1);
    EXPECT_FALSE(fs::exists(maps + "/M/data.db"));
    ::flock(fd, LOCK_UN);
    ::close(fd);
    EXPECT_EQ(Run(line, {"MZ_AGENT_MUTEX_WAIT_MS=200"}), 0);
    EXPECT_EQ(Q("M", "SELECT count(*) FROM GeometryObjects"), "1");
    // Four agents started together take their turns: all succeed.
    std::vector<pid_t> agents;
    for (int i = 0; i < 4; ++i) agents.push_back(Start(line));
    // Waiting in start order is fine whichever agent ends first, because an ended child keeps its
    // status until it is reaped.
    for (pid_t pid : agents) EXPECT_EQ(Wait(pid), 0);
    // One point from the earlier run and one from each of the four: importing the same file again
    // adds points instead of replacing them.
    EXPECT_EQ(Q("M", "SELECT count(*) FROM GeometryObjects"), "5");
}

TEST_F(AgentProgram, ASecondAgentWaitsWhileTheFirstWorks) {
    // The first agent holds the guard while it blocks reading a pipe; the
    // second, started meanwhile, must not run before the first has ended.
    const std::string pipe = maps + "/pipe.txt";
    // Opening a pipe for reading blocks until a writer comes, which stops the first agent in the
    // middle of its command. HostFile lets a pipe through, as it is no folder.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Write("p.txt", "K1,1,2,3,B\n");
    const pid_t first = Start("1 \"M\" 0 \"\\Mounted Volume\\KQV Data\\Maps\\pipe.txt\"");
    ASSERT_GT(first, 0);
    // The first agent reads the pipe once it holds the guard.
    int writer = -1;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         writer < 0 && std::chrono::steady_clock::now() < deadline;) {
        // A non-blocking open for writing fails while nobody has the pipe open for reading, so
        // success shows that the first agent has reached its import. A blocking open could hang
        // the test.
        writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) ::usleep(10000);
    }
    ASSERT_GE(writer, 0) << "the first agent never read its file";
    const pid_t second = Start("1 \"M\" 0 \"\\Mounted Volume\\KQV Data\\Maps\\p.txt\"");
    ASSERT_GT(second, 0);
    ::usleep(1500000);
    int status = 0;
    // With WNOHANG, 0 means the child is still running. Nothing is reaped then, so the later Wait
    // can still collect its exit code.
    EXPECT_EQ(waitpid(second, &status, WNOHANG), 0) << "the second agent ran beside the first";
    const std::string line = "K1,1,2,3,A\n";
    EXPECT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(writer);
    // Closing the only writing end gave the first agent its end of file, so it can finish and
    // release the guard.
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    // One name from each file shows that both imports took effect; the inner ORDER BY settles the
    // order of the joined text.
    EXPECT_EQ(Q("M", "SELECT group_concat(Name) FROM (SELECT Name FROM GeometryObjects ORDER BY Name)"), "A,B");
}

// An import killed with SIGKILL at 30 points of its run: after the next
// facade open the catalogue mirrors exactly what the map holds, and the map
// holds each run's file whole or not at all.
TEST_F(AgentProgram, AnImportKilledAnywhereLeavesTheFolderRepairable) {
    std::string points;
    for (int i = 0; i < 40; ++i) points += "K" + std::to_string(i) + "," + std::to_string(i) + ",2,3,A\n";
    Write("p.txt", points);
    const std::string line = "1 \"M\" 0 \"\\Mounted Volume\\KQV Data\\Maps\\p.txt\"";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Run(line), 0);
    // The length of one full run, process start included, is the scale for the kill times below.
    const auto whole = std::chrono::steady_clock::now() - start;
    mvtest::ExpectFolderAgreement(maps, "after the whole import");
    // Ends at the first failure, since the map is not reset and later rounds would build on a
    // damaged folder.
    for (int i = 1; i <= 30 && !HasFailure(); ++i) {
        const pid_t pid = Start(line);
        ASSERT_GT(pid, 0);
        // Spreads the kills evenly inside the run: if it took 310 ms, they come 10, 20, up to 300
        // ms after the start.
        std::this_thread::sleep_for(whole * i / 31);
        ::kill(pid, SIGKILL);
        // The result is ignored, as the agent may have finished before the signal. The wait itself
        // matters: once the process is gone, its files are closed and the kernel has dropped its
        // lock, so neither the check nor the next agent meets it.
        Wait(pid);
        mvtest::ExpectFolderAgreement(maps, "killed at point " + std::to_string(i));
        // A file is one transaction: each run left all 40 of its points or none.
        EXPECT_EQ(std::stoi(Q("M", "SELECT count(*) FROM GeometryObjects")) % 40, 0) << "killed at point " << i;
    }
}

}  // namespace
