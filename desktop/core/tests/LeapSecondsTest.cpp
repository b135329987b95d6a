/*
 * Checks the leap-second count for a moment, first in the shipped rows and then through a lookup
 * over a table filled with them. The lookup is given only a tick count, so the database reaches it
 * through a pointer set beforehand. It keeps the interval it loaded last, so the order of lookups
 * and deletions matters here.
 */
#include "core/LeapSecondsDatabase.h"

#include "gnss/models/Calendar.h"
#include "core/ProgramDatabase.h"
#include "leapseconds/ShippedLeapSeconds.h"

#include "DatabaseTestDir.h"

#include <gtest/gtest.h>

namespace qvx {
namespace {

// Ticks run at 10000 a second, so 864000000 a day, and are zero at the start of day 29226; hour 13
// adds 468000000.
int64_t Ticks(int y, int m, int d, int hour = 0) {
    return (gnss::models::DaysFromCivil(y, m, d) - 29226) * 864000000 + int64_t{hour} * 36000000;
}

TEST(LeapSeconds, ShippedRowsFollowTzdata) {
    const auto rows = leapseconds::ShippedLeapSeconds();
    // grep -v '^#' /usr/share/zoneinfo/leap-seconds.list: TAI-UTC 19 (1980) to 37 (2017).
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows.front().num, 0);
    EXPECT_EQ(rows.front().from, gnss::models::DaysFromCivil(1980, 1, 1));
    EXPECT_EQ(rows[1].from, gnss::models::DaysFromCivil(1981, 7, 1));
    EXPECT_EQ(rows[0].to, rows[1].from - 1);
    EXPECT_EQ(rows.back().num, 18);
    EXPECT_EQ(rows.back().from, gnss::models::DaysFromCivil(2017, 1, 1));
    EXPECT_EQ(rows.back().to, gnss::models::DaysFromCivil(9999, 12, 31));
}

class LeapSecondsDb : public ::testing::Test {
protected:
    void SetUp() override {
        dao::Database::Create(dir_.File("Param.zqd"));
        db_ = TXNV_Database::Create(dir_.File("Param.zqd"), "");
        const RFieldDesc fields[] = {{"from", 8, 0}, {"to", 8, 0}, {"num", 4, 0}};
        db_->CreateTable("LeapSeconds", fields);
        for (const auto& r : leapseconds::ShippedLeapSeconds()) Add(r.from, r.to, r.num);
        SetLeapSecondsDatabase(db_.get());
    }
    // Runs before the fixture's members are destroyed, so the lookup is not left with a pointer to
    // a database that is gone.
    void TearDown() override { SetLeapSecondsDatabase(nullptr); }
    void Add(double from, double to, int num) {
        db_->ExecuteBound("INSERT INTO LeapSeconds ([from], [to], num) VALUES (?, ?, ?)", {dao::Date{from}, dao::Date{to}, num});
    }
    DatabaseTestDir dir_;
    std::unique_ptr<TXNV_Database> db_;
};

TEST_F(LeapSecondsDb, LookedUpByDateAndCachedPerInterval) {
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(2017, 1, 2)), 18);
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(2017, 1, 1)), 18);
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(2020, 6, 1, 13)), 18);  // same interval: from the cache
    // The row's `to` is the bare date 2016-12-31, yet 23:00 on that day must still fall inside it
    // and give 17.
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(2016, 12, 31, 23)), 17);
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(1981, 6, 30, 12)), 0);
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(1981, 7, 1)), 1);
    // The cache answers without the table.
    db_->Execute("DELETE FROM LeapSeconds");
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(1981, 7, 2)), 1);
    // No row: the last count stays.
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(1990, 1, 1)), 1);
}

TEST_F(LeapSecondsDb, RowOpenTowardsTheFuture) {
    // The last shipped row runs to the year 9999 and would also match 2030, so it has to go first.
    db_->Execute("DELETE FROM LeapSeconds");
    // A zero `to` stands for no end; taken as a plain date it would lie before `from` and the row
    // could match nothing.
    Add(static_cast<double>(gnss::models::DaysFromCivil(2030, 1, 1)), 0, 19);
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(2030, 1, 1)), 19);
    db_->Execute("DELETE FROM LeapSeconds");
    EXPECT_EQ(gnss::models::LeapSecondsAt(Ticks(2090, 1, 1)), 19);  // the loaded interval has no end
}

}  // namespace
}  // namespace qvx
