/*
 * Turns the bytes of a UBX, QRL or RTCM 3 stream into the engine's epochs, ephemerides and station
 * data. A decoder owns one reader, chosen in its constructor; Feed passes bytes to it, and the
 * reader's callbacks convert what it found and hand it on through the On... functions. Epochs go
 * through a ToObsEpoch overload or Legacy, then Emit, with systems_ refilled beforehand so that a
 * handler of OnEpoch sees the counts of that same epoch. DecodeStream runs this path over a whole
 * buffer. FrameAt, FramePeriod and FrameWeekSeconds need no decoder: they find a frame and read
 * its time straight from its bytes.
 */
#include "StreamDecode.h"

#include "EngineModel.h"

#include "gnss/files/QrlNavigation.h"
#include "gnss/files/RtcmEphemeris.h"
#include "gnss/files/RtcmStream.h"
#include "gnss/files/UbxStream.h"
#include "gnss/models/Constants.h"
#include "gnss/models/GpsTime.h"
#include "gnss/models/LeapSeconds.h"
#include "gnss/models/Satellites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace mzrtk {

namespace {

// The engine's band of a signal of a system by its RINEX 3 band digit: 1,
// 2, kOther for band 2's second signal (Galileo's E5b beside E5a, BeiDou's
// B3I beside B2I: Rinex2.h); 0 unused.
constexpr int kOther = 3;
// The same digit means different bands by system: '7' is kOther for Galileo but 2 for BeiDou. A
// signal that gets 0 is left out of the epoch by the MSM conversion.
int EngineBand(char system, char band) {
    switch (system) {
        case 'G':
        case 'R':
            return band == '1' ? 1 : band == '2' ? 2 : 0;
        case 'E':
            return band == '1' ? 1 : band == '5' ? 2 : band == '7' ? kOther : 0;
        case 'C':
            return band == '2' || band == '1' ? 1 : band == '7' ? 2 : band == '6' ? kOther : 0;
        default:
            return 0;
    }
}

// The RINEX 3 observation type of the engine's band (1, 2, kOther) of a
// system where the stream tells the band, not the signal: the one the
// engine picks first (precise: the P code of GPS and GLONASS).
std::string TypeOf(char kind, char system, int band, bool precise) {
    // Kind and band make a three-character type: 'L', 'G', band 2 gives "L2W", whatever precise
    // says, while 'C', 'R', band 1 gives "C1P" or "C1C" by it. Another system gives an empty
    // string, which SatTypes::Add drops.
    std::string t(1, kind);
    switch (system) {
        case 'G':
            t += band == 1 ? (precise ? "1W" : "1C") : "2W";
            break;
        case 'R':
            t += band == 1 ? (precise ? "1P" : "1C") : (precise ? "2P" : "2C");
            break;
        case 'E':
            t += band == 1 ? "1C" : band == kOther ? "7Q" : "5Q";
            break;
        case 'C':
            t += band == 1 ? "2I" : band == kOther ? "6I" : "7I";
            break;
        default:
            return {};
    }
    return t;
}

// One satellite's values gathered by type.
struct SatTypes {
    // The three vectors run in parallel: entry i of each belongs to the same observation, so they
    // may grow only together, through Add.
    std::vector<std::string> types;
    std::vector<double> values;
    std::vector<int> lli;
    void Add(const std::string& type, double v, int flag) {
        // NaN and infinity mark a missing value here, so callers may pass them without testing
        // first.
        if (type.empty() || !std::isfinite(v)) return;
        types.push_back(type), values.push_back(v), lli.push_back(flag);
    }
};

// The engine's band (1, 2, kOther; 0 none) of a carrier of the satellite.
int BandOfFrequency(int sat, int channel, double f) {
    // Carriers are compared within 1 Hz, which absorbs rounding in the computed frequencies but
    // still separates neighbouring bands and GLONASS channels.
    double f1 = 0, f2 = 0;
    mzb::detail::BandFrequencies(sat, channel, f1, f2);
    // Without f > 0 an unknown carrier of 0 would match a band whose own carrier was left at 0.
    if (f > 0 && std::fabs(f - f1) < 1) return 1;
    if (f > 0 && std::fabs(f - f2) < 1) return 2;
    const char letter = mzb::SystemLetterOf(sat);
    if (f > 0 && (letter == 'E' || letter == 'C') && std::fabs(f - mzb::detail::OtherCarrier(sat)) < 1) return kOther;
    return 0;
}

// The carrier (Hz) of the engine's band of a satellite.
double BandCarrier(int sat, int channel, int band) {
    // Expects a band already found valid: anything but 1 and kOther, 0 included, returns the
    // second carrier.
    double f1 = 0, f2 = 0;
    mzb::detail::BandFrequencies(sat, channel, f1, f2);
    return band == 1 ? f1 : band == kOther ? mzb::detail::OtherCarrier(sat) : f2;
}

// A system index's RINEX letter; '?' for none.
char Letter(int system) {
    const std::string_view l = gnss::RinexLetter(gnss::SatSystemOf(system));
    return l.empty() ? '?' : l[0];
}

}  // namespace

