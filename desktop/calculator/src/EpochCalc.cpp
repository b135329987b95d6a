// Epoch calculator: loads the epochs common to several record sets into a compact
// per-epoch, per-satellite store and evaluates a user expression epoch by epoch.
#include "calculator/EpochCalc.h"

#include "core/Format.h"
#include "core/ResStrings.h"
#include "gnss/ModelNumerics.h"
#include "gnss/ObsBlob.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double ReadDouble(dao::Recordset& r, int c, double fallback = kNaN) {
    bool isNull = false;
    const double v = r.GetDouble(c, isNull);
    return isNull ? fallback : v;
}

RRecordset ReadRecordsetRow(TXNV_Recordset& rs) {
    RRecordset r;
    dao::Recordset& d = *rs.Recordset();
    bool isNull = false;
    r.RecID = rs.GetInteger("RecID");
    r.FileID = rs.GetInteger("FileID");
    r.Name = rs.GetString("Name");
    r.Comment = rs.GetString("Comment");
    r.EntireFile = rs.GetBoolean("EntireFile");
    r.GPSTimeBeg = d.GetCurrencyTicks(d.FieldIndex("GPSTimeBeg"), isNull);
    r.GPSTimeEnd = d.GetCurrencyTicks(d.FieldIndex("GPSTimeEnd"), isNull);
    r.TimeInterval = d.GetCurrencyTicks(d.FieldIndex("TimeInterval"), isNull);
    r.RecType = rs.GetInteger("RecType");
    r.Rms = ReadDouble(d, d.FieldIndex("RMS"), 0);
    r.X = ReadDouble(d, d.FieldIndex("X"), 0);
    r.Y = ReadDouble(d, d.FieldIndex("Y"), 0);
    r.Z = ReadDouble(d, d.FieldIndex("Z"), 0);
    r.SiteID = rs.GetInteger("SiteID");
    // The day is the whole part of the date-time value (days).
    r.Day = std::trunc(gnss::models::GpsTimeToDateTime(r.GPSTimeBeg));
    return r;
}

// GPS time columns are stored as currency (seconds with four decimals, 0.1 ms ticks).
std::string Seconds4(gnss::models::GpsTime t) {
    return FormatSQL("%18.4f", static_cast<double>(t) / gnss::models::kTicksPerSecond);
}

}  // namespace

TQVX_EpochCalc::TQVX_EpochCalc(TXNV_Database* project, TXNV_Database* param) : TQVX_Object(project, param) {
    Name = "TQVX_EpochCalc";
    SatColumn.fill(-1);
    Evaluator = std::make_unique<TQVX_Evaluator>(this);
    if (param) Evaluator->SetDatabase(param);
    if (project) {
        EpochModel = std::make_unique<TQVX_Epoch>(project, param, true);
        std::unique_ptr<TXNV_Recordset> rs = project->OpenRecordset("SELECT * FROM Recordset ORDER BY GPSTimeBeg");
        for (; !rs->Eof(); rs->MoveNext()) projectRecordsets_.push_back(ReadRecordsetRow(*rs));
    }
}

TQVX_EpochCalc::~TQVX_EpochCalc() = default;

void TQVX_EpochCalc::SetRecordsets(const std::vector<int32_t>& ids) {
    RecordsetIds = ids;
    Recordsets.clear();
    for (int32_t id : ids) {
        auto it = std::find_if(projectRecordsets_.begin(), projectRecordsets_.end(),
                               [id](const RRecordset& r) { return r.RecID == id; });
        if (it == projectRecordsets_.end()) throw ExceptionQVX::CreateFmt("Recordset %d not found", id);
        Recordsets.push_back(*it);
    }
    if (!ids.empty()) LoadEpochs();
}

void TQVX_EpochCalc::SetSatellites(const std::vector<int>& numbers) {
    SelectedSats = numbers;
    SelectedSet.reset();
    for (int s : numbers)
        // Satellite numbers are one byte: the selection is a 256-bit set.
        if (s >= 0 && s < 256) SelectedSet.set(static_cast<size_t>(s));
}

void TQVX_EpochCalc::SetExpression(const std::string& text) {
    ExpressionText = text;
    Evaluator->Parse(text);
}

void TQVX_EpochCalc::SetTropoModel(int index) {
    if (EpochModel) EpochModel->SetTropoModel(index);
}

