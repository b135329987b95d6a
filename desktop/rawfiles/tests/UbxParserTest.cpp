// u-blox raw logs against RTKLIB's convbin reading the same bytes: the real
// RXM-RAW/RXM-SFRB log of a LEA-4T, and RXM-RAWX/RXM-SFRBX logs written here
// from u-blox's protocol description with the real epochs of RINEX files
// (single frequency as an M8T writes them, dual frequency as an F9P does).
#include "rawfiles/UbxParser.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "platform/Process.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RtcmStreamReader.h"
#include "UbxTestLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
using namespace ubxtest;
namespace fs = std::filesystem;

namespace {

// What the parser makes of a log: each epoch's slots by satellite name,
// with each phase item's wavelength.
struct Parsed {
    struct Sat {
        ObsSlotRecord slot;
        std::array<double, 18> lambda{};
    };
    std::vector<std::pair<gnss::models::GpsTime, std::map<std::string, Sat>>> epochs;
};

Parsed Parse(const std::vector<uint8_t>& bytes) {
    TQVX_Epoch epoch(nullptr, nullptr, true);
    TQVX_FileHeader header(nullptr, nullptr);
    TQVX_UBX_Parser parser(2, &header, nullptr, &epoch, RFileInfo{}, 0);
    Parsed out;
    parser.OnEpoch = [&](TQVX_CustomEpoch& e) {
        std::map<std::string, Parsed::Sat> sats;
        for (int i = 0; i < e.SlotCount(); ++i) {
            Parsed::Sat s{e.Slot(i), {}};
            for (int item = 1; item <= 18; ++item) s.lambda[static_cast<size_t>(item - 1)] = e.ItemWavelength(i, item);
            sats[gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s.slot.Sat))] = s;
        }
        out.epochs.emplace_back(e.GPSTime, std::move(sats));
    };
    // in blocks of uneven size, as a file is read
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min<size_t>({bytes.size() - at, 3000, static_cast<size_t>(parser.FreeSpace())});
        parser.AddData(bytes.data() + at, static_cast<int>(n));
        at += n;
    }
    std::vector<int32_t> ids;
    parser.Finish(ids);
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every epoch, satellite and observation convbin reads is the parser's:
// codes within 1 mm, phases within 0.001 cycles and with the same
// loss-of-lock digit, Doppler within 0.001 Hz, signal strength within 1
// dBHz. The parser's epochs before convbin's first are left out (`before` of
// them); convbin marks every phase of the first epoch it writes as slipped
// (the parser did at the first it read), so with epochs left out that
// epoch's digits are not compared. Returns the flagged phases compared.
int ExpectSame(const Rnx& reference, Parsed parsed, size_t before = 0) {
    int flagged = 0;
    EXPECT_FALSE(reference.epochs.empty());
    if (reference.epochs.empty()) return flagged;
    size_t first = 0;
    while (first < parsed.epochs.size() && parsed.epochs[first].first < reference.epochs.front().time - 1) ++first;
    EXPECT_EQ(first, before);
    parsed.epochs.erase(parsed.epochs.begin(), parsed.epochs.begin() + static_cast<std::ptrdiff_t>(first));
    EXPECT_EQ(parsed.epochs.size(), reference.epochs.size());
    if (parsed.epochs.size() != reference.epochs.size()) return flagged;
    size_t observations = 0;
    for (size_t i = 0; i < reference.epochs.size(); ++i) {
        const RnxEpoch& r = reference.epochs[i];
        const auto& [time, sats] = parsed.epochs[i];
        EXPECT_LE(std::llabs(time - r.time), 1) << "epoch " << i;
        std::vector<std::string> want, got;
        for (const auto& s : r.sats) want.push_back(s.first);
        for (const auto& s : sats) got.push_back(s.first);
        EXPECT_EQ(got, want) << "epoch " << i << " at " << r.time;
        if (got != want) return flagged;
        for (const auto& [name, codes] : r.sats) {
            const Parsed::Sat& s = sats.at(name);
            for (const auto& [code, value] : codes) {
                const Rinex3Signal signal = Rinex3ReadSignal(9, s.slot.System, code);
                EXPECT_GT(signal.item, 0) << name << " " << code;
                if (signal.item <= 0) continue;
                const int item = signal.item;
                if (code[0] == 'S') {
                    EXPECT_NEAR(s.slot.Items[static_cast<size_t>(gnss::models::ObsSlotIndex(signal.band, 1) - 1)].quality,
                                value.v, 1.0)
                        << name << " " << code;
                    continue;
                }
                EXPECT_TRUE((s.slot.Present >> item) & 1u) << "epoch " << i << " " << name << " " << code;
                if (!((s.slot.Present >> item) & 1u)) continue;
                const double v = s.slot.Items[static_cast<size_t>(item - 1)].value;
                if (code[0] == 'C') EXPECT_NEAR(v, value.v, 0.001) << name << " " << code;
                if (code[0] == 'L') {
                    EXPECT_NEAR(v / s.lambda[static_cast<size_t>(item - 1)], value.v, 0.001) << name << " " << code;
                    if (i > 0 || before == 0) {
                        EXPECT_EQ(s.slot.Items[static_cast<size_t>(item - 1)].lossOfLock & 7, value.lli)
                            << "epoch " << i << " " << name << " " << code;
                        flagged += value.lli != 0;
                    }
                }
                if (code[0] == 'D') EXPECT_NEAR(v, value.v, 0.001) << name << " " << code;
                ++observations;
            }
        }
    }
    EXPECT_GT(observations, reference.epochs.size());
    return flagged;
}

