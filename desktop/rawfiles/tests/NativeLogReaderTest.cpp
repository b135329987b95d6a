// Native logs built by the test encoder from the message layouts (no outside
// reader of these logs exists), imported into a project and read back.
#include "rawfiles/NativeLogReader.h"

#include "GnssTestDb.h"
#include "QrlTestEncoder.h"
#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "gnss/TimeScales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>

using namespace qvx;
using namespace qrltest;

namespace {

// A GPS ephemeris body of the 122-byte layout.
std::string Ge(uint8_t prn, int16_t week, int32_t toc) {
    // The body starts as zeros, so a field not set below reads as zero. The satellite number is at
    // 0, the clock time at 8, the week at 14, the orbit's reference time at 32 (given the same
    // value), then the root of the semi-major axis and the eccentricity. memcpy is needed because
    // offsets such as 14, 38 and 46 are not aligned for their types.
    std::string b(122, '\0');
    b[0] = static_cast<char>(prn);
    std::memcpy(&b[8], &toc, 4);
    std::memcpy(&b[14], &week, 2);
    std::memcpy(&b[32], &toc, 4);
    const double sqrtA = 5153.7, e = 0.01;
    std::memcpy(&b[38], &sqrtA, 8);
    std::memcpy(&b[46], &e, 8);
    return QrlMessage("GE", b);
}

// The order counts: the antenna test assigns letters to satellites by position in this list. The
// fractions of a metre differ, so a code stored under the wrong satellite or cut to whole metres
// shows up.
const std::vector<Sat> kSats = {{3, 21000000.25}, {7, 22000000.5}, {12, 23500000.75}};

// One complete import, run by the constructor; the tests then look at the database, the log lines
// and the error text. The reader works on raw pointers into db, so db is declared first and
// destroyed last. The log sink captures this, so the object has to stay where it was built.
struct Imported {
    GnssTestDb db;
    std::unique_ptr<TQVX_QRL_Reader> reader;
    std::vector<std::string> log;
    std::string error;

