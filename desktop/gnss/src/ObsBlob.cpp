/*
 * Packs a set of observations into a compact byte blob and back, and maps observation items to
 * RINEX codes through tables built on first use. On the way out PackObs turns code and phase into
 * differences from one reference range and WriteObs lays the fields end to end; on the way in
 * DeserializeObs reads them in the same order and UnpackObs restores the values. The Variant and
 * Recordset functions wrap these two paths. Items are numbered from 1, so item n sits at items[n -
 * 1], and band records must stay in ascending band order because the blob identifies them only
 * through the bits of bandSet.
 */
#include "gnss/ObsBlob.h"

#include "core/Exceptions.h"

#include <jet/Recordset.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace qvx {

namespace {

// The largest rounding error accepted when a phase difference is stored as a single.
constexpr double kPhaseResolution = 1e-5;  // metres
constexpr double kCodeSteps = 1e4;         // per metre: 0.1 mm

// A single of the value, or NaN for one a single cannot hold.
float ToSingle(double v) {
    // The range test comes first because converting a double beyond the range of float is
    // undefined. A NaN fails the test and comes out as NaN too.
    return std::fabs(v) <= std::numeric_limits<float>::max() ? static_cast<float>(v) : std::numeric_limits<float>::quiet_NaN();
}

template <class T>
bool Get(const uint8_t* buffer, int length, int& pos, T& v) {
    // The position moves only when the whole value fits. memcpy is needed because the fields are
    // packed without padding and may be unaligned.
    if (pos + static_cast<int>(sizeof(T)) > length) return false;
    std::memcpy(&v, buffer + pos, sizeof(T));
    pos += sizeof(T);
    return true;
}

}  // namespace

// Returns false, with nothing to store, when the set is empty, holds no item that can act as
// reference, or has an implausible reference. strengths may be null; otherwise it has one entry a
// band, band 1 first.
bool PackObs(gnss::models::ObsSet set, const ObsItemValue* items, ObsPacked& packed, double shift, const float* strengths) {
    // cleared in place: a caller packing slot after slot keeps the bands' storage
    packed.reference = 0;
    packed.bandSet = 0;
    packed.shift = 0;
    packed.bands.clear();
    if (set == 0) return false;
    bool haveRef = false;
    // The first of these items present in the set becomes the reference. The others are not tried
    // if its value turns out to be unusable.
    for (int item : {1, 4, 7, 10, 13, 16})
        if (gnss::models::InObsSet(item, set)) {
            packed.reference = items[item - 1].value;
            haveRef = true;
            break;
        }
    // Written as a negated range so that a NaN reference is refused as well.
    if (!haveRef || !(packed.reference > 1e6 && packed.reference < 1e9)) return false;
    // Position of each band's record in packed.bands, or -1 while it has none; entry 0 is unused
    // as bands count from 1.
    std::array<int, 7> slot{-1, -1, -1, -1, -1, -1, -1};
    packed.bands.reserve(6);  // one record a band at most
    for (int item = 1; item <= 18; ++item) {
        if (!gnss::models::InObsSet(item, set)) continue;
        const ObsItemValue& v = items[item - 1];
        // A NaN item is dropped silently, so the set that UnpackObs returns can be smaller than
        // the one given here.
        if (std::isnan(v.value)) continue;
        const int band = gnss::models::ItemBand(item), kind = gnss::models::ItemKind(item);
        const double d = v.value - packed.reference;
        // A code more than 214 km from the reference does not fit its
        // field: it is left out rather than wrapped into a wrong value.
        const double steps = std::round(d * kCodeSteps);
        if (kind == 1 && !(std::fabs(steps) <= 2147483647.0)) continue;
        // The record and its bit are created together, and only once an item has passed the
        // checks. The number of band bits therefore equals the number of records, which the
        // readers rely on.
        if (slot[band] < 0) {
            slot[band] = static_cast<int>(packed.bands.size());
            packed.bands.emplace_back();
            packed.bandSet |= static_cast<uint8_t>(1u << band);
        }
        ObsBandRecord& r = packed.bands[slot[band]];
        r.kinds |= static_cast<uint8_t>(1u << kind);
        if (kind == 1) {
            // The difference is stored in steps of 0.1 mm: with a reference of 20000000 m, a code
            // of 20000012.3456 m is stored as 123456.
            r.codeFine = static_cast<int32_t>(steps);
            r.kinds |= kCodeFine;
            // The low seven bits hold the quality and the top bit belongs to the phase's loss of
            // lock, so it is preserved. A quality of 255 is cut to 127, which UnpackObs turns back
            // into 255.
            r.flags = static_cast<uint8_t>((r.flags & 0x80) | (v.quality & 0x7F));
            r.codeIndicator = static_cast<uint8_t>(v.lossOfLock & 0xF7);
            // A strength is kept only along with a code in the same band, and only when it is
            // positive and finite.
            if (strengths && strengths[band - 1] > 0 && std::isfinite(strengths[band - 1])) {
                r.strength = strengths[band - 1];
                r.kinds |= kStrengthFine;
            }
        } else if (kind == 2) {
            r.phase = ToSingle(d);
            r.phaseWide = d;
            // A single rounds differences below 256 m by less than 0.01 mm, so those always stay
            // short; beyond that it depends on the value. The negated test also selects the double
            // when ToSingle gave NaN.
            if (!(std::fabs(static_cast<double>(r.phase) - d) <= kPhaseResolution)) r.kinds |= kPhaseAsDouble;
            if (v.lossOfLock & 1) r.flags |= 0x80;
            r.phaseIndicator = static_cast<uint8_t>(v.lossOfLock & 0xF7);
        } else {
            // Stored as it is, not relative to the reference, and without its quality or
            // loss-of-lock indicator.
            r.doppler = ToSingle(v.value);
        }
    }
    // The two indicator bytes are written only for a band where at least one is nonzero. This has
    // to wait until all items of the band have been seen.
    for (ObsBandRecord& r : packed.bands)
        if (r.codeIndicator | r.phaseIndicator) r.kinds |= kIndicators;
    // A zero or non-finite shift takes no room in the blob and reads back as 0.
    if (shift != 0 && std::isfinite(shift)) {
        packed.bandSet |= kRangeShift;
        packed.shift = shift;
    }
    // Bands kept in ascending order (items come band by band).
    return true;
}

