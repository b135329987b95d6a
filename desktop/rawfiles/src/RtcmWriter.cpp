#include "rawfiles/RtcmWriter.h"

#include "core/Exceptions.h"
#include "core/LeapSecondsDatabase.h"
#include "gnss/EphemerisStore.h"
#include "gnss/FileHeader.h"
#include "project/ObservationRecordset.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"
#include "rawfiles/RtcmSlots.h"
#include "gnss/files/RtcmStation.h"
#include "utils/DurableReplace.h"
#include "utils/Geodetic.h"

#include <cmath>
#include <fstream>

namespace qvx {

namespace {

rtcm::MsmEncodeOptions EncodeOptions(const RtcmStreamSettings& s) {
    rtcm::MsmEncodeOptions o;
    o.Type = s.MsmType;
    o.StationId = s.StationId & 0xFFF;
    return o;
}

}  // namespace

TQVX_RtcmRecordsetStream::TQVX_RtcmRecordsetStream(TXNV_Database* project, TXNV_Database* param, int32_t recId,
                                                   const RtcmStreamSettings& settings)
    : TQVX_DatabasedObject(project, param), settings_(settings), recId_(recId), encoder_(EncodeOptions(settings)) {
    if (settings_.MsmType != 4 && settings_.MsmType != 7)
        throw ExceptionQVX::CreateFmt("MSM type %d is not written (4 or 7)", settings_.MsmType);
    if (!project || project->OpenRecordsetBound("SELECT RecID FROM Recordset WHERE RecID = ?", {recId})->Eof())
        throw ExceptionQVX::CreateFmt("Recordset %d not found", recId);
    TQVX_Recordset r(project, param);
    r.LoadByID(recId);
    const TQVX_FileHeader& h = *r.FileHeader;
    for (int system = 1; system <= 8; ++system)
        if ((h.SatObsValid ? h.SatObs[static_cast<size_t>(system)] : h.ObsPresents) != 0) systems_ |= 1u << system;
    if (settings_.Systems != 0) systems_ &= settings_.Systems;
    signals_ = LoadSignalCodes(*project, r.FileID);
    leap_ = h.NumberLeapSec > 0 ? h.NumberLeapSec : gnss::models::LeapSecondsAt(r.GPSTimeBeg);
    interval_ = h.ObsInterval > 0 ? h.ObsInterval : 0;
    // The antenna reference point: the station's mark raised by the
    // antenna's vertical height to that point. The mark is the site's
    // coordinate (the known position mzprocess --set-site gives, the
    // reference point the site is tied to, its processed position); a rover
    // inherits every centimetre of it, so the record set's own mean
    // single-point position serves only where the site has none, and says so.
    double x = r.X, y = r.Y, z = r.Z;
    markKind_ = MarkKind::RecordsetMean;
    if (r.SiteID > 0) {
        auto site = project->OpenRecordsetBound("SELECT X, Y, Z FROM Site WHERE SiteID = ?", {r.SiteID});
        if (!site->Eof()) {
            const double sx = site->GetDouble("X"), sy = site->GetDouble("Y"), sz = site->GetDouble("Z");
            if (std::isfinite(sx) && std::isfinite(sy) && std::isfinite(sz) && (sx != 0 || sy != 0 || sz != 0)) {
                const double d = std::sqrt((sx - x) * (sx - x) + (sy - y) * (sy - y) + (sz - z) * (sz - z));
                markKind_ = d > 0.001 ? MarkKind::Site : MarkKind::SiteAsMean;
                x = sx, y = sy, z = sz;
            }
        }
    }
    if (x == 0 && y == 0 && z == 0) {
        x = h.ApproxX, y = h.ApproxY, z = h.ApproxZ;
        markKind_ = MarkKind::FileHeader;
    }
    if (x == 0 && y == 0 && z == 0) markKind_ = MarkKind::None;
    // a vertical height to the reference point needs no catalogue
    height_ = r.Antenna ? r.Antenna->VerticalHeight() : 0;
    if (!std::isfinite(height_) || height_ < 0) height_ = 0;
    if (x != 0 || y != 0 || z != 0) {
        const geodetic::Geodetic g = geodetic::kWgs84.EcefToGeodetic(x, y, z);
        arp_[0] = x + height_ * std::cos(g.lat) * std::cos(g.lon);
        arp_[1] = y + height_ * std::cos(g.lat) * std::sin(g.lon);
        arp_[2] = z + height_ * std::sin(g.lat);
    }
    if (r.Antenna) {
        antenna_ = r.Antenna->ID;
        antennaSerial_ = r.Antenna->SerialNumber;
    }
    receiver_ = h.Receiver.ReceiverType;
    firmware_ = h.Receiver.ReceiverFirmwareVersion;
    receiverSerial_ = h.Receiver.ReceiverNumber;

    phases_ = TQVX_MeasuredPhases(project);
    epoch_ = std::make_unique<TQVX_Epoch>(project, param, true);
    epoch_->Init();
    epoch_->SetRecordset(project->OpenRecordset(epoch_->BuildSelectSql(recId)), true);
    if (auto* store = dynamic_cast<TQVX_EphemArray*>(epoch_->Ephemerides())) store->Load(r.GPSTimeBeg, r.GPSTimeEnd);
}

TQVX_RtcmRecordsetStream::~TQVX_RtcmRecordsetStream() = default;

void TQVX_RtcmRecordsetStream::Append(std::vector<uint8_t>& frames, const std::vector<uint8_t>& payload) {
    if (payload.empty() || payload.size() > static_cast<size_t>(rtcm::kMaxPayload)) return;
    const auto f = rtcm::Frame(payload);
    frames.insert(frames.end(), f.begin(), f.end());
    ++messages_;
}

bool TQVX_RtcmRecordsetStream::Next(std::vector<uint8_t>& frames, gnss::models::GpsTime& time) {
    frames.clear();
    TQVX_Epoch& e = *epoch_;
    if (e.Read()) return false;
    phases_.Begin(e);
    // MSM carries the epoch to the millisecond: the nearest one (an epoch a
    // receiver tagged 0.4 ms before the second goes at the second, not 1 ms
    // before it), its ranges moved by their rates to it where the Doppler
    // gives them
    const gnss::models::GpsTime below = ((e.GPSTime % 10) + 10) % 10;
    const gnss::models::GpsTime t = e.GPSTime - below + (below >= 5 ? 10 : 0);
    time = t;
    if (epochs_ == 0) first_ = t;
    last_ = t;
    ++epochs_;
    // GLONASS channels as every writer gives them: the satellite's
    // ephemeris, else the channel the file's phases are held with, else the
    // one its observations gave; unknown (-128) where none gives one
    auto* store = dynamic_cast<TQVX_EphemArray*>(e.Ephemerides());
    if (store) store->SelectTime(e.GPSTime);
    for (int i = 0; i < e.SlotCount(); ++i)
        if (gnss::SatSystemOf(e.Slot(i).System) == gnss::SatSystem::Glonass)
            e.Slot(i).GlonassK = static_cast<int8_t>(phases_.GlonassChannel(e, i));

    if (lastStation_ < 0 || t - lastStation_ >= std::llround(settings_.StationInterval * gnss::models::kTicksPerSecond)) {
        lastStation_ = t;
        if (arp_[0] != 0 || arp_[1] != 0 || arp_[2] != 0) {
            RtcmStationBlock st;
            st.MessageNumber = height_ > 0 ? 1006 : 1005;
            st.StationId = settings_.StationId;
            st.Gps = (systems_ >> 1) & 1;
            st.Glonass = (systems_ >> 2) & 1;
            st.Galileo = (systems_ >> 3) & 1;
            st.X = arp_[0], st.Y = arp_[1], st.Z = arp_[2];
            st.AntennaHeight = height_;
            Append(frames, rtcm::EncodeStation(st));
        }
        // the date and time in full, which no other message carries
        RtcmSystemParameters sp;
        sp.StationId = settings_.StationId;
        const gnss::models::GpsTime utc = t - int64_t{leap_} * gnss::models::kTicksPerSecond;
        sp.Mjd = static_cast<int>(44244 + utc / gnss::models::kTicksPerDay);
        sp.SecondOfDay = static_cast<int>((utc % gnss::models::kTicksPerDay) / gnss::models::kTicksPerSecond);
        sp.LeapSeconds = leap_;
        for (int system = 1; system <= 8; ++system)
            if (systems_ & (1u << system))
                sp.Messages.push_back({rtcm::MsmMessageNumber(gnss::SatSystemOf(system), settings_.MsmType), true, interval_});
        sp.Messages.push_back({height_ > 0 ? 1006 : 1005, false, settings_.StationInterval});
        sp.Messages.push_back({1033, false, settings_.StationInterval});
        Append(frames, rtcm::EncodeSystemParameters(sp));
        RtcmDescriptorBlock d;
        d.MessageNumber = 1033;
        d.StationId = settings_.StationId;
        d.AntennaDescriptor = antenna_;
        d.AntennaSerial = antennaSerial_;
        d.ReceiverType = receiver_;
        d.Firmware = firmware_;
        d.ReceiverSerial = receiverSerial_;
        Append(frames, rtcm::EncodeDescriptor(d));
    }
    // each observed satellite's ephemeris: a new one at once, the same again after the interval
    if (store) {
        const gnss::models::GpsTime again = std::llround(settings_.EphemerisInterval * gnss::models::kTicksPerSecond);
        for (int i = 0; i < e.SlotCount(); ++i) {
            const auto sat = static_cast<gnss::models::SatNumber>(e.Slot(i).Sat);
            if (!(systems_ & (1u << gnss::models::SatNumberToSystem(sat)))) continue;
            const gnss::models::EphemData* eph = store->EphemDataOf(sat);
            if (!eph) continue;
            auto& [recordTime, sentAt] = sent_[sat];
            if (recordTime == eph->Time && t - sentAt < again) continue;
            std::vector<uint8_t> payload;
            if (!rtcm::EncodeEphemeris(*eph, payload)) continue;
            recordTime = eph->Time;
            sentAt = t;
            Append(frames, payload);
        }
    }
    rtcm::MsmEpoch msm;
    MsmEpochFromSlots(e, systems_, signals_, msm, &skipped_, &phases_);
    msm.Time = t;
    if (const double dt = static_cast<double>(t - e.GPSTime) / gnss::models::kTicksPerSecond; dt != 0)
        for (rtcm::MsmObservation& o : msm.Observations)
            if (std::isfinite(o.Rate)) {
                o.Code += o.Rate * dt;
                o.Phase += o.Rate * dt;
            }
    for (const auto& payload : encoder_.Encode(msm, leap_)) Append(frames, payload);
    return true;
}

void TQVX_RtcmRecordsetStream::WriteFile(const std::string& path) {
    durable::Replacement out(path);
    {
        std::ofstream f(out.Path(), std::ios::binary | std::ios::trunc);
        std::vector<uint8_t> frames;
        gnss::models::GpsTime t = 0;
        while (Next(frames, t)) {
            f.write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size()));
            if (!f) throw ExceptionQVX::CreateFmt("Error writing file %s", path);
        }
        f.close();
        if (!f) throw ExceptionQVX::CreateFmt("Error writing file %s", path);
    }
    out.Commit();
}

}  // namespace qvx