    // The setup callback runs after Init and after ComputePositions is set, so it can override
    // either, and before Import, so its choices apply to the whole read.
    explicit Imported(const std::string& bytes, bool compute = true, const std::function<void(TQVX_QRL_Reader&)>& setup = {}) {
        const std::string path = db.File("BASE0001.qrl");
        // The stream is a temporary that closes at the end of this statement, which puts the
        // complete log on disk before the reader opens it. Binary mode keeps line-end bytes inside
        // message bodies unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        RFileInfo info;
        info.FileName = path;
        info.ShortName = "BASE0001.qrl";
        // As the import does, the unique key of Epochs is dropped while files are read.
        db.project->Execute("DROP INDEX [RecID] ON [Epochs]");
        reader = std::make_unique<TQVX_QRL_Reader>(info, db.param.get(), db.project.get());
        reader->Init();
        reader->ComputePositions = compute;
        if (setup) setup(*reader);
        reader->SetLogSink([this](const std::string& l) { log.push_back(l); });
        // An exception from Import becomes text in error, so a test can assert on it and still
        // query what was stored. Failures in the steps before this one are not caught and end the
        // test.
        try {
            reader->Import();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }
    // Meant for statements that give one number; the 0 is the value passed as the default when the
    // query yields none.
    int Count(const std::string& sql) {
        dao::Variant v;
        db.project->QueryValueBound(sql, {}, 0, v);
        return v.AsInt32();
    }
    // GPSTime → satellite → C/A code, read back through the ordered join.
    std::map<gnss::models::GpsTime, std::map<int, double>> Codes() {
        // Entries are created slot by slot, so an epoch stored without satellites does not appear
        // here, and epochs of two files with the same time share one entry. Tests that count
        // epochs as such query the Epochs table instead.
        std::map<gnss::models::GpsTime, std::map<int, double>> out;
        TQVX_Epoch e(db.project.get(), db.param.get(), true);
        e.Init();
        e.SetRecordset(db.project->OpenRecordset(e.BuildSelectSql(0)), true);
        // Read returns true at the end of the recordset, hence the negation. Item 0 of a slot is
        // the C/A code.
        while (!e.Read())
            for (int i = 0; i < e.SlotCount(); ++i) out[e.GPSTime][int32_t{e.Slot(i).Sat}] = e.Slot(i).Items[0].value;
        return out;
    }
    // Matches a part of a line, so tests can leave out counts or details that follow the text they
    // look for.
    bool Logged(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// The day is the first of GPS week 1710, so a time of day and a time of week are the same number
// in these tests: 36000 s is 10:00:00 in both readings.
const gnss::models::GpsTime kDay = EncodeGpsTime(2012, 10, 14, 0, 0, 0);

// Ten epochs one second apart, from 36000000 ms (10:00:00) to 36009000 ms. The flag selects which
// of the encoder's two epoch endings is written.
std::string TenEpochs(bool bar) {
    std::string s = Header();
    for (int i = 0; i < 10; ++i) s += Epoch(36000000 + 1000 * static_cast<uint32_t>(i), kSats, bar);
    return s;
}

}  // namespace

TEST(NativeLogReader, TenEpochsWithEphemeris) {
    // The week goes in modulo 1024, so 1710 is written as 686, and the reference time is 36000 +
    // 7200 = 43200 s, two hours after the first epoch.
    Imported run(TenEpochs(true) + Ge(3, 1710 % 1024, 36000 + 2 * 3600));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.Count("SELECT Count(*) FROM RinexFiles"), 1);
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Epochs"), 10);
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Navigations"), 1);
    const auto codes = run.Codes();
    ASSERT_EQ(codes.size(), 10u);
    EXPECT_EQ(codes.begin()->first, kDay + 36000 * gnss::models::kTicksPerSecond);
    EXPECT_EQ(codes.rbegin()->first, kDay + 36009 * gnss::models::kTicksPerSecond);
    for (const auto& [t, sats] : codes) {
        ASSERT_EQ(sats.size(), 3u);
        // Stored to the centimetre (the slot's code precision).
        EXPECT_NEAR(sats.at(3), 21000000.25, 0.006);
        EXPECT_NEAR(sats.at(12), 23500000.75, 0.006);
    }
    TQVX_FileHeader h(run.db.project.get(), run.db.param.get());
    ASSERT_TRUE(h.LoadByFileID(run.reader->FileIds()[0]));
    EXPECT_EQ(h.OrigFileTyp, 1);
    EXPECT_EQ(h.Receiver.ReceiverNumber, "ABC123");
    EXPECT_EQ(h.Receiver.ReceiverFirmwareVersion, "3.7.1");
    EXPECT_EQ(h.MarkerName, "BASE0001");
    // The interval follows from the epochs, which lie 1000 ms apart.
    EXPECT_DOUBLE_EQ(h.ObsInterval, 1.0);
    EXPECT_EQ(h.GPSTimeBeg, kDay + 36000 * gnss::models::kTicksPerSecond);
    // The version text 3.7.1 becomes one comparable number: 3 × 10000 + 7 × 100 + 1 = 30701.
    EXPECT_EQ(run.reader->FirmwareNumber(), 30701);
}

TEST(NativeLogReader, EpochEndsAndDamage) {
    Imported withBar(TenEpochs(true)), withTilde(TenEpochs(false));
    ASSERT_EQ(withBar.error, "");
    ASSERT_EQ(withTilde.error, "");
    // Comparing the complete maps checks times, satellites and codes at once: the way an epoch
    // ends must not change what is stored.
    EXPECT_EQ(withBar.Codes(), withTilde.Codes());

    // Garbage first and one damaged Doppler message: nothing else is lost.
    std::string damaged = "garbage 12005 \xD3\x00" + Header();
    for (int i = 0; i < 10; ++i) {
        std::string e = Epoch(36000000 + 1000 * static_cast<uint32_t>(i), kSats, true);
        if (i == 4) {
            // One bit is flipped eight bytes past the start of the message id. The id itself stays
            // whole, so the reader still meets a Doppler message, and the change has to be caught
            // by the checksum. It is done in the fifth epoch, so good epochs lie on both sides.
            const size_t dc = e.find("DC0");
            e[dc + 8] ^= 0x40;
        }
        damaged += e;
    }
    Imported run(damaged);
    ASSERT_EQ(run.error, "");
    EXPECT_TRUE(run.Logged("Crc errors: 1 ")) << (run.log.empty() ? "" : run.log.back());
    const auto codes = run.Codes();
    EXPECT_EQ(codes.size(), 10u);
    EXPECT_EQ(codes, withBar.Codes());
    // Ten epochs of three satellites give 30 rows, so the epoch with the damaged message keeps its
    // satellites too.
    EXPECT_EQ(run.Count("SELECT Count(*) FROM SatHeader"), 30);
}

TEST(NativeLogReader, BodyShortOfTheSatelliteListDropsThatEpoch) {
    std::string s = Header();
    for (int i = 0; i < 5; ++i) {
        std::string e = Epoch(36000000 + 1000 * static_cast<uint32_t>(i), kSats, true);
        if (i == 2) {
            // An RC of two values for three satellites.
            std::string rc;
            // The RC body holds ranges as travel times in seconds, one double for each satellite,
            // hence the division by the speed of light. Two values make 16 bytes where three
            // satellites need 24.
            for (int k = 0; k < 2; ++k) rc += Bytes(kSats[static_cast<size_t>(k)].range / gnss::kSpeedOfLight);
            // The replaced stretch runs from the RC id to the id of the 1R message, which relies
            // on the encoder writing 1R directly after RC. The new message is encoded as a whole,
            // so what is wrong with it is its length against the satellite list, not its framing.
            const size_t at = e.find("RC0"), end = e.find("1R0");
            e.replace(at, end - at, QrlMessage("RC", rc));
        }
        s += e;
    }
    Imported run(s);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Epochs"), 4);
    // The numbers in the text are the body size and the satellite count, 16 bytes for 3
    // satellites. The comparison adds 0 or 1 per line, and the sum of 1 shows that the other four
    // epochs raise no such message.
    int lines = 0;
    for (const auto& l : run.log) lines += l.find("Bad message size 16/3 on tag RC") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST(NativeLogReader, TimeRules) {
    // Each case is a complete log with the epoch times expected from it. The RD body written by
    // hand is a two-byte year, then month, day and a time-scale byte, where 1 stands for UTC:
    // 36000000 ms on that scale becomes 36000 + 16 = 36016 s of GPS time.
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<gnss::models::GpsTime> times;
    } cases[] = {
        // Past midnight the time of day restarts: the next day.
        {"midnight",
         Header() + Epoch(86398000, kSats, true) + Epoch(86399000, kSats, true) + Epoch(0, kSats, true) +
             Epoch(1000, kSats, true),
         {kDay + 86398 * gnss::models::kTicksPerSecond, kDay + 86399 * gnss::models::kTicksPerSecond,
          kDay + gnss::models::kTicksPerDay, kDay + gnss::models::kTicksPerDay + gnss::models::kTicksPerSecond}},
        // A date after the first epoch still dates every epoch.
        {"late date",
         QrlMessage("~~", Bytes(uint32_t{36000000})) + Header().substr(0) + QrlMessage("SI", "\x03") +
             Epoch(36001000, kSats, true),
         {kDay + 36001 * gnss::models::kTicksPerSecond}},
        // UTC receiver time: GPS time is 16 s ahead in 2012.
        {"utc scale",
         QrlMessage("RD", Bytes(uint16_t{2012}) + std::string{10, 14, 1}) + Epoch(36000000, kSats, true),
         {kDay + 36016 * gnss::models::kTicksPerSecond}},
    };
    for (const auto& c : cases) {
        // A new database for each case keeps the epochs of one log out of the next comparison.
        Imported run(c.bytes);
        ASSERT_EQ(run.error, "") << c.what;
        std::vector<gnss::models::GpsTime> got;
        // The map is sorted by time, so got is ascending and the expected lists must be too.
        // Comparing complete vectors also catches an extra epoch, not just a missing one.
        for (const auto& [t, sats] : run.Codes()) got.push_back(t);
        EXPECT_EQ(got, c.times) << c.what;
    }
}

TEST(NativeLogReader, ReceiverSolutionAndAntennas) {
    // PO with a sigma of 8 m, then DP with HDOP 2: Rms 8 / (4 · 2) = 1 m.
    const std::string po =
        QrlMessage("PO", Bytes(-3869297.5) + Bytes(3436571.25) + Bytes(3717369.5) + Bytes(8.0f) + std::string(1, '\x01'));
    // DP comes after PO within the epoch, and its first value is the HDOP. Position computing is
    // switched off for this import, and the expected X is exactly the one sent in PO.
    const std::string dp = QrlMessage("DP", Bytes(2.0f) + Bytes(3.0f) + Bytes(1.5f));
    Imported run(Header() + Epoch(36000000, kSats, true, po + dp) + Epoch(36001000, kSats, true, po), false);
    ASSERT_EQ(run.error, "");
    auto rs = run.db.project->OpenRecordset("SELECT X, Rms, hdop FROM Epochs ORDER BY GPSTime");
    ASSERT_FALSE(rs->Eof());
    EXPECT_DOUBLE_EQ(rs->GetDouble("X"), -3869297.5);
    EXPECT_NEAR(rs->GetDouble("Rms"), 1.0, 1e-6);
    rs->MoveNext();
    EXPECT_NEAR(rs->GetDouble("Rms"), 8.0, 1e-6);  // a PO without DP keeps its sigma
    TQVX_FileHeader h(run.db.project.get(), run.db.param.get());
    ASSERT_TRUE(h.LoadByFileID(run.reader->FileIds()[0]));
    // The header's approximate position also comes from the receiver's solution.
    EXPECT_DOUBLE_EQ(h.ApproxX, -3869297.5);

    // AN "a", "a", "b": two files, marker names with the antenna letters.
    std::string two = Header();
    // AN holds one letter per satellite in list order: satellites 3 and 7 belong to antenna a,
    // satellite 12 to antenna b.
    for (int i = 0; i < 3; ++i) two += Epoch(36000000 + 1000 * static_cast<uint32_t>(i), kSats, true, QrlMessage("AN", "aab"));
    Imported pair(two);
    ASSERT_EQ(pair.error, "");
    EXPECT_EQ(pair.Count("SELECT Count(*) FROM RinexFiles"), 2);
    // The ids are indexed by antenna, and a nonzero id means that a file was created for it. Both
    // are asserted here because the queries below would otherwise look up file 0.
    const auto ids = pair.reader->FileIds();
    ASSERT_NE(ids[0], 0);
    ASSERT_NE(ids[1], 0);
    const char* names[2] = {"BASE0001_a", "BASE0001_b"};
    const int sats[2] = {2, 1};
    for (int i = 0; i < 2; ++i) {
        TQVX_FileHeader f(pair.db.project.get(), pair.db.param.get());
        ASSERT_TRUE(f.LoadByFileID(ids[static_cast<size_t>(i)]));
        EXPECT_EQ(f.MarkerName, names[i]);
        dao::Variant v;
        pair.db.project->QueryValueBound(
            "SELECT Count(*) FROM SatHeader AS s INNER JOIN Epochs AS e ON s.EpochID = e.EpochID WHERE e.FileID = ?",
            {ids[static_cast<size_t>(i)]}, 0, v);
        // Three epochs with two satellites on antenna a give 6 rows, and with one satellite on
        // antenna b 3 rows.
        EXPECT_EQ(v.AsInt32(), 3 * sats[i]);
    }
}

TEST(NativeLogReader, SecondReceiverEndsTheNavigationPass) {
    // A second receiver id ends the pass that reads receiver parameters; the
    // epoch pass then reads the whole log.
    std::string s = TenEpochs(true);
    // Encoding the sixth epoch again gives the same bytes, so find returns its start and the new
    // id lands between two complete epochs. Were the arguments to differ from those in TenEpochs,
    // find would return npos and insert would throw.
    s.insert(s.find(Epoch(36005000, kSats, true)), QrlMessage("PM", "rcv/id=\"XYZ999\""));
    Imported run(s);
    EXPECT_TRUE(run.Logged("rcv/id was changed"));
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Epochs"), 10);
    EXPECT_EQ(run.error, "");
}

namespace {

// A raw epoch of record type 0: two GPS satellites with L1 C/A and L2, one
// GLONASS satellite (receiver number 45 + channel 2, slot 9) with L1.
std::string RawEpoch(uint32_t towMs) {
    // The twelve-byte head: week at 2, milliseconds of the week at 4 and the layout word at 10.
    // The week is stored without its 1024-week cycle, 1710 - 1024 = 686. The 3 at bit 8 of the
    // layout equals the number of satellite blocks appended below, so the two must change
    // together.
    std::string b(12, '\0');
    const uint16_t week = 1710 - 1024, layout = (0 << 13) | (3 << 8) | (0 << 5) | 4;
    std::memcpy(&b[2], &week, 2);
    std::memcpy(&b[4], &towMs, 4);
    std::memcpy(&b[10], &layout, 2);
    // One signal record of 14 bytes. The second word packs three values: the carrier in the upper
    // 20 bits, the signal code in bits 9 to 11 and the whole dB-Hz in bits 0 to 8.
    auto signal = [](int16_t codeOffset, int32_t carrier, int code, int snr, int tenths, int32_t doppler) {
        std::string r(14, '\0');
        // The shift is made on the unsigned value because carriers such as -2000 are negative; the
        // cast back keeps the sign bit pattern. The Doppler below is moved up 7 bits in the same
        // way.
        const int32_t word = static_cast<int32_t>((static_cast<uint32_t>(carrier) << 12) | (code << 9) | snr);
        // The tenths of a dB-Hz sit in the top four bits, so 6 is written as 24576 and, with 45 in
        // the word above, gives 45.6 dB-Hz.
        const uint16_t t = static_cast<uint16_t>(tenths << 12);
        const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(doppler) << 7);
        std::memcpy(&r[0], &codeOffset, 2);
        std::memcpy(&r[2], &word, 4);
        std::memcpy(&r[8], &t, 2);
        std::memcpy(&r[10], &d, 4);
        return r;
    };
    // A satellite block of six bytes precedes its signal records: range, receiver satellite number
    // and the number of signals less one, so two signals are written as 1. The count has to agree
    // with the records appended after it.
    auto sat = [](uint32_t range, uint8_t rcv, int signals) {
        std::string h(6, '\0');
        std::memcpy(&h[0], &range, 4);
        h[4] = static_cast<char>(rcv);
        h[5] = static_cast<char>(signals - 1);
        return h;
    };
    b += sat(1050000000, 3, 2) + signal(25, -2000, 0, 45, 6, -1234) + signal(50, 1000, 2, 38, 0, 5);
    b += sat(1100000000, 7, 1) + signal(-10, 0, 0, 40, 0, 0);
    // For GLONASS the slot is sent in the upper bits of the code offset field: 9 << 11 is 18432,
    // which still fits a signed 16-bit value. Taken as an offset it would add 18432 × 0.02 =
    // 368.64 m to the range, which the expected 20000000.0 rules out.
    b += sat(1000000000, 47, 1) + signal(static_cast<int16_t>(9 << 11), 4, 0, 44, 0, 0);
    return QrlMessage("rM", b);
}

}  // namespace

// Raw epochs only: every one is an epoch of antenna 0 under the log's file.
TEST(NativeLogReader, RawEpochsOnly) {
    // This log has no date message, so the epoch times rest on the week and milliseconds inside
    // the raw epochs, and the stored week 686 must come out as 1710.
    Imported run(QrlMessage("QR", "RLOGF QRL raw Receiver Log File") + RawEpoch(36000000) + RawEpoch(36001000) +
                 RawEpoch(36002000));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.Count("SELECT Count(*) FROM RinexFiles"), 1);
    const auto ids = run.reader->FileIds();
    dao::Variant v;
    run.db.project->QueryValueBound("SELECT Count(*) FROM Epochs WHERE FileID = ?", {ids[0]}, 0, v);
    EXPECT_EQ(v.AsInt32(), 3);
    const gnss::models::GpsTime t0 = gnss::models::WeekSecondsToGpsTime(1710, 36000);
    EXPECT_EQ(run.reader->FirstTime(), t0);
    TQVX_Epoch e(run.db.project.get(), run.db.param.get(), true);
    e.Init();
    e.SetRecordset(run.db.project->OpenRecordset(e.BuildSelectSql(0)), true);
    ASSERT_FALSE(e.Read());
    EXPECT_EQ(e.GPSTime, t0);
    ASSERT_EQ(e.SlotCount(), 3);
    // The second argument is the system number, 1 for GPS and 2 for GLONASS. SlotOfSat gives a
    // negative index for an absent satellite, so both results are checked before they are used as
    // indexes.
    const int g3 = e.SlotOfSat(gnss::models::MakeSatNumber(3, 1)), r9 = e.SlotOfSat(gnss::models::MakeSatNumber(9, 2));
    ASSERT_GE(g3, 0);
    ASSERT_GE(r9, 0);
    const ObsSlotRecord& s = e.Slot(g3);
    // Range 1050000000 × 0.02 m, code offset 25 × 0.02 m, carrier −2000 × 0.5 mm.
    EXPECT_NEAR(s.Items[0].value, 21000000.5, 0.006);
    EXPECT_EQ(s.Items[0].quality, 46);                          // 45.6 dB-Hz rounded
    EXPECT_NEAR(s.Items[9].value, 21000001.0, 0.006);           // signal code 2: band 4, item 10
    EXPECT_NEAR(e.Slot(r9).Items[0].value, 20000000.0, 0.006);  // the slot bits are not a code offset
}

