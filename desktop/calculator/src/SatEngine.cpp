/*
 * Computes satellite quantities for calculator functions, one satellite and one epoch at a time.
 * Binding chooses a recordset and a satellite, and so the state record that the functions read.
 * The validity check fills that record at most once per epoch time for a given receiver position,
 * and the functions then pick a field from it, scale it or combine it with observations. Each
 * EpochValue gives NaN when the state is not valid, so missing data passes through the arithmetic
 * without an error. Preparation must come first, because it sets the binding, the observation
 * items and any separate model an EpochValue relies on.
 */
#include "calculator/SatEngine.h"
#include "utils/Text.h"

#include "calculator/DataFunctions.h"
#include "core/TextRoutines.h"
#include "core/GeoRoutines.h"
#include "gnss/EphemerisStore.h"

#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct CombinationName {
    const char* Short;
    const char* Long;
};
// The position of a row is the combination number: CombinationIndex returns it and Combination
// switches on it, so rows can't be reordered alone. The size 15 is repeated in the lookup loop
// and, as 14, in CombinationListItem. Short names must stay upper case, since the input is
// upper-cased before the comparison.
constexpr CombinationName kCombinations[15] = {{"P1", "P1"},
                                               {"P2", "P2"},
                                               {"L1", "L1"},
                                               {"L2", "L2"},
                                               {"L3", "Iono Free phase"},
                                               {"P3", "Iono Free range"},
                                               {"L4", "Geometry Free phase"},
                                               {"P4", "Geometry Free range"},
                                               {"L5", "Wide Lane"},
                                               {"L6", "L6"},
                                               {"L1L2", "L1L2"},
                                               {"P1P2", "P1P2"},
                                               {"SD", "SatDist"},
                                               {"IM", "Iono Model"},
                                               {"TM", "Tropo Model"}};

}  // namespace

// Case and surrounding blanks don't matter: " l3 " becomes "L3" and gives 4. Empty or unknown text
// gives 0, the same as "P1", so a caller can't tell a misspelt name from a real P1.
int CombinationIndex(const std::string& text) {
    const std::string s = text::ToUpperAscii(text::Trim(text));
    for (int i = 0; i < 15; ++i)
        if (s == kCombinations[i].Short) return i;
    return 0;
}

// Returns false past either end and leaves both strings untouched, so a caller can count i up from
// 0 until it fails.
bool CombinationListItem(int i, std::string& longName, std::string& shortName) {
    if (i < 0 || i > 14) return false;
    longName = kCombinations[i].Long;
    shortName = kCombinations[i].Short;
    return true;
}

// The base step runs first for its effects; the number returned is that of EpochValue alone.
double TEC_Engine::Compute() {
    TEC_QRLRuntime::Compute();
    return EpochValue();
}

// --- the stand-alone engine ---------------------------------------------------------

void TEC_StandAlone::BindRecordset(int index) {
    // An index outside the list, negative ones included, makes at() throw, but rec_ has already
    // changed by then.
    rec_ = index;
    recordset_ = Calc->Recordsets.at(static_cast<size_t>(index));
    static_ = recordset_.RecType == 0;
    // No epoch has been read for this recordset yet; -1 makes ReceiverPosition fetch the vector on
    // its next call.
    receiverEpoch_ = -1;
    if (static_) receiver_ = Point3D{recordset_.X, recordset_.Y, recordset_.Z};
}

void TEC_StandAlone::BindSatellite(int sat) {
    sat_ = sat;
    state_ = Calc->SatInfoRecord(rec_, sat);
    if (!state_) throw ExceptionQVX("Fatal error in TEC_SatPosFunc");
    // Clearing both marks forces a fresh computation, even if the record was already filled for
    // the current time.
    state_->ComputedMark = 0;
    state_->AttemptedMark = 0;
}

void TEC_StandAlone::BindArguments() {
    BindRecordset(RecArg(0));
    BindSatellite(SatArg(1));
}

