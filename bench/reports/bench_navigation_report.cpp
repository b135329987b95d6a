// A record set of 24 hours at 1 Hz (or --hours H) written straight into a
// project, then timed: a bare writer of the report's bytes (its enabled
// Epochs rows read with bare SQLite in time order, every text made with
// std::to_chars, the text, HTML and JSON files written), and the navigation
// report of the record set written as text, HTML and JSON with a WGS 84
// geographic display system. Checks that both wrote the same bytes and
// reports both times and their ratio.
#include "coordsys/CSTrans.h"
#include "coordsys/CoordSysServices.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/GeoRoutines.h"
#include "core/Params.h"
#include "core/Wgs84Definitions.h"
#include "gnss/Antenna.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "reports/ReportManager.h"
#include "calculator/DopReport.h"
#include "ReportBenchProject.h"

#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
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
constexpr int64_t kStart = 1'400'000'000LL * 10000;
constexpr double kRadToDeg = 180.0 / std::numbers::pi;  // as the display system turns radians

void MakeProject(const fs::path& file, int epochs) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    char sql[256];
    std::snprintf(sql, sizeof sql,
                  "INSERT INTO Recordset (RecID, FileID, Name, RecType, X, Y, Z) VALUES (1, 1, 'R1', 0, %.4f, %.4f, %.4f)", kX,
                  kY, kZ);
    Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlbridge::PrepareHandle(
              db,
              "INSERT INTO Epochs (EpochID, FileID, RecID, GPSTime, NumSat, X, Y, Z, RMS, PDOP, TOffset, Enabled) "
              "VALUES (?, 1, 1, ?, ?, ?, ?, ?, ?, ?, ?, -1)",
              &st),
          db);
    for (int k = 0; k < epochs; ++k) {
        sqlite3_bind_int(st, 1, k + 1);
        sqlite3_bind_double(st, 2, static_cast<double>(kStart) / 10000 + k);
        sqlite3_bind_int(st, 3, 8 + k % 5);
        sqlite3_bind_double(st, 4, kX + 0.01 * (k % 97));
        sqlite3_bind_double(st, 5, kY - 0.01 * (k % 89));
        sqlite3_bind_double(st, 6, kZ + 0.01 * (k % 83));
        sqlite3_bind_double(st, 7, 0.5 + 0.001 * (k % 50));
        sqlite3_bind_double(st, 8, 1.5 + 0.01 * (k % 30));
        sqlite3_bind_double(st, 9, 1e-7 * (k % 11));
        Check(sqlite3_step(st), db);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// The report's fixed texts in the bench's project: the header of every
// report (the clock is set to kProcessed), the HTML page up to the record
// set's rows and the JSON document.
constexpr TReportTime kClock{2026, 12, 31, 1, 2, 3};
constexpr const char* kProcessed = "2026-12-31 01:02:03";

constexpr std::string_view kHtmlHead = R"(<HTML>
<HEAD>
  <TITLE>Nav</TITLE>
  <META content="text/html; charset=UTF-8" http-equiv=Content-Type>
  <META name=GENERATOR content="Corvane GNSS">
</HEAD>
<BODY background=Background_Logo.png><FONT size=2 face=Arial>
<P>
<CENTER><B><FONT size=+3><I>Project: </I>Nav</FONT></B></CENTER>
<P>
<P>
<P>
<HR width="100%">
<P>
<TABLE>
<TR>
<TD ROWSPAN=8 align=left>
<img src="Logo.png" alt="Circuit layout" />
</TD>
<TD align=left>
<B>Program: </B>
</TD>
<TD align=left>
Morvex Zava
</TD>
<TD align=left>
<B>Coordinate system: </B>
</TD>
<TD align=left>
WGS 84
</TD>
</TR>
<TR>
<TD align=left>
<B>Version: </B>
</TD>
<TD align=left>
1.0.0.0 Zava
</TD>
<TD align=left>
<B>Units: </B>
</TD>
<TD align=left>
degrees
</TD>
</TR>
<TR>
<TD align=left>
<B>Creator: </B>
</TD>
<TD align=left>
-
</TD>
<TD align=left>
<B>Height type: </B>
</TD>
<TD align=left>
Elliptical
</TD>
</TR>
<TR>
<TD align=left>
<B>Agency: </B>
</TD>
<TD align=left>
-
</TD>
<TD align=left>
<B>Time </B>
</TD>
<TD align=left>
GPS time
</TD>
</TR>
<TR>
<TD align=left>
<B>Project: </B>
</TD>
<TD align=left>
Nav
</TD>
</TR>
<TR>
<TD align=left>
<B>Processed: </B>
</TD>
<TD align=left>
2026-12-31 01:02:03
</TD>
</TR>
</TABLE>
<P>
<HR width="100%">
<P>
<P>
<I><B><FONT size=+3>Navigation</FONT></B></I>
<P>
<P>
<HR width="100%">
<P>
<TABLE>
)";