// A GLONASS ephemeris of layout G: slot 9, channel −2, day 288 of the cycle
// that starts 2012-01-01, tb 09:00 Moscow time: 06:00 UTC on 2012-10-14.
TEST(NativeLogReader, GlonassEphemeris) {
    // Day 288 counts from 1 as 1 January: 274 days to the end of September in the leap year 2012,
    // plus 14. The time tb is in seconds of the Moscow day, three hours ahead of UTC.
    std::string g(87, '\0');
    g[0] = 9;
    g[1] = static_cast<char>(-2);
    const int16_t day = 288;
    const int32_t tk = 9 * 3600, tb = 9 * 3600;
    const double x = 12345.678;
    const float tau = 1.5e-5f, gamma = 1e-12f;
    std::memcpy(&g[2], &day, 2);
    std::memcpy(&g[4], &tk, 4);
    std::memcpy(&g[8], &tb, 4);
    std::memcpy(&g[15], &x, 8);
    std::memcpy(&g[71], &tau, 4);
    std::memcpy(&g[75], &gamma, 4);
    // 79 bytes is the shortest length that still holds gamma, which occupies bytes 75 to 78. This
    // body gets satellite 10 so that it makes its own row; the third one, cut to 60 bytes, ends
    // before tau and adds no row.
    std::string short80(g.substr(0, 79));
    short80[0] = 10;
    Imported run(Header() + Epoch(36000000, kSats, true) + QrlMessage("NE", g) + QrlMessage("NE", short80) +
                 QrlMessage("NE", g.substr(0, 60)));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Navigations WHERE SatCode = 2"), 2);  // bodies of 87 and 79 bytes
    auto rs = run.db.project->OpenRecordset("SELECT * FROM Navigations WHERE SatCode = 2 ORDER BY Svprn");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetInteger("Svprn"), gnss::models::MakeSatNumber(9, 2));
    // The column holds seconds, so it is scaled and rounded to ticks. No leap seconds are added
    // here: the stored time reads 06:00:00, the UTC value, and Tk is likewise moved from 9 h to 6
    // h.
    EXPECT_EQ(std::llround(rs->GetDouble("GPSTime") * gnss::models::kTicksPerSecond), EncodeGpsTime(2012, 10, 14, 6, 0, 0));
    EXPECT_EQ(rs->GetInteger("freq_num"), -2);
    EXPECT_DOUBLE_EQ(rs->GetDouble("Sat_X"), x);
    EXPECT_EQ(rs->GetInteger("Tk"), 6 * 3600);
}