// Returns the set of items found and writes only their slots; the rest of items stays as the
// caller left it. strengths, when given, is cleared first, so 0 means that none was stored.
gnss::models::ObsSet UnpackObs(const ObsPacked& packed, ObsItemValue* items, float* strengths) {
    gnss::models::ObsSet result = 0;
    if (strengths) std::fill(strengths, strengths + 6, 0.0f);
    size_t next = 0;
    for (int band = 1; band <= 6; ++band) {
        // Records carry no band number: the next one belongs to the next bit set. With bits 1 and
        // 3 set, the first record is band 1 and the second band 3.
        if (!(packed.bandSet & (1u << band)) || next >= packed.bands.size()) continue;
        const ObsBandRecord& r = packed.bands[next++];
        if (strengths && (r.kinds & kStrengthFine)) strengths[band - 1] = r.strength;
        // The quality is stored once, with the code, and passed on to the band's phase and
        // Doppler. Kind 1 must therefore be handled first; without a code it remains 255.
        uint8_t quality = 255;
        for (int kind = 1; kind <= 4; ++kind) {
            if (!(r.kinds & (1u << kind))) continue;
            const int item = gnss::models::ObsSlotIndex(band, kind);
            result |= gnss::models::ObsSet{1} << item;
            // Kind 4 only adds its bit to the result and has no slot in items.
            if (kind == 4) continue;
            ObsItemValue& v = items[item - 1];
            if (kind == 1) {
                // A code is held in steps of 0.1 mm or of a centimetre, depending on kCodeFine:
                // 123456 fine steps give the reference plus 12.3456 m.
                v.value = (r.kinds & kCodeFine) ? r.codeFine / kCodeSteps + packed.reference : r.code / 100.0 + packed.reference;
                quality = static_cast<uint8_t>(r.flags & 0x7F);
                if (quality == 127) quality = 255;
                v.quality = quality;
                v.lossOfLock = (r.kinds & kIndicators) ? r.codeIndicator : 0;
            } else if (kind == 2) {
                v.value = packed.reference + ((r.kinds & kPhaseAsDouble) ? r.phaseWide : double{r.phase});
                // Without indicator bytes, the top bit of flags still tells whether lock was lost.
                v.lossOfLock = (r.kinds & kIndicators) ? r.phaseIndicator : ((r.flags & 0x80) ? 1 : 0);
                v.quality = quality;
            } else {
                v.value = r.doppler;
                v.quality = quality;
            }
        }
    }
    return result;
}

