// Downloads and uploads against a receiver played by the test on loopback:
// blocks with the chained CRC-16, resumption from the local size, refused
// blocks, the attempts rule, the receiver's error text and unsafe names.
#include "receivers/FileTransfer.h"
#include "receivers/QuarnCommands.h"

#include "rawfiles/QrlFraming.h"

#include <gtest/gtest.h>

#include "mztest/IsolatedFolder.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// A fresh folder of the test's own, removed with it.
struct TempDir : mztest::IsolatedFolder {
    TempDir() : IsolatedFolder("rcvxfer-") {}
};

// The seed is fixed, so equal sizes give equal bytes and a shorter content is the beginning of a
// longer one.
std::vector<uint8_t> Content(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 g(7);
    for (auto& b : v) b = static_cast<uint8_t>(g());
    return v;
}

// An existing file is cut to the new length, which is how the resume test turns a complete file
// into half of one.
void WriteFile(const fs::path& p, const uint8_t* data, size_t n) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Gives the exit code of the command, or -1 if it did not end normally. For cmp -s, 0 means that
// the files are identical.
int Shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A connected pair over 127.0.0.1: the program's end and the receiver's.
struct Link {
    // Connecting before Accept works in one thread, because the system completes the connection
    // while it waits in the listener's queue.
    TcpListener listener;
    TcpSocket program, receiver;
    Link() {
        listener.Listen("127.0.0.1", 0);
        program = TcpSocket::Connect("127.0.0.1", std::to_string(listener.Port()), 2000);
        receiver = listener.Accept(2000);
    }
};

struct FakeOptions {
    // The default -1 matches no block. Use 1 or more for a bad one: the chain of block 0 is 0 as
    // well, so a CRC started from 0 would be right there.
    int badChainBlock = -1;  // this block's CRC starts from 0 instead of the chain
    bool badAlways = false;  // ... on every attempt
};

// Serves "get" from file content: parses the command, then blocks from the offset.
struct DownloadServer {
    std::string command;
    int naks = 0, acks = 0;
    // Each round waits for a byte from the program if one is due, then sends one block. That byte
    // is counted, but apart from "!" it does not choose what is sent: the server repeats a block
    // only because it knows that it spoiled it. The counters may be read once the thread is
    // joined.
    void Serve(TcpSocket& s, const std::vector<uint8_t>& file, FakeOptions opt) {
        try {
            command = s.ReadLine(5000);
        } catch (const ExpNTRIPError&) {
            return;  // the program sent nothing and closed
        }
        std::smatch m;
        // The groups are name, block size, attempts and offset. From
        // "get,log0312a.jps:{10,512,,,3},5000" the server takes blocks of 512, 3 attempts and a
        // start at byte 5000.
        static const std::regex re(R"(get,([^:]+):\{10,(\d+),,,(\d+)\},(\d+)\r\n)");
        if (!std::regex_match(command, m, re)) return;
        const int bs = std::stoi(m[2]), attempts = std::stoi(m[3]);
        const size_t offset = std::stoul(m[4]);
        // The chain starts from 0 for a resumed download too: it covers the blocks of this
        // transfer, not the bytes the program already has.
        uint16_t chain = 0;
        int number = 0;
        size_t at = offset;
        bool wantByte = true;
        int badSent = 0;
        for (;;) {
            if (wantByte) {
                uint8_t c = 0;
                if (s.Readable(5000) != 1 || s.Recv(&c, 1) != 1) return;
                if (c == kNak) ++naks;
                if (c == kAck) ++acks;
                if (c == '!') return;
            }
            // The first request is waited for in any case. With a single attempt there are no
            // answers after it and the blocks follow one another, so waiting again would stall
            // until the time-out.
            wantByte = attempts > 1;
            // The offset must not exceed the file size, as the unsigned difference would wrap.
            // Resuming 10000 bytes at 5000 gives nine blocks of 512 and a last one of 392.
            const size_t n = std::min(file.size() - at, static_cast<size_t>(bs));
            // A file that is an exact multiple of the block size ends with a full last block and
            // no empty one after it: 1536 bytes make three blocks.
            const bool last = at + n >= file.size();
            uint16_t crc = chain;
            const bool corrupt = number == opt.badChainBlock && (opt.badAlways || badSent == 0);
            if (corrupt) crc = 0, ++badSent;
            // Type 2 carries the block number in its field, type 4, the last block, its count of
            // data bytes. The call also moves crc on over this block, which makes it the next
            // chain value.
            auto block = MakeTransferBlock(last ? 4 : 2, last ? static_cast<int16_t>(n) : static_cast<int16_t>(number),
                                           file.data() + at, static_cast<int>(n), bs, crc);
            if (!s.SendAll(block.data(), block.size(), 5000)) return;
            // Leaving here without touching chain, at and number is what makes the next round send
            // the same block, this time with the right chain unless badAlways is set.
            if (corrupt) {
                if (attempts == 1) return;
                continue;  // the program answers NAK, the block comes again
            }
            chain = crc;
            at += n;
            ++number;
            // Ends without waiting for an answer, since the program does not acknowledge the last
            // block.
            if (last) return;
        }
    }
};