TEST(NativeLogReader, IonosphereAndTimeParameters) {
    // A complete IO body is 4 + 2 + 8 × 4 = 38 bytes. The copy cut to 20 bytes at the end of the
    // log must not add a second row to Iono.
    std::string io = Bytes(uint32_t{432000}) + Bytes(uint16_t{1710 % 1024});
    for (int i = 0; i < 8; ++i) io += Bytes(static_cast<float>(1e-8 * (i + 1)));
    const std::string uo = Bytes(1e-9) + Bytes(2e-14f) + Bytes(uint32_t{405504}) + Bytes(uint16_t{1710}) + Bytes(int8_t{16}) +
                           Bytes(uint8_t{7}) + Bytes(uint16_t{1711}) + Bytes(int8_t{16});
    Imported run(Header() + Epoch(36000000, kSats, true) + QrlMessage("IO", io) + QrlMessage("UO", uo) +
                 QrlMessage("IO", io.substr(0, 20)));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Iono"), 1);
    EXPECT_EQ(run.Count("SELECT Count(*) FROM TimeParams"), 1);
}

namespace {

// The type of v decides how many bytes are written: 1.5e-8f fills four, 5153.7 fills eight.
// Callers therefore pass suffixed or braced literals, and the body must already reach at + sizeof
// v, since memcpy does not extend it.
template <class T>
void Put(std::string& b, size_t at, T v) {
    std::memcpy(&b[at], &v, sizeof v);
}

// Time columns hold seconds as a double. Rounding, not truncation, restores the exact tick when
// the stored value lies slightly below it.
gnss::models::GpsTime Ticks(TXNV_Recordset& rs, const char* column) {
    return std::llround(rs.GetDouble(column) * gnss::models::kTicksPerSecond);
}

// Layout E with a few distinct elements; M0 in semicircles.
std::string KeplerBody(uint8_t sat, int16_t week, int32_t toc, size_t size = 122) {
    // The size is a parameter because Galileo bodies are longer, 144 bytes, with their own fields
    // after offset 122, and because a wrong length is tried for QZSS.
    std::string b(size, '\0');
    b[0] = static_cast<char>(sat);
    Put(b, 8, toc);
    Put(b, 14, week);
    Put(b, 16, 1.5e-8f);
    Put(b, 32, toc);
    Put(b, 38, 5153.7);
    Put(b, 46, 0.01);
    Put(b, 54, 0.25);
    return b;
}

// Restores the program's system selection when a test changed it.
struct SystemsSelected {
    // The old mask is taken by this initializer before the constructor body sets the new one. The
    // destructor runs even when an ASSERT leaves the test early, so later tests see the program's
    // own selection. It has to be a named object; a temporary would restore the mask at once.
    uint16_t saved = ImportSystemsMask();
    explicit SystemsSelected(uint16_t mask) { SetImportSystemsMask(mask); }
    ~SystemsSelected() { SetImportSystemsMask(saved); }
};

}  // namespace