void TEC_StandAlone::PrepareModel() {
    if (Calc->EpochModel) Calc->EpochModel->SetUsePreciseOrbits(Calc->UsePrecise);
    if (ArgCount() > 0) BindArguments();
    // A recordset beyond the end of RecordsetItems counts as having no items. Bit n of the mask
    // stands for observation item n.
    const uint32_t items =
        rec_ < static_cast<int>(Calc->RecordsetItems.size()) ? Calc->RecordsetItems[static_cast<size_t>(rec_)] : 0;
    auto has = [items](int item) { return (items & (1u << item)) != 0; };
    code_ = 0;
    // The order is the preference, and the first item present wins. With mask 0x90 (items 4 and 7)
    // code_ becomes 4; with none of the four it stays 0 and the model keeps its own code item.
    for (int item : {1, 4, 10, 7})
        if (has(item)) {
            code_ = item;
            break;
        }
    // An item chosen beforehand is kept if the recordset has it. Otherwise the first alternative
    // is taken if present, and the second without a check, so an absent item only shows up later
    // when its observation is read.
    if (!has(ItemP1)) ItemP1 = has(1) ? 1 : 4;
    if (!has(ItemL1)) ItemL1 = has(2) ? 2 : 5;
    if (!has(ItemP2)) ItemP2 = has(10) ? 10 : 7;
    if (!has(ItemL2)) ItemL2 = has(11) ? 11 : 8;
    if (Calc->EpochModel && code_) Calc->EpochModel->SetCodeItem(code_);
}

// Reads the epoch vector once per CurrentIndex and serves repeated calls from receiver_. A static
// receiver keeps its recordset coordinates and takes only the clock from the vector. A moving one
// without a vector becomes NaN, which Invalid detects through X.
Point3D TEC_StandAlone::ReceiverPosition() {
    if (receiverEpoch_ != Calc->CurrentIndex) {
        receiverEpoch_ = Calc->CurrentIndex;
        if (const RVec6* v = Calc->EpochVector(rec_)) {
            clock_ = v->TOffset / gnss::kSpeedOfLight;
            if (!static_) receiver_ = Point3D{v->X, v->Y, v->Z};
        } else if (!static_) {
            receiver_ = Point3D{kNaN, kNaN, kNaN};
        }
    }
    return receiver_;
}

// For a moving receiver the position given here lasts only until ReceiverPosition sees another
// CurrentIndex and loads the epoch vector.
void TEC_StandAlone::SetReceiverPosition(const Point3D& p) {
    receiver_ = p;
    // the state belongs to the old position
    if (state_) state_->AttemptedMark = 0;
}

// Returns true if there is no usable state for the current epoch. An attempt at the same time is
// not repeated: ComputedMark alone then tells whether it succeeded, so several functions can ask
// cheaply.
bool TEC_StandAlone::Invalid() {
    if (!state_) return true;
    if (state_->AttemptedMark && state_->Time == Calc->CurrentSecondsOfWeek) return state_->ComputedMark == 0;
    const Point3D receiver = ReceiverPosition();
    if (!Calc->HasRow(sat_) || std::isnan(receiver.X)) {
        // The failure is recorded with its time as well, so later calls in this epoch take the
        // short way out above.
        state_->Time = Calc->CurrentSecondsOfWeek;
        state_->AttemptedMark = 255;
        state_->ComputedMark = 0;
        return true;
    }
    return !Calc->ComputeSatellite(rec_, sat_, receiver, *state_);
}

// Filled once per satellite and kept when another satellite is bound. The GLONASS channel comes
// from the state, so the first call must follow a successful validity check, as it does in
// Combination; a channel read too early would stay in the cached frequencies.
const TEC_StandAlone::SatConstants& TEC_StandAlone::Constants() {
    SatConstants& c = constants_[static_cast<size_t>(sat_)];
    if (!c.Set) {
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat_));
        const int k = state_ ? state_->State.GlonassChannel : 0;
        for (int band = 1; band <= 6; ++band)
            c.Frequency[static_cast<size_t>(band)] =
                gnss::models::CarrierFrequency(system, gnss::models::ObsSlotIndex(band, 1), k);
        const double f2 = c.Frequency[2], f4 = c.Frequency[4];
        // A is the squared frequency ratio of bands 2 and 4. NaN for a missing band 4 makes both
        // ionosphere-free combinations NaN instead of dividing by zero.
        c.A = f4 != 0 ? (f2 / f4) * (f2 / f4) : kNaN;
        c.Set = true;
    }
    return c;
}

// Adds the satellite phase centre term to code and phase alike. A missing observation stays NaN,
// and so does every combination built on it.
double TEC_StandAlone::Observation(int item) {
    double v = Calc->ObservationValue(rec_, sat_, item);
    if (std::isnan(v) || !state_) return v;
    v += state_->State.SatPhaseCentreZ;
    // the P1-C1 code bias belongs to the C/A code
    if (item == 1) v += state_->State.P1C1Bias;
    return v;
}

