/*
 * Tests the Jet-style database layer from end to end on real files: rows go in through SQL or
 * through a recordset, and are read back through a fresh recordset, a count or SQLite itself. A
 * recordset write is AddNew or Edit, then setters, then Update or CancelUpdate, and a refused
 * setter leaves that write open. The fixture tests share one connection to a database made anew
 * for each test. The JetFiles tests manage files and connections of their own, since they close,
 * damage, compact, link or reopen them, or kill a process that is writing.
 */
#include "jet/Database.h"
#include "jet/Engine.h"
#include "jet/JetSql.h"
#include "jet/Recordset.h"

#include "FaultVfs.h"
#include "TestDir.h"
#include "utils/IoFault.h"

#include <gtest/gtest.h>
#include <cctype>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace dao;

namespace {

// Fixture that gives a test its own directory and an empty database with two tables, so no test
// depends on the rows or counters of another.
class Jet : public ::testing::Test {
protected:
    // Both tables have a counter as primary key, under the same constraint name. Epochs.RecID
    // holds numbers of Recordset rows by convention alone: nothing enforces it until a test
    // appends a relation, so tests may insert epochs without a matching row.
    void SetUp() override {
        db = Database::Create(dir.File("p.wqa"));
        db->Execute(
            "CREATE TABLE Recordset (RecID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(20), "
            "GPSTimeBeg CURRENCY, Enabled BIT, Hgt DOUBLE)");
        db->Execute(
            "CREATE TABLE Epochs (EpochID COUNTER, RecID LONG, GPSTime CURRENCY, X DOUBLE, Enabled YESNO, "
            "CONSTRAINT PrimaryKey PRIMARY KEY (EpochID))");
    }
    // The argument is pasted in after FROM, so a caller may add a condition, as in Count("Epochs
    // WHERE RecID = 7"). The query runs on the fixture's own connection and therefore also counts
    // rows of a transaction that is still open.
    int64_t Count(const std::string& table) {
        auto rs = db->OpenRecordset("SELECT Count(*) AS N FROM " + table);
        return rs->Value(0).AsInt64();
    }
    // Declared before the connection, because members are destroyed in reverse order: the database
    // is let go while the directory object still exists.
    TestDir dir;
    std::unique_ptr<Database> db;
};

TEST_F(Jet, AddNewGivesTheCounterBeforeUpdateAndCancelLeavesNoRow) {
    auto rs = db->OpenRecordset("Recordset");
    EXPECT_TRUE(rs->Eof());
    rs->AddNew();
    int id = rs->FieldIndex("RecID");
    // The number can be read while the row is still pending, so a caller can use it as a key in
    // other rows before Update.
    int64_t first = rs->Value(id).AsInt64();
    EXPECT_EQ(first, 1);
    rs->SetValue(rs->FieldIndex("Name"), "Base");
    rs->Update();
    rs->AddNew();
    int64_t second = rs->Value(id).AsInt64();
    EXPECT_EQ(second, 2);
    rs->CancelUpdate();
    // Counted by a separate query, so a row left by the cancelled AddNew would show here.
    EXPECT_EQ(Count("Recordset"), 1);
    // the cancelled number is not given again, as the engine's counters
    rs->AddNew();
    rs->Update();
    auto check = db->OpenRecordset("SELECT RecID FROM Recordset ORDER BY RecID");
    check->MoveLast();
    // The stored numbers are 1 and 3, as 2 went to the cancelled row.
    EXPECT_EQ(check->Value(0).AsInt64(), 3);
    EXPECT_EQ(check->RecordCount(), 2);
}

TEST_F(Jet, AddNewCounterFollowsRowsWrittenBySql) {
    auto rs = db->OpenRecordset("Recordset");
    const int id = rs->FieldIndex("RecID");
    rs->AddNew();
    EXPECT_EQ(rs->Value(id).AsInt64(), 1);
    rs->Update();
    // a row given a larger number by a statement moves the next counter past it
    db->Execute("INSERT INTO Recordset (RecID, Name) VALUES (40, 'Far')");
    rs->AddNew();
    // The counter continues from the highest number the table has seen, 40, and not from this
    // recordset's own last number, 1. The recordset was open before the statement ran, so it must
    // not keep a count of its own.
    EXPECT_EQ(rs->Value(id).AsInt64(), 41);
    rs->Update();
    // a deleted highest row does not give its number again
    db->Execute("DELETE FROM Recordset WHERE RecID = 41");
    rs->AddNew();
    EXPECT_EQ(rs->Value(id).AsInt64(), 42);
    rs->Update();
    // Rows 1, 40 and 42 are left.
    EXPECT_EQ(Count("Recordset"), 3);
}

// Each value set through a recordset is stored converted to its field's
// type, whatever kind the field's slot held from the row before; a field not
// set in a row stays Null.
TEST_F(Jet, RecordsetStoresValuesConvertedToTheFieldType) {
    db->Execute(
        "CREATE TABLE Kinds (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, B BIT, U BYTE, I SHORT, L LONG, "
        "C CURRENCY, S SINGLE, D DOUBLE, T TEXT(10))");
    // One case makes one row with one field set. Currency is held in ten-thousandths: 1.23456
    // becomes 12345.6 and rounds to 12346 ticks, 7 becomes 70000, and 5 ticks read as a double
    // give 0.0005. Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. True put into
    // a number is -1. A SINGLE loses digits to float, so its expected values pass through float
    // too.
    const struct {
        const char* field;
        Variant value;
        Variant stored;
    } cases[] = {
        {"B", true, true},
        {"B", false, false},
        {"B", 7, true},
        {"B", nullptr, nullptr},
        {"B", "True", true},
        {"U", 255, 255},
        {"U", 2.5, 2},  // half to even
        {"U", "12", 12},
        {"I", -32768, -32768},
        {"I", true, -1},
        {"L", 2147483647, 2147483647},
        {"L", 3.5, 4},
        {"C", Currency{13000000000001}, Currency{13000000000001}},
        {"C", 1.23456, Currency{12346}},
        {"C", 7, Currency{70000}},
        {"S", 0.012, static_cast<double>(0.012f)},
        {"S", 1.8, static_cast<double>(1.8f)},
        {"S", 3, 3.0},
        {"D", 2845000.001, 2845000.001},
        {"D", Currency{5}, 0.0005},
        {"D", nullptr, nullptr},
        {"D", 42, 42.0},
        {"T", 1.5, "1.5"},
        {"T", "text", "text"},
    };
    // One recordset serves all the cases, so a field's slot meets a Boolean, a number, Null and a
    // text one after another. Opening a new recordset for each case would lose that part of the
    // test.
    auto rs = db->OpenRecordset("Kinds");
    for (const auto& c : cases) {
        rs->AddNew();
        rs->SetValue(rs->FieldIndex(c.field), c.value);
        rs->Update();
    }
    auto back = db->OpenRecordset("SELECT * FROM Kinds ORDER BY ID");
    for (const auto& c : cases) {
        ASSERT_FALSE(back->Eof());
        // Starts at 1 because field 0 is the counter, which has a value in each row. Of the other
        // fields just the one named by the case may hold something; a value carried over from the
        // row before would show as a non-Null neighbour.
        for (int f = 1; f < back->FieldCount(); ++f) {
            const bool set = NamesEqual(back->Field(f).name, c.field);
            EXPECT_EQ(back->Value(f), set ? c.stored : Variant()) << c.field << " " << back->Field(f).name;
        }
        back->MoveNext();
    }
    // out of range or not a number: refused, and no row is written
    rs->AddNew();
    // The numbers lie beyond the ranges of their types: 255 for a BYTE, 32767 for a SHORT, and
    // 2147483647 for a LONG, which 1 << 31 passes by one. The last refusal is for the counter,
    // which takes no value from a caller.
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("U"), 256), DaoError);
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("I"), 40000), DaoError);
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("L"), int64_t{1} << 31), DaoError);
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("D"), "abc"), DaoError);
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("ID"), 5), DaoError);
    rs->CancelUpdate();
    // The row with the refused values was cancelled, so the table holds one row per case and no
    // more.
    EXPECT_EQ(Count("Kinds"), static_cast<int64_t>(std::size(cases)));
}