namespace {

// One satellite's values in the slots' layout (bands 1..6, each code,
// phase in cycles, Doppler and the signal's strength in dB-Hz) by the
// engine's band its phase's carrier is. value(band, kind 1..4, v, lli)
// tells whether the slot holds the item.
template <class Value>
void AddSlotBands(mzb::ObsEpoch& out, int sat, int system, int channel, Value&& value) {
    // A satellite number without a system letter cannot be given types, so the whole satellite is
    // passed over.
    const char letter = mzb::SystemLetterOf(sat);
    if (letter == 0) return;
    SatTypes t;
    for (int b = 1; b <= 6; ++b) {
        // The phase slot's carrier (kind 2) decides the band for all four kinds, so code, Doppler
        // and strength follow their phase into the same engine band.
        const double f = gnss::models::CarrierFrequency(system, gnss::models::ObsSlotIndex(b, 2), channel);
        const int band = BandOfFrequency(sat, channel, f);
        if (band == 0) continue;
        for (int kind = 1; kind <= 4; ++kind) {
            double v = 0;
            int lli = 0;
            if (!value(b, kind, f, v, lli)) continue;
            const char k = "CLDS"[kind - 1];
            // Only the phase carries flags, cut to the two low bits: an lli of 5 is stored as 1.
            // The types are the non-precise ones, since a slot tells the band and not the signal.
            t.Add(TypeOf(k, letter, band, false), v, kind == 2 ? (lli & 3) : 0);
        }
    }
    if (!t.types.empty()) out.Sats.push_back(mzb::SatObsFromTypes(letter, sat, t.types, t.values, t.lli));
}

// Zero stands for an empty slot as much as NaN does. An infinite value passes here and is stopped
// by SatTypes::Add.
bool Measured(double v) { return v != 0 && !std::isnan(v); }

}  // namespace

// Time goes from integer ticks to seconds as a double. SlotSatellites has already grouped the
// measurements by satellite, so each entry becomes at most one satellite of the epoch.
mzb::ObsEpoch ToObsEpoch(const qvx::ubx::Epoch& u) {
    mzb::ObsEpoch out;
    out.Time = static_cast<double>(u.Time) / static_cast<double>(gnss::models::kTicksPerSecond);
    for (const qvx::ubx::SlotSatellite& s : qvx::ubx::SlotSatellites(u)) {
        const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(s.Satellite));
        AddSlotBands(out, s.Satellite, system, s.GlonassK, [&](int b, int kind, double f, double& v, int& lli) {
            // Bands are numbered from 1 and the array from 0, so band 1 reads Bands[0].
            const qvx::ubx::SlotBand& band = s.Bands[static_cast<size_t>(b - 1)];
            v = kind == 1 ? band.Code : kind == 2 ? band.Phase : kind == 3 ? band.Doppler : band.Cno;
            lli = band.Lli;
            // a phase is kept only where its carrier has a wavelength
            return Measured(v) && (kind != 2 || f > 0);
        });
    }
    return out;
}