// The type is a row number of kCombinations. Types 10 and 11 are in that table but have no case
// here, so they give NaN like an unknown number.
double TEC_StandAlone::Combination(int type) {
    if (!Valid()) return kNaN;
    const SatConstants& c = Constants();
    const double a = c.A;
    // Frequency is filled for bands 1 to 6 only; a band number of 7 or more falls back to 1 or 4.
    const double fb1 = c.Frequency[Band1 < 7 ? Band1 : 1], fb2 = c.Frequency[Band2 < 7 ? Band2 : 4];
    switch (type) {
        case 0:
            return Observation(ItemP1);
        case 1:
            return Observation(ItemP2);
        case 2:
            return Observation(ItemL1);
        case 3:
            return Observation(ItemL2);
        case 4:
            // Ionospheric delay grows with the inverse square of the frequency, so the second
            // signal carries a times the delay of the first. With a = 1.5 and delays 2 and 3, 3 -
            // 1.5 * 2 is 0, while dividing by 1 - a restores the range to full scale.
            return (Observation(ItemL2) - a * Observation(ItemL1)) / (1 - a);
        case 5:
            return (Observation(ItemP2) - a * Observation(ItemP1)) / (1 - a);
        case 6:
            return Observation(ItemL1) - Observation(ItemL2);
        case 7:
            return Observation(ItemP1) - Observation(ItemP2);
        case 8:
            return (Observation(ItemL1) * fb1 - Observation(ItemL2) * fb2) / (fb1 - fb2);
        // Wide-lane phase minus narrow-lane code. The range cancels: with frequencies 3 and 2 and
        // range r, (3r - 2r) / 1 - (3r + 2r) / 5 is 0.
        case 9:
            return (Observation(ItemL1) * fb1 - Observation(ItemL2) * fb2) / (fb1 - fb2) -
                   (fb1 * Observation(ItemP1) + fb2 * Observation(ItemP2)) / (fb1 + fb2);
        case 12:
            return state_->State.Range;
        case 13:
            return state_->State.IonoL1;
        case 14:
            return state_->State.TropoDelay;
        default:
            return kNaN;
    }
}

// Writes out only on success; the vector points from the receiver to the satellite.
bool TEC_StandAlone::LineOfSight(Vec3& out) {
    if (!Valid()) return false;
    const Point3D r = ReceiverPosition();
    const double d = SatDistance();
    const SatState& s = state_->State;
    out = Vec3{(s.SatPos[0] - r.X) / d, (s.SatPos[1] - r.Y) / d, (s.SatPos[2] - r.Z) / d};
    return true;
}

// --- the satellite functions -----------------------------------------------------------

double TEC_Elevation::EpochValue() { return Valid() ? state_->State.Elevation * 57.29577951308232 : kNaN; }
double TEC_Azimuth::EpochValue() { return Valid() ? state_->State.Azimuth * 57.29577951308232 : kNaN; }
double TEC_SatDist::EpochValue() { return Valid() ? state_->State.Range : kNaN; }
double TEC_SatHealth::EpochValue() {
    if (!Valid()) return kNaN;
    return state_->HealthMark ? 1.0 : 0.0;
}
double TEC_Tropo::EpochValue() { return Valid() ? state_->State.TropoDelay : kNaN; }
double TEC_IonoModel::EpochValue() { return Valid() ? state_->State.IonoDelay : kNaN; }
double TEC_Tgd::EpochValue() { return Valid() ? state_->State.GroupDelay * gnss::kSpeedOfLight : kNaN; }
double TEC_SatOffset::EpochValue() { return Valid() ? state_->State.SatPhaseCentreZ : kNaN; }
double TEC_SatBias::EpochValue() { return Valid() ? state_->State.P1C1Bias : kNaN; }
double TEC_TRel::EpochValue() { return Valid() ? state_->State.RelCorrection * gnss::kSpeedOfLight : kNaN; }

void TEC_SatPos::Prepare() {
    TEC_SatPosFunc::Prepare();
    component_ = CoordinateComponent(StringArg(2), "XYZ");
}

double TEC_SatPos::EpochValue() { return Valid() ? state_->State.SatPos[component_] : kNaN; }
double TEC_SatDot::EpochValue() { return Valid() ? state_->State.SatVel[component_] : kNaN; }

