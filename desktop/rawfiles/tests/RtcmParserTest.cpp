// RTCM 3 streams through the frame finder, the decoders and the epoch
// assembly: RTKLIB's test streams against the RINEX that RTKLIB's convbin
// makes of the same bytes, and frames built bit by bit for each rule.
#include "rawfiles/RtcmParser.h"
#include "rawfiles/RtcmStreamReader.h"
#include "rawfiles/QrlFraming.h"
#include "gnss/files/RtcmBits.h"

#include "GnssTestDb.h"
#include "RtcmTestEncoder.h"
#include "mztest/RtcmTestStreams.h"
#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include "mztest/IsolatedFolder.h"

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

std::string TestFile(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/rtcm3/" + name; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A fresh folder of the test's own, removed with it.
struct TempDir : mztest::IsolatedFolder {
    TempDir() : IsolatedFolder("rtcmtest-") {}
};

int Shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

using CodeTable = std::map<gnss::models::GpsTime, std::map<gnss::models::SatNumber, double>>;

// The C1C column of a RINEX 3 observation file (GPS, GLONASS and SBAS): time → satellite → metres.
CodeTable ReadRinexC1C(const std::string& path) {
    CodeTable out;
    std::istringstream in(ReadText(path));
    std::string line;
    bool body = false;
    gnss::models::GpsTime t = 0;
    while (std::getline(in, line)) {
        if (!body) {
            body = line.find("END OF HEADER") != std::string::npos;
            continue;
        }
        if (line.rfind("> ", 0) == 0) {
            t = EncodeGpsTime(std::stoi(line.substr(2, 4)), std::stoi(line.substr(7, 2)), std::stoi(line.substr(10, 2)),
                              std::stoi(line.substr(13, 2)), std::stoi(line.substr(16, 2)), std::stod(line.substr(18, 11)));
            continue;
        }
        if (line.size() < 17) continue;
        const int system = line[0] == 'G' ? 1 : line[0] == 'R' ? 2 : line[0] == 'S' ? 4 : 0;
        const std::string field = line.substr(3, 14);
        if (gnss::SatSystemOf(system) == gnss::SatSystem::None || field.find_first_not_of(' ') == std::string::npos) continue;
        out[t][gnss::models::MakeSatNumber(std::stoi(line.substr(1, 2)), system)] = std::stod(field);
    }
    return out;
}

struct Decoded {
    CodeTable codes;
    std::vector<gnss::models::GpsTime> times;
};

RFileInfo Info(const std::string& path, gnss::models::GpsTime fileTime) {
    RFileInfo info;
    info.FileName = path;
    info.ShortName = fs::path(path).filename().string();
    info.Size = static_cast<int64_t>(fs::exists(path) ? fs::file_size(path) : 0);
    info.FileTime = gnss::models::GpsTimeToDateTime(fileTime);
    return info;
}

// Runs bytes through a parser without a project; chunk sizes vary to split frames.
Decoded Decode(const std::vector<uint8_t>& bytes, gnss::models::GpsTime start, int chunk = 8191, int state = 2) {
    Decoded d;
    TQVX_Epoch epoch(nullptr, nullptr, true);
    TQVX_RTCM_Parser parser(state, nullptr, nullptr, &epoch, Info("stream.rtcm3", start), start);
    parser.OnEpoch = [&](TQVX_CustomEpoch& e) {
        d.times.push_back(e.GPSTime);
        for (int i = 0; i < e.SlotCount(); ++i) {
            const ObsSlotRecord& s = e.Slot(i);
            const int item = (s.Present >> 1) & 1u ? 1 : 4;
            if ((s.Present >> item) & 1u)
                d.codes[e.GPSTime][static_cast<gnss::models::SatNumber>(s.Sat)] = s.Items[item - 1].value;
        }
    };
    for (size_t at = 0; at < bytes.size();) {
        const int n = std::min<int>({chunk, parser.FreeSpace(), static_cast<int>(bytes.size() - at)});
        parser.AddData(bytes.data() + at, n);
        at += static_cast<size_t>(n);
    }
    std::vector<int32_t> ids;
    parser.Finish(ids);
    return d;
}

const gnss::models::GpsTime kGloFileTime = EncodeGpsTime(2009, 10, 2, 23, 10, 0);

}  // namespace

TEST(Crc, CheckValuesOfTheStandardString) {
    const std::string s = "123456789";
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    // CRC-16/XMODEM and CRC-24Q (OpenPGP polynomial, initial 0) check values of the CRC catalogue.
    EXPECT_EQ(Crc16Update(0, p, 9), 0x31C3);
    EXPECT_EQ(rtcm::Crc24q(p, 9), 0xCDE703u);
    EXPECT_EQ(Crc16Update(0x1234, p, 0), 0x1234);
}

