/*
 * Moves one file between the computer and a receiver over a socket, in numbered blocks of fixed
 * size. RunGetFile and RunPutFile check the job, send the command line and then call GetBlock or
 * PutBlock until it returns false; failures inside travel as exceptions and become the returned
 * code. Both sides carry a CRC on from block to block, so a block counts only in its place after
 * the ones before it. The run methods set the counters, the chain and the open file that the block
 * methods share, so the block methods work only within a run.
 */
#include "receivers/FileTransfer.h"

#include "core/Format.h"
#include "rawfiles/QrlFraming.h"
#include "receivers/QuarnCommands.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace qvx {

namespace fs = std::filesystem;

// Rounds up, so a partly filled block counts: 1000 bytes in blocks of 512 give 1511 / 512 = 2.
int64_t TransferBlockCount(int64_t count, int blockSize) {
    if (blockSize <= 0 || count <= 0) return 0;
    return (count + blockSize - 1) / blockSize;
}

// The layout is kind, a 16-bit field with its low byte first, blockSize data bytes, the CRC with
// its low byte first, and 0x03. For kind 2 the field is the block number, for kind 4 the count of
// real data bytes. Short data is padded with zeros, which the CRC covers too. The chain is
// advanced in place, so build each block once and resend the same bytes.
std::vector<uint8_t> MakeTransferBlock(uint8_t kind, int16_t numberOrCount, const uint8_t* data, int dataCount, int blockSize,
                                       uint16_t& chain) {
    std::vector<uint8_t> b(static_cast<size_t>(blockSize) + 6, 0);
    b[0] = kind;
    b[1] = static_cast<uint8_t>(numberOrCount & 0xFF);
    b[2] = static_cast<uint8_t>((numberOrCount >> 8) & 0xFF);
    if (dataCount > 0) std::memcpy(b.data() + 3, data, static_cast<size_t>(std::min(dataCount, blockSize)));
    chain = Crc16Update(chain, b.data(), blockSize + 3);
    b[static_cast<size_t>(blockSize) + 3] = static_cast<uint8_t>(chain & 0xFF);
    b[static_cast<size_t>(blockSize) + 4] = static_cast<uint8_t>(chain >> 8);
    b[static_cast<size_t>(blockSize) + 5] = 0x03;
    return b;
}

// A name with a folder part differs from its own last component and gives an empty result, as does
// one that IsSafeReceiverFileName refuses.
std::string SafeLocalFileName(const std::string& receiverName) {
    const std::string base = fs::path(receiverName).filename().string();
    return base == receiverName && IsSafeReceiverFileName(base) ? base : std::string();
}

TQZR_FileTransfer::TQZR_FileTransfer(TcpSocket& socket, TransferJob job, const std::atomic<bool>& cancel,
                                     const std::atomic<bool>& terminate)
    : socket_(socket), job_(std::move(job)), cancel_(cancel), terminate_(terminate) {}

void TQZR_FileTransfer::Send(uint8_t byte) {
    if (!socket_.SendAll(&byte, 1, job_.TimeoutMs)) throw ExpFileDownloadError(kTransferTimeout, "GetBlock timeout");
}

void TQZR_FileTransfer::Post(uint32_t message, int64_t value) {
    if (OnNotify) OnNotify(message, job_.OperationId, value);
}

void TQZR_FileTransfer::Fail(const std::exception& e) {
    lastMessage_ = e.what();
    if (PoolLog) PoolLog(lastMessage_);
    if (ErrorLog) ErrorLog(lastMessage_);
}