TEST_F(Jet, FieldNamesAreFoundWithoutCase) {
    // The names are chosen to be easily confused: one is another plus a letter, two differ in
    // their last letter, and one has a single letter. A match on a prefix or on length alone would
    // pick the wrong field.
    db->Execute("CREATE TABLE Names (ID COUNTER, SolutionType LONG, SolutionTypes LONG, pdop LONG, pdoq LONG, X LONG)");
    auto rs = db->OpenRecordset("Names");
    const struct {
        const char* name;
        const char* found;  // nullptr: none
    } cases[] = {
        {"SolutionType", "SolutionType"},
        {"solutiontypes", "SolutionTypes"},
        {"PDOP", "pdop"},
        {"pdoq", "pdoq"},
        {"x", "X"},
        {"ID", "ID"},
        {"SolutionTypf", nullptr},
        {"SOLUTIONTYPE", "SolutionType"},
        {"SolutionTyp", nullptr},
        {"pdor", nullptr},
        {"Y", nullptr},
        {"", nullptr},
    };
    // in turn, so that each name is tried against the fields after the last one found
    for (const auto& c : cases) {
        const int i = rs->FieldIndex(c.name);
        if (!c.found) {
            EXPECT_EQ(i, -1) << c.name;
            continue;
        }
        ASSERT_GE(i, 0) << c.name;
        // The field reports the spelling of the table, not the one it was asked for by.
        EXPECT_EQ(rs->Field(i).name, c.found) << c.name;
    }
}

TEST_F(Jet, FieldsSetByNameInAnOrderOfTheirOwnLandInTheirColumns) {
    // Rows set out of the table's order, the order changing between rows and
    // names spelt in other cases: each value in its own column, whatever
    // field followed the last one the row before.
    db->Execute("CREATE TABLE Names (ID COUNTER, SolutionType LONG, SolutionTypes LONG, pdop LONG, pdoq LONG, X LONG)");
    const std::vector<std::vector<const char*>> orders = {
        {"pdoq", "SolutionType", "X", "pdop", "SolutionTypes"}, {"pdoq", "SolutionType", "X", "pdop", "SolutionTypes"},
        {"pdoq", "solutiontypes", "x", "PDOP", "SolutionType"}, {"X", "pdoq", "SolutionTypes", "pdop", "SolutionType"},
        {"pdoq", "SolutionType", "X", "pdop", "SolutionTypes"},
    };
    auto rs = db->OpenRecordset("Names");
    for (size_t row = 0; row < orders.size(); ++row) {
        rs->AddNew();
        for (const char* name : orders[row]) {
            // the value names its column: the digit of the column, the row above it
            const std::string upper = [&] {
                // The cast to unsigned char is needed because toupper is undefined for negative
                // values, which a plain char may hold.
                std::string u(name);
                for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                return u;
            }();
            // Computed from the upper-cased name, so "solutiontypes" and "SolutionTypes" give the
            // same column number whatever place they have in the row's order.
            const int column = upper == "SOLUTIONTYPE"    ? 1
                               : upper == "SOLUTIONTYPES" ? 2
                               : upper == "PDOP"          ? 3
                               : upper == "PDOQ"          ? 4
                                                          : 5;
            // A value tells where it belongs: "PDOP" in row 2 is column 3, so 10 * 2 + 3 = 23 is
            // written.
            EXPECT_TRUE(rs->SetField(name, static_cast<int>(10 * row + column))) << name;
        }
        rs->Update();
    }
    // The columns are selected in the order of their numbers and without the counter, and sorting
    // by ID gives the rows in the order they were added.
    auto back = db->OpenRecordset("SELECT SolutionType, SolutionTypes, pdop, pdoq, X FROM Names ORDER BY ID");
    for (size_t row = 0; row < orders.size(); ++row, back->MoveNext()) {
        ASSERT_FALSE(back->Eof());
        // The column numbers began at 1 and the index here at 0, hence the + 1: in row 2, index 2
        // must read 23.
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(back->Value(c).AsInt64(), static_cast<int64_t>(10 * row + c + 1)) << row << " " << c;
    }
    EXPECT_TRUE(back->Eof());
}

TEST_F(Jet, GuidsAreStoredBracedInUpperCase) {
    db->Execute("CREATE TABLE G (ID COUNTER, G GUID)");
    // The digits are taken bare, in braces, or in Jet's {guid ...} form with or without inner
    // braces, and one stored form comes out of all four. A wrong digit, a wrong separator, a
    // missing digit, round brackets and an empty text are refused.
    const struct {
        const char* given;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}"},
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}"},
        {"{guid {0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}}", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}"},
        {"{guid 0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}"},
        {"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5G}", nullptr},
        {"{0A1B2C3D-4E5F-6A7B-8C9D+0E1F2A3B4C5D}", nullptr},
        {"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5}", nullptr},
        {"(0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D)", nullptr},
        {"{0A1B2C3D\xC3\xA44E5F-6A7B-8C9D-0E1F2A3B4C5D}", nullptr},
        {"{guid }", nullptr},
        {"", nullptr},
    };
    auto rs = db->OpenRecordset("G");
    for (const auto& c : cases) {
        rs->AddNew();
        if (!c.stored) {
            EXPECT_THROW(rs->SetField("G", c.given), DaoError) << c.given;
            // The refused setter leaves the new row pending, so it has to be cancelled before the
            // next case calls AddNew.
            rs->CancelUpdate();
            continue;
        }
        ASSERT_TRUE(rs->SetField("G", c.given)) << c.given;
        rs->Update();
        // LastModified gives the row id of the row just saved, which here is also its counter
        // value, so it can be used as the ID to look up.
        auto back = db->OpenRecordset("SELECT G FROM G WHERE ID = " + std::to_string(rs->LastModified()));
        // read back in Jet's form of a GUID value
        EXPECT_EQ(back->Value(0).AsString(), std::string("{guid ") + c.stored + "}") << c.given;
    }
}

