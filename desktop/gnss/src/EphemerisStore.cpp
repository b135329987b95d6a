/*
 * Loads a time window of satellite ephemerides, per-satellite corrections and time system
 * parameters from two databases, and serves them by satellite or system number. Load resets the
 * set for the window, appends the rows in time order and then indexes them. EphemOf turns the
 * pointer lookup of EphemDataOf into a reference to one shared object, or an exception when the
 * satellite has no data.
 */
#include "gnss/EphemerisStore.h"

#include <algorithm>
#include <cstdlib>

namespace qvx {

namespace {
constexpr gnss::models::GpsTime kMargin = 7200 * gnss::models::kTicksPerSecond;
}  // namespace

TQVX_EphemArrayRT::TQVX_EphemArrayRT(TXNV_Database* database, TXNV_Database* paramDatabase)
    : TQVX_DatabasedObject(database, paramDatabase), ephem_(std::make_unique<TQVX_Ephem>(database, paramDatabase)) {}

// The result refers to the single ephem_ object, so the next call overwrites what an earlier
// reference shows; copy the data to keep two satellites side by side. LastMissing is set before
// the throw so that a handler can tell which satellite failed.
TQVX_Ephem& TQVX_EphemArrayRT::EphemOf(gnss::models::SatNumber sat) {
    const gnss::models::EphemData* e = EphemDataOf(sat);
    if (!e || e->Svprn != sat) {
        LastMissing = sat;
        throw EEphemNotFound::CreateFmt("Ephemeris not found for sv %s", gnss::models::SatNumberToText(sat));
    }
    ephem_->Data = *e;
    return *ephem_;
}

bool TQVX_EphemArray::Load(gnss::models::GpsTime start, gnss::models::GpsTime end) {
    set_.Reset(start, end);
    // Satellite corrections; a parameter database without these tables
    // simply contributes none.
    for (auto& c : corrections_) c = {0, 0};
    // Corrections are chosen by validity at one instant, 15 days (1296000 s) after the window
    // start, not at the start itself.
    const gnss::models::GpsTime at = start + 1296000 * gnss::models::kTicksPerSecond;
    if (ParamDatabase) {
        try {
            auto rs = ParamDatabase->OpenRecordsetBound("SELECT * FROM SatPhCentre WHERE vfrom <= ? AND vuntil >= ?",
                                                        {dao::Currency{at}, dao::Currency{at}});
            for (; !rs->Eof(); rs->MoveNext()) corrections_[static_cast<uint8_t>(rs->GetInteger("sv"))][0] = rs->GetDouble("Z");
        } catch (const std::exception&) {
        }
        try {
            auto rs = ParamDatabase->OpenRecordsetBound("SELECT * FROM SatP1C1Bias WHERE vfrom <= ? AND vuntil >= ?",
                                                        {dao::Currency{at}, dao::Currency{at}});
            for (; !rs->Eof(); rs->MoveNext())
                corrections_[static_cast<uint8_t>(rs->GetInteger("sv"))][1] = rs->GetDouble("offset");
        } catch (const std::exception&) {
        }
    }
    // Time parameters against UTC: the nearest row within 1000000 s.
    const gnss::models::GpsTime reach = 1000000 * gnss::models::kTicksPerSecond;
    for (int i = 1; i <= 8; ++i) {
        timeParams_[i] = TimeParamsData{};
        auto rs = Database->OpenRecordsetBound(
            "SELECT TimeParams.* FROM TimeParams WHERE GPSTime > ? AND GPSTime < ? AND Sys1 = ? AND Sys2 = 9 "
            "ORDER BY GPSTime",
            {dao::Currency{start - reach}, dao::Currency{start + reach}, i});
        gnss::models::GpsTime best = reach;
        for (; !rs->Eof(); rs->MoveNext()) {
            TimeParamsData d;
            ReadTimeParamsRow(*rs, d);
            // The strict comparison keeps the earlier row on a tie: with rows 500 s before and 500
            // s after start, the first sets best to 500 s and the second does not beat it.
            if (std::llabs(d.Time - start) < best) {
                best = std::llabs(d.Time - start);
                timeParams_[i] = d;
            }
        }
    }
    // The query follows the window the set settled on, not the end passed in, widened by two hours
    // at both sides.
    end = set_.WindowEnd();
    TQVX_Ephem reader(Database, ParamDatabase);
    reader.SetRecordset(Database->OpenRecordsetBound("SELECT Navigations.* FROM Navigations WHERE GPSTime >= ? AND GPSTime <= ? "
                                                     "ORDER BY Navigations.GPSTime, Navigations.Svprn",
                                                     {dao::Currency{start - kMargin}, dao::Currency{end + kMargin}}),
                        true);
    while (!reader.Read()) set_.Append(reader.Data);
    set_.Index();
    return true;
}

void TQVX_EphemArray::Assign(const TQVX_EphemArrayRT& other) {
    // Another kind of store leaves this one unchanged.
    const auto* o = dynamic_cast<const TQVX_EphemArray*>(&other);
    if (!o) return;
    set_ = o->set_;
    corrections_ = o->corrections_;
    timeParams_ = o->timeParams_;
}

void TQVX_EphemArray::TimeParamsOf(int system, TimeParamsData& out) const {
    out = system >= 1 && system <= 8 ? timeParams_[system] : TimeParamsData{};
}

}  // namespace qvx