TEST(RtcmBitsTest, FieldKinds) {
    const uint8_t bytes[] = {0xF0, 0x0F, 0x80, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    struct Case {
        int pos, kind, count;
        int64_t expected;
    } cases[] = {
        {0, 1, 4, 15},   // unsigned 1111
        {0, 0, 4, -1},   // two's complement 1111
        {0, 3, 4, -7},   // sign and magnitude 1 111
        {4, 1, 8, 0},    // 0000 0000
        {12, 1, 5, 31},  // 1111 1 across a byte edge
        {16, 0, 8, -128},
        {16, 3, 8, 0},            // minus zero is zero
        {24, 1, 38, 0x7FFFFFFF},  // 00000001 and thirty ones: a 38-bit coordinate field
        {24, 0, 38, 0x7FFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int64_t>(rtcm::GetBits(bytes, c.pos, c.count, c.kind)), c.expected)
            << c.pos << " " << c.kind << " " << c.count;
    }
    // a 64-bit field off a byte edge spans nine bytes
    EXPECT_EQ(rtcm::GetBits(bytes, 4, 64, 1), 0x00F8001FFFFFFFFFull);
}

// testglo.rtcm3: 58 bytes of text, then 1004, 1012, 1005, 1019 and 1020
// frames of a GPS and GLONASS station, with two SBAS satellites (S29, S37)
// among its GPS records. Reference: convbin -r rtcm3 -tr 2009/10/02 23:10:00
// -v 3.03, whose C1C column holds the L1 code of every system (RTKLIB
// 2.4.3, an independent decoder).
TEST(RtcmParser, GpsAndGlonassCodesEqualConvbin) {
    TempDir dir;
    const std::string rinex = (dir.Path() / "glo.obs").string();
    ASSERT_EQ(Shell("convbin -r rtcm3 -tr 2009/10/02 23:10:00 -v 3.03 -o '" + rinex + "' '" + TestFile("testglo.rtcm3") +
                    "' >/dev/null 2>&1"),
              0);
    const CodeTable expected = ReadRinexC1C(rinex);
    ASSERT_EQ(expected.size(), 186u);

    const auto bytes = ReadBytes(TestFile("testglo.rtcm3"));
    // Whole blocks, and 7-byte pieces that split nearly every frame.
    for (int chunk : {8191, 7}) {
        const Decoded got = Decode(bytes, kGloFileTime, chunk);
        ASSERT_EQ(got.times.size(), 186u) << chunk;
        EXPECT_EQ(got.times.front(), EncodeGpsTime(2009, 10, 2, 23, 7, 0));
        EXPECT_EQ(got.times.back(), EncodeGpsTime(2009, 10, 2, 23, 10, 5));
        int compared = 0, glonass = 0;
        for (const auto& [t, sats] : expected) {
            auto it = got.codes.find(t);
            ASSERT_NE(it, got.codes.end()) << t;
            for (const auto& [sat, code] : sats) {
                auto s = it->second.find(sat);
                ASSERT_NE(s, it->second.end()) << gnss::models::SatNumberToText(sat) << " at " << t;
                EXPECT_NEAR(s->second, code, 0.02) << gnss::models::SatNumberToText(sat);
                ++compared;
                glonass += gnss::models::SatSystemOfSat(sat) == gnss::SatSystem::Glonass;
            }
            EXPECT_EQ(it->second.size(), sats.size()) << t;
        }
        EXPECT_GT(compared, 186 * 12);
        EXPECT_GT(glonass, 186 * 4);
    }
}

// The same stream into a project: one file row at the 1005 point with
// every epoch, the stream dated by its own ephemerides (Friday 2009-12-18).
TEST(RtcmStreamReader, ImportsTestgloIntoTheProject) {
    GnssTestDb db;
    TQVX_QRL_RTCM_StreamReader reader(Info(TestFile("testglo.rtcm3"), kGloFileTime), db.project.get(), db.param.get());
    reader.Init();
    const int32_t id = reader.ImportFile();
    ASSERT_NE(id, 0);
    EXPECT_EQ(reader.FileIds(), std::vector<int32_t>{id});
    TQVX_FileHeader h(db.project.get(), db.param.get());
    ASSERT_TRUE(h.LoadByFileID(id));
    EXPECT_EQ(h.NumberObsEpochs, 186);
    EXPECT_EQ(h.GPSTimeBeg, EncodeGpsTime(2009, 12, 18, 23, 7, 0));
    EXPECT_EQ(h.GPSTimeEnd, EncodeGpsTime(2009, 12, 18, 23, 10, 5));
    EXPECT_EQ(h.OrigFileTyp, 6);
    // Each system's items, those of the codes convbin -os lists for the stream
    // (G: C1C L1C S1C C2W L2W S2W, R: C1C L1C S1C C2C L2C S2C, S: C1C L1C S1C):
    // code and phase of the first and of the second band's slot (GPS items 1,
    // 2, 10, 11; GLONASS 1, 2, 7, 8) and their signal-to-noise (19 + band - 1).
    ASSERT_TRUE(h.SatObsValid);
    EXPECT_EQ(h.SatObs[1], gnss::models::ObsSet{(1u << 1) | (1u << 2) | (1u << 10) | (1u << 11) | (1u << 19) | (1u << 22)});
    EXPECT_EQ(h.SatObs[2], gnss::models::ObsSet{(1u << 1) | (1u << 2) | (1u << 7) | (1u << 8) | (1u << 19) | (1u << 21)});
    EXPECT_EQ(h.SatObs[4], gnss::models::ObsSet{(1u << 1) | (1u << 2) | (1u << 19)});
    EXPECT_EQ(h.FileName, TestFile("testglo.rtcm3"));  // the path it was read from, as RINEX rows keep
    EXPECT_EQ(h.MarkerName, "base_testglo");
    // The APPROX POSITION XYZ convbin writes from the 1005 message.
    EXPECT_NEAR(h.ApproxX, -3869297.5138, 1e-4);
    EXPECT_NEAR(h.ApproxY, 3436571.3345, 1e-4);
    EXPECT_NEAR(h.ApproxZ, 3717369.3757, 1e-4);
    dao::Variant v;
    db.project->QueryValueBound("SELECT Count(*) FROM Epochs WHERE FileID = ?", {id}, 0, v);
    EXPECT_EQ(v.AsInt32(), 186);
    db.project->QueryValueBound("SELECT Min(GPSTime) FROM Epochs", {}, 0, v);
    EXPECT_EQ(std::llround(v.AsDouble() * gnss::models::kTicksPerSecond), EncodeGpsTime(2009, 12, 18, 23, 7, 0));
    // The ephemerides of the stream, one row per satellite and time (convbin -n: 15 GPS, 6 GLONASS).
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE SatCode = 1", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 15);
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE SatCode = 2", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 6);
}

namespace {

// The frames of a stream without those of the given numbers.
std::vector<uint8_t> Without(const std::vector<uint8_t>& bytes, std::initializer_list<int> numbers) {
    std::vector<uint8_t> out;
    rtcm::ForEachFrame(bytes.data(), bytes.size(), [&](std::span<const uint8_t> p) {
        for (int n : numbers)
            if (rtcm::MessageNumber(p) == n) return;
        const auto f = rtcm::Frame(p);
        out.insert(out.end(), f.begin(), f.end());
    });
    return out;
}

}  // namespace

// A stream is dated by what it carries, the file time settling only the
// GPS week's 1024-week era (the latest not after it, from RTCM 3's first
// year on): a file time before the recording, a day after it, or today's
// (a checked-out copy) give the same epochs. References: convbin -r rtcm3
// -tr 2009/12/18 23:07:00 (testglo) and -tr 2012/10/14 00:00:00 (GMSD7,
// whose first MSM epoch is 23:59:44 GPS) read these first epochs; the
// ephemerides' weeks are 1562 and 1709 to 1710 as convbin -n writes them.
TEST(RtcmStreamReader, StreamsAreDatedByWhatTheyCarry) {
    TempDir dir;
    const auto testglo = ReadBytes(TestFile("testglo.rtcm3"));
    const std::string noEphemeris = (dir.Path() / "noeph.rtcm3").string();
    const std::string glonassOnly = (dir.Path() / "glonassonly.rtcm3").string();
    for (const auto& [path, bytes] :
         {std::pair{noEphemeris, Without(testglo, {1019, 1020})}, std::pair{glonassOnly, Without(testglo, {1019})}})
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const gnss::models::GpsTime today = CurrentGpsTime();
    const gnss::models::GpsTime friday = EncodeGpsTime(2009, 12, 18, 23, 7, 0);
    struct Case {
        std::string file;
        gnss::models::GpsTime fileTime;
        gnss::models::GpsTime first;
        const char* how;
    } cases[] = {
        {TestFile("testglo.rtcm3"), kGloFileTime, friday, "by the GPS ephemerides (week 1562;"},
        {TestFile("testglo.rtcm3"), EncodeGpsTime(2009, 12, 19, 23, 0, 0), friday, "by the GPS ephemerides (week 1562;"},
        {TestFile("testglo.rtcm3"), today, friday, "by the GPS ephemerides (week 1562;"},
        {TestFile("GMSD7_20121014.rtcm3"), today, EncodeGpsTime(2012, 10, 13, 23, 59, 44), "by the GPS ephemerides (week 1710;"},
        {glonassOnly, EncodeGpsTime(2009, 12, 20, 10, 0, 0), friday, "by the GLONASS ephemerides"},
        // without ephemerides: the first epoch in the week before the file time
        {noEphemeris, EncodeGpsTime(2009, 12, 21, 10, 0, 0), friday, "by the file time"},
        {noEphemeris, EncodeGpsTime(2009, 12, 28, 10, 0, 0), friday + gnss::models::kTicksPerWeek, "by the file time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.fileTime));
        GnssTestDb db;
        TQVX_QRL_RTCM_StreamReader reader(Info(c.file, c.fileTime), db.project.get(), db.param.get());
        reader.Init();
        std::vector<std::string> log;
        reader.SetLogSink([&](const std::string& l) { log.push_back(l); });
        const int32_t id = reader.ImportFile();
        ASSERT_NE(id, 0);
        EXPECT_NE(reader.Dating().find(c.how), std::string::npos) << reader.Dating();
        // the first epoch's date and time as the import log words it
        const auto t = gnss::models::DecodeGpsTime(c.first);
        char when[64];
        std::snprintf(when, sizeof when, "dated %04d-%02d-%02d %02d:%02d:%02d GPS time", int{t.year}, int{t.month}, int{t.day},
                      int{t.hour}, int{t.minute}, static_cast<int>(t.seconds));
        EXPECT_EQ(reader.Dating().rfind(when, 0), 0u) << reader.Dating();
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.front().find(reader.Dating()), std::string::npos);
        dao::Variant v;
        db.project->QueryValueBound("SELECT Min(GPSTime) FROM Epochs", {}, 0, v);
        EXPECT_EQ(std::llround(v.AsDouble() * gnss::models::kTicksPerSecond), c.first);
    }
}

// The stream's own GPS (week 1562, toc 518400 s) and GLONASS (day number
// and tb) ephemerides date the recording to Friday 2009-12-18 around 23:07
// GPS time; with that file time the epochs get positions, and those from
// more satellites than unknowns lie within 10 m of the station's 1005 point
// (rnx2rtkp -p 0 on convbin's RINEX of the stream: 4.2 to 5.3 m). The first
// ten, from five satellites of two systems while the ephemerides are still
// arriving, have no redundancy and lie about 25 m off.
TEST(RtcmStreamReader, TestgloEpochsArePositionedNearTheStation) {
    GnssTestDb db;
    TQVX_QRL_RTCM_StreamReader reader(Info(TestFile("testglo.rtcm3"), EncodeGpsTime(2009, 12, 18, 23, 10, 0)), db.project.get(),
                                      db.param.get());
    reader.Init();
    const int32_t id = reader.ImportFile();
    ASSERT_NE(id, 0);
    auto rs = db.project->OpenRecordsetBound("SELECT X, Y, Z FROM Epochs WHERE FileID = ? AND SatUsed >= 6", {id});
    int positioned = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++positioned) {
        const double dx = rs->GetDouble("X") + 3869297.5138, dy = rs->GetDouble("Y") - 3436571.3345,
                     dz = rs->GetDouble("Z") - 3717369.3757;
        EXPECT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 10.0) << positioned;
    }
    EXPECT_GT(positioned, 100);
}

