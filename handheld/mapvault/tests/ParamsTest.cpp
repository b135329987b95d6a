// Params rows through DBParam: insert or update by owner and name, the size
// rules of narrow and wide texts, the 255-byte limit and wrong types.
#include "TestDatabase.h"

#include <dbschema/SchemaConstants.h>

#include <functional>
#include <utils/ValueConversion.h>

namespace mvtest {
namespace {

// Checks the parameter store of a created database by writing through text, typed-record and
// survey-detail calls and comparing the answers with rows read by the sqlite3 tool. The fixture
// closes the database for such a reading and opens it again, so a test can go on with the same db
// object. Results are compared as plain codes: 0 for success, 19 for a row that doesn't exist. The
// last test uses no database and looks at DBParam records alone.
class Params : public CreatedDatabase {
protected:
    std::string Rows(const std::string& where = "1") {
        db.CloseDB();
        // quote() shows the storage class, as in 'text', X'01' or NULL. Sorting by hex(ObjID) puts
        // the null owner before a random one, so the expected text of two rows with the same name
        // is fixed.
        auto out = Sqlite3(dir.file("test.db3"),
                           "select Name,Type,Size,quote(Value) from Params where " + where + " order by Name,hex(ObjID)");
        db.OpenDB();
        return out;
    }
};

TEST_F(Params, InsertOrUpdateByOwnerAndName) {
    const auto owner = Util::RandomUuid();
    EXPECT_EQ(db.SetParam("Key", u"one", dbschema::IdNull), 0);
    // Same owner and name, so this replaces "one"; the next call has another owner and adds a
    // second row.
    EXPECT_EQ(db.SetParam("Key", u"two", dbschema::IdNull), 0);
    EXPECT_EQ(db.SetParam("Key", u"mine", owner), 0);
    // Reference: sqlite3 reading the rows back; wide texts carry Size 0.
    EXPECT_EQ(Rows("Name='Key'"), "Key|2|0|'two'\nKey|2|0|'mine'\n");
    std::string value;
    EXPECT_EQ(db.GetParam("Key", value, owner), 0);
    EXPECT_EQ(value, "mine");
    EXPECT_EQ(db.DeleteParam("Key", owner), 0);
    EXPECT_EQ(db.GetParam("Key", value, owner), 19);
    // Deleting an absent row succeeds, while reading one gives 19.
    EXPECT_EQ(db.DeleteParam("Nothing"), 0);
    EXPECT_EQ(db.DeleteParam("Key"), 0);
    EXPECT_EQ(db.GetParam("Key", value, dbschema::IdNull), 19);
    EXPECT_EQ(db.SetParam("", u"x", owner), 13);
}

TEST_F(Params, TypesAndSizes) {
    DBParam p;
    p.SetObject(dbschema::IdNull);
    struct Case {
        const char* name;
        std::function<void(DBParam&)> set;
        const char* row;
    };
    const uint8_t bytes[] = {1, 2, 3};
    // Size follows the type: six letters plus the terminating zero make 7, an int32 4, a double 8,
    // a blob its length. An empty blob keeps type 8 but is stored as NULL. The record is reused,
    // so a setter must also replace the previous type.
    for (const Case& c : std::vector<Case>{
             {"N6", [](DBParam& q) { q.SetData("abcdef"); }, "N6|2|7|'abcdef'\n"},
             {"I", [](DBParam& q) { q.SetData(int32_t{-5}); }, "I|1|4|-5\n"},
             {"D", [](DBParam& q) { q.SetData(2.5); }, "D|16|8|2.5\n"},
             {"B", [&](DBParam& q) { q.SetData(bytes, 3); }, "B|8|3|X'010203'\n"},
             {"B0", [](DBParam& q) { q.SetData(static_cast<const uint8_t*>(nullptr), 0); }, "B0|8|0|NULL\n"},
         }) {
        p.SetName(c.name);
        c.set(p);
        EXPECT_EQ(db.SetParam(&p), 0) << c.name;
        EXPECT_EQ(Rows(std::string("Name='") + c.name + "'"), c.row);
        // A fresh record must report the same type and sizes after reading as the one that was
        // written.
        DBParam back;
        EXPECT_EQ(db.GetParam(back, c.name, dbschema::IdNull), 0);
        EXPECT_EQ(back.GetType(), p.GetType());
        EXPECT_EQ(back.GetSize(), p.GetSize());
        EXPECT_EQ(back.GetBinSize(), p.GetBinSize());
    }
    DBParam bin;
    ASSERT_EQ(db.GetParam(bin, "B", dbschema::IdNull), 0);
    EXPECT_EQ(std::vector<uint8_t>(bin.GetDataBin(), bin.GetDataBin() + 3), std::vector<uint8_t>({1, 2, 3}));
    std::string text;
    // Reading an integer row as text is refused with 30 instead of being converted.
    EXPECT_EQ(db.GetParam("I", text, dbschema::IdNull), 30);
    DBParam unset;
    unset.SetName("U");
    // A name without a value is refused too, and the query below shows that no row was written.
    EXPECT_EQ(db.SetParam(&unset), 30);
    EXPECT_EQ(db.SetParam(nullptr), 13);
    EXPECT_EQ(Rows("Name='U'"), "");
    // A stored type outside the known ones reads as 12 and resets the record.
    ASSERT_EQ(db.RunScript("UPDATE Params SET Type=3 WHERE Name='I'"), 0);
    DBParam odd;
    EXPECT_EQ(db.GetParam(odd, "I", dbschema::IdNull), 12);
    EXPECT_EQ(odd.GetType(), DBParam::Unset);
}

TEST_F(Params, TextsOfTwoHundredFiftySixBytesAreRefusedWhole) {
    // 255 bytes is the longest text accepted; one more is refused.
    const std::string ok(255, 'x');
    const std::string tooLong(256, 'y');
    DBParam p;
    p.SetName("T");
    p.SetData(ok.c_str());
    ASSERT_EQ(db.SetParam(&p), 0);
    std::string back;
    EXPECT_EQ(db.GetParam("T", back, dbschema::IdNull), 0);
    EXPECT_EQ(back, ok);
    // Neither an empty value nor success: the stored text stays as it was.
    p.SetData(tooLong.c_str());
    EXPECT_TRUE(p.TextTooLong());
    EXPECT_EQ(db.SetParam(&p), 14);
    const std::u16string wide(256, u'w');
    EXPECT_EQ(db.SetParam("T", wide.c_str(), dbschema::IdNull), 14);
    EXPECT_EQ(db.SetOrganization(std::u16string(200, u'\u00E4').c_str()), 14);  // 400 bytes as UTF-8
    // Both the narrow and the wide write to "T" were refused, so the first text must still be
    // there.
    EXPECT_EQ(db.GetParam("T", back, dbschema::IdNull), 0);
    EXPECT_EQ(back, ok);
}

TEST_F(Params, SurveyDetails) {
    std::string v;
    // Nothing has been set yet, which differs from an empty text.
    EXPECT_EQ(db.GetOrganization(v), 19);
    EXPECT_EQ(db.SetOrganization(u"Land Survey Ltd"), 0);
    EXPECT_EQ(db.SetReceiverName(u"Rover 1"), 0);
    EXPECT_EQ(db.GetOrganization(v), 0);
    EXPECT_EQ(v, "Land Survey Ltd");
    EXPECT_EQ(db.GetReceiverName(v), 0);
    EXPECT_EQ(v, "Rover 1");
    EXPECT_EQ(Sqlite3(dir.file("test.db3"), "select hex(ObjID),Type,Size from Params where Name='Organization'"),
              "00000000000000000000000000000000|2|0\n");
    DBParam i;
    // Puts an integer where GetDivision expects a text, so the getter answers 30.
    i.SetName(dbschema::ch_Division);
    i.SetData(int32_t{3});
    ASSERT_EQ(db.SetParam(&i), 0);
    EXPECT_EQ(db.GetDivision(v), 30);
    // This database was not opened, which gives 3 and not the 19 of a missing row.
    TestDB closed;
    EXPECT_EQ(closed.GetOrganization(v), 3);
}

TEST(DBParamRecord, CopiesAreDeep) {
    DBParam a;
    a.SetName(u"Name");
    a.SetData("text");
    DBParam b = a;
    // Changing or resetting the source after a copy must not reach the copy, for the constructor
    // as well as for assignment.
    a.SetData("other");
    EXPECT_STREQ(b.GetDataStr(), "text");
    DBParam c;
    c = b;
    b.Reset();
    EXPECT_STREQ(c.GetDataStr(), "text");
    EXPECT_STREQ(c.GetName(), "Name");
    EXPECT_TRUE(c.IsSet());
    EXPECT_FALSE(b.IsSet());
    // Too long a text ends differently by width: wide leaves the record Unset, narrow keeps type
    // Text with size 0 and null data.
    DBParam w;
    w.SetData(std::u16string(256, u'a').c_str());
    EXPECT_EQ(w.GetType(), DBParam::Unset);
    DBParam n;
    n.SetData(std::string(256, 'a').c_str());
    EXPECT_EQ(n.GetType(), DBParam::Text);
    EXPECT_EQ(n.GetSize(), 0);
    EXPECT_EQ(n.GetDataStr(), nullptr);
}

}  // namespace
}  // namespace mvtest
