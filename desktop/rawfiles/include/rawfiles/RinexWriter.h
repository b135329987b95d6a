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

// The slot item each RINEX 2 code (index 1..42) of version code v (1..4)
// carries for a system: Rinex2Item's table with the rules of files without
// the P-code signals (the C/A phase, Doppler and strength as L1, D1 and S1
// with the C/A option or where the file holds none of the P code; the civil
// L2 as L2, D2 and S2 where it holds no P-code L2). `set` is the system's item set of
// the record, `setKnown` false when the header kept none. The writer's
// columns and the export window's list of codes both come from here.
std::array<int, 43> Rinex2ExportItems(int v, int system, gnss::models::ObsSet set, bool setKnown, bool caPhaseDoppler);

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
    int ColumnItem(int system, int code) const override {
        return items_.at(static_cast<size_t>(system)).at(static_cast<size_t>(code));
    }

private:
    // The item a slot's field of a column of `item` takes (see the .cpp).
    int SlotItem(int slot, int system, int item) const;
    // The writer's own copy of the code-to-item table: the C/A rules change it.
    std::array<std::array<int, 43>, 9> items_{};
    std::vector<int> codes_;
};

}  // namespace qvx