// GMSD7: observations in MSM7 messages of four systems, no station
// message, a 1033 and broadcast ephemerides; its last frame is cut off.
// Reference: convbin -r rtcm3 -tr 2012/10/14 00:00:00 -v 3.04 -n: receiver
// "TRIMBLE NETR9", 15 GPS and 16 GLONASS navigation records; 257 epochs
// (with the stream's BeiDou times read as GPS time, RtcmMsmTest).
TEST(RtcmStreamReader, MsmStreamGivesOneFileWithItsEpochsAndNavigation) {
    GnssTestDb db;
    TQVX_QRL_RTCM_StreamReader reader(Info(TestFile("GMSD7_20121014.rtcm3"), EncodeGpsTime(2012, 10, 14, 0, 0, 0)),
                                      db.project.get(), db.param.get());
    reader.Init();
    const int32_t id = reader.ImportFile();
    ASSERT_EQ(reader.FileIds().size(), 1u);
    TQVX_FileHeader h(db.project.get(), db.param.get());
    ASSERT_TRUE(h.LoadByFileID(id));
    EXPECT_EQ(h.NumberObsEpochs, 257);
    EXPECT_EQ(h.GPSTimeBeg, EncodeGpsTime(2012, 10, 13, 23, 59, 44));
    EXPECT_EQ(h.GPSTimeEnd, EncodeGpsTime(2012, 10, 14, 0, 4, 0));
    EXPECT_EQ(h.Receiver.ReceiverType, "TRIMBLE NETR9");
    dao::Variant v;
    db.project->QueryValueBound("SELECT Count(*) FROM Epochs", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 257);
    // the satellites of every system, and the BeiDou messages' GPS time told
    for (int system : {1, 2, 7, 8}) {
        db.project->QueryValueBound("SELECT Count(*) FROM SatHeader WHERE SatCode = ?", {system}, 0, v);
        EXPECT_GT(v.AsInt32(), 256) << system;
    }
    bool told = false;
    for (const auto& n : reader.Notes()) told = told || n.rfind("257 epochs of BeiDou MSM carry GPS time", 0) == 0;
    EXPECT_TRUE(told);
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE SatCode = 1", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 15);
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE SatCode = 2", {}, 0, v);
    EXPECT_EQ(v.AsInt32(), 16);
}