// Unlike the UBX slots, a log slot tells which items it holds by a bit mask, and its phase needs
// converting from metres to cycles.
mzb::ObsEpoch ToObsEpoch(const qvx::qrl::QrlEpoch& q) {
    mzb::ObsEpoch out;
    out.Time = static_cast<double>(q.Time) / static_cast<double>(gnss::models::kTicksPerSecond);
    std::vector<gnss::models::SatNumber> seen;
    for (const qvx::qrl::QrlSlot& s : q.Slots) {
        if (s.System == 0) continue;
        // For system 2 the slot holds the number within the system, which must be turned into the
        // overall satellite number; for the others the number is used as it stands.
        const gnss::models::SatNumber sat =
            s.System == 2 ? gnss::models::MakeSatNumber(s.Number, 2) : static_cast<gnss::models::SatNumber>(s.Number);
        // a satellite's first slot of the epoch
        if (sat == 0 || std::find(seen.begin(), seen.end(), sat) != seen.end()) continue;
        // Recorded before any value is read, so a later slot of the same satellite is ignored even
        // if this first one yields nothing.
        seen.push_back(sat);
        AddSlotBands(out, sat, gnss::models::SatNumberToSystem(sat), s.GlonassK,
                     [&](int b, int kind, double f, double& v, int& lli) {
                         if (kind == 4) return false;  // the log keeps no signal strengths
                         const int item = gnss::models::ObsSlotIndex(b, kind);
                         // Item numbers start at 1: item n is flagged by bit n of Present but
                         // stored at Items[n - 1]. Mixing the two up would read a neighbour's
                         // value.
                         if (!((s.Present >> item) & 1u)) return false;
                         const qvx::qrl::QrlItem& i = s.Items[static_cast<size_t>(item - 1)];
                         v = i.value;
                         lli = i.lossOfLock;
                         if (kind != 2) return true;
                         // the log's phase in metres
                         const double lambda = f > 0 ? gnss::kSpeedOfLight / f : 0;
                         // Without a carrier there is no wavelength, and the phase is dropped
                         // instead of being divided by zero.
                         if (!(lambda > 0)) return false;
                         // Metres to cycles: at 1575.42 MHz the wavelength is about 0.1903 m, so
                         // 19.03 m becomes about 100 cycles.
                         v /= lambda;
                         return true;
                     });
    }
    return out;
}

