// CMR and CMR+ frames built from the message layout (the installed RTKLIB
// tools read no CMR): epoch windows, signal-to-noise tables, item choice,
// page assembly, and the epoch in hand written at the end.
#include "rawfiles/CmrParser.h"

#include "RtcmTestEncoder.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

std::vector<uint8_t> CmrFrame(uint8_t type, const std::vector<uint8_t>& data, uint8_t status = 0) {
    std::vector<uint8_t> f = {0x02, status, type, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(cmr::Sum(f.data(), static_cast<int>(f.size())));
    f.push_back(0x03);
    return f;
}

struct CmrSat {
    int prn;
    bool pcode;
    double code;  // metres, resolved against the reference epoch
    int snr1, snr2;
    bool l2;
    bool l2p;
};

// A CMR observation message (type 0 GPS, 3 GLONASS).
std::vector<uint8_t> CmrObs(int type, int64_t ms, const std::vector<CmrSat>& sats, double lambda1) {
    RtcmBits b;
    b.U(0, 3);
    b.U(3, 5);  // station
    b.U(static_cast<uint64_t>(type), 3);
    b.U(sats.size(), 5);
    b.U(static_cast<uint64_t>(ms), 18);
    b.U(0, 2);
    b.U(0, 12);
    for (const auto& s : sats) {
        const double modular = std::fmod(s.code, 299792.458);
        b.U(static_cast<uint64_t>(s.prn), 5);
        b.U(s.pcode, 1);
        b.U(1, 1);
        b.U(s.l2, 1);
        b.U(static_cast<uint64_t>(std::llround(modular / lambda1 * 8)), 24);
        b.S(-256, 20);  // carrier: one cycle
        b.U(static_cast<uint64_t>(s.snr1), 4);
        b.U(0, 8);
        if (s.l2) {
            b.U(0, 1);
            b.U(s.l2p, 1);
            b.U(1, 1);
            b.U(1, 1);
            b.U(0, 4);
            b.S(150, 16);  // L2 code 1.5 m above L1
            b.S(512, 20);  // two cycles
            b.U(static_cast<uint64_t>(s.snr2), 4);
            b.U(0, 8);
        }
    }
    return CmrFrame(0x93, b.Bytes());
}

// The CMR+ pages of a reference position record (type 2) and a name (type 3).
std::vector<std::vector<uint8_t>> CmrPlusPages(double x, double y, double z, const std::string& name) {
    RtcmBits pos;
    pos.S(std::llround(x * 1000), 34);
    pos.S(1500, 14);  // antenna height 1.5 m
    pos.S(std::llround(y * 1000), 34);
    pos.S(0, 14);
    pos.S(std::llround(z * 1000), 34);
    pos.S(0, 14);
    pos.U(0, 4);
    std::vector<uint8_t> records = {2, static_cast<uint8_t>(pos.Bytes().size())};
    records.insert(records.end(), pos.Bytes().begin(), pos.Bytes().end());
    if (!name.empty()) {
        records.push_back(3);
        records.push_back(8);
        std::string n = name;
        n.resize(8, ' ');
        records.insert(records.end(), n.begin(), n.end());
    }
    const int pages = static_cast<int>((records.size() + 6) / 7);
    records.resize(static_cast<size_t>(pages) * 7, 0);
    std::vector<std::vector<uint8_t>> out;
    for (int p = 0; p < pages; ++p) {
        std::vector<uint8_t> data = {9, static_cast<uint8_t>(p), static_cast<uint8_t>(pages - 1)};
        data.insert(data.end(), records.begin() + 7 * p, records.begin() + 7 * p + 7);
        out.push_back(CmrFrame(0x94, data));
    }
    return out;
}

const double kX = -3869297.513, kY = 3436571.334, kZ = 3717369.375;
const double kL1 = gnss::kSpeedOfLight / 1575.42e6;

struct Stream {
    TQVX_Epoch epoch{nullptr, nullptr, true};
    TQVX_Epoch reference{nullptr, nullptr, true};
    TQVX_FileHeader header{nullptr, nullptr};
    std::unique_ptr<TQVX_CMR_Parser> parser;
    std::vector<std::vector<ObsSlotRecord>> slots;
    std::vector<gnss::models::GpsTime> times;

    explicit Stream(gnss::models::GpsTime start) {
        parser = std::make_unique<TQVX_CMR_Parser>(2, &header, nullptr, &epoch, RFileInfo{}, start);
        parser->ReferenceEpoch = &reference;
        parser->OnEpoch = [this](TQVX_CustomEpoch& e) {
            times.push_back(e.GPSTime);
            std::vector<ObsSlotRecord> s;
            for (int i = 0; i < e.SlotCount(); ++i) s.push_back(e.Slot(i));
            slots.push_back(s);
        };
    }
    void Reference(gnss::models::SatNumber sat, double code) {
        const int i = reference.AddSlot(sat);
        reference.Slot(i).Items[0].value = code;
        reference.Slot(i).Present |= 1u << 1;
    }
    void Feed(const std::vector<uint8_t>& bytes) { parser->AddData(bytes.data(), static_cast<int>(bytes.size())); }
    void Feed(const std::vector<std::vector<uint8_t>>& frames) {
        for (const auto& f : frames) Feed(f);
    }
    void End() {
        std::vector<int32_t> ids;
        parser->Finish(ids);
    }
};

const gnss::models::GpsTime kStart = EncodeGpsTime(2012, 10, 14, 10, 0, 5);

}  // namespace

