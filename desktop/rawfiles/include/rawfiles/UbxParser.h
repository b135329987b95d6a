// u-blox receiver logs in the UBX binary protocol into the project: the
// epochs and ephemerides of gnss/files' UBX reader (UbxStream.h: the
// messages read, limits and what is passed over) in the slots' layout
// that reader gives (SlotSatellites) mapped into the project's slots, each
// band under the best-ranked RINEX 3 signal met, and its
// ephemerides stored. A log has no station position: the epochs are
// written as the receiver observed them, each with its own computed position.
#pragma once

#include "gnss/files/UbxStream.h"
#include "rawfiles/RtcmParser.h"

#include <cstdint>
#include <string_view>

namespace qvx {

class TQVX_UBX_Parser : public TQVX_RTC_Parser {
public:
    TQVX_UBX_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch, const RFileInfo& info,
                    gnss::models::GpsTime startTime);

    bool FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) override;
    // Writes the epoch in hand, then closes the open file.
    void Finish(std::vector<int32_t>& fileIds) override;

protected:
    void ApplyReceiverInfo() override {}
    // Frames reach the reader whole: the base's buffer cuts them.
    void ApplyAntennaDescriptor() override {}
    void ApplyStationPosition() override {}

private:
    void TakeEpoch(const ubx::Epoch& epoch);
    void WriteEpoch();
    void PutSatellite(const ubx::SlotSatellite& s);

    ubx::UbxStreamReader reader_;
};

}  // namespace qvx