// A text field's size counts characters, not bytes; a text, memo or GUID
// refused while a row is edited leaves the row's value as it was, for every
// field the same row after row sets by name.
TEST_F(Jet, TextsBySizeInCharactersAndRefusedOnesLeaveTheEditedRow) {
    // The text size of 4 is small enough for the cases to sit right on its edge: four letters fit
    // and a fifth is refused, whether a letter takes one byte or two.
    db->Execute("CREATE TABLE Texts (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, T TEXT(4), M MEMO, G GUID)");
    const char* const kGuid = "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}";
    auto rs = db->OpenRecordset("Texts");
    // This is the one row of the table; the cases below edit it again and again and add no others.
    rs->AddNew();
    rs->SetField("T", "abcd");
    rs->SetField("M", "memo");
    rs->SetField("G", kGuid);
    rs->Update();
    const struct {
        const char* field;
        const char* given;
        const char* stored;  // nullptr: refused
    } cases[] = {
        {"T", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // four characters in eight bytes
        {"T", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9Fx", nullptr},
        {"T", "abcde", nullptr},
        {"T", "", ""},
        {"M", "a memo longer than any text field's size", "a memo longer than any text field's size"},
        {"G", "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5e", "{guid {0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5E}}"},
        {"G", "not a guid", nullptr},
    };
    auto edited = db->OpenRecordset("SELECT * FROM Texts");
    for (const auto& c : cases) {
        // Each case starts with an edit that puts known values back: "ab", "m" and the first GUID.
        // Otherwise what a refused case must keep would depend on the case before it.
        edited->Edit();
        // the fields before it set as an import sets them, so that the field is reached by its guess
        edited->SetField("T", "ab");
        edited->SetField("M", "m");
        edited->SetField("G", kGuid);
        edited->Update();
        // Read through the recordset and not taken from the constants, because a GUID comes back
        // in a different form from the one it was set in.
        const std::string kept = edited->Value(edited->FieldIndex(c.field)).AsString();
        edited->Edit();
        if (c.stored) {
            EXPECT_TRUE(edited->SetField(c.field, c.given)) << c.given;
        } else {
            EXPECT_THROW(edited->SetField(c.field, c.given), DaoError) << c.given;
        }
        // Update follows a refused setter as well: the edit is still open and must save the row
        // with its former value, not with part of the refused one.
        edited->Update();
        const std::string now = edited->Value(edited->FieldIndex(c.field)).AsString();
        EXPECT_EQ(now, c.stored ? c.stored : kept) << c.given;
        // A second recordset reads the table, to show that the edited recordset's own copy of the
        // row and the stored row agree.
        auto back = db->OpenRecordset("SELECT * FROM Texts");
        EXPECT_EQ(back->Value(back->FieldIndex(c.field)).AsString(), now) << c.given;
    }
}

TEST_F(Jet, SettersByNameRefuseWhatSettersByIndexRefuse) {
    // names found without case, one after another as an import sets them:
    // the counter and a computed column take no value either way, a name
    // that is no field sets nothing
    auto rs = db->OpenRecordset("SELECT EpochID, RecID, RecID * 2 AS Twice FROM Epochs");
    const struct {
        const char* name;
        bool field;
        bool settable;
    } cases[] = {
        {"EpochID", true, false}, {"RecID", true, true},  {"Twice", true, false},   {"epochid", true, false},
        {"RECID", true, true},    {"twice", true, false}, {"RecIDs", false, false},
    };
    rs->AddNew();
    for (const auto& c : cases) {
        // FieldIndex finds the counter and the computed column as it does an ordinary field. Being
        // found therefore doesn't mean that a field can be set.
        const int i = rs->FieldIndex(c.name);
        EXPECT_EQ(i >= 0, c.field) << c.name;
        if (!c.field) {
            EXPECT_FALSE(rs->SetField(c.name, 7)) << c.name;
        } else if (c.settable) {
            EXPECT_TRUE(rs->SetField(c.name, 7)) << c.name;
        } else {
            // Both setters are tried, by name and by index, because each has to make the refusal
            // itself: a caller may use either.
            EXPECT_THROW(rs->SetField(c.name, 7), DaoError) << c.name;
            EXPECT_THROW(rs->SetValue(i, 7), DaoError) << c.name;
        }
    }
    // The refusals in between have not ended the pending row, so it is saved with RecID 7, the
    // value set under both spellings.
    rs->Update();
    auto back = db->OpenRecordset("SELECT RecID, RecID * 2 AS Twice FROM Epochs");
    ASSERT_FALSE(back->Eof());
    EXPECT_EQ(back->Value(0), Variant(7));
    // The computed column follows from what was stored: 7 * 2 = 14.
    EXPECT_EQ(back->Value(1), Variant(14));
    back->MoveNext();
    EXPECT_TRUE(back->Eof());
}

TEST_F(Jet, CurrencyKeepsTicksExactly) {
    // GPS times in 0.1 ms ticks, up to 2^53 / 10 and negative ones
    const int64_t ticks[] = {0, 1, 9999, 12345678901234, 13000000000001, -7, 900719925474099};
    auto rs = db->OpenRecordset("Epochs");
    for (int64_t t : ticks) {
        rs->AddNew();
        rs->SetValue(rs->FieldIndex("GPSTime"), Currency{t});
        rs->Update();
    }
    auto back = db->OpenRecordset("SELECT GPSTime FROM Epochs ORDER BY EpochID");
    for (int64_t t : ticks) {
        ASSERT_FALSE(back->Eof());
        bool isNull = true;
        // Read in two ways, straight as ticks and through a Variant, and both must give the same
        // whole number.
        EXPECT_EQ(back->GetCurrencyTicks(0, isNull), t);
        EXPECT_EQ(back->Value(0).AsCurrency().ticks, t);
        back->MoveNext();
    }
    // a literal written with four decimals finds the row
    auto hit = db->OpenRecordset("SELECT EpochID FROM Epochs WHERE GPSTime = 1234567890.1234");
    EXPECT_FALSE(hit->Eof());
}

TEST_F(Jet, TextSizeAndTypesAreChecked) {
    auto rs = db->OpenRecordset("Recordset");
    rs->AddNew();
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("Name"), std::string(21, 'a')), DaoError);
    // Twenty characters fill TEXT(20) exactly. The row refused 21 just before and is still usable,
    // so the setter can be called again without a new AddNew.
    EXPECT_NO_THROW(rs->SetValue(rs->FieldIndex("Name"), std::string(20, 'a')));
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("Hgt"), "abc"), DaoError);
    EXPECT_THROW(rs->SetValue(rs->FieldIndex("RecID"), 5), DaoError);
    rs->SetValue(rs->FieldIndex("Enabled"), true);
    rs->Update();
    // Adding 0 turns the column into an expression, so the number in the file is read and not the
    // Boolean a Yes/No field would give.
    auto raw = db->OpenRecordset("SELECT Enabled + 0 AS E FROM Recordset");
    EXPECT_EQ(raw->Value(0).AsInt64(), -1);  // True is stored as -1
}

// Rows appended several to a statement are the rows AddNew, SetValue and
// Update give one by one: same values, types, order and row ids, in runs
// longer than one statement takes; a bad value or field is refused as
// SetValue refuses it.
TEST_F(Jet, AppendRowsGivesTheRowsOfAddNewAndUpdate) {
    db->Execute("CREATE TABLE Sat (EpochID LONG, SatNum BYTE, Obs LONGBINARY, Note TEXT(4), Used BIT, Ratio SINGLE)");
    db->Execute("CREATE TABLE Sat2 (EpochID LONG, SatNum BYTE, Obs LONGBINARY, Note TEXT(4), Used BIT, Ratio SINGLE)");
    // The row counts lie just below, at and above 64, and 150 is two runs of 64 with 22 left over.
    // A mistake where one run of rows ends and the next begins would show as a lost, doubled or
    // misplaced row.
    for (const size_t rows : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{150}}) {
        // Both tables are emptied for each row count, so their row ids begin at 1 again and
        // LastModified can be compared with the number of rows.
        db->Execute("DELETE FROM Sat");
        db->Execute("DELETE FROM Sat2");
        // The values lie row after row in one flat list, six to a row, so field f of row r is at r
        // * 6 + f. Each column changes its kind of value from row to row. Row 6, for one, has the
        // double 6.0, seven bytes of value 6, "x", True and a ratio of about 0.6, while row 0 has
        // Null for both Obs and Ratio.
        std::vector<Variant> values;
        for (size_t r = 0; r < rows; ++r) {
            values.emplace_back(static_cast<long long>(r + 1));
            values.emplace_back(r % 3 == 0 ? Variant(static_cast<double>(r % 256)) : Variant(static_cast<long long>(r % 256)));
            values.emplace_back(r % 4 == 0 ? Variant() : Variant(Bytes(r % 7 + 1, static_cast<uint8_t>(r))));
            values.emplace_back(Variant(std::string(r % 5, 'x').substr(0, 4)));
            values.emplace_back(r % 3 == 0 ? Variant(r % 2 == 0) : Variant(static_cast<long long>(r % 4)));
            values.emplace_back(r % 5 == 0 ? Variant() : Variant(0.1 * static_cast<double>(r)));
        }
        // The reference rows, written one at a time into a second table with the same fields.
        auto one = db->OpenRecordset("Sat2");
        const int fields[] = {0, 1, 2, 3, 4, 5};
        for (size_t r = 0; r < rows; ++r) {
            one->AddNew();
            for (int f : fields) one->SetValue(f, values[r * 6 + static_cast<size_t>(f)]);
            one->Update();
        }
        auto many = db->OpenRecordset("Sat");
        many->AppendRows(fields, values);
        EXPECT_EQ(many->RecordCount(), static_cast<int64_t>(rows));
        EXPECT_EQ(many->LastModified(), static_cast<int64_t>(rows));
        // the stored rows as the engine has them, types included
        const auto stored = [&](const char* table) {
            std::string out;
            const std::string sql = std::string(
                                        "SELECT rowid, quote(EpochID), typeof(SatNum), quote(SatNum), quote(Obs), quote(Note), "
                                        "quote(Used), quote(Ratio) FROM ") +
                                    table + " ORDER BY rowid";
            // The callback has to be a lambda without captures to become a C function pointer, so
            // the text it appends to is passed in as the void pointer.
            sqlite3_exec(
                db->Handle(), sql.c_str(),
                [](void* o, int n, char** v, char**) {
                    for (int i = 0; i < n; ++i) *static_cast<std::string*>(o) += std::string(v[i] ? v[i] : "-") + "|";
                    *static_cast<std::string*>(o) += "\n";
                    return 0;
                },
                &out, nullptr);
            return out;
        };
        const std::string a = stored("Sat");
        EXPECT_EQ(a, stored("Sat2")) << rows;
        // Two empty texts would be equal too, so the lines are counted: a query that failed on
        // both tables would otherwise pass.
        const size_t n = static_cast<size_t>(std::count(a.begin(), a.end(), '\n'));
        EXPECT_EQ(n, rows);
    }
    auto rs = db->OpenRecordset("Sat");
    const int two[] = {0, 1};
    // 256 is one more than a BYTE holds.
    const Variant overflow[] = {Variant(1LL), Variant(256LL)};
    EXPECT_THROW(rs->AppendRows(two, overflow), DaoError);
    // Three values cannot be split into rows of two fields.
    const Variant odd[] = {Variant(1LL), Variant(2LL), Variant(3LL)};
    EXPECT_THROW(rs->AppendRows(two, odd), DaoError);
    // Field 9 does not exist; the table has fields 0 to 5.
    const int missing[] = {0, 9};
    const Variant pair[] = {Variant(1LL), Variant(2LL)};
    EXPECT_THROW(rs->AppendRows(missing, pair), DaoError);
    // Field 0 of Epochs is the counter, which is refused here as it is by SetValue.
    auto counter = db->OpenRecordset("Epochs");
    const int id[] = {0};
    const Variant one[] = {Variant(5LL)};
    EXPECT_THROW(counter->AppendRows(id, one), DaoError);
    // A recordset over a total has no table row behind it, so there is nothing to append to.
    auto query = db->OpenRecordset("SELECT Count(*) FROM Sat");
    EXPECT_THROW(query->AppendRows(id, one), DaoError);
}