namespace {

// The reference, the band set and at most six bands of every kind, written
// into buffer (kMaxObsBlob bytes); the length written.
size_t WriteObs(const ObsPacked& packed, uint8_t* buffer) {
    // Checked before anything is written, because the buffer is sized for six records.
    if (packed.bands.size() > 6) throw ExceptionQVX("SerializeObs: more than six bands");
    uint8_t* p = buffer;
    // Copies the raw bytes of a field in the machine's byte order. The order of the calls below is
    // the blob format and must match DeserializeObs step by step.
    auto put = [&p](const auto& v) {
        std::memcpy(p, &v, sizeof v);
        p += sizeof v;
    };
    put(packed.reference);
    put(packed.bandSet);
    if (packed.bandSet & kRangeShift) put(packed.shift);
    for (const ObsBandRecord& r : packed.bands) {
        put(r.kinds);
        put(r.flags);
        if (r.kinds & kIndicators) {
            put(r.codeIndicator);
            put(r.phaseIndicator);
        }
        // 0x02, 0x04 and 0x08 are the bits 1 << kind for code, phase and Doppler.
        if (r.kinds & 0x02) {
            if (r.kinds & kCodeFine)
                put(r.codeFine);
            else
                put(r.code);
        }
        if (r.kinds & 0x04) {
            if (r.kinds & kPhaseAsDouble)
                put(r.phaseWide);
            else
                put(r.phase);
        }
        if (r.kinds & 0x08) put(r.doppler);
        if (r.kinds & kStrengthFine) put(r.strength);
    }
    return static_cast<size_t>(p - buffer);
}

}  // namespace

std::vector<uint8_t> SerializeObs(const ObsPacked& packed) {
    // written in place and copied out once
    std::array<uint8_t, kMaxObsBlob> buffer;
    const size_t n = WriteObs(packed, buffer.data());
    return std::vector<uint8_t>(buffer.data(), buffer.data() + n);
}

// Returns the number of bytes read, or -1 if the blob is cut short or its band set is invalid. On
// -1 packed may be partly filled. Bytes after the last band are not an error here; the caller
// compares the result with the length.
int DeserializeObs(const uint8_t* buffer, int length, ObsPacked& packed) {
    // The bands' storage is kept, so that a reader of many blobs allocates once.
    packed.reference = 0;
    packed.bandSet = 0;
    packed.shift = 0;
    packed.bands.clear();
    int pos = 0;
    if (!Get(buffer, length, pos, packed.reference) || !Get(buffer, length, pos, packed.bandSet)) return -1;
    // Bands run from 1 to 6, so bit 0 has no meaning and marks a blob that is not of this format.
    if (packed.bandSet & 0x01) return -1;
    if ((packed.bandSet & kRangeShift) && !Get(buffer, length, pos, packed.shift)) return -1;
    for (int band = 1; band <= 6; ++band) {
        if (!(packed.bandSet & (1u << band))) continue;
        ObsBandRecord r;
        if (!Get(buffer, length, pos, r.kinds) || !Get(buffer, length, pos, r.flags)) return -1;
        if ((r.kinds & kIndicators) &&
            (!Get(buffer, length, pos, r.codeIndicator) || !Get(buffer, length, pos, r.phaseIndicator)))
            return -1;
        if ((r.kinds & 0x02) &&
            !((r.kinds & kCodeFine) ? Get(buffer, length, pos, r.codeFine) : Get(buffer, length, pos, r.code)))
            return -1;
        if (r.kinds & 0x04) {
            if (r.kinds & kPhaseAsDouble) {
                if (!Get(buffer, length, pos, r.phaseWide)) return -1;
                // Both phase fields are filled whichever was stored, so the record is complete for
                // either way of reading it.
                r.phase = ToSingle(r.phaseWide);
            } else {
                if (!Get(buffer, length, pos, r.phase)) return -1;
                r.phaseWide = r.phase;
            }
        }
        if ((r.kinds & 0x08) && !Get(buffer, length, pos, r.doppler)) return -1;
        if ((r.kinds & kStrengthFine) && !Get(buffer, length, pos, r.strength)) return -1;
        packed.bands.push_back(r);
    }
    return pos;
}

