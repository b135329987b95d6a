// Geoid downloads against loopback servers: python3's http.server for whole
// files and pointer chains, and a server of broken bodies (a dropped link, a
// trickle to cancel). Whatever fails, nothing is left in the folders and a
// file already installed keeps its contents.
#include "coordsys/geoid/GeoidDownload.h"
#include "mztest/TestFolder.h"

#include "coordsys/geoid/GeoidModels.h"
#include "mztest/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace qvx {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A TXGEO grid of 3 x 2 nodes, as the importers write it.
std::string TxgeoBytes() {
    TQVX_TxgeoHeader h;
    h.X0 = 10, h.Y0 = 50, h.DX = 1, h.DY = -1;
    h.X1 = 12, h.Y1 = 49;
    h.SetDimensions(3, 2);
    const auto head = h.Serialize();
    std::string s(head.begin(), head.end());
    s.append(6 * 4, '\0');
    return s;
}

std::string Filler(size_t n) {
    std::string s(n, 'x');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

class GeoidDownload : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = mztest::MakeTempFolder("geoid-download-").string();
        served_ = dir_ / "www";
        fs::create_directories(ServedFolder(0));
        fs::create_directories(ServedFolder(1));
        geoData_ = dir_ / "GeoData";
        ASSERT_TRUE(server_.ServeFolder(served_)) << "no loopback server";
        settings_.Server = server_.Url();
        settings_.AllowHttp = true;
        settings_.ConnectTimeoutSeconds = 5;
        settings_.StallSeconds = 10;
    }
    void TearDown() override {
        server_.Stop();
        broken_.Stop();
        fs::remove_all(dir_);
    }

    // Starts the server of broken bodies and points the settings at it.
    void UseBrokenServer() {
        ASSERT_TRUE(broken_.ServeBroken(dir_ / "broken.port"));
        settings_.Server = broken_.Url();
    }

    fs::path ServedFolder(int mode) const {
        return served_ / (mode == 1 ? "files/software/GeoData" : "files/software/GeoData/GeoDataII");
    }
    void Serve(const std::string& name, const std::string& bytes, int mode = 0) { WriteFile(ServedFolder(mode) / name, bytes); }
    std::set<std::string> Files(const fs::path& folder) const {
        std::set<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
        return names;
    }
    bool Get(const std::string& name, std::string& error, int mode = 0, const std::string& target = {}) {
        TGeoidDownloadRequest r;
        r.Mode = mode;
        r.FileName = name;
        r.GeoDataFolder = geoData_.string();
        r.TargetFolder = target;
        std::atomic<bool> stop{false};
        return DownloadGeoidFile(settings_, r, events_, stop, error);
    }

    fs::path dir_, served_, geoData_;
    test::LoopbackHttpServer server_, broken_;
    TGeoidDownloadSettings settings_;
    TGeoidDownloadEvents events_;
};