// The ephemerides of the other systems: satellite, system and reference
// time from each system's week and seconds (2012-10-14 starts GPS week
// 1710, Galileo and IRNSS week 686, BeiDou week 354 14 s later).
TEST(NativeLogReader, EphemeridesOfEverySystem) {
    std::string en = KeplerBody(11, 686, 43200, 144), enF = en;
    Put(en, 122, 2.5e-9f);  // BGD E1/E5a
    Put(en, 138, 0.125f);   // ai2
    en[143] = 1;
    // The F/NAV copy gets its own satellite number, 12, so that storing it by mistake would add a
    // row and not hide behind satellite 11.
    enF[0] = 12;
    enF[143] = 2;  // F/NAV: not stored
    // The SBAS body holds a position in place of orbit elements: seconds at 4, X at 8, the clock
    // offset at 56 and the full GPS week at 68, where the body ends at 70 bytes.
    std::string we(70, '\0');
    we[0] = static_cast<char>(120);
    Put(we, 4, int32_t{43200});
    Put(we, 8, 24000000.5);
    Put(we, 56, 3.5e-7f);
    Put(we, 68, uint16_t{1710});
    const std::string log = Header() + Epoch(36000000, kSats, true) + QrlMessage("EN", en) + QrlMessage("EN", enF) +
                            QrlMessage("CN", KeplerBody(6, 354, 43200)) + QrlMessage("QE", KeplerBody(193, 686, 43200)) +
                            QrlMessage("QE", KeplerBody(194, 686, 43200, 130)) +  // QZSS only of 122 bytes
                            QrlMessage("IE", KeplerBody(2, 686, 43200)) + QrlMessage("WE", we) +
                            QrlMessage("WD", std::string(20, '\x11'));
    // IRNSS is not imported unless the settings say so.
    SystemsSelected withIrnss(kBuiltInImportMask | (1u << 5));
    Imported run(log);
    ASSERT_EQ(run.error, "");
    // Weeks are converted by each system's own start: Galileo and IRNSS 686 + 1024 = 1710, BeiDou
    // 354 + 1356 = 1710 with its 43200 s moved to 43214. Satellites 193 and 120 are already
    // program-wide numbers and need no MakeSatNumber.
    const struct {
        gnss::models::SatNumber sat;
        int system;
        gnss::models::GpsTime time;
    } expected[] = {
        {gnss::models::MakeSatNumber(11, 3), 3, gnss::models::WeekSecondsToGpsTime(1710, 43200)},
        {gnss::models::MakeSatNumber(6, 8), 8, gnss::models::WeekSecondsToGpsTime(1710, 43214)},
        {193, 7, gnss::models::WeekSecondsToGpsTime(1710, 43200)},
        {gnss::models::MakeSatNumber(2, 5), 5, gnss::models::WeekSecondsToGpsTime(1710, 43200)},
        {120, 4, gnss::models::WeekSecondsToGpsTime(1710, 43200)},
    };
    // Eight messages give five rows: the F/NAV body, the QZSS body of 130 bytes and the WD message
    // are left out.
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Navigations"), 5);
    for (const auto& x : expected) {
        auto rs = run.db.project->OpenRecordsetBound("SELECT * FROM Navigations WHERE Svprn = ?", {int{x.sat}});
        ASSERT_FALSE(rs->Eof()) << int{x.sat};
        EXPECT_EQ(rs->GetInteger("SatCode"), x.system);
        EXPECT_EQ(Ticks(*rs, "GPSTime"), x.time) << int{x.sat};
        if (gnss::SatSystemOf(x.system) == gnss::SatSystem::Sbas) {
            EXPECT_DOUBLE_EQ(rs->GetDouble("Sat_X"), 24000000.5);
            // The value was sent as a four-byte float, so it is compared within the float's
            // precision, not as an exact double.
            EXPECT_NEAR(rs->GetDouble("af0"), 3.5e-7, 1e-13);
            continue;
        }
        EXPECT_DOUBLE_EQ(rs->GetDouble("roota"), 5153.7);
        EXPECT_DOUBLE_EQ(rs->GetDouble("mo"), 0.25 * 3.1415926535897932387);
        EXPECT_EQ(rs->GetInteger("toe"), 43200);
        if (gnss::SatSystemOf(x.system) == gnss::SatSystem::Galileo) {
            // Galileo rows keep their additional values in columns that SBAS rows use for position
            // and motion: the E1/E5a group delay in Sat_X and ai2 in Sat_Ydot2.
            EXPECT_NEAR(rs->GetDouble("Sat_X"), 2.5e-9, 1e-15);
            EXPECT_DOUBLE_EQ(rs->GetDouble("Sat_Ydot2"), 0.125);
            EXPECT_EQ(rs->GetInteger("iodc"), 1);  // the navigation type
        }
    }

    // Without Galileo among the imported systems its ephemerides and
    // satellites are left out.
    SetImportSystemsMask(kBuiltInImportMask & ~(1u << 3));
    std::vector<Sat> mixed = kSats;
    mixed.push_back({72, 24500000.0});  // E02
    Imported without(Header() + Epoch(36000000, mixed, true) + QrlMessage("EN", en) + Ge(3, 1710 % 1024, 43200));
    ASSERT_EQ(without.error, "");
    EXPECT_EQ(without.Count("SELECT Count(*) FROM Navigations"), 1);
    // Of four satellites tracked, E02 is dropped and three remain; the single Navigations row is
    // the GPS ephemeris.
    EXPECT_EQ(without.Count("SELECT Count(*) FROM SatHeader"), 3);
}