dao::Variant ObsToVariant(gnss::models::ObsSet set, const ObsItemValue* items, double shift, const float* strengths) {
    // One work record per thread, whose band storage is reused from call to call.
    thread_local ObsPacked packed;
    if (!PackObs(set, items, packed, shift, strengths)) return dao::Variant();
    return dao::Variant(SerializeObs(packed));
}

// Does the same as ObsToVariant but writes into an existing Variant straight from a stack buffer,
// without building a vector. When there is nothing to store, out is reset, so no earlier value
// lingers.
void ObsToVariantIn(gnss::models::ObsSet set, const ObsItemValue* items, double shift, const float* strengths,
                    dao::Variant& out) {
    thread_local ObsPacked packed;
    if (!PackObs(set, items, packed, shift, strengths)) {
        out = dao::Variant();
        return;
    }
    std::array<uint8_t, kMaxObsBlob> buffer;
    out.SetBytes(buffer.data(), WriteObs(packed, buffer.data()));
}

// Decodes one blob that must be used up exactly: a short one gives -1 and one with extra bytes
// gives a smaller count, and both throw. shift and strengths may be null.
gnss::models::ObsSet BytesToObs(std::span<const uint8_t> bytes, ObsItemValue* items, double* shift, float* strengths) {
    if (bytes.size() > static_cast<size_t>(kMaxObsBlob)) throw ExceptionQVX("VarArray2OBSR: too small buffer");
    const int length = static_cast<int>(bytes.size());
    thread_local ObsPacked packed;
    if (DeserializeObs(bytes.data(), length, packed) != length) throw ExceptionQVX("Bad Blob size");
    if (shift) *shift = packed.shift;
    return UnpackObs(packed, items, strengths);
}

gnss::models::ObsSet VariantToObs(const dao::Variant& value, ObsItemValue* items, double* shift, float* strengths) {
    if (value.kind() != dao::Variant::Kind::Bytes) throw ExceptionQVX("Variant is not byte array");
    const dao::Bytes& bytes = *value.AsBytes();
    return BytesToObs({bytes.data(), bytes.size()}, items, shift, strengths);
}

gnss::models::ObsSet FieldToObs(dao::Recordset& r, int index, ObsItemValue* items, double* shift, bool nullIsNone,
                                float* strengths) {
    std::span<const uint8_t> bytes;
    dao::Variant held;
    // Bytes that can be viewed directly are decoded without going through a Variant; in the other
    // case held is examined.
    if (r.ViewBytes(index, bytes, held)) return BytesToObs(bytes, items, shift, strengths);
    // With nullIsNone a null field means no observations: the outputs are zeroed and items is left
    // untouched. Without it the null goes on to VariantToObs, which throws because it is not a
    // byte array.
    if (nullIsNone && held.IsNull()) {
        if (shift) *shift = 0;
        if (strengths) std::fill(strengths, strengths + 6, 0.0f);
        return 0;
    }
    return VariantToObs(held, items, shift, strengths);
}

// --- RINEX code maps ------------------------------------------------------