const std::string kRealLog = "ubx/ubx_20080526.ubx";

}  // namespace

// The LEA-4T's log: convbin reads 237 epochs of GPS and SBAS L1. It writes
// no epoch before 05:59:29.999, where its reading of the log's subframes lets
// it begin; of the log's RXM-RAW frames alone it writes the 5 epochs before
// that too (242 epochs), as the parser reads them from the whole log.
// gnss/files keeps the slot of every signal a UBX log names (the import's
// and mzrtk's one mapping): the same band, item and rank as the RINEX 3.04
// reader's tables give the signal's code.
TEST(UbxParser, SlotsOfTheSignalsAsTheRinexTables) {
    int rows = 0;
    for (int gnssId = 0; gnssId < 8; ++gnssId)
        for (int sigId = 0; sigId < 16; ++sigId) {
            const std::string_view signal = ubx::RawxSignal(gnssId, sigId);
            if (signal.empty()) continue;
            const int system = ubx::SystemOfGnssId(gnssId);
            const ubx::SlotSignal got = ubx::SlotOf(system, signal);
            const Rinex3Signal want = Rinex3ReadSignal(9, system, "C" + std::string(signal));
            EXPECT_GT(want.item, 0) << gnssId << " " << signal;
            EXPECT_EQ(got.Item, want.item) << gnssId << " " << signal;
            EXPECT_EQ(got.Band, want.band) << gnssId << " " << signal;
            EXPECT_EQ(got.Rank, want.rank) << gnssId << " " << signal;
            ++rows;
        }
    EXPECT_GT(rows, 20);
}