constexpr std::string_view kHtmlColumns = R"(</TABLE>
<P>
<HR width="100%">
<P>
<P>
<TABLE border=2 cellPadding=4 cellSpacing=2>
<TD align=middle>
No
</TD>
<TD align=middle>
GPS time
</TD>
<TD align=middle>
RMS, m
</TD>
<TD align=middle>
PDOP
</TD>
<TD align=middle>
TOffset
</TD>
<TD align=middle>
NumSat
</TD>
<TD align=middle>
 
</TD>
<TD align=middle>
Longitude °
</TD>
<TD align=middle>
 
</TD>
<TD align=middle>
Latitude °
</TD>
<TD align=middle>
Height, m
</TD>
)";

constexpr std::string_view kHtmlTail = R"(</TR>
</TABLE>
<P>
<HR width="100%">
<P>
</BODY>
</HTML>
)";

constexpr std::string_view kJson =
    R"({"Title_Cap":[{"Program":"Program: ","Version":"Version: ","Creator":"Creator: ","Agency":"Agency: ","Project":"Project: ","Processed":"Processed: ","Unknown":"","CoordinateSystem":"Coordinate system: ","Units":"Units: ","HeightType":"Height type: ","Time":"Time "}],"Title":[{"Program":"Morvex Zava","Version":"1.0.0.0 Zava","Creator":"","Agency":"","Project":"Nav","Processed":"2026-12-31 01:02:03","Unknown":"","CoordinateSystem":"WGS 84","Units":"degrees","HeightType":"Elliptical","Time":"GPS time"}]})";

// The text with each line end as CR LF.
void AppendCrLf(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
}

// The texts of one epoch row in the report's column order.
struct Row {
    std::string cells[9];
};

// A line of text made in `line` and written as UTF-16 once it is whole.
void EndLine(bench::bare::BufferedFile& file, std::string& line) {
    line += "\r\n";
    file.WriteUtf16(line);
    line.clear();
}