namespace {

using Table = std::array<std::array<std::array<uint8_t, 25>, 9>, 10>;  // [version][system][item]

struct Rinex2Row {
    std::vector<int> versions;
    int system;
    const char* pairs;  // "item>code ..." items by name or #n
};

int ItemByName(const std::string& name) {
    // A name such as "#20" gives the item number directly; other names are looked up.
    if (name[0] == '#') return std::stoi(name.substr(1));
    return gnss::models::ObsItemIndex(name);
}

// Adds the pairs to one row of the table. "CP>L1" sets the entry of item CP to the index of code
// L1. Entries not mentioned keep their value, so several calls can build up a row, and a later
// pair replaces an earlier one for the same item.
void Fill(Table& t, int version, int system, const char* pairs) {
    std::string s(pairs);
    size_t p = 0;
    while (p < s.size()) {
        size_t e = s.find(' ', p);
        if (e == std::string::npos) e = s.size();
        const std::string pair = s.substr(p, e - p);
        p = e + 1;
        if (pair.empty()) continue;
        const size_t gt = pair.find('>');
        const int item = ItemByName(pair.substr(0, gt));
        const int code = gnss::models::RinexObsCodeIndex(pair.substr(gt + 1));
        if (item >= 1 && item <= 24) t[version][system][item] = static_cast<uint8_t>(code);
    }
}

const Table& Rinex2Table() {
    static const Table table = [] {
        // Starts out all zero, and a zero entry means that the item has no code in that version
        // and system.
        Table t{};
        const char* v1 = "C1>C1 P1>P1 L1>L1 D1>D1 P2>P2 L2>L2 D2>D2";
        const char* gal =
            "C1>C1 CP>L1 DC>D1 P1>C8 L1>L8 D1>D8 C2>C6 CP2>L6 DC2>D6 P2>C7 L2>L7 D2>D7 C5>C5 L5>L5 "
            "D5>D5 #19>S1 #20>S8 #21>S6 #22>S7 #23>S5";
        const char* sbas34 = "C1>C1 CP>L1 DC>D1 C5>C5 L5>L5 D5>D5 #19>S1 #23>S5";
        // Systems 1 and 2 share their pairs in versions 1 and 2, but only version 2 adds the
        // strengths S1 and S2.
        for (int sys : {1, 2}) {
            Fill(t, 1, sys, v1);
            Fill(t, 2, sys, v1);
            Fill(t, 2, sys, "#20>S1 #22>S2");
        }
        Fill(t, 2, 4, "C1>C1 CP>L1 DC>D1 #19>S1");
        Fill(t, 3, 1, "C1>C1 P1>P1 L1>L1 D1>D1 C2>C2 P2>P2 L2>L2 D2>D2 C5>C5 L5>L5 D5>D5 #20>S1 #22>S2 #23>S5");
        Fill(t, 3, 2, "C1>C1 P1>P1 L1>L1 D1>D1 C2>C2 P2>P2 L2>L2 D2>D2 #20>S1 #22>S2");
        for (int v : {3, 4}) {
            Fill(t, v, 3, gal);
            Fill(t, v, 4, sbas34);
        }
        Fill(t, 4, 1,
             "C1>CA CP>LA DC>DA P1>P1 L1>L1 D1>D1 C2>CC CP2>LC DC2>DC P2>P2 L2>L2 D2>D2 C5>C5 L5>L5 D5>D5 "
             "#19>SA #20>S1 #21>SC #22>S2 #23>S5");
        Fill(t, 4, 2,
             "C1>CA CP>LA DC>DA P1>P1 L1>L1 D1>D1 C2>CD CP2>LD DC2>DD P2>P2 L2>L2 D2>D2 #19>SA #20>S1 "
             "#21>SD #22>S2");
        Fill(t, 4, 7,
             "C1>CA CP>LA DC>DA C2>CC CP2>LC DC2>DC C5>C5 L5>L5 D5>D5 CB>CB LB>LB DB>DB #19>SA #21>SC "
             "#23>S5 #24>SB");
        Fill(t, 4, 8, "C1>C2 CP>L2 DC>D2 C5>C7 L5>L7 D5>D7 #19>S2 #23>S7");
        return t;
    }();
    return table;
}

const Table& Rinex3Table() {
    static const Table table = [] {
        Table t{};
        struct Row {
            int system, vFrom, vTo;
            const char* bands[6];
        };
        // The versions in a row are inclusive. Each string is the band digit and attribute for
        // bands 1 to 6, and nullptr marks a band that is not used. A system with no row, such as
        // 6, keeps zeros.
        const Row rows[] = {
            {1, 5, 9, {"1C", "1W", "2X", "2W", "5X", "1X"}},
            {2, 5, 5, {"1C", "1P", "2C", "2P", nullptr, nullptr}},
            {2, 6, 9, {"1C", "1P", "2C", "2P", "3X", nullptr}},
            {3, 5, 9, {"1X", "8X", "6X", "7X", "5X", nullptr}},
            {4, 5, 9, {"1C", nullptr, nullptr, nullptr, "5I", nullptr}},
            {5, 8, 9, {nullptr, nullptr, nullptr, nullptr, "5A", nullptr}},
            {7, 6, 6, {"1C", nullptr, "2X", "6X", "5X", "1X"}},
            {7, 7, 9, {"1C", "1Z", "2X", "6X", "5X", "1X"}},
            {8, 6, 6, {"2I", nullptr, "6X", nullptr, "7I", nullptr}},
            {8, 7, 7, {"1I", nullptr, "6X", nullptr, "7I", nullptr}},
            {8, 8, 9, {"2I", "1C", "6I", "7I", "5X", "1Z"}},
        };
        for (const Row& r : rows)
            for (int v = r.vFrom; v <= r.vTo; ++v)
                for (int b = 1; b <= 6; ++b) {
                    if (!r.bands[b - 1]) continue;
                    // The letters follow the order of kinds 1 to 4. Band 1 of the first row, "1C",
                    // thus yields C1C, L1C, D1C and S1C.
                    const char kinds[4] = {'C', 'L', 'D', 'S'};
                    for (int k = 1; k <= 4; ++k)
                        t[v][r.system][gnss::models::ObsSlotIndex(b, k)] =
                            static_cast<uint8_t>(gnss::models::RinexObsCodeIndex(std::string{kinds[k - 1]} + r.bands[b - 1]));
                }
        return t;
    }();
    return table;
}

}  // namespace