void TQVX_EpochCalc::SetUsePrecise(bool flag) {
    UsePrecise = flag;
    if (!EpochModel) return;
    EpochModel->SetUsePreciseOrbits(flag);
    if (flag && EpochCount > 0) EpochModel->LoadPreciseOrbits(BeginTime, EndTime);
}

void TQVX_EpochCalc::ClearData() {
    EpochTimes.clear();
    EpochVectors.clear();
    EpochCount = 0;
    epochs_.clear();
    rows_.clear();
    pool_.clear();
    satRowIndex_.clear();
    satInfo_.clear();
    SatColumn.fill(-1);
    SatNumbers.clear();
    SatCount = 0;
    SatPresent.reset();
    UsedSats.reset();
    RecordsetItems.assign(Recordsets.size(), 0);
    positions_.assign(Recordsets.size(), {});
    velocities_.assign(Recordsets.size(), {});
    solutions_.clear();
    solutionSet_.clear();
    residuals_.clear();
    CurrentIndex = 0;
}

std::string TQVX_EpochCalc::FilterClause(bool aliased) const {
    if (!LoadFiltered) return {};
    const std::string column = aliased ? "e0.GPSTime" : "GPSTime";
    const std::string bracketed = aliased ? "[e0].[GPSTime]" : "[GPSTime]";
    std::string s;
    if (TimeTo > 0) s = " AND (" + column + " BETWEEN " + Seconds4(TimeFrom) + " AND " + Seconds4(TimeTo) + ")";
    // Every LoadEvery-th second: GPS seconds that are whole multiples of the step.
    s += FormatSQL(" AND (%s-CLng(%s/%d)*%d = 0)", bracketed, bracketed, LoadEvery, LoadEvery);
    return s;
}

namespace {

// The rows and items of a load grow towards the size the epochs read so far
// promise for all of them: one or two moves of the store instead of a copy
// at every doubling, and no spare half left at the end.
template <class T>
void Grow(std::vector<T>& v, size_t epochsRead, int64_t epochsAll) {
    size_t want = v.capacity() + v.capacity() / 4 + 64;
    if (epochsRead >= 64 && epochsAll > 0) {
        const double promised =
            static_cast<double>(v.size()) * static_cast<double>(epochsAll) / static_cast<double>(epochsRead) * 1.02;
        want = std::max(want, static_cast<size_t>(promised));
    } else {
        want = std::max(want, 2 * v.capacity());
    }
    v.reserve(want);
}

// A store within a sixteenth of its size is kept as it is: the copy would
// cost more than the spare room.
template <class T>
void ShrinkToFit(std::vector<T>& v) {
    if (v.capacity() - v.size() > v.size() / 16) v.shrink_to_fit();
}

// The record sets' epochs: one of a satellite's rows at an epoch corrected
// for the antenna's phase centre variations at its elevation (degrees, 255
// unknown) and azimuth (units of 2 degrees), only the values kept: no
// loss-of-lock or quality bytes.
void CorrectPhaseVariations(TQVX_Epoch* antenna, int sat, double el, double az, gnss::models::ObsSet present,
                            ObsItemValue (&items)[18]) {
    ObsSlotRecord slot;
    ClearObsSlot(&slot);
    slot.Sat = sat;
    slot.System = static_cast<uint8_t>(gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)));
    slot.Elevation = el >= 255 ? kNaN : el * kDegToRad;
    slot.Azimuth = az * 2 * kDegToRad;
    slot.Present = present;
    std::copy(std::begin(items), std::end(items), std::begin(slot.Items));
    TQVX_ObsSlot accessor(antenna);
    accessor.PointAt(&slot);
    // only the values are kept: no loss-of-lock or quality bytes
    for (int item = 1; item <= 18; ++item)
        items[item - 1] = ObsItemValue{(present & (1u << item)) ? accessor.ValueWithPcv(item) : 0.0, 0, 0};
}

}  // namespace

