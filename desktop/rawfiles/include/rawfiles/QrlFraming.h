// The receivers' native log read from a file: the read window that cuts a
// log file into checked messages, resyncing byte by byte over garbage and
// bad checksums. The message layout, identifier table, checksums and the
// CRC-16 of the receiver download link are gnss/files' (QrlLog.h).
#pragma once

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "gnss/TimeScales.h"
#include "gnss/files/QrlLog.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// Ends a reading pass quietly (UI text 159 "Nothing terrible").
QVX_DECLARE_EXCEPTION(ExpReaderEndProcess, ExceptionQVX);
// The log names a second receiver; ends reading quietly.
QVX_DECLARE_EXCEPTION(ExcpQRLDupReceiver, ExceptionQVX);
// An epoch message did not fit the satellite list.
QVX_DECLARE_EXCEPTION(ExcpQRLReaderBadMessageSize, ExceptionQVX);
// A navigation message names no known satellite.
QVX_DECLARE_EXCEPTION(ExcpQRLBadEphemData, ExceptionQVX);

// Cuts a native log file into checked messages. Derived readers override
// AcceptMessage to act on a message before it is stored.
class TQVX_QRL_BaseReader : public TQVX_BinaryFileReader {
public:
    static constexpr int kWindowSize = 0x30000;
    static constexpr int kSlideThreshold = 0x18000;
    static constexpr int kSlideStep = 0x10000;
    static constexpr int kKeep = 0x20000;

    explicit TQVX_QRL_BaseReader(const std::string& fileName = {}, TXNV_Database* database = nullptr);

    void Init() override;
    // Rewinds the file and starts a pass with a freshly filled window.
    void StartPass();
    virtual void ResetWindow();
    virtual void FillWindow();
    // Moves the window on when the read position is past its middle; true
    // when it moved. The epoch message store keeps its own copies, so it
    // survives the move.
    virtual bool SlideWindow();
    // One read step; false at the end of the data or when the pass ended.
    virtual bool ReadMessage();
    // A message whose checksum passed: registers it in the epoch store and
    // steps over its body.
    virtual void AcceptMessage();

    void Advance(int count);
    void ReadBlockAt(void* dest, int count);
    void SavePosition() { saved_ = pos_; }
    void RestorePosition();

    // The epoch message store: the last body of each identifier accepted
    // since it was cleared (checksum trailer included).
    bool HasStored(int index) const { return index >= 0 && index < kQrlIdCount && stored_[index]; }
    std::span<const uint8_t> Stored(int index) const;
    void ClearEpochStore();
    void MarkDuplicates(int index) { duplicateSet_.set(static_cast<size_t>(index)); }
    bool DuplicateMark = false;
    int DuplicateId = 0;

    // The message in hand.
    std::span<const uint8_t> Body() const { return {window_.data() + bodyStart_, static_cast<size_t>(length_)}; }
    int MessageIndex() const { return index_; }
    const char* MessageId() const { return id_; }
    int MessageLength() const { return length_; }
    int WindowPosition() const { return pos_; }

    // Counters of the whole import.
    int64_t MessageStarts = 0, UnknownIds = 0, ChecksumErrors = 0;
    void ResetCounters() { MessageStarts = UnknownIds = ChecksumErrors = 0; }
    gnss::models::GpsTime CurrentTime = 0;

    bool LogHandlerErrors = true;
    bool ComputePositions = true;
    bool LogUnknownIds = true;
    bool InterruptOnError = false;
    // A pass over bytes that a later pass reads again neither counts nor
    // logs their damage, so each damaged message is reported once.
    bool QuietPass = false;

    // A line "%f: %s on tag %d %s" with the current epoch time.
    void LogTagLine(std::string_view text);

protected:
    std::vector<uint8_t> window_;
    int pos_ = -1, saved_ = -1, end_ = 0;
    bool filled_ = false;
    char id_[3] = {0, 0, 0};
    int index_ = kQrlUnknownId;
    int length_ = 0;
    int bodyStart_ = 0;

private:
    void RefillFrom(int offset, int count);

    std::array<std::vector<uint8_t>, kQrlIdCount> store_{};
    std::bitset<kQrlIdCount> stored_;
    std::bitset<kQrlIdCount> duplicateSet_;
};

}  // namespace qvx
