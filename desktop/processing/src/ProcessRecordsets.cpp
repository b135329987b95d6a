// What a file's epochs become after import: record sets (continuous spans
// of one sampling interval), their unique names, static or kinematic, the
// sites of static ones, stops from occupations, and the vectors of record
// sets that observed at the same time. Times are 0.1 ms ticks throughout.
#include "processing/ProcessManager.h"
#include "utils/Text.h"

#include "ProcessSql.h"

#include "core/Exceptions.h"
#include "core/GeoRoutines.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "processing/ProcessObjects.h"
#include "project/Occupation.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qvx {

using processsql::QueryInt;

namespace {

gnss::models::GpsTime Abs(gnss::models::GpsTime t) { return t < 0 ? -t : t; }

}  // namespace

// Cuts one file's epochs into record sets by walking the spacings between neighbouring times. A
// segment ends at a spacing that is too long or clearly shorter than the interval in force, and
// CreateRecordset stores it. A file that yields no record set loses its data at the end.
void TQVX_ProcessManager::SplitEpochsIntoRecordsets(int32_t fileId, bool stopAndGo, uint8_t keepFlag) {
    std::vector<gnss::models::GpsTime> times;
    std::string name;
    {
        // The order by time matters: the spacings below are differences of neighbouring rows. The
        // left join keeps the epochs of a file that has no RinexFiles row.
        auto rs = project_->OpenRecordsetBound(
            "SELECT E.GPSTime, F.MarkerName, F.FileName FROM [Epochs] E LEFT JOIN [RinexFiles] F ON E.FileID = F.FileID "
            "WHERE E.FileID = ? ORDER BY E.GPSTime",
            {fileId});
        if (!rs->Eof()) {
            // a file without a marker name gives the station of its file name
            name = text::Trim(rs->GetString("MarkerName"));
            if (name == "-Unknown-" || name.empty()) name = StationNameFromFileName(rs->GetString("FileName"));
        }
        for (; !rs->Eof(); rs->MoveNext()) times.push_back(rs->GetInt64("GPSTime"));
    }
    // Without project properties both limits are 0: a spacing beyond the interval and its jitter
    // is then a gap, and no segment is too small.
    const int32_t maxGap = properties_ ? properties_->MaxEpochGap : 0;
    const int32_t minSize = properties_ ? properties_->MinRecordsetSize : 0;
    gnss::models::GpsTime segStart = 0, prevTime = 0, interval = 0, diff = 0, prevDiff = 0;
    // n counts spacings, not epochs: ten evenly spaced epochs in one segment give n = 9, which is
    // what minSize is compared with.
    int n = 0, made = 0;
    size_t i = 0;
    // current: the index of the epoch in hand, or none at the end
    auto close = [&](bool current) {
        if (n >= minSize) {
            ++made;
            RQVX_Recordset d;
            d.FileID = fileId;
            d.Name = name;
            // prevTime is still the epoch before the one in hand, so the span ends at the last
            // epoch ahead of the break.
            d.GPSTimeBeg = segStart;
            d.GPSTimeEnd = prevTime;
            d.TimeInterval = interval;
            // For a file that is not stop-and-go the 0 is provisional; CreateRecordset settles
            // static or kinematic once the epochs are attached.
            d.RecType = stopAndGo ? 2 : 0;
            d.KeepFlag = keepFlag;
            (void)CreateRecordset(d, false);
            if (Abs(diff) < Abs(interval)) interval = Abs(diff);
        }
        // With n = 0 the start has to stay. After a gap of 60 s the interval is 60 s, so the next
        // 1 s spacing looks like faster sampling and closes again; moving the start then would
        // lose the first epoch after the gap.
        if (current && n > 0) segStart = times[i];
        n = 0;
    };
    if (times.size() >= 2) {
        // Finds the first positive spacing as the starting interval and passes over epochs that
        // repeat a time. It leaves i at the second epoch of that pair, so the loop below counts
        // this spacing too.
        do {
            prevTime = segStart = times[i];
            ++i;
            interval = i < times.size() ? times[i] - prevTime : 0;
        } while (interval <= 0 && i < times.size());
        prevDiff = interval;
        // Epochs kept at the receiver's measured times (no navigation or
        // Doppler moved them onto the grid) lie milliseconds off it: a spacing
        // within 10 ms (a tenth of the interval at high rates) of the interval
        // is the interval, neither a gap nor faster sampling.
        const auto jitter = [&interval] {
            // The interval is captured by reference, so the tolerance follows each change of it.
            // At 1 s (10000 ticks) it is 100 ticks; at 0.05 s (500 ticks) it is 50.
            return std::min<gnss::models::GpsTime>(gnss::models::kTicksPerSecond / 100, Abs(interval) / 10);
        };
        for (; i < times.size(); ++i) {
            diff = times[i] - prevTime;
            // A spacing between one and two intervals becomes the new interval once it occurs
            // twice running. With 10000 in force, spacings of 15000 and 15000 raise it to 15000 at
            // the second one, before the gap test sees it.
            if (Abs(diff) > Abs(interval) && Abs(diff) < 2 * Abs(interval) && diff == prevDiff) interval = Abs(diff);
            prevDiff = diff;
            if (Abs(Abs(diff) - Abs(interval)) <= jitter() && diff != 0) {
                ++n;
            } else if (Abs(diff) > Abs(interval)) {
                // Gaps up to maxGap intervals stay inside the segment. With 1 s sampling and a
                // limit of 5, a spacing of 5 s counts on and one of 6 s closes.
                if (Abs(interval) > 0 && Abs(diff) > maxGap * Abs(interval)) {
                    close(true);
                    // The gap itself stands in as interval until the next spacing, normally
                    // shorter, replaces it in the branch below.
                    if (diff != 0) interval = Abs(diff);
                } else {
                    ++n;
                }
            } else if (Abs(diff) > 0 && Abs(diff) < Abs(interval)) {
                // Sampling became faster: the old segment ends at the previous epoch and the new
                // interval applies from here.
                close(true);
                interval = diff;
            } else {
                // A repeated time (spacing 0) lands here and neither breaks the segment nor
                // changes the interval.
                ++n;
            }
            prevTime = times[i];
        }
    }
    // The -1 marks that the loop stored nothing. If the last close stores a segment it raises this
    // to 0, so -1 survives just when the whole file gave no record set, which includes files of
    // fewer than two epochs.
    if (made == 0) made = -1;
    if (times.size() >= 2) close(false);
    if (made == -1) DeleteFileData({fileId});
}

