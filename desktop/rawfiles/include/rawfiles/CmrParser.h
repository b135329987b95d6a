// CMR and CMR+ correction streams as receivers record them into their logs:
// GPS and GLONASS code and carrier of the reference station (metres, code
// to 1/8 of a wavelength, carrier to 1/256 cycle) assembled into epochs,
// and the CMR+ pages that carry the station position and name.
#pragma once

#include "rawfiles/RtcmParser.h"

#include <array>
#include <vector>

namespace qvx {

class TQVX_CRCCMR : public TQVX_CRC {
public:
    // bytes from STX; count = 4 + data length; the checksum byte follows.
    bool Check(const uint8_t* bytes, int count) const override;
    static uint8_t Sum(const uint8_t* bytes, int count);
};

class TQVX_CMR_Parser : public TQVX_RTC_Parser {
public:
    TQVX_CMR_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch,
                    const RFileInfo& info, GpsTime startTime);

    bool FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) override;
    // Writes the epoch in hand, then closes the open file.
    void Finish(std::vector<int32_t>& fileIds) override;

    int StationId() const { return stationId_; }

protected:
    void ApplyReceiverInfo() override {}
    void DecodeMessage(const uint8_t* payload, int length) override;
    void ApplyAntennaDescriptor() override {}
    void ApplyStationPosition() override {}

private:
    void DecodeCmr(const uint8_t* data, int length);
    void DecodeCmrPlus(const uint8_t* data, int length);
    void ReadPlusRecords();
    double Wavelength(SatNumber sat, int system, int item) const;

    int stationId_ = 0, messageType_ = 0, satCount_ = 0;
    int system_ = 1;
    int filled_ = 0;
    // CMR+ page assembly.
    int plusStation_ = 0, plusPages_ = -1, plusReceived_ = 0, plusTotal_ = 0;
    std::array<uint8_t, 7 * 256> plus_{};
};

}  // namespace qvx
