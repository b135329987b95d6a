// Satellite lists of record sets, vectors, solutions and scenarios: which
// satellites were seen, their visibility intervals (GPS time values, whole
// degrees of elevation), navigation and health flags, user exclusions and
// cut times; stored as the binary Sats field and built from table SatArray,
// from two files at once, from almanacs or from the satellite chooser.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/Almanac.h"
#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qvx {

constexpr int32_t kSatArrayMagic = 48043;
constexpr size_t kSatRecordSize = 41;
constexpr size_t kSatIntervalSize = 24;

enum SatFlags : uint8_t {
    sfInChooser = 0x02,
    sfUnhealthy = 0x04,
    sfNavigation = 0x08,
    sfExcluded = 0x10,
    sfForbidden = 0x20,
};
constexpr uint8_t kIntervalCut = 0x10;

struct SatInterval {
    gnss::models::GpsTime Begin = 0;
    gnss::models::GpsTime End = 0;
    uint8_t Elevation = 0;
    uint8_t Flags = 0;
};

// The navigation data a list asks for while it is built from SatArray: the
// ephemeris store of the project (or a double in tests).
class TQVX_SatNavigation {
public:
    virtual ~TQVX_SatNavigation() = default;
    virtual void Load(gnss::models::GpsTime begin, gnss::models::GpsTime end) = 0;
    virtual void SelectTime(gnss::models::GpsTime t) = 0;
    // Whether an ephemeris of the satellite applies at the selected time, and its health.
    virtual bool EphemerisAt(gnss::models::SatNumber sat, bool& unhealthy) = 0;
    // 0x08 when the window has an ephemeris of the satellite, plus 0x04 when one is unhealthy.
    virtual uint8_t StatusByte(gnss::models::SatNumber sat) = 0;
};

// The project's broadcast ephemerides as the lists ask for them.
class TQVX_EphemSatNavigation : public TQVX_SatNavigation {
public:
    explicit TQVX_EphemSatNavigation(TXNV_Database* projectDatabase) : store_(projectDatabase, nullptr) {}
    void Load(gnss::models::GpsTime begin, gnss::models::GpsTime end) override { store_.Load(begin, end); }
    void SelectTime(gnss::models::GpsTime t) override { store_.SelectTime(t); }
    bool EphemerisAt(gnss::models::SatNumber sat, bool& unhealthy) override;
    uint8_t StatusByte(gnss::models::SatNumber sat) override;

private:
    TQVX_EphemArray store_;
};

class TQVX_SatNew {
public:
    int32_t Number = 0;
    uint8_t Flags = 0;
    // Merging resolution while intervals are added; never stored.
    int64_t MergeSpan = 0;

    void ClearIntervals() { intervals_.clear(); }
    int IntervalCount() const { return static_cast<int>(intervals_.size()); }
    SatInterval GetInterval(int index) const { return intervals_.at(static_cast<size_t>(index)); }
    const std::vector<SatInterval>& Intervals() const { return intervals_; }
    gnss::models::GpsTime GetCutTime(int index) const { return cutTimes_.at(static_cast<size_t>(index)); }
    // Joins an interval split by the old cut, then applies the cut times.
    void SetCutTime(int index, gnss::models::GpsTime t);

    void AddInterval(const SatInterval& interval);
    void InsertInterval(int index, const SatInterval& interval);
    void DeleteInterval(int index);
    int IntervalAt(gnss::models::GpsTime t, bool& startsThere) const;
    void SplitAtCut(int index);
    void ApplyCutTimes();

    void Assign(const TQVX_SatNew& other);
    size_t StreamSize() const { return kSatRecordSize + kSatIntervalSize * intervals_.size(); }
    void WriteTo(uint8_t*& cursor) const;
    // False (cursor where it was) when the record does not fit before end.
    bool ReadFrom(const uint8_t*& cursor, const uint8_t* end);

