// File import end to end over the RINEX files of the test data: record
// sets, sites and vectors, duplicates, failures and the import log.
#include "ManagerFixture.h"
#include "QrlTestEncoder.h"

#include "core/ReceiverNumbers.h"
#include "processing/ImportKinds.h"
#include "project/Line.h"
#include "project/Vector.h"
#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

using namespace qvx;
using managertest::Fixture;

// 07590920.05o: 120 epochs at 30 s of marker 0759 (RTKLIB's convbin reads 120).
TEST(FileImport, NavigationThenObservationGivesOneStaticRecordsetOnANewSite) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    ASSERT_GT(f.Count("SELECT Count (*) FROM Navigations"), 0);
    const std::string obs = f.Copy("rinex/07590920.05o", "07590920.05o");
    f.Import({obs});
    EXPECT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    ASSERT_EQ(f.Recordsets().size(), 1u);
    const TQVX_Recordset* r = f.Recordsets()[0];
    EXPECT_EQ(r->Name, "0759");
    EXPECT_EQ(r->RecType, 0);
    EXPECT_EQ(r->EpochCount(), 120);
    ASSERT_EQ(f.manager->Sites().Count(), 1);
    EXPECT_EQ(static_cast<TQVX_Site*>(f.manager->Sites().Items(0))->ID, r->SiteID);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
    EXPECT_TRUE(f.db.project->IndexExists("Epochs", "RecID"));
    EXPECT_TRUE(f.db.project->IndexExists("SatHeader", "PrimaryKey"));

    // Again: the same name and size add nothing.
    f.Import({obs});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 1);

    // Grown by a byte, it is another file.
    std::ofstream(obs, std::ios::app) << "\n";
    f.Import({obs});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 2);
}

// Two stations observing 2005 day 92 together: 0759 and 3040 at 30 s,
// 120 common epochs (both files start and end at the same seconds).
TEST(FileImport, TwoStationsGiveOneVectorOverTheirCommonSpan) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n")});
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o"), f.Copy("rinex/30400920.05o", "30400920.05o")});
    ASSERT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    ASSERT_EQ(f.Recordsets().size(), 2u);
    for (const TQVX_Recordset* r : f.Recordsets()) EXPECT_EQ(r->RecType, 0) << r->Name;
    EXPECT_EQ(f.manager->Sites().Count(), 2);
    ASSERT_EQ(f.manager->Vectors().Count(), 1);
    const auto* v = static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0));
    EXPECT_EQ(v->EpochQuantity, 120);
    EXPECT_EQ(v->GPSTimeBeg, std::max(f.Recordsets()[0]->GPSTimeBeg, f.Recordsets()[1]->GPSTimeBeg));
    EXPECT_EQ(v->GPSTimeEnd, std::min(f.Recordsets()[0]->GPSTimeEnd, f.Recordsets()[1]->GPSTimeEnd));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Vector"), 1);
    // A project without a reference epoch takes its data's (2005 day 92, the program's decimal year of the
    // day: 2005 + 91.5 / 365 = 2005.2507), stored; one the user set stays.
    EXPECT_NEAR(f.props.ReferenceEpoch, 2005 + 91.5 / 365, 1e-4);
    dao::Variant stored;
    f.db.project->QueryValueBound("SELECT ProjectReferenceEpoch FROM [Project]", {}, 0, stored);
    EXPECT_NEAR(stored.AsDouble(), f.props.ReferenceEpoch, 1e-9);
    f.props.SetReferenceEpoch(2010.0);
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o")});
    EXPECT_EQ(f.props.ReferenceEpoch, 2010.0);
    // A rebuild finds the stored row again.
    f.manager->ImportFileList(true);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Vector"), 1);
    EXPECT_EQ(f.manager->Vectors().Count(), 1);
}

// A double quote is legal in a file name: the name is bound, never spliced.
TEST(FileImport, NameWithDoubleQuoteImportsAndIsFoundAgain) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    const std::string obs = f.Copy("rinex/07590920.05o", "a\"b.05o");
    f.Import({obs});
    EXPECT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 1);
    f.Import({obs});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 1);
}

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// A list of two files whose first is cut short: it leaves nothing, the
// second imports, and one message at the end and the import log (with or
// without the log window) name the refused file.
TEST(FileImport, TruncatedFirstFileLeavesNoRowsAndTheSecondImports) {
    for (const bool logging : {false, true}) {
        SCOPED_TRACE(logging ? "with the import log" : "without the import log");
        Fixture f;
        f.params.ErrorMessageLogging = logging;
        f.manager->ImportNavigationFiles(
            {managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n")});
        const std::string whole = ReadBytes(managertest::TestFile("rinex/07590920.05o"));
        const std::string cut = f.db.File("07590920.05o");
        std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.find("END OF HEADER") / 2);
        f.Import({cut, f.Copy("rinex/30400920.05o", "30400920.05o")});
        ASSERT_EQ(f.record.errors.size(), 1u);
        EXPECT_EQ(f.record.errors[0], "1 file imported, 1 refused:\n07590920.05o: the file holds no observation epoch");
        EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
        ASSERT_EQ(f.Recordsets().size(), 1u);
        EXPECT_EQ(f.Recordsets()[0]->Name, "3040");
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE FileID <> " + std::to_string(f.Recordsets()[0]->FileID)), 0);
        const std::string log = f.db.File("ImportLog.txt");
        ASSERT_TRUE(std::filesystem::exists(log));
        const std::string bytes = ReadBytes(log);
        const std::string refused = "refused 07590920.05o";
        std::string wide;
        for (char c : refused) wide += std::string{c, '\0'};
        EXPECT_NE(bytes.find(wide), std::string::npos);
        if (!logging) continue;
        ASSERT_GE(bytes.size(), 6u);
        EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2)) << "UTF-16LE byte-order mark";
        EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("\r\0\n\0", 4)) << "CR LF line ends";
        EXPECT_EQ(bytes.size() % 2, 0u);
        // 'I' of "Import file" as a UTF-16LE unit somewhere after the time.
        EXPECT_NE(bytes.find(std::string("I\0m\0p\0o\0r\0t\0", 12)), std::string::npos);
    }
}