// Continues a partial local file: with 600 of 1000 bytes present it asks for the data from offset
// 600 and appends. A local file of the full size ends the run at once without using the socket,
// and a larger one is an error and stays untouched.
int TQZR_FileTransfer::RunGetFile() {
    int code = kTransferFailed;
    blocks_ = TransferBlockCount(job_.FileSize, job_.BlockSize);
    try {
        if (PoolLog) PoolLog(FormatText("TQZR_QZRV_Buffer.RunGetFile %s %d", job_.FileName, blocks_));
        // The last block gives its byte count in a signed 16-bit field, which sets the limit of
        // 32767.
        if (job_.BlockSize <= 0 || job_.BlockSize > 32767 || job_.Attempts < 1)
            throw ExpFileDownloadError(kTransferFailed, "Bad transfer parameters");
        // The name is checked before the local file is touched.
        (void)QuarnGetCommand(job_.FileName, job_.BlockSize, job_.Attempts, job_.Offset);
        std::error_code ec;
        const int64_t local = fs::exists(job_.LocalPath, ec) ? static_cast<int64_t>(fs::file_size(job_.LocalPath, ec)) : 0;
        bool append = false;
        if (fs::exists(job_.LocalPath, ec)) {
            if (PoolLog) PoolLog(FormatText("TQZR_QZRV_Buffer.RunGetFile %s file exists", job_.FileName));
            if (local == job_.FileSize) {
                lastMessage_ = "All is OK";
                // This return passes by the common end of the method, so it posts the end message
                // itself.
                Post(kMsgDownloadEnded, kTransferOk);
                return kTransferOk;
            }
            if (local > job_.FileSize) throw ExpFileDownloadError(kTransferLocalLarger, "File already exists");
            if (local > 0) {
                job_.Offset = local;
                append = true;
            }
        }
        file_ = std::fopen(job_.LocalPath.c_str(), append ? "ab" : "wb");
        if (!file_) throw ExpFileDownloadError(kTransferFailed, "Can't create " + job_.LocalPath.string());
        written_ = job_.Offset;
        const std::string line = QuarnGetCommand(job_.FileName, job_.BlockSize, job_.Attempts, job_.Offset) + "\r\n";
        if (!socket_.SendText(line, job_.TimeoutMs)) throw ExpFileDownloadError(kTransferTimeout, "GetBlock timeout");
        if (PoolLog) PoolLog(FormatText("TQZR_QZRV_Buffer SendLn %s", line.substr(0, line.size() - 2)));
        // The first GetBlock sends this NAK to start the flow, even when Attempts is 1, because
        // first_ is set.
        reply_ = kNak;
        first_ = true;
        done_ = 0;
        chain_ = 0;
        block_.assign(static_cast<size_t>(job_.BlockSize) + 6, 0);
        while (GetBlock()) {
        }
        code = kTransferOk;
        lastMessage_ = "All is OK";
    } catch (const ExpFileDownloadError& e) {
        code = e.Code;
        Fail(e);
    } catch (const std::exception& e) {
        code = kTransferFailed;
        Fail(e);
    }
    // Only a stop from this side is announced to the receiver. The result of the send is ignored
    // because the run is over either way.
    if (code == kTransferStopped) {
        const uint8_t stop = '!';
        socket_.SendAll(&stop, 1, 1000);
    }
    // The file is closed before the end is posted, so whoever gets the message can open it
    // complete.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    Post(kMsgDownloadEnded, code);
    return code;
}