// MSM names each signal, so the types keep the stream's own two characters ("C" + "1C" gives
// "C1C") and TypeOf is not needed. Range, phase and rate arrive in metres and metres per second;
// the engine gets phase in cycles and Doppler in Hz.
mzb::ObsEpoch ToObsEpoch(const qvx::rtcm::MsmEpoch& e) {
    mzb::ObsEpoch out;
    out.Time = static_cast<double>(e.Time) / static_cast<double>(qvx::rtcm::kTicksPerSec);
    struct Sat {
        char letter = 0;
        std::vector<std::string> types;
        std::vector<double> values;
        std::vector<int> lli;
    };
    // Observations come one signal at a time. The map gathers them under their satellite and later
    // yields the satellites in ascending number order.
    std::map<int, Sat> sats;
    for (const auto& o : e.Observations) {
        const std::string_view l = gnss::RinexLetter(o.System);
        if (l.empty() || o.Signal.size() != 2) continue;
        const char letter = l[0];
        const int band = EngineBand(letter, o.Signal[0]);
        if (band == 0) continue;
        const int sat = gnss::models::MakeSatNumber(o.Satellite, o.System);
        if (sat <= 0) continue;
        // A channel of -128 means it is not known. GLONASS carriers depend on the channel, so no
        // wavelength could be worked out and the signal is left out.
        if (letter == 'R' && o.GlonassChannel == -128) continue;
        const double lambda = mzb::detail::kC / BandCarrier(sat, letter == 'R' ? o.GlonassChannel : 0, band);
        Sat& s = sats[sat];
        s.letter = letter;
        // Bit 0 is a cycle slip and bit 1 a half-cycle ambiguity, so both together give 3. The
        // flag goes with the phase only.
        const int flag = (o.Slip ? 1 : 0) | (o.HalfCycle ? 2 : 0);
        // The test for finite values comes before all three pushes, which keeps the vectors the
        // same length when a signal lacks, say, its Doppler.
        auto add = [&](char kind, double v, int lli) {
            if (!std::isfinite(v)) return;
            s.types.push_back(std::string(1, kind) + o.Signal);
            s.values.push_back(v);
            s.lli.push_back(lli);
        };
        add('C', o.Code, 0);
        add('L', std::isfinite(o.Phase) ? o.Phase / lambda : NAN, flag);
        // The phase-range rate is the negative of the Doppler (positive approaching).
        add('D', std::isfinite(o.Rate) ? -o.Rate / lambda : NAN, 0);
        add('S', o.Cnr, 0);
    }
    for (const auto& [sat, s] : sats) out.Sats.push_back(mzb::SatObsFromTypes(s.letter, sat, s.types, s.values, s.lli));
    return out;
}

struct StreamDecoder::Ubx {
    qvx::ubx::UbxStreamReader reader;
};

struct StreamDecoder::Qrl {
    // The reader needs a carrier function, a satellite-to-system function, the leap seconds and a
    // starting time in ticks. The number is masked to its low 8 bits before the lookup.
    Qrl(double streamTime, int leapSeconds)
        : reader(
              &gnss::models::CarrierFrequency,
              [](int n) { return gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n & 255)); }, leapSeconds,
              std::llround(streamTime * static_cast<double>(gnss::models::kTicksPerSecond))) {}
    qvx::qrl::QrlStreamReader reader;
};

// An epoch without satellites is neither counted nor passed on, so epochs_ counts usable epochs
// while frames_ also grows with other messages. The epoch is moved into the handler and must not
// be used afterwards.
void StreamDecoder::Emit(mzb::ObsEpoch&& e) {
    if (e.Sats.empty()) return;
    ++epochs_;
    if (OnEpoch) OnEpoch(std::move(e));
}

// Acts on RTCM streams alone, by building a new reader around the new time. The old one is
// destroyed with whatever bytes or partial epoch it still held, so this must not be called from
// within one of its callbacks. The counts and lastType_ live in the decoder and survive.
void StreamDecoder::Redate(double streamTime) {
    if (rtcm_) MakeRtcm(streamTime);
}

// Hands on epochs the RTCM reader is still collecting, without ending the stream. It does nothing
// for the other formats.
void StreamDecoder::CloseEpochs() {
    if (rtcm_) rtcm_->FlushEpochs();
}

// For the end of the stream, after the last Feed: it finishes whichever reader exists.
void StreamDecoder::Flush() {
    if (qrl_) qrl_->reader.Finish();
    if (ubx_) ubx_->reader.Finish();
    if (rtcm_) rtcm_->Finish();
}