// The first record set's time span and count of epochs (under the load
// filter), the navigation loaded over it and the stores reserved.
int64_t TQVX_EpochCalc::LoadEpochRange() {
    const size_t n = Recordsets.size();
    dao::Variant beg, end, cnt;
    // the record-set ids are bound: a bound integer keeps the index on RecID usable
    const std::string range =
        "SELECT Min(GPSTime) as BegTime, Max(GPSTime) as EndTime,Count(*) as cnt FROM Epochs WHERE (RecID = ?)" +
        FilterClause(false) + ";";
    {
        std::unique_ptr<TXNV_Recordset> rs = Database->OpenRecordsetBound(range, {dao::Variant(Recordsets[0].RecID)});
        if (rs->Eof()) throw ExceptionQVX("No common records");
        cnt = rs->GetValue("cnt");
        beg = rs->GetValue("BegTime");
        end = rs->GetValue("EndTime");
    }
    if (beg.IsNull() || end.IsNull() || cnt.AsInt64() == 0) {
        if (LoadFiltered) throw ExceptionQVX("No epoch of the first record set passes the load filter");
        throw ExceptionQVX("No common records");
    }
    BeginTime = beg.AsCurrency().ticks;
    EndTime = end.AsCurrency().ticks;
    const int64_t count = cnt.AsInt64();
    epochs_.reserve(static_cast<size_t>(count));
    EpochTimes.reserve(static_cast<size_t>(count));
    EpochVectors.reserve(static_cast<size_t>(count) * n);
    if (EpochModel) EpochModel->LoadNavigation(BeginTime, EndTime);
    return count;
}

// The n-way join of the record sets' epochs and satellites; `ids` its bound record-set ids.
std::string TQVX_EpochCalc::EpochJoinSql(std::vector<dao::Variant>& ids) const {
    const size_t n = Recordsets.size();
    // the n-way join: only epochs of every record set, only satellites every
    // record set observed at that epoch
    std::string columns = "e0.GPSTime,";
    for (size_t k = 0; k < n; ++k)
        // Six epoch columns a record set (X, Y, Z, TOffset, Talt, pdop): the satellite column is at 1 + 6 n.
        columns += FormatSQL("e%d.X,e%d.Y,e%d.Z,e%d.TOffset,e%d.Talt,e%d.pdop,", k, k, k, k, k, k);
    const bool pcv = UsePhaseVariations;
    columns += pcv ? "s0.SatNum,s0.Elevation,s0.Azimuth,s0.Obs" : "s0.SatNum,s0.Obs";
    for (size_t k = 1; k < n; ++k)
        columns += pcv ? FormatSQL(",s%d.Elevation,s%d.Azimuth,s%d.Obs", k, k, k) : FormatSQL(",s%d.Obs", k);
    std::string tables = " (Epochs AS e0";
    for (size_t k = 1; k < n; ++k) tables += FormatSQL(" INNER JOIN Epochs AS e%d ON e0.GPSTime = e%d.GPSTime)", k, k);
    tables += " INNER JOIN SatHeader AS s0 ON e0.EpochID = s0.EpochID)";
    for (size_t k = 1; k < n; ++k)
        tables +=
            FormatSQL(" INNER JOIN SatHeader AS s%d ON (s0.SatNum = s%d.SatNum) AND (e%d.EpochID = s%d.EpochID))", k, k, k, k);
    // plain column comparisons: the database layer reads a parenthesized
    // column as text to compare without case, which loses the indexes
    std::string where = " WHERE ((e0.RecID = ?)";
    ids.assign(1, dao::Variant(Recordsets[0].RecID));
    for (size_t k = 1; k < n; ++k) {
        where += FormatSQL(" AND (e%d.RecID = ?)", k);
        ids.emplace_back(Recordsets[k].RecID);
    }
    std::string nesting;
    // Jet needs one opening parenthesis per join.
    for (size_t k = 1; k < n; ++k) nesting += "((";
    return "SELECT " + columns + " FROM " + nesting + tables + where + FilterClause(true) + ") ORDER BY e0.GPSTime";
}

// A satellite's place in the current epoch's row index, its column new where
// it is first seen, the epoch's index grown where it is first seen there.
void TQVX_EpochCalc::IndexSatellite(int sat) {
    if (SatColumn[static_cast<size_t>(sat)] < 0) {
        SatColumn[static_cast<size_t>(sat)] = SatCount++;
        SatPresent.set(static_cast<size_t>(sat));
    }
    EpochIndex& e = epochs_.back();
    const int column = SatColumn[static_cast<size_t>(sat)];
    if (column >= static_cast<int>(e.IndexCount)) {
        // a satellite first seen in this epoch: the epoch's index grows
        satRowIndex_.resize(satRowIndex_.size() + static_cast<size_t>(column + 1 - static_cast<int>(e.IndexCount)), int16_t{-1});
        e.IndexCount = static_cast<uint32_t>(column + 1);
    }
    satRowIndex_[e.IndexStart + static_cast<size_t>(column)] = static_cast<int16_t>(e.RowCount);
    ++e.RowCount;
}

