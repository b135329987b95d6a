#include "rawfiles/FileQuality.h"
#include "gnss/quality/QualityOrbits.h"

#include "core/DataModule.h"
#include "gnss/Epoch.h"
#include "gnss/EphemerisStore.h"
#include "gnss/FileHeader.h"
#include "gnss/ModelNumerics.h"

#include <algorithm>
#include <cmath>

namespace qvx {

using namespace gnss::quality;

namespace {

// Orbits are looked up two hours around the observations: the validity of
// a GPS, Galileo or BeiDou broadcast ephemeris about its reference time.
constexpr gnss::models::GpsTime kOrbitMargin = 2 * 3600 * gnss::models::kTicksPerSecond;

// The broadcast orbits of the project around the observations, the
// receiver's approximate position, and the conversion of an epoch's slots
// into the computation's input with the orbits' elevations.
class EpochInput {
public:
    EpochInput(TXNV_Database& project, TXNV_Database& param, const QualitySettings& settings)
        : store_(std::make_unique<TQVX_EphemArray>(&project, &param)), orbits_(settings.ElevationMask) {}

    // Loads the orbits of a window about t (again when t leaves the last one).
    void LoadAround(gnss::models::GpsTime first, gnss::models::GpsTime last) {
        store_->Load(first - kOrbitMargin, last + kOrbitMargin);
        windowEnd_ = last;
    }
    void SetReceiver(const Point3D& p) { orbits_.SetReceiver(p.X, p.Y, p.Z); }
    bool HasNavigation() const { return store_->RecordCount() > 0; }
    bool Known() const { return HasNavigation() && orbits_.HaveReceiver(); }
    TQVX_EphemArray* Store() const { return store_.get(); }
    gnss::models::GpsTime WindowEnd() const { return windowEnd_; }
    bool GlonassUnknown() const { return glonassUnknown_; }
    // The channels the file itself gives its GLONASS satellites (a RINEX 3
    // header's), for those the navigation lacks; -128 none.
    void SetFileChannels(std::function<int(int)> channel) { fileChannel_ = std::move(channel); }

    // The epoch's slots; the phases are in metres of the carrier the epoch
    // knew (a GLONASS one is rescaled to the channel the orbits give).
    void Convert(const TQVX_CustomEpoch& epoch, QualityEpoch& q) {
        q.Time = epoch.GPSTime;
        q.Satellites.clear();
        if (HasNavigation()) store_->SelectTime(q.Time);
        orbits_.At(store_->Set(), q.Time, q);
        for (int i = 0; i < epoch.SlotCount(); ++i) {
            const ObsSlotRecord& s = const_cast<TQVX_CustomEpoch&>(epoch).Slot(i);
            if (s.Sat <= 0 || s.Sat > 255) continue;
            QualitySatellite sat;
            sat.Sat = static_cast<gnss::models::SatNumber>(s.Sat);
            sat.System = s.System;
            sat.Elevation = orbits_.Elevation(sat.Sat);
            if (std::isnan(sat.Elevation) && !std::isnan(s.Elevation) && s.Elevation != 0)
                sat.Elevation = s.Elevation * kRadToDeg;
            // a GLONASS carrier is known from the satellite's frequency
            // channel, which the navigation gives, else the file's header
            const int used = epoch.GlonassChannel(s);
            int k = used;
            bool carrierKnown = true;
            if (gnss::SatSystemOf(s.System) == gnss::SatSystem::Glonass) {
                const gnss::models::EphemData* e = HasNavigation() ? store_->EphemDataOf(sat.Sat) : nullptr;
                const int given = fileChannel_ ? fileChannel_(s.Sat) : -128;
                carrierKnown = e != nullptr || given != -128;
                if (e)
                    k = e->freqNum;
                else if (given != -128)
                    k = given;
                if (!carrierKnown) glonassUnknown_ = true;
            }
            for (int b = 1; b <= 6; ++b) {
                QualitySignal& g = sat.Bands[static_cast<size_t>(b)];
                const int code = gnss::models::ObsSlotIndex(b, 1), phase = gnss::models::ObsSlotIndex(b, 2);
                g.Frequency = carrierKnown ? gnss::models::CarrierFrequency(s.System, phase, k) : 0;
                if ((s.Present >> code) & 1u) {
                    g.Code = s.Items[code - 1].value;
                    const int snr = s.Items[code - 1].quality;
                    if (snr >= 1 && snr <= 99) g.Snr = snr;
                }
                if (((s.Present >> phase) & 1u) && g.Frequency > 0) {
                    g.Phase = s.Items[phase - 1].value;
                    if (k != used) {
                        const double f = gnss::models::CarrierFrequency(s.System, phase, used);
                        if (f > 0) g.Phase *= f / g.Frequency;
                    }
                }
                if (const int doppler = gnss::models::ObsSlotIndex(b, 3); ((s.Present >> doppler) & 1u) && g.Frequency > 0)
                    g.Doppler = s.Items[doppler - 1].value;
            }
            q.Satellites.push_back(sat);
        }
    }