TEST(CmrParser, EpochTimesInTheirWindow) {
    // Windows of 240 s counted from the GPS time origin around the start time.
    struct Case {
        int64_t ms;
        gnss::models::GpsTime expected;
    } cases[] = {
        {5000, EncodeGpsTime(2012, 10, 14, 10, 0, 5)},
        {230000, EncodeGpsTime(2012, 10, 14, 10, 3, 50)},
        {119999, EncodeGpsTime(2012, 10, 14, 10, 1, 59.999)},
    };
    for (const auto& c : cases) {
        Stream s(kStart);
        s.Reference(gnss::models::MakeSatNumber(5, 1), 21000000.0);
        s.Feed(CmrPlusPages(kX, kY, kZ, "BASE1"));
        s.Feed(CmrObs(0, c.ms, {{5, false, 21000000.0, 5, 5, true, true}}, kL1));
        s.End();
        ASSERT_EQ(s.times.size(), 1u) << c.ms;
        EXPECT_EQ(s.times[0], c.expected) << c.ms;
    }
}

TEST(CmrParser, ObservationItems) {
    Stream s(kStart);
    const gnss::models::SatNumber g5 = gnss::models::MakeSatNumber(5, 1), r3 = gnss::models::MakeSatNumber(3, 2);
    s.Reference(g5, 21000000.0);
    s.Reference(r3, 19500000.0);
    s.reference.Slot(1).GlonassK = 5;
    s.Feed(CmrPlusPages(kX, kY, kZ, "BASE1"));
    EXPECT_EQ(s.header.MarkerName, "BASE1");
    EXPECT_NEAR(s.header.ApproxX, kX, 1e-6);
    // GPS and GLONASS of one time fill one epoch; written when the next time comes.
    const double gloL1 = gnss::models::CarrierWavelength(2, 2, 5);
    s.Feed(CmrObs(0, 5000, {{5, false, 21000000.0, 5, 5, true, true}}, kL1));
    s.Feed(CmrObs(3, 5000 - 16000 + 240000, {{3, false, 19500000.0, 15, 0, true, false}}, gloL1));
    EXPECT_TRUE(s.times.empty());
    s.End();  // the last epoch is written at the end of the stream
    ASSERT_EQ(s.slots.size(), 1u);
    ASSERT_EQ(s.slots[0].size(), 2u);
    const ObsSlotRecord& g = s.slots[0][0];
    EXPECT_EQ(g.Sat, g5);
    // L1 C/A code in item 1, signal 5 → 28 + 2·5; L2 P code in item 10, signal 5 → 4·5.
    EXPECT_NEAR(g.Items[0].value, 21000000.0, kL1 / 8);
    EXPECT_EQ(g.Items[0].quality, 38);
    EXPECT_NEAR(g.Items[1].value, g.Items[0].value + kL1, 1e-6);  // carrier of −1 cycle
    EXPECT_NEAR(g.Items[9].value, g.Items[0].value + 1.5, 1e-6);
    EXPECT_EQ(g.Items[9].quality, 20);
    EXPECT_NEAR(g.Items[10].value, g.Items[0].value - 2 * gnss::kSpeedOfLight / 1227.6e6, 1e-6);
    EXPECT_EQ(uint32_t{g.Present}, (1u << 1) | (1u << 2) | (1u << 10) | (1u << 11));
    // A GLONASS L2 without the P-code flag fills items 7 and 8.
    const ObsSlotRecord& r = s.slots[0][1];
    EXPECT_EQ(int32_t{r.Sat}, r3);
    EXPECT_EQ(uint32_t{r.Present}, (1u << 1) | (1u << 2) | (1u << 7) | (1u << 8));
    EXPECT_EQ(r.Items[0].quality, 58);
    EXPECT_EQ(s.times[0], EncodeGpsTime(2012, 10, 14, 10, 0, 5));
}