// Reads one whole block, asks for it again when it is bad, and appends its data to the file.
// Returns true while more blocks follow and false after the last.
bool TQZR_FileTransfer::GetBlock() {
    const int bs = job_.BlockSize;
    const size_t whole = static_cast<size_t>(bs) + 6;
    // One budget serves all attempts at this block, and only idle waits use it up: 3000 ms allow
    // 300 empty polls of 10 ms.
    int budget = job_.TimeoutMs;
    for (int attempt = 1; attempt <= job_.Attempts; ++attempt) {
        // Each reply answers the block before it. With a single attempt only the very first reply
        // is sent and the blocks then come unasked.
        if (job_.Attempts > 1 || first_) Send(reply_);
        first_ = false;
        size_t have = 0;
        while (have < whole) {
            if (terminate_ || cancel_) throw ExpFileDownloadError(kTransferStopped, "Thread terminated");
            const int ready = socket_.Readable(10);
            if (ready < 0) throw ExpFileDownloadError(kTransferFailed, "Socket error");
            if (ready == 0) {
                budget -= 10;
                if (budget <= 0) throw ExpFileDownloadError(kTransferTimeout, "GetBlock timeout");
                continue;
            }
            const int n = socket_.Recv(block_.data() + have, static_cast<int>(whole - have));
            if (n <= 0) {
                if (PoolLog && have > 0) PoolLog("GetBlock Buffer: " + std::string(block_.begin(), block_.begin() + have));
                throw ExpFileDownloadError(kTransferFailed, n == 0 ? "Connection closed" : "Socket error");
            }
            have += static_cast<size_t>(n);
        }
        if (block_[0] == '#') throw ExpFileDownloadError(kTransferCancelledByReceiver, "Reciever canceled operation");
        // The CRC starts from the last accepted block. chain_ is left alone until this block is
        // accepted, so a repeat is checked from the same start.
        const uint16_t crc = Crc16Update(chain_, block_.data(), bs + 3);
        const uint16_t sent = static_cast<uint16_t>(block_[bs + 3] | block_[bs + 4] << 8);
        // With 1000 bytes in blocks of 512, the first block is kind 2 with field 0 and the second
        // is kind 4 with field 488.
        const int16_t field = static_cast<int16_t>(block_[1] | block_[2] << 8);
        // A last block's count beyond bs would make the copy read past the block.
        const bool good = crc == sent && ((block_[0] == 2 && field == done_) || (block_[0] == 4 && field > 0 && field <= bs));
        if (!good) {
            reply_ = kNak;
            if (attempt == job_.Attempts) throw ExpFileDownloadError(kTransferRetriesExceeded, "Retry count exceed");
            continue;
        }
        chain_ = crc;
        const size_t count = block_[0] == 4 ? static_cast<size_t>(field) : static_cast<size_t>(bs);
        // Flushing each accepted block keeps the size on disk true, and a later run takes its
        // offset from that size.
        if (std::fwrite(block_.data() + 3, 1, count, file_) != count || std::fflush(file_) != 0)
            throw ExpFileDownloadError(kTransferFailed, "Can't write " + job_.LocalPath.string());
        written_ += static_cast<int64_t>(count);
        ++done_;
        const int percent = blocks_ > 0 ? static_cast<int>(done_ * 100 / blocks_) : 100;
        // Posting only on a changed percentage spares the listener a message for every block. The
        // value posted is the number of bytes, cut to its low 32 bits, not the percentage.
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            Post(kMsgDownloadProgress, written_ & 0xFFFFFFFF);
        }
        reply_ = kAck;
        return block_[0] == 2;
    }
    // Reached only with Attempts below 1, which RunGetFile refuses; otherwise the last attempt
    // returns or throws.
    return false;
}

int TQZR_FileTransfer::RunPutFile() {
    int code = kTransferFailed;
    try {
        if (job_.BlockSize <= 0 || job_.BlockSize > 32767) throw ExpFileDownloadError(kTransferFailed, "Bad transfer parameters");
        const std::string line = QuarnPutCommand(job_.FileName, job_.BlockSize, job_.Offset) + "\r\n";
        file_ = std::fopen(job_.LocalPath.c_str(), "rb");
        if (!file_) throw ExpFileDownloadError(kTransferFailed, "Can't open " + job_.LocalPath.string());
        std::error_code ec;
        const int64_t size = static_cast<int64_t>(fs::file_size(job_.LocalPath, ec));
        if (job_.Offset < 0 || job_.Offset > size || std::fseek(file_, static_cast<long>(job_.Offset), SEEK_SET) != 0)
            throw ExpFileDownloadError(kTransferFailed, "Bad offset");
        // At least one block is sent even when nothing is left to send: an empty rest goes as a
        // kind 4 block with count 0. This also keeps the percentage in PutBlock from dividing by
        // zero.
        blocks_ = std::max<int64_t>(1, TransferBlockCount(size - job_.Offset, job_.BlockSize));
        if (PoolLog) PoolLog(FormatText("TQZR_QZRV_Buffer.RunPutFile %s %d", job_.FileName, blocks_));
        // PutBlock adds one before it builds a block, so the first number is 0.
        number_ = -1;
        if (!socket_.SendText(line, job_.TimeoutMs)) throw ExpFileDownloadError(kTransferTimeout, "GetBlock timeout");
        first_ = true;
        lastSent_ = false;
        chain_ = 0;
        written_ = job_.Offset;
        while (PutBlock()) {
        }
        code = kTransferOk;
        lastMessage_ = "All is OK";
    } catch (const ExpFileDownloadError& e) {
        code = e.Code;
        Fail(e);
    } catch (const std::exception& e) {
        code = kTransferFailed;
        Fail(e);
    }
    if (file_) std::fclose(file_);
    file_ = nullptr;
    Post(kMsgUploadEnded, code);
    return code;
}

