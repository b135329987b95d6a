// A truth, whole number, real, Currency or text set by name as it is gives the
// row, and the error, that the same value set as a variant gives: on the
// first row, which finds the field by its name, and on the rows after,
// which store it over the slot's value of the row before.
#include "jet/Database.h"
#include "jet/Recordset.h"

#include "TestDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <functional>

using namespace dao;

namespace {

struct Setter {
    const char* label;
    Variant asVariant;
    std::function<bool(Recordset&, std::string_view)> typed;
};

template <class T>
Setter Typed(const char* label, T x) {
    return {label, Variant(x), [x](Recordset& rs, std::string_view name) { return rs.SetField(name, x); }};
}

// The value each of three rows stores in the field (as the file holds it
// and as it reads back), and the error of each row that fails.
struct Outcome {
    std::vector<std::pair<int, uint64_t>> stored;  // the engine's type and the bits of its number or text
    std::vector<Variant> values;
    std::vector<std::string> errors;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

constexpr const char* kColumns[] = {"B", "I", "L", "G", "C", "S", "D", "F", "T", "W", "M", "U"};

Outcome Rows(Database& db, const char* column, const std::function<bool(Recordset&)>& set) {
    db.Execute("DELETE FROM T");
    Outcome out;
    auto rs = db.OpenRecordset("T");
    // a row refused does not stop the next, which finds the field where the refused one did
    for (int row = 0; row < 3; ++row) {
        try {
            rs->AddNew();
            // the other fields around it, in the same order row after row
            EXPECT_TRUE(rs->SetField("Tag", Variant(row)));
            EXPECT_TRUE(set(*rs));
            EXPECT_TRUE(rs->SetField("Tail", Variant(1.5)));
            rs->Update();
        } catch (const DaoError& e) {
            out.errors.push_back(std::to_string(row) + ": " + e.what());
            rs->CancelUpdate();
        }
    }
    rs.reset();
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT ") + column + " FROM T ORDER BY ID";
    EXPECT_EQ(sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int type = sqlite3_column_type(st, 0);
        uint64_t bits = 0;
        if (type == SQLITE_INTEGER) bits = static_cast<uint64_t>(sqlite3_column_int64(st, 0));
        if (type == SQLITE_FLOAT) bits = std::bit_cast<uint64_t>(sqlite3_column_double(st, 0));
        if (type == SQLITE_TEXT) bits = std::hash<std::string_view>{}(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        out.stored.emplace_back(type, bits);
    }
    sqlite3_finalize(st);
    for (auto read = db.OpenRecordset(std::string("SELECT ") + column + " FROM T ORDER BY ID"); !read->Eof(); read->MoveNext())
        out.values.push_back(read->Value(0));
    return out;
}

TEST(JetTypedSet, NumbersSetAsTheyAreStoreAsTheirVariants) {
    TestDir dir;
    auto db = Database::Create(dir.File("typed.wqa"));
    db->Execute(
        "CREATE TABLE T (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Tag LONG, B BYTE, I SMALLINT, L LONG, "
        "G BIGINT, C CURRENCY, S SINGLE, D DOUBLE, F BIT, T TEXT(4), W DATETIME, M MEMO, U GUID, Tail DOUBLE)");
    const Setter setters[] = {
        Typed("true", true),
        Typed("false", false),
        Typed("int 0", 0),
        Typed("int 255", 255),
        Typed("int 256", 256),
        Typed("int -1", -1),
        Typed("int 40000", 40000),
        Typed("unsigned 3000000000", 3000000000u),
        Typed("long -5", -5L),
        Typed("long long 2^40", 1LL << 40),
        Typed("double 0.1", 0.1),
        Typed("double -0.0", -0.0),
        Typed("double 1e300", 1e300),
        Typed("double 2.5", 2.5),
        Typed("Currency 1.2345", Currency{12345}),
        Typed("Currency -3", Currency{-30000}),
        Typed("text 12", std::string("12")),
        Typed("text 1.5", std::string_view("1.5")),
        Typed("text abcd", "abcd"),
        Typed("text abcde", std::string("abcde")),
        Typed("text of 4 code points in 6 bytes", std::string("h\xC3\xA9h\xC3\xA9")),
        Typed("empty text", std::string()),
        Typed("braced GUID", std::string("{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}")),
        Typed("bare GUID", std::string("0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0")),
        Typed("{guid } GUID", std::string("{guid {0B1C2D3E-4F50-6172-8394-A5B6C7D8E9F0}}")),
        Typed("text True", std::string("True")),
    };
    for (const Setter& s : setters)
        for (const char* column : kColumns) {
            SCOPED_TRACE(std::string(s.label) + " into " + column);
            const Outcome asVariant = Rows(*db, column, [&](Recordset& rs) { return rs.SetField(column, s.asVariant); });
            const Outcome typed = Rows(*db, column, [&](Recordset& rs) { return s.typed(rs, column); });
            EXPECT_EQ(typed.errors, asVariant.errors);
            EXPECT_EQ(typed.stored, asVariant.stored);
            ASSERT_EQ(typed.values.size(), asVariant.values.size());
            for (size_t i = 0; i < typed.values.size(); ++i) {
                EXPECT_EQ(typed.values[i].kind(), asVariant.values[i].kind());
                EXPECT_EQ(typed.values[i], asVariant.values[i]);
            }
        }
}

TEST(JetTypedSet, UnknownFieldsAndSetsOutsideAnEditAreRefusedAlike) {
    TestDir dir;
    auto db = Database::Create(dir.File("refused.wqa"));
    db->Execute("CREATE TABLE T (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, V DOUBLE)");
    auto rs = db->OpenRecordset("T");
    rs->AddNew();
    EXPECT_FALSE(rs->SetField("Nope", 1.0));
    EXPECT_FALSE(rs->SetField("Nope", 1));
    // the counter is not set by a caller
    EXPECT_THROW(rs->SetField("ID", 7), DaoError);
    EXPECT_TRUE(rs->SetField("V", 2.0));
    rs->Update();
    // after Update, as the variant path, nothing is set
    EXPECT_THROW(rs->SetField("V", 3.0), DaoError);
    EXPECT_THROW(rs->SetField("V", Variant(3.0)), DaoError);
}

}  // namespace
