// RINEX 3 observation files (versions 3.00 to 3.05) of one record set: one
// list of observation codes a system in the order band by band (code,
// phase, Doppler, signal-to-noise), one line a satellite.
//
// Accuracy: what the project holds, to the format's three decimals; convbin
// reads every epoch of the export (RinexWriterTest, RtcmExportTest).
#pragma once

#include "rawfiles/RinexFiles.h"

#include <array>
#include <string>
#include <vector>

namespace qvx {

// The RINEX 3 code (index 43..kRinexObsCodeCount) written for a slot item 1..24 of a
// system in a version code 5..10; 0 for none. The inverse of the reader's table.
int Rinex3CodeForItem(int versionCode, int system, int item);
// Slot items in the order of a system's list: band by band, code, phase, Doppler, signal-to-noise.
extern const int kRinex3ListOrder[24];

class TQVX_Rinex3Writer : public TQVX_RinexObservations {
public:
    TQVX_Rinex3Writer(TXNV_Database* database, TXNV_Database* paramDatabase);

    std::string FormatEventLine(gnss::models::GpsTime t, int flag, int count, double fraction) const override;
    // The codes (indexes) written for a system after PrepareObsTypes.
    const std::vector<int>& ObsTypes(int system) const { return lists_.at(static_cast<size_t>(system)); }

protected:
    void PrepareObsTypes() override;
    void WriteObsTypes() override;
    void WriteSatelliteCounts() override;
    void WriteEpochLine() override;
    void WriteObsLines() override;
    void CollectPhaseShifts() override;
    const std::vector<int>& ColumnCodes(int system) const override { return lists_.at(static_cast<size_t>(system)); }
    int ColumnItem(int system, int code) const override {
        return items_.at(static_cast<size_t>(system)).at(static_cast<size_t>(code));
    }

private:
    std::array<std::vector<int>, 9> lists_;
    // The writer's own copies: code → item and item → code by system.
    std::array<std::array<int, gnss::models::kRinexObsCodeCount + 1>, 9> items_{};
    std::array<std::array<int, 25>, 9> codes_{};
};

}  // namespace qvx
