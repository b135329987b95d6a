/*
 * Tests the database layer on real files: the shapes of tables and indexes, reading of Null, typed
 * values, record counts, record copies, formatted and bound SQL, and transactions. The fixture
 * gives each test a new project whose Recordset table is empty, so RecID numbers in the checks
 * start at 1. Tests mostly write one way, by SQL or through a recordset, and read back through a
 * newly opened recordset or a query. That way they see what was stored and not what the writing
 * object still holds.
 */
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"

#include "DatabaseTestDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace qvx;
using dao::Variant;

namespace {

// Fixture with one new project database per test. dir is declared before db, so db is destroyed
// first and the folder is removed only after the database object is gone.
class TxnvDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        // The file is made first by the lower layer; TXNV_Database::Create is then given the same
        // path.
        dao::Database::Create(dir.File("p.wqa"));
        db = TXNV_Database::Create(dir.File("p.wqa"), "yes");
        // Each entry is a name, a type number and a size. Only Name has a size, 50, which
        // AddFieldsGivesDaoShapes reads back from the table definition.
        const RFieldDesc fields[] = {{"RecID", 260, 0}, {"Name", 10, 50},  {"GPSTimeBeg", 5, 0}, {"Enabled", 1, 0},
                                     {"X", 7, 0},       {"Y", 7, 0},       {"Z", 7, 0},          {"Obs", 11, 0},
                                     {"_GUID", 15, 0},  {"Comment", 12, 0}};
        db->CreateTable("Recordset", fields);
        db->CreateIndex("Recordset", PrimaryKeyDesc, std::vector<std::string>{"RecID"});
    }
    DatabaseTestDir dir;
    std::unique_ptr<TXNV_Database> db;
};

TEST_F(TxnvDatabase, AddFieldsGivesDaoShapes) {
    auto t = db->Database().GetTableDef("Recordset");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Field("RecID")->attributes, dao::dbAutoIncrField);
    // The counter field gets no default value, while a plain numeric field such as X gets "0".
    EXPECT_EQ(t->Field("RecID")->defaultValue, "");
    EXPECT_EQ(t->Field("X")->defaultValue, "0");
    EXPECT_TRUE(t->Field("Name")->allowZeroLength);
    EXPECT_EQ(t->Field("Name")->size, 50);
    EXPECT_TRUE(t->Index("PrimaryKey")->primary);
    // Table and field names are found whatever their case, and a field of a table that does not
    // exist is reported as absent, without an exception.
    EXPECT_TRUE(db->TableExists("recordset"));
    EXPECT_TRUE(db->FieldExists("Recordset", "gpstimebeg"));
    EXPECT_FALSE(db->FieldExists("Nothing", "X"));
    EXPECT_TRUE(db->IndexExists("Recordset", "PrimaryKey"));
    // numeric fields default to 0 for rows added by SQL too
    db->Execute("INSERT INTO Recordset (Name) VALUES ('a')");
    Variant v;
    db->QueryValue("SELECT X FROM Recordset WHERE Name = 'a'", {}, 0, v);
    EXPECT_EQ(v.AsDouble(), 0.0);
}

// Name and X are set to Null outright, because a numeric field left out of the INSERT would get
// its default 0 and the test would not meet a Null there.
TEST_F(TxnvDatabase, NullReadsAsZeroEmptyOrFalse) {
    db->Execute("INSERT INTO Recordset (Name, X) VALUES (Null, Null)");
    auto rs = db->OpenRecordset("SELECT * FROM Recordset");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetInteger("GPSTimeBeg"), 0);
    EXPECT_EQ(rs->GetDouble("X"), 0.0);
    EXPECT_EQ(rs->GetString("Name"), "");
    EXPECT_FALSE(rs->GetBoolean("Enabled"));
    EXPECT_EQ(rs->GetInt64("GPSTimeBeg"), 0);
    // The target starts with other values, so the zero GUID afterwards must come from the read.
    TGUID g{1, 2, 3, {}};
    rs->GetGUID("_GUID", g);
    EXPECT_EQ(g, TGUID{});
    g = TGUID{1, 2, 3, {}};
    // ReadGUID reports a Null field by false, and still clears the GUID; the text left in scratch
    // must not be taken for the field's value.
    std::string scratch = "left over";
    EXPECT_FALSE(rs->ReadGUID(rs->Recordset()->FieldIndex("_GUID"), scratch, g));
    EXPECT_EQ(g, TGUID{});
    TArrayOfByte bytes{1};
    rs->GetBytes("Obs", bytes);
    EXPECT_TRUE(bytes.empty());
    // A Null blob gives false and leaves the caller's buffer as it was, unlike GetBytes above,
    // which empties its array.
    uint8_t buf[4] = {9, 9, 9, 9};
    EXPECT_FALSE(rs->GetBlob("Obs", buf, 0));
    EXPECT_EQ(buf[0], 9);
    // GetValue keeps Null apart from 0, so it is the call for code that must tell the two apart.
    EXPECT_TRUE(rs->GetValue("X").IsNull());
    // GetXYZ does not follow the Null-as-zero rule: the X that GetDouble gave as 0.0 makes it
    // throw, so a missing coordinate does not turn into a point at zero.
    double xyz[3];
    EXPECT_THROW(rs->GetXYZ("", xyz), ExceptionQVXFieldNotFound);
    try {
        rs->GetValue("NoSuchField");
        FAIL();
    } catch (const ExceptionQVXFieldNotFound& e) {
        EXPECT_THAT(e.WideMessage(), ::testing::EndsWith(" on field NoSuchField"));
    }
}