void TQVX_EpochCalc::LoadEpochs() {
    if (!Database) throw ExceptionQVX("No project database");
    if (LoadFiltered && LoadEvery < 1) throw ExceptionQVX::CreateFmt("The load step must be at least 1 s (it is %d)", LoadEvery);
    StartTime = NowLocalDateTime();
    ClearData();
    const size_t n = Recordsets.size();

    const int64_t count = LoadEpochRange();
    StartProgress(count);

    const bool pcv = UsePhaseVariations;
    // with phase variations every record set's antenna corrects its phases
    std::vector<std::unique_ptr<TQVX_Epoch>> antennas;
    if (pcv)
        for (size_t k = 0; k < n; ++k) {
            antennas.push_back(std::make_unique<TQVX_Epoch>(Database, ParamDatabase, true));
            antennas.back()->SetAntennaFromRecordset(Recordsets[k].RecID);
        }
    std::vector<dao::Variant> ids;
    const std::string sql = EpochJoinSql(ids);

    std::unique_ptr<TXNV_Recordset> rs = Database->OpenRecordsetBound(sql, ids);
    dao::Recordset& d = *rs->Recordset();
    const int satColumn = 1 + 6 * static_cast<int>(n);
    gnss::models::GpsTime last = std::numeric_limits<gnss::models::GpsTime>::min();
    ObsItemValue items[18];
    bool isNull = false;
    for (; !rs->Eof(); rs->MoveNext()) {
        const gnss::models::GpsTime t = d.GetCurrencyTicks(0, isNull);
        if (epochs_.empty() || t != last) {
            last = t;
            EpochTimes.push_back(t);
            for (size_t k = 0; k < n; ++k) {
                const int c = 1 + 6 * static_cast<int>(k);
                EpochVectors.push_back(RVec6{ReadDouble(d, c, 0), ReadDouble(d, c + 1, 0), ReadDouble(d, c + 2, 0),
                                             ReadDouble(d, c + 3), ReadDouble(d, c + 4), ReadDouble(d, c + 5)});
            }
            EpochIndex e;
            e.FirstRow = static_cast<uint32_t>(rows_.size() / n);
            e.IndexStart = static_cast<uint32_t>(satRowIndex_.size());
            e.IndexCount = static_cast<uint32_t>(SatCount);
            // One row index a known satellite per epoch, -1 where it has no row in this epoch.
            satRowIndex_.insert(satRowIndex_.end(), static_cast<size_t>(SatCount), int16_t{-1});
            epochs_.push_back(e);
            Progress(static_cast<int64_t>(epochs_.size()));
        }
        const int sat = static_cast<int>(ReadDouble(d, satColumn, 0));
        // Satellite numbers are one byte; 0 is no satellite.
        if (sat <= 0 || sat > 255) continue;
        IndexSatellite(sat);
        for (size_t k = 0; k < n; ++k) {
            // Observation columns after the satellite number: one a record set, or elevation, azimuth and blob with phase
            // variations.
            const int first = pcv ? satColumn + 1 + 3 * static_cast<int>(k) : satColumn + 1 + static_cast<int>(k);
            const gnss::models::ObsSet present = FieldToObs(d, pcv ? first + 2 : first, items, nullptr, true);
            if (pcv) {
                // Elevation is stored in degrees with 255 for unknown; azimuth in units of 2 degrees (a byte each in SatHeader).
                const double el = ReadDouble(d, first, 255), az = ReadDouble(d, first + 1, 0);
                CorrectPhaseVariations(antennas[k].get(), sat, el, az, present, items);
            }
            RowObs row;
            // Bit n of the presence mask is slot item n; bit 0 and bits above 18 carry no value.
            row.Present = present & 0x7FFFEu;  // items 1..18
            // Only present items go into the pool: a row's item n is at Offset + the number of present items below n.
            row.Offset = static_cast<uint32_t>(pool_.size());
            if (pool_.size() + 18 > pool_.capacity()) Grow(pool_, epochs_.size(), count);
            for (int item = 1; item <= 18; ++item)
                if (row.Present & (1u << item)) pool_.push_back(items[item - 1]);
            if (rows_.size() == rows_.capacity()) Grow(rows_, epochs_.size(), count);
            rows_.push_back(row);
            RecordsetItems[k] |= present;
        }
    }
    EpochCount = static_cast<int>(epochs_.size());
    EpochTimes.shrink_to_fit();
    EpochVectors.shrink_to_fit();
    epochs_.shrink_to_fit();
    ShrinkToFit(rows_);
    ShrinkToFit(pool_);
    satRowIndex_.shrink_to_fit();
    satInfo_.assign(n * static_cast<size_t>(SatCount), RSatInfo{});
    for (int s = 0; s < 256; ++s)
        if (SatColumn[static_cast<size_t>(s)] >= 0) SatNumbers.push_back(s);
    if (EpochCount > 0) {
        BeginTime = EpochTimes.front();
        EndTime = EpochTimes.back();
    }
    Progress(count);
}

