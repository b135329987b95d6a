/*
 * Reads a SINEX file, plain or gzipped, and turns its station coordinates into rows of
 * ReferencePoint under a group named after the file. Reading, unpacking and parsing come first, so
 * a file that is refused leaves the project untouched. The database work then runs under one
 * transaction: stations are checked and inserted one by one, and sites lying close to the newly
 * inserted points are moved onto them. The account gathers counts and notes along the way, and its
 * summary turns them into one line of text.
 */
#include "processing/SinexImport.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "core/Transaction.h"
#include "gnss/TimeScales.h"
#include "gnss/files/FileKind.h"
#include "gnss/files/Gzip.h"
#include "gnss/files/Sinex.h"
#include "processing/ProcessObjects.h"
#include "utils/Text.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace qvx {

namespace {

constexpr size_t kMaxSinexBytes = size_t{256} << 20;

std::string Fmt(const char* format, double v) {
    char t[64];
    std::snprintf(t, sizeof t, format, v);
    return t;
}

// Zero padding keeps the fields at a fixed width: year 2020, day 5, second 30 gives
// "2020:005:00030".
std::string DayText(const gnss::files::SinexEpoch& e) {
    char t[32];
    std::snprintf(t, sizeof t, "%04d:%03d:%05d", e.Year, e.Day, e.Second);
    return t;
}

}  // namespace

std::string SinexImportAccount::Summary() const {
    std::string s = "SINEX, " + std::to_string(Stations) + (Stations == 1 ? " station" : " stations");
    const auto notes = [this](std::string t) {
        for (const std::string& n : Notes) t += "; " + n;
        return t;
    };
    // With nothing added the text ends early, before group size, ties and frame. Three stations
    // that were all found in the project read "SINEX, 3 stations, already imported (group ...):
    // nothing added", and the notes still follow.
    if (Added == 0) return notes(s + (Present ? ", already imported (group " + Group + "): nothing added" : ", nothing added"));
    s += ", " + std::to_string(Added) + " reference " + (Added == 1 ? "point" : "points") + " in group " + Group;
    if (Present) s += " (" + std::to_string(Present) + " present already)";
    if (Tied) s += ", " + std::to_string(Tied) + (Tied == 1 ? " site" : " sites") + " tied to them";
    s += Frame.empty() ? "; the file names no reference frame" : "; frame " + Frame;
    return notes(s);
}

