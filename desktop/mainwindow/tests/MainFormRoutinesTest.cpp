// The main window's decisions without windows: command line, recent list
// and captions, the size indicator, the processed project's name, the
// reference-station configuration, outside project files and file stems.
#include "mainwindow/MainFormRoutines.h"

#include "core/ProgramDatabase.h"
#include "core/VariantConversions.h"
#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sqlite3.h>

namespace qvx {
namespace {

namespace fs = std::filesystem;

// The arguments come without the program's name, so the first is the file. Switches match without
// regard to case, an unknown one such as /Q gives Nothing rather than None, and a third argument
// after /L changes nothing.
TEST(MainFormRoutines, CommandLine) {
    using K = TStartRequest::Kind;
    // overview.md, External interfaces: a file alone or with /P or /L opens it; /UPDAPSCFG stores the configuration.
    const struct {
        std::vector<std::string> args;
        K kind;
    } cases[] = {
        {{}, K::None},
        {{"a.wqa"}, K::OpenProject},
        {{"a.wqa", "/p"}, K::OpenProject},
        {{"a.wqa", "/L"}, K::OpenProject},
        {{"a.cfg", "/UpdApsCfg"}, K::StoreApsConfig},
        {{"a.wqa", "/Q"}, K::Nothing},
        {{"a.wqa", "/L", "more"}, K::OpenProject},
    };
    for (const auto& c : cases) {
        const TStartRequest r = ParseCommandLine(c.args);
        EXPECT_EQ(r.kind, c.kind) << (c.args.empty() ? "" : c.args.back());
        // An empty list has no front(). The other rows expect the path whatever their kind, so
        // even the /Q row must report a.wqa.
        if (!c.args.empty()) {
            EXPECT_EQ(r.path, c.args.front());
        }
    }
}

TEST(MainFormRoutines, RecentListMovesAnEntryToTheFront) {
    // The path passed is often the list's own entry (opening the last project
    // at start-up); it must survive the erase that removes it.
    const struct {
        size_t from;
        std::vector<std::string> expected;
    } cases[] = {
        {0, {"/p/a.wqa", "/p/b.wqa", "/p/c.wqa"}},
        {2, {"/p/c.wqa", "/p/a.wqa", "/p/b.wqa"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list{"/p/a.wqa", "/p/b.wqa", "/p/c.wqa"};
        list.reserve(list.size());
        // The argument refers into the list itself. Without a copy taken before the erase, row 0
        // would go wrong quietly: once a.wqa is gone its slot holds b.wqa, which would go to the
        // front instead.
        AddRecentProject(list, list[c.from]);
        EXPECT_EQ(list, c.expected) << c.from;
    }
    // A new path goes first and the list keeps its limit.
    std::vector<std::string> full;
    for (size_t i = 0; i < kMaxRecentProjects; ++i) full.push_back("/p/" + std::to_string(i) + ".wqa");
    AddRecentProject(full, "/p/new.wqa");
    ASSERT_EQ(full.size(), kMaxRecentProjects);
    EXPECT_EQ(full.front(), "/p/new.wqa");
    // The new entry pushes out the last one. With a limit of 10, for example, 0 to 9 fill the
    // list, 9.wqa drops off and 8.wqa ends it.
    EXPECT_EQ(full.back(), "/p/" + std::to_string(kMaxRecentProjects - 2) + ".wqa");
}

TEST(MainFormRoutines, RecentCaptionsKeepTheFolderStartAndTheFileName) {
    const std::string path = "/home/surveyor/Documents/Morvex Zava_Projects/Region North/Block 7/Survey.wqa";
    // Fits while the caption has at most n characters.
    for (size_t n : {200u, 60u, 45u, 10u}) {
        const std::string c = ShortenRecentCaption(path, [n](const std::string& s) { return s.size() <= n; });
        EXPECT_EQ(c.rfind("/home/", 0), 0u) << c;
        EXPECT_EQ(c.substr(c.size() - 11), "/Survey.wqa") << c;
        if (n >= path.size())
            EXPECT_EQ(c, path);
        else
            EXPECT_NE(c.find(".../"), std::string::npos) << c;
        // The path has 77 characters, so 200 leaves it whole. The length is checked at 45 only: 10
        // cannot be met, as /Survey.wqa alone has 11 characters, yet a caption with the folder
        // start and the name must still come back.
        if (n == 45) {
            EXPECT_LE(c.size(), 45u) << c;
        }
    }
    // Short folders and bare names end too.
    EXPECT_EQ(ShortenRecentCaption("/a/b.wqa", [](const std::string&) { return false; }), "/a/b.wqa");
    // Without a folder there is nothing to cut, so the name comes back whole although the
    // predicate refuses it.
    EXPECT_EQ(ShortenRecentCaption("b.wqa", [](const std::string&) { return false; }), "b.wqa");
}

TEST(MainFormRoutines, SizeIndicator) {
    // Green up to half of 2147483648 bytes, yellow up to three quarters, red above.
    const struct {
        // The last row, 3000000000, does not fit an int32_t. Both limits belong to the lower
        // level: 1073741824 is still green and one byte more is yellow, 1610612736 is still yellow
        // and one byte more is red. A negative size counts as green.
        int64_t size;
        TSizeIndicator::Level level;
        const char* hint;
    } cases[] = {
        {-1, TSizeIndicator::Green, "< 1Gb"},
        {0, TSizeIndicator::Green, "< 1Gb"},
        {1073741824, TSizeIndicator::Green, "< 1Gb"},
        {1073741825, TSizeIndicator::Yellow, "< 1.5Gb"},
        {1610612736, TSizeIndicator::Yellow, "< 1.5Gb"},
        {1610612737, TSizeIndicator::Red, "> 1.5Gb"},
        {3000000000, TSizeIndicator::Red, "> 1.5Gb"},
    };
    for (const auto& c : cases) {
        const TSizeIndicator s = DatabaseSizeIndicator(c.size);
        EXPECT_EQ(s.level, c.level) << c.size;
        EXPECT_EQ(s.hint, c.hint) << c.size;
    }
}

TEST(MainFormRoutines, ProcessedProjectName) {
    TDateTime when = 0;
    ASSERT_TRUE(EncodeDateTime(2026, 12, 27, 9, 5, 0, 0, when));
    // A trailing _YY.MM.DD_hhmm goes, other names stay whole.
    const struct {
        // The folder comes from the second path, the name from the sent one. A stamp has 14
        // characters (two underscores, 8 for the date, 4 for the time); a stem of just those would
        // leave no name, so it is kept and gets a second stamp. Dashes in the date make it no
        // stamp.
        const char* sent;
        const char* expected;
    } cases[] = {
        {"/p/Site_24.03.15_1042.wqa", "/d/Site_26.12.27_0905.wqa"},
        {"/p/Site.wqa", "/d/Site_26.12.27_0905.wqa"},
        {"/p/_24.03.15_1042.wqa", "/d/_24.03.15_1042_26.12.27_0905.wqa"},  // exactly 14 characters
        {"/p/Site_24-03-15_1042.wqa", "/d/Site_24-03-15_1042_26.12.27_0905.wqa"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessedProjectPath(c.sent, "/d/0A1B2C3D.wqa", when), c.expected) << c.sent;
}

TEST(MainFormRoutines, FileStemsAndSeparators) {
    for (const char* ok : {"EGM96", "Local geoid 1", "geoid.v2"}) EXPECT_TRUE(IsSafeFileStem(ok)) << ok;
    // Two dots in a row are refused even inside a name, as in x..y, while the single dot of
    // geoid.v2 passes.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "c:x", "x..y"}) EXPECT_FALSE(IsSafeFileStem(bad)) << bad;
    EXPECT_EQ(StoredSeparator("tab"), "\t");
    EXPECT_EQ(StoredSeparator("TaB"), "\t");
    EXPECT_EQ(StoredSeparator(" | "), " | ");
    EXPECT_EQ(ShownSeparator("\t"), "Tab");
    EXPECT_EQ(ShownSeparator(";"), ";");
}

class RoutineFiles : public ::testing::Test {
protected:
    // The temporary stream closes at the end of its statement, so the file is complete before its
    // path is returned. Binary mode keeps the bytes as given.
    std::string Write(const std::string& name, const std::string& text) {
        std::ofstream((dir / name).string(), std::ios::binary) << text;
        return (dir / name).string();
    }
    mztest::IsolatedFolder folder{"routines-"};
    // Initialised from folder, which must therefore stay declared above it.
    const fs::path& dir = folder.Path();
};

TEST_F(RoutineFiles, ReferenceStationConfiguration) {
    fs::create_directories(dir / "common");
    const std::string aps = (dir / "common" / "aps.cfg").string();
    const std::string good = Write("good.cfg",
                                   "<Parametrs><SiteSystems><SiteSystem Name=\"N\" Host=\"h\" DirFiles=\"d\" "
                                   "FilesNames=\"f\"/></SiteSystems></Parametrs>");
    ASSERT_TRUE(StoreApsConfig(good, (dir / "common").string()));
    std::ifstream in(aps);
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    // Files that are no configuration leave aps.cfg as it was.
    for (const std::string& text :
         {std::string("<Parametrs><SiteSystems><SiteSystem Name=\"N\" Host=\"\" DirFiles=\"d\" FilesNames=\"f\"/>"
                      "</SiteSystems></Parametrs>"),
          std::string("<Other><SiteSystems/></Other>"), std::string("garbage <"), std::string()}) {
        // Declared anew for each text, so a reason left by the previous refusal cannot satisfy the
        // check below. The texts are an empty Host, another root element, broken XML and an empty
        // file.
        std::string why;
        EXPECT_FALSE(StoreApsConfig(Write("bad.cfg", text), (dir / "common").string(), &why)) << text;
        EXPECT_FALSE(why.empty());
        std::ifstream again(aps);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), stored);
    }
    EXPECT_FALSE(StoreApsConfig((dir / "missing.cfg").string(), (dir / "common").string()));
    EXPECT_FALSE(fs::exists(aps + ".part"));
}

TEST_F(RoutineFiles, OutsideProjects) {
    // Makes a database holding just the Version row that the check reads, and closes it so that
    // the file is complete when its path is returned.
    auto project = [&](const std::string& name, int version) {
        const std::string path = (dir / name).string();
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        const std::string sql =
            "CREATE TABLE Version (ID INTEGER, num INTEGER); INSERT INTO Version VALUES (1, " + std::to_string(version) + ");";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return path;
    };
    std::string why;
    EXPECT_TRUE(CheckOutsideProject(project("ok.wqa", 124), 124, &why)) << why;
    EXPECT_FALSE(CheckOutsideProject(project("newer.wqa", 125), 124, &why));
    EXPECT_NE(why.find("newer"), std::string::npos);
    EXPECT_FALSE(CheckOutsideProject(Write("junk.wqa", "not a database"), 124, &why));
    EXPECT_FALSE(CheckOutsideProject((dir / "none.wqa").string(), 124, &why));
    // A file cut short is damaged.
    const std::string cut = project("cut.wqa", 124);
    {
        sqlite3* db = nullptr;
        sqlite3_open(cut.c_str(), &db);
        // The blob fills about 49 pages at a page size of 4096, so halving the file loses pages of
        // Big while the small Version table near the start survives. Reading the version alone
        // would not notice the damage.
        sqlite3_exec(db, "CREATE TABLE Big (x BLOB); INSERT INTO Big VALUES (randomblob(200000));", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    fs::resize_file(cut, fs::file_size(cut) / 2);
    EXPECT_FALSE(CheckOutsideProject(cut, 124, &why));
}

}  // namespace
}  // namespace qvx
