/*
 * Resamples a recordset to a new interval. TQVX_EpochInterpolator keeps a ring of consecutive
 * epochs read from one query and moves it forward until the wanted time lies between its two
 * middle epochs. A time that matches a measured epoch is copied; any other is computed from
 * Lagrange polynomials through the whole ring, built once per ring position. InterpolateRecordset
 * runs this over the time range and saves the results as a new recordset within one transaction.
 * Times must be asked for in ascending order, as the ring never moves back.
 */
#include "rawfiles/EpochInterpolator.h"
#include "rawfiles/PhaseOffsets.h"
#include "rawfiles/SignalCodes.h"

#include "core/ProgramDatabase.h"
#include "core/ExceptionHandler.h"
#include "core/Format.h"
#include "gnss/FileHeader.h"
#include "project/ObservationRecordset.h"

#include <cmath>

namespace qvx {

// The ring size is made even so that as many epochs lie left as right of the wanted time: a window
// of 7 or 8 gives h_ = 4 and n_ = 8, with Ring(3) and Ring(4) in the middle. The query is not
// owned and must outlive this object.
TQVX_EpochInterpolator::TQVX_EpochInterpolator(int window, TXNV_Database* database, TXNV_Database* paramDatabase,
                                               TXNV_Recordset* sourceQuery)
    : TQVX_DatabasedObject(database, paramDatabase),
      h_((window + 1) / 2),
      n_(2 * ((window + 1) / 2)),
      lagrange_(256),
      query_(sourceQuery) {
    Name = "Interpolation";
    output_ = std::make_unique<TQVX_Epoch>(database, paramDatabase, true);
    output_->Init();
    for (int k = 0; k < n_; ++k) {
        auto e = std::make_unique<TQVX_Epoch>(database, paramDatabase, true);
        e->Init();
        // one ephemeris store for all: copies then never copy a store
        e->ShareEphemerides(output_->Ephemerides());
        e->SetRecordset(std::unique_ptr<TXNV_Recordset>(query_), false);  // shared, stays the caller's
        ring_.push_back(std::move(e));
    }
    for (int k = 0; k < n_; ++k) {
        // Read returns true when there is no further epoch. All ring epochs read from the same
        // query, so each takes up where the one before stopped, and a short recordset leaves
        // loaded_ below n_.
        if (ring_[static_cast<size_t>(k)]->Read()) break;
        ++loaded_;
    }
    if (loaded_ > 0) output_->Ephemerides()->Load(ring_[0]->GPSTime, 0);
    StartProgress(query_ ? query_->RecordCount() : 0);
}

TQVX_EpochInterpolator::~TQVX_EpochInterpolator() = default;

void TQVX_EpochInterpolator::Advance() {
    if (!query_ || query_->Eof()) {
        endOfData_ = true;
        return;
    }
    TQVX_Epoch& oldest = Ring(0);
    // The oldest epoch is overwritten with the next one from the query; moving start_ then makes
    // it the newest. At the end of the data the ring stays where it is.
    if (oldest.Read()) {
        endOfData_ = true;
        return;
    }
    Progress(++counter_);
    start_ = (start_ + 1) % n_;
    // The polynomials belong to the former ring position and must be rebuilt before the next use.
    ready_ = false;
}

TQVX_CustomEpoch* TQVX_EpochInterpolator::CopyOf(const TQVX_Epoch& e) {
    output_->Assign(&e);
    ready_ = false;  // the output no longer holds the interpolation layout
    return output_.get();
}

// Returns the shared output epoch, which the next call overwrites, or null if there is none for t.
// Null with EndOfData set means that later times will fail too; without it, a later time may still
// succeed.
TQVX_CustomEpoch* TQVX_EpochInterpolator::EpochAt(gnss::models::GpsTime t) {
    // Without both middle epochs there is no interval to interpolate in, so the data counts as
    // ended at once.
    if (!Has(h_ - 1) || !Has(h_)) {
        endOfData_ = beforeWindow_ = true;
        return nullptr;
    }
    endOfData_ = beforeWindow_ = false;
    if (t < Ring(h_ - 1).GPSTime) {
        beforeWindow_ = true;
        return nullptr;
    }
    for (;;) {
        const TQVX_Epoch& left = Ring(h_ - 1);
        const TQVX_Epoch& right = Ring(h_);
        // Moves on while t is at or past the right middle epoch. With epochs at 0, 30, 60 and so
        // on, t = 120 advances until 120 is the left one, and is then copied.
        if (t >= right.GPSTime && !endOfData_) {
            Advance();
            continue;
        }
        // Reached only when the data has ended, since otherwise the loop above would have made
        // this epoch the left one.
        if (t == right.GPSTime) return CopyOf(right);
        if (t == left.GPSTime) return CopyOf(left);
        if (t > right.GPSTime) return nullptr;
        // Between Left and Right: the polynomial needs every ring epoch.
        if (loaded_ < n_) return nullptr;
        if (!ready_) BuildCoefficients();
        return Interpolate(t);
    }
}

// Builds one polynomial per satellite and item through all ring epochs, and lays out output_ with
// the satellites that can be interpolated. Interpolate relies on both.
void TQVX_EpochInterpolator::BuildCoefficients() {
    // Satellites that left the window must not keep polynomials of an earlier one.
    for (auto& s : lagrange_)
        for (auto& l : s) l.reset();
    common_.set();
    gnss::models::ObsSet items = 0;
    for (int k = 0; k < n_; ++k) {
        // A satellite must be seen in all ring epochs to take part, while an item counts if any
        // epoch has it; gaps in single items are sorted out later.
        common_ &= Ring(k).SeenSatellites();
        items |= Ring(k).EpochItemSet();
    }
    const TQVX_Epoch& oldest = Ring(0);
    // Takes over the epoch's general fields; the slots are then cleared and refilled with just the
    // common satellites.
    output_->Assign(&oldest);
    output_->ClearSlots();
    output_->ClearSatIndex();
    TQVX_Epoch& source = Ring(0);
    for (int i = 0; i < source.SlotCount(); ++i) {
        const ObsSlotRecord& s = source.Slot(i);
        if (!common_.test(static_cast<size_t>(s.Sat))) continue;
        const int j = output_->AddSlot(static_cast<gnss::models::SatNumber>(s.Sat));
        output_->Slot(j) = s;
    }
    output_->SetEpochFlags(items);
    std::vector<double> x(static_cast<size_t>(n_)), y(static_cast<size_t>(n_));
    // Seconds since the oldest ring epoch, which keeps the numbers small: at 30 s spacing and n_ =
    // 8 they run from 0 to 210. Interpolate must measure its time from the same origin.
    for (int k = 0; k < n_; ++k)
        x[static_cast<size_t>(k)] = static_cast<double>(Ring(k).GPSTime - oldest.GPSTime) / gnss::models::kTicksPerSecond;
    for (int item = 1; item <= 18; ++item) {
        if (!((items >> item) & 1u)) continue;
        for (int i = 0; i < output_->SlotCount(); ++i) {
            const int sat = output_->Slot(i).Sat;
            for (int k = 0; k < n_; ++k) {
                TQVX_Epoch& e = Ring(k);
                const int slot = e.SlotOfSat(static_cast<gnss::models::SatNumber>(sat));
                const ObsSlotRecord* r = slot >= 0 ? &e.Slot(slot) : nullptr;
                // A missing value enters as NAN; Interpolate drops an item whose result is NAN.
                y[static_cast<size_t>(k)] = r && ((r->Present >> item) & 1u) ? r->Items[item - 1].value : NAN;
            }
            lagrange_[static_cast<size_t>(sat)][static_cast<size_t>(item - 1)] =
                std::make_unique<TLagrange>(x.data(), y.data(), static_cast<size_t>(n_));
        }
    }
    ready_ = true;
}

TQVX_CustomEpoch* TQVX_EpochInterpolator::Interpolate(gnss::models::GpsTime t) {
    TQVX_Epoch& left = Ring(h_ - 1);
    TQVX_Epoch& right = Ring(h_);
    const gnss::models::GpsTime oldest = Ring(0).GPSTime;
    TQVX_CustomEpoch& out = *output_;
    out.GPSTime = t;
    // Share of the way from the left to the right middle epoch: with these at 90 and 120 s, t =
    // 100 gives one third. Position, clock offset and signal strengths use it linearly; the
    // observations use the polynomials.
    const double f = static_cast<double>(t - left.GPSTime) / static_cast<double>(right.GPSTime - left.GPSTime);
    auto lerp = [f](double a, double b) { return a + (b - a) * f; };
    out.Solution.X = lerp(left.Solution.X, right.Solution.X);
    out.Solution.Y = lerp(left.Solution.Y, right.Solution.Y);
    out.Solution.Z = lerp(left.Solution.Z, right.Solution.Z);
    out.Solution.TOffset = lerp(left.Solution.TOffset, right.Solution.TOffset);
    const double at = static_cast<double>(t - oldest) / gnss::models::kTicksPerSecond;
    for (int i = 0; i < out.SlotCount(); ++i) {
        ObsSlotRecord& s = out.Slot(i);
        const int li = left.SlotOfSat(static_cast<gnss::models::SatNumber>(s.Sat)),
                  ri = right.SlotOfSat(static_cast<gnss::models::SatNumber>(s.Sat));
        // The slot stays in the layout but is marked as holding nothing at this time.
        if (li < 0 || ri < 0) {
            s.Present = 0;
            continue;
        }
        const ObsSlotRecord& l = left.Slot(li);
        const ObsSlotRecord& r = right.Slot(ri);
        // An item must be present on both sides. The mask is formed anew for each time, so an item
        // dropped by an earlier call can come back.
        s.Present = l.Present & r.Present;
        for (int item = 1; item <= 18; ++item) {
            if (!((s.Present >> item) & 1u)) continue;
            const auto& p = lagrange_[static_cast<size_t>(s.Sat)][static_cast<size_t>(item - 1)];
            const double v = p ? p->Value(at) : NAN;
            if (std::isnan(v)) {
                s.Present &= ~(1u << item);
                continue;
            }
            s.Items[item - 1].value = v;
            s.Items[item - 1].lossOfLock = l.Items[item - 1].lossOfLock;
            // Rounded to a whole number: 30 on the left and 42 on the right give 34 a third of the
            // way along.
            s.Items[item - 1].quality = static_cast<uint8_t>(
                std::nearbyint(l.Items[item - 1].quality + (r.Items[item - 1].quality - l.Items[item - 1].quality) * f));
            // Done at the item of kind 1, so once per band. Both sides need a finite strength, or
            // the fine value is not set.
            if (gnss::models::ItemKind(item) == 1) {
                const int band = gnss::models::ItemBand(item);
                const double a = BandStrength(l, band), b = BandStrength(r, band);
                if (std::isfinite(a) && std::isfinite(b)) SetFineStrength(s, band, a + (b - a) * f);
            }
        }
    }
    return &out;
}

// Returns the id of the new recordset, or 0 if the interval is too small or anything failed; a
// failure is reported through HandleApplicationException and not thrown. Intervals are in seconds.
int32_t InterpolateRecordset(TXNV_Database* db, TXNV_Database* param, int32_t recID, int window, double sourceInterval,
                             double newInterval, gnss::models::GpsTime firstTime, gnss::models::GpsTime lastTime,
                             progress::Report progress) {
    if (newInterval <= 0.001) return 0;
    db->BeginTrans();
    try {
        if (db->OpenRecordsetBound("SELECT RecID FROM Recordset WHERE RecID = ?", {recID})->Eof())
            throw ExceptionQVX::CreateFmt("Recordset %d not found", recID);
        TQVX_Recordset r(db, param);
        r.LoadByID(recID);
        // Noted before r is pointed to the copied header, because the phase offsets and signal
        // codes are read from the source file.
        const int32_t sourceFileID = r.FileID;
        r.FileHeader->Save(-1, true);
        const int32_t fileID = r.FileHeader->FileID;
        // the interpolated phases keep the source's whole-cycle offsets
        CopyPhaseOffsets(*db, sourceFileID, fileID);
        SaveSignalCodes(*db, fileID, LoadSignalCodes(*db, sourceFileID));
        const std::string sourceName = r.Name;
        r.TimeInterval = std::llround(newInterval * gnss::models::kTicksPerSecond);
        // With an id of -1, Write stores a new recordset and not the source's row; the id it was
        // given is read back below.
        r.ID = -1;
        r.FileID = fileID;
        r.GPSTimeBeg = firstTime;
        r.Write();
        const int32_t newRec = r.ID;

        TQVX_Epoch writer(db, param, true);
        writer.Init();
        writer.RecID = newRec;
        writer.FileID = fileID;
        writer.PrepareForWrite();
        // The polynomials need epochs beyond both ends of the range: a window of 7 at 30 s widens
        // the query by 210 s on each side, where three epochs beyond the middle pair are needed.
        const gnss::models::GpsTime margin = std::llround(window * sourceInterval * gnss::models::kTicksPerSecond);
        // The rows must come in time order, with an epoch's satellites together, since the ring
        // reads them as consecutive epochs.
        auto query = db->OpenRecordsetBound(
            "SELECT e.*, s.* FROM Epochs As e INNER JOIN SatHeader As s ON e.EpochID = s.EpochID WHERE (((e.RecID)=?) "
            "AND (e.GPSTime BETWEEN ? AND ?)) ORDER BY e.GPSTime,e.EpochID,s.SatNum;",
            {recID, dao::Currency{firstTime - margin}, dao::Currency{lastTime + margin}});
        TQVX_EpochInterpolator interpolator(window, db, param, query.get());
        interpolator.OnProgress = std::move(progress);
        writer.ShareEphemerides(interpolator.Output().Ephemerides());
        const gnss::models::GpsTime step = std::llround(newInterval * gnss::models::kTicksPerSecond);
        for (gnss::models::GpsTime t = firstTime;; t += step) {
            TQVX_CustomEpoch* e = interpolator.EpochAt(t);
            if (e) {
                writer.Assign(e);
                // Set again after each Assign, so that the epoch is saved under the new recordset
                // and not under the source's ids.
                writer.RecID = newRec;
                writer.FileID = fileID;
                writer.Save();
            } else if (interpolator.EndOfData()) {
                // The time t could not be served, so the recordset ends one step earlier. The name
                // needs the new id, hence this second Write: "Base" with id 57 becomes "Base_57".
                r.GPSTimeEnd = t - step;
                r.Name = FormatText("%s_%d", sourceName, newRec);
                r.Write();
                break;
            }
        }
        // Ends the writing before the commit, so that whatever it still stores belongs to the
        // transaction.
        writer.EndWrite();
        db->CommitTrans();
        return newRec;
    } catch (const std::exception&) {
        // A failing rollback is swallowed so that the error that led here is the one reported;
        // after the inner handler it is again the current exception.
        try {
            db->Rollback();
        } catch (const std::exception&) {
        }
        HandleApplicationException(std::current_exception());
        return 0;
    }
}

}  // namespace qvx