// Compares the two ways of reading, field by field, over a row of ordinary values and a row of
// Nulls. Both must agree on the Null row too, where the typed reads fall back to 0, false or empty
// text.
TEST_F(TxnvDatabase, ReadsByIndexGiveWhatReadsByNameGive) {
    db->Execute("INSERT INTO Recordset (Name, GPSTimeBeg, Enabled, X, Comment) VALUES ('abc', 12.3456, True, 2.5, 'c')");
    db->Execute("INSERT INTO Recordset (Name, GPSTimeBeg, Enabled, X, Comment) VALUES (Null, Null, Null, Null, Null)");
    auto rs = db->OpenRecordset("SELECT * FROM Recordset ORDER BY RecID");
    const char* const names[] = {"RecID", "GPSTimeBeg", "Enabled", "X", "Name", "Comment"};
    for (int row = 0; row < 2; ++row, rs->MoveNext()) {
        ASSERT_FALSE(rs->Eof());
        for (const char* n : names) {
            const int i = rs->FieldIndex(n);
            // Names the field and the row in a failure message, since the same checks run for all
            // pairs of them.
            SCOPED_TRACE(std::string(n) + " of row " + std::to_string(row));
            EXPECT_EQ(rs->IsNullByIndex(i), rs->GetValue(n).IsNull());
            EXPECT_EQ(rs->GetStringByIndex(i), rs->GetString(n));
            if (std::string(n) == "Name" || std::string(n) == "Comment") continue;  // texts are no numbers
            EXPECT_EQ(rs->GetDoubleByIndex(i), rs->GetDouble(n));
            EXPECT_EQ(rs->GetIntegerByIndex(i), rs->GetInteger(n));
            EXPECT_EQ(rs->GetBooleanByIndex(i), rs->GetBoolean(n));
            EXPECT_EQ(rs->GetInt64ByIndex(i), rs->GetInt64(n));
        }
    }
    // The loop has moved past the second row. Back on the first, Name is 'abc', which is no
    // integer and makes the reads below fail; the Null of the second row would be read as 0.
    rs->MoveFirst();
    // a failed read names the field, by index as by name
    for (const auto& read :
         {std::function<void()>([&] { rs->GetIntegerByIndex(rs->FieldIndex("Name")); }),
          std::function<void()>([&] { rs->GetInteger("Name"); }), std::function<void()>([&] { rs->FieldIndex("NoSuchName"); })}) {
        try {
            read();
            ADD_FAILURE() << "no error";
        } catch (const ExceptionQVXFieldNotFound& e) {
            EXPECT_THAT(e.WideMessage(),
                        ::testing::AnyOf(::testing::EndsWith(" on field Name"), ::testing::EndsWith(" on field NoSuchName")));
        }
    }
}