TEST(NativeLogReader, AlmanacsAndTimeParameters) {
    // Kepler almanac bodies: sv, wna, toa, health, signal health, configuration, nine singles.
    auto kepler = [](uint8_t sv, int16_t wna, int32_t toa) {
        std::string b(46, '\0');
        b[0] = static_cast<char>(sv);
        Put(b, 1, wna);
        Put(b, 3, toa);
        b[9] = 9;
        Put(b, 18, 5153.625f);  // rootA
        Put(b, 26, 0.5f);       // m0
        Put(b, 42, -2.5e-9f);   // omegaDot
        return b;
    };
    // The tlam of 3600.5 goes into its own column and does not shift the time of the record, which
    // is expected at 00:00 Moscow time of day 288.
    std::string na(45, '\0');
    na[0] = 9;
    na[1] = static_cast<char>(-2);
    Put(na, 2, int16_t{288});
    Put(na, 4, 3600.5f);
    na[8] = 1;
    Put(na, 13, -1.25e-8);
    Put(na, 33, -2655.75f);  // delT
    auto u = [](double a0, uint32_t tot, uint16_t wnt) {
        return Bytes(a0) + Bytes(1e-14f) + Bytes(tot) + Bytes(wnt) + Bytes(int8_t{16}) + Bytes(uint8_t{7}) + Bytes(wnt) +
               Bytes(int8_t{16});
    };
    std::string nu = Bytes(-1.5e-8) + std::string(14, '\0') + Bytes(int16_t{288});
    // The EA body has satellite number 0, so it is reported in the log and not stored: four
    // almanac messages, three rows.
    Imported run(Header() + Epoch(36000000, kSats, true) + QrlMessage("GA", kepler(5, 686, 61440)) +
                 QrlMessage("CA", kepler(6, 354, 61440)) + QrlMessage("EA", kepler(0, 686, 61440)) + QrlMessage("NA", na) +
                 QrlMessage("IU", u(2e-9, 61440, 686)) + QrlMessage("CU", u(3e-9, 14, 354)) + QrlMessage("NU", nu));
    EXPECT_TRUE(run.Logged("Bad navigation data data 0 3"));  // an almanac of no satellite
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Almanach"), 3);
    const struct {
        gnss::models::SatNumber sat;
        int system;
        gnss::models::GpsTime time;
    } almanacs[] = {
        {gnss::models::MakeSatNumber(5, 1), 1, gnss::models::WeekSecondsToGpsTime(1710, 61440)},
        {gnss::models::MakeSatNumber(6, 8), 8, gnss::models::WeekSecondsToGpsTime(1710, 61454)},
        // 00:00 Moscow time of day 288 of 2012: 21:00 UTC the day before, 16 s later in GPS time.
        {gnss::models::MakeSatNumber(9, 2), 2, EncodeGpsTime(2012, 10, 13, 21, 0, 16)},
    };
    for (const auto& x : almanacs) {
        auto rs = run.db.project->OpenRecordsetBound("SELECT * FROM Almanach WHERE SatNum = ?", {int{x.sat}});
        ASSERT_FALSE(rs->Eof()) << int{x.sat};
        EXPECT_EQ(rs->GetInteger("SatCode"), x.system);
        EXPECT_EQ(Ticks(*rs, "GPSTime"), x.time) << int{x.sat};
        if (gnss::SatSystemOf(x.system) == gnss::SatSystem::Glonass) {
            EXPECT_EQ(rs->GetInteger("frqNum"), -2);
            EXPECT_DOUBLE_EQ(rs->GetDouble("tlam"), 3600.5);
            EXPECT_DOUBLE_EQ(rs->GetDouble("tauSys"), -1.25e-8);
            EXPECT_DOUBLE_EQ(rs->GetDouble("delT"), -2655.75);
        } else {
            EXPECT_EQ(rs->GetInteger("config"), 9);
            EXPECT_DOUBLE_EQ(rs->GetDouble("rootA"), 5153.625);
            EXPECT_DOUBLE_EQ(rs->GetDouble("m0"), 0.5);
            EXPECT_NEAR(rs->GetDouble("omegaDot"), -2.5e-9, 1e-16);
        }
    }
    // The time is converted to GPS time, while wnt keeps the week as sent for systems 5 and 8. For
    // BeiDou 14 s of week 354 become 14 + 14 = 28 s of GPS week 1710. The GLONASS message has a
    // day instead of a week, so its wnt is the GPS week derived from that day.
    const struct {
        int system;
        gnss::models::GpsTime time;
        int wnt;
        double a0;
    } params[] = {
        {5, gnss::models::WeekSecondsToGpsTime(1710, 61440), 686, 2e-9},
        {8, gnss::models::WeekSecondsToGpsTime(1710, 28), 354, 3e-9},  // BeiDou week 354 from 14 s after GPS week 1710
        // Moscow day 288 less 3 h lies in GPS week 1709.
        {2, gnss::models::WeekSecondsToGpsTime(1709, 0), 1709, -1.5e-8},
    };
    EXPECT_EQ(run.Count("SELECT Count(*) FROM TimeParams"), 3);
    for (const auto& x : params) {
        auto rs = run.db.project->OpenRecordsetBound("SELECT * FROM TimeParams WHERE Sys1 = ?", {x.system});
        ASSERT_FALSE(rs->Eof()) << x.system;
        EXPECT_EQ(rs->GetInteger("Sys2"), 9);
        EXPECT_EQ(Ticks(*rs, "GPSTime"), x.time) << x.system;
        EXPECT_EQ(rs->GetInteger("wnt"), x.wnt);
        EXPECT_DOUBLE_EQ(rs->GetDouble("a0"), x.a0);
    }
}

