#include "core/LeapSeconds.h"

#include "core/Calendar.h"
#include "leapseconds/ShippedLeapSeconds.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qvx {
namespace {

// A LeapSeconds table answering the date query as Jet would: the row whose
// days from..to hold the date, or whose to lies before its from.
class LeapTable : public DbLink {
public:
    struct Row {
        double from, to;
        int num;
    };
    std::vector<Row> rows;
    int queries = 0;

    std::vector<DbRow> Query(std::string_view sql) override {
        ++queries;
        int m = 0, d = 0, y = 0;
        const auto hash = sql.find('#');
        EXPECT_NE(hash, std::string_view::npos);
        EXPECT_EQ(std::sscanf(std::string(sql.substr(hash)).c_str(), "#%d/%d/%d#", &m, &d, &y), 3);
        EXPECT_NE(sql.find("BETWEEN [to] AND [from]"), std::string_view::npos);
        const double day = static_cast<double>(DaysFromCivil(y, m, d));
        std::vector<DbRow> out;
        for (const auto& r : rows)
            if ((r.from <= day && day <= r.to) || (r.to < r.from && day >= r.from))
                out.push_back({r.from, r.to, int64_t{r.num}});
        return out;
    }
    void Execute(std::string_view) override {}
    std::unique_ptr<DbRecordsetLink> OpenRecordset(std::string_view) override { return nullptr; }
};

int64_t Ticks(int y, int m, int d, int hour = 0) {
    return (DaysFromCivil(y, m, d) - 29226) * 864000000 + int64_t{hour} * 36000000;
}

TEST(LeapSeconds, ShippedRowsFollowTzdata) {
    const auto rows = leapseconds::ShippedLeapSeconds();
    // grep -v '^#' /usr/share/zoneinfo/leap-seconds.list: TAI-UTC 19 (1980) to 37 (2017).
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows.front().num, 0);
    EXPECT_EQ(rows.front().from, DaysFromCivil(1980, 1, 1));
    EXPECT_EQ(rows[1].from, DaysFromCivil(1981, 7, 1));
    EXPECT_EQ(rows[0].to, rows[1].from - 1);
    EXPECT_EQ(rows.back().num, 18);
    EXPECT_EQ(rows.back().from, DaysFromCivil(2017, 1, 1));
    EXPECT_EQ(rows.back().to, DaysFromCivil(9999, 12, 31));
}

TEST(LeapSeconds, DatabaseLookupsAreCachedPerInterval) {
    LeapTable db;
    for (const auto& r : leapseconds::ShippedLeapSeconds()) db.rows.push_back({double(r.from), double(r.to), r.num});
    SetLeapSecondsDatabase(&db);
    EXPECT_EQ(LeapSecondsAt(Ticks(2017, 1, 2)), 18);
    EXPECT_EQ(LeapSecondsAt(Ticks(2020, 6, 1, 13)), 18);
    EXPECT_EQ(db.queries, 1);
    EXPECT_EQ(LeapSecondsAt(Ticks(2016, 12, 31, 23)), 17);
    EXPECT_EQ(LeapSecondsAt(Ticks(2016, 12, 31, 1)), 17);
    EXPECT_EQ(db.queries, 2);
    // No row: the last count stays.
    db.rows.clear();
    EXPECT_EQ(LeapSecondsAt(Ticks(1990, 1, 1)), 17);
    // A row open towards the future matches every later time once loaded.
    db.rows.push_back({double(DaysFromCivil(2030, 1, 1)), 0, 19});
    EXPECT_EQ(LeapSecondsAt(Ticks(2030, 1, 1)), 19);
    const int before = db.queries;
    EXPECT_EQ(LeapSecondsAt(Ticks(2090, 1, 1)), 19);
    EXPECT_EQ(db.queries, before);
    SetLeapSecondsDatabase(nullptr);
}

}  // namespace
}  // namespace qvx
