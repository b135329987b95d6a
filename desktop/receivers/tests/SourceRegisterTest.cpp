// The register of stream sources in the parameter database: searches,
// posts, compaction on reopening, and passwords never stored in clear
// (checked on the file with Debian's sqlite3).
#include "receivers/SourceRegister.h"

#include "GnssTestDb.h"
#include "LoopbackPeers.h"
#include "core/ProgramDatabase.h"
#include "platform/Credentials.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qvx;
using qvx::test::RunShell;

namespace {

// Entries differ only in mountpoint, password and receiver ID, the parts that the test searches
// for or changes.
RNTRIPSourceData Entry(const std::string& mount, const std::string& password, const std::string& id = "") {
    RNTRIPSourceData d;
    d.Mountpoint = mount;
    d.Source = "Src";
    d.Host = "127.0.0.1";
    d.Port = "2101";
    d.Login = "user";
    d.Password = password;
    d.ReceiverID = id;
    d.Format = 8;
    d.ConnectionType = 2;
    return d;
}

}  // namespace

TEST(SourceRegister, PostsSearchesCompactionAndProtectedPasswords) {
    GnssTestDb db;
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    std::vector<std::string> events;
    {
        // The table lives in its own block, so it is gone before the database under it is closed
        // for the look at the file.
        TSourceTable t(db.param.get());
        EXPECT_EQ(t.Count(), 0);
        t.OnItemAdded = [&](int i) { events.push_back("add " + std::to_string(i)); };
        t.OnItemRemoved = [&](int i) { events.push_back("remove " + std::to_string(i)); };
        t.OnItemChanged = [&](int i) { events.push_back("change " + std::to_string(i)); };
        // A mountpoint of blanks counts as empty: the result is -1 and no event is raised, as the
        // list of events confirms.
        EXPECT_EQ(t.PostNew(Entry("  ", "x")), -1);  // cancelled, nothing stored
        EXPECT_EQ(t.Count(), 0);
        EXPECT_EQ(t.PostNew(Entry("ALPHA", "pw-alpha-1", "RCV1")), 0);
        EXPECT_EQ(t.PostNew(Entry("BETA", "pw-beta-2")), 1);
        // Stored with blanks and in lower case, yet found as "RCV3": searches ignore both.
        EXPECT_EQ(t.PostNew(Entry("GAMMA", "pw-gamma-3", " rcv3 ")), 2);
        EXPECT_EQ(t.IndexOfMountpoint("  beta "), 1);
        EXPECT_EQ(t.IndexOfReceiverID("rcv1"), 0);
        EXPECT_EQ(t.IndexOfReceiverID("RCV3"), 2);
        EXPECT_EQ(t.IndexOfMountpoint(""), -1);
        try {
            t.GetItems(3);
            ADD_FAILURE();
        } catch (const ExpNTRIPError& e) {
            EXPECT_STREQ(e.what(), "TSourceTable.GetItems: index 3/3 out of range");
        }
        // MountpointIndex throws where IndexOfMountpoint would return -1.
        EXPECT_THROW(t.MountpointIndex("DELTA"), ExpNTRIPError);
        // "Delete" BETA: the item stays until the next compaction, unseen.
        RNTRIPSourceData b = t.GetItems(1);
        b.Mountpoint = "";
        // Posting an empty mountpoint is reported as "remove 1", not as a change. The count stays
        // 3, so GAMMA keeps index 2 and its later edit is reported as "change 2".
        t.PostEdit(1, b);
        EXPECT_EQ(t.IndexOfMountpoint("BETA"), -1);
        EXPECT_THROW(t.CheckMountpoint(1), ExpNTRIPError);
        EXPECT_EQ(t.Count(), 3);
        RNTRIPSourceData g = t.GetItems(2);
        g.Details = "1004(1)";
        t.PostEdit(2, g);
    }
    EXPECT_EQ(events, (std::vector<std::string>{"add 0", "add 1", "add 2", "remove 1", "change 2"}));
    // The file holds no password in clear.
    const std::string file = db.File("Param.zqd");
    // Closes the database before the external sqlite3 opens the same file.
    db.param.reset();
    const std::string stored = RunShell("sqlite3 '" + file + "' 'SELECT Password FROM SourceTable'");
    EXPECT_EQ(stored.find("pw-"), std::string::npos) << stored;
    // The mark shows that a protected text was stored, so the check before it did not pass merely
    // because the column was empty.
    EXPECT_NE(stored.find("enc1:"), std::string::npos);
    // BETA is gone from the file and GAMMA has moved from index 2 to 1.
    EXPECT_EQ(RunShell("sqlite3 '" + file + "' \"SELECT [Index] || ' ' || Mountpoint FROM SourceTable ORDER BY 1\""),
              "0 ALPHA\n1 GAMMA\n");
    // Reopened: the rows without a gap, the passwords readable, a clear one of an earlier version too.
    db.param = TXNV_Database::Create(file, "");
    // Written before the table is created, because the constructor loads the rows. Without the
    // enc1: mark the password is taken as it stands.
    db.param->Execute("UPDATE SourceTable SET Password = 'old-clear' WHERE Mountpoint = 'GAMMA'");
    TSourceTable t(db.param.get());
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.GetItems(0).Password, "pw-alpha-1");
    EXPECT_EQ(t.GetItems(1).Mountpoint, "GAMMA");
    EXPECT_EQ(t.GetItems(1).Details, "1004(1)");
    EXPECT_EQ(t.GetItems(1).Password, "old-clear");
    // No compaction while connections hold indexes.
    RNTRIPSourceData a = t.GetItems(0);
    a.Mountpoint = "";
    t.PostEdit(0, a);
    // While this answers true, Reload must not compact: the emptied ALPHA keeps its place and
    // GAMMA stays at index 1, where an open connection expects it.
    t.LinksOpen = [] { return true; };
    t.Reload();
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.IndexOfMountpoint("GAMMA"), 1);
    // The variable belongs to the whole process, so it is removed for the tests that follow.
    unsetenv("MZ_SECRET_KEY_FILE");
}
