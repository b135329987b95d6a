/*
 * Simulates the observations of a receiver at a fixed position and stores them epoch by epoch. The
 * header supplies the time span, interval and position, so it has to be filled and read into the
 * provider before Run. Run sets up an epoch object and hands it the provider; the epoch then loads
 * the navigation data, simulates the satellites for the current time, saves, and asks the provider
 * to step on until the end. All of this happens in one transaction, so a failure leaves no partial
 * file.
 */
#include "gnss/CrdProvider.h"

#include "core/ProgramDatabase.h"
#include "gnss/Epoch.h"
#include "gnss/ModelNumerics.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace qvx {

namespace {

constexpr double kC = gnss::kSpeedOfLight;

}  // namespace

// --- provider -------------------------------------------------------------------

TQVX_CrdProvider::TQVX_CrdProvider(TXNV_Database* database, TXNV_Database* paramDatabase)
    : Header(std::make_unique<TQVX_FileHeader>(database, paramDatabase)), database_(database), paramDatabase_(paramDatabase) {}

TQVX_CrdProvider::~TQVX_CrdProvider() = default;

// Fills the header for a new simulated receiver under the next free-running name. With no such
// receiver the name is EMU_0; if the latest is EMU_7 it becomes EMU_8.
void TQVX_CrdProvider::SetupHeader(double x, double y, double z, gnss::models::GpsTime startTime, gnss::models::GpsTime endTime) {
    int n = 0;
    // Takes the most recently added receiver, by descending ReceiverID, rather than the highest
    // number in the names.
    auto rs = database_->OpenRecordset(
        "SELECT Receiver.ReceiverNumber AS MaxOfReceiverNumber FROM Receiver WHERE (Receiver.ReceiverNumber Like "
        "'EMU_*') ORDER BY Receiver.ReceiverID DESC");
    if (!rs->Eof()) {
        const std::string last = rs->GetString("MaxOfReceiverNumber");
        // the decimal number in characters 5 to 14
        const std::string digits = last.size() > 4 ? last.substr(4, 10) : std::string();
        char* end = nullptr;
        const long v = std::strtol(digits.c_str(), &end, 10);
        // A name without digits after the prefix counts as 0, so the new number is 1.
        n = (end && end != digits.c_str() ? static_cast<int>(v) : 0) + 1;
    }
    const std::string name = ("EMU_" + std::to_string(n)).substr(0, 60);
    TQVX_FileHeader& h = *Header;
    h.FileName = name;
    h.MarkerName = name;
    h.MarkerNumber = name;
    h.Receiver.ReceiverNumber = name;
    // Bit n stands for observation item n, the numbering SimulateSatellite uses when it fills
    // Items[n - 1].
    h.ObsPresents = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 11);
    h.OrigFileTyp = 3;
    h.ObsInterval = 1.0;
    h.GPSTimeBeg = startTime;
    h.GPSTimeEnd = endTime;
    h.ApproxX = x;
    h.ApproxY = y;
    h.ApproxZ = z;
    h.StopAndGo = false;
    // The provider's own times and position are derived from the header, so this has to come after
    // the last header assignment.
    ReadFromHeader();
}

void TQVX_CrdProvider::ReadFromHeader() {
    // Rounds to the nearest full second, so a start at 12.6 s becomes 13 s. The interval below is
    // rounded only to a tick, which keeps rates faster than one second.
    const auto wholeSeconds = [](gnss::models::GpsTime t) {
        return static_cast<gnss::models::GpsTime>(std::nearbyint(static_cast<double>(t) / gnss::models::kTicksPerSecond)) *
               gnss::models::kTicksPerSecond;
    };
    StartTime = wholeSeconds(Header->GPSTimeBeg);
    EndTime = wholeSeconds(Header->GPSTimeEnd);
    Interval = static_cast<gnss::models::GpsTime>(std::nearbyint(Header->ObsInterval * gnss::models::kTicksPerSecond));
    CurrentTime = StartTime;
    position_[0] = Header->ApproxX;
    position_[1] = Header->ApproxY;
    position_[2] = Header->ApproxZ;
}

// Steps to the next epoch and returns true once the run is over, which ends the loop in
// GenerateFromProvider.
bool TQVX_CrdProvider::Next() {
    // a zero interval would never reach the end
    CurrentTime += Interval > 0 ? Interval : gnss::models::kTicksPerSecond;
    return Done();
}