TEST(NativeLogReader, RotationAndBandSelection) {
    // The body is a time and eight floats. The fourth float is q12, not a second-row first
    // element, which is why 0.75 is expected there. The message's own time, 36000123 ms, is stored
    // and not rounded to the epoch.
    std::string mr = Bytes(int32_t{36000123});
    for (float q : {0.5f, -0.25f, 0.125f, 0.75f, 1.f, 2.f, 3.f, 4.f}) mr += Bytes(q);
    // Collects the mask of present items from the slots of the stored epochs, so the two imports
    // below can be compared by which signals arrived.
    auto slotItems = [](Imported& run) {
        std::vector<gnss::models::ObsSet> present;
        TQVX_Epoch e(run.db.project.get(), run.db.param.get(), true);
        e.Init();
        e.SetRecordset(run.db.project->OpenRecordset(e.BuildSelectSql(0)), true);
        while (!e.Read())
            for (int i = 0; i < e.SlotCount(); ++i)
                present.push_back(gnss::models::ObsSet{e.Slot(i).Present});  // packed field: a copy
        return present;
    };
    Imported run(Header() + Epoch(36000000, kSats, true, QrlMessage("MR", mr)) + Epoch(36001000, kSats, true));
    ASSERT_EQ(run.error, "");
    auto rs = run.db.project->OpenRecordset("SELECT * FROM RotationMatrix");
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->GetInteger("mtime"), 36000123);
    EXPECT_DOUBLE_EQ(rs->GetDouble("q00"), 0.5);
    EXPECT_DOUBLE_EQ(rs->GetDouble("q12"), 0.75);
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());                                                    // the second epoch has none
    for (gnss::models::ObsSet p : slotItems(run)) EXPECT_TRUE(p & (1u << 4));  // 1R: the L1 P code

    // Without band 2 its messages are not read.
    Imported l1(Header() + Epoch(36000000, kSats, true), true, [](TQVX_QRL_Reader& r) { r.BandSelection = 126 & ~(1 << 2); });
    ASSERT_EQ(l1.error, "");
    const auto present = slotItems(l1);
    // The size is checked first, since the loop would pass without testing anything on an empty
    // list.
    ASSERT_EQ(present.size(), 3u);
    for (gnss::models::ObsSet p : present) {
        EXPECT_TRUE(p & (1u << 1));
        EXPECT_FALSE(p & (1u << 4));
    }
}

// The first PM opens two braces and the third closes both, so the last one, with serial number
// 12345, lies outside the block and counts as a setting. If the end of the block were missed, that
// number would be lost as well.
TEST(NativeLogReader, ReceiverParameterBlocksAreNotSettings) {
    // A "/par" tree and its continuation lines are collected until the
    // braces close; the settings inside it neither rename the receiver nor
    // set its serial number.
    std::string s = Header() + QrlMessage("PM", "/par{rcv{") + QrlMessage("PM", " rcv/id=\"OTHER1\"") +
                    QrlMessage("PM", " rcv/sn=\"999\" }}") + QrlMessage("PM", "rcv/sn=\"12345\"");
    s += Epoch(36000000, kSats, true);
    Imported run(s);
    ASSERT_EQ(run.error, "");
    EXPECT_FALSE(run.Logged("rcv/id was changed"));
    TQVX_FileHeader h(run.db.project.get(), run.db.param.get());
    ASSERT_TRUE(h.LoadByFileID(run.reader->FileIds()[0]));
    EXPECT_EQ(h.Receiver.ReceiverNumber, "ABC123");
    EXPECT_EQ(h.Receiver.SerialNumber, "12345");
}

namespace {

// The text follows a four-byte time of day in milliseconds and one zero byte.
std::string Text(uint32_t ms, const std::string& text) { return QrlMessage("==", Bytes(ms) + std::string(1, '\0') + text); }

// The time is split into milliseconds and a nanosecond remainder, followed by the scale: in the
// test below 0 is GPS, 1 UTC and 2 Moscow time.
std::string Marker(const char* id, uint32_t ms, int32_t ns, uint8_t scale) {
    return QrlMessage(id, Bytes(ms) + Bytes(ns) + std::string(1, static_cast<char>(scale)));
}

}  // namespace