TEST(UbxParser, RealRxmRawLogMatchesConvbin) {
    mztest::IsolatedFolder work("ubx-");
    const std::string log = (work.Path() / "real.ubx").string();
    fs::copy_file(gnsstest::TestData(kRealLog), log);
    const std::vector<uint8_t> bytes = ReadBytes(log);
    const Rnx reference = Convbin("real.ubx", work.Path());
    ASSERT_EQ(reference.epochs.size(), 237u);
    const Parsed parsed = Parse(bytes);
    ExpectSame(reference, parsed, 5);

    const std::vector<uint8_t> raw = RxmRawFrames(bytes);
    std::ofstream(work.Path() / "raw.ubx", std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    const Rnx rawOnly = Convbin("raw.ubx", work.Path());
    ASSERT_EQ(rawOnly.epochs.size(), 242u);
    // The 11 first phases and 29 of G26 the receiver flags (bit 1, and a slip
    // it gave with no phase twice, held for the next).
    EXPECT_EQ(ExpectSame(rawOnly, parsed), 40);
}

// The loss-of-lock digits convbin writes from RXM-RAWX's tracking status and
// lock time, a row a satellite over 12 epochs: the half cycle unresolved
// (bit 1) then resolved with and without a half cycle taken off, the lock
// time restarting or falling, a phase or a whole satellite missing for some
// epochs, a phase too noisy to keep; the parser's digits are the same.
TEST(UbxParser, RawxTrackingFlagsAsConvbinWritesThem) {
    struct Row {
        const char* what;
        // per epoch: trkStat (-1: the satellite not in the epoch), lock time in s, phase deviation steps
        std::function<void(int k, int& track, int& lock, int& cpStd)> at;
    };
    const Row rows[] = {
        {"clean", [](int, int&, int&, int&) {}},
        {"half cycle resolved at 5", [](int k, int& t, int&, int&) { t = 1 | 2 | (k >= 5 ? 4 : 0); }},
        {"half cycle taken off at 5", [](int k, int& t, int&, int&) { t = 1 | 2 | 4 | (k >= 5 ? 8 : 0); }},
        {"unresolved to 3, taken off", [](int k, int& t, int&, int&) { t = 1 | 2 | (k >= 3 ? 4 | 8 : 0); }},
        {"taken off, then not", [](int k, int& t, int&, int&) { t = 1 | 2 | 4 | (k < 4 ? 8 : 0); }},
        {"lock restarts at 6", [](int k, int&, int& l, int&) { l = k < 6 ? 20 + k : k - 6; }},
        {"lock falls at 4", [](int k, int&, int& l, int&) { l = k == 4 ? 20 : 20 + k; }},
        {"lock held at its limit", [](int, int&, int& l, int&) { l = 64; }},
        {"no phase 3-5", [](int k, int& t, int&, int&) { t = k >= 3 && k <= 5 ? 1 | 4 : 7; }},
        {"no phase 3-4, lock restarts at 3",
         [](int k, int& t, int& l, int&) {
             t = k == 3 || k == 4 ? 1 | 4 : 7;
             l = k < 3 ? 20 + k : k - 3;
         }},
        {"noisy phase 3-5", [](int k, int&, int&, int& c) { c = k >= 3 && k <= 5 ? 7 : 1; }},
        {"not tracked 2-3", [](int k, int& t, int&, int&) { t = k == 2 || k == 3 ? -1 : 7; }},
        {"first at 4", [](int k, int& t, int&, int&) { t = k < 4 ? -1 : 7; }},
    };
    std::vector<uint8_t> log;
    const gnss::models::GpsTime t0 = EncodeGpsTime(2019, 1, 1, 12, 0, 0);
    for (int k = 0; k < 12; ++k) {
        std::vector<Meas> meas;
        for (size_t i = 0; i < std::size(rows); ++i) {
            int track = 7, lock = 20 + k, cpStd = 1;
            rows[i].at(k, track, lock, cpStd);
            if (track < 0) continue;
            Meas m;
            m.gnss = 0, m.sv = static_cast<int>(i) + 1, m.cno = 45;
            m.pr = 2.0e7 + 1000.0 * static_cast<double>(i) + 100.0 * k;
            m.cp = m.pr / 0.19029367279836487, m.doppler = -100;
            m.track = track, m.lock = lock * 1000, m.cpStd = cpStd;
            meas.push_back(m);
        }
        const auto frame = Rawx(t0 + k * gnss::models::kTicksPerSecond, 1, meas);
        log.insert(log.end(), frame.begin(), frame.end());
    }
    mztest::IsolatedFolder work("ubx-");
    std::ofstream(work.Path() / "flags.ubx", std::ios::binary)
        .write(reinterpret_cast<const char*>(log.data()), static_cast<std::streamsize>(log.size()));
    const Rnx reference = Convbin("flags.ubx", work.Path());
    ASSERT_EQ(reference.epochs.size(), 12u);
    // The phases convbin flags: 13 first ones, 6 of an unresolved half
    // cycle, 3 where the half cycle was taken off or put back, 2 where the
    // lock time restarts or falls and 1 slip held over missing phases.
    const int flagged = ExpectSame(reference, Parse(log));
    std::printf("RXM-RAWX tracking: %d flagged phases the same as convbin's\n", flagged);
    EXPECT_EQ(flagged, 25);
}

// RXM-RAWX as an M8T writes it (no signal ids: GPS and SBAS L1 C/A) from
// convbin's epochs of the real log, with the log's subframes as RXM-SFRBX;
// and as an F9P writes it (GPS L1 C/A and L2 CL, GLONASS L1 and L2 OF,
// Galileo E1 C and E5b Q, BeiDou B1I and B2I) from the real epochs of a
// RINEX 3.03 file. convbin reads each log back.
TEST(UbxParser, RxmRawxLogsMatchConvbin) {
    mztest::IsolatedFolder work("ubx-");
    fs::copy_file(gnsstest::TestData(kRealLog), work.Path() / "real.ubx");
    const Rnx real = Convbin("real.ubx", work.Path());
    const std::vector<uint8_t> realBytes = ReadBytes((work.Path() / "real.ubx").string());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> m8 = SfrbxOfSfrb(realBytes);
    const auto m8Epochs = RawxLog(real, 0);
    m8.insert(m8.end(), m8Epochs.begin(), m8Epochs.end());

    // P43300USA: RINEX 3.03 of 2019-01-01 (compact; our crx2rnx, checked against the plain file elsewhere)
    const std::string crx = (work.Path() / "p433.crx").string();
    fs::copy_file(gnsstest::TestData("rinex/P43300USA_R_20190012056_17M_15S_MO.crx"), crx);
    int code = 0;
    platform::RunAndWait(std::string(MZ_TOOL_DIR) + "/crx2rnx", {"p433.crx"}, platform::SW_HIDE, 60000, work.Path().string(),
                         &code);
    ASSERT_EQ(code, 0);
    const Rnx p433 = ReadRinex3((work.Path() / "p433.rnx").string());
    ASSERT_EQ(p433.epochs.size(), 70u);
    const Case cases[] = {{"m8t.ubx", m8}, {"f9p.ubx", RawxLog(p433, 1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(work.Path() / c.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        const Rnx reference = Convbin(c.name, work.Path());
        ASSERT_FALSE(reference.epochs.empty());
        ExpectSame(reference, Parse(c.bytes));
    }
}

// The real log imported as a file of the project: its 242 epochs, each with
// a position computed from the log's own ephemerides, and the GPS
// ephemerides of its subframes as convbin decodes them (18 records of 9
// satellites: time of clock, square root of the semi-major axis and
// eccentricity as its navigation file gives them).
TEST(UbxParser, RealLogImportsWithItsEphemerides) {
    GnssTestDb db;
    mztest::IsolatedFolder work("ubx-");
    const std::string log = (work.Path() / "real.ubx").string();
    fs::copy_file(gnsstest::TestData(kRealLog), log);
    Convbin("real.ubx", work.Path());
    RFileInfo info;
    info.FileName = log;
    info.ShortName = "real";
    info.FileTime = gnss::models::GpsTimeToDateTime(EncodeGpsTime(2008, 5, 26, 6, 0, 0));
    TQVX_QRL_RTCM_StreamReader reader(info, db.project.get(), db.param.get(), TQVX_QRL_RTCM_StreamReader::Format::Ubx);
    reader.Init();
    const int32_t fileId = reader.ImportFile();
    ASSERT_GT(fileId, 0);
    const auto count = [&](const std::string& sql) {
        dao::Variant v;
        db.project->QueryValue(sql, {}, 0, v);
        return v.IsNull() ? int64_t{-1} : v.AsInt64();
    };
    EXPECT_EQ(count("SELECT Count(*) FROM Epochs"), 242);
    EXPECT_EQ(count("SELECT OrigFileTyp FROM RinexFiles"), 8);
    // RINEX 3 signals of the file: GPS and SBAS L1 C/A
    EXPECT_EQ(count("SELECT Count(*) FROM SignalCodes WHERE Signal = '1C' AND Band = 1 AND SysIndex IN (1, 4)"), 2);
    // positions from the third minute on, within 30 m of the convbin header's approximate position
    EXPECT_GT(count("SELECT Count(*) FROM Epochs WHERE Abs(X + 3869309.8) < 30 AND Abs(Y - 3436565.5) < 30 AND "
                    "Abs(Z - 3717365.9) < 30"),
              100);
    const auto theirs = gnsstest::ReadRinex3Kepler((work.Path() / "cv.nav").string(), 'G', 1);
    ASSERT_EQ(theirs.size(), 18u);
    EXPECT_EQ(count("SELECT Count(*) FROM Navigations WHERE SatCode = 1"), 18);
    for (const gnss::models::EphemData& e : theirs) {
        auto rs = db.project->OpenRecordsetBound("SELECT roota, ecc, toe FROM Navigations WHERE Svprn = ? AND GPSTime = ?",
                                                 {int{e.Svprn}, dao::Currency{e.Time}});
        ASSERT_FALSE(rs->Eof()) << gnss::models::SatNumberToText(e.Svprn) << " " << e.Time;
        EXPECT_NEAR(rs->GetDouble("roota"), e.roota, 1e-6);
        EXPECT_NEAR(rs->GetDouble("ecc"), e.ecc, 1e-12);
    }
}