// The only file of a list that fails shows its message.
TEST(FileImport, OnlyFileThatFailsShowsItsMessage) {
    Fixture f;
    const std::string bad = f.db.File("bad.05o");
    std::ofstream(bad) << "not a RINEX file\n";
    f.Import({bad});
    EXPECT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 0);
}

// Cancel during the second file ends the run: the first file stays, the
// second leaves nothing, and the list is still rebuilt.
TEST(FileImport, CancelEndsTheRunAfterRemovingTheFileInHand) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n"), managertest::TestFile("rinex/30400920.05n")});
    const std::string a = f.Copy("rinex/07590920.05o", "a.05o"), b = f.Copy("rinex/30400920.05o", "b.05o");
    f.Import({a});
    f.record.cancelAfterGauges = f.record.gauges + 3;
    f.Import({a, b});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE FileID NOT IN (SELECT FileID FROM RinexFiles)"), 0);
    ASSERT_EQ(f.Recordsets().size(), 1u);
    EXPECT_TRUE(f.db.project->IndexExists("Epochs", "RecID"));
}

// Precise orbits take the SP3 path; a code without a reader (one a file list
// may still hold) leaves nothing but is named at the end.
TEST(FileImport, OrbitFilesAndCodesWithoutReader) {
    Fixture f;
    TFileInfoArray files{Fixture::Info(f.Copy("sp3/igs15904.sp3", "igs15904.sp3"), ImportKind::PreciseOrbits),
                         Fixture::Info(f.Copy("rinex/07590920.05o", "x.05o"), static_cast<ImportKind>(5))};
    f.manager->ImportFiles(files, true);
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0], "1 file imported, 1 skipped:\nx.05o: no reader for this kind of file");
    EXPECT_GT(f.Count("SELECT Count (*) FROM PreciseNav_Pos"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), 0);
}

// The space question: Yes ends the run before the file is touched.
TEST(FileImport, NoSpaceAnsweredYesStopsBeforeTheFile) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    RFileInfo info = Fixture::Info(f.Copy("rinex/07590920.05o", "07590920.05o"));
    // A file as large as the Jet limit leaves less than the 30 per cent reserve.
    std::filesystem::resize_file(info.FileName, 1600000000);
    f.record.confirm = true;
    std::array<int32_t, 5> ids{};
    EXPECT_FALSE(f.manager->ImportOneFile(info, ids, true));
    ASSERT_EQ(f.record.confirmations.size(), 1u);
    EXPECT_NE(f.record.confirmations[0].find("Not enough space"), std::string::npos);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 0);
}

// A recorded RTCM 3 stream (code 17) becomes the file of its reference
// station: 186 epochs of base_testglo (convbin reads 186). The stream carries
// its own GPS and GLONASS ephemerides (convbin -n writes 21 records from it),
// so its epochs get positions without a navigation file.
TEST(FileImport, RtcmStreamFile) {
    Fixture f;
    RFileInfo info = Fixture::Info(f.Copy("rtcm3/testglo.rtcm3", "testglo.rtcm3"), ImportKind::Rtcm3);
    info.FileTime = gnss::models::GpsTimeToDateTime(EncodeGpsTime(2009, 10, 2, 23, 10, 0));
    f.props.MinRecordsetSize = 10;
    f.manager->ImportFiles({info}, true);
    EXPECT_TRUE(f.record.errors.empty()) << f.record.errors[0];
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID <> 0"), f.Count("SELECT Count (*) FROM Epochs"));
    // rnx2rtkp -p 0 on convbin's conversion of the stream: 186 single points,
    // mean -3869297.59 3436573.37 3717373.41. The stream is positioned as it
    // is read, as a RINEX file is (without a broadcast ionosphere, from the
    // ionosphere-free code of its two bands): its first 20 s come before it
    // has sent four ephemerides of the satellites it observes (convbin's
    // scan: 2 at 23:07:08, 6 at 23:07:24), the next 10 s from those few
    // lie 25 to 32 m off.
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE abs(X + 3869297.59) < 20 AND abs(Y - 3436573.37) < 20 "
                      "AND abs(Z - 3717373.41) < 20"),
              156);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE X = 0 OR X IS NULL"), 20);
    ASSERT_GE(f.Recordsets().size(), 1u);
    EXPECT_EQ(f.Recordsets()[0]->Name.substr(0, 12), "base_testglo");
}