// The legacy messages of one instant, joined by the stream reader's rule
// (RtcmLegacyEpoch.h), as one epoch.
void StreamDecoder::Legacy(const qvx::rtcm::LegacyEpoch& le) {
    // Counts describe the latest epoch only, so the previous ones are cleared first. They are the
    // message's own counts, taken before the checks below leave satellites out.
    systems_.clear();
    if (le.Gps.Count > 0) systems_['G'] = le.Gps.Count;
    if (le.Glonass.Count > 0) systems_['R'] = le.Glonass.Count;
    mzb::ObsEpoch e;
    e.Time = static_cast<double>(le.Time) / static_cast<double>(gnss::models::kTicksPerSecond);
    for (const qvx::RtcmObsBlock* block : {&le.Gps, &le.Glonass}) {
        const qvx::RtcmObsBlock& b = *block;
        const bool glonass = block == &le.Glonass;
        // Count comes from the message, so it is limited to the array's size before it is used as
        // an index.
        for (int i = 0; i < std::min<int>(b.Count, static_cast<int>(b.Sats.size())); ++i) {
            const qvx::RtcmSatRecord& r = b.Sats[static_cast<size_t>(i)];
            if (r.Id < 1 || r.Id > (glonass ? 24 : 32)) continue;  // SBAS of 1001-1004 left out
            const int sat = gnss::models::MakeSatNumber(r.Id, glonass ? 2 : 1);
            const char letter = glonass ? 'R' : 'G';
            // The field holds the channel plus 7: 8 means channel 1, and the accepted values 0 to
            // 13 give -7 to 6.
            const int channel = glonass ? r.Frequency - 7 : 0;
            if (glonass && (channel < -7 || channel > 6)) continue;
            double f1 = 0, f2 = 0;
            mzb::detail::BandFrequencies(sat, channel, f1, f2);
            SatTypes st;
            // The code indicator selects the type: 1 is the P code ("C1W" for GPS, "C1P" for
            // GLONASS), anything else C/A. The phase takes the same signal as its code.
            const bool p1 = r.L1Code == 1;
            st.Add(TypeOf('C', letter, 1, p1), r.L1Pseudorange, 0);
            // Phase in metres times f/c gives cycles. A value that is not finite falls out in Add.
            st.Add(TypeOf('L', letter, 1, p1), r.L1Phase * f1 / mzb::detail::kC, r.L1Slip ? 1 : 0);
            // L2: GPS's P code (or its codeless forms), GLONASS's C/A (0) or P.
            const bool p2 = !glonass || r.L2Code != 0;
            st.Add(TypeOf('C', letter, 2, p2), r.L2Pseudorange, 0);
            st.Add(TypeOf('L', letter, 2, p2), r.L2Phase * f2 / mzb::detail::kC, r.L2Slip ? 1 : 0);
            if (!st.types.empty()) e.Sats.push_back(mzb::SatObsFromTypes(letter, sat, st.types, st.values, st.lli));
        }
    }
    Emit(std::move(e));
}

