#include "gnss/ObsBlob.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

struct Slot {
    ObsItemValue items[18]{};
    gnss::models::ObsSet set = 0;
    void Put(int item, double value, uint8_t quality = 0, uint8_t lol = 0) {
        items[item - 1] = {value, lol, quality};
        set |= gnss::models::ObsSet{1} << item;
    }
};

Slot SixBands() {
    Slot s;
    const double code = 21234567.891;
    for (int b = 1; b <= 6; ++b) {
        s.Put(3 * b - 2, code + b * 1.37, static_cast<uint8_t>(30 + b));
        s.Put(3 * b - 1, code + b * 1.37 - 12.3456789 + b, 0, b == 2 ? 3 : 0);
        s.Put(3 * b, -1234.567 * b);
    }
    return s;
}

TEST(ObsBlob, SixBandsRoundTripWithinTheirResolution) {
    Slot s = SixBands();
    const dao::Variant v = ObsToVariant(s.set, s.items);
    // six bands of 4-byte code, phase and Doppler; band 2's indicator bytes
    ASSERT_EQ(v.AsBytes()->size(), 9u + 6 * 14 + 2);
    ObsItemValue out[18]{};
    EXPECT_EQ(VariantToObs(v, out), s.set);
    for (int item = 1; item <= 18; ++item) {
        const double tolerance = gnss::models::ItemKind(item) == 1 ? 5e-5 : gnss::models::ItemKind(item) == 2 ? 1e-5 : 1e-3;
        EXPECT_NEAR(out[item - 1].value, s.items[item - 1].value, tolerance) << item;
    }
    EXPECT_EQ(out[0].quality, 31);
    EXPECT_EQ(out[4].lossOfLock, 3);  // the whole indicator
    EXPECT_EQ(out[5].quality, 32);    // Doppler takes the band's quality
}

// The RINEX indicators of code and phase, loss-of-lock digit 0-7 and
// strength digit 1-9 (bits 4-7), and the range shift come back as stored; a blob of the
// centimetre form written before (2-byte code, one loss-of-lock bit) reads
// as it always did.
TEST(ObsBlob, IndicatorsAndTheCentimetreForm) {
    Slot s;
    s.Put(1, 21234567.8915, 40, 0x10);       // C1, strength digit 1
    s.Put(2, 21234567.891 + 1.5, 0, 0x01);   // CP, slip
    s.Put(4, 21234570.1234, 44, 0x04);       // P2, anti-spoofing
    s.Put(5, 21234567.891 + 2.25, 0, 0x54);  // L2, anti-spoofing, strength 5
    ObsItemValue out[18]{};
    VariantToObs(ObsToVariant(s.set, s.items), out);
    for (int item : {1, 2, 4, 5}) EXPECT_EQ(out[item - 1].lossOfLock, s.items[item - 1].lossOfLock) << item;
    EXPECT_NEAR(out[3].value, 21234570.1234, 5e-5);
    EXPECT_NEAR(out[0].value, 21234567.8915, 5e-5);
    // the range shift of a moved epoch: eight bytes after the band set
    const dao::Variant shifted = ObsToVariant(s.set, s.items, -2.672131), plain = ObsToVariant(s.set, s.items);
    EXPECT_EQ(shifted.AsBytes()->size(), plain.AsBytes()->size() + 8);
    double shift = 0;
    VariantToObs(shifted, out, &shift);
    EXPECT_EQ(shift, -2.672131);
    VariantToObs(plain, out, &shift);
    EXPECT_EQ(shift, 0);

    ObsPacked old;
    old.reference = 21234567.89;
    old.bandSet = 1 << 1;
    ObsBandRecord r;
    r.kinds = 0x02 | 0x04;
    r.flags = 0x80 | 40;
    r.code = 123;  // centimetres
    r.phase = 1.5f;
    old.bands.push_back(r);
    const std::vector<uint8_t> bytes = SerializeObs(old);
    EXPECT_EQ(bytes.size(), 9u + 2 + 2 + 4);
    ObsItemValue back[18]{};
    EXPECT_EQ(VariantToObs(dao::Variant(dao::Bytes(bytes.begin(), bytes.end())), back),
              (gnss::models::ObsSet{1} << 1) | (gnss::models::ObsSet{1} << 2));
    EXPECT_NEAR(back[0].value, 21234569.12, 1e-6);
    EXPECT_EQ(back[0].quality, 40);
    EXPECT_EQ(back[0].lossOfLock, 0);
    EXPECT_EQ(back[1].lossOfLock, 1);
    EXPECT_NEAR(back[1].value, 21234567.89 + 1.5, 1e-6);
}