void TQVX_CrdProvider::Run() {
    TQVX_Epoch epoch(database_, paramDatabase_, true);
    epoch.Name = Header->FileName;
    epoch.SetIonoMode(UseIono ? 3 : 0);
    epoch.SetTropoModel(TropoModel);
    // The pointer is null when the chosen setting has no model object, and then there is nothing
    // to set up. The receiver does not move, so time, weather, latitude and height are set once
    // for the whole run.
    if (gnss::models::TQVX_TropoModel* tropo = epoch.TropoModel()) {
        tropo->SetTime(StartTime);
        tropo->SetWeather(20.0, 980.0, 50.0);
        double lat = 45, lon = 0, h = 0;
        XyzToBlhDeg(gnss::models::kWgs84SemiMajorAxis, gnss::models::kWgs84SemiMinorAxis,
                    Point3D{position_[0], position_[1], position_[2]}, lat, lon, h);
        TropoCall([&] {
            tropo->SetReceiverLatitude(lat);
            tropo->SetReceiverHeight(h);
        });
    }
    epoch.simNoise_ = AddNoise;
    epoch.simCodeNoise_ = CodeNoise;
    epoch.simPhaseNoise_ = PhaseNoise;
    // The generator starts from the provider's seed, so equal settings and navigation data repeat
    // the same noise.
    epoch.noiseState_ = NoiseSeed;
    database_->BeginTrans();
    try {
        epoch.PrepareForWrite();
        epoch.GenerateFromProvider(this);
        epoch.EndWrite();
        database_->CommitTrans();
    } catch (...) {
        database_->Rollback();
        throw;
    }
}

// --- the epoch's side --------------------------------------------------------------

