/*
 * Moves GNSS epochs between memory and the Epochs and SatHeader tables, with a satellite's
 * observations packed into one blob per row. An epoch holds a vector of slot records and one
 * accessor that is aimed at a record before use. Reading needs SetRecordset first, which caches
 * the column positions; writing needs PrepareForWrite, then PrepareSave (normalise, pack) and
 * SavePrepared. MoveRows and TakeRows carry an epoch through an EpochRows entry, which
 * PackObservations can pack on its own. Phase offsets, GLONASS channels and arc state run on from
 * epoch to epoch, while the satellite index is rebuilt when slots are read, swapped or taken.
 */
#include "gnss/Epoch.h"
#include "gnss/SatArray.h"

#include "core/Exceptions.h"
#include "core/ResStrings.h"
#include "gnss/ObsBlob.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Lies outside the 0 to 90 that ElevationByte gives for a real elevation, so it can stand for
// "none" both in the column and in the arc tracking.
constexpr uint8_t kNoElevation = 255;

// The slot record is packed, so its strengths are no aligned float array:
// the packing routines get them through an aligned copy.
std::array<float, 6> AlignedStrengths(const ObsSlotRecord& slot) {
    std::array<float, 6> out;
    std::memcpy(out.data(), slot.Strength, sizeof slot.Strength);
    return out;
}
// EpochID, SatNum, SatCode, Elevation, Azimuth, Obs: a SatHeader row as SavePrepared binds it
constexpr size_t kSatHeaderValues = 6;

// Bit n of Present marks item n, while its value sits at Items[n - 1]: item 5 is bit 5 (0x20) and
// Items[4]. Item numbers begin at 1, and the range test keeps the shift within 32 bits.
bool Present(const ObsSlotRecord& s, int item) { return item >= 1 && item <= 31 && (s.Present >> item) & 1u; }
void Include(ObsSlotRecord& s, int item) { s.Present |= 1u << item; }
void Exclude(ObsSlotRecord& s, int item) { s.Present &= ~(1u << item); }
ObsItemValue& Item(ObsSlotRecord& s, int item) { return s.Items[item - 1]; }
const ObsItemValue& Item(const ObsSlotRecord& s, int item) { return s.Items[item - 1]; }

int Field(TXNV_Recordset& rs, const char* name) { return rs.Recordset()->FieldIndex(name); }

// A join of Epochs and SatHeader carries two EpochID columns; the epoch's comes first.
int EpochIdField(TXNV_Recordset& rs) {
    const int i = Field(rs, "E.EpochID");
    return i >= 0 ? i : Field(rs, "EpochID");
}

// For columns the code cannot do without: a missing one is reported by name while columns are
// being bound, before a row is touched.
int RequireField(TXNV_Recordset& rs, const char* name) {
    const int i = Field(rs, name);
    if (i < 0) throw ExceptionQVXFieldNotFound::CreateFmt("%s on field %s", "Field not found", name);
    return i;
}

// A negative index means the column is missing and reads like a Null, so optional columns need no
// test at the call.
double ReadDouble(dao::Recordset& r, int i, double nullValue = 0) {
    if (i < 0) return nullValue;
    bool isNull;
    const double v = r.GetDouble(i, isNull);
    return isNull ? nullValue : v;
}

// Goes through a double: whole numbers are exact up to 2^53, and a fraction is cut off toward
// zero.
int64_t ReadInt(dao::Recordset& r, int i) {
    if (i < 0) return 0;
    bool isNull;
    const double v = r.GetDouble(i, isNull);
    return isNull ? 0 : static_cast<int64_t>(v);
}

// Whole degrees of an elevation for the one-byte columns: 255 for none;
// a satellite below the horizon is kept at 0 rather than wrapping into "none".
uint8_t ElevationByte(double elevation) {
    if (std::isnan(elevation)) return kNoElevation;
    // Example: -0.05 rad is about -2.9 degrees, rounds to -3 and is stored as 0; 0.8 rad is about
    // 45.8 degrees and is stored as 46.
    const double deg = std::nearbyint(elevation * 180.0 / std::numbers::pi);
    return static_cast<uint8_t>(std::clamp(deg, 0.0, 90.0));
}

// Stores steps of two degrees so that a full circle fits one byte: -10 degrees becomes 350 and is
// stored as 175, which Read doubles back to 350. 359.5 degrees gives 180, read back as 360. A
// missing azimuth and due north both give 0.
uint8_t AzimuthByte(double azimuth) {
    if (std::isnan(azimuth)) return 0;
    double deg = std::fmod(azimuth * 180.0 / std::numbers::pi, 360.0);
    if (deg < 0) deg += 360.0;
    return static_cast<uint8_t>(std::nearbyint(deg / 2.0));
}

double OrZero(double v) { return std::isnan(v) ? 0.0 : v; }

}  // namespace

// --- slot accessor -----------------------------------------------------------

TQVX_ObsSlot::TQVX_ObsSlot() { Init(); }

// The epoch is held by plain pointer and not owned, so it must outlive the accessor. It may be
// null; the slot then falls back on its own GlonassK and leaves phases as they are.
TQVX_ObsSlot::TQVX_ObsSlot(TQVX_CustomEpoch* epoch)
    : TQVX_Object(epoch ? epoch->Database : nullptr, epoch ? epoch->ParamDatabase : nullptr), epoch_(epoch) {
    Init();
}

void TQVX_ObsSlot::Init() {
    TQVX_Object::Init();
    TableName = "SatHeader";
    // Starts on the accessor's own record. Once PointAt aims it into an epoch's vector, the
    // pointer goes stale when that vector reallocates, so aim it again after slots are added.
    current_ = &own_;
}

TQVX_CustomEpoch& TQVX_ObsSlot::Epoch() const {
    if (!epoch_) throw ExceptionQVX(GetStr(352));
    return *epoch_;
}

void TQVX_ObsSlot::BindColumns(TXNV_Recordset& rs) {
    // Read takes these by position, 0 for the epoch id up to 5 for the blob, so the order here and
    // the indices there must change together.
    col_ = {EpochIdField(rs),
            RequireField(rs, "SatNum"),
            RequireField(rs, "SatCode"),
            RequireField(rs, "Elevation"),
            RequireField(rs, "Azimuth"),
            RequireField(rs, "Obs")};
}

void TQVX_ObsSlot::PrepareForWrite() {
    TQVX_Object::PrepareForWrite();
    TXNV_Recordset& w = *WriteRecordset();
    // The same order as the six values per row that SavePrepared lays out: AppendRows hands wcol_
    // and the flat values on together, and a mismatch would put values into the wrong columns.
    wcol_ = {RequireField(w, "EpochID"),   RequireField(w, "SatNum"),  RequireField(w, "SatCode"),
             RequireField(w, "Elevation"), RequireField(w, "Azimuth"), RequireField(w, "Obs")};
}