SinexImportAccount ImportSinexReferencePoints(TXNV_Database& project, const std::string& path, double maxSiteRms) {
    std::string name = std::filesystem::path(path).filename().string();
    // Captures the name by reference, so a message built after the ".gz" is cut off shows the
    // shortened name.
    const auto refuse = [&](const std::string& why) { return ExceptionQVX(name + ": " + why); };
    std::string bytes, text, error;
    // The size limit applies twice, to the file as read and again to the unpacked text, because a
    // small gzip file can expand to far more than its own size.
    if (!text::ReadWholeFile(path, bytes, error, kMaxSinexBytes)) throw ExceptionQVX(error);
    if (gnss::files::PackingOf(bytes) == gnss::files::Packing::Gzip) {
        if (!gnss::files::Gunzip(bytes, text, error, name, kMaxSinexBytes)) throw ExceptionQVX(error);
        // Dropping ".gz" gives "abc.snx.gz" and "abc.snx" the same group, "SINEX abc.snx", so
        // importing one after the other finds the points already there. The length test keeps a
        // file called just ".gz" from ending up with an empty name.
        if (name.size() > 3 && name.ends_with(".gz")) name.resize(name.size() - 3);
    } else {
        text = std::move(bytes);
    }
    gnss::files::SinexFile f;
    if (!gnss::files::ParseSinex(text, f, error)) throw refuse(error);
    if (f.Stations.empty())
        throw refuse("a SINEX file without station coordinates (no STAX, STAY, STAZ estimates): nothing to import");

    SinexImportAccount a;
    if (f.CrossElements > 0)
        a.Notes.push_back(std::to_string(f.CrossElements) + " covariances between stations (largest correlation " +
                          Fmt("%.2f", f.CrossCorrelation) + ", " + f.CrossPair[0] + " and " + f.CrossPair[1] +
                          ") left out: a reference point keeps its own 3 x 3 covariance");
    a.Group = "SINEX " + name;
    a.Frame = f.Frame();
    a.Stations = static_cast<int>(f.Stations.size());
    // A code of several solutions (a site's discontinuities) names each by its number.
    std::map<std::string, int> solutions;
    // Counted over the whole file before any station is skipped, so a point's name does not depend
    // on whether its sibling solutions are usable. Two entries of ABCD with solutions 1 and 2
    // become "ABCD-1" and "ABCD-2"; a single entry stays "ABCD".
    for (const auto& s : f.Stations) ++solutions[s.Code];

    ScopedTransaction transaction(project);
    const int32_t group = TQVX_Fiducial::GetGroupID(&project, a.Group);
    struct Added {
        int32_t id;
        std::string name;
        double x, y, z, sx, sy, sz;
    };
    // Holds only the points inserted by this run. Points found already present are left out, so
    // importing the same file again ties no sites.
    std::vector<Added> added;
    for (const gnss::files::SinexStation& s : f.Stations) {
        const std::string point = s.Code + (solutions[s.Code] > 1 ? "-" + s.Solution : std::string());
        // A variance of 0 is a station held without a constraint: no sigma
        // to weigh it by, so no reference point.
        bool zero = false;
        // Written as not greater than zero so that negative values and NaN are caught as well; the
        // square roots further down depend on it.
        for (int k = 0; k < 3; ++k) zero = zero || !(s.Covariance[k][k] > 0);
        if (zero) {
            a.Notes.push_back("station " + point + " not taken: a variance of 0 in the file (held without a constraint)");
            continue;
        }
        // Such a station is still imported; the note only warns that its sigmas reflect the
        // constraint.
        if (s.Constraint == '0')
            a.Notes.push_back("station " + point + " is held fixed in the file's solution (constraint 0): its sigmas " +
                              Fmt("%.4f", std::sqrt(s.Covariance[0][0])) + " " + Fmt("%.4f", std::sqrt(s.Covariance[1][1])) +
                              " " + Fmt("%.4f", std::sqrt(s.Covariance[2][2])) + " m are its constraint's");
        dao::Variant present;
        // A match needs the same group and name and less than 0.0001 difference on each axis. A
        // station whose coordinates have changed by more than that is inserted as a further point
        // under the same name.
        project.QueryValueBound(
            "SELECT PointID FROM [ReferencePoint] WHERE GroupID = ? AND Name = ? AND Abs (X - ?) < 0.0001 "
            "AND Abs (Y - ?) < 0.0001 AND Abs (Z - ?) < 0.0001",
            {group, point, s.X[0], s.X[1], s.X[2]}, 0, present);
        if (!present.IsNull()) {
            ++a.Present;
            continue;
        }
        // The epoch as the program's decimal years count (365 days a year),
        // which it moves points by, at its time of day.
        const double epoch = GpsTimeToDecimalYearAt(std::llround(s.Epoch.GpsSeconds() * gnss::models::kTicksPerSecond));
        // The lookup may give no site, hence the null test before each use below.
        const gnss::files::SinexSite* site = f.Site(s.Code, s.Point);
        std::string comment = "SINEX " + name + ": " + s.Code;
        if (site && !site->Domes.empty()) comment += ", DOMES " + site->Domes;
        if (site && !site->Description.empty()) comment += ", " + site->Description;
        comment += "; " + (a.Frame.empty() ? std::string("no reference frame named in the file") : a.Frame) + " at epoch " +
                   Fmt("%.4f", epoch) + " (" + DayText(s.Epoch) + ")";
        comment += "; solution " + s.Solution + " of " + (f.Header.Agency.empty() ? std::string("?") : f.Header.Agency);
        if (s.DataStart.Set()) comment += ", data " + DayText(s.DataStart) + " to " + DayText(s.DataEnd);
        comment += "; sigmas " + Fmt("%.4f", s.Sigma[0]) + " " + Fmt("%.4f", s.Sigma[1]) + " " + Fmt("%.4f", s.Sigma[2]) +
                   " m (X Y Z)" + (s.HasMatrix ? ", covariances from the file's matrix" : ", no covariances in the file");
        if (s.HasVelocity)
            comment += "; velocity " + Fmt("%.5f", s.V[0]) + " " + Fmt("%.5f", s.V[1]) + " " + Fmt("%.5f", s.V[2]) + " m/y";
        if (site && !site->Receiver.empty()) comment += "; receiver " + site->Receiver;
        if (site && !site->Antenna.empty()) comment += "; antenna " + site->Antenna;
        const double* c[3] = {s.Covariance[0], s.Covariance[1], s.Covariance[2]};
        // SX, SY and SZ take sigmas, the roots of the diagonal, while SXY, SXZ and SYZ take
        // covariances as they are. A variance of 0.000004 is stored as 0.002.
        project.ExecuteBound(
            "INSERT INTO [ReferencePoint] (Name, X, Y, Z, GroupID, Comment, SX, SY, SZ, SXY, SXZ, SYZ, Type, "
            "Epoch, vX, vY, vZ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?)",
            {point, s.X[0], s.X[1], s.X[2], group, comment, std::sqrt(c[0][0]), std::sqrt(c[1][1]), std::sqrt(c[2][2]), c[0][1],
             c[0][2], c[1][2], epoch, s.V[0], s.V[1], s.V[2]});
        dao::Variant id;
        // The id is read back as the highest PointID, so this must directly follow the insert. It
        // later becomes the SnapID of a tied site.
        project.QueryValueBound("SELECT Max (PointID) FROM [ReferencePoint]", {}, 0, id);
        added.push_back(
            {id.AsInt32(), point, s.X[0], s.X[1], s.X[2], std::sqrt(c[0][0]), std::sqrt(c[1][1]), std::sqrt(c[2][2])});
        ++a.Added;
    }
    // Sites on none of the points yet, placed on the nearest new one within reach.
    if (!added.empty() && maxSiteRms > 0) {
        struct Site {
            int32_t id;
            double x, y, z;
        };
        // The sites are collected before any is updated, because the updates change SnapedObjType,
        // the column this query selects by. The IS NULL test is needed since a null compared with
        // <> 1 is not true in SQL.
        std::vector<Site> sites;
        for (auto rs =
                 project.OpenRecordset("SELECT SiteID, X, Y, Z FROM [Site] WHERE SnapedObjType IS NULL OR SnapedObjType <> 1");
             !rs->Eof(); rs->MoveNext())
            sites.push_back({rs->GetInteger("SiteID"), rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")});
        for (const Site& site : sites) {
            const Added* nearest = nullptr;
            // Reach is three times the given RMS: 0.5 gives 1.5, and a site exactly 1.5 away is
            // not tied. Each closer point shrinks the limit, so the nearest wins and the first one
            // keeps a tie.
            double best = 3 * maxSiteRms;
            for (const Added& p : added) {
                const double d = std::hypot(site.x - p.x, site.y - p.y, site.z - p.z);
                if (d < best) best = d, nearest = &p;
            }
            if (!nearest) continue;
            // The site takes over the point's coordinates, not just a link to it. Setting
            // SnapedObjType to 1 also keeps it out of the selection above on a later import.
            project.ExecuteBound(
                "UPDATE [Site] SET X = ?, Y = ?, Z = ?, SnapedObjType = 1, SnapID = ?, FiducialName = ?, "
                "FiducialGroupName = ?, FiducialSX = ?, FiducialSY = ?, FiducialSZ = ?, FiducialExists = -1 "
                "WHERE SiteID = ?",
                {nearest->x, nearest->y, nearest->z, nearest->id, nearest->name, a.Group, nearest->sx, nearest->sy, nearest->sz,
                 site.id});
            ++a.Tied;
        }
    }
    // Reached only when every insert and update has gone through without throwing.
    transaction.Commit();
    return a;
}

}  // namespace qvx
