// 10,000 field points (or --points N) of one map and layer, each with a
// survey coordinate and its error row, written straight into a project, then
// timed: a bare writer of the report's bytes (one SQLite join of the points,
// coordinates and errors, every text made with std::to_chars, the text and
// JSON files written), and the standard GIS report of the same points as a
// text report with a WGS 84 geographic display system. Checks that both
// wrote the same bytes and reports both times and their ratio.
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "localization/VectorGeometry.h"
#include "core/Params.h"
#include "core/Wgs84Definitions.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "reports/ReportManager.h"
#include "calculator/DopReport.h"
#include "ReportBenchProject.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace qvx;
using qvx::bench::Check;
namespace fs = std::filesystem;

namespace {

constexpr double kX = 4152879.226, kY = 826059.038, kZ = 4753897.627;  // 48.5 N 11.25 E
constexpr double kRadToDeg = 180.0 / std::numbers::pi;                 // as the display system turns radians

void Exec(sqlite3* db, const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }

// Writes one map, one object in it and the points. Point i uses the number i as PointID, CoordID
// and OrderP, so each join finds one row per point, and main can select the points by the plain
// list 1 to points.
void MakeProject(const fs::path& file, int points) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    Exec(db, "BEGIN");
    Exec(db, "INSERT INTO AldoraReceiverInfo (RID, RName) VALUES (1, 'R')");
    Exec(db, "INSERT INTO AldoraMap (MapID, MapName, MapType) VALUES (1, 'Job', 1)");
    Exec(db, "INSERT INTO AldoraObject (ObjectID, MapID, Type, ObjectName) VALUES (1, 1, 0, 'pts')");
    sqlite3_stmt *p = nullptr, *c = nullptr, *e = nullptr, *k = nullptr;
    // State 4 is the index of "RTK-Fix" in BareWrite's kStates, and layer 3 becomes the value in
    // the Layer title.
    Check(sqlbridge::PrepareHandle(
              db,
              "INSERT INTO AldoraPoint (PointID, PointName, PointType, PointLayer, ActiveC, SiteID, SiteBaseID, "
              "State, [Time], Comment) VALUES (?, ?, 0, 3, 4, 0, 0, 4, ?, 'c')",
              &p),
          db);
    Check(sqlbridge::PrepareHandle(db, "INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (1, ?, ?)", &k), db);
    // CoordType 4 is what BareWrite's join asks for; a coordinate of another type would drop its
    // point from the bare report.
    Check(sqlbridge::PrepareHandle(
              db, "INSERT INTO AldoraCoord (CoordID, PointID, CoordType, X, Y, Z, CTime) VALUES (?, ?, 4, ?, ?, ?, ?)", &c),
          db);
    // The error matrix is diagonal: variances of 1e-4 in X and Y and 4e-4 in Z, that is 0.01, 0.01
    // and 0.02 as standard deviations.
    Check(sqlbridge::PrepareHandle(
              db,
              "INSERT INTO AldoraError (CoordID, EType, E1, E2, E3, E4, E5, E6, HDop, VDop, TDop, PDop, HRMS, VRMS, "
              "GPS, GLO, Epochs, AntID, AntH, AntS) VALUES (?, 1, 1e-4, 0, 0, 1e-4, 0, 4e-4, 0.8, 1.2, 0.9, 1.5, "
              "0.01, 0.02, 8, 6, 30, 'ANT', 1.5, 0)",
              &e),
          db);
    for (int i = 1; i <= points; ++i) {
        const std::string name = "P" + std::to_string(i);
        sqlite3_bind_int(p, 1, i);
        // SQLITE_TRANSIENT has SQLite copy the text, as name is gone at the end of each pass.
        sqlite3_bind_text(p, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(p, 3, 1.4e9 + i);
        Check(sqlite3_step(p), db), sqlite3_reset(p);
        sqlite3_bind_int(k, 1, i), sqlite3_bind_int(k, 2, i);
        Check(sqlite3_step(k), db), sqlite3_reset(k);
        sqlite3_bind_int(c, 1, i), sqlite3_bind_int(c, 2, i);
        // The three remainders move the points by different steps: i = 100 gives X + 0.3, Y - 1.1
        // and Z + 1.7. As 97, 89 and 83 are primes, a position comes back only after 716,539
        // points.
        sqlite3_bind_double(c, 3, kX + 0.1 * (i % 97)), sqlite3_bind_double(c, 4, kY - 0.1 * (i % 89));
        sqlite3_bind_double(c, 5, kZ + 0.1 * (i % 83)), sqlite3_bind_double(c, 6, 1.4e9 + i);
        Check(sqlite3_step(c), db), sqlite3_reset(c);
        sqlite3_bind_int(e, 1, i);
        Check(sqlite3_step(e), db), sqlite3_reset(e);
    }
    // Statements still open would make sqlite3_close fail and leave the file open.
    for (sqlite3_stmt* s : {p, c, e, k}) sqlite3_finalize(s);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

// The report's fixed texts in the bench's project: the header of every
// report (the clock is set to kProcessed) and the JSON document.
constexpr TReportTime kClock{2026, 12, 31, 1, 2, 3};
// The same moment stands in kClock, here and under "Processed" in kJson. All three must change
// together, or the comparison of bytes in TimedReport fails.
constexpr const char* kProcessed = "2026-12-31 01:02:03";

// Holds the values of this very bench, such as the project name "Gis" and the system "WGS 84", so
// a change to the fixture's settings may need one here. The closing line break is not included;
// BareWrite adds it.
constexpr std::string_view kJson =
    R"({"Title_Cap":[{"Program":"Program: ","Version":"Version: ","Creator":"Creator: ","Agency":"Agency: ","Project":"Project: ","Processed":"Processed: ","Unknown":"","CoordinateSystem":"Coordinate system: ","Units":"Units: ","HeightType":"Height type: ","Time":"Time "}],"Title":[{"Program":"Morvex Zava","Version":"1.0.0.0 Zava","Creator":"","Agency":"","Project":"Gis","Processed":"2026-12-31 01:02:03","Unknown":"","CoordinateSystem":"WGS 84","Units":"degrees","HeightType":"Elliptical","Time":"GPS time"}]})";

// A text table as the reports align one: columns as wide as their widest
// text (numbers one more), captions centred, a dash line, numbers and the
// coordinates to the right, columns joined by one blank.
struct Table {
    // One entry for each column; Write divides by their number, so there must be at least one.
    std::vector<const char*> Captions;
    // Both need an entry for every caption. Number only widens the column by one, while Right puts
    // the padding before the text.
    std::vector<bool> Number, Right;
    // Cell k of row r is at r * n + k: with five columns, row 2 and column 3 are at 13. The size
    // must be a multiple of the number of columns.
    std::vector<std::string> Cells;  // row by row

    // Measures every cell first and writes afterwards, since a column's width is known only after
    // its last row. The table is appended to text; without rows it is just the captions and the
    // dashes.
    void Write(std::string& text) const {
        namespace bare = bench::bare;
        const size_t n = Captions.size(), rows = Cells.size() / n;
        std::vector<int> width(n), chars(Cells.size());
        for (size_t c = 0; c < Cells.size(); ++c) chars[c] = bare::Chars(Cells[c]);
        for (size_t k = 0; k < n; ++k) {
            width[k] = bare::Chars(Captions[k]);
            for (size_t r = 0; r < rows; ++r) {
                const size_t c = r * n + k;
                // A number of six characters under "sN" makes the column seven wide, so a blank
                // stays before it; an empty cell asks for no extra blank.
                width[k] = std::max(width[k], chars[c] + (Number[k] && !Cells[c].empty() ? 1 : 0));
            }
        }
        std::string caption;
        for (size_t k = 0; k < n; ++k) {
            if (k) caption += ' ';
            bare::AppendCentred(caption, Captions[k], width[k]);
        }
        text += caption + "\r\n";
        // The dashes run under the whole caption line, the blanks between columns included.
        text.append(static_cast<size_t>(bare::Chars(caption)), '-');
        text += "\r\n";
        for (size_t r = 0; r < rows; ++r) {
            for (size_t k = 0; k < n; ++k) {
                if (k) text += ' ';
                const size_t c = r * n + k;
                // Cannot be negative, because the width is at least the count of each cell in the
                // column.
                const size_t pad = static_cast<size_t>(width[k] - chars[c]);
                if (Right[k]) text.append(pad, ' ');
                text += Cells[c];
                // The last column is padded too, so a row can end in blanks; trimming them would
                // change the bytes compared.
                if (!Right[k]) text.append(pad, ' ');
            }
            text += "\r\n";
        }
    }
};

// The dashes follow the title alone: "Map" gets five, whatever the map's name. With an empty value
// the blank after the title still stays.
void SectionTitle(std::string& text, const std::string& title, const std::string& value) {
    const std::string dashes(title.size() + 2, '-');
    text += "\r\n" + dashes + "\r\n" + title + " " + value + "\r\n" + dashes + "\r\n\r\n";
}

// A bare writer of the standard GIS report's bytes: one SQLite join of the
// points, their survey coordinates and error rows in their order in the
// object, the coordinates converted by the display system (the library
// call the report makes) and their sigmas turned into north, east and up,
// every text made with std::to_chars, the points' and the vertices' tables
// and the JSON document written as the report writes them.
double BareWrite(const fs::path& file, const TQVX_YQVCoordSys& cs, const bench::ReportFiles& out) {
    namespace bare = bench::bare;
    // The clock runs from before the database is opened until both files are written, as the
    // report's own time includes its files.
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    sqlite3_stmt* st = nullptr;
    // The count serves only to reserve room for the cells, so that the vectors need not grow while
    // rows are read.
    Check(sqlbridge::PrepareHandle(db, "SELECT Count(*) FROM AldoraComp", &st), db);
    Check(sqlite3_step(st), db);
    const size_t count = static_cast<size_t>(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    // The helpers below read columns by their position here, so a new column belongs at the end or
    // all later numbers move. The LEFT JOIN keeps a point that has no error row; its error columns
    // are then NULL and read as 0 or empty text.
    Check(sqlbridge::PrepareHandle(
              db,
              "SELECT M.MapName, P.PointLayer, P.PointName, P.[Time], P.Comment, P.CommentData, P.State, C.CoordID, "
              "C.X, C.Y, C.Z, C.CTime, E.AntID, E.AntH, E.AntS, E.HDop, E.VDop, E.TDop, E.PDop, E.HRMS, E.VRMS, "
              "E.GPS, E.GLO, E.Epochs, E.E1, E.E2, E.E3, E.E4, E.E5, E.E6 FROM AldoraMap M JOIN AldoraObject O ON "
              "O.MapID = M.MapID JOIN AldoraComp K ON K.ObjectID = O.ObjectID JOIN AldoraPoint P ON "
              "P.PointID = K.PointID JOIN AldoraCoord C ON C.PointID = P.PointID AND C.CoordType = 4 LEFT JOIN "
              "AldoraError E ON E.CoordID = C.CoordID ORDER BY K.OrderP",
              &st),
          db);
    static const char* const kStates[] = {"UNKNOWN", "Stand-alone", "Code-Diff", "RTK-Float",
                                          "RTK-Fix", "Calculated",  "TRAJ-POS"};
    // The order of the captions is tied to that of cells in the row loop and to the column numbers
    // set just below.
    Table points{{"Point Name",  "Point Time", "No",       "Longitude", "Latitude",      "Height, m", "Comment",
                  "CommentData", "Solution",   "Ant.Type", "Ant.Hgt",   "Hgt.meas.mode", "HDop",      "VDop",
                  "TDop",        "PDop",       "Sat(GPS)", "Sat(GLO)",  " Epochs",       "HRMS",      "VRMS",
                  "BaseName",    "sN",         "sE",       "sU"},
                 std::vector<bool>(25, false),
                 std::vector<bool>(25, false),
                 {}};
    // The sigmas are numbers and get the extra blank; the coordinates in columns 3 to 5 are only
    // set to the right.
    for (int k : {22, 23, 24}) points.Number[k] = points.Right[k] = true;
    for (int k : {3, 4, 5}) points.Right[k] = true;
    Table vertices{{"No", "Longitude", "Latitude", "Height, m", "Vertex Time"},
                   {false, false, false, false, false},
                   {false, true, true, true, false},
                   {}};
    points.Cells.reserve(25 * count);
    vertices.Cells.reserve(5 * count);
    std::string map, layer;
    // NULL becomes an empty string, as std::string must not be built from a null pointer. The copy
    // is needed because SQLite's text lasts only until the next step.
    const auto text = [&](int c) {
        const unsigned char* t = sqlite3_column_text(st, c);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    const auto decimal = [&](int c, int places) {
        std::string s;
        bare::AppendDecimal(s, sqlite3_column_double(st, c), places);
        return s;
    };
    const auto integer = [&](int c) {
        std::string s;
        bare::AppendInt(s, sqlite3_column_int64(st, c));
        return s;
    };
    // Takes seconds to whole ten-thousandths, rounding so that a double just below the value does
    // not lose one: 1400000001 becomes 14000000010000.
    const auto time = [&](int c) {
        std::string s;
        bare::AppendGpsTime(s, std::llround(sqlite3_column_double(st, c) * 10000));
        return s;
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Map and layer come from the first row and stand for all, which holds as MakeProject
        // writes a single map and layer.
        if (map.empty()) map = text(0), layer = text(1);
        const double x = sqlite3_column_double(st, 8), y = sqlite3_column_double(st, 9), z = sqlite3_column_double(st, 10);
        double a = 0, b = 0, c = 0;
        // Gives latitude in a, longitude in b, both in radians, and height in c. The table wants
        // longitude first, so b is written before a.
        cs.FromXYZ(x, y, z, a, b, c);
        std::string lon, lat, h;
        bare::AppendDms(lon, false, b * kRadToDeg);
        bare::AppendDms(lat, true, a * kRadToDeg);
        bare::AppendFixed(h, c, 4);
        // The sigmas in north, east and up at the point (E1..E6: xx, xy, xz, yy, yz, zz).
        double la = 0, lo = 0, he = 0;
        XYZToBLH(x, y, z, nullptr, la, lo, he);
        double e[6];
        for (int i = 0; i < 6; ++i) e[i] = sqlite3_column_double(st, 24 + i);
        // The first list is the diagonal xx, yy, zz, the second xy, xz, yz. With this bench's
        // variances east keeps 0.01, while north mixes in Z: the root of 1e-4 * (1 + 3 * cos²
        // 48.5°), about 0.0152.
        const TLocPrecision s = CovarianceXYZToNEU({e[0], e[3], e[5]}, {e[1], e[2], e[4]}, la, lo);
        const int state = sqlite3_column_int(st, 6);
        // The "No" column shows the CoordID, not a running count, and both tables use it.
        const std::string no = integer(7);
        // One row in the order of the captions; the three empty cells at the end are filled with
        // the sigmas once the row is in the table.
        const std::string cells[25] = {text(2),
                                       time(3),
                                       no,
                                       lon,
                                       lat,
                                       h,
                                       text(4),
                                       text(5),
                                       state >= 0 && state <= 6 ? kStates[state] : "",
                                       text(12),
                                       decimal(13, 3),
                                       sqlite3_column_int(st, 14) ? "Vertical" : "Slant",
                                       decimal(15, 3),
                                       decimal(16, 3),
                                       decimal(17, 3),
                                       decimal(18, 3),
                                       integer(21),
                                       integer(22),
                                       integer(23),
                                       decimal(19, 3),
                                       decimal(20, 3),
                                       "",
                                       {},
                                       {},
                                       {}};
        points.Cells.insert(points.Cells.end(), std::begin(cells), std::end(cells));
        // Index of the row's "sN" cell, 22 after the first row. The first two sigmas change
        // places: Sigma[1] goes under "sN" and Sigma[0] under "sE".
        const size_t at = points.Cells.size() - 3;
        bare::AppendDecimal(points.Cells[at], s.Sigma[1], 4);
        bare::AppendDecimal(points.Cells[at + 1], s.Sigma[0], 4);
        bare::AppendDecimal(points.Cells[at + 2], s.Sigma[2], 4);
        // The vertex time is the coordinate's CTime, not the point's own Time; MakeProject gives
        // both the same value.
        for (const std::string& v : {no, lon, lat, h, time(11)}) vertices.Cells.push_back(v);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    std::string t;
    // From here the sections must follow the report's order exactly, since TimedReport compares
    // whole files.
    for (const std::string& l : bare::HeaderLines("Gis", kProcessed)) t += l + "\r\n";
    SectionTitle(t, "Map", map);
    SectionTitle(t, "Layer", layer);
    SectionTitle(t, "points", "");
    points.Write(t);
    SectionTitle(t, "Vertexes", "");
    vertices.Write(t);
    bare::WriteUtf16File(out.Text, t);
    std::string json(kJson);
    json += "\r\n";
    bare::WriteFile(out.Json, json);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int points = bench::IntOption(argc, argv, "--points", 10000);
    const fs::path dir = bench::MakeBenchFolder("bench-gis", "Gis");
    // The bench works on a copy of the coordinate system database, which goes with the folder at
    // the end.
    fs::copy_file(MZ_CRS_DB, dir / "CoordinateSystemDB.db3");
    MakeProject(dir / "Gis.wqa", points);

    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "no coordinate library\n");
        return 1;
    }
    SetCrsDatabasePath((dir / "CoordinateSystemDB.db3").string());
    int rc = 0;
    {
        bench::ReportBenchProject fixture(dir, "Gis");
        // The callback refers to the fixture, so it may stay installed only while the fixture
        // lives; the services are reset at the end of the block.
        Services().ParamDatabase = [&] { return fixture.param.get(); };
        fixture.params.FTReport = 0;
        fixture.params.FReport = 0;
        // Matches the single blank that Table::Write puts between columns.
        fixture.params.ReportSeparator = " ";
        // Both writers convert with this one object, so their coordinates agree and both times
        // carry the cost of the conversion.
        TQVX_YQVCoordSys cs;
        cs.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        SetReportFileOpener([](const std::string&) { return true; });

        // Declared after the fixture and cs, so the last report manager is destroyed before the
        // objects it points to.
        std::optional<TQVX_ReportManager> reports;  // freed outside the timing
        // The status is kept rather than returned at once, so the clean-up below also runs when
        // the reports differ.
        rc = bench::TimedReport(
            argc, argv, dir / "bare",
            {"points " + std::to_string(points), "bare SQLite join + to_chars, same bytes", "standard GIS report (text)"},
            [&](const bench::ReportFiles& out) { return BareWrite(dir / "Gis.wqa", cs, out); },
            [&] {
                // Construction and the building of the id list are timed with the report. The old
                // manager is already gone through the last callback; otherwise emplace would
                // destroy it within the timing.
                reports.emplace(fixture.project.get(), fixture.manager.get());
                // A fixed clock gives the report the same processing time as the bare writer's
                // header and JSON.
                reports->Clock = [] { return kClock; };
                reports->CoordSys = &cs;
                reports->CoordKind = 1;
                reports->TimeMode = 2;
                std::string ids;
                // Three points give "1,2,3"; the default 10,000 make a list of 48,893 characters.
                for (int i = 1; i <= points; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
                reports->GisWhereClauses = {" WHERE (((AldoraPoint.PointID) in (" + ids + ")))"};
                return reports->WriteReport(13);
            },
            [&] { reports.reset(); });
        Services() = CoordSysServices{};
    }
    // Comes after the block, when cs and the report manager no longer exist.
    ReleaseFactory();
    fs::remove_all(dir);
    return rc;
}
