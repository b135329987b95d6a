/*
 * Imports the data streams embedded in a receiver file's ">>" messages, told apart by their source
 * byte. While the navigation handlers are set, a sample is gathered for each source;
 * SetEpochHandlers then judges the samples, drops unrecognised sources and prepares a parser or a
 * meteo object for the rest. From then on FeedSource passes on the data, and FinishImport closes
 * the sources and collects the ids of the files they made. The sampling must come before the
 * detection, which has nothing else to go by.
 */
#include "rawfiles/EmbeddedSources.h"

#include "gnss/EphemerisStore.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace qvx {

namespace {
// Upper limit, in bytes, of what is kept of a source to detect its kind.
constexpr int kSampleSize = 8191;

// The data of a `>>` body: without the source byte and the two checksum
// characters. A body too short to hold any is refused.
bool SourceData(const uint8_t* b, int n, const uint8_t*& data, int& count) {
    if (n < 3) return false;
    data = b + 1;
    // A body of 10 bytes yields 7 data bytes starting at b + 1; one of 3 bytes is accepted with a
    // count of 0.
    count = n - 3;
    return true;
}
}  // namespace

TQVX_QRL_Wrapper::TQVX_QRL_Wrapper(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_DatabasedObject(database, paramDatabase) {}

TQVX_QRL_Wrapper::~TQVX_QRL_Wrapper() = default;

// Keeps the start of the stream up to the limit: with 8000 bytes held and 300 arriving, 191 are
// taken and the sample is full.
void TQVX_QRL_Wrapper::AddSample(const uint8_t* data, int count) {
    if (full_) return;
    const int room = kSampleSize - static_cast<int>(sample_.size());
    sample_.insert(sample_.end(), data, data + std::min(room, count));
    if (static_cast<int>(sample_.size()) >= kSampleSize) full_ = true;
}

// To be called once, after sampling, since it frees the sample. Text markers are tried first, then
// RTCM, then CMR, and the first match decides.
int TQVX_QRL_Wrapper::DetectKind() {
    const std::string_view text(reinterpret_cast<const char*>(sample_.data()), sample_.size());
    if (text.find("$WIXDR") != std::string_view::npos || text.find("$PASHS") != std::string_view::npos) {
        kind_ = kMeteo;
    } else {
        int pos = 0, length = 0;
        // The parsers only search for a frame here: decode is false, so they get no header,
        // ephemerides or epoch.
        TQVX_RTCM_Parser rtcm(1, nullptr, nullptr, nullptr, RFileInfo{}, 0);
        if (rtcm.FindFrame(sample_.data(), static_cast<int>(sample_.size()), pos, false, length)) {
            kind_ = kRtcm3;
        } else {
            // The RTCM search takes pos by reference and may have moved it; the CMR search has to
            // start at the first byte again.
            pos = 0;
            TQVX_CMR_Parser cmr(1, nullptr, nullptr, nullptr, RFileInfo{}, 0);
            kind_ = cmr.FindFrame(sample_.data(), static_cast<int>(sample_.size()), pos, false, length) ? kCmr : kUnknown;
        }
    }
    sample_.clear();
    sample_.shrink_to_fit();
    return kind_;
}

// Any kind other than meteo and RTCM gets the CMR parser, so sources of unknown kind must be
// dropped before this call.
void TQVX_QRL_Wrapper::Prepare(TQVX_CustomEpoch* logEpoch, const RFileInfo& info, gnss::models::GpsTime first,
                               gnss::models::GpsTime last) {
    if (kind_ == kMeteo) {
        meteo_ = std::make_unique<TQVX_Meteo>(Database);
        meteo_->Init();
        return;
    }
    epoch_ = std::make_unique<TQVX_Epoch>(Database, ParamDatabase, true);
    epoch_->Init();
    epoch_->ApplySettings(PositionSettings{});
    epoch_->Ephemerides()->Load(first, last);
    epoch_->PrepareForWrite();
    epoch_->ApplyPhaseBias = true;
    header_ = std::make_unique<TQVX_FileHeader>(Database, ParamDatabase);
    header_->Init();
    // The parser gets plain pointers to the epoch and header owned by this wrapper, so both must
    // exist first and outlive its use.
    if (kind_ == kRtcm3)
        parser_ = std::make_unique<TQVX_RTCM_Parser>(2, header_.get(), nullptr, epoch_.get(), info, first);
    else
        parser_ = std::make_unique<TQVX_CMR_Parser>(2, header_.get(), nullptr, epoch_.get(), info, first);
    // Lets the CMR parser look up GLONASS channels in the receiver's own epoch, as its messages
    // are decoded without ephemerides passed in.
    parser_->ReferenceEpoch = logEpoch;
}

void TQVX_QRL_Wrapper::Feed(const uint8_t* data, int count, gnss::models::GpsTime t) {
    if (parser_) {
        // A time of 0 means none is known yet; the parser then keeps the start time it has.
        if (t != 0) parser_->SetStartTime(t);
        // The data goes in by pieces no larger than the parser's free space, so a body may exceed
        // what its buffer can take at once.
        for (int at = 0; at < count;) {
            const int n = std::min(count - at, parser_->FreeSpace());
            parser_->AddData(data + at, n);
            at += n;
        }
    } else if (meteo_) {
        // Sentences may be split between bodies. Bytes after the last line end stay in pending_:
        // "A\r\nB" parses "A" and keeps "B" for the next call.
        pending_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(count));
        size_t start = 0;
        for (size_t eol; (eol = pending_.find("\r\n", start)) != std::string::npos; start = eol + 2) {
            try {
                meteo_->ParseSentence(std::string_view(pending_).substr(start, eol - start), t);
                // Once set it stays set; Finish saves a meteo header only if some sentence led to
                // a MeteoID.
                meteoSamples_ = meteoSamples_ || meteo_->MeteoID != 0;
            } catch (const std::exception&) {
                // A sentence that does not parse is skipped.
            }
        }
        pending_.erase(0, start);
    }
}