// A stream file's row keeps the path it was read from, as a RINEX file's
// does, whether the list gave its name with the extension (an import of
// paths or folders) or without (the program's file list): the account
// names it once, and a second import finds it again by that path.
TEST(FileImport, StreamFilesKeepTheirOwnNameAndAreFoundAgain) {
    const struct {
        const char* source;
        const char* name;
        ImportKind type;
        bool extensionInList;
    } cases[] = {
        {"rtcm3/testglo.rtcm3", "testglo.rtcm3", ImportKind::Rtcm3, true},
        {"rtcm3/testglo.rtcm3", "testglo.rtcm3", ImportKind::Rtcm3, false},
        {"ubx/ubx_20080526.ubx", "ubx_20080526.ubx", ImportKind::Ubx, true},
        {"ubx/ubx_20080526.ubx", "log.dat", ImportKind::Ubx, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.extensionInList ? " with" : " without") + " its extension");
        Fixture f;
        RFileInfo info = Fixture::Info(f.Copy(c.source, c.name), c.type);
        if (!c.extensionInList) info.ShortName = std::filesystem::path(info.FileName).stem().string();
        info.FileTime = gnss::models::GpsTimeToDateTime(EncodeGpsTime(2009, 10, 2, 23, 10, 0));
        f.props.MinRecordsetSize = 10;
        f.manager->ImportFiles({info}, true);
        ASSERT_GE(f.Count("SELECT Count (*) FROM Recordset"), 1);
        auto rs = f.db.project->OpenRecordset("SELECT DISTINCT FileName FROM RinexFiles");
        ASSERT_FALSE(rs->Eof());
        EXPECT_EQ(rs->GetString("FileName"), info.FileName);
        rs->MoveNext();
        EXPECT_TRUE(rs->Eof());
        rs.reset();
        for (const std::string& line : f.manager->ImportAccount())
            EXPECT_EQ(line.rfind(std::string(c.name) + ": ", 0), 0u) << line;
        const int files = f.Count("SELECT Count (*) FROM RinexFiles"), epochs = f.Count("SELECT Count (*) FROM Epochs");
        f.manager->ImportFiles({info}, true);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), files);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), epochs);
        EXPECT_NE(f.manager->ImportAccount().back().find("already in the project"), std::string::npos)
            << f.manager->ImportAccount().back();
    }
}

// Navigation a converter dated 1023 weeks late (convbin resolves an RTCM 3
// stream's 10-bit ephemeris week by its own clock) gives the observations
// no position, and the account says where the project's navigation lies
// and why, not only that the file's time has none.
TEST(FileImport, NavigationOfAnotherRolloverIsTold) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rtcm3/07590920_msm7_convbin.nav")});
    f.Import({f.Copy("rinex/07590920.05o", "07590920.05o")});
    const std::string told =
        "07590920.05o: epochs without positions: no navigation data for the file's time (import its "
        "navigation files with it); the project's navigation is of 2024-11-08 to 2024-11-09, about 1024 weeks from "
        "the file's: its converter dated the ephemerides' 10-bit week by its own clock (convert the "
        "stream with its observations' date, or use the day's navigation file)";
    const auto& account = f.manager->ImportAccount();
    EXPECT_NE(std::find(account.begin(), account.end(), told), account.end()) << [&] {
        std::string all;
        for (const auto& l : account) all += l + "\n";
        return all;
    }();
    // The day's own navigation: no word of another time.
    Fixture g;
    g.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    g.Import({g.Copy("rinex/07590920.05o", "07590920.05o")});
    for (const std::string& line : g.manager->ImportAccount())
        EXPECT_EQ(line.find("navigation is of"), std::string::npos) << line;
}