TEST_F(Jet, EditUpdateDeleteAndMovesBothWays) {
    // The five rows have X = 0, 1.5, 3, 4.5 and 6. The moves below are checked by these values.
    for (int i = 0; i < 5; ++i) db->Execute("INSERT INTO Epochs (RecID, X) VALUES (?, ?)", std::vector<Variant>{1, i * 1.5});
    auto rs = db->OpenRecordset("SELECT * FROM Epochs WHERE RecID = 1 ORDER BY EpochID");
    ASSERT_TRUE(rs->Updatable());
    rs->MoveNext();
    rs->Edit();
    rs->SetValue(rs->FieldIndex("X"), 100.0);
    rs->Update();
    // After Update the recordset still stands on the edited row and shows the new value.
    EXPECT_EQ(rs->Value(rs->FieldIndex("X")).AsDouble(), 100.0);
    rs->MoveNext();
    rs->Delete();
    // Delete does not move on: the recordset stays at the place of the deleted row, where reading
    // fails until a move leads away from it.
    EXPECT_THROW(rs->Value(0), DaoError);
    rs->MoveNext();
    EXPECT_EQ(rs->Value(rs->FieldIndex("X")).AsDouble(), 4.5);
    rs->MovePrevious();  // the deleted row is passed over
    EXPECT_EQ(rs->Value(rs->FieldIndex("X")).AsDouble(), 100.0);
    rs->MoveLast();
    EXPECT_EQ(rs->Value(rs->FieldIndex("X")).AsDouble(), 6.0);
    // Five rows less the deleted one.
    EXPECT_EQ(rs->RecordCount(), 4);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    // The first MoveNext past the last row is allowed and sets Eof; a second one from there is an
    // error.
    EXPECT_THROW(rs->MoveNext(), DaoError);
    // Positions count from 0, so this is the first row, and it leaves the end-of-rows state.
    rs->SetAbsolutePosition(0);
    EXPECT_EQ(rs->Value(rs->FieldIndex("X")).AsDouble(), 0.0);
    rs->FindFirst("X > 50");
    ASSERT_FALSE(rs->NoMatch());
    EXPECT_EQ(rs->Value(rs->FieldIndex("X")).AsDouble(), 100.0);
    // The search goes on from the row after the current one. Only 4.5 and 6 follow, so it finds
    // nothing and must not return the row it stands on.
    rs->FindNext("X > 50");
    EXPECT_TRUE(rs->NoMatch());
    auto join = db->OpenRecordset("SELECT E.X FROM Epochs E INNER JOIN Recordset R ON E.RecID = R.RecID");
    // A row of a join comes from two tables, so such a recordset is read-only here.
    EXPECT_FALSE(join->Updatable());
}

TEST_F(Jet, IndexNamesArePerTable) {
    db->Execute("CREATE INDEX RecID ON Epochs (RecID ASC, GPSTime ASC)");
    // SQLite wants index names unique in the whole file, but callers may use one name on several
    // tables. The layer has to keep the two apart when it creates, looks up and drops them.
    db->Execute("CREATE INDEX RecID ON Recordset (RecID)");
    auto e = db->GetTableDef("Epochs");
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->Index("PrimaryKey"));
    EXPECT_TRUE(e->Index("PrimaryKey")->primary);
    ASSERT_TRUE(e->Index("RecID"));
    EXPECT_EQ(e->Index("RecID")->fields.size(), 2u);
    EXPECT_TRUE(db->GetTableDef("Recordset")->Index("PrimaryKey"));
    // Within one table the name is taken, even though the new index would be over another field.
    EXPECT_THROW(db->Execute("CREATE INDEX RecID ON Epochs (X)"), DaoError);
    db->Execute("DROP INDEX [RecID] ON [Epochs]");
    EXPECT_FALSE(db->GetTableDef("Epochs")->Index("RecID"));
    // Dropping the index of one table must leave its namesake on the other.
    EXPECT_TRUE(db->GetTableDef("Recordset")->Index("RecID"));
    // A UNIQUE constraint added later works like a unique index: the second row (1, 5) is refused
    // while it stands and goes in once it is dropped.
    db->Execute("ALTER TABLE Epochs ADD CONSTRAINT TimeIdx UNIQUE (RecID, GPSTime)");
    db->Execute("INSERT INTO Epochs (RecID, GPSTime) VALUES (1, 5)");
    EXPECT_THROW(db->Execute("INSERT INTO Epochs (RecID, GPSTime) VALUES (1, 5)"), DaoError);
    db->Execute("ALTER TABLE Epochs DROP CONSTRAINT TimeIdx");
    EXPECT_NO_THROW(db->Execute("INSERT INTO Epochs (RecID, GPSTime) VALUES (1, 5)"));
}

TEST_F(Jet, RelationsCascadeAndRefuse) {
    // The parts are the relation's name, the primary table, the foreign table, the attributes, and
    // the field pairs with the primary side first.
    RelationDef r{
        "RecordsetEpochs", "Recordset", "Epochs", dbRelationUpdateCascade | dbRelationDeleteCascade, {{"RecID", "RecID"}}};
    // The counters give 'a' the number 1 and 'b' the number 2. Two epochs refer to 1 and one to 2,
    // and all of them are there before the relation, which must accept them.
    db->Execute("INSERT INTO Recordset (Name) VALUES ('a')");
    db->Execute("INSERT INTO Recordset (Name) VALUES ('b')");
    db->Execute("INSERT INTO Epochs (RecID) VALUES (1)");
    db->Execute("INSERT INTO Epochs (RecID) VALUES (1)");
    db->Execute("INSERT INTO Epochs (RecID) VALUES (2)");
    db->AppendRelation(r);
    // No row of Recordset has the number 9. A Null, as in the next statement, refers to nothing
    // and is allowed.
    EXPECT_THROW(db->Execute("INSERT INTO Epochs (RecID) VALUES (9)"), DaoError);
    EXPECT_NO_THROW(db->Execute("INSERT INTO Epochs (RecID) VALUES (Null)"));
    // The epoch that referred to 2 must follow its row to 7.
    db->Execute("UPDATE Recordset SET RecID = 7 WHERE RecID = 2");
    EXPECT_EQ(Count("Epochs WHERE RecID = 7"), 1);
    db->Execute("DELETE * FROM Recordset WHERE RecID = 1");
    EXPECT_EQ(Count("Epochs WHERE RecID = 1"), 0);
    // The cascade took the two epochs of row 1. The one moved to 7 and the one with Null are left.
    EXPECT_EQ(Count("Epochs"), 2);
    auto e = db->GetTableDef("Epochs");
    // The relation also shows as an index of the foreign table, under the relation's name and
    // marked foreign.
    ASSERT_TRUE(e->Index("RecordsetEpochs"));
    EXPECT_TRUE(e->Index("RecordsetEpochs")->foreign);
    // A field that a relation uses cannot be deleted, and the next check shows that the same
    // relation cannot be appended twice.
    EXPECT_THROW(db->DeleteField("Epochs", "RecID"), DaoError);
    EXPECT_THROW(db->AppendRelation(r), DaoError);
    // without cascades the primary row cannot go while rows refer to it
    db->DeleteRelation("RecordsetEpochs");
    db->AppendRelation({"Strict", "Recordset", "Epochs", 0, {{"RecID", "RecID"}}});
    EXPECT_THROW(db->Execute("DELETE FROM Recordset WHERE RecID = 7"), DaoError);
    // Just row 7 is left, because row 1 went earlier with its cascade; the refused delete took
    // nothing.
    EXPECT_EQ(Count("Recordset"), 1);
    // a relation needs a unique key on the primary side
    EXPECT_THROW(db->AppendRelation({"Bad", "Epochs", "Recordset", 0, {{"X", "Hgt"}}}), DaoError);
}