// Exactly one of ubx_, qrl_ and rtcm_ is set here, and Feed relies on that; a format other than
// Ubx and Qrl is read as RTCM. The callbacks capture this, so the decoder must stay at one address
// while it lives.
StreamDecoder::StreamDecoder(double streamTime, StreamFormat format) {
    if (format == StreamFormat::Ubx) {
        ubx_ = std::make_unique<Ubx>();
        ubx_->reader.OnEpoch = [this](const qvx::ubx::Epoch& e) {
            // An epoch without a time cannot be placed, so it is dropped before it counts as a
            // frame.
            if (e.Time == 0) return;
            ++frames_;
            // Told once per stream, at the first dated epoch, and only marked as told when a
            // handler was there to hear it.
            if (!toldType_ && OnReceiverType) OnReceiverType("u-blox"), toldType_ = true;
            systems_.clear();
            // A satellite has one measurement per signal. The set makes it count once, so GPS 9
            // means nine satellites and not nine signals.
            std::set<int> seen;
            for (const auto& m : e.Measurements)
                if (seen.insert(m.Satellite).second) ++systems_[Letter(m.System)];
            Emit(ToObsEpoch(e));
        };
        ubx_->reader.OnEphemeris = [this](const gnss::models::EphemData& e) {
            ++frames_;
            if (OnEphemeris) OnEphemeris(e);
        };
        return;
    }
    if (format == StreamFormat::Qrl) {
        // The stream's approximate time in ticks. It gives the leap seconds, and the day for
        // navigation records that come before the log has a date.
        const gnss::models::GpsTime near =
            static_cast<gnss::models::GpsTime>(std::llround(streamTime * gnss::models::kTicksPerSecond));
        qrl_ = std::make_unique<Qrl>(streamTime, gnss::models::LeapSecondsAt(near));
        qrl_->reader.OnEpoch = [this](const qvx::qrl::QrlEpoch& q) {
            ++frames_;
            systems_.clear();
            for (const qvx::qrl::QrlSlot& slot : q.Slots)
                if (slot.System != 0) ++systems_[Letter(slot.System)];
            Emit(ToObsEpoch(q));
        };
        qrl_->reader.OnNavigation = [this, near](const qvx::qrl::QrlNavigation& n) {
            ++frames_;
            if (!OnEphemeris) return;
            // Dated by the receiver's day, or the stream's before the log gives one.
            const gnss::models::GpsTime day = n.DateBase != 0 ? n.DateBase : gnss::models::GpsTimeDayStart(near);
            const int64_t week = gnss::models::GpsTimeToWeek(day);
            // The records carry shortened times, so the clock supplies the missing context: the
            // record's time or else its day, the first week of the 1024-week cycle (week 2300
            // gives 2300 - 252 = 2048), the four-year cycle's start and the leap seconds.
            const qvx::QrlNavClock clock{n.Time != 0 ? n.Time : day, week - week % 1024, gnss::models::FourYearCycleStart(day),
                                         gnss::models::LeapSecondsAt(day)};
            const std::string_view id = qvx::QrlIdText(n.Index);
            gnss::models::EphemData e;
            const auto* b = n.Body.data();
            const int size = static_cast<int>(n.Body.size());
            // A record naming no satellite is passed over, as the import passes it over.
            int number = 0;
            // The two-letter id selects the layout: NE is GLONASS, the five others share the
            // Keplerian reader. An unlisted id is NotTaken and passes silently, though it has been
            // counted in frames_.
            const qvx::QrlNavRead r = id == "NE" ? qvx::ReadQrlGlonass(b, size, clock, e, number)
                                      : id == "GE" || id == "QE" || id == "IE" || id == "CN" || id == "EN"
                                          ? qvx::ReadQrlKepler(n.Index, b, size, clock, e, number)
                                          : qvx::QrlNavRead::NotTaken;
            if (r == qvx::QrlNavRead::Decoded) OnEphemeris(e);
        };
        return;
    }
    MakeRtcm(streamTime);
}

// Also called by Redate, so all callbacks are set anew on each reader; one added elsewhere would
// be lost when the stream is redated.
void StreamDecoder::MakeRtcm(double streamTime) {
    rtcm_ = std::make_unique<qvx::rtcm::RtcmStreamReader>(
        static_cast<gnss::models::GpsTime>(std::llround(streamTime * gnss::models::kTicksPerSecond)), 2);
    rtcm_->OnMsmEpoch = [this](qvx::rtcm::MsmEpoch&& e) {
        ++frames_;
        systems_.clear();
        // Satellite numbers repeat between systems, so the key needs both: GPS 5 and Galileo 5 are
        // two satellites, while two signals of GPS 5 are one.
        std::set<std::pair<int, int>> seen;
        for (const auto& o : e.Observations)
            if (seen.insert({gnss::Index(o.System), o.Satellite}).second) ++systems_[Letter(gnss::Index(o.System))];
        Emit(ToObsEpoch(e));
    };
    rtcm_->OnLegacyEpoch = [this](qvx::rtcm::LegacyEpoch&& e) { Legacy(e); };
    rtcm_->OnAfterMessage = [this](int number) {
        ++frames_;
        const qvx::rtcm::RtcmStreamReader& r = *rtcm_;
        // Tested before Decoded, so that the reason for a refused ephemeris is told even when the
        // message counts as not decoded.
        if (!r.RefusedWhy().empty() && OnRefusedEphemeris) OnRefusedEphemeris(r.RefusedWhy());
        if (!r.Decoded()) return;
        if ((number == 1005 || number == 1006) && OnStation) {
            StationPosition p;
            p.Id = r.Station.StationId;
            p.X = r.Station.X, p.Y = r.Station.Y, p.Z = r.Station.Z;
            // Message 1005 has no antenna height. Setting 0 keeps a height left in the reader by
            // an earlier 1006 from being reported with it.
            p.AntennaHeight = number == 1006 ? r.Station.AntennaHeight : 0;
            OnStation(p);
        } else if (number == 1033 && OnReceiverType) {
            // Casters repeat 1033 regularly, so the type is told only when it is not empty and
            // differs from the last one told.
            if (const std::string& type = r.Descriptor.ReceiverType; !type.empty() && type != lastType_)
                OnReceiverType(lastType_ = type);
        } else if (qvx::rtcm::IsEphemerisMessage(number) && OnEphemeris && r.Ephemeris().Svprn != 0) {
            OnEphemeris(r.Ephemeris());
        }
    };
}