// Runs the server in a thread and the transfer in the caller's. The messages are kept in the order
// they come, without their middle argument.
int Download(Link& link, const TransferJob& job, const std::vector<uint8_t>& file, FakeOptions opt, DownloadServer& server,
             std::vector<std::pair<uint32_t, int64_t>>* messages = nullptr) {
    std::thread t([&] { server.Serve(link.receiver, file, opt); });
    std::atomic<bool> cancel{false}, terminate{false};
    TQZR_FileTransfer x(link.program, job, cancel, terminate);
    x.OnNotify = [&](uint32_t msg, uint32_t, int64_t v) {
        if (messages) messages->push_back({msg, v});
    };
    const int code = x.RunGetFile();
    // Wakes a server still waiting for a command, as when the local file is complete and nothing
    // was sent. Without it the join would last until the server's time-out.
    link.program.Shutdown();
    t.join();
    return code;
}

}  // namespace

TEST(FileTransfer, BlockCountRoundsUp) {
    // The count over bs rounded up: no empty last block for an odd multiple of bs.
    const int64_t cases[][3] = {{10000, 512, 20}, {512, 512, 1}, {1536, 512, 3}, {1, 512, 1}, {0, 512, 0}};
    for (const auto& c : cases) EXPECT_EQ(TransferBlockCount(c[0], static_cast<int>(c[1])), c[2]) << c[0];
    // The CRC-16 of the blocks: polynomial 0x1021 from 0, check value of "123456789" is 0x31C3.
    EXPECT_EQ(Crc16Update(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0x31C3);
}

TEST(FileTransfer, DownloadIsByteIdenticalAndResumes) {
    TempDir dir;
    const auto file = Content(10000);
    const fs::path original = dir.Path() / "original.jps";
    WriteFile(original, file.data(), file.size());
    // The same job and local file serve all the blocks below, so each one starts from what the one
    // before left on disk.
    TransferJob job;
    job.FileName = "log0312a.jps";
    job.LocalPath = dir.Path() / "log0312a.jps";
    job.BlockSize = 512;
    job.Attempts = 3;
    job.FileSize = 10000;
    job.OperationId = 77;
    {
        Link link;
        DownloadServer server;
        std::vector<std::pair<uint32_t, int64_t>> messages;
        EXPECT_EQ(Download(link, job, file, {}, server, &messages), kTransferOk);
        EXPECT_EQ(server.command, "get,log0312a.jps:{10,512,,,3},0\r\n");
        // 10000 bytes in blocks of 512 are 20 blocks: one NAK asks for the first, and 19 ACKs each
        // bring the next.
        EXPECT_EQ(server.acks, 19);  // the last block is not acknowledged
        EXPECT_EQ(Shell("cmp -s '" + original.string() + "' '" + job.LocalPath.string() + "'"), 0);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), (std::pair<uint32_t, int64_t>{kMsgDownloadEnded, kTransferOk}));
        // Progress must reach the full size before the end is reported, and nothing may follow the
        // end.
        EXPECT_EQ(messages[messages.size() - 2], (std::pair<uint32_t, int64_t>{kMsgDownloadProgress, 10000}));
    }
    // Half of it left locally: the command carries the local size as offset.
    WriteFile(job.LocalPath, file.data(), 5000);
    {
        Link link;
        DownloadServer server;
        EXPECT_EQ(Download(link, job, file, {}, server), kTransferOk);
        // 5000 is no multiple of 512, so the offset counts bytes and need not fall on a block
        // boundary.
        EXPECT_EQ(server.command, "get,log0312a.jps:{10,512,,,3},5000\r\n");
        EXPECT_EQ(Shell("cmp -s '" + original.string() + "' '" + job.LocalPath.string() + "'"), 0);
    }
    // Complete already: nothing is asked of the receiver.
    {
        Link link;
        DownloadServer server;
        EXPECT_EQ(Download(link, job, file, {}, server), kTransferOk);
        EXPECT_EQ(server.command, "");
    }
    // A local file larger than the receiver's.
    {
        Link link;
        DownloadServer server;
        TransferJob smaller = job;
        smaller.FileSize = 9000;
        EXPECT_EQ(Download(link, smaller, file, {}, server), kTransferLocalLarger);
        // The larger local file is left as it was, not cut to the 9000 bytes of the receiver.
        EXPECT_EQ(fs::file_size(job.LocalPath), 10000u);
    }
}