// A stream file whose epochs come twice (a recording restarted into the
// same file): imported without a store failing on the database's keys.
TEST(FileImport, RtcmStreamWithRepeatedEpochs) {
    Fixture f;
    const std::string once = f.Copy("rtcm3/testglo.rtcm3", "once.rtcm3");
    std::string bytes;
    {
        std::ifstream in(once, std::ios::binary);
        std::ostringstream o;
        o << in.rdbuf();
        bytes = o.str();
    }
    const std::string twice = f.db.File("twice.rtcm3");
    std::ofstream(twice, std::ios::binary) << bytes << bytes;
    RFileInfo info = Fixture::Info(twice, ImportKind::Rtcm3);
    info.FileTime = gnss::models::GpsTimeToDateTime(EncodeGpsTime(2009, 10, 2, 23, 10, 0));
    f.props.MinRecordsetSize = 10;
    f.manager->ImportFiles({info}, true);
    for (const auto& e : f.record.errors) ADD_FAILURE() << e;
    EXPECT_GE(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_GT(f.Count("SELECT Count (*) FROM Epochs"), 100);
}

namespace {

// A RINEX 2 file of the test data with each epoch record (its lines, an
// event's after it) written `copies(n)` times, n counting the epochs from 1,
// and those `again(n)` takes written once more at the file's end.
std::string EpochsRewritten(const std::string& file, const std::function<int(int)>& copies,
                            const std::function<bool(int)>& again = {}) {
    std::istringstream in(ReadBytes(managertest::TestFile(file)));
    std::ostringstream out;
    std::vector<std::string> block;
    int epochs = 0;
    bool header = true;
    std::ostringstream end;
    const auto flush = [&] {
        if (block.empty()) return;
        for (int k = copies(++epochs); k > 0; --k)
            for (const std::string& l : block) out << l << "\n";
        if (again && again(epochs))
            for (const std::string& l : block) end << l << "\n";
        block.clear();
    };
    for (std::string line; std::getline(in, line);) {
        if (header) {
            out << line << "\n";
            header = line.find("END OF HEADER") == std::string::npos;
        } else if (line.size() > 28 && line[0] == ' ' && line[3] == ' ' && line[26] == ' ' && line[28] == '0') {
            flush();
            block = {line};
        } else {
            block.push_back(line);
        }
    }
    flush();
    return out.str() + end.str();
}

}  // namespace

// 3040 with one epoch written twice, as a logger does after a reconnection
// (its epochs are 2 ms before the grid, which the navigation moves them
// onto): the repeat goes and is told, and the file stays one record set of
// 120 epochs. Before, the repeat kept its time off the grid, cut the file
// there, and the 49 epochs before it were dropped with no word (fewer than
// the 60 of a record set).
// The same with the 50th to the 60th epochs sent again after the last (a
// logger's buffer sent once more): before, one of them reached the file's
// epochs beside its first, cut the file there, and 50 of its 121 epochs
// went as "in spans too short for a record set".
TEST(FileImport, AnEpochWrittenTwiceIsLeftOutOnce) {
    const struct {
        const char* name;
        std::function<int(int)> copies;
        std::function<bool(int)> again;
        const char* note;
    } cases[] = {
        {"the 49th twice",
         [](int n) { return n == 49 ? 2 : 1; },
         {},
         "30400920.05o: 1 epoch repeated the time of an epoch before it (the file holds it twice): the repeat left out"},
        {"the 50th to the 60th again at the end", [](int) { return 1; }, [](int n) { return n >= 50 && n <= 60; },
         "30400920.05o: 11 epochs repeated the times of epochs before them (the file holds them twice): the repeats "
         "left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.props.MinRecordsetSize = 60;
        f.manager->ImportNavigationFiles({managertest::TestFile("rinex/30400920.05n")});
        const std::string twice = f.db.File("30400920.05o");
        std::ofstream(twice) << EpochsRewritten("rinex/30400920.05o", c.copies, c.again);
        f.Import({twice});
        for (const auto& e : f.record.errors) ADD_FAILURE() << e;
        ASSERT_EQ(f.Recordsets().size(), 1u);
        EXPECT_EQ(f.Recordsets()[0]->EpochCount(), 120);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), 120);
        const auto account = f.manager->ImportAccount();
        EXPECT_NE(std::find(account.begin(), account.end(), c.note), account.end()) << account.size();
    }
}

// 3040 with a gap of ten epochs after its 40th: with a gap of five epochs
// cutting the file, the 40 before it make no record set of 60 and are left
// out, now told (before, only the record set of the other 70 was).
TEST(FileImport, EpochsInASpanTooShortForARecordSetAreTold) {
    Fixture f;
    f.props.MinRecordsetSize = 60;
    f.props.MaxEpochGap = 5;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/30400920.05n")});
    const std::string text = EpochsRewritten("rinex/30400920.05o", [](int n) { return n > 40 && n <= 50 ? 0 : 1; });
    const std::string gapped = f.db.File("30400920.05o");
    std::ofstream(gapped) << text;
    f.Import({gapped});
    ASSERT_EQ(f.Recordsets().size(), 1u);
    EXPECT_EQ(f.Recordsets()[0]->EpochCount(), 70);
    const auto account = f.manager->ImportAccount();
    EXPECT_NE(std::find(account.begin(), account.end(),
                        "30400920.05o: 40 of its 110 epochs left out: between gaps, in spans too short for a record set "
                        "(the project's Max epoch gap and Min recordset size)"),
              account.end())
        << (account.empty() ? "" : account.back());
}

// An earlier import that left a file row without record sets: the row and
// everything of that file go before the file is read again.
TEST(FileImport, BrokenEarlierImportIsRemovedWholeAndImportedAgain) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    const std::string obs = f.Copy("rinex/07590920.05o", "07590920.05o");
    const auto size = static_cast<int64_t>(std::filesystem::file_size(obs));
    f.db.project->ExecuteBound("INSERT INTO RinexFiles (FileID, FileName, OriginalFileSize) VALUES (50, ?, ?)",
                               {obs, static_cast<int32_t>(size)});
    f.db.project->Execute("INSERT INTO Occupations (FileID, Name) VALUES (50, 'left over')");
    f.db.project->Execute("INSERT INTO SatArray (FileID, SatNum) VALUES (50, 3)");
    f.db.project->Execute("INSERT INTO FreeEvents (FileID, GPSTime) VALUES (50, 1)");
    f.Import({obs});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles WHERE FileID = 50"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Occupations WHERE FileID = 50"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM SatArray WHERE FileID = 50"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM FreeEvents WHERE FileID = 50"), 0);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 1);
}