namespace {

const double kX = -3869297.5138, kY = 3436571.3345, kZ = 3717369.3757;
const gnss::models::GpsTime kWeek1560 = gnss::models::WeekSecondsToGpsTime(1560, 0);

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<Rtcm1004Sat> kTwoSats = {{3, 20213931.12}, {22, 24674143.14}};

}  // namespace

// Frames built for one rule each, decoded without a project.
TEST(RtcmParser, StreamRules) {
    const gnss::models::GpsTime start = kWeek1560 + 86400 * gnss::models::kTicksPerSecond;
    const auto station = Rtcm1005(kX, kY, kZ);
    const auto e1 = Rtcm1004(86400000, kTwoSats), e2 = Rtcm1004(86401000, kTwoSats), e3 = Rtcm1004(86402000, kTwoSats);
    auto badCrc = e2;
    badCrc.back() ^= 1;
    const std::vector<uint8_t> garbage = {'x', 0xD3, 0x00, 0x05, 1, 2, 3, 0xD3, 0xD3, 'y'};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int chunk;
        std::vector<int64_t> seconds;  // epoch times after the start
    } cases[] = {
        // Each GPS epoch of a GPS-only stream is written, the first too.
        {"gps only", Join({station, e1, e2, e3}), 8191, {0, 1, 2}},
        {"split into 5-byte pieces", Join({station, e1, e2}), 5, {0, 1}},
        // 0xD3 in garbage and a frame with a bad CRC cost only resynchronisation.
        {"garbage and bad crc", Join({garbage, station, garbage, e1, badCrc, garbage, e3}), 8191, {0, 2}},
        // A frame cut at the end of the data is never decoded.
        {"cut last frame", Join({station, e1, std::vector<uint8_t>(e2.begin(), e2.end() - 4)}), 8191, {0}},
        // A 1004 epoch before the first station position is kept: its ranges
        // are whole (1003 epochs are not: LegacyStreamsWithoutStationPositionAreTold).
        {"no station yet", Join({e1, station, e2}), 8191, {0, 1}},
        // A run of preamble bytes (reserved bits not zero) before the frames.
        {"preamble run", Join({std::vector<uint8_t>(20000, 0xD3), station, e1}), 8191, {0}},
    };
    for (const auto& c : cases) {
        const Decoded d = Decode(c.bytes, start, c.chunk);
        std::vector<int64_t> got;
        for (gnss::models::GpsTime t : d.times) got.push_back((t - start) / gnss::models::kTicksPerSecond);
        EXPECT_EQ(got, c.seconds) << c.what;
        if (!d.codes.empty()) {
            const auto& first = d.codes.begin()->second;
            ASSERT_EQ(first.size(), 2u) << c.what;
            EXPECT_NEAR(first.at(gnss::models::MakeSatNumber(22, 1)), 24674143.14, 0.011) << c.what;
        }
    }
}