TEST(FileTransfer, RefusedBlocks) {
    TempDir dir;
    const auto file = Content(3000);
    TransferJob job;
    job.FileName = "a.jps";
    job.LocalPath = dir.Path() / "a.jps";
    job.BlockSize = 512;
    job.FileSize = 3000;
    job.TimeoutMs = 2000;
    // A block chained from 0 is answered with NAK and accepted when it comes right.
    {
        job.Attempts = 3;
        Link link;
        DownloadServer server;
        EXPECT_EQ(Download(link, job, file, {.badChainBlock = 2}, server), kTransferOk);
        EXPECT_EQ(server.naks, 2);  // the first request and the refusal
        EXPECT_EQ(ReadFile(job.LocalPath), file);
    }
    // A complete file left here would end the next download at once, with nothing asked of the
    // receiver.
    fs::remove(job.LocalPath);
    // Always bad: the attempts run out.
    {
        Link link;
        DownloadServer server;
        EXPECT_EQ(Download(link, job, file, {.badChainBlock = 1, .badAlways = true}, server), kTransferRetriesExceeded);
        EXPECT_EQ(fs::file_size(job.LocalPath), 512u);  // never longer than what was accepted
    }
    // The 512 bytes left over would make the next download resume, and the server's block numbers
    // would then stand for other parts of the file.
    fs::remove(job.LocalPath);
    // One attempt: only the first NAK is sent, a bad block ends the download with 4.
    {
        job.Attempts = 1;
        Link link;
        DownloadServer server;
        EXPECT_EQ(Download(link, job, file, {.badChainBlock = 3}, server), kTransferRetriesExceeded);
        EXPECT_EQ(server.naks, 1);
        EXPECT_EQ(server.acks, 0);
    }
    // A receiver that says nothing: the time-out.
    {
        // Nobody serves this link, so the short limit just keeps the test quick.
        job.TimeoutMs = 200;
        Link link;
        std::atomic<bool> cancel{false}, terminate{false};
        fs::remove(job.LocalPath);
        TQZR_FileTransfer x(link.program, job, cancel, terminate);
        EXPECT_EQ(x.RunGetFile(), kTransferTimeout);
        EXPECT_EQ(x.LastMessage(), "GetBlock timeout");
    }
    // Cancelled by the program: code 2 and "!" to the receiver.
    {
        Link link;
        // Set before the start, so the transfer meets the cancel at its first check and no
        // receiver thread is needed.
        std::atomic<bool> cancel{true}, terminate{false};
        TQZR_FileTransfer x(link.program, job, cancel, terminate);
        EXPECT_EQ(x.RunGetFile(), kTransferStopped);
        std::string got;
        // The text collected may hold other bytes before the "!", so it is searched and not
        // compared.
        link.receiver.WaitFor("!", 1000, got);
        EXPECT_NE(got.find('!'), std::string::npos);
    }
}