// Takes the satellite as its first argument and has no recordset argument, so it always uses
// recordset 0. Its value is therefore NaN wherever that recordset has no valid state.
void TEC_DClock::BindArguments() {
    BindRecordset(0);
    BindSatellite(SatArg(0));
}

double TEC_DClock::EpochValue() { return Valid() ? state_->State.SatClock * gnss::kSpeedOfLight : kNaN; }

void TEC_TropoModel::Prepare() {
    TEC_SatPosFunc::Prepare();
    model_ = TropoCall([&] { return gnss::models::CreateTropoModelByCode(text::ToUpperAscii(text::Trim(StringArg(2)))); });
    // Time and weather are set once here and not changed per epoch in EpochValue.
    model_->SetTime(Calc->BeginTime);
    model_->SetWeather(20, 980, 50);
    // A static receiver needs its latitude and height only once; for a moving one EpochValue sets
    // them anew before each delay.
    if (static_) {
        const BLH b = XYZToBLHEll(Vec3{recordset_.X, recordset_.Y, recordset_.Z}, kWGS84);
        TropoCall([&] {
            model_->SetReceiverLatitude(b.lat);
            model_->SetReceiverHeight(b.h);
        });
    }
}

double TEC_TropoModel::EpochValue() {
    if (!Valid()) return kNaN;
    return TropoCall([&] {
        if (!static_) {
            const Point3D p = ReceiverPosition();
            const BLH b = XYZToBLHEll(Vec3{p.X, p.Y, p.Z}, kWGS84);
            model_->SetReceiverLatitude(b.lat);
            model_->SetReceiverHeight(b.h);
        }
        return gnss::models::TropoSlantDelay(*model_, state_->State.Elevation);
    });
}

void TEC_Iono::Prepare() {
    TEC_SatPosFunc::Prepare();
    static const char* const names[5] = {"ZERO", "FREE", "FRES", "MODL", "MOD1"};
    const std::string t = text::ToUpperAscii(text::Trim(StringArg(2)));
    // The index in names is the mode number, so the order matters. Unknown text leaves 0, the same
    // as "ZERO".
    int mode = 0;
    for (int i = 0; i < 5; ++i)
        if (t == names[i]) mode = i;
    // Without a database model_ is not created here, and EpochValue answers NaN for a null model.
    if (!Calc->Database) return;
    model_ = std::make_unique<TQVX_Epoch>(Calc->Database, Calc->ParamDatabase, true);
    model_->ShareEphemerides(Calc->EpochModel ? Calc->EpochModel->Ephemerides() : nullptr);
    if (code_) model_->SetCodeItem(code_);
    model_->SetIonoMode(mode);
    model_->LoadNavigation(Calc->BeginTime, Calc->EndTime);
}

double TEC_Iono::EpochValue() {
    if (!Valid() || !model_) return kNaN;
    const RVec6* v = Calc->EpochVector(rec_);
    // An X of exactly 0 is treated as no position.
    if (!v || v->X == 0 || !Calc->HasRow(sat_)) return kNaN;
    OBS_rec obs;
    if (!Calc->SatRecord(rec_, sat_, obs)) return kNaN;
    // The separate model works on its own slot, built from this epoch's observations, so its
    // result doesn't overwrite the other fields of state_.
    ObsSlotRecord slot;
    ClearObsSlot(&slot);
    slot.Sat = sat_;
    slot.System = static_cast<uint8_t>(gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat_)));
    slot.Present = obs.Present;
    std::copy(std::begin(obs.Items), std::end(obs.Items), std::begin(slot.Items));
    model_->GPSTime = Calc->CurrentTime;
    try {
        if (!model_->ComputeSatellite(static_cast<gnss::models::SatNumber>(sat_), Point3D{v->X, v->Y, v->Z}, slot,
                                      Calc->CurrentTime))
            return kNaN;
    } catch (const ExceptionQVX&) {
        return kNaN;
    }
    const SatState s = ReadSatState(slot);
    // Also stored in the bound state, so whoever reads IonoDelay from this record afterwards gets
    // this model's value until it is computed again.
    state_->State.IonoDelay = s.IonoDelay;
    return s.IonoDelay;
}

void TEC_Combination::Prepare() {
    TEC_SatPosFunc::Prepare();
    type_ = CombinationIndex(StringArg(2));
}

double TEC_Combination::EpochValue() { return Combination(type_); }

}  // namespace qvx
