#include "core/LeapSecondsDatabase.h"

#include "core/BaseObject.h"

namespace qvx {

namespace {

TXNV_Database* g_db = nullptr;

// The row whose days from..to hold the date, or whose to lies before its
// from (open towards the future).
bool DatabaseInterval(int64_t day, gnss::models::LeapSecondInterval& out) {
    TXNV_Database* db = g_db ? g_db : ProcessParamDatabase();
    if (!db) return gnss::models::ShippedLeapSecondInterval(day, out);
    const dao::Variant date = dao::Date{static_cast<double>(day)};
    auto rs = db->OpenRecordsetBound(
        "SELECT * FROM LeapSeconds WHERE (? BETWEEN [from] AND [to]) OR (([to] < [from]) AND (? >= [from]))", {date, date});
    if (rs->Eof()) return false;
    const dao::Variant from = rs->GetValue("from");
    const dao::Variant to = rs->GetValue("to");
    if (from.IsNull() || to.IsNull()) return false;
    out = {from.AsDouble(), to.AsDouble(), rs->GetInteger("num")};
    return true;
}

}  // namespace

void UseLeapSecondsDatabase() { gnss::models::SetLeapSecondSource(DatabaseInterval); }

void SetLeapSecondsDatabase(TXNV_Database* db) {
    g_db = db;
    UseLeapSecondsDatabase();
    gnss::models::ResetLeapSecondCache();
}

}  // namespace qvx