// A native log (code 1) of the test receiver becomes a record set named
// after the log and is found again as a duplicate.
TEST(FileImport, NativeLog) {
    Fixture f;
    f.props.MinRecordsetSize = 10;
    const std::vector<qrltest::Sat> sats = {{3, 21000000.25}, {7, 22000000.5}, {12, 23500000.75}};
    std::string log = qrltest::Header();
    for (uint32_t i = 0; i < 20; ++i) log += qrltest::Epoch(36000000 + 1000 * i, sats, true);
    const std::string whole = f.db.File("BASE0001.qrl");
    std::ofstream(whole, std::ios::binary) << log;
    f.Import({whole}, ImportKind::NativeLog);
    // the file came in: a warning, not an error
    EXPECT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    ASSERT_EQ(f.record.warnings.size(), 1u);
    EXPECT_EQ(f.record.warnings[0],
              "1 file imported:\nBASE0001.qrl: epochs without positions: no navigation data for the "
              "file's time (import its navigation files with it)");
    ASSERT_EQ(f.Recordsets().size(), 1u);
    EXPECT_EQ(f.Recordsets()[0]->Name, "BASE0001");
    EXPECT_EQ(f.Recordsets()[0]->Comment,
              "Epochs without positions: no navigation data for the file's time (import its navigation files with it)");
    EXPECT_EQ(f.Recordsets()[0]->EpochCount(), 20);
    f.Import({whole}, ImportKind::NativeLog);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1) << "found again by name and size";
}

// Empty, header-only and clock files are each refused with their name, in
// the import log and in the one message at the end; the good file of the
// list imports. The navigation import names its refusals the same way.
TEST(FileImport, EmptyHeaderOnlyAndClockFilesAreRefusedByName) {
    Fixture f;
    const std::string whole = ReadBytes(managertest::TestFile("rinex/07590920.05o"));
    const std::string header = whole.substr(0, whole.find("END OF HEADER") + 14);
    const std::string clock =
        "     3.00           C                   G                   RINEX VERSION / TYPE\n"
        "                                                            END OF HEADER\n"
        "AS G01  2005 04 02 00 00  0.000000  1    1.234567890123E-04\n";
    std::ofstream(f.db.File("a-empty.05o"), std::ios::binary);
    std::ofstream(f.db.File("b-header.05o"), std::ios::binary) << header;
    std::ofstream(f.db.File("c-clock.05o"), std::ios::binary) << clock;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    ASSERT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    f.Import(
        {f.db.File("a-empty.05o"), f.db.File("b-header.05o"), f.db.File("c-clock.05o"), f.Copy("rinex/07590920.05o", "d.05o")});
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0],
              "1 file imported, 3 refused:\na-empty.05o: the file is empty\nb-header.05o: the file holds no observation "
              "epoch\nc-clock.05o: Unknown rinex file type C");
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), 120);
    const std::string log = ReadBytes(f.db.File("ImportLog.txt"));
    for (const std::string name : {"a-empty.05o", "b-header.05o", "c-clock.05o"}) {
        std::string wide;
        for (char c : "refused " + name) wide += std::string{c, '\0'};
        EXPECT_NE(log.find(wide), std::string::npos) << name;
    }

    f.record.errors.clear();
    std::ofstream(f.db.File("e.05n"), std::ios::binary);
    const std::string nav = ReadBytes(managertest::TestFile("rinex/07590920.05n"));
    std::ofstream(f.db.File("f.05n"), std::ios::binary) << nav.substr(0, nav.find("END OF HEADER") + 14);
    f.manager->ImportNavigationFiles(
        {f.db.File("e.05n"), f.db.File("f.05n"), f.db.File("c-clock.05o"), managertest::TestFile("rinex/30400920.05n")});
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0],
              "1 navigation file imported, 3 refused:\ne.05n: the file is empty\nf.05n: the file holds no navigation "
              "record that the project keeps\nc-clock.05o: Unknown rinex file type C");
}

namespace {

// The epochs first..last (0-based) of 07590920.05o under its own header, 4
// observation types, so one line a satellite after the epoch line (at most
// 12 satellites an epoch there). The receiver number, the marker name and a
// shift of the approximate position (metres in X) as given: by default a
// real number, the one receiver of every copy (the file's own is 00000, a
// placeholder).
void WriteEpochs(const std::string& to, int first, int last, const std::string& receiver = "4521A12345",
                 const std::string& marker = "0759", double shiftX = 0) {
    std::istringstream in(ReadBytes(managertest::TestFile("rinex/07590920.05o")));
    std::ofstream out(to, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("REC # / TYPE / VERS") != std::string::npos) {
            std::string number = receiver;
            number.resize(20, ' ');
            line.replace(0, 20, number);
        }
        if (line.find("MARKER NAME") != std::string::npos) {
            std::string name = marker;
            name.resize(60, ' ');
            line.replace(0, 60, name);
        }
        if (line.find("APPROX POSITION XYZ") != std::string::npos) {
            char x[16];
            std::snprintf(x, sizeof x, "%14.4f", std::stod(line.substr(0, 14)) + shiftX);
            line.replace(0, 14, x);
        }
        out << line << "\n";
        if (line.find("END OF HEADER") != std::string::npos) break;
    }
    for (int epoch = 0; std::getline(in, line); ++epoch) {
        const int sats = std::atoi(line.substr(29, 3).c_str());
        const bool keep = epoch >= first && epoch <= last;
        if (keep) out << line << "\n";
        for (int s = 0; s < sats && std::getline(in, line); ++s)
            if (keep) out << line << "\n";
    }
}

}  // namespace