TEST(RtcmParser, RecordedWeekRolloverTakesTheNextWeek) {
    // The last epoch of week 1560 at 604799 s, then 1 s into the next week.
    const gnss::models::GpsTime start = kWeek1560 + 604000 * gnss::models::kTicksPerSecond;
    const auto bytes = Join({Rtcm1005(kX, kY, kZ), Rtcm1004(604799000, kTwoSats), Rtcm1004(1000, kTwoSats)});
    const Decoded d = Decode(bytes, start);
    ASSERT_EQ(d.times.size(), 2u);
    EXPECT_EQ(d.times[0], gnss::models::WeekSecondsToGpsTime(1560, 604799));
    EXPECT_EQ(d.times[1], gnss::models::WeekSecondsToGpsTime(1561, 1));
}

// GPS and GLONASS of one instant across the Moscow day change (21:00 UTC,
// 21:00:15 GPS in 2009): the GLONASS time of day starts again at 0 and
// the block stays on the instant of its GPS block, not a day before it.
TEST(RtcmParser, GlonassAcrossTheMoscowDayChangeJoinsItsGpsBlock) {
    const gnss::models::GpsTime tuesday = kWeek1560 + 2 * gnss::models::kTicksPerDay;
    const gnss::models::GpsTime start = tuesday + 20 * 3600 * gnss::models::kTicksPerSecond;  // the file's time
    const std::vector<Rtcm1012Sat> glo = {{5, 1, 21000000.1}};
    std::vector<std::vector<uint8_t>> frames = {Rtcm1005(kX, kY, kZ, true, true)};
    // 20:59:50 to 21:00:30 GPS every 10 s; Moscow time = GPS - 15 s + 3 h
    for (int64_t s = 75590; s <= 75630; s += 10) {
        frames.push_back(Rtcm1004((2 * 86400 + s) * 1000, kTwoSats, true));
        frames.push_back(Rtcm1012(((s - 15 + 10800) % 86400) * 1000, glo));
    }
    std::vector<uint8_t> bytes;
    for (const auto& f : frames) bytes.insert(bytes.end(), f.begin(), f.end());
    const Decoded d = Decode(bytes, start);
    ASSERT_EQ(d.times.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const gnss::models::GpsTime t = tuesday + (75590 + 10 * static_cast<int64_t>(i)) * gnss::models::kTicksPerSecond;
        EXPECT_EQ(d.times[i], t);
        EXPECT_EQ(d.codes.at(t).size(), 3u) << i;
        EXPECT_NEAR(d.codes.at(t).at(gnss::models::MakeSatNumber(5, 2)), 21000000.1, 0.011) << i;
    }
}

