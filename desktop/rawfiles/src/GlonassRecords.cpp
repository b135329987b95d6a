#include "rawfiles/GlonassRecords.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {
constexpr const char* kTable = "PhaseOffsets";
}

void SaveGlonassBiases(TXNV_Database& database, int32_t fileId, const std::array<double, 4>& biases) {
    if (fileId <= 0 || !database.TableExists(kTable)) return;
    database.ExecuteBound("DELETE FROM [PhaseOffsets] WHERE FileID = ? AND SatNum = 0", {fileId});
    for (int i = 0; i < 4; ++i)
        if (std::isfinite(biases[static_cast<size_t>(i)]))
            database.ExecuteBound("INSERT INTO [PhaseOffsets] (FileID, SatNum, Band, GpsTimeBeg, Cycles) VALUES (?, 0, ?, 0, ?)",
                                  {fileId, i + 1, biases[static_cast<size_t>(i)]});
}

std::array<double, 4> LoadGlonassBiases(TXNV_Database& database, int32_t fileId) {
    std::array<double, 4> out;
    out.fill(std::numeric_limits<double>::quiet_NaN());
    if (fileId <= 0 || !database.TableExists(kTable)) return out;
    auto rs = database.OpenRecordsetBound(
        "SELECT Band, Cycles FROM [PhaseOffsets] WHERE FileID = ? AND SatNum = 0 ORDER BY GpsTimeBeg DESC", {fileId});
    for (; !rs->Eof(); rs->MoveNext()) {
        const int band = rs->GetInteger("Band");
        if (band >= 1 && band <= 4) out[static_cast<size_t>(band - 1)] = rs->GetDouble("Cycles");
    }
    return out;
}

}  // namespace qvx

namespace qvx {

void SaveGlonassChannels(TXNV_Database& database, int32_t fileId, const std::map<gnss::models::SatNumber, int>& channels) {
    if (fileId <= 0 || !database.TableExists("PhaseOffsets")) return;
    database.ExecuteBound("DELETE FROM [PhaseOffsets] WHERE FileID = ? AND SatNum > 0 AND Band = 0", {fileId});
    for (const auto& [sat, k] : channels)
        if (sat > 0 && k >= -7 && k <= 24)
            database.ExecuteBound("INSERT INTO [PhaseOffsets] (FileID, SatNum, Band, GpsTimeBeg, Cycles) VALUES (?, ?, 0, 0, ?)",
                                  {fileId, int{sat}, double(k)});
}

std::map<gnss::models::SatNumber, int> LoadGlonassChannels(TXNV_Database& database, int32_t fileId) {
    std::map<gnss::models::SatNumber, int> out;
    if (fileId <= 0 || !database.TableExists("PhaseOffsets")) return out;
    auto rs = database.OpenRecordsetBound(
        "SELECT SatNum, Cycles FROM [PhaseOffsets] WHERE FileID = ? AND SatNum > 0 AND Band = 0 "
        "ORDER BY GpsTimeBeg DESC",
        {fileId});
    for (; !rs->Eof(); rs->MoveNext()) {
        const int sat = rs->GetInteger("SatNum");
        if (sat > 0 && sat < 256)
            out[static_cast<gnss::models::SatNumber>(sat)] = static_cast<int>(std::lround(rs->GetDouble("Cycles")));
    }
    return out;
}

}  // namespace qvx