// --- reading the current epoch ---------------------------------------------------

int TQVX_EpochCalc::RowOf(int sat) const {
    if (CurrentIndex < 0 || CurrentIndex >= EpochCount) return -1;
    const int column = SatColumnOf(sat);
    const EpochIndex& e = epochs_[static_cast<size_t>(CurrentIndex)];
    if (column < 0 || column >= static_cast<int>(e.IndexCount)) return -1;
    const int16_t row = satRowIndex_[e.IndexStart + static_cast<size_t>(column)];
    return row < 0 ? -1 : static_cast<int>(e.FirstRow) + row;
}

const RVec6* TQVX_EpochCalc::EpochVector(int r) const {
    if (CurrentIndex < 0 || CurrentIndex >= EpochCount || r < 0 || r >= RecordsetCount()) return nullptr;
    return &EpochVectors[static_cast<size_t>(CurrentIndex) * Recordsets.size() + static_cast<size_t>(r)];
}

bool TQVX_EpochCalc::SatRecord(int r, int sat, OBS_rec& out) const {
    const int row = RowOf(sat);
    if (row < 0 || r < 0 || r >= RecordsetCount()) return false;
    const RowObs& o = rows_[static_cast<size_t>(row) * Recordsets.size() + static_cast<size_t>(r)];
    out = OBS_rec{};
    out.Present = o.Present;
    uint32_t at = o.Offset;
    for (int item = 1; item <= 18; ++item)
        if (o.Present & (1u << item)) out.Items[item - 1] = pool_[at++];
    return true;
}

const ObsItemValue* TQVX_EpochCalc::ObservationItem(int r, int sat, int item) const {
    if (item < 1 || item > 18 || r < 0 || r >= RecordsetCount()) return nullptr;
    const int row = RowOf(sat);
    if (row < 0) return nullptr;
    const RowObs& o = rows_[static_cast<size_t>(row) * Recordsets.size() + static_cast<size_t>(r)];
    if (!(o.Present & (1u << item))) return nullptr;
    const uint32_t below = o.Present & ((1u << item) - 1u);
    return &pool_[o.Offset + static_cast<uint32_t>(std::popcount(below))];
}

double TQVX_EpochCalc::ObservationValue(int r, int sat, int item) const {
    const ObsItemValue* v = ObservationItem(r, sat, item);
    return v ? v->value : kNaN;
}

RSatInfo* TQVX_EpochCalc::SatInfoRecord(int r, int sat) {
    const int column = SatColumnOf(sat);
    if (column < 0 || r < 0 || r >= RecordsetCount()) return nullptr;
    return &satInfo_[static_cast<size_t>(r) * static_cast<size_t>(SatCount) + static_cast<size_t>(column)];
}

int TQVX_EpochCalc::SatRowCount() const {
    if (CurrentIndex < 0 || CurrentIndex >= EpochCount) return 0;
    return static_cast<int>(epochs_[static_cast<size_t>(CurrentIndex)].RowCount);
}

bool TQVX_EpochCalc::ComputeSatellite(int r, int sat, const Point3D& receiver, RSatInfo& info) {
    OBS_rec obs;
    if (!EpochModel || !SatRecord(r, sat, obs)) return false;
    ObsSlotRecord slot;
    ClearObsSlot(&slot);
    slot.Sat = sat;
    slot.System = static_cast<uint8_t>(gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)));
    slot.Present = obs.Present;
    std::copy(std::begin(obs.Items), std::end(obs.Items), std::begin(slot.Items));
    EpochModel->GPSTime = CurrentTime;
    bool ok = false;
    try {
        ok = EpochModel->ComputeSatellite(static_cast<gnss::models::SatNumber>(sat), receiver, slot, CurrentTime);
    } catch (const ExceptionQVX&) {
        ok = false;
    }
    info.State = ReadSatState(slot);
    // Week seconds of the epoch, for the expression's time functions.
    info.Time = CurrentSecondsOfWeek;
    // 255 = yes, 0 = no: the marks are bytes the expression reads as flags.
    info.AttemptedMark = 255;
    info.ComputedMark = ok ? 255 : 0;
    info.HealthMark = ok ? 255 : 0;
    return ok;
}

