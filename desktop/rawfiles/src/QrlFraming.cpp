#include "rawfiles/QrlFraming.h"

#include "core/Format.h"
#include "core/ResStrings.h"

#include <algorithm>
#include <cstring>

namespace qvx {

TQVX_QRL_BaseReader::TQVX_QRL_BaseReader(const std::string& fileName, TXNV_Database* database)
    : TQVX_BinaryFileReader(fileName, database), window_(kWindowSize) {}

void TQVX_QRL_BaseReader::Init() {
    TQVX_BinaryFileReader::Init();
    LogHandlerErrors = true;
    ComputePositions = true;
    LogUnknownIds = true;
    InterruptOnError = false;
    DuplicateMark = false;
    ResetWindow();
}

void TQVX_QRL_BaseReader::StartPass() {
    Seek(0, 0);
    ResetWindow();
    ClearEpochStore();
    FillWindow();
}

void TQVX_QRL_BaseReader::ResetWindow() {
    pos_ = -1;
    saved_ = -1;
    end_ = 0;
    filled_ = false;
}

void TQVX_QRL_BaseReader::RefillFrom(int offset, int count) {
    while (count > 0 && IsOpen() && !Eof()) {
        const size_t n = ReadBlock(window_.data() + offset, static_cast<size_t>(count));
        if (n == 0) break;
        offset += static_cast<int>(n);
        count -= static_cast<int>(n);
        end_ = offset;
    }
}

void TQVX_QRL_BaseReader::FillWindow() {
    end_ = 0;
    RefillFrom(0, kWindowSize);
    pos_ = 0;
    filled_ = true;
}

bool TQVX_QRL_BaseReader::SlideWindow() {
    if (pos_ <= kSlideThreshold) return false;
    std::memmove(window_.data(), window_.data() + (kWindowSize - kKeep), kKeep);
    pos_ = std::max(0, pos_ - kSlideStep);
    saved_ = saved_ - kSlideStep < 0 ? -1 : saved_ - kSlideStep;
    bodyStart_ = std::max(0, bodyStart_ - kSlideStep);
    end_ = std::max(0, end_ - kSlideStep);
    RefillFrom(end_, kWindowSize - end_);
    return true;
}

void TQVX_QRL_BaseReader::Advance(int count) {
    if (count > kKeep - pos_ - 1) SlideWindow();
    pos_ += count;
}

void TQVX_QRL_BaseReader::ReadBlockAt(void* dest, int count) {
    // A block that ends exactly at the end of the data is whole: the last
    // message of a file is read even when nothing follows it.
    if (count < 0 || pos_ < 0 || pos_ + count > end_) throw ExceptionQVX(GetStr(61));
    std::memcpy(dest, window_.data() + pos_, static_cast<size_t>(count));
    Advance(count);
}

void TQVX_QRL_BaseReader::RestorePosition() {
    if (saved_ < 0) throw ExceptionQVX(GetStr(68));
    pos_ = saved_;
    saved_ = -1;
}

std::span<const uint8_t> TQVX_QRL_BaseReader::Stored(int index) const {
    if (!HasStored(index)) return {};
    return store_[static_cast<size_t>(index)];
}

void TQVX_QRL_BaseReader::ClearEpochStore() {
    stored_.reset();
    DuplicateMark = false;
}

void TQVX_QRL_BaseReader::LogTagLine(std::string_view text) {
    Log(FormatText("%f: %s on tag %d %s", static_cast<double>(CurrentTime) / gnss::models::kTicksPerSecond, std::string(text),
                   index_, std::string(id_, 2)));
}

void TQVX_QRL_BaseReader::AcceptMessage() {
    if (index_ < kQrlIdCount) {
        const auto i = static_cast<size_t>(index_);
        if (stored_[i] && duplicateSet_[i]) {
            DuplicateMark = true;
            DuplicateId = index_;
        }
        // A copy, so that an epoch whose messages span a window move keeps them all.
        store_[i].assign(window_.begin() + bodyStart_, window_.begin() + bodyStart_ + length_);
        stored_[i] = true;
    }
    Advance(length_);
}

bool TQVX_QRL_BaseReader::ReadMessage() {
    if (!filled_ || pos_ >= end_) return false;
    SavePosition();
    try {
        if (end_ - pos_ < 5 || !IsMessageStart(window_.data() + pos_)) {
            Advance(1);
            return true;
        }
        if (!QuietPass) ++MessageStarts;
        ReadBlockAt(id_, 2);
        index_ = IdIndex(std::string_view(id_, 2));
        if (index_ == kQrlUnknownId && !QuietPass) {
            ++UnknownIds;
            if (LogUnknownIds) {
                if (UnknownIds < 100)
                    LogTagLine(GetStr(84) + std::string(id_, 2));
                else if (UnknownIds == 100)
                    LogTagLine(GetStr(497) + " " + std::string(id_, 2));
            }
        }
        char len[3];
        ReadBlockAt(len, 3);
        length_ = QrlBodyLength(window_.data() + saved_);
        bodyStart_ = pos_;
        if (bodyStart_ + length_ > end_) throw ExceptionQVX(GetStr(61));
        const bool good = QrlChecksumGood(window_.data() + saved_, index_, length_);
        if (good) {
            AcceptMessage();
        } else {
            if (!QuietPass) {
                ++ChecksumErrors;
                if (ChecksumErrors < 100) LogTagLine("Bad CRC");
            }
            RestorePosition();
            Advance(1);
            // The switch makes a lost message end the reading instead.
            if (InterruptOnError) throw ExceptionQVX(GetStr(52));
        }
    } catch (const ExpReaderEndProcess&) {
        return false;
    } catch (const ExcCancelledByUser&) {
        throw;
    } catch (const std::exception& e) {
        if (InterruptOnError) throw;
        if (LogHandlerErrors) LogTagLine(e.what());
        if (dynamic_cast<const ExcpQRLDupReceiver*>(&e)) return false;
        if (saved_ >= 0) RestorePosition();
        Advance(1);
    }
    return true;
}

}  // namespace qvx