// Free events, camera events from "_EVT" texts and from the event markers,
// the events header spanning them, and the occupation the texts describe.
// GPS - UTC is 16 s in October 2012 (IERS Bulletin C).
TEST(NativeLogReader, EventsAndOccupation) {
    std::string s = Header();
    s += Epoch(36000000, kSats, true,
               Text(36000000, "_SIT=MARK1") + Text(36000000, "_DYM=STATIC") + Text(36000000, "_ANH=1.250S"));
    s += Epoch(36001000, kSats, true, Text(36001250, "_EVT=IMG0001"));
    s += Epoch(36002000, kSats, true, Marker("XA", 36002500, 250, 0));
    s += Epoch(36003000, kSats, true, Marker("XB", 36003000, 0, 1));
    // 46804 s is 13:00:04 in Moscow, 10:00:04 UTC, and with 16 s added 36020 s of GPS time.
    s += Epoch(36004000, kSats, true, Marker("XA", 46804000, 0, 2));  // Moscow time, UTC + 3 h
    Imported run(s);
    ASSERT_EQ(run.error, "");
    const auto at = [](double seconds) { return kDay + std::llround(seconds * gnss::models::kTicksPerSecond); };

    std::vector<std::pair<std::string, std::string>> texts;
    // The first three texts share the time 36000 s, so EventID is needed to keep them in the order
    // they were read.
    auto fe = run.db.project->OpenRecordset("SELECT * FROM FreeEvents ORDER BY GPSTime, EventID");
    for (; !fe->Eof(); fe->MoveNext()) texts.emplace_back(fe->GetString("evstr"), fe->GetString("param"));
    // For a marker the first number is GPS time of day. The second is UTC for scales 0 and 1, as
    // in 36002.5 - 16 = 35986.5, and the Moscow time as sent for scale 2. Nine decimals keep the
    // 250 ns.
    const std::vector<std::pair<std::string, std::string>> expectedTexts = {
        {"_SIT", "MARK1"},
        {"_DYM", "STATIC"},
        {"_ANH", "1.250S"},
        {"_EVT", "IMG0001"},
        {"_XA", "     36002.500000250,     35986.500000250"},
        {"_XB", "     36019.000000000,     36003.000000000"},  // UTC 10:00:03 is GPS 10:00:19
        {"_XA", "     36020.000000000,     46804.000000000"},
    };
    EXPECT_EQ(texts, expectedTexts);

    auto h = run.db.project->OpenRecordset("SELECT * FROM EventsHeader");
    ASSERT_FALSE(h->Eof());
    EXPECT_EQ(h->GetInteger("FileID"), run.reader->FileIds()[0]);
    EXPECT_EQ(Ticks(*h, "GPSTimeBeg"), at(35901));  // 100 s before the first shot, whole seconds
    EXPECT_EQ(Ticks(*h, "GPSTimeEnd"), at(36120));  // 100 s after the last
    // EventTime counts from the start of the events header: 36001.25 - 35901 = 100.25. Marker
    // shots are numbered separately for each marker, so the second XA is A00002 although a B shot
    // lies between.
    const struct {
        const char* name;
        double time, eventTime;
    } shots[] = {
        {"IMG0001", 36001.25, 100.25}, {"A00001", 36002.5, 101.50000025}, {"B00001", 36019, 118}, {"A00002", 36020, 119}};
    auto ev = run.db.project->OpenRecordset("SELECT * FROM Events ORDER BY GPSTime");
    for (const auto& x : shots) {
        ASSERT_FALSE(ev->Eof()) << x.name;
        EXPECT_EQ(ev->GetString("EventName"), x.name);
        // A tick is too coarse for the 250 ns of A00001, so GPSTime shows 36002.5 while EventTime
        // keeps 101.50000025; that is why EventTime is compared to 1e-9.
        EXPECT_EQ(Ticks(*ev, "GPSTime"), at(x.time)) << x.name;
        EXPECT_NEAR(ev->GetDouble("EventTime"), x.eventTime, 1e-9) << x.name;
        ev->MoveNext();
    }
    // Four shots only: the _SIT, _DYM and _ANH texts are free events but not camera events.
    EXPECT_TRUE(ev->Eof());

    auto occ = run.db.project->OpenRecordset("SELECT * FROM Occupations");
    ASSERT_FALSE(occ->Eof());
    EXPECT_EQ(occ->GetString("Name"), "MARK1");
    EXPECT_EQ(Ticks(*occ, "BegTime"), at(36000));
    // The occupation runs from the first to the last epoch, not to the last marker, whose time
    // would be 36020 s.
    EXPECT_EQ(Ticks(*occ, "EndTime"), at(36004));
    EXPECT_TRUE(occ->GetBoolean("static"));
    occ->MoveNext();
    EXPECT_TRUE(occ->Eof());
    EXPECT_FALSE(run.reader->DynamicOccupation());
    TQVX_FileHeader f(run.db.project.get(), run.db.param.get());
    ASSERT_TRUE(f.LoadByFileID(run.reader->FileIds()[0]));
    // The name from the _SIT text takes the place of the one made from the file name.
    EXPECT_EQ(f.MarkerName, "MARK1");
    EXPECT_FALSE(f.StopAndGo);
    ASSERT_TRUE(f.Antenna);
    // In "1.250S" the number is the height in metres and the S marks it as slant.
    EXPECT_DOUBLE_EQ(f.Antenna->Height, 1.25);
    EXPECT_TRUE(f.Antenna->Slant);
    EXPECT_FALSE(f.Antenna->ToARP);

    // Moving, and switched to dynamic twice: a dynamic occupation; no
    // events without event texts.
    std::string moving = Header();
    for (int i = 0; i < 3; ++i)
        moving += Epoch(36000000 + 1000 * static_cast<uint32_t>(i), kSats, true,
                        i < 2 ? Text(36000000 + 1000 * static_cast<uint32_t>(i), "_DYM=DYNAMIC") : "");
    Imported dyn(moving);
    ASSERT_EQ(dyn.error, "");
    EXPECT_TRUE(dyn.reader->DynamicOccupation());
    EXPECT_EQ(dyn.Count("SELECT Count(*) FROM EventsHeader"), 0);
    // Each of the two _DYM texts leaves a dynamic occupation, although the second repeats the
    // state already set.
    EXPECT_EQ(dyn.Count("SELECT Count(*) FROM Occupations WHERE static = 0"), 2);

    // A text of 00:00:00.5 met while the epochs are still at 23:59:58
    // belongs to the next day.
    Imported late(Header() + Epoch(86398000, kSats, true) + Epoch(86399000, kSats, true, Text(500, "_DSC=next day")) +
                  Epoch(0, kSats, true));
    ASSERT_EQ(late.error, "");
    auto d = late.db.project->OpenRecordset("SELECT * FROM FreeEvents");
    ASSERT_FALSE(d->Eof());
    // The 500 ms of the text are 5000 ticks, on top of one complete day after kDay.
    EXPECT_EQ(Ticks(*d, "GPSTime"), kDay + gnss::models::kTicksPerDay + 5000);
}

// UTC parameters no broadcast carries (an A0 of 1e300, a NaN) do not move an
// event marker on the UTC scale: the leap seconds of the date serve.
TEST(NativeLogReader, EventMarkersOnUtcIgnoreImpossibleUtcParameters) {
    // The values cover different ways to be impossible: far too large, not a number, and finite
    // but absurd. NaN needs its own case because comparisons with it are false, so a check for
    // values outside a range would let it through.
    for (const double a0 : {1e300, std::numeric_limits<double>::quiet_NaN(), -3e9}) {
        const std::string uo = Bytes(a0) + Bytes(2e-14f) + Bytes(uint32_t{405504}) + Bytes(uint16_t{1710}) + Bytes(int8_t{16}) +
                               Bytes(uint8_t{7}) + Bytes(uint16_t{1711}) + Bytes(int8_t{16});
        // The UO message lies in an epoch before the marker, so the bad parameters have been read
        // by the time the marker is converted.
        Imported run(Header() + Epoch(36000000, kSats, true, QrlMessage("UO", uo)) +
                     Epoch(36003000, kSats, true, Marker("XB", 36003000, 0, 1)));
        ASSERT_EQ(run.error, "") << a0;
        auto fe = run.db.project->OpenRecordset("SELECT * FROM FreeEvents");
        ASSERT_FALSE(fe->Eof()) << a0;
        EXPECT_EQ(fe->GetString("param"), "     36019.000000000,     36003.000000000") << a0;
        auto ev = run.db.project->OpenRecordset("SELECT * FROM Events");
        ASSERT_FALSE(ev->Eof()) << a0;
        EXPECT_EQ(Ticks(*ev, "GPSTime"), kDay + 36019 * gnss::models::kTicksPerSecond) << a0;
        // With a single shot at 36019 s the events header starts at 35919 s, hence 100.
        EXPECT_NEAR(ev->GetDouble("EventTime"), 100, 1e-9) << a0;
    }
}

// Raw epochs of a log without navigation data: one failure is retried, two
// in a row end position computing; every epoch is still stored.
TEST(NativeLogReader, RawEpochsWithoutEphemerides) {
    Imported run(QrlMessage("QR", "RLOGF QRL raw Receiver Log File") + RawEpoch(36000000) + RawEpoch(36001000) +
                 RawEpoch(36002000));
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Epochs"), 3);
    int lines = 0;
    for (const auto& l : run.log) lines += l.find("Can't calculate coordinates") != std::string::npos;
    EXPECT_EQ(lines, 1);
    // The reader clears its own flag after the second failure, so the third epoch makes no further
    // attempt and the log holds a single line about it.
    EXPECT_FALSE(run.reader->ComputePositions);
    // In SQL neither zero nor null satisfies this condition, so the count of 0 holds whichever of
    // the two marks an epoch without a position.
    EXPECT_EQ(run.Count("SELECT Count(*) FROM Epochs WHERE X <> 0"), 0);
}