// Fills the current record from one row. The result is true both when there was nothing to read
// and when the row just read was the last, so it tells whether more rows follow, not whether a row
// was read.
bool TQVX_ObsSlot::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    // The record may be reused storage that still holds a satellite of an earlier epoch.
    ClearObsSlot(current_);
    ObsSlotRecord& s = *current_;
    dao::Recordset& r = *rs->Recordset();
    // The epoch must have set its GPSTime before its slots are read.
    if (epoch_) s.TimeOfWeek = static_cast<double>(gnss::models::GpsTimeOfWeek(epoch_->GPSTime)) / gnss::models::kTicksPerSecond;
    s.EpochID = static_cast<int32_t>(ReadInt(r, col_[0]));
    s.Sat = static_cast<int32_t>(ReadInt(r, col_[1]));
    s.System = static_cast<uint8_t>(ReadInt(r, col_[2]));
    const int64_t el = ReadInt(r, col_[3]);
    s.Elevation = el == kNoElevation ? kNaN : static_cast<double>(el) * std::numbers::pi / 180.0;
    s.Azimuth = static_cast<double>(ReadInt(r, col_[4])) * std::numbers::pi / 180.0 * 2.0;
    double shift = 0;
    float strength[6]{};  // the slot's array is packed: filled through an aligned copy
    s.Present = FieldToObs(r, col_[5], s.Items, &shift, false, strength);
    std::memcpy(s.Strength, strength, sizeof strength);
    // Kept by satellite in the epoch, because PackSlots looks the shift up there and packs it
    // again with the observations.
    if (shift != 0 && epoch_) epoch_->RangeShifts.emplace_back(int32_t{s.Sat}, shift);  // a copy: packed field
    // Item 5 replaces item 2 even where item 2 was present, together with the quality of item 4
    // and the second strength. The phase is then lowered by a quarter of the wavelength of item 2:
    // 0.19 m takes off 0.0475 m. An unknown carrier gives a NaN wavelength, and the test keeps
    // that NaN out of the value.
    if (FillCaFromP && Present(s, 5)) {
        Item(s, 2) = Item(s, 5);
        Item(s, 1).quality = Item(s, 4).quality;
        s.Strength[0] = s.Strength[1];
        const double lambda = ItemWavelength(2);
        if (std::isfinite(lambda)) Item(s, 2).value -= 0.25 * lambda;
        Include(s, 2);
    }
    if (FillCaFromP && Present(s, 6)) {
        Item(s, 3) = Item(s, 6);
        Include(s, 3);
    }
    // The epoch's Read shares this recordset and depends on the step made here to move through its
    // satellites.
    rs->MoveNext();
    return rs->Eof();
}

dao::Variant TQVX_ObsSlot::PackObs() const {
    return ObsToVariant(current_->Present, current_->Items, 0, AlignedStrengths(*current_).data());
}

void TQVX_ObsSlot::UnpackObs(const dao::Variant& blob) {
    float strength[6]{};
    current_->Present = VariantToObs(blob, current_->Items, nullptr, strength);
    std::memcpy(current_->Strength, strength, sizeof strength);
}

bool TQVX_ObsSlot::Save() {
    // Normalising comes before packing, since the blob takes the phases as they stand. In provider
    // mode they are stored unaltered.
    if (!(epoch_ && epoch_->ProviderMode)) NormalisePhase();
    if (current_->Sat == 0) return false;
    return Insert(PackObs());
}

// Writes the current record as one row. EpochID in the record must already be the id of the
// epoch's row. A satellite number of 0 or a null blob means there is nothing to store and gives
// false, even without a write recordset.
bool TQVX_ObsSlot::Insert(dao::Variant&& blob) {
    ObsSlotRecord& s = *current_;
    if (s.Sat == 0 || blob.IsNull()) return false;
    TXNV_Recordset* w = WriteRecordset();
    if (!w) throw ExceptionQVX("ObsSlot: PrepareForWrite was not called");
    dao::Recordset& r = *w->Recordset();
    r.AddNew();
    r.SetValue(wcol_[0], s.EpochID);
    r.SetValue(wcol_[1], s.Sat);
    r.SetValue(wcol_[2], int{s.System});
    r.SetValue(wcol_[3], int{ElevationByte(s.Elevation)});
    r.SetValue(wcol_[4], int{AzimuthByte(s.Azimuth)});
    r.SetValue(wcol_[5], std::move(blob));
    r.Update();
    return true;
}

void TQVX_ObsSlot::AppendRows(std::span<const dao::Variant> rows) {
    TXNV_Recordset* w = WriteRecordset();
    if (!w) throw ExceptionQVX("ObsSlot: PrepareForWrite was not called");
    w->Recordset()->AppendRows(wcol_, rows);
}

// Uses the channel the ephemeris gives now, while ItemWavelength uses the one the stored phase was
// converted with; for GLONASS the two can differ.
double TQVX_ObsSlot::ItemFrequency(int item) const {
    const int k = epoch_ ? epoch_->GlonassChannel(*current_) : current_->GlonassK;
    return gnss::models::CarrierFrequency(current_->System, item, k);
}

double TQVX_ObsSlot::ItemWavelength(int item) const {
    // the wavelength the slot's phase is held in metres with
    const int k = epoch_ ? epoch_->PhaseChannel(*current_) : current_->GlonassK;
    const double f = gnss::models::CarrierFrequency(current_->System, item, k);
    // An unknown carrier gives NaN here, but 0 from the epoch's method of the same name, so the
    // callers test for different values.
    return f > 0 ? gnss::kSpeedOfLight / f : kNaN;
}

double TQVX_ObsSlot::ItemWavelengthOrOne(int item) const {
    // whole cycles of the wavelength the phase is held with
    if (epoch_) return epoch_->PhaseTables.WavelengthOrOne(current_->System, item, epoch_->PhaseChannel(*current_));
    return gnss::models::CarrierWavelengthOrOne(current_->System, item, current_->GlonassK);
}

// Brings each present phase near the code by taking off a whole number of wavelengths. The offset
// is kept per satellite and band, so phases stay continuous from epoch to epoch. Run it once on
// freshly set phases: a second pass would add the phase bias again and measure the reduced phase
// against the old offset.
void TQVX_ObsSlot::NormalisePhase() {
    ObsSlotRecord& s = *current_;
    if (!epoch_ || s.Sat <= 0 || s.Sat > 255) return;
    // The first band that has a code supplies the reference for all six bands. Without a code it
    // stays 0, and the phase is brought near zero instead.
    double code = 0;
    for (int b = 1; b <= 6; ++b)
        if (Present(s, gnss::models::ObsSlotIndex(b, 1))) {
            code = Item(s, gnss::models::ObsSlotIndex(b, 1)).value;
            break;
        }
    for (int b = 1; b <= 6; ++b) {
        const int item = gnss::models::ObsSlotIndex(b, 2);
        if (!Present(s, item)) continue;
        auto& pair = epoch_->PhaseState(static_cast<gnss::models::SatNumber>(s.Sat), b);
        // Taken once and then kept, so the offset remains a multiple of one and the same
        // wavelength. If it is still 0, the band's phase is left alone.
        if (pair.Lambda == 0) pair.Lambda = ItemWavelengthOrOne(item);
        if (pair.Lambda == 0) continue;
        // a copy: the packed slot gives no aligned double to refer to
        double phase = Item(s, item).value;
        if (epoch_->ApplyPhaseBias) phase += pair.Lambda * epoch_->PhaseTables.QuarterCycleShift(s.System, b);
        // The offset changes only when phase and code drift more than 100 m apart. With a
        // wavelength of 0.2 m, phase 1000 and code 700 give an offset of 1500 wavelengths, 300 m,
        // and a phase of 700. At the next epoch phase 1010 and code 705 differ from the offset by
        // 5 m, so it stays and the phase becomes 710.
        if (std::fabs(phase - code - pair.Offset) > 100.0)
            pair.Offset = pair.Lambda * std::nearbyint((phase - code) / pair.Lambda);
        Item(s, item).value = phase - pair.Offset;
    }
}

