// The native log message syntax: identifier table, checksum kinds, the read
// step with its resynchronisation, the limits of its log lines and the read
// window moving over a long file. Logs are built by the test encoder from
// the message syntax (no outside reader of these logs exists).
#include "rawfiles/QrlFraming.h"
#include "mztest/TestFolder.h"

#include "QrlTestEncoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

struct Seen {
    std::string id, body;
};

class RecordingReader : public TQVX_QRL_BaseReader {
public:
    using TQVX_QRL_BaseReader::TQVX_QRL_BaseReader;
    void AcceptMessage() override {
        const auto b = Body();
        if (MessageIndex() != kQrlUnknownId) messages.push_back({std::string(MessageId(), 2), std::string(b.begin(), b.end())});
        TQVX_QRL_BaseReader::AcceptMessage();
    }
    std::vector<Seen> messages;
};

struct LogFile {
    fs::path dir;
    std::string path;
    explicit LogFile(const std::string& bytes) {
        dir = mztest::MakeTempFolder("qrltest-").string();
        path = (dir / "a.qrl").string();
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ~LogFile() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

struct Outcome {
    std::vector<std::string> ids;
    std::vector<std::string> log;
    int64_t starts, unknown, crc;
};

Outcome Read(const std::string& bytes) {
    LogFile f(bytes);
    RecordingReader r(f.path);
    Outcome run;
    r.Init();
    r.SetLogSink([&](const std::string& line) { run.log.push_back(line); });
    r.Open(f.path);
    r.StartPass();
    while (r.ReadMessage()) {
    }
    for (const auto& m : r.messages) run.ids.push_back(m.id);
    run.starts = r.MessageStarts;
    run.unknown = r.UnknownIds;
    run.crc = r.ChecksumErrors;
    return run;
}

using Ids = std::vector<std::string>;

}  // namespace

TEST(QrlIdentifiers, TableAndLookup) {
    std::set<int> entries;
    for (int i = 0; i < kQrlIdCount; ++i) {
        const std::string_view id = QrlIdText(i);
        ASSERT_EQ(id.size(), 2u);
        EXPECT_EQ(IdIndex(id), i) << id;
        const int e = static_cast<unsigned char>(id[0]) * 79 + static_cast<unsigned char>(id[1]) - 3840;
        EXPECT_GE(e, 52);
        EXPECT_LE(e, 6240);
        entries.insert(e);
    }
    EXPECT_EQ(entries.size(), 237u);
    struct Case {
        const char* id;
        int index, kind;
    } cases[] = {
        {"QR", 0, 0},   {"MF", 1, 3},   {"~~", 2, 1},   {"RE", 181, 0}, {"ER", 182, 0}, {"rE", 177, 2}, {"rM", 178, 2},
        {"rT", 180, 2}, {"SM", 194, 2}, {">>", 189, 3}, {"PM", 190, 3}, {"DL", 198, 3}, {"AB", 216, 3}, {"AN", 217, 1},
        {"GE", 149, 1}, {"||", 197, 1}, {"mu", 236, 1}, {"qr", 237, 1}, {"0d", 105, 1}, {"Q", 237, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IdIndex(c.id), c.index) << c.id;
        EXPECT_EQ(ChecksumKind(c.index), c.kind) << c.id;
    }
}

TEST(QrlIdentifiers, ChecksumsAndMessageStarts) {
    // By hand from the rule: 0x41 rotated in, rotated once more: 0x05.
    const uint8_t a[] = {0x41};
    EXPECT_EQ(Checksum8(a, 1), 0x05);
    EXPECT_EQ(Checksum8(a, 0), 0x00);
    const uint8_t ab[] = {0x41, 0x42};  // (0x05 ^ 0x42) rotated: 0x47 → 0x1D
    EXPECT_EQ(Checksum8(ab, 2), 0x1D);
    EXPECT_EQ(std::string(ChecksumHex(ab, 2).data(), 2), "1D");
    struct Case {
        const char* text;
        bool start;
    } cases[] = {
        {"GE07B", true},
        {"rM0FF", true},
        {"~~000", true},
        {"0d001", true},   // a digit and a letter
        {"12005", false},  // two digits
        {"GE07b", false},
        {"GE 7B", false},
        {"G/07B", false},
        {"\x7f"
         "E07B",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsMessageStart(reinterpret_cast<const uint8_t*>(c.text)), c.start) << c.text;
}

// The writer's framing against the test encoder, one identifier of each checksum kind.
TEST(QrlIdentifiers, WriterFramingOfEachKind) {
    const std::string body = "rcv/id=\"7\"";
    for (const char* id : {"QR", "SI", "PM"}) EXPECT_EQ(FrameQrlMessage(IdIndex(id), body), QrlMessage(id, body)) << id;
    // The unchecked trailer of kind 2 is written as two zero bytes.
    EXPECT_EQ(FrameQrlMessage(IdIndex("rM"), body), "rM00C" + body + std::string(2, '\0') + "\r\n");
}

TEST(QrlFraming, ReadStepResynchronises) {
    const std::string rd = QrlMessage("RD", "\x01\x02\x03"), si = QrlMessage("SI", "\x05"),
                      eq = QrlMessage("~~", std::string(4, '\0'));
    std::string badCrc = QrlMessage("SI", "\x06");
    badCrc[badCrc.size() - 3] ^= 0x20;
    std::string lowerHex = QrlMessage("PM", "rcv/id=\"1\"");
    for (size_t i = lowerHex.size() - 4; i < lowerHex.size() - 2; ++i) lowerHex[i] = static_cast<char>(std::tolower(lowerHex[i]));
    const std::string rm = QrlMessage("rM", "abcdefgh");  // its trailer is never checked
    const std::string noTrailer = rd.substr(0, rd.size() - 2);
    struct Case {
        const char* what;
        std::string bytes;
        Ids ids;
        int64_t crc;
    } cases[] = {
        {"plain", rd + si + eq, {"RD", "SI", "~~"}, 0},
        {"garbage first", "xx12005zzGE0" + rd + si, {"RD", "SI"}, 0},
        {"partial message first", rd.substr(3) + si, {"SI"}, 0},
        {"one bad checksum", rd + badCrc + si, {"RD", "SI"}, 1},
        {"lower-case hex trailer", lowerHex + si, {"SI"}, 1},
        {"unchecked trailer", rm + si, {"rM", "SI"}, 0},
        // The last message is read when nothing follows it.
        {"last message at the end", si + noTrailer, {"SI", "RD"}, 0},
        {"cut last message", si + rd.substr(0, 7), {"SI"}, 0},
        {"unknown identifier skipped by its length", QrlMessage("zz", "RD001") + si, {"SI"}, 0},
    };
    for (const auto& c : cases) {
        const Outcome r = Read(c.bytes);
        EXPECT_EQ(r.ids, c.ids) << c.what;
        EXPECT_EQ(r.crc, c.crc) << c.what;
    }
    const Outcome bad = Read(rd + badCrc + si);
    ASSERT_EQ(bad.log.size(), 1u);
    // The epoch time (Format's %f: two decimals), the text, the identifier index and text.
    EXPECT_NE(bad.log[0].find("0.00: Bad CRC on tag 34 SI"), std::string::npos) << bad.log[0];
}

TEST(QrlFraming, UnknownIdentifierAndChecksumLogLimits) {
    std::string bytes;
    for (int i = 0; i < 105; ++i) bytes += QrlMessage("zz", "x");
    std::string bad = QrlMessage("SI", "\x06");
    bad[bad.size() - 3] ^= 1;
    for (int i = 0; i < 120; ++i) bytes += bad;
    const Outcome r = Read(bytes);
    EXPECT_EQ(r.unknown, 105);
    EXPECT_EQ(r.crc, 120);
    int unknownLines = 0, tooMany = 0, crcLines = 0;
    for (const auto& l : r.log) {
        unknownLines += l.find("Unknown tag zz") != std::string::npos;
        tooMany += l.find("Too many unknown tags zz") != std::string::npos;
        crcLines += l.find("Bad CRC") != std::string::npos;
    }
    EXPECT_EQ(unknownLines, 99);
    EXPECT_EQ(tooMany, 1);
    EXPECT_EQ(crcLines, 99);
}

// A log several windows long: every message is read whole, also those that
// straddle the old end of the window, and the epoch store keeps a message
// accepted before the window moved.
TEST(QrlFraming, WindowMovesOverALongLog) {
    std::string bytes;
    int count = 0;
    std::string body(1000, 'a');
    while (bytes.size() < 5 * 0x10000 + 12345) {
        body[0] = static_cast<char>('A' + count % 26);
        bytes += QrlMessage(count % 2 ? "RD" : "SI", body);
        ++count;
    }
    bytes += QrlMessage("TO", "last");
    LogFile f(bytes);
    RecordingReader r(f.path);
    r.Init();
    r.Open(f.path);
    r.StartPass();
    bool sawSlide = false;
    int before = 0;
    while (r.ReadMessage()) {
        if (!sawSlide && r.WindowPosition() < before) {
            sawSlide = true;
            // The SI and RD seen just before the move are still in the store.
            EXPECT_TRUE(r.HasStored(IdIndex("SI")));
            EXPECT_TRUE(r.HasStored(IdIndex("RD")));
            EXPECT_EQ(r.Stored(IdIndex("RD")).size(), 1001u);
        }
        before = r.WindowPosition();
    }
    EXPECT_TRUE(sawSlide);
    ASSERT_EQ(static_cast<int>(r.messages.size()), count + 1);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(r.messages[static_cast<size_t>(i)].body.size(), 1001u) << i;
        EXPECT_EQ(r.messages[static_cast<size_t>(i)].body[0], static_cast<char>('A' + i % 26)) << i;
    }
    EXPECT_EQ(r.messages.back().id, "TO");
    EXPECT_EQ(r.ChecksumErrors, 0);
}