// Definitions are read once and kept: every change of the catalogue, by this
// connection without a schema change, inside a step that fails, or by another
// connection, must still show at once.
TEST_F(Jet, KeptDefinitionsFollowEveryChangeOfTheCatalogue) {
    // Asks once so that the definition is already kept when the changes below are made; without
    // this the later checks might simply read it for the first time.
    ASSERT_TRUE(db->GetTableDef("Epochs"));
    // A copy, changed on its own and then handed to SetFieldProperties. The kept definition takes
    // the new default by way of the catalogue.
    FieldDef hgt = *db->GetTableDef("Recordset")->Field("Hgt");
    hgt.defaultValue = "12.5";
    db->SetFieldProperties("Recordset", hgt);
    EXPECT_EQ(db->GetTableDef("Recordset")->Field("Hgt")->defaultValue, "12.5");
    // a relation that is not enforced writes the catalogue only
    db->AppendRelation({"Loose", "Recordset", "Epochs", dbRelationDontEnforce, {{"RecID", "RecID"}}});
    EXPECT_TRUE(db->GetTableDef("Epochs")->Index("Loose"));
    db->DeleteRelation("Loose");
    EXPECT_FALSE(db->GetTableDef("Epochs")->Index("Loose"));
    // an index the rows refuse leaves the definitions as they were
    db->Execute("INSERT INTO Epochs (RecID) VALUES (3)");
    db->Execute("INSERT INTO Epochs (RecID) VALUES (3)");
    IndexDef unique{"OneEach", {{"RecID", false}}};
    unique.unique = true;
    // Two rows have RecID 3, so the unique index cannot be built, and a step that fails part way
    // must not leave the index listed.
    EXPECT_THROW(db->AppendIndex("Epochs", unique), DaoError);
    EXPECT_FALSE(db->GetTableDef("Epochs")->Index("OneEach"));
    {
        // A second connection to the same file. The first one gets no call that tells it of these
        // changes and has to notice them when it is next asked.
        auto other = Database::Open(dir.File("p.wqa"));
        other->AppendField("Epochs", {"Y", dbDouble});
        other->Execute("CREATE TABLE Later (N LONG)");
    }
    EXPECT_TRUE(db->GetTableDef("Epochs")->Field("Y"));
    EXPECT_TRUE(db->GetTableDef("Later"));
    auto rs = db->OpenRecordset("Later");
    EXPECT_TRUE(rs->Eof());
}