// Gives the stored value with the antenna terms added for a phase item; other kinds, slots without
// an elevation and epochs without a calibrated antenna get the plain value. Presence of the item
// is not tested, so the caller has to know it is there.
double TQVX_ObsSlot::ValueWithPcv(int item) const {
    const ObsSlotRecord& s = *current_;
    const double v = Item(s, item).value;
    if (!epoch_ || !epoch_->applyPcv_ || !epoch_->antenna_ || gnss::models::ItemKind(item) != 2 || std::isnan(s.Elevation))
        return v;
    TQVX_Antenna& a = *epoch_->antenna_;
    // Selects the calibration that SelectedOffsets and InterpolatePcv then work with, so it has to
    // come before both.
    if (!a.SelectFrequency(s.System, item)) return v;
    const double A = s.Azimuth, E = s.Elevation;
    const AntennaOffsets o = a.SelectedOffsets();
    // Projects the offset onto the direction to the satellite: at the zenith (E = 90 degrees) the
    // Up part alone counts, at the horizon due east the East part alone.
    const double dot = o.East * std::sin(A) * std::cos(E) + o.North * std::cos(A) * std::cos(E) + o.Up * std::sin(E);
    return v + dot + a.InterpolatePcv(A, E);
}

// --- epoch ---------------------------------------------------------------------

TQVX_CustomEpoch::TQVX_CustomEpoch(TXNV_Database* database, TXNV_Database* paramDatabase, bool withSlots)
    : TQVX_Object(database, paramDatabase) {
    Init();
    // Without slots there is no accessor, and Read, PrepareSave and SavePrepared then handle the
    // Epochs row alone.
    if (withSlots) accessor_ = std::make_unique<TQVX_ObsSlot>(this);
}

TQVX_CustomEpoch::~TQVX_CustomEpoch() = default;

void TQVX_CustomEpoch::Init() {
    TQVX_Object::Init();
    TableName = "Epochs";
    // 255 marks a satellite without a slot, which is why real indices are stored as 254 at most.
    satMap_.fill(255);
    lastElevation_.fill(kNoElevation);
    smoothingIndex_.fill(-1);
    EphemerisDownloadAllowed = true;
    // the user's exclusions of the project, over all systems
    if (const TQVX_SatArrayNew* list = ProjectSatelliteList()) ExcludedSatellites = list->ExcludedSatsSet(true);
}

void TQVX_CustomEpoch::CacheEpochColumns(TXNV_Recordset& rs) {
    // Read picks columns by their place in this list, for example 14 for SatUsed. The nullptr at
    // place 1 stands for EpochID, which needs EpochIdField because of the join. A column that is
    // not there stays negative and reads as its null value.
    static const char* const names[24] = {
        "RecID", nullptr,   "FileID",  "GPSTime", "EpochFlag",    "NumSat", "X",    "Y",   "Z",   "TOffset", "Rms", "pdop",
        "talt",  "Enabled", "SatUsed", "clcType", "SolutionType", "hdop",   "tdop", "q00", "q01", "q02",     "q12", "TimeTag"};
    for (size_t i = 0; i < 24; ++i) rcol_[i] = names[i] ? Field(rs, names[i]) : EpochIdField(rs);
}

void TQVX_CustomEpoch::SetRecordset(std::unique_ptr<TXNV_Recordset> recordset, bool owned) {
    TQVX_Object::SetRecordset(std::move(recordset), owned);
    if (TXNV_Recordset* rs = ReadRecordset()) {
        CacheEpochColumns(*rs);
        if (accessor_) {
            // Epoch and accessor advance the same cursor: the epoch reads its own columns from the
            // first satellite's row, and the accessor then steps through the rows.
            accessor_->SetRecordset(rs);
            accessor_->BindColumns(*rs);
        }
    }
}

// Returns true when no epoch is left and false after reading one, even the last. Rows of an epoch
// must be adjacent: ids 7, 7, 8 give two slots on the first call, which stops on the row of 8 for
// the next call to begin with.
bool TQVX_CustomEpoch::Read() {
    TXNV_Recordset* rs = ReadRecordset();
    if (!rs || rs->Eof()) return true;
    dao::Recordset& r = *rs->Recordset();
    RecID = static_cast<int32_t>(ReadInt(r, rcol_[0]));
    EpochID = static_cast<int32_t>(ReadInt(r, rcol_[1]));
    FileID = static_cast<int32_t>(ReadInt(r, rcol_[2]));
    bool isNull;
    GPSTime = rcol_[3] >= 0 ? r.GetCurrencyTicks(rcol_[3], isNull) : 0;
    TimeTag = ReadDouble(r, rcol_[23]);
    RangeShifts.clear();
    EpochFlag = static_cast<uint8_t>(ReadInt(r, rcol_[4]));
    NumSat = static_cast<uint8_t>(ReadInt(r, rcol_[5]));
    Solution.SatUsed = static_cast<uint8_t>(ReadInt(r, rcol_[14]));
    Solution.X = ReadDouble(r, rcol_[6]);
    Solution.Y = ReadDouble(r, rcol_[7]);
    Solution.Z = ReadDouble(r, rcol_[8]);
    // A clock saved as NaN (no position) is stored as Null and reads back as NaN.
    Solution.TOffset = ReadDouble(r, rcol_[9], kNaN);
    Solution.Clocks[1] = Solution.TOffset;
    Solution.Rms = static_cast<float>(ReadDouble(r, rcol_[10]));
    Solution.pdop = static_cast<float>(ReadDouble(r, rcol_[11]));
    Solution.hdop = static_cast<float>(ReadDouble(r, rcol_[17]));
    Solution.tdop = static_cast<float>(ReadDouble(r, rcol_[18]));
    Solution.SolutionType = static_cast<uint8_t>(ReadInt(r, rcol_[16]));
    // The talt column carries Clocks[2], and SavePrepared writes it back under the same name.
    Solution.Clocks[2] = ReadDouble(r, rcol_[12]);
    Solution.clcType = static_cast<uint8_t>(ReadInt(r, rcol_[15]));
    if (LoadRotation) {
        Rotation.q00 = static_cast<float>(ReadDouble(r, rcol_[19], kNaN));
        Rotation.q01 = static_cast<float>(ReadDouble(r, rcol_[20], kNaN));
        Rotation.q02 = static_cast<float>(ReadDouble(r, rcol_[21], kNaN));
        Rotation.q12 = static_cast<float>(ReadDouble(r, rcol_[22], kNaN));
    }
    ClearSatIndex();
    if (!accessor_) {
        // With no slots to read nothing else moves the cursor, and the caller's loop would meet
        // the same row for ever.
        rs->MoveNext();
        return false;
    }
    // NumSat from the table is only a first size. Excluded satellites can leave fewer rows, and a
    // larger number of rows grows the vector; the resize after the loop and the new NumSat settle
    // on what was read.
    slots_.resize(NumSat);
    size_t i = 0;
    gnss::models::ObsSet all = 0;
    while (!rs->Eof()) {
        if (ReadInt(r, rcol_[1]) != EpochID) break;
        if (i == slots_.size()) slots_.emplace_back();
        accessor_->PointAt(&slots_[i]);
        accessor_->FillCaFromP = fillCaFromP_;
        accessor_->Read();
        const ObsSlotRecord& s = slots_[i];
        if (s.Sat > 0 && s.Sat < 256) {
            // The map holds bytes and 255 means none, so slot 300 would be entered as 254. If a
            // satellite appears twice, the later slot takes the entry.
            satMap_[static_cast<size_t>(s.Sat)] = static_cast<uint8_t>(std::min<size_t>(i, 254));
            seen_.set(static_cast<size_t>(s.Sat));
        }
        if (s.System < systemSets_.size()) systemSets_[s.System] |= s.Present;
        all |= s.Present;
        ++i;
    }
    slots_.resize(i);
    NumSat = static_cast<uint8_t>(std::min<size_t>(i, 255));
    // Comes after the loop, since the ionosphere mode follows the union of the items over all
    // slots.
    SetEpochFlags(all);
    return false;
}

