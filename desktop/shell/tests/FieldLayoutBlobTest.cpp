// The stored column layout of the in-memory tables: round trips through the
// blob and the parameter database, and damaged blobs read as nothing.
#include "ShellTestSupport.h"

#include "shell/FieldLayoutBlob.h"

#include <gtest/gtest.h>

using namespace qvx;

namespace {

// The loop table's default layout: Bad, SX, SY, SZ, Count, ID (hidden).
std::vector<TFieldLayoutEntry> LoopsLayout() {
    return {{"Bad", 5, 0, 2, 10, 536, true, 0},   {"SX", 24, 255, 2, 10, 227, true, 1},    {"SY", 24, 255, 2, 10, 227, true, 2},
            {"SZ", 24, 255, 2, 10, 227, true, 3}, {"Count", 24, 255, 2, 10, 400, true, 4}, {"ID", 3, 4, 0, 10, 0, false, 5}};
}

}  // namespace

TEST(FieldLayoutBlob, RoundTripsAndKeepsTheByteLayout) {
    const auto fields = LoopsLayout();
    const std::vector<uint8_t> blob = WriteFieldLayout(fields);
    // count, then "Bad": length 3, 'B' 0 'a' 0 'd' 0, type 5, size 0.
    const std::vector<uint8_t> head = {6, 0, 0, 0, 3, 0, 0, 0, 'B', 0, 'a', 0, 'd', 0, 5, 0, 0, 0, 0};
    ASSERT_GE(blob.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), blob.begin()));
    const auto back = ReadFieldLayout(blob);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, fields);
    // Non-ASCII names survive as UTF-16.
    std::vector<TFieldLayoutEntry> cyr = {{"Широта", 24, 255, 1, 12, 0, true, 0}};
    EXPECT_EQ(*ReadFieldLayout(WriteFieldLayout(cyr)), cyr);
}

TEST(FieldLayoutBlob, DamagedBlobsReadAsNothing) {
    const std::vector<uint8_t> good = WriteFieldLayout(LoopsLayout());
    // Every truncation, and one byte too many.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(ReadFieldLayout(std::span<const uint8_t>(good.data(), n))) << n;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(ReadFieldLayout(longer));
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"huge count", 3, 0x7F},
        {"negative count", 3, 0x80},
        {"name beyond the blob", 7, 0x40},
        {"unknown type", 14, 9},
        {"position out of range", good.size() - 1, 1},
        {"visible neither 0 nor 1", good.size() - 5, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        EXPECT_FALSE(ReadFieldLayout(bad)) << c.name;
    }
    // A layout beyond 4096 bytes is not written.
    std::vector<TFieldLayoutEntry> many(200, TFieldLayoutEntry{std::string(20, 'x'), 24, 255, 2, 10, 0, true, 0});
    EXPECT_TRUE(WriteFieldLayout(many).empty());
}

TEST(FieldLayoutBlob, StoredByTableName) {
    test::App();
    test::TempDatabase db;
    const RFieldDesc props[] = {{"OperatorID", 4, 0}, {"TableName", 10, 100}, {"DBGridProps", 11, 0}};
    db.Db().CreateTable("TableProps", props);
    EXPECT_FALSE(LoadFieldLayout(db.Db(), "LoopsT")) << "no row: the table's defaults";
    ASSERT_TRUE(SaveFieldLayout(db.Db(), "LoopsT", LoopsLayout()));
    auto changed = LoopsLayout();
    changed[1].Visible = false;
    ASSERT_TRUE(SaveFieldLayout(db.Db(), "LoopsT", changed));
    const auto back = LoadFieldLayout(db.Db(), "LoopsT");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, changed);
    // A name with a quote is bound, never spliced.
    ASSERT_TRUE(SaveFieldLayout(db.Db(), "Site\"s", LoopsLayout()));
    EXPECT_TRUE(LoadFieldLayout(db.Db(), "Site\"s"));
    db.Db().Execute("UPDATE TableProps SET DBGridProps = NULL WHERE TableName = 'Site\"s'");
    EXPECT_FALSE(LoadFieldLayout(db.Db(), "Site\"s")) << "a damaged blob gives the defaults";
}