// Stores a record set under a unique name and returns it to the caller. With noEpochUpdate the row
// is written without touching the epochs, and its type stays 0 or 2; otherwise epochs are
// attached, bad ones disabled, and the mean position and type worked out.
std::unique_ptr<TQVX_Recordset> TQVX_ProcessManager::CreateRecordset(const RQVX_Recordset& d, bool noEpochUpdate) {
    // Names are bound; numbered names are matched here rather than by a
    // LIKE pattern, so that any character of a marker name is taken as it is.
    std::string name = d.Name;
    {
        // The second record set of a name renames the first: BASE becomes BASE_01 and the new one
        // gets BASE_02. This must precede the search for numbered names, which has to find the _01
        // just given.
        auto plain = project_->OpenRecordsetBound("SELECT * FROM [Recordset] WHERE Name = ?", {name});
        if (!plain->Eof()) {
            const int32_t id = plain->GetInteger("RecID");
            plain.reset();
            project_->ExecuteBound("UPDATE [Recordset] SET Name = ? WHERE RecID = ?", {name + "_01", id});
        }
        // An underscore and two digits make the three extra characters.
        auto numbered = project_->OpenRecordsetBound("SELECT Name FROM [Recordset] WHERE Len (Name) = ?",
                                                     {static_cast<int>(name.size() + 3)});
        std::vector<bool> taken(100, false);
        bool any = false;
        // Both sides are compared in upper case, so base_01 also occupies number 1 of BASE.
        const std::string prefix = text::ToUpperAscii(name + "_");
        for (; !numbered->Eof(); numbered->MoveNext()) {
            const std::string other = text::ToUpperAscii(numbered->GetString("Name"));
            if (other.compare(0, prefix.size(), prefix) != 0) continue;
            const char a = other[prefix.size()], b = other[prefix.size() + 1];
            if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b))) continue;
            taken[static_cast<size_t>((a - '0') * 10 + (b - '0'))] = true;
            any = true;
        }
        // The lowest free number is used, so holes are filled: with _01 and _03 present the new
        // name ends in _02. If no numbered name exists the name stays as it came.
        if (any) {
            int k = 1;
            while (k < 99 && taken[static_cast<size_t>(k)]) ++k;
            char suffix[16];  // room for any int, though k stays below 100
            std::snprintf(suffix, sizeof suffix, "_%02d", k);
            name += suffix;
        }
    }
    auto r = std::make_unique<TQVX_Recordset>(project_, param_);
    r->FileID = d.FileID;
    r->FileHeader->LoadByFileID(d.FileID);
    r->Antenna->Assign(r->FileHeader->Antenna.get());
    r->Name = name;
    r->GPSTimeBeg = d.GPSTimeBeg;
    r->GPSTimeEnd = d.GPSTimeEnd;
    r->TimeInterval = d.TimeInterval;
    r->RecType = d.RecType == 2 ? 2 : 0;
    if (!noEpochUpdate) {
        // Written before the epochs are touched, because the updates below bind the ID of this
        // row.
        r->Write();
        // The limit applies to RMS times PDOP. With a MaxRMS of 10 it is 30: an epoch with RMS 4
        // and PDOP 8 gives 32 and is disabled.
        const double maxRms = 3 * (properties_ ? properties_->MaxRMS : ProjectMaxRMS());
        // The span is bound in ticks: epochs at any fraction of a second fall inside it.
        const char* assign = "UPDATE [Epochs] SET RecID = ?\rWHERE FileID = ? AND GPSTime >= ? AND GPSTime <= ?";
        // A failed update is shown to the user with its SQL, and the work goes on with the epochs
        // as they are.
        try {
            project_->ExecuteBound(assign, {r->ID, d.FileID, dao::Currency{d.GPSTimeBeg}, dao::Currency{d.GPSTimeEnd}});
        } catch (const std::exception& e) {
            host_->ShowError(std::string(e.what()) + "\n" + assign);
        }
        // Selects by RecID, so it has to follow the assignment above. Disabled epochs keep their
        // RecID and still count in the satellite minimum below.
        const char* disable =
            "UPDATE [Epochs] SET Enabled = FALSE WHERE RecID = ? AND (RMS < 0.001 OR RMS * PDOP > ? OR X = 0 OR X IS NULL)";
        try {
            project_->ExecuteBound(disable, {r->ID, maxRms});
        } catch (const std::exception& e) {
            host_->ShowError(std::string(e.what()) + "\n" + disable);
        }
        r->MinNumSat = QueryInt(*project_, "SELECT Min (NumSat) AS MinNumSat FROM [Epochs] WHERE RecID = ?", {r->ID});
        r->ComputeMeanPosition();
        // Stop-and-go is taken over from the caller. The static test reads the epochs by RecID, so
        // it works only after they have been assigned.
        r->RecType = d.RecType == 2 ? 2 : (IsStaticRecordset(*r) ? 0 : 1);
    }
    // With epochs attached this is the second write, which stores the satellite minimum, mean
    // position and type found since the first.
    r->Write();
    if (log_)
        log_->AddLine(WideFormatEsc(LocalTimeText(NowLocalDateTime()) + ": " + GetStr(297) + ": %s (" + GetStr(221) + ": %d)",
                                    r->Name, r->EpochCount()));
    return r;
}