// Files of one receiver imported in turn: a later file that shares epochs
// with earlier ones gives them up and joins the first earlier file it
// shares with; one shared epoch is only dropped; files that share none stay.
// The earlier files hold epochs 0-29 and 60-89 (30 s apart). A file's first
// epoch keeps its time as written (TimeTag 0) while the later ones are put on
// the 30 s grid (07590920.05o's epochs lie 1 to 5 ms after it), so a first
// epoch is one of the shared ones only at 00:00:00.000, which is on the grid.
TEST(FileImport, SameReceiverFilesMergeWhereTheyShareEpochs) {
    struct Case {
        const char* what;
        int first, last;                 // the third file's epochs
        int files;                       // RinexFiles rows afterwards
        std::vector<int> epochsPerFile;  // ascending FileID
        int times;                       // distinct epoch times in the project
        const char* told;                // the closing message: the merge or drop, with the file names
    } cases[] = {
        {"in the gap between, sharing none", 30, 59, 3, {30, 30, 30}, 90, ""},
        {"sharing ten with the first at its start",
         20,
         44,
         2,
         {45, 30},
         75,
         "3 files imported:\nn.05o: merged into a.05o (the same receiver); 10 epochs both held dropped"},
        {"sharing ten with the second up to its last epoch",
         50,
         69,
         2,
         {30, 40},
         70,
         "3 files imported:\nn.05o: merged into b.05o (the same receiver); 10 epochs both held dropped"},
        {"all its epochs held already",
         88,
         89,
         2,
         {30, 30},
         60,
         "3 files imported:\nn.05o: dropped: all its 2 epochs are in b.05o (the same receiver)"},
        {"sharing its first epoch only, then too short",
         89,
         90,
         2,
         {30, 30},
         60,
         "2 files imported, 1 refused:\nn.05o: its epoch at the time of one in b.05o (the same receiver) dropped\nn.05o: no "
         "record set: "
         "1 epochs, a record set needs more than 10 (the project's Min recordset size)"},
        {"over both, from the first file's first epoch",
         0,
         89,
         2,
         {60, 30},
         90,
         "3 files imported:\nn.05o: merged into a.05o (the same receiver); 60 epochs both held dropped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.props.MinRecordsetSize = 10;
        f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
        const std::string a = f.db.File("a.05o"), b = f.db.File("b.05o"), n = f.db.File("n.05o");
        WriteEpochs(a, 0, 29);
        WriteEpochs(b, 60, 89);
        WriteEpochs(n, c.first, c.last);
        f.Import({a, b, n});
        if (*c.told) {
            // a file refused makes the message an error, notes alone a warning
            const bool refused = std::string(c.told).find(" refused:") != std::string::npos;
            const auto& told = refused ? f.record.errors : f.record.warnings;
            const auto& other = refused ? f.record.warnings : f.record.errors;
            EXPECT_TRUE(other.empty()) << other.front();
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0], c.told);
        } else {
            EXPECT_TRUE(f.record.errors.empty()) << f.record.errors.front();
            EXPECT_TRUE(f.record.warnings.empty()) << f.record.warnings.front();
        }
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Receiver"), 1);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), c.files);
        std::vector<int> perFile;
        auto rs = f.db.project->OpenRecordset(
            "SELECT Count (E.EpochID) AS N FROM RinexFiles F LEFT JOIN Epochs E ON E.FileID = F.FileID GROUP BY F.FileID "
            "ORDER BY F.FileID");
        for (; !rs->Eof(); rs->MoveNext()) perFile.push_back(rs->GetInteger("N"));
        EXPECT_EQ(perFile, c.epochsPerFile);
        // No time twice, none lost, every epoch in a record set.
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs"), c.times);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM (SELECT DISTINCT GPSTime FROM Epochs)"), c.times);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE FileID NOT IN (SELECT FileID FROM RinexFiles)"), 0);
    }
}

// Two files of the same epochs are one receiver's only when their receiver
// number is a real one and marker and approximate position (within 100 m)
// agree: then the second's epochs are dropped, and told; else each file is a
// record set of its own.
TEST(FileImport, ReceiversAreToldApartByNumberMarkerAndPosition) {
    struct Case {
        const char* receiver;  // both files'
        const char* marker;    // the second file's
        double shiftX;         // of the second file's approximate position
        int recordsets;
    } cases[] = {
        {"4521A12345", "0759", 0, 1}, {"4521A12345", "0759", 60, 1}, {"4521A12345", "0759", 500, 2},
        {"4521A12345", "0760", 0, 2}, {"00000", "0759", 0, 2},       {"rec_num", "0759", 0, 2},
        {"", "0759", 0, 2},           {"unknown", "0759", 0, 2},     {"xxxxxxxx", "0759", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.receiver) + " " + c.marker + " " + std::to_string(c.shiftX));
        Fixture f;
        f.props.MinRecordsetSize = 10;
        f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
        const std::string a = f.db.File("a.05o"), b = f.db.File("b.05o");
        WriteEpochs(a, 0, 89, c.receiver);
        WriteEpochs(b, 0, 89, c.receiver, c.marker, c.shiftX);
        f.Import({a, b});
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), c.recordsets);
        const auto& account = f.manager->ImportAccount();
        const auto has = [&](const std::string& text) {
            return std::any_of(account.begin(), account.end(),
                               [&](const std::string& l) { return l.find(text) != std::string::npos; });
        };
        EXPECT_TRUE(f.record.errors.empty()) << f.record.errors.front();
        if (c.recordsets == 1) {
            ASSERT_EQ(f.record.warnings.size(), 1u);
            EXPECT_EQ(f.record.warnings[0],
                      "2 files imported:\nb.05o: dropped: all its 90 epochs are in a.05o (the same receiver)");
        } else {
            EXPECT_TRUE(f.record.warnings.empty()) << f.record.warnings.front();
            // a blank number is a receiver of its own file already (Receiver rows "Unknown n")
            if (*c.receiver)
                EXPECT_TRUE(has("b.05o: kept apart from a.05o, which observed at the same time: ")) << account.back();
            EXPECT_TRUE(has("b.05o: record set 2 (")) << account.back();
        }
    }
}

