// mzprocess --set-site and --results: what the processing service's web
// front end asks of a project it made from a surveyor's files. --set-site
// gives the record sets of one receiver file the antenna the surveyor
// measured, or the position of a station the service holds; --results writes
// each processed site's coordinates (earth-centred at the data's epoch,
// geodetic, and in a chosen national system), their sigmas, the OPUS-style
// site report, a CSV and a SINEX file (positions with their covariances),
// and the project as it is given out (no folder of the service in it). Both
// work on the project's record sets by the receiver file's name as --new was
// given it; --results names the files as they were sent where --name says.
#include "Processor.h"
#include "ProjectGuard.h"

#include "calculator/DopReport.h"
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/FrameRoad.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Wgs84Definitions.h"
#include "gnss/TimeScales.h"
#include "gnss/files/SinexWrite.h"
#include "localization/VectorGeometry.h"
#include "platform/ShellFolders.h"
#include "processing/ProcessManager.h"
#include "project/Line.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "reports/ReportManager.h"
#include "sqlbridge/Statement.h"
#include "utils/DurableReplace.h"
#include "utils/TempFolder.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <set>

namespace fs = std::filesystem;
using namespace qvx;

namespace mzp {

namespace {

constexpr int64_t kGpsToUnix = 315964800;

// Seconds of the UTC epoch of a time value of the program.
time_t UnixUtc(gnss::models::GpsTime t) {
    return static_cast<time_t>(GpsTimeToUtc(t) / gnss::models::kTicksPerSecond + kGpsToUnix);
}

std::string IsoUtc(gnss::models::GpsTime gps) {
    const time_t t = UnixUtc(gps);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// A SINEX time of a time value, in GPS time as the data's epochs are.
gnss::files::SinexEpoch SinexEpochOf(gnss::models::GpsTime t) {
    gnss::files::SinexEpoch e;
    e.Year = gnss::models::DecodeGpsTime(t).year;
    e.Day = gnss::models::GpsTimeDayOfYear(t);
    e.Second = static_cast<int>(((t % gnss::models::kTicksPerDay) + gnss::models::kTicksPerDay) % gnss::models::kTicksPerDay /
                                gnss::models::kTicksPerSecond);
    return e;
}

// A held station's sigma where the project holds none of its own: 0.1 mm,
// the tight constraint of a station kept at its known position.
constexpr double kHeldSigma = 0.0001;

std::string Fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// True when the shipped coordinate database holds the system with that zone.
bool InCoordinateDatabase(const std::string& id, const std::string& zone) {
    sqlite3* db = nullptr;
    const std::string path = (platform::ProgramDir() / "GeoData" / "CoordinateSystemDB.db3").string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    sqlbridge::Statement st(db,
                            "SELECT 1 FROM CoordinateSystems WHERE CoordinateSystemID = ? AND "
                            "Coalesce(CoordinateSystemZN, '') = ?");
    st.BindText(1, id);
    st.BindText(2, zone);
    return st.Row();
}

// A text between double quotes, its own doubled (an SQL name, a CSV cell).
std::string Quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

// A text of the CSV, quoted where it holds a comma, a quote or a line end
// (RFC 4180); one a spreadsheet would take for a formula (a name from a file
// that starts with =, +, -, @, a tab or a carriage return) starts with '.
std::string CsvText(const std::string& text) {
    const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    const std::string cell = formula ? "'" + text : text;
    return cell.find_first_of(",\"\r\n") == std::string::npos ? cell : Quoted(cell);
}

// The name a file of the project is shown by: as it was sent (--name), else its own.
std::string SentName(const std::map<std::string, std::string>& names, const std::string& file) {
    const auto n = names.find(file);
    return n == names.end() ? file : n->second;
}

// The project as it is given out: a copy of project at target whose texts
// name no folder its files were read from (the processing service's
// folders): a text that is the path of a file in such a folder becomes the
// file's name as it was sent (names) or its name alone, any other text
// loses the folder where it names it. The copy passes the written-file check
// before it takes the name.
void WriteGivenOutProject(const std::string& project, const fs::path& target, const std::map<std::string, std::string>& names) {
    durable::Replacement out(target);
    fs::copy_file(project, out.Path(), fs::copy_options::overwrite_existing);
    const sqlbridge::StatementDeadline deadline(sqlbridge::StatementDeadline::Clock::now() + std::chrono::minutes(1));
    // its own copy checked as the one read (no trigger of its own runs on the updates below)
    if (std::string why; CheckUploadedProject(out.Path().string(), deadline, why) != kExitProcessed)
        throw std::runtime_error("the project given out cannot be written: " + why);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(out.Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("the project given out cannot be written");
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    GuardConnection(db, deadline);
    const auto fail = [&](const std::string& what) {
        throw std::runtime_error("the project given out cannot be written: " + what + ": " + sqlite3_errmsg(db));
    };
    // every table's texts, by column (the program's tables: the file passed its check)
    std::vector<std::pair<std::string, std::string>> columns;
    {
        sqlbridge::Statement tables(db,
                                    "SELECT T.name, C.name FROM sqlite_master T, pragma_table_info(T.name) C "
                                    "WHERE T.type = 'table' AND T.name NOT LIKE 'sqlite_%'");
        while (tables.Row()) columns.emplace_back(tables.Text(0), tables.Text(1));
        if (tables.Code() != SQLITE_DONE) fail("its tables cannot be read");
    }
    // the folders: those of the files its rows name by their paths
    std::set<std::string> folders;
    for (const auto& [table, column] : columns) {
        if (column != "FileName") continue;
        sqlbridge::Statement st(db, "SELECT DISTINCT " + Quoted(column) + " FROM " + Quoted(table) + " WHERE typeof(" +
                                        Quoted(column) + ") = 'text'");
        while (st.Row()) {
            const fs::path file(st.Text(0));
            if (!file.is_absolute() || !file.has_parent_path() || file.parent_path() == file.root_path()) continue;
            folders.insert(file.parent_path().lexically_normal().string());
            std::error_code ec;
            const fs::path real = fs::weakly_canonical(file.parent_path(), ec);
            if (!ec && real != real.root_path()) folders.insert(real.string());
        }
    }
    std::vector<std::string> roots(folders.begin(), folders.end());
    std::sort(roots.begin(), roots.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    const auto portable = [&](std::string value) {
        for (const std::string& root : roots)
            if (value.rfind(root + "/", 0) == 0) return SentName(names, fs::path(value).filename().string());
        for (const std::string& root : roots)
            for (size_t at; (at = value.find(root + "/")) != std::string::npos;) value.erase(at, root.size() + 1);
        return value;
    };
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) fail("no transaction");
    for (const auto& [table, column] : columns) {
        if (roots.empty()) break;
        const std::string c = Quoted(column), t = Quoted(table);
        std::string found;
        for (size_t i = 0; i < roots.size(); ++i) found += std::string(i ? " OR " : "") + "instr(" + c + ", ?) > 0";
        sqlbridge::Statement st(db,
                                "SELECT rowid, " + c + " FROM " + t + " WHERE typeof(" + c + ") = 'text' AND (" + found + ")");
        for (size_t i = 0; i < roots.size(); ++i) st.BindText(static_cast<int>(i + 1), roots[i] + "/");
        std::vector<std::pair<int64_t, std::string>> rows;
        while (st.Row()) rows.emplace_back(st.Int64(0), portable(st.Text(1)));
        if (st.Code() != SQLITE_DONE) fail("the texts of " + table + " cannot be read");
        for (const auto& [rowid, value] : rows) {
            sqlbridge::Statement update(db, "UPDATE " + t + " SET " + c + " = ? WHERE rowid = ?");
            update.BindText(1, value);
            update.BindInt64(2, rowid);
            if (!update.Done()) fail("the texts of " + table + " cannot be written");
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail("not committed");
    closer.reset();
    if (const std::string why = CheckWrittenFile(out.Path().string()); !why.empty())
        throw std::runtime_error("the project given out is not sound: " + why);
    out.Commit();
}

struct SiteResult {
    TQVX_Site* Site = nullptr;
    std::string File;  // the receiver file of its first record set
    bool Processed = false, FixedAmbiguities = false;
    std::string Base;  // the site it was measured from
    TQVX_Site* BaseSite = nullptr;
    double BaseXYZ[3] = {0, 0, 0};  // the base's position the solution held
    std::string Method;             // "baseline", "ppp" (positioned alone) or empty (not processed)
    double X = 0, Y = 0, Z = 0, SX = 0, SY = 0, SZ = 0, CXY = 0, CXZ = 0, CYZ = 0, Ratio = 0;
    gnss::models::GpsTime Begin = 0, End = 0;
};

}  // namespace

int SetSite(const std::string& project, const std::string& file, const SiteSetting& setting, std::string& error) {
    const sqlbridge::StatementDeadline deadline(sqlbridge::StatementDeadline::Clock::now() + std::chrono::minutes(1));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(project.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        error = project + " is not a project: it cannot be opened";
        return kExitNotProject;
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
    if (int rc = CheckUploadedProject(project, deadline, error); rc != kExitProcessed) return rc;
    GuardConnection(db, deadline);
    sqlite3_busy_timeout(db, 30000);
    std::vector<std::pair<int64_t, int64_t>> sets;  // RecID, SiteID
    {
        sqlbridge::Statement st(db,
                                "SELECT R.RecID, R.SiteID, F.FileName FROM Recordset R INNER JOIN RinexFiles F "
                                "ON R.FileID = F.FileID");
        while (st.Row())
            if (fs::path(st.Text(2)).filename() == fs::path(file).filename()) sets.emplace_back(st.Int64(0), st.Int64(1));
    }
    if (sets.empty()) {
        error = "no record set of the project comes from " + file;
        return kExitFailure;
    }
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    bool ok = true;
    for (const auto& [rec, site] : sets) {
        if (setting.Antenna) {
            sqlbridge::Statement st(db,
                                    "UPDATE Recordset SET AntennaType = ?, AntennaHeight = ?, AntennaSlant = ?, "
                                    "AntennaARP = ?, AntennaDeltaH = 0 WHERE RecID = ?");
            st.BindText(1, setting.AntennaType);
            st.BindDouble(2, setting.Height);
            st.BindInt64(3, setting.Measure == "slant" ? 1 : 0);
            st.BindInt64(4, setting.Measure == "arp" ? -1 : 0);
            st.BindInt64(5, rec);
            ok = ok && st.Done();
        }
        if (setting.Position) {
            sqlbridge::Statement st(db, "UPDATE Site SET X = ?, Y = ?, Z = ? WHERE SiteID = ?");
            st.BindDouble(1, setting.X);
            st.BindDouble(2, setting.Y);
            st.BindDouble(3, setting.Z);
            st.BindInt64(4, site);
            ok = ok && st.Done();
        }
    }
    if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = "cannot write into " + project + ": " + sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return kExitFailure;
    }
    return kExitProcessed;
}

namespace {

// The receiver files of the project by file id: their names and the marker
// names and numbers their headers gave.
struct ProjectFiles {
    std::map<int32_t, std::string> Names;
    std::map<int32_t, std::pair<std::string, std::string>> Markers;
};

ProjectFiles ReadProjectFiles(TXNV_Database& db) {
    ProjectFiles files;
    for (auto rs = db.OpenRecordsetBound("SELECT FileID, FileName, MarkerName, MarkerNumber FROM RinexFiles", {}); !rs->Eof();
         rs->MoveNext()) {
        files.Names[rs->GetInteger("FileID")] = fs::path(rs->GetString("FileName")).filename().string();
        files.Markers[rs->GetInteger("FileID")] = {rs->GetString("MarkerName"), rs->GetString("MarkerNumber")};
    }
    return files;
}

// The latest solution that ends at the site (a baseline's rover, or a single
// point), with the base it was measured from; null where none does.
const TQVX_Solution* LatestSolution(TQVX_ProcessManager& manager, const TQVX_Site* site, SiteResult& r) {
    const TQVX_Solution* best = nullptr;
    for (int v = 0; v < manager.Vectors().Count(); ++v) {
        auto* vec = static_cast<TQVX_Vector*>(manager.Vectors().Items(v));
        if (!vec->Rec2 || vec->Rec2->GetSite() != site) continue;
        for (const TQVX_Solution* s : vec->Solutions)
            if (!best || s->ProcessDateTime >= best->ProcessDateTime) {
                best = s;
                r.BaseSite = vec->Rec1 && vec->Rec1->GetSite() != site ? vec->Rec1->GetSite() : nullptr;
                r.Base = r.BaseSite ? r.BaseSite->SiteName : std::string();
            }
    }
    return best;
}

// A receiver positioned alone: its reference point of the single-point group.
void TakeSinglePoint(TXNV_Database& db, const TQVX_Site& site, SiteResult& r) {
    auto rs = db.OpenRecordsetBound(
        "SELECT P.X, P.Y, P.Z, P.SX, P.SY, P.SZ, P.SXY, P.SXZ, P.SYZ FROM ReferencePoint P INNER JOIN "
        "ReferenceGroup G ON P.GroupID = G.GroupID WHERE G.GroupName = ? AND P.Name = ? ORDER BY P.PointID DESC",
        {std::string(kSinglePointGroup), site.SiteName});
    if (rs->Eof()) return;
    r.Processed = true;
    r.Method = "ppp";
    r.X = rs->GetDouble("X"), r.Y = rs->GetDouble("Y"), r.Z = rs->GetDouble("Z");
    r.SX = rs->GetDouble("SX"), r.SY = rs->GetDouble("SY"), r.SZ = rs->GetDouble("SZ");
    // The point's covariances as the solutions' correlations.
    const auto rho = [](double c, double a, double b) { return a > 0 && b > 0 ? c / (a * b) : 0.0; };
    r.CXY = rho(rs->GetDouble("SXY"), r.SX, r.SY), r.CXZ = rho(rs->GetDouble("SXZ"), r.SX, r.SZ);
    r.CYZ = rho(rs->GetDouble("SYZ"), r.SY, r.SZ);
}

void TakeBaseline(const TQVX_Solution& best, SiteResult& r) {
    r.Processed = true;
    r.Method = "baseline";
    r.FixedAmbiguities = best.NumFixed > 0 && best.EnableForAdjust;
    r.X = best.BaseX + best.dX, r.Y = best.BaseY + best.dY, r.Z = best.BaseZ + best.dZ;
    r.BaseXYZ[0] = best.BaseX, r.BaseXYZ[1] = best.BaseY, r.BaseXYZ[2] = best.BaseZ;
    r.SX = best.SX, r.SY = best.SY, r.SZ = best.SZ;
    r.CXY = best.CXY, r.CXZ = best.CXZ, r.CYZ = best.CYZ;
    r.Ratio = best.ContrastRatio;
    if (best.GPSTimeEnd > best.GPSTimeBeg) r.Begin = best.GPSTimeBeg, r.End = best.GPSTimeEnd;
}

// Each site's result: its latest baseline, else its point positioned alone,
// else the site as imported. A processed position is put on the site, where
// the OPUS-style report reads it and its sigmas.
std::vector<SiteResult> SiteResults(TQVX_ProcessManager& manager, TXNV_Database& db, std::map<int32_t, std::string>& fileNames) {
    std::vector<SiteResult> results;
    for (int i = 0; i < manager.Sites().Count(); ++i) {
        auto* site = dynamic_cast<TQVX_Site*>(manager.Sites().Items(i));
        if (!site) continue;
        SiteResult r;
        r.Site = site;
        r.X = site->X, r.Y = site->Y, r.Z = site->Z;
        if (!site->Recordsets.empty()) {
            r.File = fileNames[site->Recordsets[0]->FileID];
            r.Begin = site->Recordsets[0]->GPSTimeBeg, r.End = site->Recordsets[0]->GPSTimeEnd;
        }
        const TQVX_Solution* best = LatestSolution(manager, site, r);
        if (!best) TakeSinglePoint(db, *site, r);
        if (best) TakeBaseline(*best, r);
        if (r.Processed) {
            site->X = r.X, site->Y = r.Y, site->Z = r.Z;
            site->HasNode = true;
            site->Node.SX = r.SX, site->Node.SY = r.SY, site->Node.SZ = r.SZ;
            site->Node.CXY = r.CXY, site->Node.CXZ = r.CXZ, site->Node.CYZ = r.CYZ;
        }
        results.push_back(r);
    }
    return results;
}

// Where the project names none: the mean epoch of the last processed site,
// else of the first site.
void SetReferenceEpoch(TQVX_ProjectProperties& props, const std::vector<SiteResult>& results) {
    if (props.ReferenceEpoch != 0) return;
    for (const SiteResult& r : results)
        if (r.Processed) props.ReferenceEpoch = GpsTimeToDecimalYear((r.Begin + r.End) / 2);
    if (props.ReferenceEpoch == 0 && !results.empty())
        props.ReferenceEpoch = GpsTimeToDecimalYear((results[0].Begin + results[0].End) / 2);
}

// The national system asked for, or a failure naming it.
void BuildNationalSystem(TQVX_YQVCoordSys& national, const std::string& systemId, const std::string& zone) {
    std::string why;
    if (!InCoordinateDatabase(systemId, zone))
        why = "no such system and zone";
    else
        try {
            national.AssignById(systemId, zone, "", "", "");
        } catch (const std::exception& e) {
            why = e.what();
        }
    if (!why.empty() || !national.TransformHandle())
        throw std::runtime_error("the coordinate system " + systemId + (zone.empty() ? "" : " " + zone) +
                                 " is not in the coordinate database or cannot be built" +
                                 (why.empty() ? std::string() : ": " + why));
}

// What results.json, coordinates.csv and solution.snx take, site by site.
struct ResultOutputs {
    nlohmann::json Json;
    std::string Csv;
    std::vector<gnss::files::SinexStationOut> Stations;
    std::vector<std::string> Notes;
    std::set<std::string> Codes;  // the SINEX codes given so far
};

// A station's code from its file's marker name (else the site's name), its
// DOMES number from the marker number where it is one.
gnss::files::SinexStationOut SinexStationOf(const TQVX_Site& site, const double (&xyz)[3], const ProjectFiles& files,
                                            std::set<std::string>& codes) {
    gnss::files::SinexStationOut s;
    std::string marker = site.SiteName, number;
    if (!site.Recordsets.empty())
        if (auto m = files.Markers.find(site.Recordsets[0]->FileID); m != files.Markers.end()) {
            if (!text::Trim(m->second.first).empty() && m->second.first != "-Unknown-") marker = m->second.first;
            number = text::Trim(m->second.second);
        }
    s.Code = gnss::files::SinexCode(marker, codes);
    if (gnss::files::IsDomes(number)) s.Domes = number;
    s.Description = site.SiteName;
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(xyz[0], xyz[1], xyz[2], nullptr, lat, lon, h);
    s.Longitude = lon, s.Latitude = lat, s.Height = h;
    for (int k = 0; k < 3; ++k) s.X[k] = xyz[k];
    return s;
}

// The frame the coordinates are in: a receiver positioned alone's (or of the
// one a site rests on), else the base's coordinates'.
std::string FrameText(bool known, const TSinglePointFrame& frame, const std::string& method) {
    return known ? frame.Frame + " at epoch " + Fixed(frame.Epoch, 4) +
                       (method == "ppp" ? " (its orbits' frame, at the data's mean epoch)"
                                        : " (of the receiver positioned alone it rests on)")
                 : std::string("as the base's coordinates");
}

// The site's national coordinates into its JSON entry; their CSV columns.
// Through the frame where it is known (never ITRF taken for the datum), else
// as the base's coordinates are.
std::string AddNational(TQVX_YQVCoordSys& national, bool frameKnown, const TSinglePointFrame& frame, const SiteResult& r,
                        nlohmann::json& s) {
    double v[3] = {0, 0, 0};
    TFrameRoad road;
    bool ok = true;
    if (frameKnown) {
        ok = NationalThroughFrame(national, frame.Frame, frame.Epoch, r.X, r.Y, r.Z, v, road);
    } else {
        national.FromXYZ(r.X, r.Y, r.Z, v[0], v[1], v[2]);
    }
    if (!ok) {
        s["national_error"] = road.Error;
        return ",,,";
    }
    const auto texts = national.FormatCoordinates(v[0], v[1], v[2], true, "");
    s["national"] = {{"values", {v[0], v[1], v[2]}}, {"texts", {texts[0], texts[1], texts[2]}}};
    if (frameKnown) s["national"]["transformation"] = road.Text();
    return "," + Fixed(v[0], 9) + "," + Fixed(v[1], 9) + "," + Fixed(v[2], 4);
}

// The processed site's OPUS-style report as site-report-N.txt (its JSON
// document beside it), or why there is none.
void AddSiteReport(TQVX_ReportManager& reports, const SiteResult& r, int index, const std::string& dir, std::string& reportError,
                   nlohmann::json& s) {
    std::error_code ec;
    std::string path;
    reportError.clear();
    reports.WriteOpusReport(r.Site, path);
    if (!path.empty()) {
        const std::string name = "site-report-" + std::to_string(index + 1) + ".txt";
        fs::rename(path, fs::path(dir) / name, ec);
        if (!ec) s["site_report"] = name;
        // the report's JSON document beside it
        fs::rename(fs::path(dir) / "JSONReport.json", fs::path(dir) / ("site-report-" + std::to_string(index + 1) + ".json"), ec);
    } else {
        s["site_report_error"] = reportError.empty() ? "the site report was not written" : reportError;
    }
}

// A processed site as an estimated SINEX station: its covariance (m²), none
// between sites, whose vectors were processed apart.
gnss::files::SinexStationOut EstimatedStation(const SiteResult& r, const ProjectFiles& files, std::set<std::string>& codes) {
    const double xyz[3] = {r.X, r.Y, r.Z};
    gnss::files::SinexStationOut st = SinexStationOf(*r.Site, xyz, files, codes);
    st.Start = SinexEpochOf(r.Begin), st.End = SinexEpochOf(r.End), st.Mean = SinexEpochOf((r.Begin + r.End) / 2);
    const double cov[3][3] = {{r.SX * r.SX, r.CXY * r.SX * r.SY, r.CXZ * r.SX * r.SZ},
                              {r.CXY * r.SX * r.SY, r.SY * r.SY, r.CYZ * r.SY * r.SZ},
                              {r.CXZ * r.SX * r.SZ, r.CYZ * r.SY * r.SZ, r.SZ * r.SZ}};
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) st.Covariance[k][j] = cov[k][j];
    return st;
}

// One site into the outputs: its JSON entry (with national coordinates and
// report), its CSV line and, processed, its SINEX station; a site neither
// processed nor held as a base is noted as left out.
void AddSite(const SiteResult& r, int index, double referenceEpoch, const std::map<std::string, std::string>& names,
             TQVX_YQVCoordSys* national, TQVX_ReportManager& reports, const std::string& dir, std::string& reportError,
             const std::map<const TQVX_Site*, const SiteResult*>& held, const ProjectFiles& files, ResultOutputs& out) {
    double lat = 0, lon = 0, h = 0;
    XYZToBLH(r.X, r.Y, r.Z, nullptr, lat, lon, h);
    if (lon > 180) lon -= 360;
    const TLocPrecision neu = SigmasXYZToNEU({{r.SX, r.SY, r.SZ}, {r.CXY, r.CXZ, r.CYZ}}, lat, lon);
    TSinglePointFrame frame;
    const bool frameKnown = r.Processed && reports.SiteFrame(*r.Site, frame);
    nlohmann::json s = {{"name", r.Site->SiteName},
                        {"file", SentName(names, r.File)},
                        {"project_file", r.File},
                        {"processed", r.Processed},
                        {"fixed", r.FixedAmbiguities},
                        {"base", r.Base},
                        {"ratio", r.Ratio},
                        {"method", r.Method},
                        {"frame", FrameText(frameKnown, frame, r.Method)},
                        {"start", IsoUtc(r.Begin)},
                        {"end", IsoUtc(r.End)},
                        {"xyz", {r.X, r.Y, r.Z}},
                        {"sigma_xyz", {r.SX, r.SY, r.SZ}},
                        {"correlation_xyz", {r.CXY, r.CXZ, r.CYZ}},
                        {"geodetic", {lat, lon, h}},
                        {"sigma_neu", {neu.Sigma[1], neu.Sigma[0], neu.Sigma[2]}}};
    const std::string nationalCsv = national ? AddNational(*national, frameKnown, frame, r, s) : std::string();
    if (r.Processed) AddSiteReport(reports, r, index, dir, reportError, s);
    out.Json["sites"].push_back(s);
    out.Csv += CsvText(r.Site->SiteName) + "," + CsvText(SentName(names, r.File)) + "," + (r.Processed ? "1" : "0") + "," +
               (r.FixedAmbiguities ? "1" : "0") + "," + Fixed(referenceEpoch, 4) + "," + Fixed(r.X, 4) + "," + Fixed(r.Y, 4) +
               "," + Fixed(r.Z, 4) + "," + Fixed(r.SX, 4) + "," + Fixed(r.SY, 4) + "," + Fixed(r.SZ, 4) + "," + Fixed(lat, 9) +
               "," + Fixed(lon, 9) + "," + Fixed(h, 4) + "," + Fixed(neu.Sigma[1], 4) + "," + Fixed(neu.Sigma[0], 4) + "," +
               Fixed(neu.Sigma[2], 4) + nationalCsv + "\n";
    if (!r.Processed) {
        if (!held.count(r.Site)) out.Notes.push_back("site " + r.Site->SiteName + ": not processed, not in the solution");
        return;
    }
    out.Stations.push_back(EstimatedStation(r, files, out.Codes));
}

// The held bases: constrained parameters at the position their vectors
// held, with the sigmas of their reference point where the site is tied to
// one, else the tight constraint of a fixed station.
void AddHeldBases(const std::vector<SiteResult>& results, const std::map<const TQVX_Site*, const SiteResult*>& held,
                  const ProjectFiles& files, ResultOutputs& out) {
    for (const SiteResult& base : results) {
        const auto h = held.find(base.Site);
        if (base.Processed || h == held.end()) continue;  // estimated itself: written above
        TQVX_Site* site = base.Site;
        const SiteResult* rover = h->second;
        gnss::files::SinexStationOut st = SinexStationOf(*site, rover->BaseXYZ, files, out.Codes);
        st.Held = true;
        st.Start = SinexEpochOf(rover->Begin), st.End = SinexEpochOf(rover->End);
        st.Mean = SinexEpochOf((rover->Begin + rover->End) / 2);
        const double sigma[3] = {site->FiducialSX, site->FiducialSY, site->FiducialSZ};
        const bool own = sigma[0] > 0 && sigma[1] > 0 && sigma[2] > 0;
        for (int k = 0; k < 3; ++k) st.Covariance[k][k] = own ? sigma[k] * sigma[k] : kHeldSigma * kHeldSigma;
        out.Stations.push_back(st);
        out.Notes.push_back("site " + site->SiteName + " (" + st.Code + "): held at its known position as its vectors' base, " +
                            (own ? std::string("sigmas of its reference point") : std::string("sigma 0.1 mm (held fixed)")));
    }
}

// Moving receivers positioned alone: their tracks (the points are the project's), by their means.
nlohmann::json Tracks(TQVX_ProcessManager& manager, TXNV_Database& db, const std::map<std::string, std::string>& names,
                      std::map<int32_t, std::string>& fileNames) {
    nlohmann::json tracks = nlohmann::json::array();
    for (int i = 0; i < manager.Recordsets().Count(); ++i) {
        auto* rec = static_cast<TQVX_Recordset*>(manager.Recordsets().Items(i));
        const std::vector<int32_t> solutions = SingleReceiverSolutions(db, rec->ID);
        if (solutions.empty()) continue;
        auto t = db.OpenRecordsetBound("SELECT * FROM [Solution] WHERE SolutionID = ?", {solutions.front()});
        tracks.push_back({{"name", rec->Name},
                          {"file", SentName(names, fileNames[rec->FileID])},
                          {"project_file", fileNames[rec->FileID]},
                          {"method", kSingleTrackMethod},
                          {"frame", t->GetString("Frame")},
                          {"epochs", t->GetInteger("EpochCount")},
                          {"start", IsoUtc(t->GetInt64("GPSTimeBeg"))},
                          {"end", IsoUtc(t->GetInt64("GPSTimeEnd"))},
                          {"mean_xyz", {t->GetDouble("dX"), t->GetDouble("dY"), t->GetDouble("dZ")}},
                          {"notes", t->GetString("Name")}});
    }
    return tracks;
}

// SINEX: the stations, their epochs, positions and each one's covariance, in GPS time.
std::string SinexText(const ResultOutputs& out) {
    gnss::files::SinexWriteOptions snx;
    snx.Agency = "MZP";
    snx.Created = SinexEpochOf(CurrentGpsTime());
    snx.Comments = {
        "Positions of one processing by mzprocess; times in GPS time. Sigmas as it stores them: the "
        "formal sigmas scaled (--sigma-scale); no covariances between stations, whose vectors were "
        "processed apart. A held station (constraint code 0) is a base kept at its known position."};
    snx.Comments.insert(snx.Comments.end(), out.Notes.begin(), out.Notes.end());
    std::string snxText, snxError;
    if (!gnss::files::WriteSinex(out.Stations, snx, snxText, snxError))
        throw std::runtime_error("the SINEX file cannot be written: " + snxError);
    return snxText;
}

void WriteResultFile(const std::string& dir, const std::string& name, const std::string& text) {
    std::ofstream f(fs::path(dir) / name, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + name + " into " + dir);
}

}  // namespace

int WriteResults(const std::string& dir, const std::string& project, const std::string& systemId, const std::string& zone,
                 const std::map<std::string, std::string>& names, std::string& error) {
    std::optional<utils::TempFolder> scratch;
    if (int rc = ReportCopy(dir, project, "mzprocess-results-", scratch, error); rc != kExitProcessed) return rc;
    const fs::path copy = scratch->Path() / "project.wqa";
    {
        const sqlbridge::StatementDeadline deadline(sqlbridge::StatementDeadline::Clock::now() + std::chrono::minutes(1));
        if (int rc = CheckUploadedProject(copy.string(), deadline, error); rc != kExitProcessed) return rc;
    }
    std::string reportError;
    ReportServices().ShowError = [&](const std::string& m) { reportError = m; };
    auto opener = SetReportFileOpener([](const std::string&) { return true; });
    int rc = kExitProcessed;
    try {
        auto db = TXNV_Database::Create(copy.string(), TXNV_Database::DatabasesPassword());
        auto param = TXNV_Database::Create((scratch->Path() / "Param.zqd").string(), TXNV_Database::DatabasesPassword());
        Services().ParamDatabase = [&] { return param.get(); };
        Services().ProjectDatabase = [&] { return db.get(); };
        TQVX_ProjectProperties props(db.get(), param.get());
        LoadReportProperties(props, copy.string(), project, dir);
        TQVX_Params params(param.get());
        SetProcessParams(&params);
        TQVX_ProcessManager manager(db.get(), param.get(), &props, nullptr);
        manager.ImportFiles({}, false);
        manager.LoadSolutions();

        ProjectFiles files = ReadProjectFiles(*db);
        const std::vector<SiteResult> results = SiteResults(manager, *db, files.Names);
        SetReferenceEpoch(props, results);
        props.MakeCurrent();

        TQVX_YQVCoordSys geographic, national;
        geographic.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        const bool hasNational = !systemId.empty();
        if (hasNational) BuildNationalSystem(national, systemId, zone);

        ResultOutputs out;
        out.Json["epoch"] = props.ReferenceEpoch;
        out.Json["frame"] = "ITRF (IGS) at the epoch of the data";
        if (hasNational) out.Json["system"] = {{"id", systemId}, {"zone", zone}, {"name", national.DisplayName()}};
        out.Csv =
            "site,file,processed,fixed,epoch,x_m,y_m,z_m,sx_m,sy_m,sz_m,latitude_deg,longitude_deg,"
            "height_m,sn_m,se_m,su_m";
        if (hasNational) out.Csv += ",national_1,national_2,national_3";
        out.Csv += "\n";
        // the bases the solutions held, each once, by site
        std::map<const TQVX_Site*, const SiteResult*> held;
        for (const SiteResult& r : results)
            if (r.Processed && r.BaseSite) held.emplace(r.BaseSite, &r);
        TQVX_ReportManager reports(db.get(), &manager);
        reports.HtdpProgram = (platform::ProgramDir() / "htdp").string();
        reports.OpusUtf8 = true;
        reports.CoordSys = hasNational ? &national : &geographic;
        reports.CoordKind = static_cast<uint8_t>(reports.CoordSys->GetKind());
        int index = 0;
        for (const SiteResult& r : results)
            AddSite(r, index++, props.ReferenceEpoch, names, hasNational ? &national : nullptr, reports, dir, reportError, held,
                    files, out);
        AddHeldBases(results, held, files, out);
        out.Json["tracks"] = Tracks(manager, *db, names, files.Names);
        WriteResultFile(dir, "results.json", out.Json.dump(1) + "\n");
        WriteResultFile(dir, "coordinates.csv", out.Csv);
        WriteResultFile(dir, "solution.snx", SinexText(out));
        WriteGivenOutProject(project, fs::path(dir) / "project.wqa", names);
        SetProcessParams(nullptr);
    } catch (const std::exception& e) {
        SetProcessParams(nullptr);
        error = std::string("the results failed: ") + e.what();
        rc = kExitFailure;
    }
    SetReportFileOpener(std::move(opener));
    ReportServices().ShowError = nullptr;
    ReleaseFactory();
    Services() = CoordSysServices{};
    return rc;
}

int WriteCatalogue(std::ostream& out, std::string& error) {
    nlohmann::json catalogue = {{"antennas", nlohmann::json::array()}, {"systems", nlohmann::json::array()}};
    const auto read = [&](const fs::path& path, const char* sql, const auto& row) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            error = path.string() + " cannot be opened";
            return false;
        }
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closer(db, sqlite3_close);
        const sqlbridge::StatementDeadline deadline(sqlbridge::StatementDeadline::Clock::now() + std::chrono::minutes(1));
        GuardConnection(db, deadline);
        sqlbridge::Statement st(db, sql);
        while (st.Row()) row(st);
        if (st.Code() != SQLITE_DONE) {
            error = path.string() + " cannot be read: " + sqlite3_errmsg(db);
            return false;
        }
        return true;
    };
    // the calibrations of the parameter template the program ships (millimetres there)
    const bool antennas =
        read(platform::ProgramDir() / "mzprocess-param.zqd", "SELECT ID, Radius, MeasurePointHeight FROM Antenna",
             [&](const sqlbridge::Statement& st) {
                 catalogue["antennas"].push_back(
                     {{"type", st.Text(0)}, {"radius", st.Double(1) / 1000.0}, {"measure_point_height", st.Double(2) / 1000.0}});
             });
    if (!antennas) return kExitFailure;
    const bool systems =
        read(platform::ProgramDir() / "GeoData" / "CoordinateSystemDB.db3",
             "SELECT CoordinateSystemID, CoordinateSystemZN, InformationSource FROM CoordinateSystems "
             "WHERE CoordinateSystemType = 'GRID' ORDER BY CoordinateSystemID, CoordinateSystemZN",
             [&](const sqlbridge::Statement& st) {
                 catalogue["systems"].push_back({{"id", st.Text(0)}, {"zone", st.Text(1)}, {"source", st.Text(2)}});
             });
    if (!systems) return kExitFailure;
    out << catalogue.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return out ? kExitProcessed : kExitFailure;
}

}  // namespace mzp