TEST_F(TxnvDatabase, TypedValuesRoundTrip) {
    auto rs = db->OpenRecordset("Recordset");
    rs->AddNew();
    // The new RecID can be read between AddNew and Update, before the row is stored; the query
    // below finds the row by it.
    int id = rs->GetInteger("RecID");
    EXPECT_EQ(id, 1);
    // The value is 1300000000.0001 seconds, so its last digit is a single tick. GetInt64 must give
    // back the same count of ticks, with nothing lost to rounding.
    const int64_t t = 13000000000001;  // 0.1 ms ticks
    rs->SetValue("GPSTimeBeg", dao::Currency{t});
    rs->SetValue("Name", "Ельник");
    const double xyz[3] = {2845000.123456, 2195000.5, 5254000.25};
    rs->SetXYZ("", xyz);
    TGUID g;
    ASSERT_TRUE(StringToGUID("{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}", g));
    rs->SetGUID("_GUID", g);
    const uint8_t blob[5] = {1, 2, 3, 4, 5};
    rs->SetBlob("Obs", blob, 5);
    rs->SetValue("Enabled", true);
    rs->Update();
    auto back = db->OpenRecordsetFmt("SELECT * FROM Recordset WHERE RecID = %d", id);
    EXPECT_EQ(back->GetInt64("GPSTimeBeg"), t);
    EXPECT_EQ(back->GetString("Name"), "Ельник");
    double r[3];
    back->GetXYZ("", r);
    EXPECT_EQ(r[1], xyz[1]);
    TGUID g2;
    back->GetGUID("_GUID", g2);
    EXPECT_EQ(g2, g);
    // by index, as the text of a row read before
    TGUID g3;
    // The scratch text holds a complete GUID of another row, so a read that failed to replace it
    // would give all F's here and not g.
    std::string scratch = "{guid {FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}}";
    EXPECT_TRUE(back->ReadGUID(back->Recordset()->FieldIndex("_GUID"), scratch, g3));
    EXPECT_EQ(g3, g);
    EXPECT_EQ(GUIDToString(g2), "{0A1B2C3D-4E5F-6789-ABCD-EF0123456789}");
    uint8_t out[5] = {};
    // The size asked for must be the size stored: 4 for a blob of 5 bytes gives false, 5 gives
    // true and fills the buffer.
    EXPECT_FALSE(back->GetBlob("Obs", out, 4));
    EXPECT_TRUE(back->GetBlob("Obs", out, 5));
    EXPECT_EQ(out[4], 5);
    EXPECT_TRUE(back->GetBoolean("Enabled"));
    // True reads as -1 when taken as an integer, so code that compares a yes/no field with 1 would
    // miss it.
    EXPECT_EQ(back->GetInteger("Enabled"), -1);
    // text compares without case, also beyond ASCII for LIKE
    EXPECT_FALSE(db->OpenRecordsetBound("SELECT * FROM Recordset WHERE Name LIKE ?", {"ЕЛЬ*"})->Eof());
    back->Edit();
    // Setting a blob of no bytes clears the field. Reading it afterwards with size 0 gives false,
    // the same answer as for a Null blob.
    back->SetBlob("Obs", nullptr, 0);
    back->Update();
    auto again = db->OpenRecordset("Recordset");
    EXPECT_FALSE(again->GetBlob("Obs", out, 0));
}

// RecordCount counts once and then answers from CachedCount, where -1 means not counted yet. An
// added row raises a count already taken; the test also fixes what a deletion and an add before
// the first count do.
TEST_F(TxnvDatabase, RecordCountIsCachedAndFollowsAdds) {
    auto empty = db->OpenRecordset("SELECT * FROM Recordset");
    EXPECT_TRUE(empty->Eof());
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_EQ(empty->RecordCount(), 0);
    empty->AddNew();
    empty->Update();
    EXPECT_EQ(empty->RecordCount(), 1);  // a counted empty recordset counts the added row
    for (int i = 0; i < 4; ++i) db->Execute("INSERT INTO Recordset (Name) VALUES ('x')");
    auto rs = db->OpenRecordset("SELECT * FROM Recordset");
    EXPECT_EQ(rs->RecordCount(), 5);
    EXPECT_EQ(rs->GetInteger("RecID"), 1);  // counting leaves the cursor on the first row
    rs->AddNew();
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), 6);
    // Delete leaves the cached count alone: it stays 6 while the table is down to 5 rows.
    rs->Delete();
    EXPECT_EQ(rs->RecordCount(), 6);
    // Opened on 5 rows and never counted, so the add leaves CachedCount at -1. The first
    // RecordCount then counts the table and finds 6.
    auto never = db->OpenRecordset("SELECT * FROM Recordset");
    never->AddNew();
    never->Update();
    EXPECT_EQ(never->CachedCount, -1);
    EXPECT_EQ(never->RecordCount(), 6);
    // v starts as 1, so the Null can only come from the query, which matches no row.
    Variant v = 1;
    db->QueryValue("SELECT RecID FROM Recordset WHERE RecID = %d", {999}, 0, v);
    EXPECT_TRUE(v.IsNull());
}

