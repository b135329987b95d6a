// Values as the engine gives them: truths as -1 and 0, texts compared
// without case, + joining texts, Val's prefixes, Choose, and Yes/No columns
// holding -1 or 0 whichever way a row was written. Expected values are the
// engine's documented results (Access SQL reference: comparison and logical
// operators, Val, Choose, the Yes/No type).
#include "jet/Database.h"
#include "jet/Recordset.h"

#include "TestDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace dao;

namespace {

class JetValues : public ::testing::Test {
protected:
    void SetUp() override { SetUpFresh(); }
    void SetUpFresh() {
        db = Database::Create(dir.File("v" + std::to_string(++files) + ".wqa"));
        db->Execute("CREATE TABLE One (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, V LONG, Flag YESNO, Name TEXT(20))");
        db->Execute("INSERT INTO One (V, Name) VALUES (5, ' Base ')");
        db->Execute("INSERT INTO One (V, Name) VALUES (9, 'Rover')");
    }
    Variant Eval(const std::string& expr) {
        auto rs = db->OpenRecordset("SELECT " + expr + " AS R FROM One WHERE ID = 1");
        return rs->Value(0);
    }
    int64_t Count(const std::string& where, std::vector<Variant> params = {}) {
        auto rs = db->OpenRecordset("SELECT Count(*) FROM One WHERE " + where, params);
        return rs->Value(0).AsInt64();
    }
    TestDir dir;
    int files = 0;
    std::unique_ptr<Database> db;
};

TEST_F(JetValues, ExpressionsGiveTheEnginesValues) {
    const struct {
        const char* expr;
        Variant value;
    } cases[] = {
        {"(3 > 2)", -1},
        {"(3 < 2)", 0},
        {"Not (3 > 2)", 0},
        {"Not (1 = 2)", -1},
        {"(V = 5) + 0", -1},  // a truth used in arithmetic
        {"(V > 7) = True", 0},
        {"(V < 7) = True", -1},
        {"(1 = 1) And (2 = 2)", -1},
        {"(1 = 2) Or (2 = 2)", -1},
        {"'abc' = 'ABC'", -1},
        {"'abc' < 'ABD'", -1},
        {"UCase(Name) = ' base '", -1},
        {"Trim(Name) = 'BASE'", -1},
        {"LCase('ÉTÉ') = 'été'", -1},
        {"'été' = 'ÉTÉ'", -1},      // Latin-1
        {"'σίγμα' = 'ΣΊΓΜΑ'", 0},   // accented capitals outside the folded block stay apart, as in LIKE
        {"'σιγμα' = 'ΣΙΓΜΑ'", -1},  // Greek
        {"'дом' = 'ДОМ'", -1},      // Cyrillic
        {"'b' Between 'A' And 'C'", -1},
        {"'b' Between 'C' And 'A'", -1},
        {"'d' Between 'A' And 'C'", 0},
        {"Name Between ' a' And ' C'", -1},
        {"'ab' Like 'A*'", -1},
        {"'a' + 'b'", "ab"},
        {"Name + '!'", " Base !"},
        {"2 + 3", 5},
        {"V + V", 10},
        {"Null + 'a'", nullptr},
        {"Val('&H10')", 16},
        {"Val('&O17')", 15},
        {"Val('&hff')", 255},
        {"Val('&HFFFF')", -1},
        {"Val('&H7FFF')", 32767},
        {"Val('&HFFFFFFFF')", -1},
        {"Val(' 1 2.5x')", 12.5},
        {"Choose(2, 'a', 'b', 'c')", "b"},
        {"Choose(1, V, 'x')", 5},
        {"Choose(4, 'a', 'b', 'c')", nullptr},
        {"Choose(0, 'a', 'b')", nullptr},
        {"Choose(Null, 'a', 'b')", nullptr},
        {"Choose(2.6, 'a', 'b', 'c')", "c"},
        {"IIf(V > 3, 'y', 'n')", "y"},
        {"IsNull(Flag)", -1},
    };
    for (const auto& c : cases) {
        try {
            EXPECT_EQ(Eval(c.expr), c.value) << c.expr << " gave " << (Eval(c.expr).IsNull() ? "Null" : Eval(c.expr).AsString());
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.expr << ": " << e.what();
        }
    }
}

TEST_F(JetValues, TextCriteriaIgnoreCase) {
    EXPECT_EQ(Count("Name = 'ROVER'"), 1);
    EXPECT_EQ(Count("UCase(Name) = 'rover'"), 1);
    EXPECT_EQ(Count("Trim(Name) = 'BASE'"), 1);
    EXPECT_EQ(Count("Trim(Name) = ?", {Variant("base")}), 1);
    EXPECT_EQ(Count("Trim(Name) Between 'A' And 'c'"), 1);
    auto rs = db->OpenRecordset("One");
    rs->FindFirst("Trim(Name) = 'BASE'");
    EXPECT_FALSE(rs->NoMatch());
}

TEST_F(JetValues, YesNoHoldsMinusOneOrZeroOnEveryWritePath) {
    struct Write {
        const char* what;
        std::function<void()> run;
        int64_t v;     // the row written
        int64_t flag;  // what the column then holds
    };
    const Write writes[] = {
        {"UPDATE with a comparison", [&] { db->Execute("UPDATE One SET Flag = (V > 7)"); }, 9, -1},
        {"UPDATE with a comparison, false", [&] { db->Execute("UPDATE One SET Flag = (V > 7)"); }, 5, 0},
        {"UPDATE with Not", [&] { db->Execute("UPDATE One SET Flag = Not (V > 7) WHERE V = 5"); }, 5, -1},
        {"INSERT of 1", [&] { db->Execute("INSERT INTO One (V, Flag) VALUES (20, 1)"); }, 20, -1},
        {"INSERT of True", [&] { db->Execute("INSERT INTO One (V, Flag) VALUES (21, True)"); }, 21, -1},
        {"INSERT of a bound 5",
         [&] {
             db->Execute("INSERT INTO One (V, Flag) VALUES (?, ?)", std::vector<Variant>{22, 5});
         },
         22, -1},
        {"INSERT of a bound true",
         [&] {
             db->Execute("INSERT INTO One (V, Flag) VALUES (?, ?)", std::vector<Variant>{23, true});
         },
         23, -1},
        {"INSERT of a bound 0",
         [&] {
             db->Execute("INSERT INTO One (V, Flag) VALUES (?, ?)", std::vector<Variant>{24, 0});
         },
         24, 0},
        {"UPDATE with a bound 7", [&] { db->Execute("UPDATE One SET Flag = ? WHERE V = 5", std::vector<Variant>{7}); }, 5, -1},
        {"INSERT ... SELECT of a comparison",
         [&] { db->Execute("INSERT INTO One (V, Flag) SELECT V + 100, (V = 9) FROM One WHERE V = 9"); }, 109, -1},
        {"recordset AddNew with 1",
         [&] {
             auto rs = db->OpenRecordset("One");
             rs->AddNew();
             rs->SetValue(rs->FieldIndex("V"), 30);
             rs->SetValue(rs->FieldIndex("Flag"), 1);
             rs->Update();
         },
         30, -1},
        {"recordset Edit with true",
         [&] {
             auto rs = db->OpenRecordset("SELECT * FROM One WHERE V = 9");
             rs->Edit();
             rs->SetValue(rs->FieldIndex("Flag"), true);
             rs->Update();
         },
         9, -1},
    };
    for (const auto& w : writes) {
        SetUpFresh();
        w.run();
        auto rs = db->OpenRecordset("SELECT Flag + 0 FROM One WHERE V = ?", std::vector<Variant>{w.v});
        ASSERT_FALSE(rs->Eof()) << w.what;
        EXPECT_EQ(rs->Value(0), Variant(w.flag)) << w.what;
        // and True finds it
        EXPECT_EQ(Count("Flag = True AND V = ?", {Variant(w.v)}), w.flag ? 1 : 0) << w.what;
        auto typed = db->OpenRecordset("SELECT Flag FROM One WHERE V = ?", std::vector<Variant>{w.v});
        EXPECT_EQ(typed->Value(0), Variant(w.flag != 0)) << w.what;
    }
}

}  // namespace

