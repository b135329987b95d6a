/*
 * Shortens record sets directly in the project database, either by keeping epochs on a regular
 * time step or by cutting to a time range. Both edits express the epochs to remove as a condition
 * and share one deletion routine, then bring the record set object in line. An optional count
 * reports the removed epochs as the difference between two counts.
 */
#include "views/RecordsetEdits.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "project/ObservationRecordset.h"

#include <cmath>
#include <string>

namespace qvx {

namespace {

// The rows hanging on the epochs a condition selects, then the epochs.
void DeleteEpochs(TXNV_Database& db, const std::string& where, std::initializer_list<dao::Variant> params) {
    // The dependent tables find their rows through this subquery on Epochs. Deleting the epochs
    // first would leave it empty and the dependent rows behind, so Epochs comes last.
    const std::string epochs = "SELECT EpochID FROM [Epochs] WHERE " + where;
    for (const char* table : {"SatHeader", "Coordinates", "Velocities", "RotationMatrix"})
        db.ExecuteBound(std::string("DELETE FROM [") + table + "] WHERE EpochID IN (" + epochs + ")", params);
    db.ExecuteBound("DELETE FROM [Epochs] WHERE " + where, params);
}

}  // namespace

std::optional<gnss::models::GpsTime> ParseThinInterval(const std::string& text) {
    const long double v = StrToFloatOtherSep(text);
    // The upper limit also keeps the tick count well inside 64 bits.
    if (!std::isfinite(v) || v <= 0 || v > 1e9) return std::nullopt;
    const gnss::models::GpsTime ticks = std::llround(static_cast<double>(v) * gnss::models::kTicksPerSecond);
    // A positive input can still round to nothing: 0.00001 s is a tenth of a tick at 10000 ticks
    // per second and becomes 0, which would be a zero divisor in the thinning query.
    if (ticks <= 0) return std::nullopt;
    return ticks;
}

int CountRecordsetEpochs(TXNV_Database& project, int32_t recID) {
    dao::Variant v;
    project.QueryValueBound("SELECT Count (*) FROM [Epochs] WHERE RecID = ?", {recID}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// Kept epochs lie on multiples of the interval counted from time zero, not from the first epoch.
// With 30 s, or 300000 ticks, an epoch at 60 s stays and one at 45 s goes, even if it is the
// first.
bool ThinRecordset(TXNV_Database& project, TQVX_Recordset& recordset, gnss::models::GpsTime interval, int* count) {
    if (interval <= 0) return false;
    const int before = count ? CountRecordsetEpochs(project, recordset.ID) : 0;
    // GPSTime holds seconds with four decimals: times 10000 it is the whole
    // tick count, which MOD rounds to an integer before dividing, so 0.1 s
    // steps compare exactly where a division in floating point would not.
    DeleteEpochs(project, "RecID = ? AND ([GPSTime] * 10000) MOD ? <> 0",
                 {dao::Variant(recordset.ID), dao::Variant(static_cast<long long>(interval))});
    recordset.TimeInterval = interval;
    if (count) *count = before - CountRecordsetEpochs(project, recordset.ID);
    return true;
}

bool CutRecordset(TXNV_Database& project, TQVX_Recordset& recordset, gnss::models::GpsTime begin, gnss::models::GpsTime end,
                  int* count) {
    // The range may only shrink, and begin may equal end. Epochs exactly on either bound are kept.
    if (begin > end || begin < recordset.GPSTimeBeg || end > recordset.GPSTimeEnd) return false;
    const int before = count ? CountRecordsetEpochs(project, recordset.ID) : 0;
    DeleteEpochs(project, "RecID = ? AND (GPSTime < ? OR GPSTime > ?)",
                 {dao::Variant(recordset.ID), dao::Variant(dao::Currency{begin}), dao::Variant(dao::Currency{end})});
    recordset.GPSTimeBeg = begin;
    recordset.GPSTimeEnd = end;
    recordset.Write();
    if (count) *count = before - CountRecordsetEpochs(project, recordset.ID);
    return true;
}

}  // namespace qvx