std::vector<int32_t> TQVX_QRL_Wrapper::Finish(int32_t firstFileId, const std::string& siteName) {
    std::vector<int32_t> ids;
    if (parser_) {
        parser_->Finish(ids);
        // Follows the parser's Finish, which can still write the epoch in hand.
        if (epoch_) epoch_->EndWrite();
    } else if (meteo_ && meteoSamples_) {
        meteo_->MarkerName = siteName;
        meteo_->MarkerNumber = "-Unknown-";
        // Meteo data is attached to the import's first file, so it adds no id to the result.
        meteo_->FileID = firstFileId;
        meteo_->SaveHeader();
    }
    return ids;
}

TQVX_QRL_AutoRTC_Reader::~TQVX_QRL_AutoRTC_Reader() = default;

void TQVX_QRL_AutoRTC_Reader::SetNavigationHandlers() {
    TQVX_QRL_Reader::SetNavigationHandlers();
    SetImmediate(">>", static_cast<Immediate>(&TQVX_QRL_AutoRTC_Reader::CollectSourceSample));
}

void TQVX_QRL_AutoRTC_Reader::CollectSourceSample(const uint8_t* b, int n) {
    const uint8_t* data;
    int count;
    if (!SourceData(b, n, data, count)) return;
    // The first body of a source creates its wrapper and notes the source byte in sources_, which
    // keeps the order of appearance.
    auto& w = wrappers_[b[0]];
    if (!w) {
        w = std::make_unique<TQVX_QRL_Wrapper>(Database, ParamDatabase);
        sources_.push_back(b[0]);
    }
    w->AddSample(data, count);
}

void TQVX_QRL_AutoRTC_Reader::SetEpochHandlers() {
    TQVX_QRL_Reader::SetEpochHandlers();
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) {
        auto& w = wrappers_[static_cast<size_t>(*it)];
        if (w->DetectKind() == TQVX_QRL_Wrapper::kUnknown) {
            // Only the wrapper goes here; the source's entry is erased after the loop, so that the
            // iterators stay valid.
            w.reset();
            continue;
        }
        w->Prepare(LogEpoch(), info_, firstTime_, lastTime_);
    }
    sources_.erase(
        std::remove_if(sources_.begin(), sources_.end(), [this](int id) { return !wrappers_[static_cast<size_t>(id)]; }),
        sources_.end());
    if (!sources_.empty()) SetImmediate(">>", static_cast<Immediate>(&TQVX_QRL_AutoRTC_Reader::FeedSource));
}

void TQVX_QRL_AutoRTC_Reader::FeedSource(const uint8_t* b, int n) {
    const uint8_t* data;
    int count;
    if (!SourceData(b, n, data, count)) return;
    // Dropped sources have no wrapper, and their bodies are ignored.
    if (auto& w = wrappers_[b[0]]) w->Feed(data, count, CurrentTime);
}

void TQVX_QRL_AutoRTC_Reader::FinishImport() {
    TQVX_QRL_Reader::FinishImport();
    // The file name without folder and last extension names the site: "logs/base.A12.qrl" gives
    // "base.A12".
    const std::string site = std::filesystem::path(info_.FileName).stem().string();
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) {
        auto& w = wrappers_[static_cast<size_t>(*it)];
        // Every source gets the import's first file id, which must exist by now.
        for (int32_t id : w->Finish(fileIds_[0], site)) AddFileId(id);
        w.reset();
    }
    sources_.clear();
}

}  // namespace qvx
