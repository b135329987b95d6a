// CMR and CMR+ correction streams into the project: the observations,
// reference position and station name of gnss/files' CMR reader
// (CmrStream.h: the messages read, limits and what is passed over) made
// the reference station's epochs (metres, the whole light milliseconds of
// the code resolved from an approximate range, GLONASS channels from the
// reference epoch or the ephemerides) and its file's position and name.
#pragma once

#include "gnss/files/CmrStream.h"
#include "rawfiles/RtcmParser.h"

#include <vector>

namespace qvx {

class TQVX_CMR_Parser : public TQVX_RTC_Parser {
public:
    TQVX_CMR_Parser(int state, TQVX_FileHeader* header, TQVX_Ephem* ephem, TQVX_CustomEpoch* epoch, const RFileInfo& info,
                    gnss::models::GpsTime startTime);

    bool FindFrame(const uint8_t* buffer, int fill, int& pos, bool decode, int& length) override;
    // Writes the epoch in hand, then closes the open file.
    void Finish(std::vector<int32_t>& fileIds) override;

    int StationId() const { return reader_.StationId(); }

protected:
    void ApplyReceiverInfo() override {}
    // Frames reach the reader whole: the base's buffer cuts them.
    void ApplyAntennaDescriptor() override {}
    void ApplyStationPosition() override {}

private:
    void TakeObservations(const cmr::Observations& o);
    void TakeReferencePosition(const cmr::ReferencePosition& p);
    double Wavelength(gnss::models::SatNumber sat, int system, int item) const;

    cmr::CmrStreamReader reader_;
    int system_ = 1;
    int filled_ = 0;
};

}  // namespace qvx