TEST(CmrParser, FramesAndPages) {
    const auto pages = CmrPlusPages(kX, kY, kZ, "");  // 21 bytes: pages 0, 1, 2, page count 2
    ASSERT_EQ(pages.size(), 3u);
    auto badStatus = pages[0];
    badStatus[1] = 1;
    badStatus[badStatus.size() - 2] = cmr::Sum(badStatus.data(), static_cast<int>(badStatus.size()) - 2);
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> frames;
        bool assembled;
    } cases[] = {
        {"in order", {pages[0], pages[1], pages[2]}, true},
        {"out of order", {pages[0], pages[2], pages[1]}, false},
        {"first page missing", {pages[1], pages[2]}, false},
        {"status 1 skipped", {badStatus, pages[1], pages[2]}, false},
        {"repeated after a broken run", {pages[0], pages[2], pages[0], pages[1], pages[2]}, true},
    };
    for (const auto& c : cases) {
        Stream s(kStart);
        s.Feed(c.frames);
        EXPECT_EQ(s.parser->StationX() != 0, c.assembled) << c.what;
    }
    // A page number beyond the assembly buffer is refused.
    Stream s(kStart);
    for (int p = 0; p < 256; ++p) {
        std::vector<uint8_t> data = {9, static_cast<uint8_t>(p), 255, 1, 2, 3, 4, 5, 6, 7};
        s.Feed(CmrFrame(0x94, data));
    }
    EXPECT_EQ(s.parser->StationX(), 0);
}

TEST(CmrParser, ObservationsBeforeThePositionAreDropped) {
    Stream s(kStart);
    s.Reference(gnss::models::MakeSatNumber(5, 1), 21000000.0);
    s.Feed(CmrObs(0, 5000, {{5, false, 21000000.0, 5, 5, false, false}}, kL1));
    s.Feed(CmrPlusPages(kX, kY, kZ, "BASE1"));
    s.Feed(CmrObs(0, 6000, {{5, false, 21000000.0, 5, 5, false, false}}, kL1));
    s.Feed(CmrObs(0, 7000, {{5, true, 21000000.0, 5, 5, false, false}}, kL1));
    s.End();
    ASSERT_EQ(s.times.size(), 2u);
    EXPECT_EQ(s.times[0], EncodeGpsTime(2012, 10, 14, 10, 0, 6));
    EXPECT_EQ(uint32_t{s.slots[1][0].Present}, (1u << 4) | (1u << 5));  // P code on L1: items 4 and 5
}