void TQVX_EpochCalc::LoadReceiverPositions(int r) {
    if (r < 0 || r >= RecordsetCount() || !positions_[static_cast<size_t>(r)].empty()) return;
    std::vector<RVec3>& out = positions_[static_cast<size_t>(r)];
    out.assign(static_cast<size_t>(EpochCount), RVec3{kNaN, kNaN, kNaN});
    const std::string sql = FormatSQL(
        "SELECT Epochs.GPSTime, Coordinates.X, Coordinates.Y, Coordinates.Z FROM Epochs LEFT JOIN Coordinates ON "
        "Epochs.EpochID = Coordinates.EpochID WHERE ((Epochs.RecID = ?) AND (Epochs.GPSTime Between %19.4f And "
        "%19.4f) AND (Coordinates.clcType = 1)) ORDER BY Epochs.GPSTime",
        static_cast<double>(BeginTime) / gnss::models::kTicksPerSecond,
        static_cast<double>(EndTime) / gnss::models::kTicksPerSecond);
    std::unique_ptr<TXNV_Recordset> rs =
        Database->OpenRecordsetBound(sql, {dao::Variant(Recordsets[static_cast<size_t>(r)].RecID)});
    dao::Recordset& d = *rs->Recordset();
    size_t i = 0;
    bool isNull = false;
    for (; !rs->Eof() && i < out.size(); rs->MoveNext()) {
        const gnss::models::GpsTime t = d.GetCurrencyTicks(0, isNull);
        // Both lists are sorted by time: one forward merge, epochs without a position stay NaN.
        while (i < out.size() && EpochTimes[i] < t) ++i;
        if (i < out.size() && EpochTimes[i] == t) out[i] = RVec3{ReadDouble(d, 1), ReadDouble(d, 2), ReadDouble(d, 3)};
    }
}

const RVec3* TQVX_EpochCalc::ReceiverPosition(int r) const {
    if (r < 0 || r >= RecordsetCount() || CurrentIndex < 0 || CurrentIndex >= EpochCount) return nullptr;
    const std::vector<RVec3>& v = positions_[static_cast<size_t>(r)];
    return v.empty() ? nullptr : &v[static_cast<size_t>(CurrentIndex)];
}

void TQVX_EpochCalc::LoadVelocities(int r, int type) {
    if (type != 1 && type != 2) throw ExceptionQVX::CreateFmt("Illegal velosity typ %d", type);
    if (r < 0 || r >= RecordsetCount()) return;
    std::vector<RVec3>& out = velocities_[static_cast<size_t>(r)][static_cast<size_t>(type - 1)];
    if (!out.empty()) return;
    out.assign(static_cast<size_t>(EpochCount), RVec3{kNaN, kNaN, kNaN});
    const std::string sql = FormatSQL(
        "SELECT Epochs.GPSTime, Velocities.X, Velocities.Y, Velocities.Z FROM Epochs LEFT JOIN Velocities ON "
        "Epochs.EpochID = Velocities.EpochID WHERE ((Epochs.RecID = ?) AND (Epochs.GPSTime Between %19.4f And "
        "%19.4f) AND (Velocities.clcType = %d)) ORDER BY Epochs.GPSTime",
        static_cast<double>(BeginTime) / gnss::models::kTicksPerSecond,
        static_cast<double>(EndTime) / gnss::models::kTicksPerSecond, type);
    std::unique_ptr<TXNV_Recordset> rs =
        Database->OpenRecordsetBound(sql, {dao::Variant(Recordsets[static_cast<size_t>(r)].RecID)});
    dao::Recordset& d = *rs->Recordset();
    size_t i = 0;
    bool isNull = false;
    for (; !rs->Eof() && i < out.size(); rs->MoveNext()) {
        const gnss::models::GpsTime t = d.GetCurrencyTicks(0, isNull);
        while (i < out.size() && EpochTimes[i] < t) ++i;
        if (i < out.size() && EpochTimes[i] == t) out[i] = RVec3{ReadDouble(d, 1), ReadDouble(d, 2), ReadDouble(d, 3)};
    }
}