// Signal strengths finer than whole dB-Hz (RINEX's 50.500, MSM7's 1/16,
// legacy RTCM's 1/4) come back as they were stored, four bytes a band that
// has one; a band without a code keeps none; a whole value adds nothing.
TEST(ObsBlob, StrengthsAtTheirPrecision) {
    Slot s;
    s.Put(1, 21234567.891, 51);
    s.Put(4, 21234570.12, 44);
    s.Put(8, 21234567.891 + 3.5, 0);  // band 3 phase without code
    const float fine[6] = {50.5f, 43.9375f, 38.25f, 0, 0, 0};
    const dao::Variant v = ObsToVariant(s.set, s.items, 0, fine), whole = ObsToVariant(s.set, s.items);
    EXPECT_EQ(v.AsBytes()->size(), whole.AsBytes()->size() + 8);
    ObsItemValue out[18]{};
    float back[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(VariantToObs(v, out, nullptr, back), s.set);
    EXPECT_EQ(back[0], 50.5f);
    EXPECT_EQ(back[1], 43.9375f);
    EXPECT_EQ(back[2], 0.0f);  // no code on band 3: no strength
    EXPECT_EQ(out[0].quality, 51);
    VariantToObs(whole, out, nullptr, back);
    for (float f : back) EXPECT_EQ(f, 0.0f);
}

// Phase in metres far from the reference code (a band without code, or an
// unnormalised phase track): a single would keep it to about a metre; the
// blob keeps it exactly.
TEST(ObsBlob, PhaseFarFromTheCodeKeepsItsPrecision) {
    Slot s;
    s.Put(1, 21234567.891, 40);
    s.Put(5, 21234567.891 + 98765432.1234, 0);  // band 2 phase, no band 2 code
    s.Put(2, 21234567.891 - 3.2109, 0);
    const dao::Variant v = ObsToVariant(s.set, s.items);
    EXPECT_EQ(v.AsBytes()->size(), 9u + 2 + 4 + 4 + 2 + 8);
    ObsItemValue out[18]{};
    VariantToObs(v, out);
    EXPECT_EQ(out[4].value, s.items[4].value);
    EXPECT_NEAR(out[1].value, s.items[1].value, 1e-6);
    EXPECT_EQ(out[4].quality, 255);  // no code on band 2
}

TEST(ObsBlob, PackingEdgeCases) {
    ObsPacked p;
    Slot onlyPhase;
    onlyPhase.Put(2, 2.1e7);
    EXPECT_FALSE(PackObs(onlyPhase.set, onlyPhase.items, p));
    EXPECT_TRUE(ObsToVariant(onlyPhase.set, onlyPhase.items).IsNull());
    Slot far;
    far.Put(1, 1e5);  // reference outside (1e6, 1e9)
    EXPECT_FALSE(PackObs(far.set, far.items, p));
    // the only code on band 3 is the reference, stored as difference 0
    Slot b3;
    b3.Put(7, 22000000.5, 200);
    b3.Put(8, 22000001.25);
    ASSERT_TRUE(PackObs(b3.set, b3.items, p));
    EXPECT_EQ(p.reference, 22000000.5);
    EXPECT_EQ(p.bandSet, 1 << 3);
    EXPECT_EQ(p.bands[0].codeFine, 0);
    ObsItemValue out[18]{};
    UnpackObs(p, out);
    EXPECT_EQ(out[6].quality, 72);  // seven bits kept
    Slot none;
    none.Put(1, 22000000.0, 255);
    PackObs(none.set, none.items, p);
    UnpackObs(p, out);
    EXPECT_EQ(out[0].quality, 255);
    // ±214748.3647 m fits; beyond it the code is left out instead of wrapping
    Slot wide;
    wide.Put(1, 22000000.0);
    wide.Put(4, 22000000.0 + 214748.3647);
    wide.Put(10, 22000000.0 - 214748.3647);
    wide.Put(13, 22000000.0 + 214748.3649);
    ASSERT_TRUE(PackObs(wide.set, wide.items, p));
    ObsItemValue w[18]{};
    const gnss::models::ObsSet got = UnpackObs(p, w);
    EXPECT_NEAR(w[3].value, 22214748.3647, 1e-6);
    EXPECT_NEAR(w[9].value, 21785251.6353, 1e-6);
    EXPECT_FALSE(gnss::models::InObsSet(13, got));
}

TEST(ObsBlob, DamagedBlobsAreRejected) {
    Slot s = SixBands();
    const dao::Bytes good = *ObsToVariant(s.set, s.items).AsBytes();
    ObsItemValue out[18]{};
    auto message = [&](const dao::Variant& v) {
        try {
            VariantToObs(v, out);
        } catch (const ExceptionQVX& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message(dao::Variant(3.5)), "Variant is not byte array");
    EXPECT_EQ(message(dao::Variant(dao::Bytes(kMaxObsBlob + 1, 0))), "VarArray2OBSR: too small buffer");
    dao::Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(message(dao::Variant(longer)), "Bad Blob size");
    for (size_t n : {size_t{0}, size_t{5}, size_t{9}, size_t{10}, good.size() - 1}) {
        dao::Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_EQ(message(dao::Variant(cut)), "Bad Blob size") << n;
    }
    dao::Bytes badSet = good;
    badSet[8] |= 0x01;  // band 0
    EXPECT_EQ(message(dao::Variant(badSet)), "Bad Blob size");
}

TEST(RinexCodeMaps, TablesAndOldVersionAdjustments) {
    gnss::models::ObsSet sets[9] = {};
    struct Case {
        int version, system;
        const char* item;
        bool option;
        const char* code;  // "" for none
    } cases[] = {
        {1, 1, "C1", false, "C1"},
        {1, 1, "CP", false, ""},
        {2, 4, "CP", false, "L1"},
        {4, 1, "C1", false, "CA"},
        {4, 8, "C5", false, "C7"},
        {3, 3, "P1", false, "C8"},
        {5, 1, "P1", false, "C1W"},
        {5, 2, "C5", false, ""},
        {6, 2, "C5", false, "C3X"},
        {8, 8, "CB", false, "C1Z"},
        {7, 8, "C1", false, "C1I"},
        {9, 5, "L5", false, "L5A"},
        {6, 7, "P1", false, ""},
        {7, 7, "P1", false, "C1Z"},
        // the C/A phase option on RINEX 2.11: CP written as L1, L1 not written
        {3, 1, "CP", true, "L1"},
        {3, 1, "L1", true, ""},
        {3, 1, "C1", true, "C1"},
        {0, 1, "C1", false, ""},
        {10, 1, "C1", false, ""},
    };
    for (const auto& c : cases) {
        const int item = gnss::models::ObsItemIndex(c.item);
        const int expected = *c.code ? gnss::models::RinexObsCodeIndex(c.code) : 0;
        EXPECT_EQ(RinexCodeForItem(c.version, c.system, item, c.option, sets), expected)
            << c.version << " " << c.system << " " << c.item;
    }
    EXPECT_EQ(RinexCodeForItem(5, 1, 19, false, sets), gnss::models::RinexObsCodeIndex("S1C"));
    EXPECT_EQ(RinexCodeForItem(2, 1, 19, true, sets), gnss::models::RinexObsCodeIndex("S1"));
    EXPECT_EQ(RinexCodeForItem(1, 1, 19, true, sets), 0);
    // DC present without D1: DC written as D1
    sets[1] = gnss::models::ObsSet{1} << 3;
    EXPECT_EQ(RinexCodeForItem(2, 1, 3, false, sets), gnss::models::RinexObsCodeIndex("D1"));
    EXPECT_EQ(RinexCodeForItem(2, 1, 6, false, sets), 0);
}

}  // namespace