TEST(FileTransfer, ReceiverCancelAndLastBlockCountOutOfRange) {
    TempDir dir;
    TransferJob job;
    job.FileName = "a.jps";
    job.LocalPath = dir.Path() / "a.jps";
    job.BlockSize = 16;
    job.FileSize = 100;
    job.Attempts = 1;
    for (int kind : {0, 1}) {
        Link link;
        std::thread t([&] {
            link.receiver.ReadLine(2000);
            uint8_t c;
            link.receiver.Readable(2000);
            link.receiver.Recv(&c, 1);
            uint16_t chain = 0;
            // A block is 6 bytes longer than its data, so 22 characters "#" fill a whole block of
            // 16. In the other reply the CRC is right, which leaves the count of 17 as the one
            // reason to refuse it.
            uint8_t data[16] = {};
            // kind 0: the receiver cancels; kind 1: a last block claiming 17 bytes of 16.
            auto b = kind == 0 ? std::vector<uint8_t>(22, '#') : MakeTransferBlock(4, 17, data, 16, 16, chain);
            link.receiver.SendAll(b.data(), b.size(), 1000);
        });
        std::atomic<bool> cancel{false}, terminate{false};
        TQZR_FileTransfer x(link.program, job, cancel, terminate);
        EXPECT_EQ(x.RunGetFile(), kind == 0 ? kTransferCancelledByReceiver : kTransferRetriesExceeded);
        t.join();
        // The file exists but is empty: no byte of a refused block gets into it. The second round
        // therefore starts from offset 0 too.
        EXPECT_EQ(fs::file_size(job.LocalPath), 0u);
    }
}