void TQVX_CustomEpoch::PrepareForWrite() {
    TQVX_Object::PrepareForWrite();
    TXNV_Recordset& w = *WriteRecordset();
    static const char* const names[19] = {"EpochID", "FileID",  "RecID",        "GPSTime", "NumSat",    "X",    "Y",
                                          "Z",       "TOffset", "Rms",          "pdop",    "EpochFlag", "talt", "Enabled",
                                          "SatUsed", "clcType", "SolutionType", "hdop",    "tdop"};
    // The first 19 columns are required, while TimeTag after them may be missing: its index is
    // then negative and SavePrepared leaves it out.
    for (size_t i = 0; i < 19; ++i) wcol_[i] = RequireField(w, names[i]);
    wcol_[19] = Field(w, "TimeTag");
    if (accessor_) accessor_->PrepareForWrite();
    OpenResultTables();
    OpenSatArray();
}

// Arcs still open are not written here. FlushNewSatellites has to run first, because it does
// nothing once satArray_ is gone.
void TQVX_CustomEpoch::EndWrite() {
    TQVX_Object::EndWrite();
    if (accessor_) accessor_->EndWrite();
    coordinates_.reset();
    velocities_.reset();
    rotations_.reset();
    satArray_.reset();
}

bool TQVX_CustomEpoch::Save() {
    if (NumSat == 0 || slots_.empty()) return false;
    // Tested before PrepareSave, which alters the phases in the slots, so a call without
    // PrepareForWrite leaves them untouched.
    if (!WriteRecordset()) throw ExceptionQVX("Epoch: PrepareForWrite was not called");
    return PrepareSave() && SavePrepared();
}

namespace {

// Searches in order and takes the first entry of the satellite; a satellite without one has no
// shift.
double ShiftOf(const std::vector<std::pair<int32_t, double>>& shifts, int32_t sat) {
    for (const auto& [s, d] : shifts)
        if (s == sat) return d;
    return 0;
}

// Each slot's bytes in the room of those the vector held: epoch after epoch
// the same storage goes round, allocated and freed by no thread in between.
void PackSlots(const std::vector<ObsSlotRecord>& slots, const std::vector<std::pair<int32_t, double>>& shifts,
               std::vector<dao::Variant>& packed) {
    // packed[i] belongs to slots[i]. An unused slot gets a null blob rather than being left out,
    // which keeps the indices in step for SavePrepared.
    packed.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].Sat > 0)
            ObsToVariantIn(slots[i].Present, slots[i].Items, ShiftOf(shifts, slots[i].Sat), AlignedStrengths(slots[i]).data(),
                           packed[i]);
        else
            packed[i] = dao::Variant();
    }
}

}  // namespace

double TQVX_CustomEpoch::RangeShift(int32_t sat) const { return ShiftOf(RangeShifts, sat); }

// Needs nothing but the entry, so the epoch can go on to its next rows before these are packed.
// The slots must have been through NormaliseForSave before MoveRows took them.
void PackObservations(EpochRows& rows) {
    PackSlots(rows.Slots, rows.RangeShifts, rows.Packed);
    rows.PackedReady = true;
}

bool TQVX_CustomEpoch::NormaliseForSave() {
    if (NumSat == 0 || slots_.empty()) return false;
    // An X of 0 stands for no position; the clock then becomes NaN, which SavePrepared writes as
    // Null.
    if (Solution.X == 0) Solution.TOffset = kNaN;
    // The phases are about to change, so blobs packed earlier no longer match the slots.
    packedReady_ = false;
    if (!accessor_) return true;
    for (ObsSlotRecord& s : slots_) {
        if (s.Sat <= 0) continue;
        // Adds the slot's items to the set already known instead of replacing it.
        SetEpochFlags(s.Present | itemSet_);
        accessor_->PointAt(&s);
        if (!ProviderMode) accessor_->NormalisePhase();
    }
    return true;
}

bool TQVX_CustomEpoch::PrepareSave() {
    if (!NormaliseForSave()) return false;
    // an epoch without slots writes its Epochs row alone
    if (accessor_) {
        PackSlots(slots_, RangeShifts, packed_);
        packedReady_ = true;
    }
    return true;
}