    void AddNotes(QualityResult& r) const { AddOrbitNotes(r, HasNavigation(), orbits_.HaveReceiver(), glonassUnknown_); }

private:
    std::unique_ptr<TQVX_EphemArray> store_;
    QualityOrbits orbits_;
    bool glonassUnknown_ = false;
    gnss::models::GpsTime windowEnd_ = 0;
    std::function<int(int)> fileChannel_;
};

}  // namespace

namespace {

QualityResult QualityOfProject(TXNV_Database& project, TXNV_Database& param, const QualitySource& source,
                               const QualitySettings& settings, const std::function<void(const QualityEpoch&)>& tap) {
    const bool byRecordset = source.RecID != 0;
    const dao::Variant key = byRecordset ? source.RecID : source.FileID;
    const std::string where = byRecordset ? "e.RecID = ?" : "e.FileID = ?";
    dao::Variant first, last, fileOf;
    project.QueryValueBound("SELECT Min(e.GPSTime) FROM Epochs AS e WHERE " + where, {key}, 0, first);
    project.QueryValueBound("SELECT Max(e.GPSTime) FROM Epochs AS e WHERE " + where, {key}, 0, last);
    project.QueryValueBound("SELECT Min(e.FileID) FROM Epochs AS e WHERE " + where, {key}, 0, fileOf);

    TQVX_DataQuality quality(settings);
    if (first.IsNull()) {
        QualityResult r = quality.Finish();
        r.Name = source.Name;
        r.Notes.push_back("No epochs");
        return r;
    }
    // Currency columns hold seconds with four decimals; an aggregate gives the seconds
    const gnss::models::GpsTime t0 = std::llround(first.AsDouble() * gnss::models::kTicksPerSecond),
                                t1 = std::llround(last.AsDouble() * gnss::models::kTicksPerSecond);

    EpochInput input(project, param, settings);
    input.LoadAround(t0, t1);
    TQVX_FileHeader header(&project, &param);
    if (!fileOf.IsNull() && header.LoadByFileID(fileOf.AsInt32()))
        input.SetReceiver({header.ApproxX, header.ApproxY, header.ApproxZ});
    quality.SetOrbitsKnown(input.Known());

    TQVX_Epoch epoch(&project, &param, true);
    epoch.ShareEphemerides(input.Store());
    epoch.SetRecordset(project.OpenRecordsetBound("SELECT e.*, s.* FROM Epochs AS e INNER JOIN SatHeader AS s ON e.EpochID "
                                                  "= s.EpochID WHERE " +
                                                      where + " ORDER BY e.GPSTime, s.SatNum",
                                                  {key}),
                       true);
    QualityEpoch q;
    while (!epoch.Read()) {
        input.Convert(epoch, q);
        if (tap) tap(q);
        quality.Add(q);
    }
    QualityResult r = quality.Finish();
    r.Name = source.Name;
    input.AddNotes(r);
    return r;
}

}  // namespace

QualityResult ComputeQuality(TXNV_Database& project, TXNV_Database& param, const QualitySource& source,
                             const QualitySettings& settings) {
    return QualityOfProject(project, param, source, settings, {});
}

}  // namespace qvx