// Returns the index of the RINEX code for an item, or 0 when there is none or an argument is out
// of range. Versions 5 to 9 are read directly from their table, while 1 to 4 may need the
// adjustments below.
int RinexCodeForItem(int version, int system, int item, bool caPhaseOption, const gnss::models::ObsSet* itemSets) {
    if (system < 1 || system > 8 || item < 1 || item > 24) return 0;
    if (version >= 5 && version <= 9) return Rinex3Table()[version][system][item];
    if (version < 1 || version > 4) return 0;
    // A copy, because the adjustments below must not reach the shared static table.
    std::array<uint8_t, 25> row = Rinex2Table()[version][system];
    if (version <= 3 &&
        (gnss::SatSystemOf(system) == gnss::SatSystem::Gps || gnss::SatSystemOf(system) == gnss::SatSystem::Glonass)) {
        // itemSets is indexed by system number, so it needs an entry for each number up to system.
        // A null pointer counts as an empty set.
        const gnss::models::ObsSet set = itemSets ? itemSets[system] : 0;
        const int CP = 2, DC = 3, L1 = 5, D1 = 6;
        const bool hasDC = gnss::models::InObsSet(DC, set), hasD1 = gnss::models::InObsSet(D1, set);
        // Hands the L1 phase code to item CP and the S1 strength to item 19, and clears items L1
        // and 20 so that no code is given out twice. D1 moves to DC only if DC is in the set. With
        // version 2, GPS and a set holding DC, item 3 yields D1 and item 6 yields 0.
        if (caPhaseOption) {
            row[CP] = static_cast<uint8_t>(gnss::models::RinexObsCodeIndex("L1"));
            if (hasDC) {
                row[DC] = static_cast<uint8_t>(gnss::models::RinexObsCodeIndex("D1"));
                row[D1] = 0;
            }
            // Version 1 has no strength codes, so the entry stays 0 there.
            row[19] = version >= 2 ? static_cast<uint8_t>(gnss::models::RinexObsCodeIndex("S1")) : 0;
            row[L1] = 0;
            row[20] = 0;
        } else if (hasDC && !hasD1) {
            // Without the option, DC still takes over the D1 code when it is the only one of the
            // two in the set.
            row[DC] = static_cast<uint8_t>(gnss::models::RinexObsCodeIndex("D1"));
            row[D1] = 0;
        }
    }
    return row[item];
}

}  // namespace qvx