// Writes the Epochs row, then its SatHeader rows, then results and arcs. The blobs are used up on
// the way, so an epoch with slots needs another PrepareSave before it can be written again.
bool TQVX_CustomEpoch::SavePrepared() {
    if (NumSat == 0 || slots_.empty()) return false;
    TXNV_Recordset* w = WriteRecordset();
    if (!w) throw ExceptionQVX("Epoch: PrepareForWrite was not called");
    // PrepareSave packed the slots as they stand now
    if (accessor_ && (!packedReady_ || packed_.size() != slots_.size()))
        throw ExceptionQVX("Epoch: SavePrepared without PrepareSave");
    dao::Recordset& r = *w->Recordset();
    r.AddNew();
    r.SetValue(wcol_[2], RecID);
    r.SetValue(wcol_[1], FileID);
    r.SetValue(wcol_[3], dao::Currency{GPSTime});
    r.SetValue(wcol_[11], int{EpochFlag});
    r.SetValue(wcol_[4], int{NumSat});
    r.SetValue(wcol_[5], Solution.X);
    r.SetValue(wcol_[6], Solution.Y);
    r.SetValue(wcol_[7], Solution.Z);
    r.SetValue(wcol_[8], std::isnan(Solution.TOffset) ? dao::Variant() : dao::Variant(Solution.TOffset));
    r.SetValue(wcol_[9], double{Solution.Rms});
    r.SetValue(wcol_[10], double{Solution.pdop});
    r.SetValue(wcol_[17], OrZero(Solution.hdop));
    r.SetValue(wcol_[18], OrZero(Solution.tdop));
    r.SetValue(wcol_[16], int{Solution.SolutionType});
    r.SetValue(wcol_[12], Solution.Clocks[2]);
    r.SetValue(wcol_[13], true);
    r.SetValue(wcol_[14], int{Solution.SatUsed});
    r.SetValue(wcol_[15], int{Solution.clcType});
    // A time tag of 0 means none and becomes Null, as do NaN and infinity.
    if (wcol_[19] >= 0) r.SetValue(wcol_[19], TimeTag != 0 && std::isfinite(TimeTag) ? dao::Variant(TimeTag) : dao::Variant());
    if (!accessor_) {
        // An epoch made without slots keeps only its Epochs row.
        r.Update();
        // The id exists only after Update, and WriteResults needs it for its own rows.
        EpochID = static_cast<int32_t>(r.LastModified());
        WriteResults();
        return true;
    }
    // The Epochs row goes in first and its SatHeader rows take the id the
    // engine gave it: reserving the counter before the row would cost two
    // more statements an epoch.
    int written = 0;
    // Counted before Update, because an epoch without a single storable satellite is cancelled
    // while its row is still pending.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].Sat > 0 && !packed_[i].IsNull()) ++written;
    if (written == 0) {
        packedReady_ = false;
        r.CancelUpdate();
        return false;
    }
    // The row tells how many satellites are really stored: 10 slots of which 2 have no blob give
    // 8. NumSat in memory keeps its value.
    if (written != NumSat) r.SetValue(wcol_[4], written);
    r.Update();
    EpochID = static_cast<int32_t>(r.LastModified());
    // the rows' values keep their places from epoch to epoch: no new storage but the packed bytes
    std::vector<dao::Variant>& rows = rows_;
    // rows_ is not shrunk, so after a larger epoch its tail holds old values. used marks the valid
    // front part, 48 values for 8 satellites, and the span passed on ends there.
    size_t used = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        ObsSlotRecord& s = slots_[i];
        if (s.Sat <= 0) continue;
        s.EpochID = EpochID;
        accessor_->PointAt(&s);
        if (packed_[i].IsNull()) continue;
        if (rows.size() < used + kSatHeaderValues) rows.resize(used + kSatHeaderValues);
        dao::Variant* row = rows.data() + used;
        row[0] = EpochID;
        row[1] = s.Sat;
        row[2] = int{s.System};
        row[3] = int{ElevationByte(s.Elevation)};
        row[4] = int{AzimuthByte(s.Azimuth)};
        // the row's bytes of the epoch before go back for the next packing
        std::swap(row[5], packed_[i]);
        used += kSatHeaderValues;
    }
    // The swap has moved the blobs out of packed_, whether or not the append succeeds.
    packedReady_ = false;
    try {
        accessor_->AppendRows(std::span<const dao::Variant>(rows.data(), used));
    } catch (...) {
        // an epoch is written whole or not at all, whatever transaction the caller holds
        try {
            Database->ExecuteBound(FormatSQL("DELETE FROM [%s] WHERE EpochID = ?", TableName), {EpochID});
        } catch (const std::exception&) {
            // the rows' own failure is the one to report
        }
        throw;
    }
    // Reached only when the satellite rows are in, so a failed append leaves no result rows and
    // does not advance the arcs.
    WriteResults();
    TrackSatelliteArcs();
    return true;
}

// Hands the epoch's rows to an entry and leaves the epoch empty. The vectors are swapped, not
// copied. EpochID is not carried along, since the epoch that saves the rows gets its own.
// ClearSlots has to come last: it empties seen_ and the slots the lines before it hand over.
void TQVX_CustomEpoch::MoveRows(EpochRows& rows) {
    rows.RecID = RecID;
    rows.FileID = FileID;
    rows.GPSTime = GPSTime;
    rows.EpochFlag = EpochFlag;
    rows.NumSat = NumSat;
    rows.TimeTag = TimeTag;
    rows.RangeShifts.swap(RangeShifts);
    rows.Solution = Solution;
    rows.Coordinates = Coordinates;
    rows.Velocity = Velocity;
    rows.Rotation = Rotation;
    rows.Seen = seen_;
    // the storage of the slots an entry took before comes back for the next epoch
    rows.Slots.swap(slots_);
    // Runs parallel to the slots and takes each satellite's phase state along, so that the epoch
    // taking the rows knows the wavelength and offset its phases were reduced with.
    rows.Phases.resize(rows.Slots.size());
    for (size_t i = 0; i < rows.Slots.size(); ++i) {
        const int sat = rows.Slots[i].Sat;
        if (sat > 0 && sat < 256) rows.Phases[i] = phase_[static_cast<size_t>(sat)];
    }
    // packed here (PrepareSave) or spent: the entry's own storage waits for its packing
    if (packedReady_) rows.Packed.swap(packed_);
    rows.PackedReady = std::exchange(packedReady_, false);
    ClearSlots();
}

// The counterpart of MoveRows. The entry is left with this epoch's former slots and blobs as spare
// storage, and is marked as not packed.
void TQVX_CustomEpoch::TakeRows(EpochRows& rows) {
    RecID = rows.RecID;
    FileID = rows.FileID;
    GPSTime = rows.GPSTime;
    EpochFlag = rows.EpochFlag;
    NumSat = rows.NumSat;
    TimeTag = rows.TimeTag;
    RangeShifts.swap(rows.RangeShifts);
    Solution = rows.Solution;
    Coordinates = rows.Coordinates;
    Velocity = rows.Velocity;
    Rotation = rows.Rotation;
    slots_.swap(rows.Slots);
    packed_.swap(rows.Packed);
    packedReady_ = std::exchange(rows.PackedReady, false);
    satMap_.fill(255);
    for (size_t i = 0; i < slots_.size(); ++i) {
        const int sat = slots_[i].Sat;
        if (sat <= 0 || sat > 255) continue;
        satMap_[static_cast<size_t>(sat)] = static_cast<uint8_t>(std::min<size_t>(i, 254));
        if (i < rows.Phases.size()) phase_[static_cast<size_t>(sat)] = rows.Phases[i];
    }
    // Takes the seen set as it was when the rows were moved; TrackSatelliteArcs compares it with
    // the epoch saved before.
    seen_ = rows.Seen;
}

// Returns the one shared accessor, so a second call aims the first reference at the new slot as
// well.
TQVX_ObsSlot& TQVX_CustomEpoch::GetSlot(int index) {
    if (!accessor_ || slots_.empty()) throw ExceptionQVX(GetStr(158));
    if (index < 0 || static_cast<size_t>(index) >= slots_.size()) throw ExceptionQVX(GetStr(142));
    accessor_->PointAt(&slots_[static_cast<size_t>(index)]);
    return *accessor_;
}

// Does not look for an existing slot: adding a satellite twice gives two slots, and the map leads
// to the later one. Satellite 0 gets a slot but no index entry, and saving skips it unless Sat is
// set later.
int TQVX_CustomEpoch::AddSlot(gnss::models::SatNumber sat) {
    // value-initialised: every byte of the new slot is zero
    ObsSlotRecord& s = slots_.emplace_back();
    s.Sat = sat;
    s.System = static_cast<uint8_t>(gnss::models::SatNumberToSystem(sat));
    s.Elevation = kNaN;
    const int index = static_cast<int>(slots_.size()) - 1;
    if (sat != 0) {
        satMap_[sat] = static_cast<uint8_t>(std::min(index, 254));
        seen_.set(sat);
    }
    NumSat = static_cast<uint8_t>(std::min<size_t>(slots_.size(), 255));
    return index;
}