// Defined here, where Ubx and Qrl are complete types, as destroying the objects held by pointer
// requires.
StreamDecoder::~StreamDecoder() = default;

// Bytes may be cut anywhere, also within a frame, since the readers work on a stream. The RTCM
// reader is the fallback and exists whenever the other two do not.
void StreamDecoder::Feed(const uint8_t* bytes, size_t count) {
    if (qrl_) {
        qrl_->reader.Feed(bytes, count);
        return;
    }
    if (ubx_) {
        ubx_->reader.Feed(bytes, count);
        return;
    }
    rtcm_->Feed(bytes, count);
}

// The handlers write into d by reference while the decoder runs, and both are local, so everything
// has to be delivered before the return.
DecodedStream DecodeStream(std::string_view bytes, double streamTime, StreamFormat format) {
    DecodedStream d;
    StreamDecoder dec(streamTime, format);
    dec.OnEpoch = [&](mzb::ObsEpoch&& e) {
        // Epochs must move forward by more than 0.05 s, which keeps the list in order without
        // repeats: after 100.00, one at 100.04 or 99.00 is dropped and one at 100.20 is kept.
        if (d.Obs.Epochs.empty() || e.Time > d.Obs.Epochs.back().Time + 0.05) d.Obs.Epochs.push_back(std::move(e));
    };
    dec.OnEphemeris = [&](const gnss::models::EphemData& e) { d.Nav.Ephemerides.push_back(e); };
    dec.OnStation = [&](const StationPosition& p) {
        d.Station = p;
        d.HaveStation = true;
        // An X of 0 stands for no position yet, so the approximate position keeps the first
        // station told, while d.Station follows the latest.
        if (d.Obs.ApproxX == 0) d.Obs.ApproxX = p.X, d.Obs.ApproxY = p.Y, d.Obs.ApproxZ = p.Z;
    };
    dec.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Needed before the return: the reader may still hold the last epoch, which no later bytes
    // would close.
    dec.Flush();
    return d;
}

size_t FrameAt(const uint8_t* b, size_t count, bool& incomplete, StreamFormat format) {
    incomplete = false;
    if (format == StreamFormat::Qrl) return qvx::QrlFrameAt(b, count, incomplete);
    if (format == StreamFormat::Ubx) return qvx::ubx::FrameAt(b, count, incomplete);
    return qvx::rtcm::FrameAt(b, count, incomplete);
}

// The span after which FrameWeekSeconds starts again: a day for QRL, whose times are of the day,
// and a week for the others.
double FramePeriod(StreamFormat format) { return format == StreamFormat::Qrl ? 86400 : 604800; }