TEST_F(GeoidDownload, WholeFilesAndPointerChainsAreSaved) {
    const std::string plain = Filler(150), grid = TxgeoBytes();
    Serve("plain.dat", plain);
    Serve("local.grd", grid);
    // A 20-byte body is the name of the file to fetch instead.
    Serve("pointer.grd", "local.grd\r\n" + std::string(9, '\n'));
    // Four pointers in a row still reach the file.
    Serve("p1.grd", "p2.grd\n");
    Serve("p2.grd", "p3.grd\n");
    Serve("p3.grd", "p4.grd\n");
    Serve("p4.grd", "local.grd\n");
    const struct {
        const char* name;
        std::set<std::string> saved;
    } cases[] = {
        {"plain.dat", {"plain.dat"}},
        {"pointer.grd", {"pointer.grd", "local.grd"}},
        {"p1.grd", {"p1.grd", "p2.grd", "p3.grd", "p4.grd", "local.grd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(geoData_);
        std::string error;
        EXPECT_TRUE(Get(c.name, error)) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(Files(geoData_), c.saved);
    }
    EXPECT_EQ(ReadFile(geoData_ / "local.grd"), grid);
    EXPECT_EQ(ReadFile(geoData_ / "p4.grd"), "local.grd\n");

    // A new download replaces the file of that name.
    WriteFile(geoData_ / "plain.dat", "old");
    std::string error;
    EXPECT_TRUE(Get("plain.dat", error)) << error;
    EXPECT_EQ(ReadFile(geoData_ / "plain.dat"), plain);
}

TEST_F(GeoidDownload, FailuresLeaveNothingAndKeepWhatIsInstalled) {
    Serve("empty.grd", "");
    Serve("escape.grd", "../x\n");
    Serve("slash.grd", "sub/x.grd");
    Serve("c1.grd", "c2.grd");
    Serve("c2.grd", "c3.grd");
    Serve("c3.grd", "c4.grd");
    Serve("c4.grd", "c5.grd");
    Serve("c5.grd", "c6.grd");
    Serve("c6.grd", TxgeoBytes());
    Serve("loop.grd", "loop.grd");
    Serve("dangling.grd", "missing.grd");
    // Bodies that are not what their names say: an error page, a cut grid.
    Serve("html.gsb", "<html><body>Not here</body></html>" + std::string(100, ' '));
    std::string cut = TxgeoBytes();
    cut.resize(cut.size() - 4);
    Serve("cut.grd", cut);
    std::string gtx(40, '\0');
    gtx[35] = 2, gtx[39] = 2;  // 2 x 2 nodes announced, none sent
    Serve("short.gtx", gtx + std::string(70, '\0'));
    // Node counts of a damaged header whose product overflows 64 bits.
    std::string huge(40, '\0');
    for (size_t i = 32; i < 40; ++i) huge[i] = i % 4 == 0 ? '\x7f' : '\xff';
    Serve("huge.gtx", huge + std::string(100, '\0'));
    std::string hugeGrid = TxgeoBytes();
    const int32_t most = 0x7fffffff;
    std::memcpy(&hugeGrid[114], &most, 4);
    std::memcpy(&hugeGrid[118], &most, 4);
    Serve("huge.grd", hugeGrid);
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"empty.grd", "The server sent an empty file for \"empty.grd\""},
        {"escape.grd", "Illegal file name \"../x\""},
        {"slash.grd", "Illegal file name \"sub/x.grd\""},
        // Five pointers: the chain is broken.
        {"c1.grd", "Too many file name pointers from \"c1.grd\""},
        {"loop.grd", "Too many file name pointers from \"loop.grd\""},
        {"dangling.grd", "HTTP error 404 for "},
        {"absent.grd", "HTTP error 404 for "},
        {"html.gsb", "\"html.gsb\" is not a valid grid file"},
        {"cut.grd", "\"cut.grd\" is not a valid grid file"},
        {"short.gtx", "\"short.gtx\" is not a valid grid file"},
        {"huge.gtx", "\"huge.gtx\" is not a valid grid file"},
        {"huge.grd", "\"huge.grd\" is not a valid grid file"},
        {"../escape.grd", "Illegal file name \"../escape.grd\""},
    };
    const std::string installed = "installed contents";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(geoData_);
        const std::string keep = fs::path(c.name).filename().string();
        WriteFile(geoData_ / keep, installed);
        std::string error;
        EXPECT_FALSE(Get(c.name, error));
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error);
        EXPECT_EQ(Files(geoData_), std::set<std::string>{keep});
        EXPECT_EQ(ReadFile(geoData_ / keep), installed);
    }
}