TEST(RtcmParser, OverfullBlockIsRefused) {
    TQVX_RTCM_Parser parser(2, nullptr, nullptr, nullptr, RFileInfo{}, kWeek1560);
    std::vector<uint8_t> big(8192, 0);
    EXPECT_THROW(parser.AddData(big.data(), 8192), ExceptionQVX);
    EXPECT_EQ(parser.FreeSpace(), 8191);
    EXPECT_FALSE(parser.AddData(big.data(), 8191));
    EXPECT_EQ(parser.FreeSpace(), 8191);  // a full buffer is emptied
}

// A 1020 GLONASS ephemeris: tk of 13 h 45 min and the 30-s bit, tb 9 × 15
// min, frequency channel −2, day 1 of the four-year cycle, an orbit of
// 24 495 km radius; the same message with values no GLONASS satellite has
// is refused (and counted in the parser's notes).
TEST(RtcmParser, GlonassEphemerisTimes) {
    const auto frame = [](double xKm, int slot, int channelPlus7) {
        RtcmBits b;
        b.U(1020, 12);
        b.U(static_cast<uint64_t>(slot), 6);
        b.U(static_cast<uint64_t>(channelPlus7), 5);
        b.U(0, 2);
        b.U(0, 2);  // P1
        b.U((13 << 7) | (45 << 1) | 1, 12);
        b.U(0, 1);
        b.U(0, 1);
        b.U(9, 7);  // tb
        for (int axis = 0; axis < 3; ++axis) {
            b.SM(-1024, 24);
            b.SM(static_cast<int64_t>((axis == 0 ? xKm : axis == 1 ? -20000.0 : 10000.0) * 2048), 27);
            b.SM(1, 5);
        }
        b.U(0, 1);
        b.SM(-3, 11);  // gamma
        b.U(0, 3);
        b.SM(2048, 22);  // tau 2^-19 s
        b.SM(0, 5);
        b.U(0, 5);
        b.U(0, 1);
        b.U(0, 4);
        b.U(1, 11);  // NT
        b.U(1, 2);
        b.U(0, 1);
        b.U(0, 78);
        return RtcmFrame(b.Bytes());
    };
    const gnss::models::GpsTime start = EncodeGpsTime(2012, 1, 1, 12, 0, 0);
    struct Case {
        const char* what;
        double xKm;
        int slot, channel;
        bool kept;
        const char* why;
    } cases[] = {
        {"a GLONASS orbit", 10000, 8, 5, true, ""},
        {"5 km from the geocentre", 5, 8, 5, false, "orbit out of range"},
        {"slot 25", 10000, 25, 5, false, "satellite number out of range"},
        {"channel +7", 10000, 8, 14, false, "frequency channel out of range"},
    };
    for (const auto& c : cases) {
        TQVX_Ephem ephem;
        TQVX_Epoch epoch(nullptr, nullptr, true);
        TQVX_RTCM_Parser parser(2, nullptr, &ephem, &epoch, RFileInfo{}, start);
        const auto f = frame(c.xKm, c.slot, c.channel);
        parser.AddData(f.data(), static_cast<int>(f.size()));
        const gnss::models::EphemData& e = ephem.Data;
        if (!c.kept) {
            EXPECT_EQ(e.Svprn, 0) << c.what;
            ASSERT_EQ(parser.Notes().size(), 1u) << c.what;
            EXPECT_EQ(parser.Notes()[0], std::string("1 ephemerides refused: ") + c.why) << c.what;
            continue;
        }
        EXPECT_EQ(e.Svprn, gnss::models::MakeSatNumber(8, 2));
        EXPECT_EQ(e.freqNum, -2);
        EXPECT_EQ(e.Tk, 13 * 3600 + 45 * 60 + 30 - 10800);
        // Day 1 of the cycle that starts 2012-01-01, tb 02:15 Moscow = 23:15 UTC the day before.
        EXPECT_EQ(e.Time, EncodeGpsTime(2011, 12, 31, 23, 15, 0));
        EXPECT_DOUBLE_EQ(e.pos[0], 10000.0);
        EXPECT_DOUBLE_EQ(e.pos[1], -20000.0);
        EXPECT_DOUBLE_EQ(e.af0, -std::ldexp(1.0, -19));
        EXPECT_DOUBLE_EQ(e.af1, -3 * std::ldexp(1.0, -40));
        EXPECT_EQ(e.LeapSec, 15);
        EXPECT_TRUE(parser.Notes().empty());
    }
}