// The caller gets the former slots in exchange. The index and seen set are rebuilt for the new
// ones, but the item mask is not; UpdateObsMask derives that from the slots.
void TQVX_CustomEpoch::SwapSlots(std::vector<ObsSlotRecord>& other) {
    ClearSatIndex();
    slots_.swap(other);
    for (size_t i = 0; i < slots_.size(); ++i) {
        const int sat = slots_[i].Sat;
        if (sat <= 0 || sat > 255) continue;
        satMap_[static_cast<size_t>(sat)] = static_cast<uint8_t>(std::min<size_t>(i, 254));
        seen_.set(static_cast<size_t>(sat));
    }
    NumSat = static_cast<uint8_t>(std::min<size_t>(slots_.size(), 255));
}

void TQVX_CustomEpoch::ClearSatIndex() {
    satMap_.fill(255);
    seen_.reset();
    systemSets_.fill(0);
}

// Empties what belongs to one epoch. Phase states, phase channels and arc state stay, because they
// run across epochs.
void TQVX_CustomEpoch::ClearSlots() {
    slots_.clear();
    RangeShifts.clear();
    TimeTag = 0;
    NumSat = 0;
    ClearSatIndex();
}

void TQVX_CustomEpoch::Assign(const TQVX_CustomEpoch* o) {
    if (!o || o == this) return;
    Database = o->Database;
    RecID = o->RecID;
    EpochID = o->EpochID;
    FileID = o->FileID;
    GPSTime = o->GPSTime;
    EpochFlag = o->EpochFlag;
    NumSat = o->NumSat;
    TimeTag = o->TimeTag;
    RangeShifts = o->RangeShifts;
    Solution = o->Solution;
    slots_ = o->slots_;
    SetEpochFlags(o->itemSet_);
    satMap_ = o->satMap_;
    phaseChannels_ = o->phaseChannels_;
    seen_ = o->seen_;
    systemSets_ = o->systemSets_;
    // The ephemeris pointer itself is not taken over: contents are copied between two different
    // stores, and nothing happens when both epochs share one.
    if (ephemerides_ && o->ephemerides_ && ephemerides_ != o->ephemerides_) ephemerides_->Assign(*o->ephemerides_);
}

void TQVX_CustomEpoch::SetEpochFlags(gnss::models::ObsSet itemSet) {
    itemSet_ = itemSet;
    // the band pair of the ionosphere mode follows the items at hand
    if (ionoMode_ >= 0) {
        const int mode = ionoMode_;
        // Cleared first, so that SetIonoMode meets the mode as a new one and not as the one
        // already set. A negative mode means none is chosen.
        ionoMode_ = -1;
        SetIonoMode(mode);
    }
}

void TQVX_CustomEpoch::UpdateObsMask() {
    gnss::models::ObsSet all = 0;
    for (const auto& s : slots_) all |= s.Present;
    SetEpochFlags(all);
}

// For a GLONASS satellite the ephemeris comes first and the channel in the slot is the fallback.
// Other systems get the slot's value unchanged.
int TQVX_CustomEpoch::GlonassChannel(const ObsSlotRecord& s) const {
    if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Glonass || !ephemerides_ || s.Sat <= 0 || s.Sat > 255) return s.GlonassK;
    const gnss::models::EphemData* e = ephemerides_->EphemDataOf(static_cast<gnss::models::SatNumber>(s.Sat));
    return e ? e->freqNum : s.GlonassK;
}

// Phases are stored in metres, so they must go back to cycles with the channel they came in with.
// A fixed channel therefore outranks a newer ephemeris; -128 means none is fixed yet.
int TQVX_CustomEpoch::PhaseChannel(const ObsSlotRecord& s) const {
    if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Glonass || s.Sat <= 0 || s.Sat > 255) return s.GlonassK;
    const int8_t k = phaseChannels_[static_cast<size_t>(s.Sat)];
    return k != -128 ? k : GlonassChannel(s);
}

std::map<gnss::models::SatNumber, int> TQVX_CustomEpoch::PhaseChannels() const {
    std::map<gnss::models::SatNumber, int> out;
    for (size_t sat = 1; sat < phaseChannels_.size(); ++sat)
        if (phaseChannels_[sat] != -128) out[static_cast<gnss::models::SatNumber>(sat)] = phaseChannels_[sat];
    return out;
}

// Replaces the whole table. A satellite that is left out, or whose channel lies outside -7 to 24,
// goes back to having no fixed channel.
void TQVX_CustomEpoch::SetPhaseChannels(const std::map<gnss::models::SatNumber, int>& channels) {
    phaseChannels_.fill(-128);
    for (const auto& [sat, k] : channels)
        if (sat > 0 && k >= -7 && k <= 24) phaseChannels_[sat] = static_cast<int8_t>(k);
}

// Settles a satellite's channel at its first phase and leaves it from then on. The ephemeris is
// asked first, then the store's frequency table, then the slot. With neither of the first two, k
// is still -128, fails the range test and becomes GlonassK; if that is out of range too, nothing
// is fixed and the next phase tries again.
void TQVX_CustomEpoch::FixPhaseChannel(const ObsSlotRecord& s) {
    if (!FixPhaseChannels || gnss::SatSystemOf(s.System) != gnss::SatSystem::Glonass || s.Sat <= 0 || s.Sat > 255) return;
    int8_t& fixed = phaseChannels_[static_cast<size_t>(s.Sat)];
    if (fixed != -128) return;
    const auto sat = static_cast<gnss::models::SatNumber>(s.Sat);
    int k = ephemerides_ && ephemerides_->EphemDataOf(sat) ? GlonassChannel(s) : -128;
    if (k == -128)
        if (const auto* store = dynamic_cast<const TQVX_EphemArray*>(ephemerides_)) k = store->GlonassFrequency(sat);
    if (k < -7 || k > 24) k = s.GlonassK;
    if (k >= -7 && k <= 24) fixed = static_cast<int8_t>(k);
}

double TQVX_CustomEpoch::ItemFrequency(int slot, int item) const {
    const ObsSlotRecord& s = slots_.at(static_cast<size_t>(slot));
    return gnss::models::CarrierFrequency(s.System, item, GlonassChannel(s));
}

// Returns 1 for items that are not phases, so a value can be scaled without asking for its kind,
// and 0 when the carrier is unknown. GetObs turns that 0 into NaN and SetObs refuses the
// observation.
double TQVX_CustomEpoch::ItemWavelength(int slot, int item) const {
    if (item < 1 || item > 24 || gnss::models::ItemKind(item) != 2) return 1;
    const ObsSlotRecord& s = slots_.at(static_cast<size_t>(slot));
    const double f = gnss::models::CarrierFrequency(s.System, item, PhaseChannel(s));
    return f > 0 ? gnss::kSpeedOfLight / f : 0;
}

