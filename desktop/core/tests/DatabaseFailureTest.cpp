// Failed database calls told in words, not in the engine's: a second epoch
// of one time in a record set, a missing value, a read-only project; any
// other error keeps its text.
#include "core/DatabaseFailure.h"
#include "core/Exceptions.h"

#include "ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qvx;
using namespace testsupport;

namespace {

// Runs the call and gives back what DatabaseFailureText says of the exception. A call that throws
// nothing gives "(no failure)", so a statement that wrongly succeeds fails the check on its text.
std::string Failure(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return DatabaseFailureText(e);
    }
    return "(no failure)";
}

}  // namespace

TEST(DatabaseFailure, TheEnginesWordsBecomeTheUsers) {
    DatabaseTestDir dir;
    const std::string path = dir.File("p.wqa");
    {
        // This inner scope lets go of the writable database before the same file is opened
        // read-only below.
        auto db = dao::Database::Create(path);
        db->Execute("CREATE TABLE Epochs (RecID INTEGER, GPSTime INTEGER)");
        db->Execute("CREATE UNIQUE INDEX RecIDTime ON Epochs (RecID, GPSTime)");
        db->Execute("CREATE TABLE Site (SiteID INTEGER PRIMARY KEY, SiteName TEXT NOT NULL)");
        db->Execute("INSERT INTO Epochs VALUES (1, 100)");
        // Row (1, 100) is in the table already, so the unique index over RecID and GPSTime refuses
        // it.
        const std::string twice = Failure([&] { db->Execute("INSERT INTO Epochs VALUES (1, 100)"); });
        // rfind from position 0 matches only at the start, so the message may go on after these
        // words.
        EXPECT_EQ(twice.rfind("an epoch of a time its record set holds already", 0), 0u) << twice;
        EXPECT_EQ(twice.find("constraint"), std::string::npos) << twice;
        const std::string missing = Failure([&] { db->Execute("INSERT INTO Site (SiteID) VALUES (1)"); });
        EXPECT_EQ(missing, "a value the project needs is missing");
        EXPECT_EQ(Failure([] { throw ExceptionQVX("Recordset 5 not found"); }), "Recordset 5 not found");
    }
    dao::Database::OpenOptions o;
    o.readOnly = true;
    auto ro = dao::Database::Open(path, o);
    // The pair (2, 100) would break no index, which leaves the read-only opening as the reason for
    // the failure.
    EXPECT_EQ(Failure([&] { ro->Execute("INSERT INTO Epochs VALUES (2, 100)"); }),
              "the project cannot be written (its file or folder is read-only)");
}