// Waits for the receiver's control byte and answers with the next block or the previous one again.
// Returns false when the exchange is over.
bool TQZR_FileTransfer::PutBlock() {
    const int bs = job_.BlockSize;
    int budget = job_.TimeoutMs;
    uint8_t control = 0;
    for (;;) {
        if (terminate_) throw ExpFileDownloadError(kTransferStopped, "Thread terminated");
        const int ready = socket_.Readable(10);
        if (ready < 0) throw ExpFileDownloadError(kTransferFailed, "Socket error");
        if (ready == 0) {
            budget -= 10;
            if (budget <= 0) throw ExpFileDownloadError(kTransferTimeout, "GetBlock timeout");
            continue;
        }
        const int n = socket_.Recv(&control, 1);
        if (n <= 0) throw ExpFileDownloadError(kTransferFailed, n == 0 ? "Connection closed" : "Socket error");
        // Other bytes, such as line ends after the command, are read and dropped without using the
        // budget.
        if (control == kNak || control == kAck || (control >= 0x21 && control <= 0x2F)) break;
        if (control == 'E') {
            std::string text = "E";
            char more[255];
            // The error text follows at once; what came within a moment is kept.
            while (text.size() < 256 && socket_.Readable(100) == 1) {
                const int m = socket_.Recv(more, static_cast<int>(256 - text.size()));
                if (m <= 0) break;
                text.append(more, static_cast<size_t>(m));
            }
            throw ExpFileDownloadError(kTransferFailed, text);
        }
    }
    // After the last block an ACK ends the upload. A NAK must resend that block, so first_ is
    // cleared to keep the NAK from being taken as the opening one.
    if (lastSent_) {
        if (control == kAck) return false;
        first_ = false;
    }
    if (control >= 0x21 && control <= 0x2F) return false;
    // The opening NAK means start, while a later one skips this part and sends block_ again
    // unchanged, leaving chain_ and the file position where they were.
    if (control == kAck || (control == kNak && first_)) {
        ++number_;
        std::vector<uint8_t> data(static_cast<size_t>(bs), 0);
        const size_t got = std::fread(data.data(), 1, data.size(), file_);
        const bool last = number_ == blocks_ - 1;
        block_ = MakeTransferBlock(last ? 4 : 2, last ? static_cast<int16_t>(got) : number_, data.data(), static_cast<int>(got),
                                   bs, chain_);
        if (last) lastSent_ = true;
        written_ += static_cast<int64_t>(got);
        first_ = false;
    }
    if (!socket_.SendAll(block_.data(), block_.size(), std::max(budget, 10)))
        throw ExpFileDownloadError(kTransferTimeout, "GetBlock timeout");
    // Numbers start at 0, so with two blocks the percentages are 50 and 100. A resend leaves the
    // percentage unchanged and posts nothing.
    const int percent = static_cast<int>((number_ + 1) * 100 / blocks_);
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        Post(kMsgUploadProgress, written_);
    }
    return true;
}

}  // namespace qvx