// A stream whose station moves: two file rows named after the same source,
// each with its own epochs; both ids are reported.
TEST(RtcmStreamReader, StationChangeClosesTheFirstFile) {
    GnssTestDb db;
    const gnss::models::GpsTime start = kWeek1560 + 86400 * gnss::models::kTicksPerSecond;
    const std::string path = db.File("moved.rtcm3");
    {
        const auto bytes =
            Join({Rtcm1005(kX, kY, kZ), Rtcm1004(86400000, kTwoSats), Rtcm1004(86401000, kTwoSats), Rtcm1005(kX + 100, kY, kZ),
                  Rtcm1004(86402000, kTwoSats), Rtcm1004(86403000, kTwoSats), Rtcm1004(86404000, kTwoSats)});
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TQVX_QRL_RTCM_StreamReader reader(Info(path, start), db.project.get(), db.param.get());
    reader.Init();
    reader.ImportFile();
    ASSERT_EQ(reader.FileIds().size(), 2u);
    const int expected[2] = {2, 3};
    for (int i = 0; i < 2; ++i) {
        TQVX_FileHeader h(db.project.get(), db.param.get());
        ASSERT_TRUE(h.LoadByFileID(reader.FileIds()[static_cast<size_t>(i)]));
        EXPECT_EQ(h.NumberObsEpochs, expected[i]);
        EXPECT_EQ(h.MarkerName, "base_moved");
        EXPECT_NEAR(h.ApproxX, i == 0 ? kX : kX + 100, 1e-4);
        dao::Variant v;
        db.project->QueryValueBound("SELECT Count(*) FROM Epochs WHERE FileID = ?", {reader.FileIds()[static_cast<size_t>(i)]}, 0,
                                    v);
        EXPECT_EQ(v.AsInt32(), expected[i]);
    }
    dao::Variant rows;
    db.project->QueryValueBound("SELECT Count(*) FROM RinexFiles", {}, 0, rows);
    EXPECT_EQ(rows.AsInt32(), 2);
}

TEST(RtcmStreamReader, EmptyFileLeavesOneRowWithoutEpochs) {
    GnssTestDb db;
    const std::string path = db.File("empty.rtcm3");
    std::ofstream(path, std::ios::binary).close();
    TQVX_QRL_RTCM_StreamReader reader(Info(path, kWeek1560), db.project.get(), db.param.get());
    reader.Init();
    const int32_t id = reader.ImportFile();
    ASSERT_NE(id, 0);
    TQVX_FileHeader h(db.project.get(), db.param.get());
    ASSERT_TRUE(h.LoadByFileID(id));
    EXPECT_EQ(h.NumberObsEpochs, 0);
    EXPECT_EQ(h.OrigFileTyp, 6);
}

// Legacy streams str2str made of the 3040 hour send no station position
// (1005/1006). 1004/1012 ranges carry their whole milliseconds, so that
// stream is read whole without one, as with the MSM stream's 1005 in front,
// dated by its file time where no ephemeris comes: convbin -r rtcm3 -tr
// 2005/04/02 00:00:00 reads 120 epochs from 00:00:00 to 00:59:30 of it.
// 1003 ranges need a station position for theirs: those epochs are not
// kept, and the reader says why (the import's account tells it).
TEST(RtcmStreamReader, LegacyStreamsWithoutStationPositionAreTold) {
    TempDir dir;
    std::vector<uint8_t> station;
    const auto msm = ReadBytes(TestFile("30400920_msm7.rtcm3"));
    rtcm::ForEachFrame(msm.data(), msm.size(), [&](std::span<const uint8_t> p) {
        if (rtcm::MessageNumber(p) == 1005 && station.empty()) station = rtcm::Frame(p);
    });
    ASSERT_FALSE(station.empty());
    std::vector<uint8_t> withStation = station;
    const auto legacy = ReadBytes(TestFile("3040_0920_legacy.rtcm3"));
    withStation.insert(withStation.end(), legacy.begin(), legacy.end());
    const std::string placed = (dir.Path() / "placed.rtcm3").string();
    std::ofstream(placed, std::ios::binary)
        .write(reinterpret_cast<const char*>(withStation.data()), static_cast<std::streamsize>(withStation.size()));
    const gnss::models::GpsTime fileTime = EncodeGpsTime(2005, 4, 2, 1, 5, 0);
    const struct {
        std::string file;
        int epochs;
        const char* note;  // one of the reader's notes
    } cases[] = {
        {TestFile("3040_0920_legacy.rtcm3"), 120, nullptr},
        {TestFile("3040_0920_1003.rtcm3"), 0,
         "120 epochs not kept: their ranges (RTCM 3 1003/1011) carry no whole milliseconds, and no station position "
         "(1005/1006) came before them to give those"},
        {placed, 120, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        GnssTestDb db;
        TQVX_QRL_RTCM_StreamReader reader(Info(c.file, fileTime), db.project.get(), db.param.get());
        reader.Init();
        const int32_t id = reader.ImportFile();
        ASSERT_NE(id, 0);
        TQVX_FileHeader h(db.project.get(), db.param.get());
        ASSERT_TRUE(h.LoadByFileID(id));
        EXPECT_EQ(h.NumberObsEpochs, c.epochs);
        if (c.epochs > 0) {
            EXPECT_EQ(h.GPSTimeBeg, EncodeGpsTime(2005, 4, 2, 0, 0, 0));
            EXPECT_EQ(h.GPSTimeEnd, EncodeGpsTime(2005, 4, 2, 0, 59, 30));
            EXPECT_TRUE(reader.Notes().empty());
        } else {
            EXPECT_NE(std::find(reader.Notes().begin(), reader.Notes().end(), c.note), reader.Notes().end());
        }
    }
}

namespace {

using rtcmtest::RandomEphemerisFrames;

}  // namespace

// Ephemerides of random values (a hostile or corrupt stream whose CRCs hold)
// are refused by the values no GPS satellite has or by a reference time far
// from the stream's: the few that pass lie within a week of the stream, so
// the store's window stays the stream's (a window spread over decades once
// cost 10 ms and 175 MB a message).
TEST(RtcmStreamReader, RandomEphemerisBodiesAreRefused) {
    GnssTestDb db;
    const std::string path = db.File("random.rtcm3");
    const auto bytes = Join({Rtcm1005(kX, kY, kZ), RandomEphemerisFrames(2000), Rtcm1004(86400000, kTwoSats)});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const gnss::models::GpsTime fileTime = kWeek1560 + 86500 * gnss::models::kTicksPerSecond;
    TQVX_QRL_RTCM_StreamReader reader(Info(path, fileTime), db.project.get(), db.param.get());
    reader.Init();
    ASSERT_NE(reader.ImportFile(), 0);
    dao::Variant v;
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations", {}, 0, v);
    const int stored = v.AsInt32();
    EXPECT_LT(stored, 5);
    db.project->QueryValueBound("SELECT Count(*) FROM Navigations WHERE GPSTime < ? OR GPSTime > ?",
                                {(fileTime - 8 * gnss::models::kTicksPerDay) / double(gnss::models::kTicksPerSecond),
                                 (fileTime + 8 * gnss::models::kTicksPerDay) / double(gnss::models::kTicksPerSecond)},
                                0, v);
    EXPECT_EQ(v.AsInt32(), 0);
    int refused = 0;
    for (const auto& note : reader.Notes()) {
        const size_t at = note.find(" ephemerides refused: ");
        if (at != std::string::npos) refused += std::stoi(note.substr(0, at));
    }
    EXPECT_EQ(refused + stored, 2000);
}