TEST(FileTransfer, UploadAndTheReceiversErrorText) {
    TempDir dir;
    const auto file = Content(1300);
    const fs::path local = dir.Path() / "up.jps";
    WriteFile(local, file.data(), file.size());
    TransferJob job;
    job.FileName = "up.jps";
    job.LocalPath = local;
    job.BlockSize = 512;
    job.OperationId = 5;
    {
        Link link;
        std::string command;
        std::vector<uint8_t> received;
        int resent = 0;
        std::thread t([&] {
            command = link.receiver.ReadLine(2000);
            uint16_t chain = 0;
            int expect = 0;
            bool nakDone = false;
            // The answer sent at the top of each round. The first NAK is the request to begin,
            // later ones ask for a repeat.
            uint8_t c = kNak;
            for (;;) {
                link.receiver.SendAll(&c, 1, 1000);
                // 518 bytes are 1 for the type, 2 for the field, 512 of data, 2 for the CRC and
                // the closing 0x03. The last block has the same length, its data filled up.
                std::vector<uint8_t> b(518);
                size_t have = 0;
                // TCP may hand a block over in pieces, so reading goes on until it is whole, the
                // link closes or nothing comes for 2 seconds.
                while (have < b.size() && link.receiver.Readable(2000) == 1) {
                    const int n = link.receiver.Recv(b.data() + have, static_cast<int>(b.size() - have));
                    if (n <= 0) break;
                    have += static_cast<size_t>(n);
                }
                if (have < b.size()) return;
                // The CRC covers type, field and data, 515 bytes, and continues from the last
                // accepted block. A repeated block must match the same chain, so chain moves on
                // only after the refusal step below.
                const uint16_t crc = Crc16Update(chain, b.data(), 515);
                ASSERT_EQ(crc, b[515] | b[516] << 8);
                ASSERT_EQ(b[517], 0x03);
                // One NAK after the first block: the same block comes again.
                if (expect == 1 && !nakDone) {
                    nakDone = true;
                    c = kNak;
                    ++resent;
                    continue;
                }
                const int field = static_cast<int16_t>(b[1] | b[2] << 8);
                if (b[0] == 2) {
                    EXPECT_EQ(field, expect);
                    received.insert(received.end(), b.begin() + 3, b.begin() + 515);
                } else {
                    EXPECT_EQ(b[0], 4);
                    // Only the counted bytes are kept: 1300 is 512 + 512 + 276, so the last field
                    // is 276 and the filling is dropped.
                    received.insert(received.end(), b.begin() + 3, b.begin() + 3 + field);
                }
                chain = crc;
                ++expect;
                c = kAck;
                if (b[0] == 4) {
                    // Returning skips the send at the top of the loop, so the last ACK is sent
                    // here. An upload's last block is acknowledged, unlike a download's.
                    link.receiver.SendAll(&c, 1, 1000);
                    return;
                }
            }
        });
        std::atomic<bool> cancel{false}, terminate{false};
        TQZR_FileTransfer x(link.program, job, cancel, terminate);
        EXPECT_EQ(x.RunPutFile(), kTransferOk);
        // The thread writes command, received and resent, so they are read only after it has
        // ended.
        t.join();
        EXPECT_EQ(command, "put,/log/up.jps:{10,512},0\r\n");
        EXPECT_EQ(received, file);
        EXPECT_EQ(resent, 1);
    }
    // "E" and a text: code 6 and the text in the error log.
    {
        Link link;
        std::thread t([&] {
            link.receiver.ReadLine(2000);
            const std::string reply = std::string(1, static_cast<char>(kNak));
            link.receiver.SendText(reply);
            // The block is taken whole first, so that the error text comes as the answer to it.
            std::vector<uint8_t> b(518);
            size_t have = 0;
            while (have < b.size() && link.receiver.Readable(2000) == 1) {
                const int n = link.receiver.Recv(b.data() + have, static_cast<int>(b.size() - have));
                if (n <= 0) break;
                have += static_cast<size_t>(n);
            }
            link.receiver.SendText("Eno space left");
        });
        std::atomic<bool> cancel{false}, terminate{false};
        TQZR_FileTransfer x(link.program, job, cancel, terminate);
        std::string errorLog;
        // Lines are appended, so the comparison below also fails if anything besides the
        // receiver's text is logged.
        x.ErrorLog = [&](const std::string& line) { errorLog += line; };
        EXPECT_EQ(x.RunPutFile(), kTransferFailed);
        t.join();
        EXPECT_EQ(errorLog, "Eno space left");
    }
}

TEST(FileTransfer, UnsafeNamesAreRefusedBeforeAnythingHappens) {
    TempDir dir;
    Link link;
    TransferJob job;
    job.FileName = "../x";
    // The local path is an ordinary one, so the refusal can only come from FileName.
    job.LocalPath = dir.Path() / "x";
    job.FileSize = 10;
    std::atomic<bool> cancel{false}, terminate{false};
    TQZR_FileTransfer x(link.program, job, cancel, terminate);
    EXPECT_EQ(x.RunGetFile(), kTransferFailed);
    EXPECT_EQ(x.LastMessage(), "Bad receiver file name: ../x");
    EXPECT_FALSE(fs::exists(job.LocalPath));
    EXPECT_EQ(link.receiver.Readable(50), 0);  // nothing was sent
    EXPECT_EQ(SafeLocalFileName("../x"), "");
    // An empty result means refused: the path is not shortened to its last part, "passwd".
    EXPECT_EQ(SafeLocalFileName("/etc/passwd"), "");
    EXPECT_EQ(SafeLocalFileName("log0312a.jps"), "log0312a.jps");
}
