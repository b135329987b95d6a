// What a file holds, told from its content under any name: every kind the
// program reads (and RINEX clock files and text, which it refuses), plain
// and packed by Debian's gzip, compress, bzip2 and zip, whose starts this
// process unpacks byte for byte as the programs do.
#include "rawfiles/FileKinds.h"

#include "mztest/GnssTestFiles.h"
#include "QrlTestEncoder.h"
#include "RinexTestText.h"
#include "mztest/IsolatedFolder.h"
#include "gnss/files/CmrStream.h"
#include "gnss/files/UbxStream.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

int Shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool Have(const std::string& program) { return Shell("command -v " + program + " >/dev/null 2>&1") == 0; }

// A CMR frame of the type with `data` bytes of data (STX, status 0, type,
// length, data, the sum of status to data end, ETX).
std::string CmrFrame(uint8_t type = 0x93, size_t data = 4) {
    std::string f = {0x02, 0x00, static_cast<char>(type), static_cast<char>(data)};
    for (size_t i = 0; i < data; ++i) f.push_back(static_cast<char>(i + 1));
    f.push_back(static_cast<char>(cmr::Sum(reinterpret_cast<const uint8_t*>(f.data()), f.size())));
    f.push_back(0x03);
    return f;
}

// A UBX frame (u-blox protocol: sync 0xB5 0x62, class, id, 16-bit
// little-endian length, payload, Fletcher checksum over class to payload).
std::string UbxFrame(uint8_t cls, uint8_t id, const std::string& payload) {
    std::string f = {static_cast<char>(0xB5),
                     0x62,
                     static_cast<char>(cls),
                     static_cast<char>(id),
                     static_cast<char>(payload.size() & 0xFF),
                     static_cast<char>(payload.size() >> 8)};
    f += payload;
    uint8_t a = 0, b = 0;
    for (size_t i = 2; i < f.size(); ++i) {
        a = static_cast<uint8_t>(a + static_cast<uint8_t>(f[i]));
        b = static_cast<uint8_t>(b + a);
    }
    f.push_back(static_cast<char>(a));
    f.push_back(static_cast<char>(b));
    return f;
}

// A RXM-RAWX epoch of `count` GPS measurements (satellites 1-32, each on
// the signals 1C, 2L, 2S, 5I, 5Q in turn), code and phase valid.
std::string RawxFrame(int count) {
    std::string p(16 + 32 * static_cast<size_t>(count), '\0');
    const auto put = [&](size_t at, const void* v, size_t n) { std::memcpy(p.data() + at, v, n); };
    const double tow = 345600.0;
    const uint16_t week = 2000;
    put(0, &tow, 8);
    put(8, &week, 2);
    p[11] = static_cast<char>(count);
    p[13] = 1;  // version: signal identifiers given
    static const uint8_t sigIds[5] = {0, 3, 4, 6, 7};
    for (int i = 0; i < count; ++i) {
        const size_t m = 16 + 32 * static_cast<size_t>(i);
        const double code = 2.1e7 + i, phase = 1.1e8 + i;
        put(m, &code, 8);
        put(m + 8, &phase, 8);
        p[m + 20] = 0;                                        // GPS
        p[m + 21] = static_cast<char>(1 + i % 32);            // satellite
        p[m + 22] = static_cast<char>(sigIds[(i / 32) % 5]);  // signal
        p[m + 26] = 40;                                       // C/N0
        p[m + 30] = 3;                                        // code and phase valid
    }
    return UbxFrame(0x02, 0x15, p);
}

}  // namespace