// Names of files without a marker name: the station of a RINEX 2 short name
// or a RINEX 3 long name (packed or not), else the name without its
// extensions; and the receiver numbers writers put when they know none.
TEST(FileImport, StationNamesAndPlaceholderReceiverNumbers) {
    const std::pair<const char*, const char*> names[] = {
        {"BASE0080.23o", "BASE"},
        {"/data/day/base0080.23o.gz", "base"},
        {"ESBC00DNK_R_20231081200_01H_01S_MO.rnx", "ESBC"},
        {"ESBC00DNK_R_20231081200_01H_01S_MO.crx.gz", "ESBC"},
        {"rover.obs", "rover"},
        {"rover.23o.Z", "rover"},
        {"ROVER", "ROVER"},
    };
    for (const auto& [file, station] : names) EXPECT_EQ(TQVX_ProcessManager::StationNameFromFileName(file), station) << file;
    for (const char* placeholder :
         {"", "  ", "00000", "0", "rec_num", "REC_NUM", "unknown", "Unknown 12", "-Unknown-", "xxxxx", "-----", "n/a", "none"})
        EXPECT_TRUE(IsPlaceholderReceiverNumber(placeholder)) << placeholder;
    for (const char* real : {"4521A12345", "5435K51234", "3023430", "1830151", "MZ-00412"})
        EXPECT_FALSE(IsPlaceholderReceiverNumber(real)) << real;
}

// Files without a marker name import as record sets named after their
// files' stations, never "_01"; the import's account names every file.
TEST(FileImport, FilesWithoutMarkerNamesAndTheAccount) {
    Fixture f;
    f.props.MinRecordsetSize = 10;
    const std::string a = f.db.File("BASE0920.05o"), b = f.db.File("ESBC00DNK_R_20050920000_01H_30S_MO.rnx");
    WriteEpochs(a, 0, 119, "00000", "");
    WriteEpochs(b, 0, 119, "00000", "", 2000);
    const std::string nav = f.Copy("rinex/07590920.05n", "brdc.dat");
    std::ofstream(f.db.File("y.obs")) << "this is no RINEX file\n";
    f.manager->ImportGnssFiles({a, b, nav, f.db.File("y.obs")}, false);
    std::vector<std::string> names;
    for (const TQVX_Recordset* r : f.Recordsets()) names.push_back(r->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"BASE", "ESBC"}));
    const std::string n1 = std::to_string(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 1"));
    const std::string n2 = std::to_string(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 2"));
    const std::vector<std::string> expected = {
        "y.obs: not a file this program reads",
        "brdc.dat: navigation, 162 records; ionosphere: GPS broadcast (Klobuchar)",
        "BASE0920.05o: record set 1 (BASE), " + n1 + " epochs, " + n1 + " with positions",
        "ESBC00DNK_R_20050920000_01H_30S_MO.rnx: kept apart from BASE0920.05o, which observed at the same time: receiver "
        "number '00000' tells no receiver apart",
        "ESBC00DNK_R_20050920000_01H_30S_MO.rnx: record set 2 (ESBC), " + n2 + " epochs, " + n2 + " with positions",
    };
    EXPECT_EQ(f.manager->ImportAccount(), expected);
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0], "3 files imported, 1 refused:\ny.obs: not a file this program reads");
    // the account closes the import log
    const std::string log = ReadBytes(f.db.File("ImportLog.txt"));
    std::string wide;
    for (char c : expected[2]) wide += std::string{c, '\0'};
    EXPECT_NE(log.find(wide), std::string::npos);
}