// A recordset that adds rows keeps a table's fields alone; its indexes and
// relations are read when the definition is first asked for whole, as the
// file stands then, and a change by another connection in between shows.
TEST_F(Jet, DefinitionKeptForARecordsetGivesItsIndexesWhenAskedWhole) {
    db->AppendRelation({"Loose", "Recordset", "Epochs", dbRelationDontEnforce, {{"RecID", "RecID"}}});
    {
        // Opened before the definition is asked for whole: the order matters, since asking first
        // would leave nothing to be completed later.
        auto rs = db->OpenRecordset("Epochs");
        rs->AddNew();
        rs->SetField("RecID", Variant(int64_t{1}));
        rs->Update();
    }
    const auto whole = db->GetTableDef("Epochs");
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->Index("PrimaryKey"));
    EXPECT_TRUE(whole->Index("Loose"));
    // The definition completed later must still mark the counter field as one.
    EXPECT_TRUE(whole->Field("EpochID")->attributes & dbAutoIncrField);

    db->OpenRecordset("Recordset");  // kept without its indexes
    {
        // The table gets a new field and a new index between the two openings, so neither the kept
        // fields nor the indexes still to be read may come from the earlier state.
        auto other = Database::Open(dir.File("p.wqa"));
        other->AppendField("Recordset", {"Extra", dbLong});
        IndexDef byName{"ByName", {{"Name", false}}};
        other->AppendIndex("Recordset", byName);
    }
    auto rs = db->OpenRecordset("Recordset");
    EXPECT_GE(rs->FieldIndex("Extra"), 0);
    const auto altered = db->GetTableDef("Recordset");
    ASSERT_TRUE(altered);
    EXPECT_TRUE(altered->Field("Extra"));
    EXPECT_TRUE(altered->Index("ByName"));
    EXPECT_TRUE(altered->Index("PrimaryKey"));
}
// A save inside a longer transaction changes pages the transaction changed
// before its savepoint began: SQLite keeps their images past 64 KiB in a temporary
// file it writes page by page, unless the guard keeps them in memory. The
// calls the file system sees (counted by the fault shim) tell; the setting
// comes back after the guard, and an open transaction is left alone.
TEST_F(Jet, UndoRecordsOfASaveStayInMemoryUnderTheTempStoreGuard) {
    iofault::InstallSqliteShim();
    // a fresh connection through the shim
    db.reset();
    db = Database::Open(dir.File("p.wqa"));
    db->BeginTrans();
    // Enough rows to spread over many pages, so that the saved images go well past what SQLite
    // holds in memory by itself.
    for (int i = 0; i < 10000; ++i) {
        const Variant row[] = {std::string(20, 'n'), i * 0.5};
        db->Execute("INSERT INTO Recordset (Name, Hgt) VALUES (?, ?)", row);
    }
    db->CommitTrans();
    const int64_t before = db->TempStore();
    // Runs the same work with or without the guard and returns the calls counted. The first UPDATE
    // changes the pages in the outer transaction and the second changes them again inside the
    // savepoint, which is what makes SQLite save their images. The final Rollback undoes both, so
    // each run starts from the same data.
    const auto calls = [&](bool guarded) {
        std::optional<ScopedMemoryTempStore> guard;
        // Set before BeginTrans, because the guard leaves the setting alone once a transaction is
        // open. The optional keeps it alive until the lambda returns.
        if (guarded) guard.emplace(*db);
        iofault::Armed count(0);
        db->BeginTrans();
        db->Execute("UPDATE Recordset SET Hgt = Hgt + 1");
        db->BeginTrans();
        db->Execute("UPDATE Recordset SET Hgt = Hgt + 1");
        db->CommitTrans();
        db->Rollback();
        return iofault::Calls();
    };
    const int64_t plain = calls(false), guarded = calls(true);
    // the images of some hundred pages written to the temporary file, two calls each
    EXPECT_LT(guarded + 40, plain) << guarded << " calls under the guard, " << plain << " without";
    EXPECT_EQ(db->TempStore(), before);
    // Both runs were rolled back, so the rows are those of the first commit.
    EXPECT_EQ(Count("Recordset"), 10000);

    db->BeginTrans();
    {
        ScopedMemoryTempStore inside(*db);
        // With a transaction open the guard changes nothing on the way in, and the checks after it
        // show that it changes nothing on the way out.
        EXPECT_EQ(db->TempStore(), before);
    }
    db->CommitTrans();
    EXPECT_EQ(db->TempStore(), before);

    // A connection's temporary objects (a linked table's view is one) would
    // go with the switch: the guard leaves such a connection as it is.
    ASSERT_EQ(sqlite3_exec(db->Handle(), "CREATE TEMP VIEW Linked AS SELECT Name FROM Recordset", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        ScopedMemoryTempStore held(*db);
        EXPECT_EQ(db->TempStore(), before);
    }
    // The view lives in the connection's temporary database, so being able to count through it
    // proves that this database was not discarded.
    EXPECT_EQ(Count("Linked"), 10000);
}

TEST_F(Jet, FailedStatementInsideTransactionRollsBackToTheStart) {
    // Committed before the transaction begins, so it is the one row that must survive the
    // rollback.
    db->Execute("INSERT INTO Recordset (Name) VALUES ('kept')");
    db->Execute("CREATE UNIQUE INDEX NameIdx ON Recordset (Name)");
    db->BeginTrans();
    db->Execute("INSERT INTO Recordset (Name) VALUES ('new')");
    db->Execute("ALTER TABLE Recordset ADD COLUMN Extra LONG");
    // the second row of this insert clashes: the statement changes nothing
    EXPECT_THROW(
        db->Execute("INSERT INTO Recordset (Name) SELECT Name & 'x' FROM Recordset UNION ALL SELECT 'kept' FROM Recordset"),
        DaoError);
    // Both 'kept' and 'new' are there: the failed statement took back its own rows and did not end
    // the transaction.
    EXPECT_EQ(Count("Recordset"), 2);
    db->Rollback();
    EXPECT_EQ(Count("Recordset"), 1);
    // The rollback takes back the added column as well as the row, and the definition asked for
    // now must show that.
    EXPECT_FALSE(db->GetTableDef("Recordset")->Field("Extra"));
    // The rollback closed the transaction, so there is none left to commit.
    EXPECT_THROW(db->CommitTrans(), DaoError);
}

// Inside a transaction a recordset's row that the table refuses leaves
// nothing behind, whatever else the table carries: a trigger of another
// program that writes and is then refused, a Yes/No column under a unique
// index whose default the Yes/No trigger turns to -1, or the Yes/No
// triggers alone; and the transaction goes on. Rows written alongside
// keep their Yes/No values at -1 or 0.
TEST_F(Jet, ARowRefusedInsideATransactionLeavesNothingBehind) {
    // Log records the rows for which a trigger ran, and Strict makes a trigger fail: its unique
    // index already holds 'taken'. A trigger writes to Log first and fails at Strict afterwards,
    // so a Log row that stays behind shows an incomplete undo.
    db->Execute("CREATE TABLE Log (Name TEXT(20))");
    db->Execute("CREATE TABLE Strict (Name TEXT(20))");
    db->Execute("CREATE UNIQUE INDEX StrictName ON Strict (Name)");
    db->Execute("INSERT INTO Strict (Name) VALUES ('taken')");
    struct Case {
        const char* table;
        const char* extra;    // SQL of another program, run on the file before the transaction
        bool flagIndex;       // a unique index over the Yes/No column, whose default is 1
        const char* refused;  // the name of the row the table refuses
        bool setFlag;         // the refused row sets the Yes/No column
    };
    // The refusals differ in origin. The second "a" clashes in the table's own index on Name;
    // "taken" passes that index and fails inside the trigger; "b" leaves Flag unset, so its
    // default 1 becomes -1 and clashes with the -1 of the first row.
    const Case cases[] = {
        {"OnlyYesNo", nullptr, false, "a", true},
        {"OtherTrigger",
         "CREATE TRIGGER OtherAdd AFTER INSERT ON OtherTrigger BEGIN INSERT INTO Log VALUES (NEW.Name); "
         "INSERT INTO Strict (Name) VALUES (NEW.Name); END; "
         "CREATE TRIGGER OtherEdit AFTER UPDATE OF Name ON OtherTrigger BEGIN INSERT INTO Log VALUES (NEW.Name); "
         "INSERT INTO Strict (Name) VALUES (NEW.Name); END",
         false, "taken", true},
        // the other program names the table in another case
        {"OtherCase",
         "CREATE TRIGGER OtherCaseAdd AFTER INSERT ON othercase BEGIN INSERT INTO Log VALUES (NEW.Name); "
         "INSERT INTO Strict (Name) VALUES (NEW.Name); END; "
         "CREATE TRIGGER OtherCaseEdit AFTER UPDATE OF Name ON OTHERCASE BEGIN INSERT INTO Log VALUES (NEW.Name); "
         "INSERT INTO Strict (Name) VALUES (NEW.Name); END",
         false, "taken", true},
        {"UniqueYesNo", nullptr, true, "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string t = c.table;
        db->Execute("CREATE TABLE " + t + " (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Name TEXT(20))");
        db->AppendField(t, FieldDef{"Flag", dbBoolean, 0, 0, c.flagIndex ? "1" : ""});
        db->Execute("CREATE UNIQUE INDEX Names ON " + t + " (Name)");
        if (c.flagIndex) db->Execute("CREATE UNIQUE INDEX Flags ON " + t + " (Flag)");
        if (c.extra) ASSERT_EQ(sqlite3_exec(db->Handle(), c.extra, nullptr, nullptr, nullptr), SQLITE_OK);
        // The helper tables are shared by the cases, so Log is emptied and Strict goes back to its
        // one row; the counts below rely on that.
        db->Execute("DELETE FROM Log");
        db->Execute("DELETE FROM Strict WHERE Name <> 'taken'");
        auto rs = db->OpenRecordset(t);
        const int name = rs->FieldIndex("Name"), flag = rs->FieldIndex("Flag");
        // Leaving out the flag means that the field is not set at all, so the column's default
        // applies. That is different from setting it to false.
        auto add = [&](const char* n, std::optional<bool> f) {
            rs->AddNew();
            rs->SetValue(name, Variant(n));
            if (f) rs->SetValue(flag, Variant(*f));
            rs->Update();
        };
        db->BeginTrans();
        add("a", true);
        EXPECT_THROW(add(c.refused, c.setFlag ? std::optional<bool>(false) : std::nullopt), DaoError);
        EXPECT_EQ(Count(t), 1);
        EXPECT_EQ(Count("Log"), c.extra ? 1 : 0);  // the first row's, from the other program's trigger
        // With a trigger, Strict holds 'taken' and the first row's name; without one, just
        // 'taken'.
        EXPECT_EQ(Count("Strict"), c.extra ? 2 : 1);
        // The same recordset and the same transaction go on after the refusal. False is stored as
        // 0, so this row also fits the unique index over Flag.
        add("c", false);
        db->CommitTrans();
        EXPECT_EQ(Count(t), 2);
        EXPECT_EQ(Count(t + " WHERE Flag NOT IN (0, -1) OR Flag IS NULL"), 0);
        // Where the refused name is "a" itself, the one row found is the first row, which was
        // accepted.
        EXPECT_EQ(Count(t + " WHERE Name = '" + c.refused + "'"), std::string(c.refused) == "a" ? 1 : 0);

        // an edit the table refuses leaves the row as it was
        if (c.flagIndex) continue;
        // Not reached for the table with an index over Flag: there, giving row 'c' a true flag
        // would itself clash with the first row.
        db->BeginTrans();
        auto edit = db->OpenRecordset("SELECT * FROM " + t + " WHERE Name = 'c'");
        // This edit sets Flag alone. If Update wrote Name along with it, the UPDATE OF Name
        // trigger would add 'c' to Strict a second time and the edit would be refused.
        edit->Edit();
        edit->SetValue(edit->FieldIndex("Flag"), Variant(true));
        edit->Update();
        edit->Edit();
        edit->SetValue(edit->FieldIndex("Name"), Variant(c.refused));
        EXPECT_THROW(edit->Update(), DaoError);
        db->CommitTrans();
        // The refused change of name leaves the earlier, accepted change of Flag in place, and
        // both belong to the same transaction.
        EXPECT_EQ(Count(t + " WHERE Name = 'c' AND Flag = -1"), 1);
        EXPECT_EQ(Count("Log"), c.extra ? 2 : 0);  // the two rows added
        EXPECT_EQ(Count("Strict"), c.extra ? 3 : 1);
    }
}

TEST_F(Jet, DdlFormsOfTheUpgradeSteps) {
    db->Execute("INSERT INTO Recordset (Name, Hgt) VALUES ('a', 1.25)");
    // The statements vary in form on purpose: names in brackets, a space before the size, a
    // keyword in lower case, a semicolon at the end. The translation has to take them all.
    db->Execute("ALTER TABLE [Recordset] ALTER COLUMN Name TEXT (255)");
    db->Execute("ALTER TABLE Recordset ALTER COLUMN Hgt REAL");
    db->Execute("ALTER TABLE Recordset ADD COLUMN _GUID GUID");
    db->Execute("ALTER TABLE Recordset drop COLUMN Enabled;");
    auto t = db->GetTableDef("Recordset");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Field("Name")->size, 255);
    EXPECT_EQ(t->Field("Hgt")->type, dbSingle);
    EXPECT_EQ(t->Field("_GUID")->type, dbGUID);
    EXPECT_FALSE(t->Field("Enabled"));
    EXPECT_TRUE(t->Index("PrimaryKey"));
    // The row has come through the changes of type and the dropped column, and the altered text
    // column still compares without case.
    EXPECT_EQ(Count("Recordset WHERE Name = 'A'"), 1);
    db->Execute("SELECT RecID, Hgt INTO tmp_copy FROM Recordset");
    db->Execute("ALTER TABLE tmp_copy ADD COLUMN id AUTOINCREMENT");
    auto c = db->GetTableDef("tmp_copy");
    EXPECT_EQ(c->Field("id")->attributes & dbAutoIncrField, dbAutoIncrField);
    // SELECT INTO gives the new table the field types of the source, here the SINGLE that Hgt was
    // altered to, and not types guessed from the values.
    EXPECT_EQ(c->Field("Hgt")->type, dbSingle);
    db->Execute("CREATE UNIQUE INDEX PK ON tmp_copy (RecID) WITH PRIMARY;");
    // WITH PRIMARY marks the index as the primary key under its own name, although the table
    // already exists.
    EXPECT_TRUE(db->GetTableDef("tmp_copy")->Index("PK")->primary);
    db->Execute("DROP TABLE tmp_copy;");
    EXPECT_FALSE(db->GetTableDef("tmp_copy"));
}

TEST_F(Jet, InsertIntoAStoredJoinAddsBothRows) {
    db->Execute(
        "CREATE TABLE Objects (ObjectID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, ActiveC LONG, LayerID LONG, "
        "ObjectName TEXT(50), [Time] CURRENCY, State LONG)");
    db->Execute("CREATE TABLE Coords (CoordID COUNTER, ObjectID LONG, X DOUBLE, Y DOUBLE, Z DOUBLE)");
    // The stored query shows the ObjectID of both tables, but the inserts below name neither. The
    // Objects row gets its number from the counter, and the Coords row has to take the same number
    // through the join condition.
    db->CreateQueryDef("AddNMEA",
                       "SELECT Objects.ObjectID, Coords.ObjectID, Objects.ActiveC, Objects.LayerID, Objects.ObjectName, "
                       "Objects.Time, Objects.State, Coords.X, Coords.Y, Coords.Z FROM Objects INNER JOIN Coords ON "
                       "Objects.ObjectID = Coords.ObjectID;");
    for (int i = 1; i <= 2; ++i)
        db->Execute("INSERT INTO AddNMEA (ActiveC, LayerID, [Time], State, X, Y, Z) VALUES (0, 3, ?, 1, ?, 2, 3)",
                    std::vector<Variant>{Currency{i * 10000}, i * 1.5});
    auto rs = db->OpenRecordset(
        "SELECT Objects.ObjectID AS O, Coords.X AS X, Objects.LayerID AS L FROM Objects "
        "INNER JOIN Coords ON Objects.ObjectID = Coords.ObjectID ORDER BY Objects.ObjectID");
    ASSERT_FALSE(rs->Eof());
    // The join finds a pair only if both rows carry the same ObjectID, so reading 1 and then 2
    // shows that the link was filled in.
    EXPECT_EQ(rs->Value(0).AsInt64(), 1);
    EXPECT_EQ(rs->Value(1).AsDouble(), 1.5);
    rs->MoveNext();
    EXPECT_EQ(rs->Value(0).AsInt64(), 2);
    EXPECT_EQ(rs->Value(2).AsInt64(), 3);
    EXPECT_EQ(Count("Coords"), 2);
    // The same through a recordset: fields of either table are set by name and Update writes both
    // rows. It is the third object, so the Coords row must hold ObjectID 3.
    auto add = db->OpenRecordset("AddNMEA");
    add->AddNew();
    add->SetValue(add->FieldIndex("LayerID"), 4);
    add->SetValue(add->FieldIndex("X"), 9.5);
    add->Update();
    EXPECT_EQ(Count("Coords WHERE X = 9.5 AND ObjectID = 3"), 1);
    // The stored join takes new rows but no edits.
    EXPECT_THROW(add->Edit(), DaoError);
    add.reset();
    db->DeleteQueryDef("AddNMEA");
    EXPECT_TRUE(db->QueryDefs().empty());
}

// Statements the program writes put columns in parentheses; the comparison
// must still reach the column's index (an added collation on an integer key
// made a day-long load scan the table for every row), and a text column must
// still compare without case.
TEST_F(Jet, ParenthesisedColumnsKeepTheirIndexAndCollation) {
    db->Execute("CREATE INDEX RecID ON Epochs (RecID ASC, GPSTime ASC)");
    db->Execute("INSERT INTO Recordset (Name) VALUES ('Base')");
    // Comparisons of indexed number columns in one or more pairs of parentheses, with parameters
    // and with a literal.
    const char* const indexed[] = {
        "SELECT * FROM Epochs AS e0 WHERE ((e0.RecID)=?)",
        "SELECT * FROM Epochs AS e0 WHERE ((e0.EpochID)=?)",
        "SELECT * FROM Epochs WHERE (((Epochs.RecID))=5) AND ((Epochs.GPSTime)>?)",
        "SELECT * FROM Recordset WHERE ((Recordset.RecID)=?)",
    };
    for (const char* jet : indexed) {
        const std::string sql = jetsql::Translate(jet).sql;
        EXPECT_EQ(sql.find("COLLATE"), std::string::npos) << sql;
        sqlite3_stmt* st = nullptr;
        // In SQLite's query plan the fourth column is the readable step: SEARCH goes through an
        // index or the row id, SCAN reads the whole table. The plan is collected and the statement
        // finalized before the check.
        ASSERT_EQ(sqlbridge::PrepareHandle(db->Handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), &st), SQLITE_OK) << sql;
        std::string plan;
        while (sqlite3_step(st) == SQLITE_ROW) plan += reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
        sqlite3_finalize(st);
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << jet << ": " << plan;
    }
    // The other side of the rule: a text column in parentheses must still find 'Base' in another
    // case, also inside a function and with the literal on the left.
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM Recordset WHERE ((Recordset.Name)='BASE')")->RecordCount(), 1);
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM Recordset WHERE ((UCase(Recordset.Name))='base')")->RecordCount(), 1);
    EXPECT_EQ(db->OpenRecordset("SELECT * FROM Recordset WHERE (('bAsE')=(Recordset.Name))")->RecordCount(), 1);
}