TEST_F(GeoidDownload, PlainHttpOnlyWhenAllowed) {
    Serve("plain.dat", Filler(150));
    settings_.AllowHttp = false;
    std::string error;
    EXPECT_FALSE(Get("plain.dat", error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(Files(geoData_).empty());
}

TEST_F(GeoidDownload, PackagesGoToTheirFolderByTheirOwnPathAndAreNotChecked) {
    const std::string package = Filler(30);
    Serve("GeoData.msi", package, 1);
    Serve("GeoData.msi", "the grid folder's file", 0);
    const fs::path target = dir_ / "chosen";
    std::string error;
    ASSERT_TRUE(Get("GeoData.msi", error, 1, target.string())) << error;
    EXPECT_EQ(ReadFile(target / "GeoData.msi"), package);
    // Saved, never made runnable.
    EXPECT_EQ(fs::status(target / "GeoData.msi").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_directory(geoData_));
    EXPECT_TRUE(Files(geoData_).empty());
}

TEST_F(GeoidDownload, ProgressIsReportedFromStartToEnd) {
    Serve("plain.dat", Filler(150));
    std::vector<std::string> names;
    int64_t total = -1, announced = -1, done = -1;
    int ends = 0;
    events_.Naming = [&](const std::string& n) { names.push_back(n); };
    events_.WorkBegin = [&](int64_t t, int64_t a) { total = t, announced = a; };
    events_.Work = [&](int64_t d) { done = d; };
    events_.WorkEnd = [&] { ++ends; };
    std::string error;
    ASSERT_TRUE(Get("plain.dat", error)) << error;
    EXPECT_EQ(names, std::vector<std::string>{"plain.dat"});
    EXPECT_EQ(total, 150);
    EXPECT_EQ(announced, 150);
    EXPECT_EQ(done, 150);
    EXPECT_EQ(ends, 1);
}

TEST_F(GeoidDownload, ADroppedLinkIsConnectionLost) {
    UseBrokenServer();
    WriteFile(geoData_ / "short.grd", "installed");
    std::string error;
    EXPECT_FALSE(Get("short.grd", error));
    EXPECT_EQ(error, "Connection lost");
    EXPECT_EQ(Files(geoData_), std::set<std::string>{"short.grd"});
    EXPECT_EQ(ReadFile(geoData_ / "short.grd"), "installed");
}

// Bodies past the size limit with no length announced, and redirections to
// another host: refused, nothing left, the installed file kept. The limit is
// set low; libcurl's own limit only sees announced lengths.
TEST_F(GeoidDownload, EndlessBodiesAndForeignRedirectionsAreRefused) {
    UseBrokenServer();
    settings_.MaxBytes = 1 << 20;
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"endless.grd", "The file at "},
        {"endless-chunked.grd", "The file at "},
        {"elsewhere-filler.dat", "The server redirected "},
        {"same-elsewhere-filler.dat", "The server redirected "},
        {"same-same-same-same-filler.dat", "Too many redirections from "},
    };
    const std::string installed = "installed contents";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(geoData_);
        WriteFile(geoData_ / c.name, installed);
        std::string error;
        EXPECT_FALSE(Get(c.name, error));
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << error;
        if (std::strncmp(c.error, "The file at ", 12) == 0) {
            EXPECT_NE(error.find(" is larger than 1048576 bytes"), std::string::npos) << error;
        }
        EXPECT_EQ(Files(geoData_), std::set<std::string>{c.name});
        EXPECT_EQ(ReadFile(geoData_ / c.name), installed);
    }
    // A redirection on the server itself is followed.
    std::string error;
    EXPECT_TRUE(Get("same-filler.dat", error)) << error;
    EXPECT_EQ(ReadFile(geoData_ / "same-filler.dat"), Filler(150));
}

// What a killed download left is cleared at the next start; a temporary
// still being written (fresh) is not.
TEST_F(GeoidDownload, StaleTemporariesAreRemoved) {
    Serve("plain.dat", Filler(150));
    WriteFile(geoData_ / "egm.grd.tmp-12345", std::string(1000, 'z'));
    WriteFile(geoData_ / "egm.grd.tmp-777", "fresh");
    WriteFile(geoData_ / "notes.tmp-x", "not a temporary of ours");
    fs::last_write_time(geoData_ / "egm.grd.tmp-12345", fs::file_time_type::clock::now() - std::chrono::hours(1));
    fs::last_write_time(geoData_ / "notes.tmp-x", fs::file_time_type::clock::now() - std::chrono::hours(1));
    std::string error;
    ASSERT_TRUE(Get("plain.dat", error)) << error;
    EXPECT_EQ(Files(geoData_), (std::set<std::string>{"egm.grd.tmp-777", "notes.tmp-x", "plain.dat"}));
}

TEST_F(GeoidDownload, CancelDuringTheTransferEndsWithoutErrorOrFile) {
    UseBrokenServer();
    TGeoidDownloadRequest r;
    r.FileName = "slow.grd";
    r.GeoDataFolder = geoData_.string();
    std::atomic<int64_t> done{0};
    std::atomic<int> outcome{-1};
    TGeoidDownloadEvents events;
    events.Work = [&](int64_t d) { done = d; };
    TGeoidDownloadThread thread(settings_, r, events, [&](bool ok) { outcome = ok ? 1 : 0; });
    thread.Start();
    // A loaded machine may be slow to start the transfer.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         done < 4096 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(done, 4096) << "the transfer did not start";
    const auto asked = std::chrono::steady_clock::now();
    thread.Terminate();
    thread.WaitFor();
    // Far less than the 200 s the trickle would take.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(thread.ErrorText(), "");
    EXPECT_TRUE(Files(geoData_).empty());
}

TEST(GeoidDownloadPaths, ModesHaveTheirServerFolders) {
    EXPECT_EQ(GeoidDownloadPath(0, "a.grd"), "/files/software/GeoData/GeoDataII/a.grd");
    EXPECT_EQ(GeoidDownloadPath(1, "GeoData.msi"), "/files/software/GeoData/GeoData.msi");
}

}  // namespace
}  // namespace qvx