// 3040 as convbin writes it in RINEX 3 (epochs 1 to 4 ms before the grid)
// with a QZSS satellite the day's GPS navigation cannot move onto the grid:
// a copy of G07, or one of its own. Either left the epochs at their
// measured times and the file in spans too short for a record set; now the
// satellite leaves the moved epochs, told by name, and the pair gives its
// vector over all 120 epochs. The plain file stores 1039 satellite-epochs.
TEST(FileImport, AQzssSatelliteNoOrbitMovesLeavesTheRecordSetWhole) {
    const struct {
        const char* file;
        const char* note;
        int satelliteEpochs;  // J01 kept in the 12 epochs already on the grid
    } cases[] = {
        {"30400920_qzss_copy.rnx.gz", "J01 repeats the observations of G07 in 120 epochs: left out as a copy", 1039},
        {"30400920_qzss_nonav.rnx.gz",
         "J01 left out of 108 epochs: no navigation of its system nor Doppler to move it onto the interval grid with the "
         "other satellites (import its navigation with the file)",
         1039 + 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Fixture f;
        f.manager->ImportGnssFiles({managertest::TestFile("rinex/07590920.05n"), f.Copy("rinex/07590920.05o", "07590920.05o"),
                                    f.Copy(std::string("rinex/") + c.file, c.file)},
                                   false);
        const auto& account = f.manager->ImportAccount();
        EXPECT_NE(std::find(account.begin(), account.end(), std::string(c.file) + ": " + c.note), account.end())
            << ::testing::PrintToString(account);
        ASSERT_EQ(f.Recordsets().size(), 2u) << ::testing::PrintToString(account);
        for (const TQVX_Recordset* r : f.Recordsets()) EXPECT_EQ(r->EpochCount(), 120) << r->Name;
        ASSERT_EQ(f.manager->Vectors().Count(), 1);
        EXPECT_EQ(static_cast<TQVX_Vector*>(f.manager->Vectors().Items(0))->EpochQuantity, 120);
        const TQVX_Recordset* qzss = f.Recordsets()[f.Recordsets()[0]->Name == "0759" ? 1 : 0];
        EXPECT_EQ(f.Count("SELECT Count (*) FROM SatHeader S INNER JOIN Epochs E ON S.EpochID = E.EpochID WHERE E.RecID = " +
                          std::to_string(qzss->ID)),
                  c.satelliteEpochs);
        // what was odd reaches the closing message
        ASSERT_FALSE(f.record.warnings.empty());
        EXPECT_NE(f.record.warnings.back().find(c.note), std::string::npos) << f.record.warnings.back();
    }
}

// A Galileo-only receiver (ESBC's E1 alone, 41 epochs) with its Galileo
// navigation: the import positioned by GPS and GLONASS alone, and found no
// ephemeris where none of theirs was, which left it no position, hence no
// site and no vector; now by the system it observed, within metres of the
// station (ESBC00DNK's header position, 3582104.6 532589.9 5232755.4).
TEST(FileImport, AGalileoOnlyReceiverIsPositionedByItsOwnSystem) {
    Fixture f;
    f.props.MinRecordsetSize = 10;
    f.manager->ImportGnssFiles(
        {managertest::TestFile("rinex/esbc_galileo_e1.nav"), f.Copy("rinex/esbc_galileo_e1.rnx", "esbc_galileo_e1.rnx")}, false);
    ASSERT_EQ(f.Recordsets().size(), 1u) << ::testing::PrintToString(f.manager->ImportAccount());
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE X IS NOT NULL AND X <> 0"), 41)
        << ::testing::PrintToString(f.manager->ImportAccount());
    EXPECT_EQ(f.manager->Sites().Count(), 1);
    dao::Variant x, y, z;
    f.db.project->QueryValueBound("SELECT Avg (X) FROM Epochs", {}, 0, x);
    f.db.project->QueryValueBound("SELECT Avg (Y) FROM Epochs", {}, 0, y);
    f.db.project->QueryValueBound("SELECT Avg (Z) FROM Epochs", {}, 0, z);
    EXPECT_LT(std::hypot(x.AsDouble() - 3582104.6, y.AsDouble() - 532589.9, z.AsDouble() - 5232755.4), 10.0);
}

// Observations imported before their navigation (the status bar offers the
// navigation import next): with the navigation they are read again, so that
// the two stations give their vector as an import of all four files at once
// does. The rover is convbin's copy of 3040, whose epochs lie 1 to 4 ms
// before the 30 s grid: read without positions (at the measured times) it
// broke into spans too short to keep.
TEST(FileImport, NavigationImportedAfterTheObservationsPlacesThem) {
    const auto importAll = [](Fixture& f, const std::vector<std::string>& paths) { f.manager->ImportGnssFiles(paths, true); };
    const std::vector<std::string> navigation = {managertest::TestFile("rinex/07590920.05n"),
                                                 managertest::TestFile("rinex/30400920.05n")};
    Fixture together;
    importAll(together, {together.Copy("rinex/07590920.05o", "07590920.05o"),
                         together.Copy("rinex/30400920_qzss_copy.rnx.gz", "3040c.rnx.gz"), navigation[0], navigation[1]});
    ASSERT_EQ(together.Recordsets().size(), 2u);
    ASSERT_EQ(together.manager->Vectors().Count(), 1);

    Fixture f;
    importAll(f, {f.Copy("rinex/07590920.05o", "07590920.05o"), f.Copy("rinex/30400920_qzss_copy.rnx.gz", "3040c.rnx.gz")});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE X IS NOT NULL AND X <> 0"), 0);
    EXPECT_EQ(f.manager->Vectors().Count(), 0);
    // One record set each: epochs milliseconds off the grid are one span.
    EXPECT_EQ(f.Recordsets().size(), 2u);
    importAll(f, navigation);
    int again = 0;
    for (const std::string& line : f.manager->ImportAccount())
        again += line.find("read again with the navigation") != std::string::npos;
    EXPECT_EQ(again, 2);
    ASSERT_EQ(f.Recordsets().size(), 2u);
    EXPECT_EQ(f.manager->Sites().Count(), 2);
    EXPECT_EQ(f.manager->Vectors().Count(), 1);
    for (const char* count : {"SELECT Count (*) FROM Epochs", "SELECT Count (*) FROM Epochs WHERE X IS NOT NULL AND X <> 0",
                              "SELECT Count (*) FROM RinexFiles", "SELECT Count (*) FROM SatHeader"})
        EXPECT_EQ(f.Count(count), together.Count(count)) << count;
    // A navigation file given again reads nothing again: the files now have positions.
    importAll(f, {navigation[0]});
    for (const std::string& line : f.manager->ImportAccount()) EXPECT_EQ(line.find("read again"), std::string::npos) << line;
    EXPECT_EQ(f.manager->Vectors().Count(), 1);
}