// The typed reads off the engine's row give what Value gives, for the row
// streamed and for the same row once the recordset keeps its rows, text
// appended as GetText gives it and a Null appending nothing; a blob
// moved into the row buffer is written whole, and the page cache set in
// KiB reads back.
TEST_F(JetValues, TypedReadsMatchValueStreamedAndKept) {
    db->Execute(
        "CREATE TABLE Mixed (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, D DOUBLE, N LONG, T TEXT(30), M MEMO, B LONGBINARY)");
    auto add = db->OpenRecordset("Mixed");
    add->AddNew();
    add->SetValue(1, Variant(2.5));
    add->SetValue(2, Variant(7LL));
    add->SetValue(3, Variant(std::string("Rover 1")));
    add->SetValue(4, Variant(std::string(100, 'm')));
    Bytes blob(70);
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 3);
    add->SetValue(5, Variant(Bytes(blob)));
    add->Update();
    add->AddNew();
    add->Update();  // a row of Nulls
    add.reset();
    for (bool kept : {false, true}) {
        auto rs = db->OpenRecordset("SELECT D, N, T, M, B FROM Mixed ORDER BY ID");
        if (kept) rs->MoveLast(), rs->MoveFirst();
        const int fields[] = {0, 1};
        double numbers[2] = {-1, -1};
        rs->GetDoubles(fields, 2, numbers);
        EXPECT_EQ(numbers[0], 2.5) << kept;
        EXPECT_EQ(numbers[1], 7) << kept;
        bool isNull = true;
        EXPECT_EQ(rs->GetText(2, isNull), "Rover 1") << kept;
        EXPECT_FALSE(isNull);
        EXPECT_EQ(rs->GetText(3, isNull), std::string(100, 'm')) << kept;
        EXPECT_EQ(rs->GetText(1, isNull), rs->Value(1).AsString()) << kept;
        std::string joined = "P|";
        rs->AppendText(2, joined, isNull);
        rs->AppendText(1, joined, isNull);
        EXPECT_EQ(joined, "P|Rover 1" + rs->Value(1).AsString()) << kept;
        EXPECT_FALSE(rs->IsNull(4));
        ASSERT_TRUE(rs->Value(4).AsBytes());
        EXPECT_EQ(*rs->Value(4).AsBytes(), blob) << kept;
        rs->MoveNext();
        rs->GetDoubles(fields, 2, numbers);
        EXPECT_EQ(numbers[0], 0) << kept;
        EXPECT_EQ(numbers[1], 0) << kept;
        EXPECT_EQ(rs->GetText(2, isNull), "") << kept;
        EXPECT_TRUE(isNull);
        std::string unchanged = "P|";
        isNull = false;
        rs->AppendText(2, unchanged, isNull);
        EXPECT_EQ(unchanged, "P|") << kept;
        EXPECT_TRUE(isNull);
        EXPECT_TRUE(rs->IsNull(4)) << kept;
    }
    db->SetCacheSizeKiB(12345);
    EXPECT_EQ(db->CacheSizeKiB(), 12345);
    // A guard raises a smaller cache for its life and gives the connection
    // its own size back; a larger cache is left as it is.
    {
        const dao::ScopedCacheSize raised(*db, 65536);
        EXPECT_EQ(db->CacheSizeKiB(), 65536);
    }
    EXPECT_EQ(db->CacheSizeKiB(), 12345);
    {
        const dao::ScopedCacheSize smaller(*db, 1000);
        EXPECT_EQ(db->CacheSizeKiB(), 12345);
    }
    EXPECT_EQ(db->CacheSizeKiB(), 12345);
}