// Expects a frame's first byte at f and its full length, as FrameAt finds it. Returns seconds
// within FramePeriod's span, or -1 when the frame has no usable time, so a caller must test for a
// negative result before using it.
double FrameWeekSeconds(const uint8_t* f, size_t length, StreamFormat format) {
    if (format == StreamFormat::Qrl) {
        // ~~ and :: carry milliseconds of the day, GT milliseconds of the week.
        if (length < 5 + 4) return -1;
        const std::string_view id(reinterpret_cast<const char*>(f), 2);
        uint32_t ms;
        std::memcpy(&ms, f + 5, 4);
        if (id == "~~" || id == "::") return ms <= 86400000 ? ms / 1000.0 : -1;
        // Reduced to the time of day to agree with the other records: 200000000 ms is 200000 s of
        // the week, which leaves 27200 s after two whole days.
        if (id == "GT") return ms < 604800000 ? std::fmod(ms / 1000.0, 86400) : -1;
        return -1;
    }
    if (format == StreamFormat::Ubx) {
        // RXM-RAWX (02 15): the receiver's time of week, R8 s; RXM-RAW (02 10): I4 ms.
        if (length >= 6 + 8 + 2 && f[2] == 0x02 && f[3] == 0x15) {
            // Copied out rather than read through a cast pointer, because the field may lie at an
            // unaligned address.
            double tow;
            std::memcpy(&tow, f + 6, 8);  // little-endian on every host this runs on
            return std::isfinite(tow) && tow >= 0 && tow < 604800 ? tow : -1;
        }
        if (length >= 6 + 4 + 2 && f[2] == 0x02 && f[3] == 0x10) {
            // Put together byte by byte, lowest first. The top byte is widened to unsigned before
            // its shift, as shifting a set high bit into an int's sign would not be well defined;
            // a negative result is then refused.
            const int32_t ms = static_cast<int32_t>(f[6] | (f[7] << 8) | (f[8] << 16) | (static_cast<uint32_t>(f[9]) << 24));
            return ms >= 0 && ms < 604800000 ? ms / 1000.0 : -1;
        }
        return -1;
    }
    // Three bytes of frame header and the eight message bytes read below, p[0] to p[7].
    if (length < 3 + 8) return -1;
    const uint8_t* p = f + 3;
    // The message number is the first 12 bits: bytes 0x43 0x50 give 0x430 | 0x5 = 0x435, which is
    // 1077.
    const int number = (p[0] << 4) | (p[1] >> 4);
    // GPS 1071-1077, Galileo 1091-1097, QZSS 1111-1117: 30-bit time of week
    // in ms after the 12-bit station id; BeiDou 1121-1127 the same in BDT.
    // The legacy GPS messages 1001-1004 have the same 30 bits after the id.
    const bool gpsLike = (number >= 1001 && number <= 1004) || (number >= 1071 && number <= 1077) ||
                         (number >= 1091 && number <= 1097) || (number >= 1111 && number <= 1117);
    const bool beidou = number >= 1121 && number <= 1127;
    if (!gpsLike && !beidou) return -1;
    // Five bytes make 40 bits with the time in the top 30, so shifting by 10 drops the fields
    // after it and the mask keeps exactly 30 bits.
    const uint64_t bits = (static_cast<uint64_t>(p[3]) << 32) | (static_cast<uint64_t>(p[4]) << 24) |
                          (static_cast<uint64_t>(p[5]) << 16) | (static_cast<uint64_t>(p[6]) << 8) | p[7];
    // bits 24..53 of the message: after 12 + 12 bits, i.e. from bit 0 of byte 3.
    const uint32_t tow = static_cast<uint32_t>((bits >> 10) & 0x3FFFFFFF);
    double s = tow / 1000.0;
    // BeiDou time runs 14 s behind GPS time, so 1000 s in BDT becomes 1014 s and compares directly
    // with the other systems' messages.
    if (beidou) s += 14;
    return s;
}

}  // namespace mzrtk