TEST(JetFiles, NotADatabaseIsRefusedAndLeftAsItWas) {
    TestDir dir;
    std::string path = dir.File("junk.wqa");
    {
        std::ofstream f(path, std::ios::binary);
        // The content does not begin with SQLite's file header, so the extension is the one thing
        // that suggests a database.
        f << "Standard Jet DB\nthis is not an SQLite file at all, whatever its name says.";
        for (int i = 0; i < 300; ++i) f << "filler ";
    }
    std::ifstream before(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
    EXPECT_THROW(Database::Open(path), DaoError);
    std::ifstream after(path, std::ios::binary);
    std::string again((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, again);
    // Opening does not create: a missing file is an error and stays missing. Making a new file is
    // left to Create.
    EXPECT_THROW(Database::Open(dir.File("missing.wqa")), DaoError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing.wqa")));
}

TEST(JetFiles, DamagedDatabaseGivesAnErrorAndStaysAsItWas) {
    TestDir dir;
    std::string path = dir.File("p.wqa");
    {
        auto db = Database::Create(path);
        db->Execute("CREATE TABLE T (ID COUNTER, Blob LONGBINARY)");
        db->BeginTrans();
        for (int i = 0; i < 100; ++i) db->Execute("INSERT INTO T (Blob) VALUES (?)", std::vector<Variant>{Bytes(3000, 1)});
        db->CommitTrans();
    }
    // Cutting off the second half keeps the header at the start, so the file still looks like a
    // database while pages it refers to are gone.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    const auto size = std::filesystem::file_size(path);
    // The damage may be noticed on opening or not until the rows are read, so both stand in the
    // try block, and an error from either is accepted.
    try {
        auto db = Database::Open(path);
        auto rs = db->OpenRecordset("SELECT Count(*), Sum(Len(Blob)) FROM T");
        ADD_FAILURE() << "a damaged file was read without an error";
    } catch (const DaoError& e) {
        EXPECT_NE(std::string(e.what()), "");
    }
    // Compared with the size after the cut: the failed attempt must neither shorten the file
    // further nor extend it.
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

TEST(JetFiles, CompactionReplacesTheFileAtomically) {
    TestDir dir;
    std::string path = dir.File("p.wqa");
    {
        auto db = Database::Create(path);
        db->Execute("CREATE TABLE T (ID COUNTER, Blob LONGBINARY)");
        db->BeginTrans();
        for (int i = 0; i < 200; ++i) db->Execute("INSERT INTO T (Blob) VALUES (?)", std::vector<Variant>{Bytes(4000, 7)});
        db->CommitTrans();
        // Deletes 190 of 200 rows of 4000 bytes. SQLite keeps the freed pages in the file for
        // later use, so the size measured next is still that of the full table.
        db->Execute("DELETE FROM T WHERE ID > 10");
    }
    auto big = std::filesystem::file_size(path);
    CompactInPlace(path);
    EXPECT_LT(std::filesystem::file_size(path), big);
    // The working copy beside the file must be gone once it has taken the file's place.
    EXPECT_FALSE(std::filesystem::exists(path + ".compacting"));
    auto db = Database::Open(path);
    auto rs = db->OpenRecordset("SELECT Count(*) FROM T");
    // The ten rows that were not deleted have come through the compaction.
    EXPECT_EQ(rs->Value(0).AsInt64(), 10);
    DBEngine engine;
    EXPECT_THROW(engine.CompactDatabase(path, path), DaoError);  // never over an existing file
    engine.CompactDatabase(path, dir.File("copy.wqa"));
    EXPECT_TRUE(Database::Open(dir.File("copy.wqa"))->GetTableDef("T"));
}

TEST(JetFiles, LinkedTablesReadThroughAttach) {
    TestDir dir;
    {
        auto other = Database::Create(dir.File("param.zqd"));
        other->Execute("CREATE TABLE CoordSys (ID LONG, Name TEXT(50))");
        other->Execute("INSERT INTO CoordSys VALUES (1, 'WGS 84')");
    }
    std::string path = dir.File("p.wqa");
    {
        auto db = Database::Create(path);
        // The link keeps the path of the other file and the name of the table there. This
        // connection closes at the end of the block, so the next one has to restore the link from
        // what was saved in the file.
        TableDef link;
        link.name = "CoordSys_Ex";
        link.connect = ";DATABASE=" + dir.File("param.zqd");
        link.sourceTableName = "CoordSys";
        db->AppendTableDef(link);
    }
    auto db = Database::Open(path);
    auto def = db->GetTableDef("CoordSys_Ex");
    ASSERT_TRUE(def);
    EXPECT_EQ(def->attributes, dbAttachedTable);
    EXPECT_EQ(def->sourceTableName, "CoordSys");
    // The field types of a linked table come from the other file, as the link itself lists no
    // fields.
    EXPECT_EQ(def->Field("Name")->type, dbText);
    auto rs = db->OpenRecordset("SELECT Name FROM CoordSys_Ex WHERE ID = 1");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Value(0).AsString(), "WGS 84");
    auto table = db->OpenRecordset("CoordSys_Ex");
    // Opened by name like a table, yet a linked table can be read but not written.
    EXPECT_FALSE(table->Updatable());
}

TEST(JetFiles, KilledInsideALargeTransactionKeepsTheLastCommit) {
    TestDir dir;
    std::string path = dir.File("p.wqa");
    Database::Create(path)->Execute("CREATE TABLE Epochs (EpochID COUNTER, X DOUBLE)");
    // The child uses the pipe to say that it is deep inside its second transaction, so that the
    // kill does not depend on timing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            auto db = Database::Open(path);
            db->BeginTrans();
            auto rs = db->OpenRecordset("Epochs");
            // These 1000 rows have X from 0 to 999 and are committed. The rows of the next
            // transaction have X = -1, so a single one that came through would show in the minimum
            // as well as in the count.
            for (int i = 0; i < 1000; ++i) {
                rs->AddNew();
                rs->SetValue(1, i * 1.0);
                rs->Update();
            }
            db->CommitTrans();
            db->BeginTrans();
            // The loop has no end of its own: after the signal byte the child goes on adding rows
            // until it is killed, so the transaction is certain to be open.
            for (int i = 0;; ++i) {
                rs->AddNew();
                rs->SetValue(1, -1.0);
                rs->Update();
                if (i == 50000 && write(ready[1], "x", 1) != 1) _exit(2);
            }
        } catch (...) {
            // The child leaves with _exit, so it does not run on into the parent's tests or flush
            // output buffers it has inherited.
            _exit(3);
        }
    }
    char c = 0;
    // Blocks until the child has added more than 50000 uncommitted rows.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    auto db = Database::Open(path);
    auto rs = db->OpenRecordset("SELECT Count(*), Min(X) FROM Epochs");
    EXPECT_EQ(rs->Value(0).AsInt64(), 1000);
    // The smallest X is the 0 of the first committed row; -1 would mean that an uncommitted row
    // had been kept.
    EXPECT_EQ(rs->Value(1).AsDouble(), 0.0);
    close(ready[0]);
    close(ready[1]);
}

// Killed at every write of a run of transactions, as SQLite's fault tests
// run over every write: each time the file opens with exactly the
// transactions committed before the write in hand.
int g_writesLeft = 0;
// SQLite calls this for each row inserted, updated or deleted. SIGKILL cannot be caught, so the
// process stops on the spot, with no destructor run and no rollback made.
void KillAtWrite(void*, int, const char*, const char*, sqlite3_int64) {
    if (--g_writesLeft == 0) raise(SIGKILL);
}

TEST(JetFiles, KilledAtEveryWriteKeepsTheCommittedTransactions) {
    constexpr int kTransactions = 4, kRows = 3;
    // Goes one past the 4 * 3 = 12 writes: in round 13 the counter does not reach zero, and the
    // child must finish normally with everything committed.
    for (int write = 1; write <= kTransactions * kRows + 1; ++write) {
        TestDir dir;
        const std::string path = dir.File("p.wqa");
        // The temporary connection closes at the end of this statement, before the fork, because
        // an SQLite connection must not be carried into a child process.
        Database::Create(path)->Execute("CREATE TABLE Epochs (EpochID COUNTER, X DOUBLE)");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                auto db = Database::Open(path);
                // Set after opening and just before the hook is put in place, so the count starts
                // with the first insert.
                g_writesLeft = write;
                sqlite3_update_hook(db->Handle(), KillAtWrite, nullptr);
                for (int t = 0; t < kTransactions; ++t) {
                    db->BeginTrans();
                    for (int r = 0; r < kRows; ++r)
                        db->Execute("INSERT INTO Epochs (X) VALUES (?)", std::vector<Variant>{Variant(t * 1.0)});
                    db->CommitTrans();
                }
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool all = write > kTransactions * kRows;
        if (all)
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        else
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "write " << write;
        auto db = Database::Open(path);
        auto rs = db->OpenRecordset("SELECT Count(*) FROM Epochs");
        // Whole transactions before the write in hand, by integer division. Killed at write 8,
        // seven writes came before it: 7 / 3 * 3 = 6 rows, from two commits. Killed at write 4,
        // the first of the second transaction, it gives 3.
        const int64_t committed = all ? kTransactions * kRows : (write - 1) / kRows * kRows;
        EXPECT_EQ(rs->Value(0).AsInt64(), committed) << "write " << write;
    }
}

}  // namespace
