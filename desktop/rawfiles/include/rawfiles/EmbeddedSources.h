// The other sources a receiver records inside its native log (`>>`
// chunks, one source id each): RTCM 3 and CMR correction streams become
// files of their own with the reference station's epochs, meteo sentences
// become the log's meteo samples. A source is judged by its first 8191 bytes.
#pragma once

#include "gnss/Meteo.h"
#include "rawfiles/CmrParser.h"
#include "rawfiles/NativeLogReader.h"
#include "rawfiles/RtcmParser.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_QRL_Wrapper : public TQVX_DatabasedObject {
public:
    enum Kind { kUnknown = 0, kMeteo = 1, kRtcm3 = 2, kCmr = 3 };

    TQVX_QRL_Wrapper(TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_QRL_Wrapper() override;

    void AddSample(const uint8_t* data, int count);
    int DetectKind();
    void Prepare(TQVX_CustomEpoch* logEpoch, const RFileInfo& info, gnss::models::GpsTime first, gnss::models::GpsTime last);
    void Feed(const uint8_t* data, int count, gnss::models::GpsTime t);
    // The ids of the files a stream made; meteo is stored under the log's first file.
    std::vector<int32_t> Finish(int32_t firstFileId, const std::string& siteName);

    int Kind() const { return kind_; }

private:
    std::vector<uint8_t> sample_;
    bool full_ = false;
    int kind_ = kUnknown;
    std::unique_ptr<TQVX_Epoch> epoch_;
    std::unique_ptr<TQVX_FileHeader> header_;
    std::unique_ptr<TQVX_RTC_Parser> parser_;
    std::unique_ptr<TQVX_Meteo> meteo_;
    std::string pending_;
    bool meteoSamples_ = false;
};

class TQVX_QRL_AutoRTC_Reader : public TQVX_QRL_Reader {
public:
    using TQVX_QRL_Reader::TQVX_QRL_Reader;
    ~TQVX_QRL_AutoRTC_Reader() override;

protected:
    void SetNavigationHandlers() override;
    void SetEpochHandlers() override;
    void FinishImport() override;

private:
    void CollectSourceSample(const uint8_t* b, int n);
    void FeedSource(const uint8_t* b, int n);

    std::array<std::unique_ptr<TQVX_QRL_Wrapper>, 256> wrappers_{};
    std::vector<int> sources_;
};

}  // namespace qvx