// Items 1 to 18 are the stored observations, with phases given in cycles. Items 19 to 24 are the
// strengths of bands 1 to 6, so item 20 reads Strength[1]. An absent item or a bad slot index
// leaves the blank value.
void TQVX_CustomEpoch::GetObs(int slot, int item, ObsValue& out) const {
    out = ObsValue{};
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return;
    const ObsSlotRecord& s = slots_[static_cast<size_t>(slot)];
    if (item >= 1 && item <= 18) {
        if (!Present(s, item)) return;
        out.Value = Item(s, item).value;
        // One byte holds both: the low three bits are the loss-of-lock indicator and the high four
        // the strength digit. 0x75 gives indicator 5 and strength 7.
        const uint8_t indicator = Item(s, item).lossOfLock;
        out.LossOfLock = static_cast<uint8_t>(indicator & 7);
        // the strength digit the item was read with, else one from the band's signal-to-noise
        out.Strength = static_cast<uint8_t>(std::min(indicator >> 4, 9));
        if (gnss::models::ItemKind(item) == 2) {
            const double lambda = ItemWavelength(slot, item);
            out.Value = lambda != 0 ? out.Value / lambda : kNaN;
            const int code = gnss::models::ObsSlotIndex(gnss::models::ItemBand(item), 1);
            if (out.Strength == 0 && Present(s, code)) {
                const int q = Item(s, code).quality;
                // Six units of quality make one digit: 42 gives 7, 3 would give 0 and is raised to
                // 1, 60 would give 10 and is held at 9.
                if (q >= 1 && q <= 99) out.Strength = static_cast<uint8_t>(std::clamp(q / 6, 1, 9));
            }
        }
    } else if (item >= 19 && item <= 24) {
        const int code = gnss::models::ObsSlotIndex(item - 18, 1);
        // The finer strength is preferred when it was stored; otherwise the rounded quality of the
        // band's code serves.
        if (Present(s, code)) out.Value = s.Strength[item - 19] > 0 ? double{s.Strength[item - 19]} : Item(s, code).quality;
    }
}

// Returns 1 when the value was stored and 0 when it was refused. Zero and NaN count as no
// observation, and phases come in as cycles and are kept in metres.
int TQVX_CustomEpoch::SetObs(int slot, int item, int formatVersion, const ObsValue& in) {
    if (in.Value == 0 || std::isnan(in.Value)) return 0;
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size()) return 0;
    ObsSlotRecord& s = slots_[static_cast<size_t>(slot)];
    if (item >= 1 && item <= 18) {
        double v = in.Value;
        if (gnss::models::ItemKind(item) == 2) {
            // Must come before the wavelength is asked for, so that this phase and the later ones
            // are converted with the same channel.
            FixPhaseChannel(s);
            const double lambda = ItemWavelength(slot, item);
            if (lambda == 0) return 0;
            v *= lambda;
            const int code = gnss::models::ObsSlotIndex(gnss::models::ItemBand(item), 1);
            // The digit fills in the quality only where none is known: 7 becomes 42, which GetObs
            // turns back into 7.
            if (Item(s, code).quality == 0 && in.Strength != 0)
                Item(s, code).quality = static_cast<uint8_t>(std::min(in.Strength * 6, 255));
        }
        // Kept whole for the export: bit 0 of the loss-of-lock indicator is
        // a cycle slip, bit 2 (anti-spoofing, or BOC tracking in RINEX 3) is not.
        Item(s, item).lossOfLock = static_cast<uint8_t>((in.LossOfLock & 7) | (std::min<int>(in.Strength, 9) << 4));
        Item(s, item).value = v;
        Include(s, item);
        return 1;
    }
    if (item >= 19 && item <= 24) {
        const int band = item - 18;
        // Quality is a whole number in one byte, so 47.6 is kept as 48; SetFineStrength gets the
        // unrounded value.
        const auto q = static_cast<uint8_t>(std::clamp(std::nearbyint(in.Value), 0.0, 255.0));
        Item(s, gnss::models::ObsSlotIndex(band, 1)).quality = q;
        SetFineStrength(s, band, in.Value);
        // Below version 4 the strength of band 2 also serves band 1 and replaces one set before
        // it. The copy comes after SetFineStrength so that it takes the new value of band 2.
        if (formatVersion < 4 && band == 2) {
            Item(s, 1).quality = q;
            s.Strength[0] = s.Strength[1];
        }
        return 1;
    }
    return 0;
}

// Needs GPSTime, and comes after the last AddSlot, since a new slot starts with a time of 0.
void TQVX_CustomEpoch::FillSlotTimes() {
    const double tow = static_cast<double>(gnss::models::GpsTimeOfWeek(GPSTime)) / gnss::models::kTicksPerSecond;
    for (auto& s : slots_) s.TimeOfWeek = tow;
}

// Moves items 13 to 15 down to 10 to 12, so item 14 becomes item 11 and replaces what was there.
// An absent source leaves its target alone.
void TQVX_CustomEpoch::MoveBeidouB2Items() {
    for (auto& s : slots_) {
        if (gnss::SatSystemOf(s.System) != gnss::SatSystem::Beidou) continue;
        for (int from = 13; from <= 15; ++from) {
            if (!Present(s, from)) continue;
            Item(s, from - 3) = Item(s, from);
            Exclude(s, from);
            Include(s, from - 3);
        }
    }
}

void TQVX_CustomEpoch::SetFillCaFromP(bool flag) {
    // Remembered in the epoch as well, because Read sets the accessor's flag from it for each
    // slot.
    fillCaFromP_ = flag;
    if (accessor_) accessor_->FillCaFromP = flag;
}

bool TQVX_CustomEpoch::AntennaHasCalibration(const TQVX_Antenna* a) const {
    return a && !a->ID.empty() && a->HasCalibration(a->CalibrType ? 1 : 0, 0);
}

// Works with a copy, so selecting a frequency does not disturb the caller's antenna and the caller
// may drop it afterwards. A null or uncalibrated antenna turns the corrections off.
void TQVX_CustomEpoch::SetAntenna(const TQVX_Antenna* antenna) {
    applyPcv_ = AntennaHasCalibration(antenna);
    antenna_.reset();
    if (applyPcv_) {
        antenna_ = std::make_unique<TQVX_Antenna>(antenna->Database);
        antenna_->Assign(antenna);
    }
}

void TQVX_CustomEpoch::SetAntennaFromRecordset(int32_t recID) {
    auto rs = Database->OpenRecordsetBound("SELECT * FROM Recordset WHERE RecID = ?", {recID});
    if (rs->Eof()) {
        // Without a row, the antenna of an earlier recordset must not go on correcting this one.
        SetAntenna(nullptr);
        return;
    }
    TQVX_Antenna a(ParamDatabase);
    a.SerialNumber = rs->GetString("AntennaNumber");
    a.SetAntennaType(rs->GetString("AntennaType"));
    a.DeltaH = rs->GetDouble("AntennaDeltaH");
    a.DeltaE = rs->GetDouble("AntennaDeltaE");
    a.DeltaN = rs->GetDouble("AntennaDeltaN");
    a.Height = rs->GetDouble("AntennaHeight");
    a.Slant = rs->GetBoolean("AntennaSlant");
    a.SetHeightToARP(rs->GetBoolean("AntennaARP"));
    SetAntenna(&a);
}

// A and E are in radians. Returns 0 when there is no antenna or no calibration for the item's
// frequency.
double TQVX_CustomEpoch::PhaseCentreCorrection(int item, int system, double A, double E) {
    if (!antenna_ || !antenna_->SelectFrequency(system, item)) return 0;
    const AntennaOffsets o = antenna_->SelectedOffsets();
    const double dot = o.East * std::sin(A) * std::cos(E) + o.North * std::cos(A) * std::cos(E) + o.Up * std::sin(E);
    return dot - antenna_->InterpolatePcv(A, E);
}