TEST(FileKinds, ContentUnderNamesThatSayNothing) {
    struct Case {
        const char* file;  // of the test data, or "" for text
        std::string text;
        GnssFileKind kind;
        double version;
    };
    std::string qrl = qrltest::Header();
    for (uint32_t i = 0; i < 3; ++i) qrl += qrltest::Epoch(36000000 + 1000 * i, {{3, 21000000.25}, {7, 22000000.5}}, true);
    const Case cases[] = {
        {"rinex/07590920.05o", "", GnssFileKind::Observation, 2.10},
        {"rinex/testglo.12o", "", GnssFileKind::Observation, 3.03},
        {"rinex/P43300USA_R_20190012056_17M_15S_MO.crx", "", GnssFileKind::CompactObservation, 3.03},
        {"rinex/07590920.05n", "", GnssFileKind::Navigation, 2.10},
        {"rinex/brdc0910.09g", "", GnssFileKind::Navigation, 2.01},
        {"rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", "", GnssFileKind::Navigation, 3.04},
        {"sp3/igs15904.sp3", "", GnssFileKind::PreciseOrbits, 0},
        {"sp3/minimal.sp3d", "", GnssFileKind::PreciseOrbits, 0},
        {"rtcm3/testglo.rtcm3", "", GnssFileKind::Rtcm3, 0},  // text before its first frame
        {"rtcm3/GMSD7_20121014.rtcm3", "", GnssFileKind::Rtcm3, 0},
        {"ubx/ubx_20080526.ubx", "", GnssFileKind::Ubx, 0},
        {"", qrl, GnssFileKind::NativeLog, 0},
        {"", "garbage" + CmrFrame() + CmrFrame(), GnssFileKind::Cmr, 0},
        {"", "     3.04           C                   G                   RINEX VERSION / TYPE\n", GnssFileKind::Clock, 3.04},
        {"", "     2.11           M                                       RINEX VERSION / TYPE\n", GnssFileKind::Meteo, 2.11},
        {"", "     2.11           X                                       RINEX VERSION / TYPE\n", GnssFileKind::Unknown, 2.11},
        {"", "base on the nail\n", GnssFileKind::Unknown, 0},
        {"", "", GnssFileKind::Empty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.file ? c.file : c.text.substr(0, 40));
        const std::string content = *c.file ? rinextest::ReadText(gnsstest::TestData(c.file)) : c.text;
        const GnssFileRecognition r = RecogniseContent(content.substr(0, 65536));
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_NEAR(r.RinexVersion, c.version, 1e-9);
        if (c.kind == GnssFileKind::Unknown) EXPECT_FALSE(DescribeGnssFile(r).empty());
    }
    // The CEBR file is compact RINEX 3 inside gzip.
    const GnssFileRecognition cebr = RecogniseGnssFile(gnsstest::TestData("rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz"));
    EXPECT_EQ(cebr.Kind, GnssFileKind::CompactObservation);
    EXPECT_EQ(cebr.Packing, FilePacking::Gzip);
    EXPECT_EQ(DescribeGnssFile(cebr), "gzip-packed compact RINEX 3.03 observation");
}

// The frames at the edges of what the u-blox and CMR readers take: a file
// is told to be a kind only where that kind's reader reads a frame of it.
TEST(FileKinds, FrameEdgesAsTheReadersCutThem) {
    struct Case {
        const char* what;
        std::string bytes;
        GnssFileKind kind;
        int64_t frames;   // the reader's checked frames
        size_t measured;  // UBX: the measurements of its epochs
    };
    const Case ubx[] = {
        // RXM-RAWX grows by 32 bytes a measurement, past 4 kB from 128 on;
        // convbin reads one epoch of each (the bytes written to a file,
        // `convbin -r ubx -v 3.04 -tr 2018/05/01 00:00:00 -o x.obs x.ubx`)
        {"RAWX of 130 measurements", RawxFrame(130), GnssFileKind::Ubx, 1, 130},
        {"RAWX of 255, the longest", "text first\n" + RawxFrame(255), GnssFileKind::Ubx, 1, 255},
        // the length field allows 65535, but no message read is this long
        {"a frame of 9000 bytes", UbxFrame(0x0A, 0x04, std::string(9000, 'x')), GnssFileKind::Unknown, 0, 0},
        {"cut short", RawxFrame(2).substr(0, 60), GnssFileKind::Unknown, 0, 0},
    };
    for (const Case& c : ubx) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecogniseContent(c.bytes).Kind, c.kind);
        ubx::UbxStreamReader r;
        size_t measured = 0;
        r.OnEpoch = [&](const ubx::Epoch& e) { measured += e.Measurements.size(); };
        r.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        r.Finish();
        EXPECT_EQ(r.Frames, c.frames);
        EXPECT_EQ(measured, c.measured);
    }
    const Case cmr[] = {
        {"one CMR+ page", CmrFrame(0x94, 7), GnssFileKind::Cmr, 1, 0},
        {"one byte of data", "garbage" + CmrFrame(0x93, 1), GnssFileKind::Cmr, 1, 0},
        // six bytes carry no data, the reader decodes nothing of them
        {"an empty frame at the end", CmrFrame(0x93, 0), GnssFileKind::Unknown, 0, 0},
        {"empty frames amid text", "a" + CmrFrame(0x93, 0) + "bcdefgh" + CmrFrame(0x94, 0) + "ijklmn", GnssFileKind::Unknown, 2,
         0},
        // types the reader only counts: status and sum alone are too weak a sign
        {"a frame of type 0x95", CmrFrame(0x95, 8), GnssFileKind::Unknown, 1, 0},
        {"a bad sum", CmrFrame(0x93, 4).replace(8, 1, 1, '\x7f'), GnssFileKind::Unknown, 0, 0},
    };
    for (const Case& c : cmr) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecogniseContent(c.bytes).Kind, c.kind);
        cmr::CmrStreamReader r(0, 18);
        r.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        r.Finish();
        EXPECT_EQ(r.Frames, c.frames);
    }
}

