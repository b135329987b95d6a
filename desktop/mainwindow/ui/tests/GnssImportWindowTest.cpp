// Project > Import files with the GNSS kinds (RINEX, SP3, RTCM 3, native and
// u-blox logs), one after another into one
// project, against the rows Import folder makes of the same files (counted
// by sqlite3 in the project file).
#include "MainFormTestSupport.h"

#include <QStatusBar>

#include <cstdio>
#include <utime.h>

using namespace qvx;
using namespace qvx::test;

namespace {

// One number from sqlite3 of Debian reading the project file.
long long SqliteCount(const std::string& file, const std::string& table) {
    const std::string cmd = "sqlite3 -cmd '.timeout 60000' '" + file + "' 'SELECT Count(*) FROM " + table + "'";
    long long n = -1;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        if (std::fscanf(p, "%lld", &n) != 1) n = -1;
        ::pclose(p);
    }
    return n;
}

}  // namespace

using GnssImportWindow = ProgramFixture;

TEST_F(GnssImportWindow, EachKindThroughImportFilesGivesTheRowsOfImportFolder) {
    const fs::path day = root / "docs" / "day092";
    fs::create_directories(day);
    for (const char* name : {"07590920.05o", "07590920.05n"})
        fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/" + name, day / name);
    const fs::path picked = root / "docs" / "picked";
    fs::create_directories(picked);
    for (const char* name :
         {"rinex/07590920.05o", "rinex/07590920.05n", "sp3/igs15904.sp3", "rtcm3/testglo.rtcm3", "ubx/ubx_20080526.ubx"})
        fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/" + name, picked / fs::path(name).filename());
    // The stream's week and day come from its file time: 2009-10-02 23:10 UTC (date -u -d ... +%s).
    const struct utimbuf when { 1254525000, 1254525000 };
    ASSERT_EQ(utime((picked / "testglo.rtcm3").c_str(), &when), 0);
    const std::string log = WriteReceiverLog(picked, "3040");

    // The reference: Import folder of the observation and navigation file.
    const std::string folderProject = NewProject("Folder");
    Form({folderProject});
    Events();
    form->SelectFolderName = [&](const std::string&) { return day.string(); };
    form->Action("miImportFolder")->trigger();
    Events(200);
    ASSERT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    form.reset();

    const std::string project = NewProject("Files");
    Form({project});
    Events();
    std::vector<std::string> next;
    std::string filter;
    form->SelectOpenFileNames = [&](const std::string&, const std::string& filters) {
        filter = filters;
        return next;
    };
    const auto importFiles = [&](std::vector<std::string> files) {
        next = std::move(files);
        form->Action("miImportFiles")->trigger();
        Events(200);
    };
    importFiles({(picked / "07590920.05n").string()});
    importFiles({(picked / "07590920.05o").string()});
    ASSERT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    EXPECT_EQ(filter.rfind("All GNSS files (", 0), 0u);
    for (const char* table : {"Navigations", "RinexFiles", "Epochs", "SatHeader", "Recordset"})
        EXPECT_EQ(SqliteCount(project, table), SqliteCount(folderProject, table)) << table;
    // 07590920.05o: 120 epochs (convbin reads 120).
    EXPECT_EQ(SqliteCount(project, "Epochs"), 120);

    importFiles({(picked / "igs15904.sp3").string()});
    // igs15904.sp3: 96 epochs of 32 satellites (its "*" and "P" lines).
    EXPECT_EQ(SqliteCount(project, "PreciseNav_Pos"), 96 * 32);
    importFiles({(picked / "testglo.rtcm3").string()});
    // testglo.rtcm3: 186 epochs (convbin -tr 2009/10/02 23:10:00 reads 186),
    // positioned from the stream's own ephemerides: nothing to tell
    EXPECT_EQ(SqliteCount(project, "Epochs"), 120 + 186);
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts[0];
    importFiles({log});
    // 3040.qrl holds the 120 epochs of 30400920.05o (convbin reads 120).
    EXPECT_EQ(SqliteCount(project, "Epochs"), 120 + 186 + 120);
    importFiles({(picked / "ubx_20080526.ubx").string()});
    // ubx_20080526.ubx: 242 RXM-RAW epochs (convbin writes them all from the log's RXM-RAW frames alone)
    EXPECT_EQ(SqliteCount(project, "Epochs"), 120 + 186 + 120 + 242);
    ASSERT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    EXPECT_EQ(SqliteCount(project, "RinexFiles"), 4);

    // A selection with a file no reader takes: one message names it, the others import.
    std::FILE* junk = std::fopen((picked / "notes.05o").c_str(), "w");
    std::fclose(junk);
    importFiles({(picked / "notes.05o").string(), (picked / "07590920.05o").string()});
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_EQ(dialogs->texts[0],
              "0 files imported, 1 refused, 1 skipped:\nnotes.05o: the file is empty\n"
              "07590920.05o: already in the project");

    // convbin's names (.obs, .nav) are among the GNSS files the dialog lists,
    // and All files takes any file: each by what it holds, and one no reader
    // takes refused by its name.
    const std::string gnss = filter.substr(0, filter.find(";;"));
    for (const char* pattern : {" *.obs ", " *.nav ", " *.rnx ", " *.crx.gz "})
        EXPECT_NE(gnss.find(pattern), std::string::npos) << pattern;
    EXPECT_TRUE(filter.ends_with(";;All files (*)")) << filter;
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05o", picked / "3040c.obs");
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/rinex/30400920.05n", picked / "3040c.nav");
    std::FILE* note = std::fopen((picked / "notes.txt").c_str(), "w");
    std::fputs("field notes, day 92\n", note);
    std::fclose(note);
    dialogs->texts.clear();
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) {
        form->SelectedOpenFilter = "All files (*)";
        return next;
    };
    importFiles({(picked / "3040c.obs").string(), (picked / "3040c.nav").string(), (picked / "notes.txt").string()});
    EXPECT_EQ(SqliteCount(project, "RinexFiles"), 5);
    EXPECT_EQ(SqliteCount(project, "Epochs"), 120 + 186 + 120 + 242 + 120);
    ASSERT_EQ(dialogs->texts.size(), 1u);
    EXPECT_NE(dialogs->texts[0].find("notes.txt: "), std::string::npos) << dialogs->texts[0];
}
