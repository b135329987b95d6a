// The receivers' native log as a stream of self-delimiting messages: a
// two-character identifier, the body length as three upper-case hex digits
// and the body with its checksum trailer. This unit owns the identifier
// table, the checksum kinds, the CRC-16 of the receiver download link, and
// the read window that cuts a log file into checked messages, resyncing byte
// by byte over garbage and bad checksums.
#pragma once

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "gnss/GpsTime.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

constexpr int kQrlIdCount = 237;      // index 237 stands for an unknown identifier
constexpr int kQrlUnknownId = 237;

// Ends a reading pass quietly (UI text 159 "Nothing terrible").
QVX_DECLARE_EXCEPTION(ExpReaderEndProcess, ExceptionQVX);
// The log names a second receiver; ends reading quietly.
QVX_DECLARE_EXCEPTION(ExcpQRLDupReceiver, ExceptionQVX);
// An epoch message did not fit the satellite list.
QVX_DECLARE_EXCEPTION(ExcpQRLReaderBadMessageSize, ExceptionQVX);
// A navigation message names no known satellite.
QVX_DECLARE_EXCEPTION(ExcpQRLBadEphemData, ExceptionQVX);

// The identifier of an index 0..236 ("" otherwise).
std::string_view QrlIdText(int index);
// 0..236, or 237 for a text that is no identifier.
int IdIndex(std::string_view text);
// 0 none, 1 8-bit checksum byte, 2 two unchecked bytes, 3 checksum as two hex characters.
int ChecksumKind(int index);
// Size of the trailer of a checksum kind.
inline int ChecksumTrailerSize(int kind) { return kind == 0 ? 0 : kind == 1 ? 1 : 2; }
uint8_t Checksum8(const uint8_t* bytes, size_t n);
std::array<char, 2> ChecksumHex(const uint8_t* bytes, size_t n);
// Both identifier characters in '0'..'~', not both digits, then three
// characters of "0123456789ABCDEF". p must hold at least 5 bytes.
bool IsMessageStart(const uint8_t* p);

// One whole message: identifier, length, body, the trailer of the
// identifier's checksum kind (zero bytes for kind 2) and CR LF.
std::string FrameQrlMessage(int index, std::string_view body);

// CRC-16, polynomial 0x1021, most significant bit first; the caller gives
// the initial value and there is no final exclusive-or.
uint16_t Crc16Update(uint16_t crc, const uint8_t* bytes, int n);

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
    GpsTime CurrentTime = 0;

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
