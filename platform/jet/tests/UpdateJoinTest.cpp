#include "jet/Database.h"
#include "jet/Recordset.h"

#include "TestDir.h"

#include <gtest/gtest.h>

using namespace dao;

namespace {

double ValueOf(Database& db, const std::string& sql) {
    auto rs = db.OpenRecordset(sql);
    return rs->Value(0).IsNull() ? -1 : rs->Value(0).AsDouble();
}

// Jet's UPDATE over a join changes the rows of the table the SET names, with
// values from the matched rows of the others, also through outer joins.
TEST(JetUpdateJoin, ChangesTheNamedTableThroughInnerAndOuterJoins) {
    TestDir dir;
    auto db = Database::Create(dir.File("u.wqa"));
    db->Execute("CREATE TABLE H (FileID LONG, Beg DOUBLE)");
    db->Execute("CREATE TABLE E (EventID LONG, FileID LONG, T DOUBLE)");
    db->Execute("CREATE TABLE P (EventID LONG, T DOUBLE)");
    db->Execute("INSERT INTO H VALUES (1, 100)");
    db->Execute("INSERT INTO H VALUES (2, 200)");
    db->Execute("INSERT INTO E VALUES (10, 1, 150)");
    db->Execute("INSERT INTO E VALUES (11, 2, 260)");
    db->Execute("INSERT INTO E VALUES (12, 3, 999)");
    db->Execute("INSERT INTO P VALUES (10, 155)");

    db->Execute("UPDATE H INNER JOIN E ON H.FileID = E.FileID SET E.T = [T]-[Beg]");
    EXPECT_EQ(ValueOf(*db, "SELECT T FROM E WHERE EventID = 10"), 50);
    EXPECT_EQ(ValueOf(*db, "SELECT T FROM E WHERE EventID = 11"), 60);
    EXPECT_EQ(ValueOf(*db, "SELECT T FROM E WHERE EventID = 12"), 999);  // no header: untouched

    db->Execute(
        "UPDATE (H INNER JOIN E ON H.FileID = E.FileID) INNER JOIN P ON E.EventID = P.EventID "
        "SET P.T = [P].[T]-[Beg]");
    EXPECT_EQ(ValueOf(*db, "SELECT T FROM P WHERE EventID = 10"), 55);

    // Every E row is changed; one without a header gets Null.
    db->Execute("UPDATE E LEFT JOIN H ON E.FileID = H.FileID SET E.T = [H].[Beg]");
    EXPECT_EQ(ValueOf(*db, "SELECT T FROM E WHERE EventID = 11"), 200);
    EXPECT_EQ(ValueOf(*db, "SELECT T FROM E WHERE EventID = 12"), -1);
}

}  // namespace