double TQVX_CustomEpoch::Normal() {
    // splitmix64 into Box-Muller: repeatable without a library generator
    auto next = [this] {
        uint64_t z = (noiseState_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        // Keeps the upper 53 bits, the precision of a double, and scales them to a value from 0 up
        // to but not including 1.
        return static_cast<double>((z ^ (z >> 31)) >> 11) * 0x1.0p-53;
    };
    // Zero is drawn again because its logarithm is infinite.
    double u1 = next();
    while (u1 <= 0) u1 = next();
    const double u2 = next();
    // Uses only the cosine half of the transform, so each normal value takes two fresh uniform
    // ones and no spare has to be kept between calls.
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

// A null provider writes nothing and still returns true.
bool TQVX_CustomEpoch::GenerateFromProvider(TQVX_CrdProvider* provider) {
    if (!provider) return true;
    SetEpochFlags(provider->Header->ObsPresents);
    ProviderMode = true;
    // The window runs from the start: taken the other way round a span of
    // more than two hours would lose the ephemerides of its beginning.
    LoadNavigation(provider->StartTime, provider->EndTime);
    FileID = provider->Header->FileID;
    // The test comes after the body, so the epoch at StartTime is saved even when the span is
    // empty.
    do {
        const double position[4] = {provider->position_[0], provider->position_[1], provider->position_[2],
                                    provider->ClockOffset};
        SimulateFromPosition(position, provider->CurrentTime);
        Save();
    } while (!provider->Next());
    return true;
}

// Rebuilds the slots for one moment. The position holds X, Y, Z and the clock offset. Without an
// ephemeris store the epoch stays empty, which does not count as a failure.
bool TQVX_CustomEpoch::SimulateFromPosition(const double position[4], gnss::models::GpsTime time) {
    GPSTime = time;
    Solution.X = position[0];
    Solution.Y = position[1];
    Solution.Z = position[2];
    Solution.TOffset = position[3];
    Solution.Clocks[1] = position[3];
    ClearSlots();
    if (ephemerides_) ephemerides_->SelectTime(time);
    codeItem_ = 1;
    Solution.Rms = static_cast<float>(simNoise_ ? simCodeNoise_ : 1.0);
    Solution.pdop = 1.0f;
    const TQVX_EphemArray* store = Store();
    if (!store) return true;
    smoothingUpdate_ = true;
    const gnss::models::SatSet sats = store->CurrentSatellites();
    for (int sat = 1; sat < 256; ++sat) {
        if (!sats.test(static_cast<size_t>(sat))) continue;
        ObsSlotRecord s;
        ClearObsSlot(&s);
        s.Sat = sat;
        s.System = static_cast<uint8_t>(gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(sat)));
        bool ok = false;
        try {
            ok = SimulateSatellite(static_cast<gnss::models::SatNumber>(sat), position, s);
        } catch (const EEphemNotFound&) {
            ok = false;
        }
        if (!ok) continue;
        // The slot is added only after success, so rejected satellites leave no empty slots
        // behind.
        const int i = AddSlot(static_cast<gnss::models::SatNumber>(sat));
        slots_[static_cast<size_t>(i)] = s;
    }
    return true;
}

// Works backwards from geometry to observations. The satellite state is computed from a code
// range, yet that range depends on the state, so both are repeated until the geometric range
// settles. Returns false if the satellite cannot be computed, is below the horizon or does not
// settle within 11 rounds.
bool TQVX_CustomEpoch::SimulateSatellite(gnss::models::SatNumber sat, const double position[4], ObsSlotRecord& s) {
    const Point3D receiver{position[0], position[1], position[2]};
    // Marks the code item as present for the calculation even if the requested set lacks it; the
    // mark is taken off again at the end.
    s.Present = itemSet_ | (1u << codeItem_);
    s.Items[codeItem_ - 1].value = 17000000.0;
    // Comparisons with NaN are false, so the first round cannot pass as converged and at least two
    // are made.
    double previous = std::numeric_limits<double>::quiet_NaN();
    SatState st;
    bool converged = false;
    for (int round = 0; round < 11; ++round) {
        if (!ComputeSatellite(sat, receiver, s, GPSTime)) return false;
        st = ReadSatState(s);
        // Written as a negation so that a NaN elevation is rejected as well.
        if (!(st.Elevation >= 0)) return false;
        if (std::fabs(st.Range - previous) < 0.0001) {
            converged = true;
            break;
        }
        previous = st.Range;
        // Turns the range into the code range that would be measured: satellite clock terms are
        // subtracted, path delays added.
        s.Items[codeItem_ - 1].value =
            st.Range - kC * (st.SatClock - st.GroupDelayUsed + st.RelCorrection) + st.TropoDelay + st.IonoDelay;
    }
    if (!converged) return false;
    // Groups the terms common to all items. Since g is subtracted below, the troposphere ends up
    // added to each of them.
    const double g = kC * (st.SatClock + st.RelCorrection) - st.TropoDelay;
    const double t = kC * st.GroupDelay;
    const double I = st.IonoL1;
    const int k = GlonassChannel(s);
    const double f10 = gnss::models::CarrierFrequency(s.System, 10, k), fL1 = gnss::models::CarrierFrequency(1, 1, 0);
    // The ionospheric delay grows with the inverse square of the frequency, so dividing by gamma
    // carries it from L1 to the frequency of item 10. A ratio of 0.5 gives a gamma of 0.25 and
    // four times the delay. An unknown frequency falls back to 1, which avoids dividing by zero.
    const double gamma = f10 > 0 ? (f10 / fL1) * (f10 / fL1) : 1.0;
    // Item numbers start at 1, the array at 0. The code items 1, 4 and 10 get the ionosphere and
    // group delay added, the phase items 2, 5 and 11 get them subtracted.
    auto set = [&](int item, double v, uint8_t quality) {
        s.Items[item - 1].value = v;
        s.Items[item - 1].lossOfLock = 0;
        s.Items[item - 1].quality = quality;
    };
    set(1, st.Range - g + I + t, 50);
    set(4, st.Range - g + I + t, 50);
    set(2, st.Range - g - I - t, 0);
    set(5, st.Range - g - I - t, 0);
    st.GroupDelayUsed = st.GroupDelay / gamma;
    set(10, st.Range - g + I / gamma + t / gamma, 50);
    set(11, st.Range - g - I / gamma - t / gamma, 0);
    if (simNoise_) {
        // Six values are drawn per satellite in a fixed order, three for code and then three for
        // phase. Changing the order would change the results for a given seed.
        for (int item : {1, 4, 10}) s.Items[item - 1].value += simCodeNoise_ * Normal();
        for (int item : {2, 5, 11}) s.Items[item - 1].value += simPhaseNoise_ * Normal();
    }
    // The state was edited as a copy, so the changed group delay reaches the slot only through
    // this call.
    WriteSatState(s, st);
    s.Present = itemSet_;
    return true;
}

}  // namespace qvx