// A bare writer of the navigation report's bytes: the record set's and its
// enabled epochs' rows read with bare SQLite, the coordinates converted by
// the display system (the library call the report makes), every text made
// with std::to_chars, the aligned text table, the HTML page and the JSON
// document written as the report writes them.
double BareWrite(const fs::path& file, const TQVX_YQVCoordSys& cs, const bench::ReportFiles& out) {
    namespace bare = bench::bare;
    const auto t0 = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.string().c_str(), &db), db);
    sqlite3_stmt* st = nullptr;
    Check(sqlbridge::PrepareHandle(db, "SELECT Name, X, Y, Z FROM Recordset WHERE RecID = 1", &st), db);
    Check(sqlite3_step(st), db);
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const double rx = sqlite3_column_double(st, 1), ry = sqlite3_column_double(st, 2), rz = sqlite3_column_double(st, 3);
    sqlite3_finalize(st);

    // Longitude, latitude and height texts of an earth-centred point.
    const auto coordinates = [&](double x, double y, double z, std::string& lon, std::string& lat, std::string& h) {
        double a = 0, b = 0, c = 0;
        cs.FromXYZ(x, y, z, a, b, c);
        bare::AppendDms(lon, false, b * kRadToDeg);
        bare::AppendDms(lat, true, a * kRadToDeg);
        bare::AppendFixed(h, c, 4);
    };

    Check(sqlbridge::PrepareHandle(db, "SELECT Count(*) FROM Epochs WHERE RecID = 1 AND Enabled <> 0", &st), db);
    Check(sqlite3_step(st), db);
    const int64_t count = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    Check(sqlbridge::PrepareHandle(
              db,
              "SELECT GPSTime, RMS, PDOP, TOffset, NumSat, X, Y, Z FROM Epochs WHERE RecID = 1 AND Enabled <> 0 "
              "ORDER BY GPSTime",
              &st),
          db);
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(count));
    for (int64_t n = 1; sqlite3_step(st) == SQLITE_ROW; ++n) {
        Row& r = rows.emplace_back();
        bare::AppendInt(r.cells[0], n);
        bare::AppendGpsTime(r.cells[1], std::llround(sqlite3_column_double(st, 0) * 10000));
        bare::AppendDecimal(r.cells[2], sqlite3_column_double(st, 1), 4);
        bare::AppendDecimal(r.cells[3], sqlite3_column_double(st, 2), 1);
        bare::AppendDecimal(r.cells[4], sqlite3_column_double(st, 3), 4);
        bare::AppendInt(r.cells[5], sqlite3_column_int64(st, 4));
        coordinates(sqlite3_column_double(st, 5), sqlite3_column_double(st, 6), sqlite3_column_double(st, 7), r.cells[6],
                    r.cells[7], r.cells[8]);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    // The text: header, record set, then the table with its columns as wide
    // as their widest text (numbers one more), numbers and coordinates to the right.
    bare::BufferedFile text(out.Text);
    text.Write("\xFF\xFE");
    std::string line;
    for (const std::string& l : bare::HeaderLines("Nav", kProcessed)) line += l, EndLine(text, line);
    std::string lon, lat, h;
    coordinates(rx, ry, rz, lon, lat, h);
    const std::pair<std::string, std::string> block[] = {
        {"Recordset: ", name}, {"Mode: ", "Static"}, {"Antenna type: ", ""}, {"Antenna height: ", "0.000 m (Vectical)"}};
    for (const auto& [caption, value] : block) line = caption + value, EndLine(text, line);
    for (const std::string* v : {&lon, &lat, &h}) line = *v, EndLine(text, line);
    EndLine(text, line);
    const char* captions[9] = {"No", "GPS time", "RMS, m", "PDOP", "TOffset", "NumSat", "Longitude", "Latitude", "Height, m"};
    const bool number[9] = {true, false, true, true, true, true, false, false, false};
    const bool right[9] = {true, false, true, true, true, true, true, true, true};
    int width[9];
    for (int k = 0; k < 9; ++k) {
        width[k] = bare::Chars(captions[k]);
        for (const Row& r : rows) width[k] = std::max(width[k], bare::Chars(r.cells[k]) + (number[k] ? 1 : 0));
    }
    for (int k = 0; k < 9; ++k) {
        if (k) line += ' ';
        bare::AppendCentred(line, captions[k], width[k]);
    }
    const size_t dashes = static_cast<size_t>(bare::Chars(line));
    EndLine(text, line);
    line.assign(dashes, '-');
    EndLine(text, line);
    for (const Row& r : rows) {
        for (int k = 0; k < 9; ++k) {
            if (k) line += ' ';
            const size_t pad = static_cast<size_t>(width[k] - bare::Chars(r.cells[k]));
            if (right[k]) line.append(pad, ' ');
            line += r.cells[k];
            if (!right[k]) line.append(pad, ' ');
        }
        EndLine(text, line);
    }
    EndLine(text, line);
    EndLine(text, line);

    // The HTML page: the record set's rows, the table's cells.
    bare::BufferedFile page(out.Html);
    std::string html;
    AppendCrLf(html, kHtmlHead);
    const auto row2 = [&](std::string_view c, std::string_view v) {
        html += "<TR>\r\n<TD align=left>\r\n<B>";
        html += c.empty() ? "-" : c;
        html += "</B>\r\n</TD>\r\n<TD align=middle>\r\n";
        html += v.empty() ? "-" : v;
        html += "\r\n</TD>\r\n</TR>\r\n";
    };
    for (const auto& [c, v] : block) row2(c, v);
    for (const std::string* v : {&lon, &lat, &h}) row2("", *v);
    AppendCrLf(html, kHtmlColumns);
    const auto cell = [&](const char* align, std::string_view v) {
        html += "<TD align=";
        html += align;
        html += ">\r\n";
        html += v;
        html += "\r\n</TD>\r\n";
    };
    for (const Row& r : rows) {
        html += "<TR>\r\n";
        for (int k = 0; k < 6; ++k) cell("left", r.cells[k]);
        cell("right", " "), cell("right", r.cells[6]), cell("right", " "), cell("right", r.cells[7]);
        cell("right", r.cells[8]);
        page.Write(html);
        html.clear();
    }
    AppendCrLf(html, kHtmlTail);
    page.Write(html);

    std::string json(kJson);
    json += "\r\n";
    bare::WriteFile(out.Json, json);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int epochs = bench::IntOption(argc, argv, "--hours", 24) * 3600;
    const fs::path dir = bench::MakeBenchFolder("bench-reports", "Nav");
    fs::copy_file(MZ_CRS_DB, dir / "CoordinateSystemDB.db3");
    MakeProject(dir / "Nav.wqa", epochs);

    if (!LoadCoordLibraryFrom(std::string(MZ_BINARY_DIR) + "/bin/libcrsmath.so")) {
        std::fprintf(stderr, "no coordinate library\n");
        return 1;
    }
    SetCrsDatabasePath((dir / "CoordinateSystemDB.db3").string());
    int rc = 0;
    {
        bench::ReportBenchProject fixture(dir, "Nav");
        TXNV_Database* project = fixture.project.get();
        Services().ParamDatabase = [&] { return fixture.param.get(); };
        fixture.params.FTReport = 1;
        fixture.params.ReportSeparator = " ";
        TQVX_YQVCoordSys cs;
        cs.LoadFromXml("GEODETIC", "WGS 84", wgs84::GeographicDefinition());
        TQVX_Recordset r(project, fixture.param.get());
        r.ID = 1;
        r.Name = "R1";
        r.RecType = 0;
        r.X = kX, r.Y = kY, r.Z = kZ;
        r.Antenna->Clear();
        SetReportFileOpener([](const std::string&) { return true; });

        std::optional<TQVX_ReportManager> reports;  // freed outside the timing
        rc = bench::TimedReport(
            argc, argv, dir / "bare",
            {"epochs " + std::to_string(epochs), "bare SQLite read + to_chars, same bytes",
             "navigation report (text, HTML, JSON)"},
            [&](const bench::ReportFiles& out) { return BareWrite(dir / "Nav.wqa", cs, out); },
            [&] {
                reports.emplace(project, fixture.manager.get());
                reports->Clock = [] { return kClock; };
                reports->CoordSys = &cs;
                reports->CoordKind = 1;
                reports->TimeMode = 2;
                reports->WithMapImage = false;
                reports->Items(0).push_back(&r);
                return reports->WriteReport(0);
            },
            [&] { reports.reset(); });
        Services() = CoordSysServices{};
    }
    ReleaseFactory();
    fs::remove_all(dir);
    return rc;
}
