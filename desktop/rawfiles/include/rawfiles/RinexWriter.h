// RINEX 2 observation files (versions 2.00 to 2.12) of one record set: one
// list of observation types for all systems, five fields a line, twelve
// satellites an epoch line, "WAVELENGTH FACT L1/2" 1 1.
//
// Accuracy: what the project holds, to the format's three decimals; convbin
// reads the exported file's epochs and rnx2rtkp gives the same positions as
// on the original pair (RinexWriterTest).
#pragma once

#include "rawfiles/RinexFiles.h"

#include <array>
#include <string>
#include <vector>

namespace qvx {

class TQVX_RinexWriter : public TQVX_RinexObservations {
public:
    TQVX_RinexWriter(TXNV_Database* database, TXNV_Database* paramDatabase);

    std::string FormatEventLine(gnss::models::GpsTime t, int flag, int count, double fraction) const override;
    // The single list of observation codes (indexes 1..42) after PrepareObsTypes.
    const std::vector<int>& ObsTypes() const { return codes_; }

protected:
    void PrepareObsTypes() override;
    void WriteObsTypes() override;
    void WriteWavelengthFactors() override;
    void WriteSatelliteCounts() override;
    void WriteEpochLine() override;
    void WriteObsLines() override;
    void CollectPhaseShifts() override;
    const std::vector<int>& ColumnCodes(int) const override { return codes_; }
    int ColumnItem(int system, int code) const override { return items_.at(static_cast<size_t>(system)).at(static_cast<size_t>(code)); }

private:
    // The writer's own copy of the code-to-item table: the C/A rules change it.
    std::array<std::array<int, 43>, 9> items_{};
    std::vector<int> codes_;
};

}  // namespace qvx