TEST_F(TxnvDatabase, CopyRecordDuplicatesWithOverrides) {
    db->Execute("INSERT INTO Recordset (Name, X) VALUES ('src', 1.5)");
    auto rs = db->OpenRecordset("SELECT * FROM Recordset WHERE RecID = 1");
    const std::string names[] = {"Name"};
    const Variant values[] = {Variant("copy")};
    // names and values go in pairs and replace those fields in the copy. The other fields are
    // taken over, as X = 1.5 shows, and RecID gets a new number, which is returned.
    int id = rs->CopyRecord(names, values);
    EXPECT_EQ(id, 2);
    auto c = db->OpenRecordsetFmt("SELECT * FROM Recordset WHERE RecID = %d", id);
    EXPECT_EQ(c->GetString("Name"), "copy");
    EXPECT_EQ(c->GetDouble("X"), 1.5);
    auto rs2 = db->OpenRecordset("SELECT * FROM Recordset WHERE RecID = 1");
    const Variant two[] = {Variant("a"), Variant("b")};
    // One name against two values is refused. The next copy still gets number 3, so the refused
    // call left no row behind.
    EXPECT_THROW(rs2->CopyRecord(names, two), ExceptionQVX);
    EXPECT_EQ(rs2->CopyCurrentRecord(), 3);
}

TEST_F(TxnvDatabase, StatementShapesOfIndexesAndRelations) {
    const RFieldDesc epochs[] = {{"EpochID", 260, 0}, {"RecID", 4, 0}, {"GPSTime", 5, 0}};
    db->CreateTable("Epochs", epochs);
    EXPECT_FALSE(db->AddIndex("RecIdx", "Epochs", "", false, false));
    // Field names in the list are separated by a carriage return. An empty list gives false, as
    // above, and a separator after the last name, as for Uniq below, is accepted.
    EXPECT_TRUE(db->AddIndex("RecIdx", "Epochs", "RecID\rGPSTime", false, false));
    auto t = db->Database().GetTableDef("Epochs");
    ASSERT_TRUE(t->Index("RecIdx"));
    EXPECT_EQ(t->Index("RecIdx")->fields.size(), 2u);
    EXPECT_TRUE(db->AddIndex("Uniq", "Epochs", "RecID\rGPSTime\r", true, false));
    EXPECT_TRUE(db->Database().GetTableDef("Epochs")->Index("Uniq")->unique);
    db->AddPrimaryKey("PrimaryKey", "Epochs", "EpochID");
    db->AddPrimaryKey("PrimaryKey", "Epochs", "EpochID");  // the second one fails quietly
    EXPECT_TRUE(db->IndexExists("Epochs", "PrimaryKey"));
    // Dropping an index that does not exist must pass without an exception.
    db->DropIndex("Epochs", "NoSuchIndex");
    db->DropIndex("Epochs", "RecIdx");
    EXPECT_FALSE(db->IndexExists("Epochs", "RecIdx"));
    const std::string one[] = {"RecID"};
    try {
        // One field on one side and none on the other is refused before the relation is made, so
        // the list of relations is still empty and the name RE can be used again.
        db->CreateRelation("RE", "Recordset", one, {}, 4352, "Epochs");
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_EQ(e.WideMessage(), "Relation RE: wrong number of fields");
    }
    EXPECT_TRUE(db->Database().Relations().empty());
    db->CreateRelation("RE", "Recordset", one, one, 4352, "Epochs");
    db->Execute("INSERT INTO Recordset (Name) VALUES ('r')");
    db->Execute("INSERT INTO Epochs (RecID) VALUES (1)");
    // Only Recordset is deleted from here. The Epochs row with RecID 1 goes with its parent
    // through the relation, so the count below is 0.
    db->Execute("DELETE FROM Recordset");
    Variant n;
    db->QueryValue("SELECT Count(*) FROM Epochs", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 0);
    db->RenameField("Epochs", "GPSTime", "Tm");
    EXPECT_TRUE(db->FieldExists("Epochs", "Tm"));
    // Uniq covers the renamed field, and the index must outlive the change of name.
    EXPECT_TRUE(db->IndexExists("Epochs", "Uniq"));
}