    bool IsHealthy() const { return (Flags & sfUnhealthy) == 0; }
    void SetHealthy(bool v) { v ? Flags &= ~sfUnhealthy : Flags |= sfUnhealthy; }
    bool IsUsed() const { return (Flags & sfNavigation) != 0; }
    void SetUsed(bool v) { v ? Flags |= sfNavigation : Flags &= ~sfNavigation; }
    bool IsExcluded() const { return (Flags & sfExcluded) != 0; }
    void SetExcluded(bool v) { v ? Flags |= sfExcluded : Flags &= ~sfExcluded; }
    bool IsForbidden() const { return (Flags & sfForbidden) != 0; }
    void SetForbidden(bool v) { v ? Flags |= sfForbidden : Flags &= ~sfForbidden; }

private:
    std::vector<SatInterval> intervals_;
    std::array<gnss::models::GpsTime, 4> cutTimes_{};
};

class TQVX_SatArrayNew {
public:
    TQVX_SatArrayNew() = default;
    TQVX_SatArrayNew(const TQVX_SatArrayNew&) = delete;
    TQVX_SatArrayNew& operator=(const TQVX_SatArrayNew&) = delete;

    void Clear();
    int Add(std::unique_ptr<TQVX_SatNew> sat);
    int Count() const { return static_cast<int>(sats_.size()); }
    TQVX_SatNew& Items(int index) const { return *sats_.at(static_cast<size_t>(index)); }
    int IndexOfSat(int number) const;
    int AlmanacCount() const { return static_cast<int>(almanacs_.size()); }
    TQVX_Almanac& Almanacs(int index) const { return *almanacs_.at(static_cast<size_t>(index)); }

    // The Sats field of the current row; Null, a foreign magic or a damaged
    // value give an empty list.
    void LoadFromField(TXNV_Recordset& row);
    // Stores the list in the Sats field of a row in edit or add mode.
    void SaveToField(TXNV_Recordset& row) const;
    size_t StreamSize() const;
    std::vector<uint8_t> ToBytes() const;
    // False (and an empty list) for a damaged or foreign value.
    bool FromBytes(std::span<const uint8_t> bytes);

    // Without a navigation source the project's ephemerides of the window are used.
    void LoadFromSatArray(TXNV_Database& db, int32_t fileID, bool withIntervals, gnss::models::GpsTime begin,
                          gnss::models::GpsTime end, TQVX_SatNavigation* navigation = nullptr);
    void LoadCommonFromSatArray(TXNV_Database& db, int32_t fileA, int32_t fileB, gnss::models::GpsTime begin,
                                gnss::models::GpsTime end, TQVX_SatNavigation* navigation = nullptr);
    void LoadFromAlmanacs(TXNV_Database& db, gnss::models::GpsTime t);
    // The chooser's 256 status bytes, one per satellite number.
    void LoadFromStatusBytes(std::span<const uint8_t, 256> status);
    void ApplyStatusBits(std::span<const uint8_t, 256> status);

    void Assign(const TQVX_SatArrayNew& other);
    void AssignWithExclusions(const TQVX_SatArrayNew& source, const TQVX_SatArrayNew& exclusions);

    std::string ExcludedSatsText(bool includeWithoutNav) const;
    gnss::models::SatSet ExcludedSatsSet(bool includeWithoutNav) const;
    int CountUnused() const;
    std::string StatusTable() const;

private:
    bool IsExcludedForUse(const TQVX_SatNew& s, bool includeWithoutNav) const;
    void SetFlagsFromNavigation(TQVX_SatNavigation* navigation, gnss::models::SatNumber sat, gnss::models::GpsTime at,
                                uint8_t& flags);

    std::vector<std::unique_ptr<TQVX_SatNew>> sats_;
    std::vector<std::unique_ptr<TQVX_Almanac>> almanacs_;
};

// The satellite list of the open project's properties (none while no
// project is open): every new epoch leaves its excluded satellites out.
void SetProjectSatelliteList(const TQVX_SatArrayNew* list);
const TQVX_SatArrayNew* ProjectSatelliteList();

}  // namespace qvx