// Follows a running weighted mean through the epochs in time order and answers kinematic at the
// first one too far from it. With no usable epoch it returns true, so such a record set counts as
// static.
bool TQVX_ProcessManager::IsStaticRecordset(const TQVX_Recordset& recordset) {
    const double maxRms = properties_ ? properties_->MaxRMS : ProjectMaxRMS();
    auto rs = project_->OpenRecordsetBound(
        "SELECT X, Y, Z, RMS, PDOP, NumSat FROM [Epochs] WHERE RecID = ? AND X IS NOT NULL AND X <> 0 AND RMS > 0.001 "
        "AND RMS * PDOP < ? ORDER BY GPSTime",
        {recordset.ID, 3 * maxRms});
    double mean[3] = {0, 0, 0}, weights = 0;
    bool first = true;
    for (; !rs->Eof(); rs->MoveNext()) {
        double r = rs->GetDouble("RMS");
        // The floor keeps an optimistic RMS from making the test too strict. Fewer than five
        // satellites set the value to 5 whatever the RMS was.
        if (r < 2.5) r = 2.5;
        if (rs->GetInteger("NumSat") < 5) r = 5.0;
        double w = rs->GetDouble("PDOP") * r;
        // A missing or zero product would spoil the division below, so a large uncertainty stands
        // in for it.
        if (std::isnan(w) || w == 0) w = 40.0;
        const double p[3] = {rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
        // The first epoch has no mean to be measured against and is tested with a fixed distance
        // of 5.
        const double d = first ? 5.0
                               : std::sqrt((p[0] - mean[0]) * (p[0] - mean[0]) + (p[1] - mean[1]) * (p[1] - mean[1]) +
                                           (p[2] - mean[2]) * (p[2] - mean[2]));
        // The tolerance grows with the epoch's uncertainty: RMS 1 is raised to 2.5, PDOP 2 makes w
        // = 5, and with a MaxRMS of 10 the epoch may lie 50 from the mean.
        if (w * maxRms < d) return false;
        const double m = 1 / w;
        // Weights are 1 / w. After a first epoch with w = 5 (weight 0.2), one with w = 10 (0.1)
        // moves the mean a third of the way towards itself.
        for (int k = 0; k < 3; ++k) mean[k] = (mean[k] * weights + p[k] * m) / (weights + m);
        weights += m;
        first = false;
    }
    return true;
}

// Gives each static record set that has no site yet either a nearby existing site or a new one.
// New sites join Sites() at once, so later candidates of the same run can reuse them. A fileId of
// 0 or less takes in all files.
void TQVX_ProcessManager::AssignSites(int32_t fileId, const TQVX_Site* templateSite, double maxDistance) {
    const bool toHeader = properties_ && properties_->SnapToRinexHeader;
    if (toHeader) maxDistance = 0.001;
    std::string sql = "SELECT * FROM [Recordset] WHERE RecType = 0 AND SiteID = 0 AND RMS > 0";
    std::vector<dao::Variant> params;
    if (fileId > 0) {
        sql += " AND FileID = ?";
        params.emplace_back(fileId);
    }
    // The candidates are read completely and the query closed before the loop below updates the
    // same table.
    std::vector<std::unique_ptr<TQVX_Recordset>> candidates;
    {
        auto rs = project_->OpenRecordsetBound(sql, std::span<const dao::Variant>(params));
        // No MoveNext here: the loop relies on ReadFields to advance the rows.
        while (!rs->Eof()) {
            auto r = std::make_unique<TQVX_Recordset>(project_, param_);
            r->ReadFields(*rs);
            candidates.push_back(std::move(r));
        }
    }
    const double maxSiteRms = properties_ ? properties_->MaxSiteRMS : 0;
    for (const auto& r : candidates) {
        // A reference station's stream states where its antenna is (RTCM 3
        // 1005/1006, CMR's reference position): its site is the mark below
        // that (the record set's antenna offsets off), not the mean of the
        // epochs' own code positions, which lie metres off where the stream
        // brings no broadcast ionosphere.
        const TQVX_FileHeader* h = r->FileHeader.get();
        // The length test asks for a position near the Earth's surface (radius about 6.4e6 m), so
        // a header left at zeros does not count as stated.
        const bool stated =
            h && (h->OrigFileTyp == 6 || h->OrigFileTyp == 7) && std::hypot(h->ApproxX, h->ApproxY, h->ApproxZ) > 6.0e6;
        Vec3 mark{r->X, r->Y, r->Z};
        if (stated) {
            const AntennaOffsets o = r->Antenna->GetOffsets();
            // The offsets are turned into the Earth-fixed axes at the stated position and then
            // subtracted: an antenna 1.5 m up puts the mark 1.5 m lower.
            const Vec3 d = NEUToXYZ({o.North, o.East, o.Up}, {h->ApproxX, h->ApproxY, h->ApproxZ});
            mark = {h->ApproxX - d[0], h->ApproxY - d[1], h->ApproxZ - d[2]};
        }
        const Vec3 at = mark;
        TQVX_Site* nearest = nullptr;
        double best = 1.7e308;
        for (int i = 0; i < Sites().Count(); ++i) {
            auto* s = static_cast<TQVX_Site*>(Sites().Items(i));
            // Horizontal distance only, so a difference in height does not keep a site from being
            // reused.
            const double d = HorizontalDistanceXYZ(at, {s->GetX(), s->GetY(), s->GetZ()});
            if (d < best) best = d, nearest = s;
        }
        bool reuse = nearest && best <= maxDistance;
        if (reuse) {
            auto others = project_->OpenRecordsetBound(
                "SELECT GPSTimeBeg, GPSTimeEnd FROM [Recordset] WHERE SiteID = ? AND RecType = 0 AND RecID <> ?",
                {nearest->ID, r->ID});
            for (; reuse && !others->Eof(); others->MoveNext()) {
                const gnss::models::GpsTime b = others->GetInt64("GPSTimeBeg"), e = others->GetInt64("GPSTimeEnd");
                // Two static record sets that overlap in time cannot share a mark, so the site is
                // refused. Spans that merely touch, such as 0 to 100 and 100 to 200, may share it.
                if (std::min(e, r->GPSTimeEnd) > std::max(b, r->GPSTimeBeg)) reuse = false;
            }
        }
        TQVX_Site* site = nearest;
        if (!reuse) {
            auto s = std::make_unique<TQVX_Site>(project_);
            s->SiteName = r->Name;
            if (templateSite) {
                s->Comment = templateSite->Comment;
                s->VertexID = templateSite->VertexID;
                s->GUID = templateSite->GUID;
            }
            if (toHeader) {
                s->X = r->FileHeader->ApproxX, s->Y = r->FileHeader->ApproxY, s->Z = r->FileHeader->ApproxZ;
                s->SnapType = 5;
            } else if (stated) {
                s->X = mark[0], s->Y = mark[1], s->Z = mark[2];
                s->SnapType = 5;
            } else {
                s->X = r->X, s->Y = r->Y, s->Z = r->Z;
            }
            // Without properties this limit is 0, no distance is below it, and the site is not
            // tied to a reference point.
            double nearestPoint = 3 * maxSiteRms;
            for (int i = 0; i < ReferencePoints().Count(); ++i) {
                auto* p = static_cast<TQVX_Fiducial*>(ReferencePoints().Items(i));
                const double d = DistanceXYZ({s->X, s->Y, s->Z}, {p->X, p->Y, p->Z});
                if (d >= nearestPoint) continue;
                nearestPoint = d;
                s->X = p->X, s->Y = p->Y, s->Z = p->Z;
                s->SnapType = 1;
                s->SnapID = p->ID;
                s->FiducialName = p->Name;
                s->FiducialGroupName = p->GroupName;
                s->FiducialCoordSysID = p->CoordSysID;
                s->FiducialDatumID = p->DatumID;
                s->FiducialSX = p->SX, s->FiducialSY = p->SY, s->FiducialSZ = p->SZ;
            }
            // Inserted before use, since the record set row below stores the site's ID; the plain
            // pointer is taken before ownership passes to Sites().
            s->InsertNew();
            site = s.get();
            Sites().AddFeature(std::move(s));
        }
        project_->ExecuteBound("UPDATE [Recordset] SET SiteID = ? WHERE RecID = ?", {site->ID, r->ID});
        // Follows the SiteID update so that this record set is already linked to the site. A new
        // site keeps the position set above.
        if (reuse) site->UpdatePosition();
    }
}

// Turns the static occupations that overlap the record set's span into stops. An occupation that
// only touches an end of the span is left out.
void TQVX_ProcessManager::MakeStopsFromOccupations(int32_t fileId, int32_t recId, const std::string&,
                                                   gnss::models::GpsTime recordsetBegin, gnss::models::GpsTime recordsetEnd) {
    std::vector<TOccupationRecord> occupations;
    {
        TQVX_Occupation reader(project_, param_);
        reader.SetRecordset(
            project_->OpenRecordsetBound("SELECT * FROM [Occupations] WHERE FileID = ? AND BegTime < ? AND EndTime > ? ORDER BY "
                                         "BegTime DESC",
                                         {fileId, dao::Currency{recordsetEnd}, dao::Currency{recordsetBegin}}),
            true);
        while (!reader.Read()) occupations.push_back(reader.Current);
    }
    TGUID carried;
    // The rows run from latest to earliest, so a vertex occupation takes the GUID of the nearest
    // later one flagged ofGUID, or its own if it has both flags. Reversing the sort order would
    // hand it on the other way. Moving occupations take part too, although they make no stop.
    for (TOccupationRecord& o : occupations) {
        if (o.Flags & ofGUID) carried = o.GUID;
        if (o.Flags & ofVertex) o.GUID = carried;
    }
    auto table = project_->OpenRecordset("SELECT TOP 1 * FROM [Stops]");
    for (const TOccupationRecord& o : occupations)
        if (o.Static) (void)CreateStop(recId, o, false, table.get());
}

// Returns the stop just when returnOnly is set, unsaved and even without a position. Otherwise it
// saves the stop and returns null, so null is no sign of failure.
std::unique_ptr<TQVX_Stop> TQVX_ProcessManager::CreateStop(int32_t recId, const TOccupationRecord& o, bool returnOnly,
                                                           TXNV_Recordset* stopsTable) {
    auto stop = std::make_unique<TQVX_Stop>(project_, param_);
    stop->StopRecID = recId;
    stop->StopName = o.Name;
    stop->Comment = o.Comment;
    stop->GPSTimeBeg = o.BegTime;
    stop->GPSTimeEnd = o.EndTime;
    stop->GUID = o.GUID;
    stop->VertexID = o.VertexID;
    stop->Antenna->SerialNumber = o.Antenna.SerialNumber;
    stop->Antenna->SetAntennaType(o.Antenna.AntennaType);
    stop->Antenna->Height = o.Antenna.Height;
    stop->Antenna->Slant = o.Antenna.Slant;
    stop->Antenna->ToARP = o.Antenna.ToARP;
    stop->Antenna->DeltaH = o.Antenna.DeltaH;
    stop->Antenna->DeltaE = o.Antenna.DeltaE;
    stop->Antenna->DeltaN = o.Antenna.DeltaN;
    // Comes after the record set, times and antenna are filled in, so the position is worked out
    // with them in place.
    stop->UpdatePosition();
    if (returnOnly) return stop;
    // All three coordinates at zero mean no position was found, and such a stop is not stored.
    if (std::fabs(stop->X) > 1e-18 || std::fabs(stop->Y) > 1e-18 || std::fabs(stop->Z) > 1e-18) {
        if (stopsTable)
            stop->Insert(*stopsTable);
        else
            stop->InsertNew();
    }
    return nullptr;
}

namespace {

// Two record sets that overlap in time (R1 the smaller id).
constexpr const char* kOverlap =
    "((R1.GPSTimeBeg <= R2.GPSTimeBeg) AND ((R1.GPSTimeEnd >= R2.GPSTimeEnd) OR (R1.GPSTimeEnd >= R2.GPSTimeBeg)) OR "
    "(R1.GPSTimeBeg > R2.GPSTimeBeg) AND ((R1.GPSTimeEnd <= R2.GPSTimeEnd) OR (R1.GPSTimeBeg < R2.GPSTimeEnd)))";

// A record set without a file header counts as not a rover.
bool IsRover(const TQVX_Recordset& r) { return r.FileHeader && r.FileHeader->Receiver.IsRover; }

}  // namespace

// Rebuilds the vector list from the record sets: pairs with at least one static end, then
// moving-base pairs, then stored OFile vectors. Solutions are loaded once the list is complete.
// The vector on display is remembered by ID, because its object is destroyed here.
void TQVX_ProcessManager::BuildVectors() {
    const int32_t shown = host_->RunTimeVectorID();
    if (shown > 0) host_->EnableRunTime(false);
    if (progress_) progress_->SetCaption(GetStr(392) + "...");
    StepProgress(0);
    Solutions().Clear();
    Vectors().Clear();
    // These lists hold plain pointers to the vectors just cleared, so they must be emptied as
    // well.
    for (int i = 0; i < Recordsets().Count(); ++i) static_cast<TQVX_Recordset*>(Recordsets().Items(i))->Vectors.clear();

    // Both record sets keep a plain pointer while Vectors() owns the object; Rec1 and Rec2 must be
    // set before this is called.
    auto add = [&](std::unique_ptr<TQVX_Vector> v) {
        v->Rec1->Vectors.push_back(v.get());
        v->Rec2->Vectors.push_back(v.get());
        Vectors().AddFeature(std::move(v));
    };
    // An X of 0 stands for a record set without a position. Two receivers marked as rovers are not
    // paired.
    auto usable = [&](TQVX_Recordset* a, TQVX_Recordset* b) {
        return a && b && a->X != 0 && b->X != 0 && !(IsRover(*a) && IsRover(*b));
    };
    auto pairRows = [&](const std::string& sql, std::initializer_list<dao::Variant> params,
                        const std::function<void(TQVX_Recordset*, TQVX_Recordset*)>& each) {
        auto rs = project_->OpenRecordsetBound(sql, params);
        const int total = std::max(1, rs->RecordCount());
        for (int done = 1; !rs->Eof(); rs->MoveNext(), ++done) {
            TQVX_Recordset* r1 = RecordsetByID(rs->GetInteger("RecID_1"));
            TQVX_Recordset* r2 = RecordsetByID(rs->GetInteger("RecID_2"));
            if (usable(r1, r2)) each(r1, r2);
            StepProgress(static_cast<double>(done) / total);
        }
    };
    // turnUnsolved: a stored vector of the pair the other way round takes
    // this direction while it has no solution (a solved one keeps the
    // direction its solutions were computed in)
    auto makeVector = [&](TQVX_Recordset* first, TQVX_Recordset* second, bool turnUnsolved = false) {
        auto v = std::make_unique<TQVX_Vector>(project_);
        v->Rec1 = first;
        v->Rec2 = second;
        v->CommonBeg = std::max(first->GPSTimeBeg, second->GPSTimeBeg);
        v->CommonEnd = std::min(first->GPSTimeEnd, second->GPSTimeEnd);
        if (!v->FindByRecordsets()) {
            v->Rec1 = first;
            v->Rec2 = second;
            v->Write();
        } else if (turnUnsolved && v->Rec1 == second &&
                   QueryInt(*project_, "SELECT Count (*) FROM [Solution] WHERE VectorID = ?", {v->ID}) == 0) {
            v->Rec1 = first;
            v->Rec2 = second;
            v->Write();
        }
        return v;
    };
    const std::string select =
        "SELECT R1.RecID AS RecID_1, R2.RecID AS RecID_2, R1.GPSTimeBeg AS GPSTimeBeg1, R2.GPSTimeBeg AS GPSTimeBeg2, "
        "R1.GPSTimeEnd AS GPSTimeEnd1, R2.GPSTimeEnd AS GPSTimeEnd2";
    // The condition on RecID yields each pair once and in one order. The WHERE clause demands at
    // least one record set of type 0.
    pairRows(select +
                 " FROM [Recordset] R1 INNER JOIN [Recordset] R2 ON (R1.RecID < R2.RecID) AND (R1.SiteID <> "
                 "R2.SiteID) AND (R1.FileID <> R2.FileID) AND(" +
                 kOverlap +
                 ") WHERE NOT (R1.RecType <> ? AND R2.RecType <> ?) AND R1.OFile = FALSE AND R2.OFile = FALSE ORDER BY "
                 "R1.RecID",
             {0, 0}, [&](TQVX_Recordset* r1, TQVX_Recordset* r2) {
                 const bool s1 = r1->RecType == 0, s2 = r2->RecType == 0;
                 // The length limit applies to static pairs, since a moving end has no single
                 // distance.
                 if (s1 && s2 && properties_ &&
                     !properties_->VectorLengthAccepted(DistanceXYZ({r1->X, r1->Y, r1->Z}, {r2->X, r2->Y, r2->Z})))
                     return;
                 // Rec1 is the fixed end. A static record set goes before one that is not; of two
                 // static ones the longer span goes first, r1 on a tie, unless r1 comes from a
                 // stop-and-go file, when r2 does.
                 bool r1First =
                     (s1 && !r1->FileHeader->StopAndGo && r1->GPSTimeEnd - r1->GPSTimeBeg >= r2->GPSTimeEnd - r2->GPSTimeBeg) ||
                     !s2;
                 // of two static record sets, one of a receiver marked rover is the rover end
                 const bool byRover = s1 && s2 && IsRover(*r1) != IsRover(*r2);
                 if (byRover) r1First = IsRover(*r2);
                 add(r1First ? makeVector(r1, r2, byRover) : makeVector(r2, r1, byRover));
             });
    // Both ends are of type 1 here, which the query above excludes, so no pair comes up twice.
    if (properties_ && properties_->MovingBase) {
        pairRows(select +
                     ", R1.IsMovingBase AS IsMovingBase1, R2.IsMovingBase AS IsMovingBase2 FROM [Recordset] R1 "
                     "INNER JOIN [Recordset] R2 ON (R1.RecID < R2.RecID) AND (R1.FileID <> R2.FileID) AND "
                     "(R1.IsMovingBase <> R2.IsMovingBase) AND(" +
                     kOverlap +
                     ") WHERE (R1.RecType = ? AND R2.RecType = ?) AND R1.OFile = FALSE AND R2.OFile = FALSE ORDER BY "
                     "R1.RecID",
                 {1, 1}, [&](TQVX_Recordset* r1, TQVX_Recordset* r2) {
                     const bool r1Longer = r1->GPSTimeEnd - r1->GPSTimeBeg > r2->GPSTimeEnd - r2->GPSTimeBeg;
                     auto v = r1Longer ? makeVector(r2, r1) : makeVector(r1, r2);
                     // The query asks for differing IsMovingBase flags, so exactly one of the two
                     // is the moving base.
                     TQVX_Recordset* moving = r1->IsMovingBase ? r1 : r2;
                     // Whichever direction makeVector returned, the moving base becomes Rec1 and
                     // the row is written again.
                     v->Rec1 = moving;
                     v->Rec2 = moving == r1 ? r2 : r1;
                     v->Write();
                     add(std::move(v));
                 });
    }
    {
        // Record sets marked OFile were left out of both pair queries, so these vectors are taken
        // as stored. One whose fields cannot be read is dropped.
        auto rs = project_->OpenRecordset("SELECT * FROM [Vector] WHERE OFile = TRUE");
        while (!rs->Eof()) {
            auto v = std::make_unique<TQVX_Vector>(project_);
            if (v->ReadFields(*rs)) add(std::move(v));
        }
    }
    Vectors().Sort([](const TQVX_Feature* a, const TQVX_Feature* b) {
        return CompareVectorsByFirstRecordset(static_cast<const TQVX_Vector*>(a), static_cast<const TQVX_Vector*>(b));
    });
    LoadSolutions();
    if (shown > 0) {
        // Looked up again by ID among the rebuilt objects. If the pair no longer gives a vector,
        // the display is closed.
        if (TQVX_Feature* v = Vectors().FindByID(shown)) {
            host_->ShowInRunTime(static_cast<TQVX_Vector*>(v));
            host_->EnableRunTime(true);
        } else {
            host_->CloseRunTime();
        }
    }
}

}  // namespace qvx