void TQVX_CustomEpoch::OpenResultTables() {
    // Without a database the tables stay closed, and WriteResults skips whatever is not open.
    if (!Database) return;
    coordinates_ = Database->OpenRecordset("SELECT * FROM Coordinates");
    velocities_ = Database->OpenRecordset("SELECT * FROM Velocities");
    rotations_ = Database->OpenRecordset("SELECT * FROM RotationMatrix");
}

void TQVX_CustomEpoch::WriteResults() {
    // Each row in its own guarded step: a failing result row never stops the epoch.
    if (Coordinates.clcType != 0 && coordinates_) {
        try {
            auto& c = *coordinates_;
            c.AddNew();
            c.SetValue("EpochID", EpochID);
            c.SetValue("clcType", int{Coordinates.clcType});
            c.SetValue("X", Coordinates.X);
            c.SetValue("Y", Coordinates.Y);
            c.SetValue("Z", Coordinates.Z);
            c.SetValue("TOffset", OrZero(Coordinates.TOffset));
            c.SetValue("rms", OrZero(Coordinates.Rms));
            c.SetValue("pdop", OrZero(Coordinates.pdop));
            c.SetValue("talt", OrZero(Coordinates.Clocks[2]));
            c.SetValue("SatUsed", int{Coordinates.SatUsed});
            c.SetValue("SolutionType", int{Coordinates.SolutionType});
            c.SetValue("hdop", OrZero(Coordinates.hdop));
            c.SetValue("tdop", OrZero(Coordinates.tdop));
            c.Update();
        } catch (const std::exception&) {
            // Drops the half-filled row, so that the next epoch's AddNew does not start on top of
            // it. The cancel has its own guard because it may fail too.
            try {
                coordinates_->CancelUpdate();
            } catch (const std::exception&) {
            }
        }
    }
    if (Velocity.Type != 0 && velocities_) {
        try {
            auto& v = *velocities_;
            v.AddNew();
            v.SetValue("EpochID", EpochID);
            v.SetValue("clcType", int{Velocity.Type});
            v.SetValue("X", Velocity.vx);
            v.SetValue("Y", Velocity.vy);
            v.SetValue("Z", Velocity.vz);
            v.SetValue("s", OrZero(Velocity.Sigma));
            v.Update();
        } catch (const std::exception&) {
            try {
                velocities_->CancelUpdate();
            } catch (const std::exception&) {
            }
        }
    }
    if (Rotation.Valid && rotations_) {
        try {
            auto& q = *rotations_;
            q.AddNew();
            q.SetValue("EpochID", EpochID);
            q.SetValue("mtime", Rotation.Time);
            q.SetValue("q00", double{Rotation.q00});
            q.SetValue("q01", double{Rotation.q01});
            q.SetValue("q02", double{Rotation.q02});
            q.SetValue("q12", double{Rotation.q12});
            q.Update();
        } catch (const std::exception&) {
            try {
                rotations_->CancelUpdate();
            } catch (const std::exception&) {
            }
        }
    }
}

void TQVX_CustomEpoch::OpenSatArray() {
    // An empty satArray_ is what switches arc tracking off in TrackSatelliteArcs and
    // FlushNewSatellites. With KeepArcState set, arcs begun before go on in the newly opened
    // table.
    satArray_.reset();
    if (NoArcTracking || !Database) return;
    satArray_ = Database->OpenRecordset("SELECT * FROM SatArray");
    if (!KeepArcState) ResetSatArcs();
}

void TQVX_CustomEpoch::ResetSatArcs() {
    lastElevation_.fill(kNoElevation);
    arcStart_.fill(0);
    previous_.reset();
}

// Writes the arc from its stored start to the current epoch's time. Call it before lastElevation_
// and arcStart_ change, since it reads both. A failure loses this one arc row and does not reach
// the caller.
void TQVX_CustomEpoch::WriteArc(gnss::models::SatNumber sat) {
    try {
        auto& a = *satArray_;
        a.AddNew();
        a.SetValue("FileId", FileID);
        a.SetValue("SatNum", int{sat});
        a.SetValue("GPSTimeBeg", dao::Currency{arcStart_[sat]});
        a.SetValue("GPSTimeEnd", dao::Currency{GPSTime});
        a.SetValue("El", int{lastElevation_[sat]});
        a.SetValue("State", 3);
        a.Update();
    } catch (const std::exception&) {
        try {
            satArray_->CancelUpdate();
        } catch (const std::exception&) {
        }
    }
}

// An arc is a stretch of epochs over which a satellite keeps the same whole degree of elevation.
// With 30 degrees at 10:00 and 10:05 and 31 at 10:10, a row for 30 from 10:00 to 10:10 is written
// and a new arc starts at 10:10.
void TQVX_CustomEpoch::TrackSatelliteArcs() {
    if (!satArray_) return;
    for (const auto& s : slots_) {
        if (s.Sat <= 0 || s.Sat > 255) continue;
        const auto sat = static_cast<gnss::models::SatNumber>(s.Sat);
        const uint8_t e = ElevationByte(s.Elevation);
        if (e != lastElevation_[sat]) {
            // The value 255 fails this test, so a satellite without an elevation has no arc to
            // close.
            if (lastElevation_[sat] <= 90) WriteArc(sat);
            lastElevation_[sat] = e;
            arcStart_[sat] = GPSTime;
        }
    }
    // Closes the arcs of satellites that were in the epoch before but not in this one. Resetting
    // the elevation makes a returning satellite start a new arc.
    for (size_t sat = 1; sat < 256; ++sat)
        if (previous_.test(sat) && !seen_.test(sat)) {
            if (lastElevation_[sat] <= 90) WriteArc(static_cast<gnss::models::SatNumber>(sat));
            lastElevation_[sat] = kNoElevation;
        }
    previous_ = seen_;
}

// Closes the open arcs of the satellites in seen_ at the current epoch's time. It has to run while
// seen_ still holds the last epoch, so before ClearSlots or MoveRows empties it.
void TQVX_CustomEpoch::FlushNewSatellites() {
    if (!satArray_) return;
    for (size_t sat = 1; sat < 256; ++sat)
        if (seen_.test(sat)) {
            if (lastElevation_[sat] <= 90) WriteArc(static_cast<gnss::models::SatNumber>(sat));
            lastElevation_[sat] = kNoElevation;
        }
    previous_.reset();
}

// EpochID after the time: the (RecID, GPSTime) key then gives every row in
// order, where GPSTime alone (nullable) left SQLite sorting each epoch's rows.
std::string TQVX_CustomEpoch::BuildSelectSql(int32_t recID) const {
    const std::string rec = std::to_string(recID);
    // The inner join leaves out epochs without a satellite row, and Read depends on the ordering
    // to find an epoch's rows together.
    if (ExcludedSatellites.none())
        return "SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID = s.EpochID WHERE (e.RecID=" + rec +
               ") ORDER BY e.GPSTime,e.EpochID,s.SatNum;";
    // Satellites 3 and 17 give "3,17". An epoch whose satellites are all excluded drops out of the
    // result entirely.
    std::string list;
    for (size_t sat = 0; sat < 256; ++sat)
        if (ExcludedSatellites.test(sat)) list += (list.empty() ? "" : ",") + std::to_string(sat);
    return "SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID = s.EpochID WHERE (e.RecID=" + rec +
           ") AND (s.SatNum NOT IN (" + list + ")) ORDER BY e.GPSTime,e.EpochID,s.SatNum;";
}

}  // namespace qvx