TEST_F(TxnvDatabase, OutsideTextIsBoundNeverSpliced) {
    const std::string hostile = "x'); DELETE FROM Recordset; --";
    db->Execute("INSERT INTO Recordset (Name) VALUES ('keep')");
    EXPECT_THROW(db->ExecuteFmt("INSERT INTO Recordset (Name) VALUES ('%s')", hostile), ExceptionQVX);
    // The text is exactly 30 characters long, so substr(0, 30) is the whole of it. As a bound
    // value it is stored as plain data, quote and semicolons included.
    db->ExecuteBound("INSERT INTO Recordset (Name) VALUES (?)", {hostile.substr(0, 30)});
    Variant n;
    db->QueryValue("SELECT Count(*) FROM Recordset", {}, 0, n);
    // The two rows are 'keep' and the bound one: the refused statement added nothing, and the
    // DELETE inside the text did not run.
    EXPECT_EQ(n.AsInt64(), 2);
    db->QueryValueBound("SELECT Name FROM Recordset WHERE Name = ?", {hostile.substr(0, 30)}, 0, n);
    EXPECT_EQ(n.AsString(), hostile.substr(0, 30));
    // a text argument is a name or a number literal, nothing else
    const std::pair<const char*, bool> texts[] = {
        {"Recordset", true}, {"RTK_Results", true}, {"E.X", true},  {"_t1", true},  {"12", true},
        {"-1.5e-3", true},   {"0 OR 1=1", false},   {"1;", false},  {"X--", false}, {"", false},
        {"[T]", false},      {"a b", false},        {"1e", false},  {"E.", false},  {"1.2.3", false},
        {"2x", false},       {"Name)", false},      {"a'b", false}, {".5", true},   {"9 ", false},
    };
    for (const auto& [text, ok] : texts) {
        const FormatArg one[] = {FormatArg(text)};
        if (ok)
            EXPECT_NO_THROW(FormatSQLChecked("%s", one)) << text;
        else
            EXPECT_THROW(FormatSQLChecked("%s", one), ExceptionQVX) << text;
    }
    EXPECT_THROW(db->OpenRecordsetFmt("SELECT * FROM Recordset WHERE RecID = %s", "0 OR 1=1"), ExceptionQVX);
    // names and numbers still format, with '.' whatever the locale
    FormatSettings comma = CurrentFormatSettings();
    FormatSettings saved = comma;
    // With a comma as separator, 2.5 written as "2,5" would break the UPDATE statement, so SQL
    // text must keep the point. The settings are shared, hence they are put back after the call.
    comma.decimalSeparator = ',';
    SetFormatSettings(comma);
    db->ExecuteFmt("UPDATE [%s] SET X = %f WHERE RecID = %d", "Recordset", 2.5, 1);
    SetFormatSettings(saved);
    db->QueryValue("SELECT X FROM Recordset WHERE RecID = 1", {}, 0, n);
    EXPECT_EQ(n.AsDouble(), 2.5);
    // python3: date(1899, 12, 30) + timedelta(days=45000) gives 2023-03-15
    EXPECT_EQ(SQLDateLiteral(45000.75), "#3/15/2023#");
}

// The two transactions overlap: param commits while the one on db is still open, and db is rolled
// back afterwards. Param's row must stay and db's must go, so neither call may reach the other
// database.
TEST_F(TxnvDatabase, TransactionsOfTheTwoDatabasesAreIndependent) {
    dao::Database::Create(dir.File("param.zqd"));
    auto param = TXNV_Database::Create(dir.File("param.zqd"), "");
    param->Execute("CREATE TABLE ProgramSettings (ID COUNTER, V LONG)");
    db->BeginTrans();
    param->BeginTrans();
    db->Execute("INSERT INTO Recordset (Name) VALUES ('a')");
    param->Execute("INSERT INTO ProgramSettings (V) VALUES (1)");
    param->CommitTrans();
    db->Rollback();
    Variant n;
    db->QueryValue("SELECT Count(*) FROM Recordset", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 0);
    param->QueryValue("SELECT Count(*) FROM ProgramSettings", {}, 0, n);
    EXPECT_EQ(n.AsInt64(), 1);
    std::string name;
    param->GetDatabaseName(name);
    EXPECT_EQ(name, dir.File("param.zqd"));
}

}  // namespace
