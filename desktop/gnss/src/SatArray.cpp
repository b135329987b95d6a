/*
 * Keeps a list of satellites with their visibility intervals, cut times and status flags, and
 * fills it from database arcs, almanacs, status bytes or a stored binary field. The loaders start
 * by emptying or replacing the list; those that read arcs clip them to a time range, ask a
 * navigation source for health and hand the intervals to AddInterval, which merges short
 * neighbours. WriteTo and ReadFrom define the binary layout and have to change together. The
 * exclusion queries at the end read the flags the loaders and ApplyStatusBits have set.
 */
#include "gnss/SatArray.h"

#include "core/ResStrings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qvx {

namespace {

template <class T>
void Put(uint8_t*& c, T v) {
    // Copying bytes instead of casting the pointer matters because the fields are unaligned: the
    // first cut time starts 5 bytes into a satellite record.
    std::memcpy(c, &v, sizeof v);  // little-endian hosts only, as the stored field
    c += sizeof v;
}

// Counterpart of Put. It does not check the space left, so callers test the remaining length
// first.
template <class T>
T Take(const uint8_t*& c) {
    T v;
    std::memcpy(&v, c, sizeof v);
    c += sizeof v;
    return v;
}

// Under the default rounding mode halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes
// 4.
int64_t RoundTicks(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// An odd blank goes to the left: "G05" in width 4 becomes " G05". Text that is already wide enough
// is returned uncut.
std::string Centre(const std::string& s, size_t width) {
    if (s.size() >= width) return s;
    const size_t pad = width - s.size();
    return std::string((pad + 1) / 2, ' ') + s + std::string(pad / 2, ' ');
}

std::string PadRight(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

struct ArcRow {
    gnss::models::GpsTime begin, end;
    uint8_t el;
};

// Both arc queries take their placeholders in the same order: file, satellite, begin, end. Rows
// come back sorted by start time, which AddInterval and the sweep in LoadCommonFromSatArray depend
// on.
std::vector<ArcRow> ReadArcs(TXNV_Database& db, const char* sql, int32_t file, int sat, gnss::models::GpsTime begin,
                             gnss::models::GpsTime end) {
    auto rs = db.OpenRecordsetBound(sql, {file, sat, dao::Currency{begin}, dao::Currency{end}});
    std::vector<ArcRow> rows;
    for (; !rs->Eof(); rs->MoveNext())
        rows.push_back({rs->GetInt64("GPSTimeBeg"), rs->GetInt64("GPSTimeEnd"), static_cast<uint8_t>(rs->GetInteger("El"))});
    return rows;
}

// The strict comparisons leave out arcs that merely touch the range: for a range starting at 100,
// an arc from 50 to 100 is not found. The inclusive queries below do find it.
constexpr const char* kSatsOfFile =
    "SELECT SatArray.SatNum, Max(SatArray.State) as MxState, Count(SatArray.GPSTimeBeg) AS Cnt FROM SatArray "
    "WHERE (SatArray.FileID=?) AND (GPSTimeEnd > ?) AND (GPSTimeBeg < ?) GROUP BY SatArray.SatNum ORDER BY SatArray.SatNum;";
constexpr const char* kArcsOfSat =
    "SELECT SatArray.GPSTimeBeg, SatArray.GPSTimeEnd, SatArray.El, SatArray.State FROM SatArray "
    "WHERE (((SatArray.FileID)=?) AND ((SatArray.SatNum)=?)) AND (GPSTimeEnd > ?) AND (GPSTimeBeg < ?) "
    "ORDER BY SatArray.GPSTimeBeg;";
constexpr const char* kSatsOfFileInclusive =
    "SELECT SatArray.SatNum, Max(SatArray.State) as MxState, Count(SatArray.GPSTimeBeg) AS Cnt FROM SatArray "
    "WHERE (SatArray.FileID=?) AND (GPSTimeEnd >= ?) AND (GPSTimeBeg <= ?) GROUP BY SatArray.SatNum ORDER BY SatArray.SatNum;";
constexpr const char* kSatInOtherFile =
    "SELECT Max(SatArray.State) as MxState, Count(SatArray.GPSTimeBeg) AS Cnt FROM SatArray "
    "WHERE (SatArray.FileID=?) AND (SatArray.SatNum = ?) AND (GPSTimeEnd >= ?) AND (GPSTimeBeg <= ?);";
constexpr const char* kArcsOfSatInclusive =
    "SELECT SatArray.GPSTimeBeg, SatArray.GPSTimeEnd, SatArray.El, SatArray.State FROM SatArray "
    "WHERE (((SatArray.FileID)=?) AND ((SatArray.SatNum)=?)) AND (GPSTimeEnd >= ?) AND (GPSTimeBeg <= ?) "
    "ORDER BY SatArray.GPSTimeBeg;";

}  // namespace

// Leaves unhealthy untouched when there is no ephemeris, so the caller has to initialise it.
bool TQVX_EphemSatNavigation::EphemerisAt(gnss::models::SatNumber sat, bool& unhealthy) {
    const gnss::models::EphemData* e = store_.EphemDataOf(sat);
    if (!e) return false;
    unhealthy = e->Health != 0;
    return true;
}

uint8_t TQVX_EphemSatNavigation::StatusByte(gnss::models::SatNumber sat) {
    // Masks out the remaining bits, so the caller gets navigation and health status and nothing
    // else.
    return static_cast<uint8_t>(store_.SatFlags(sat) & (sfNavigation | sfUnhealthy));
}

// --- one satellite -----------------------------------------------------------

void TQVX_SatNew::AddInterval(const SatInterval& I) {
    if (!intervals_.empty()) {
        SatInterval& L = intervals_.back();
        // Seamless continuation at the same elevation just lengthens the last interval, whatever
        // the MergeSpan.
        if (I.Begin == L.End && I.Elevation == L.Elevation) {
            L.End = I.End;
            return;
        }
        // Otherwise two intervals merge when together they span less than MergeSpan. With a
        // MergeSpan of 0, intervals in time order are never merged here.
        if (MergeSpan > I.End - L.Begin) {
            // Runs to the start of the new interval and not to the end of the last one, so a gap
            // between them counts towards the earlier elevation.
            const double w1 = static_cast<double>(I.Begin - L.Begin + gnss::models::kTicksPerSecond);
            const double w2 = static_cast<double>(I.End - I.Begin + gnss::models::kTicksPerSecond);
            const double total = static_cast<double>(I.End - L.Begin + gnss::models::kTicksPerSecond);
            const double el = (w1 * L.Elevation + w2 * I.Elevation) / total;
            L.Elevation = std::isfinite(el) && total != 0
                              ? static_cast<uint8_t>(std::nearbyint(el))
                              : static_cast<uint8_t>(std::nearbyint((L.Elevation + I.Elevation) / 2.0));
            L.End = I.End;
            return;
        }
    }
    intervals_.push_back(I);
}

void TQVX_SatNew::InsertInterval(int index, const SatInterval& I) {
    // An index equal to the size is allowed and appends; anything else outside the list is
    // ignored.
    if (index < 0 || static_cast<size_t>(index) > intervals_.size()) return;
    intervals_.insert(intervals_.begin() + index, I);
}

void TQVX_SatNew::DeleteInterval(int index) {
    if (index < 0 || static_cast<size_t>(index) >= intervals_.size()) return;
    intervals_.erase(intervals_.begin() + index);
}

// Intervals are half open: with 100 to 150 and 150 to 200, time 150 belongs to the second and sets
// startsThere. Returns -1 for a time in a gap or outside the list.
int TQVX_SatNew::IntervalAt(gnss::models::GpsTime t, bool& startsThere) const {
    startsThere = false;
    for (size_t i = 0; i < intervals_.size(); ++i)
        if (intervals_[i].Begin <= t && t < intervals_[i].End) {
            startsThere = t == intervals_[i].Begin;
            return static_cast<int>(i);
        }
    return -1;
}

// Divides the interval containing the cut, so that 100 to 200 with a cut at 150 becomes 100 to 150
// and 150 to 200. Both halves keep the elevation and flags. A cut in a gap or on an existing start
// needs no split.
void TQVX_SatNew::SplitAtCut(int k) {
    const gnss::models::GpsTime T = cutTimes_.at(static_cast<size_t>(k));
    bool starts;
    const int i = IntervalAt(T, starts);
    if (i < 0 || starts) return;
    SatInterval second = intervals_[static_cast<size_t>(i)];
    second.Begin = T;
    intervals_[static_cast<size_t>(i)].End = T;
    InsertInterval(i + 1, second);
}

void TQVX_SatNew::ApplyCutTimes() {
    // Splitting comes first so that no interval straddles a cut; after that, testing Begin alone
    // decides for the whole interval.
    for (int k = 0; k < 4; ++k) SplitAtCut(k);
    const auto& c = cutTimes_;
    for (auto& I : intervals_) {
        // Cut 0 removes what lies before it, cut 1 what starts at or after it, and cuts 2 and 3
        // together the stretch between them. A value of 0 means that the cut is not set. The flag
        // is also cleared where no cut applies, so the method can be run again after any change.
        const bool cut = (c[0] != 0 && I.Begin < c[0]) || (c[1] != 0 && I.Begin >= c[1]) ||
                         (c[2] != 0 && c[3] != 0 && c[2] <= I.Begin && I.Begin < c[3]);
        I.Flags = cut ? (I.Flags | kIntervalCut) : (I.Flags & ~kIntervalCut);
    }
}

// Moves one cut. The pieces that meet at the old time are joined first, then the new time is
// split: with 100 to 150 and 150 to 200, moving the cut from 150 to 120 gives 100 to 120 and 120
// to 200. An index outside 0 to 3 throws from at().
void TQVX_SatNew::SetCutTime(int k, gnss::models::GpsTime t) {
    const gnss::models::GpsTime old = cutTimes_.at(static_cast<size_t>(k));
    bool starts;
    const int a = IntervalAt(old, starts);
    if (a > 0 && starts) {
        intervals_[static_cast<size_t>(a - 1)].End = intervals_[static_cast<size_t>(a)].End;
        DeleteInterval(a);
    }
    cutTimes_[static_cast<size_t>(k)] = t;
    // Runs over all four cuts, so a split just undone is made again if another cut still lies at
    // the old time.
    ApplyCutTimes();
}

// Copies everything that WriteTo stores. MergeSpan, which matters while AddInterval builds a list,
// keeps its own value.
void TQVX_SatNew::Assign(const TQVX_SatNew& o) {
    Number = o.Number;
    Flags = o.Flags;
    cutTimes_ = o.cutTimes_;
    intervals_ = o.intervals_;
}

// Writes a head of 4 + 1 + 4 * 8 + 4 = 41 bytes, then 24 bytes for each interval. The caller
// provides a buffer of at least StreamSize bytes, since nothing is checked here.
void TQVX_SatNew::WriteTo(uint8_t*& c) const {
    Put<int32_t>(c, Number);
    Put<uint8_t>(c, Flags);
    for (gnss::models::GpsTime t : cutTimes_) Put<int64_t>(c, t);
    Put<int32_t>(c, static_cast<int32_t>(intervals_.size()));
    for (const auto& I : intervals_) {
        Put<int64_t>(c, I.Begin);
        Put<int64_t>(c, I.End);
        Put<uint8_t>(c, I.Elevation);
        Put<uint8_t>(c, I.Flags);
        // Fills the interval record up to 24 bytes with zeros, so equal lists give equal bytes;
        // ReadFrom skips the same six.
        std::memset(c, 0, 6);
        c += 6;
    }
}

// Parses into locals and assigns the members and the cursor at the very end, so a rejected record
// changes neither the object nor the caller's position.
bool TQVX_SatNew::ReadFrom(const uint8_t*& cursor, const uint8_t* end) {
    const uint8_t* c = cursor;
    if (end - c < static_cast<ptrdiff_t>(kSatRecordSize)) return false;
    const int32_t number = Take<int32_t>(c);
    const uint8_t flags = Take<uint8_t>(c);
    std::array<gnss::models::GpsTime, 4> cuts{};
    for (auto& t : cuts) t = Take<int64_t>(c);
    const int32_t m = Take<int32_t>(c);
    // The count must fit in what is left: a damaged field never reads past its end.
    if (m < 0 || static_cast<size_t>(end - c) / kSatIntervalSize < static_cast<size_t>(m)) return false;
    std::vector<SatInterval> intervals(static_cast<size_t>(m));
    for (auto& I : intervals) {
        I.Begin = Take<int64_t>(c);
        I.End = Take<int64_t>(c);
        I.Elevation = Take<uint8_t>(c);
        I.Flags = Take<uint8_t>(c);
        c += 6;
    }
    Number = number;
    Flags = flags;
    cutTimes_ = cuts;
    intervals_ = std::move(intervals);
    cursor = c;
    return true;
}

// --- the list ----------------------------------------------------------------

void TQVX_SatArrayNew::Clear() {
    almanacs_.clear();
    sats_.clear();
}

// Takes ownership and returns the new index. Duplicate numbers are not checked, and IndexOfSat
// finds the first of them.
int TQVX_SatArrayNew::Add(std::unique_ptr<TQVX_SatNew> sat) {
    sats_.push_back(std::move(sat));
    return static_cast<int>(sats_.size()) - 1;
}

int TQVX_SatArrayNew::IndexOfSat(int number) const {
    for (size_t i = 0; i < sats_.size(); ++i)
        if (sats_[i]->Number == number) return static_cast<int>(i);
    return -1;
}

size_t TQVX_SatArrayNew::StreamSize() const {
    // Four bytes for the magic number and four for the count.
    size_t n = 8;
    for (const auto& s : sats_) n += s->StreamSize();
    return n;
}

std::vector<uint8_t> TQVX_SatArrayNew::ToBytes() const {
    std::vector<uint8_t> bytes(StreamSize());
    uint8_t* c = bytes.data();
    Put<int32_t>(c, kSatArrayMagic);
    Put<int32_t>(c, static_cast<int32_t>(sats_.size()));
    for (const auto& s : sats_) s->WriteTo(c);
    return bytes;
}

// The list is emptied first and stays empty on every failure, so no partly read list is left
// behind. A count of 0 succeeds with an empty list, and bytes after the last record are ignored.
bool TQVX_SatArrayNew::FromBytes(std::span<const uint8_t> bytes) {
    Clear();
    if (bytes.size() < 8) return false;
    const uint8_t* c = bytes.data();
    const uint8_t* end = c + bytes.size();
    if (Take<int32_t>(c) != kSatArrayMagic) return false;
    const int32_t n = Take<int32_t>(c);
    // Dividing the remaining size avoids the overflow a multiplication by a damaged count could
    // cause.
    if (n < 0 || static_cast<size_t>(end - c) / kSatRecordSize < static_cast<size_t>(n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        auto s = std::make_unique<TQVX_SatNew>();
        if (!s->ReadFrom(c, end)) {
            Clear();
            return false;
        }
        Add(std::move(s));
    }
    return true;
}

void TQVX_SatArrayNew::LoadFromField(TXNV_Recordset& row) {
    Clear();
    dao::Variant v;
    row.GetValue("Sats", v);
    // A field without binary content, or with content that FromBytes rejects, leaves the list
    // empty; no error is reported.
    if (const dao::Bytes* b = v.AsBytes()) FromBytes(*b);
}

void TQVX_SatArrayNew::SaveToField(TXNV_Recordset& row) const {
    const auto bytes = ToBytes();
    row.SetBlob("Sats", bytes.data(), static_cast<int>(bytes.size()));
}

// Only adds bits to flags. sfUnhealthy is set together with sfNavigation, since health is known
// only where an ephemeris was found.
void TQVX_SatArrayNew::SetFlagsFromNavigation(TQVX_SatNavigation* nav, gnss::models::SatNumber sat, gnss::models::GpsTime at,
                                              uint8_t& flags) {
    if (!nav) return;
    try {
        nav->SelectTime(at);
        bool unhealthy = false;
        if (nav->EphemerisAt(sat, unhealthy)) {
            flags |= sfNavigation;
            if (unhealthy) flags |= sfUnhealthy;
        }
    } catch (const std::exception&) {
        // a failed look-up leaves the flags as they are
    }
}

// Loads the satellites of one file with arcs clipped to the range. Without a navigation source
// from the caller it creates one for the duration of the call. With withIntervals false no arcs
// are read and the flags come from the status byte.
void TQVX_SatArrayNew::LoadFromSatArray(TXNV_Database& db, int32_t fileID, bool withIntervals, gnss::models::GpsTime begin,
                                        gnss::models::GpsTime end, TQVX_SatNavigation* nav) {
    Clear();
    // Merging applies below about 1/2000 of the range, rounded to whole seconds: a range of
    // 864000000 ticks gives 43.2 and so 43 seconds. Short ranges round to 0, which turns this
    // merging off.
    const int64_t mergeSpan = RoundTicks(static_cast<double>(end - begin) / 2000.0 / 10000.0) * gnss::models::kTicksPerSecond;
    auto sats = db.OpenRecordsetBound(kSatsOfFile, {fileID, dao::Currency{begin}, dao::Currency{end}});
    if (sats->Eof()) return;
    std::unique_ptr<TQVX_SatNavigation> own;
    // The local owner keeps the created source alive until the method returns, while nav stays a
    // plain pointer in both cases.
    if (!nav) nav = (own = std::make_unique<TQVX_EphemSatNavigation>(&db)).get();
    nav->Load(begin, end);
    for (; !sats->Eof(); sats->MoveNext()) {
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = sats->GetInteger("SatNum");
        s->MergeSpan = mergeSpan;
        const auto sat = static_cast<gnss::models::SatNumber>(s->Number);
        if (withIntervals) {
            uint8_t most = 0;
            for (const ArcRow& r : ReadArcs(db, kArcsOfSat, fileID, s->Number, begin, end)) {
                SatInterval I;
                I.Begin = std::max(begin, r.begin);
                I.End = std::min(end, r.end);
                I.Elevation = r.el;
                SetFlagsFromNavigation(nav, sat, I.Begin, I.Flags);
                // Adding the unhealthy bit makes the byte larger, so the maximum carries it to the
                // satellite even if just one arc has it.
                most = std::max(most, I.Flags);
                s->AddInterval(I);
            }
            s->Flags = most;
        } else {
            s->Flags = nav ? nav->StatusByte(sat) : 0;
        }
        Add(std::move(s));
    }
}

// Keeps satellites seen in both files and intersects their arcs. The two sorted arc lists are
// walked side by side, each step dropping the arc that ends first.
void TQVX_SatArrayNew::LoadCommonFromSatArray(TXNV_Database& db, int32_t fileA, int32_t fileB, gnss::models::GpsTime begin,
                                              gnss::models::GpsTime end, TQVX_SatNavigation* nav) {
    Clear();
    const int64_t mergeSpan = RoundTicks(static_cast<double>(end - begin) / 2000.0 / 10000.0) * gnss::models::kTicksPerSecond;
    auto sats = db.OpenRecordsetBound(kSatsOfFileInclusive, {fileA, dao::Currency{begin}, dao::Currency{end}});
    if (sats->Eof()) return;
    std::unique_ptr<TQVX_SatNavigation> own;
    if (!nav) nav = (own = std::make_unique<TQVX_EphemSatNavigation>(&db)).get();
    nav->Load(begin, end);
    for (; !sats->Eof(); sats->MoveNext()) {
        const int number = sats->GetInteger("SatNum");
        auto other = db.OpenRecordsetBound(kSatInOtherFile, {fileB, number, dao::Currency{begin}, dao::Currency{end}});
        // An aggregate query without GROUP BY returns a row even when nothing matches, so the
        // count has to be tested as well.
        if (other->Eof() || other->GetInteger("Cnt") <= 0) continue;
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = number;
        s->MergeSpan = mergeSpan;
        const auto a = ReadArcs(db, kArcsOfSatInclusive, fileA, number, begin, end);
        const auto b = ReadArcs(db, kArcsOfSatInclusive, fileB, number, begin, end);
        size_t ia = 0, ib = 0;
        uint8_t most = 0;
        while (ia < a.size() && ib < b.size()) {
            const ArcRow& A = a[ia];
            const ArcRow& B = b[ib];
            // Equality passes this test and the next, so arcs that merely touch count as common,
            // in line with the inclusive queries.
            if (A.begin > B.end) {
                ++ib;
                continue;
            }
            if (B.begin > A.end) {
                ++ia;
                continue;
            }
            SatInterval I;
            I.Begin = std::max({begin, A.begin, B.begin});
            I.End = std::min({end, A.end, B.end});
            // The lower of the two elevations stands for the pair.
            I.Elevation = std::min(A.el, B.el);
            SetFlagsFromNavigation(nav, static_cast<gnss::models::SatNumber>(number), I.Begin, I.Flags);
            // A from 100 to 200 against B from 150 to 300 advances only A, so B can still meet the
            // next arc of A. Equal ends advance both.
            if (B.end >= A.end) ++ia;
            if (B.end <= A.end) ++ib;
            if (ia >= a.size() || ib >= b.size()) I.End = end;
            most = std::max(most, I.Flags);
            s->AddInterval(I);
        }
        s->Flags = most;
        Add(std::move(s));
    }
}

// Rebuilds the list from the almanac nearest to t for each satellite, carrying over the
// user-visible exclusions by number.
void TQVX_SatArrayNew::LoadFromAlmanacs(TXNV_Database& db, gnss::models::GpsTime t) {
    // Collected now because Clear below destroys the satellites that hold these flags.
    gnss::models::SatSet wasExcluded;
    for (const auto& s : sats_)
        if (s->IsExcluded() && s->Number >= 0 && s->Number < 256) wasExcluded.set(static_cast<size_t>(s->Number));

    // Satellite number 255 has no place among the numbers 0..254: its rows are skipped.
    std::array<std::unique_ptr<TQVX_Almanac>, 255> best;
    auto rs = db.OpenRecordset("SELECT * FROM [Almanach] ORDER BY SatNum, GPSTime");
    int current = -1;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    while (!rs->Eof()) {
        const int number = rs->GetInteger("SatNum");
        // Rows are sorted by satellite, so a new number starts a new search for the smallest
        // distance.
        if (number != current) {
            current = number;
            bestDistance = std::numeric_limits<int64_t>::max();
        }
        const int64_t when = rs->GetInt64("GPSTime");
        const int64_t distance = when > t ? when - t : t - when;
        // With equality allowed, the later of two equally distant rows wins: for t = 100, rows at
        // 90 and 110 leave the one at 110.
        if (number >= 0 && number < 255 && distance <= bestDistance) {
            bestDistance = distance;
            auto& a = best[static_cast<size_t>(number)];
            if (!a) a = std::make_unique<TQVX_Almanac>(&db, nullptr);
            a->SetRecordset(rs.get());
            // Read has to move the recordset to the next row, as this branch has no MoveNext of
            // its own.
            a->Read();
        } else {
            rs->MoveNext();
        }
    }
    Clear();
    for (size_t n = 0; n < best.size(); ++n) {
        if (!best[n]) continue;
        // The recordset ends with this method while the almanac lives on in almanacs_, so the
        // pointer to it must be dropped.
        best[n]->SetRecordset(nullptr);
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = static_cast<int32_t>(n);
        s->SetHealthy(best[n]->IsHealthy());
        s->SetExcluded(wasExcluded.test(n));
        s->SetUsed(true);
        Add(std::move(s));
        // Pushed in step with Add, so the same index finds a satellite and its almanac.
        almanacs_.push_back(std::move(best[n]));
    }
}

void TQVX_SatArrayNew::LoadFromStatusBytes(std::span<const uint8_t, 256> status) {
    Clear();
    for (int n = 0; n < 256; ++n) {
        // A zero byte means that the satellite is not listed at all.
        if (status[static_cast<size_t>(n)] == 0) continue;
        auto s = std::make_unique<TQVX_SatNew>();
        s->Number = n;
        for (int k = 0; k < 4; ++k) s->SetCutTime(k, 0);
        s->Flags = status[static_cast<size_t>(n)];
        Add(std::move(s));
    }
}

void TQVX_SatArrayNew::ApplyStatusBits(std::span<const uint8_t, 256> status) {
    for (auto& s : sats_) {
        if (s->Number < 0 || s->Number > 255) continue;
        const uint8_t b = status[static_cast<size_t>(s->Number)];
        // Replaces just the excluded and forbidden bits, setting or clearing them as the status
        // byte says. Satellites missing from the list are not added.
        s->Flags = static_cast<uint8_t>((s->Flags & ~(sfExcluded | sfForbidden)) | (b & (sfExcluded | sfForbidden)));
    }
}

void TQVX_SatArrayNew::Assign(const TQVX_SatArrayNew& other) {
    // Without this test, Clear would destroy the source of the copy.
    if (&other == this) return;
    Clear();
    for (const auto& s : other.sats_) {
        auto c = std::make_unique<TQVX_SatNew>();
        c->Assign(*s);
        Add(std::move(c));
    }
}

// Exclusions are added to those of the source and never removed. The exclusions list has to be a
// different object from this one, because Assign replaces the contents here first.
void TQVX_SatArrayNew::AssignWithExclusions(const TQVX_SatArrayNew& source, const TQVX_SatArrayNew& exclusions) {
    Assign(source);
    for (auto& s : sats_) {
        const int i = exclusions.IndexOfSat(s->Number);
        if (i >= 0 && exclusions.Items(i).IsExcluded()) s->SetExcluded(true);
    }
}

// An excluded or unhealthy satellite is out in every case. One that is not marked as used is out
// when includeWithoutNav is set, and for GLONASS, system 2, even without it.
bool TQVX_SatArrayNew::IsExcludedForUse(const TQVX_SatNew& s, bool includeWithoutNav) const {
    if (s.IsExcluded() || !s.IsHealthy()) return true;
    const bool glonass =
        s.Number > 0 && s.Number < 256 && gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Number)) == 2;
    return !s.IsUsed() && (includeWithoutNav || glonass);
}

// Numbers follow list order without blanks, such as "5,12"; the text is empty when nothing is
// excluded.
std::string TQVX_SatArrayNew::ExcludedSatsText(bool includeWithoutNav) const {
    std::string text;
    for (const auto& s : sats_)
        if (IsExcludedForUse(*s, includeWithoutNav)) {
            if (!text.empty()) text += ',';
            text += std::to_string(s->Number);
        }
    return text;
}

gnss::models::SatSet TQVX_SatArrayNew::ExcludedSatsSet(bool includeWithoutNav) const {
    gnss::models::SatSet set;
    for (const auto& s : sats_)
        if (s->Number >= 0 && s->Number < 256 && IsExcludedForUse(*s, includeWithoutNav)) set.set(static_cast<size_t>(s->Number));
    return set;
}

int TQVX_SatArrayNew::CountUnused() const {
    return static_cast<int>(std::count_if(sats_.begin(), sats_.end(), [](const auto& s) { return !s->IsUsed(); }));
}

// Builds two rows ended by carriage returns, with a 15-character label and 4 characters per
// satellite. An unhealthy satellite gets blanks, so the columns stay aligned.
std::string TQVX_SatArrayNew::StatusTable() const {
    std::string prn = PadRight("PRN", 15), cond = PadRight(GetStr(671), 15);
    for (const auto& s : sats_) {
        prn += Centre(gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(s->Number)), 4);
        cond += s->IsHealthy() ? Centre("OK", 4) : std::string(4, ' ');
    }
    return prn + "\r" + cond + "\r";
}

namespace {
// Not owned here: the registered list has to stay alive until another list or null is set. Readers
// get null until the first registration.
const TQVX_SatArrayNew* g_projectSatellites = nullptr;
}

void SetProjectSatelliteList(const TQVX_SatArrayNew* list) { g_projectSatellites = list; }
const TQVX_SatArrayNew* ProjectSatelliteList() { return g_projectSatellites; }

}  // namespace qvx