const RVec3* TQVX_EpochCalc::VelocityVector(int r, int type) const {
    if (r < 0 || r >= RecordsetCount() || (type != 1 && type != 2) || CurrentIndex < 0 || CurrentIndex >= EpochCount)
        return nullptr;
    const std::vector<RVec3>& v = velocities_[static_cast<size_t>(r)][static_cast<size_t>(type - 1)];
    return v.empty() ? nullptr : &v[static_cast<size_t>(CurrentIndex)];
}

void TQVX_EpochCalc::StoreSolution(int column, double value) {
    if (column < 0 || column > 3 || CurrentIndex < 0 || CurrentIndex >= EpochCount) return;
    if (solutions_.empty()) {
        solutions_.assign(static_cast<size_t>(EpochCount), {kNaN, kNaN, kNaN, kNaN});
        solutionSet_.assign(static_cast<size_t>(EpochCount), false);
    }
    solutions_[static_cast<size_t>(CurrentIndex)][static_cast<size_t>(column)] = value;
}

double TQVX_EpochCalc::GetSolution(int column) const {
    if (column < 0 || column > 3 || solutions_.empty() || CurrentIndex < 0 || CurrentIndex >= EpochCount) return kNaN;
    return solutions_[static_cast<size_t>(CurrentIndex)][static_cast<size_t>(column)];
}

void TQVX_EpochCalc::StoreResidual(int column, double value) {
    if (column < 0 || column >= SatCount || CurrentIndex < 0 || CurrentIndex >= EpochCount) return;
    if (residuals_.empty()) residuals_.assign(static_cast<size_t>(EpochCount), {});
    std::vector<double>& row = residuals_[static_cast<size_t>(CurrentIndex)];
    if (row.empty()) row.assign(static_cast<size_t>(SatCount), kNaN);
    row[static_cast<size_t>(column)] = value;
}

double TQVX_EpochCalc::GetResidual(int column) const {
    if (column < 0 || column >= SatCount || residuals_.empty() || CurrentIndex < 0 || CurrentIndex >= EpochCount) return kNaN;
    const std::vector<double>& row = residuals_[static_cast<size_t>(CurrentIndex)];
    return row.empty() ? kNaN : row[static_cast<size_t>(column)];
}

void TQVX_EpochCalc::ClearSolutions() {
    solutions_.clear();
    solutionSet_.clear();
    residuals_.clear();
}

// --- run protocol ------------------------------------------------------------------

void TQVX_EpochCalc::Prepare() {
    if (Recordsets.empty()) throw ExceptionQVX("No recordsets");
    Running = false;
    UsedSats.reset();
    // a text without expression leaves no tree: the run has no values
    Evaluator->Parse(ExpressionText);
    Preparing = true;
    try {
        Rewind();
        StartTime = NowLocalDateTime();
        StartProgress(EpochCount);
        Evaluator->Optimize();
    } catch (...) {
        Preparing = false;
        throw;
    }
    Preparing = false;
    Running = true;
    Rewind();
}

void TQVX_EpochCalc::Rewind() {
    CurrentIndex = 0;
    StartProgress(EpochCount);
    if (TimeWindow)
        while (CurrentIndex < EpochCount && EpochTimes[static_cast<size_t>(CurrentIndex)] < TimeFrom) ++CurrentIndex;
    if (!AtEnd()) SetCurrentTime(EpochTimes[static_cast<size_t>(CurrentIndex)]);
    FirstEpoch = true;
}

bool TQVX_EpochCalc::AtEnd() const {
    if (CurrentIndex >= EpochCount) return true;
    return TimeWindow && EpochTimes[static_cast<size_t>(CurrentIndex)] > TimeTo;
}

void TQVX_EpochCalc::SetCurrentTime(gnss::models::GpsTime t) {
    CurrentTime = t;
    CurrentSecondsOfWeek = static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / gnss::models::kTicksPerSecond;
    if (EpochModel) {
        EpochModel->GPSTime = t;
        if (TQVX_EphemArrayRT* e = EpochModel->Ephemerides()) e->SelectTime(t);
    }
}

double TQVX_EpochCalc::EvaluateNext() {
    SetCurrentTime(EpochTimes[static_cast<size_t>(CurrentIndex)]);
    const double v = Evaluator->Evaluate();
    FirstEpoch = false;
    Progress(CurrentIndex);
    ++CurrentIndex;
    return v;
}