// A native log is told by two messages in a row whose checks pass as the
// log's reader checks them: the same epochs with each checksum broken are
// no log the reader reads a message of.
TEST(FileKinds, NativeLogMessagesAsTheReaderChecksThem) {
    const std::string good = qrltest::Epoch(36000000, {{3, 21000000.25}, {7, 22000000.5}}, true);
    std::string broken = good;
    for (size_t at = broken.find("\r\n"); at != std::string::npos; at = broken.find("\r\n", at + 2))
        broken[at - 1] = static_cast<char>(broken[at - 1] ^ 0x5A);  // each message's checksum byte
    const struct {
        const char* what;
        std::string bytes;
        GnssFileKind kind;
        int64_t messages;
    } cases[] = {
        {"checked messages", good + good, GnssFileKind::NativeLog, 16},
        {"every checksum failing", broken + broken, GnssFileKind::Unknown, 0},
        {"one checked message behind failing ones", broken + good.substr(0, good.find("\r\n") + 2), GnssFileKind::NativeLog, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RecogniseContent(c.bytes).Kind, c.kind);
        qrl::QrlFrameSplitter r;
        r.Feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        r.Finish();
        EXPECT_EQ(r.Messages, c.messages);
    }
}

// Files packed by the programs: the start this process unpacks is the
// start of the original, byte for byte (a navigation day of 270 KB takes
// compress through every code width; random bytes make it clear its table).
TEST(FileKinds, PackedFilesUnpackLikeThePrograms) {
    mztest::IsolatedFolder dir("filekinds-");
    const fs::path nav = dir.Path() / "nav";
    fs::copy_file(gnsstest::TestData("rinex/brdc1820.10n"), nav);
    std::string noise;
    uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 300000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        noise.push_back(static_cast<char>(i % 7 == 0 ? 'x' : state & 0xFF));
    }
    const fs::path random = dir.Path() / "random";
    std::ofstream(random, std::ios::binary) << noise;
    struct Case {
        const char* program;
        const char* command;
        FilePacking packing;
    } cases[] = {{"gzip", "gzip -n -c %s > %s.x", FilePacking::Gzip},
                 {"compress", "compress -c %s > %s.x", FilePacking::Compress},
                 {"bzip2", "bzip2 -c %s > %s.x", FilePacking::Bzip2},
                 {"zip", "zip -q -j %s.x %s", FilePacking::Zip}};
    for (const Case& c : cases) {
        if (!Have(c.program)) {
            ADD_FAILURE() << c.program << " is not installed (scripts/packages.txt)";
            continue;
        }
        for (const fs::path& file : {nav, random}) {
            SCOPED_TRACE(std::string(c.program) + " " + file.filename().string());
            char command[512];
            std::snprintf(command, sizeof command, c.command, file.c_str(), file.c_str());
            fs::remove(file.string() + ".x");
            ASSERT_EQ(Shell(command), 0);
            const std::string packed = file.string() + ".x";
            const std::string original = rinextest::ReadText(file.string());
            const std::string head = UnpackedHead(packed, c.packing, original.size());
            EXPECT_EQ(head.size(), original.size());
            EXPECT_TRUE(head == original) << "first difference at byte "
                                          << std::mismatch(head.begin(), head.end(), original.begin()).first - head.begin();
            const GnssFileRecognition r = RecogniseGnssFile(packed);
            EXPECT_EQ(r.Packing, c.packing);
            EXPECT_EQ(r.Kind, file == nav ? GnssFileKind::Navigation : GnssFileKind::Unknown);
        }
    }
    // a zip of two files is no one file
    ASSERT_EQ(Shell("cd '" + dir.Path().string() + "' && zip -q two.zip nav random"), 0);
    const GnssFileRecognition two = RecogniseGnssFile((dir.Path() / "two.zip").string());
    EXPECT_EQ(two.Kind, GnssFileKind::Unknown);
    EXPECT_EQ(DescribeGnssFile(two), "a zip archive of 2 files");
    EXPECT_EQ(two.ArchiveFiles, 2);
}