// Whole numbers, truths and bytes read off the engine's row give what
// Value's conversions give (or fail as they do), for every field type and
// every way the engine stores a value in it, streamed and kept, computed
// columns too.
TEST_F(JetValues, WholeNumberTruthAndByteReadsMatchValue) {
    db->Execute(
        "CREATE TABLE Kinds (ID COUNTER CONSTRAINT PrimaryKey PRIMARY KEY, Y YESNO, U BYTE, S SHORT, L LONG, "
        "C CURRENCY, F SINGLE, D DOUBLE, W DATETIME, T TEXT(20), M MEMO, G GUID, B LONGBINARY)");
    // Raw inserts, so each column also holds what its affinity leaves of a
    // text, a real, a large or tiny number and a blob.
    const char* const values[] = {
        "0",    "7",     "-3",    "1",      "-1",      "2.5", "-0.5", "0.00001", "1e300", "3000000000", "9223372036854775807",
        "'12'", "'abc'", "' 4 '", "'true'", "X'0102'", "NULL"};
    const std::string columns = "Y, U, S, L, C, F, D, W, T, M, G, B";
    for (const char* v : values) {
        std::string row;
        for (int k = 0; k < 12; ++k) row += std::string(k ? ", " : "") + v;
        ASSERT_EQ(sqlite3_exec(db->Handle(), ("INSERT INTO Kinds (" + columns + ") VALUES (" + row + ")").c_str(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << v;
    }
    // What a read gives, or that it failed and with which message.
    struct Read {
        std::string failure;
        int64_t number = 0;
        bool isNull = false;
        bool operator==(const Read&) const = default;
    };
    const auto attempt = [](auto read) {
        Read r;
        try {
            r.number = read(r.isNull);
        } catch (const std::exception& e) {
            r.failure = e.what();
        }
        return r;
    };
    for (bool kept : {false, true}) {
        auto rs = db->OpenRecordset("SELECT " + columns +
                                    ", L * 2 AS Twice, T & '' AS Joined, (L > 0) AS Positive FROM Kinds ORDER BY ID");
        if (kept) rs->MoveLast(), rs->MovePrevious(), rs->MoveFirst();  // a move back keeps the rows
        size_t row = 0;
        for (; !rs->Eof(); rs->MoveNext(), ++row)
            for (int f = 0; f < rs->FieldCount(); ++f) {
                const auto where =
                    std::string(kept ? "kept" : "streamed") + " field " + rs->Field(f).name + " value " + values[row];
                const Read fast = attempt([&](bool& n) { return rs->GetInt64(f, n); });
                const Read slow = attempt([&](bool& n) {
                    const Variant v = rs->Value(f);
                    n = v.IsNull();
                    return n ? int64_t{0} : v.AsInt64();
                });
                EXPECT_EQ(fast, slow) << where << ": " << fast.failure << fast.number << " against " << slow.failure
                                      << slow.number;
                const Read fastTruth = attempt([&](bool& n) { return int64_t{rs->GetBool(f, n)}; });
                const Read slowTruth = attempt([&](bool& n) {
                    const Variant v = rs->Value(f);
                    n = v.IsNull();
                    return int64_t{!n && v.AsBool()};
                });
                EXPECT_EQ(fastTruth, slowTruth) << where << ": " << fastTruth.failure << fastTruth.number << " against "
                                                << slowTruth.failure << slowTruth.number;
                // Bytes seen in place: the bytes Value gives, or no view and Value's own value.
                const auto describe = [](bool isBytes, std::span<const uint8_t> bytes, const Variant& v) {
                    return isBytes ? "bytes " + std::string(bytes.begin(), bytes.end())
                                   : "kind " + std::to_string(static_cast<int>(v.kind()));
                };
                std::string viewed, valued;
                try {
                    std::span<const uint8_t> bytes;
                    Variant held;
                    const bool isBytes = rs->ViewBytes(f, bytes, held);
                    viewed = describe(isBytes, bytes, held);
                } catch (const std::exception& e) {
                    viewed = e.what();
                }
                try {
                    const Variant v = rs->Value(f);
                    const Bytes* b = v.AsBytes();
                    valued = describe(v.kind() == Variant::Kind::Bytes,
                                      b ? std::span<const uint8_t>(*b) : std::span<const uint8_t>(), v);
                } catch (const std::exception& e) {
                    valued = e.what();
                }
                EXPECT_EQ(viewed, valued) << where;
            }
        EXPECT_EQ(row, std::size(values));
    }
}