void TQVX_EpochCalc::SkipEpoch() {
    Progress(CurrentIndex);
    ++CurrentIndex;
    FirstEpoch = false;
    if (!AtEnd()) SetCurrentTime(EpochTimes[static_cast<size_t>(CurrentIndex)]);
}

void TQVX_EpochCalc::Finish() {
    Running = false;
    Preparing = false;
    LastExpressionText = Evaluator->ExpressionText();
    Evaluator->FreeTree();
}

std::string TQVX_EpochCalc::FormatTime(int kind, bool compact, gnss::models::GpsTime time, double step, bool withDay) const {
    const bool coarse = step >= 60;
    switch (kind) {
        case 0: {
            // Calendar time shown in UTC (GPS time less the leap seconds).
            const gnss::models::GpsCalendarTime c = DecodeGpsTimeAsUtc(time);
            const int whole = static_cast<int>(std::floor(c.seconds));
            if (compact) return FormatText("%2.2d/%2.2d/%2.2d %2.2d:%2.2d", c.day, c.month, c.year % 100, c.hour, c.minute);
            // Steps of a minute or more need no seconds; a day or more no time of day.
            if (coarse)
                return step > 86399 ? FormatText("%2.2d/%2.2d/%2.2d", c.day, c.month, c.year % 100)
                                    : FormatText("%2.2d:%2.2d", c.hour, c.minute);
            // Hundredths truncated; the 1e-6 keeps 0.2999999 s from showing as .29.
            const int hundredths = static_cast<int>(std::floor((c.seconds - whole) * 100 + 1e-6));
            return FormatText("%s.%2.2d", FormatText("%2.2d:%2.2d:%2.2d", c.hour, c.minute, whole), hundredths);
        }
        case 1:
        case 2: {
            const double seconds =
                static_cast<double>(kind == 1 ? gnss::models::GpsTimeOfDay(time) : gnss::models::GpsTimeOfWeek(time)) /
                gnss::models::kTicksPerSecond;
            const int64_t unit = kind == 1 ? gnss::models::GpsTimeToDayNumber(time) : gnss::models::GpsTimeToWeek(time);
            const int64_t rounded = std::llround(seconds);
            if ((compact || rounded == 0) && withDay) return FormatText("%d/%d", unit, rounded);
            if (coarse) return FormatText("%d", rounded);
            return WideFormatDot("%.2f", seconds);
        }
        case 3: {
            // Seconds since the first loaded epoch.
            const double seconds = static_cast<double>(time - BeginTime) / gnss::models::kTicksPerSecond;
            if (coarse) return FormatText("%d", std::llround(seconds));
            return WideFormatDot("%.2f", seconds);
        }
        default: {
            // Raw GPS seconds since the GPS epoch (1980-01-06).
            const double seconds = static_cast<double>(time) / gnss::models::kTicksPerSecond;
            return WideFormatDot(coarse ? "%.0f" : "%.2f", seconds);
        }
    }
}

// --- runs ----------------------------------------------------------------------------

void RunToSeries(TQVX_EpochCalc& calc, TQVX_Series& series) {
    int points = 0;
    try {
        series.SetTitle(calc.ExpressionText);
        calc.Prepare();
        bool lastWasValue = false;
        double lastValue = 0;
        while (!calc.AtEnd()) {
            const double v = calc.EvaluateNext();
            const double x = static_cast<double>(calc.CurrentTime) / gnss::models::kTicksPerSecond;
            if (!std::isnan(v)) {
                series.AddPoint(x, v);
                ++points;
                lastWasValue = true;
                lastValue = v;
                // A NaN after a value breaks the line: one null point at the last value ends the segment.
            } else if (lastWasValue) {
                series.AddNullPoint(x, lastValue);
                lastWasValue = false;
            }
        }
    } catch (...) {
        calc.Finish();
        throw;
    }
    calc.Finish();
    if (points <= 1) {
        series.Clear();
        throw ExceptionQVX("Empty series");
    }
}

void RunToFile(TQVX_EpochCalc& calc, std::ostream& out, int timeKind) {
    try {
        calc.Prepare();
        while (!calc.AtEnd()) {
            const double v = calc.EvaluateNext();
            if (std::isnan(v)) continue;
            const std::string t = calc.FormatTime(timeKind, false, calc.CurrentTime, 0, false);
            out << WideFormatDot("%19s\t%g\r\n", t, v);
        }
    } catch (...) {
        calc.Finish();
        throw;
    }
    calc.Finish();
}

}  // namespace qvx
