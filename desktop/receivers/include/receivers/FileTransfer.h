// Block-wise copying of a receiver's log file over its command connection:
// blocks of bs data bytes with kind, number (or the valid count of the last
// block), a CRC-16 chained from block to block, acknowledgements, a number
// of attempts a block, and resumption of a download from the local size.
#pragma once

#include "core/ProgramMessages.h"
#include "receivers/SourceTable.h"
#include "receivers/Socket.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

class ExpThreadCriticalError : public ExpNTRIPError {
public:
    using ExpNTRIPError::ExpNTRIPError;
};
class ExpThreadNonCriticalError : public ExpNTRIPError {
public:
    using ExpNTRIPError::ExpNTRIPError;
};
// A failed transfer with its result code.
class ExpFileDownloadError : public ExpThreadNonCriticalError {
public:
    ExpFileDownloadError(int code, const std::string& message) : ExpThreadNonCriticalError(message), Code(code) {}
    int Code;
};

// Result codes of a transfer.
enum TransferResult : int {
    kTransferOk = 0,
    kTransferTimeout = 1,
    kTransferStopped = 2,
    kTransferCancelledByReceiver = 3,
    kTransferRetriesExceeded = 4,
    kTransferLocalLarger = 5,
    kTransferFailed = 6,
};

inline constexpr uint8_t kNak = 0x15, kAck = 0x06;

struct TransferJob {
    std::string FileName;  // on the receiver
    std::filesystem::path LocalPath;
    uint32_t OperationId = 0;
    int BlockSize = 512;
    int64_t Offset = 0;
    int Attempts = 3;
    int64_t FileSize = 0;  // of the receiver's file, for a download
    int TimeoutMs = 10000;
};

// Blocks of a transfer of count bytes: the count over bs, rounded up.
int64_t TransferBlockCount(int64_t count, int blockSize);
// A block of bs + 6 bytes; chain is the CRC of the previous block and
// becomes this block's CRC.
std::vector<uint8_t> MakeTransferBlock(uint8_t kind, int16_t numberOrCount, const uint8_t* data, int dataCount, int blockSize,
                                       uint16_t& chain);

// A local file name for a receiver's file: its base name only, and only
// when it is a safe receiver file name; empty otherwise.
std::string SafeLocalFileName(const std::string& receiverName);

class TQZR_FileTransfer {
public:
    using Notify = std::function<void(uint32_t message, uint32_t operationId, int64_t value)>;
    using Log = std::function<void(const std::string& line)>;

    TQZR_FileTransfer(TcpSocket& socket, TransferJob job, const std::atomic<bool>& cancel, const std::atomic<bool>& terminate);

    Notify OnNotify;
    Log PoolLog, ErrorLog;

    // Both end with their end message and return the result code; no
    // exception leaves them.
    int RunGetFile();
    int RunPutFile();

    const TransferJob& Job() const { return job_; }
    std::string LastMessage() const { return lastMessage_; }

private:
    bool GetBlock();
    bool PutBlock();
    void Send(uint8_t byte);
    void Post(uint32_t message, int64_t value);
    void Fail(const std::exception& e);

    TcpSocket& socket_;
    TransferJob job_;
    const std::atomic<bool>& cancel_;
    const std::atomic<bool>& terminate_;
    std::FILE* file_ = nullptr;
    int64_t blocks_ = 0, done_ = 0, written_ = 0;
    int lastPercent_ = -1;
    uint8_t reply_ = kNak;
    bool first_ = true, lastSent_ = false;
    uint16_t chain_ = 0;
    int16_t number_ = -1;
    std::vector<uint8_t> block_;
    std::string lastMessage_;
};

}  // namespace qvx
