// The national layouts of the GIS report: the text layouts of Italy (IGM95
// UTM and geographic, "|" lines), Hungary (EOV with VITEL 2009 heights and
// WGS 84 geographic, three-line records under job and station blocks) and
// Lithuania (LKS94 with Baltic heights, RTK bases and survey points), and
// the semicolon-separated layouts of Turkey, Poland and Czechia. Each fixes
// its own coordinate system (Poland and Czechia take the display system);
// numbers are written with "." and CSV values holding the separator, a quote
// or a line break are quoted (RFC 4180), so the columns stay in place.
#include "reports/ReportManager.h"

#include "GisReportSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/GeoRoutines.h"
#include "localization/VectorGeometry.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"
#include "processing/ProcessManager.h"

#include <cmath>
#include <optional>

namespace qvx {

namespace {

using namespace gisreport;

std::string F3(double v) { return FormatPicture("0.000", v); }

// Characters from..from+count-1 (0-based) of a UTF-8 text.
std::string Utf8Slice(const std::string& s, size_t from, size_t count) {
    // Counts characters by their lead bytes and copies whole ones, so a cut can't fall inside a
    // letter: from "Győr", starting at 1 with count 2, comes "yő", three bytes. A start past the
    // end gives an empty text.
    std::string out;
    size_t index = 0;
    for (size_t i = 0; i < s.size();) {
        size_t len = 1;
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The tests must run from the highest bound down, since a lead byte of 0xF0 also passes
        // the tests for 0xE0 and 0xC0. Any lower byte counts as one character, so the loop moves
        // on even in malformed text.
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        if (index >= from && index < from + count) out.append(s, i, len);
        i += len;
        ++index;
    }
    return out;
}

// The text columns of a layout: name, size, caption and alignment.
struct TGisColumn {
    // The defaults let a layout give a bare name: {"X"} means 50 wide, no caption, left aligned.
    const char* Name;
    int Size = 50;
    std::string Caption = {};
    TMemAlign Align = TMemAlign::Left;
};

// Replaces the fields of the table. The order of the list becomes the order of the values in a
// line, whatever order the writers set them in.
void DefineTextColumns(TQVX_MemTable& table, const std::vector<TGisColumn>& columns) {
    table.ClearFields();
    for (const TGisColumn& c : columns) {
        TMemField& f = table.AddField(c.Name, TMemFieldType::Text, c.Size);
        f.DisplayLabel = c.Caption;
        f.Alignment = c.Align;
    }
}

// The rows as lines of values joined by the separator, each value quoted
// when it holds the separator, a quote or a line break; the columns named
// in verbatim are written as they stand.
void CsvLines(const TQVX_MemTable& table, char separator, std::vector<std::string>& lines,
              const std::vector<std::string>& verbatim = {}) {
    // Writes the values alone, without a heading line. A null value becomes an empty text.
    for (size_t r = 0; r < table.RowCount(); ++r) {
        std::string line;
        for (int i = 0; i < table.FieldCount(); ++i) {
            const dao::Variant& v = table.Value(r, i);
            const std::string text = v.IsNull() ? std::string() : v.AsString();
            const bool asIs = std::find(verbatim.begin(), verbatim.end(), table.Field(i).Name) != verbatim.end();
            // The separator goes before every column except the first, also when the value is
            // empty, so 1, nothing and 3 give "1;;3" and the columns keep their places.
            if (i) line += separator;
            line += asIs ? text : CsvField(text, separator);
        }
        lines.push_back(line);
    }
}

// "DD/MM/YYYY " + the time format of the settings in a time mode.
std::string DefaultTimeText(int mode, int64_t t) {
    // Falls back to "hh:nn:ss" when there are no parameters or their time format is empty. The
    // blank after the date is what SplitAtBlank cuts at, so the date part must stay free of
    // blanks.
    TQVX_Params* p = ProcessParams();
    const std::string format = "DD/MM/YYYY " + (p && !p->TimeFormat.empty() ? p->TimeFormat : std::string("hh:nn:ss"));
    return TQVX_Scenario::FormatTime(mode, format.c_str(), true, t);
}

// The text before and after the first blank.
std::pair<std::string, std::string> SplitAtBlank(const std::string& s) {
    // "07/03/2024 09:05:10" gives the date and the clock. Later blanks stay in the second part,
    // and a text without a blank comes back whole in the first, with the second empty.
    const size_t b = s.find(' ');
    if (b == std::string::npos) return {s, {}};
    return {s.substr(0, b), s.substr(b + 1)};
}

// Takes the member function that sets up a system, so that each layout names its system in one
// line. The caller owns the result.
std::unique_ptr<TQVX_YQVCoordSys> NationalSystem(void (TQVX_YQVCoordSys::*assign)()) {
    auto s = std::make_unique<TQVX_YQVCoordSys>();
    ((*s).*assign)();
    return s;
}

}  // namespace

// ---- column sets ----------------------------------------------------------------

void TQVX_ReportManager::DefineGisItaliaColumns(TQVX_MemTable& t) {
    // The order here is the order of the fields in a "|" line; WriteGisItalia fills them by name.
    // Moving an entry shifts the columns for whoever reads the file.
    DefineTextColumns(t, {{"Name", 255},
                          {"X"},
                          {"Y"},
                          {"HE"},
                          {"HO"},
                          {"Anten"},
                          {"Comment", 255},
                          {"Empty"},
                          {"EmptyP"},
                          {"Lat"},
                          {"Lon"},
                          {"NumSat"},
                          {"GDOPx10"},
                          {"PDOPx10"},
                          {"EN"},
                          {"EH"},
                          {"NH"},
                          {"EmptyE"}});
}

// The 21 columns make three lines of seven, so a column's place decides what it stands under.
// Empty1 and Empty2 come below Point ID and take the rest of a long name; Empty3 comes below
// Ant.Type and takes the rest of the antenna name.
void TQVX_ReportManager::DefineGisHungaryColumns(TQVX_MemTable& t) {
    const TMemAlign C = TMemAlign::Center, L = TMemAlign::Left;
    const std::string local = " (" + GetStr(272) + ")";
    DefineTextColumns(t, {{"Point ID", 255, GetStr(373), L},
                          {"Code", 50, GetStr(690) + "," + GetStr(460), L},
                          {"Solution", 50, GetStr(205), L},
                          {"Latitude", 50, GetStr(109) + " (WGS84)", L},
                          {"Longitude", 50, GetStr(110) + " (WGS84)", L},
                          {"Ell.Hgt", 50, "Ellip.mag", C},
                          {"Hrms", 255, "Hrms", C},
                          {"Empty1", 50, " ", L},
                          {"Ant.Type", 50, GetStr(381), L},
                          {"Ant.Hgt[m]", 50, GetStr(729), L},
                          {"Y-eov", 50, GetStr(265) + local, L},
                          {"X-eov", 50, GetStr(267) + local, L},
                          {"Z-eov", 50, GetStr(268), C},
                          {"Vrms", 50, "Vrms", C},
                          {"Empty2", 50, " ", L},
                          {"Empty3", 50, " ", L},
                          {"Hgt.meas.mode", 50, GetStr(730), L},
                          {"Satellites(GPS+Glo)", 50, GetStr(370) + "(GPS+Glo)", L},
                          {"Date/Time (GPS)", 50, GetStr(364) + "(GPS)", L},
                          {"Epochs", 50, GetStr(202), C},
                          {"PDOP", 50, "PDOP", C}});
}

// One column set serves both the bases and the survey points, so the two sections of the file have
// the same 22 fields. A field added here has to be filled in FillCoordDataset as well as in
// WriteGisLithuania.
void TQVX_ReportManager::DefineGisLithuaniaColumns(TQVX_MemTable& t) {
    DefineTextColumns(t, {{"Name", 255},       {"North"},        {"East"},     {"Hgt(ort)"},     {"Description"}, {"Code"},
                          {"Attributes", 255}, {"SolutionType"}, {"HRMS"},     {"VRMS"},         {"PDOP"},        {"AntHeightT"},
                          {"AntHeightU"},      {"BaseID"},       {"BaseName"}, {"BaseDistance"}, {"Sats"},        {"Epochs"},
                          {"OcupationTime"},   {"Refs"},         {"Date"},     {"Time"}});
}

void TQVX_ReportManager::DefineGisTurkeyColumns(TQVX_MemTable& t) {
    DefineTextColumns(t, {{"Name", 255},
                          {"Time"},
                          {"Epochs"},
                          {"ObservationRate"},
                          {"Satellites(GPS+Glo)"},
                          {"RMS"},
                          {"PDOP"},
                          {"SolutionType"},
                          {"BaseName"},
                          {"East"},
                          {"North"},
                          {"Hgt"}});
}

// Differs from the Czech set by the "95% error" column and by having no "Date Time". WriteGisCsv
// fills both sets with shared code and sets these two by style.
void TQVX_ReportManager::DefineGisPolandColumns(TQVX_MemTable& t) {
    DefineTextColumns(t, {{"Point Name", 255},
                          {"Point Time"},
                          {"No. of epochs"},
                          {"X"},
                          {"Y"},
                          {"Z"},
                          {"Comment", 255},
                          {"Solution"},
                          {"Ant.Type"},
                          {"Ant.Hgt"},
                          {"Hgt.meas.mode"},
                          {"Status"},
                          {"PDop"},
                          {"Sat(GPS)"},
                          {"Sat(GLO)"},
                          {"HRMS"},
                          {"VRMS"},
                          {"Vector Identifier"},
                          {"Vector Length"},
                          {"95% error"}});
}

void TQVX_ReportManager::DefineGisCzechColumns(TQVX_MemTable& t) {
    DefineTextColumns(t, {{"Point Name", 255},
                          {"Date Time"},
                          {"Point Time"},
                          {"No. of epochs"},
                          {"X"},
                          {"Y"},
                          {"Z"},
                          {"Comment", 255},
                          {"Solution"},
                          {"Ant.Type"},
                          {"Ant.Hgt"},
                          {"Hgt.meas.mode"},
                          {"Status"},
                          {"PDop"},
                          {"Sat(GPS)"},
                          {"Sat(GLO)"},
                          {"HRMS"},
                          {"VRMS"},
                          {"Vector Identifier"},
                          {"Vector Length"}});
}

// ---- ITALIA ---------------------------------------------------------------------

void TQVX_ReportManager::WriteGisItalia(std::vector<std::string>& lines, std::string& fileName) {
    // Held in a local variable for the whole method, so that the number texts made below fall
    // within its scope.
    DotSeparatorScope dot;
    fileName = FileNamePrefix() + "GisReport.txt";
    // Set up by hand because this system takes a zone as argument, which NationalSystem has no
    // place for.
    auto utm = std::make_unique<TQVX_YQVCoordSys>();
    utm->AssignIgm95Utm(Utm32);
    const auto geographic = NationalSystem(&TQVX_YQVCoordSys::AssignIgm95Geodetic);
    TQVX_MemTable table;
    DefineGisItaliaColumns(table);
    const bool html = Params().FTReport == 1 && Html;
    // Each clause gives a table of its own, written and emptied at the end of the turn. The table
    // is shared between turns, but the column set is the same for all.
    for (const std::string& clause : GisWhereClauses) {
        const std::vector<int32_t> ids = IdNumbers(IdsOfCondition(clause, false));
        auto rs = Database->OpenRecordset(GisPointSql(
            *Database, ids, false, " ORDER BY AldoraObject.Type, AldoraObject.ObjectID, AldoraComp.OrderP, AldoraPoint.PointID"));
        const TFieldPointCoordReader reader(*Database, ids);
        const TGisRowReader rows(*rs);
        for (; !rs->Eof(); rs->MoveNext()) {
            const TGisRow row = rows.Read();
            // A row yields one coordinate for a single point, one for each vertex of a line or
            // area, and none for other types. The flag carries whether the coordinate was read: a
            // single point without one still gets its row, while vertices come in as good.
            std::vector<std::pair<RAldoraKQVCoordFull, bool>> coords;
            if (IsSinglePoint(row.PointType)) {
                const TGisCoord c = ReadGisCoord(reader, row, true);
                coords.emplace_back(c, c.Ok);
            } else if (IsVertexPoint(row.PointType)) {
                for (const RAldoraKQVCoordFull& v : ReadGisVertices(reader, row, true)) coords.emplace_back(v, true);
            }
            for (const auto& [c, ok] : coords) {
                const double nan = std::nan("");
                // Without a coordinate X goes in as NaN, so the numbers left in the record are not
                // turned into a position.
                const std::array<std::string, 3> grid = SystemTexts(*utm, ok ? c.X : nan, c.Y, c.Z, "0.000");
                std::array<std::string, 3> geo{"None", "None", "None"};
                double lat = NAN, lon = NAN, h = NAN;
                if (ok) {
                    // A failed conversion marks the latitude as NaN. geoOk then turns false, the
                    // row keeps "None" for its geographic values, and the report goes on.
                    try {
                        geographic->FromXYZ(c.X, c.Y, c.Z, lat, lon, h);
                    } catch (const std::exception&) {
                        lat = NAN;
                    }
                }
                const bool geoOk = std::isfinite(lat) && std::isfinite(lon) && std::isfinite(h);
                if (geoOk) geo = geographic->FormatLatLonDMS(lat, lon, h, 3);
                const TCovariance cv = CovarianceOf(c);
                // FromXYZ gives radians, and the rotation to north, east and up is called with
                // degrees: 0.7854 becomes 45. Without a geographic position the correlations are
                // those of a default TLocPrecision.
                const TLocPrecision p = geoOk ? CovarianceXYZToNEU({cv.xx, cv.yy, cv.zz}, {cv.xy, cv.xz, cv.yz},
                                                                   lat * 180.0 / M_PI, lon * 180.0 / M_PI)
                                              : TLocPrecision{};
                table.Append();
                table.Set("Name", row.PointName);
                // Two heights go out: HO comes from the UTM system, HE from the geographic one.
                table.Set("X", grid[0]), table.Set("Y", grid[1]), table.Set("HO", grid[2]);
                table.Set("Lat", geo[0]), table.Set("Lon", geo[1]), table.Set("HE", geo[2]);
                table.Set("Anten", F3(c.AntH));
                table.Set("Comment", row.Comment);
                table.Set("Empty", " ");
                table.Set("EmptyP", " .");
                table.Set("NumSat", std::to_string(c.GPS + c.GLO));
                // The plain sum of the three DOPs, as the receivers' format has it.
                table.Set("GDOPx10", std::to_string(RoundHalfEven((c.HDop + c.VDop + c.TDop) * 10.0)));
                // Written as tenths without a decimal point: a PDOP of 2.3 becomes 23. An exact
                // half goes to the even neighbour, so 1.25 gives 12.
                table.Set("PDOPx10", std::to_string(RoundHalfEven(c.PDop * 10.0)));
                table.Set("EN", F3(p.Correlation[0]));
                table.Set("EH", F3(p.Correlation[1]));
                table.Set("NH", F3(p.Correlation[2]));
                table.Set("EmptyE", " ");
            }
        }
        // A clause that found no rows leaves no trace, neither an empty HTML section nor text.
        if (table.IsEmpty()) continue;
        if (html) {
            Html->BeginDataTable(GetStr(709));
            Html->WriteDataSet(table, true, CoordSys && CoordSys->IsGeodetic() && Params().DecimalDegrees);
            Html->EndSection();
        }
        MemDataToText(table, lines, "|", false);
        // Without this the next clause would write the rows of this one again.
        table.EmptyTable();
    }
}

// ---- HUNGARY --------------------------------------------------------------------

void TQVX_ReportManager::AddHungaryJobHeader(std::vector<std::string>& lines, const std::string& receiverName,
                                             const std::string& receiverCode, const std::string& surveyor) {
    // The labels are padded to 17 characters, and the fixed one is typed out to match, so the
    // colons stand in one column. Without project properties the job name stays empty.
    TQVX_ProjectProperties* p = Properties();
    lines.push_back(GetStr(736));
    lines.push_back(std::string(20, '-'));
    lines.push_back(WPadRight(GetStr(657), 17) + " : " + receiverName);
    lines.push_back(WPadRight(GetStr(658), 17) + " : " + receiverCode);
    lines.push_back("Munkafile neve    : " + (p ? p->ProjectName : std::string()));
    lines.push_back(WPadRight(GetStr(737), 17) + " : " + surveyor);
    lines.push_back(GetStr(711) + "   : Hungary EOV/VITEL-2009grid");
    lines.push_back(std::string(103, '-'));
    lines.push_back("");
}

void TQVX_ReportManager::WriteGisHungary(std::vector<std::string>& lines, std::string& fileName) {
    DotSeparatorScope dot;
    fileName = FileNamePrefix() + "GisReport.txt";
    // The file name is already set, so the caller gets it with no lines when there is no filter.
    if (GisPointFilter.empty()) return;
    const std::vector<int32_t> ids = IdNumbers(IdsOfCondition(GisPointFilter, true));
    const auto eov = NationalSystem(&TQVX_YQVCoordSys::AssignHungarianEov);
    const TQVX_YQVCoordSys wgs84;
    TQVX_MemTable table;
    DefineGisHungaryColumns(table);
    // Sorting by receiver first keeps the rows under one job header together. Within a receiver
    // time comes before the site, so a site that is returned to later gets a second station block.
    auto rs = Database->OpenRecordset(GisPointSql(
        *Database, ids, false, " ORDER BY AldoraReceiverInfo.RID, AldoraPoint.[Time], AldoraPoint.SiteID, AldoraPoint.PointID"));
    if (rs->Eof()) return;
    const TFieldPointCoordReader reader(*Database, ids);
    // Writes the points collected so far and empties the table. It must run before a header is
    // added, because headers and tables go into the same list of lines and the rows would
    // otherwise land under the wrong header.
    const auto flush = [&] {
        DataSetToThreeLineTable(table, lines, "|", true);
        table.EmptyTable();
    };
    // Left unset at first, so the first row counts as a change even when its ids are 0.
    std::optional<int32_t> rid, site;
    const TGisRowReader rows(*rs);
    for (; !rs->Eof(); rs->MoveNext()) {
        const TGisRow row = rows.Read();
        bool flushed = false;
        if (!rid || *rid != row.RID) {
            if (rid) {
                flush();
                // Tells the site check below that the table has been written, so a change of
                // receiver and site in the same row flushes once.
                flushed = true;
            }
            rid = row.RID;
            AddHungaryJobHeader(lines, row.RName, row.RCode, row.Operator);
        }
        if (!site || *site != row.SiteID) {
            if (site && !flushed) flush();
            site = row.SiteID;
            // The station block gets the time of its first point less 3000000 units, which is five
            // minutes at 10000 units a second.
            AddPointReportText(*Database, lines, row.PointID, row.SiteID, RoundHalfEven(row.PointTime - 3000000.0), row.ActiveC,
                               row.SiteBaseID);
        }
        // Tested after the header steps on purpose: a row of another type still opens its job and
        // station blocks, though it adds no point.
        if (!IsSinglePoint(row.PointType)) continue;
        const TGisCoord c = ReadGisCoord(reader, row, true);
        const double x = c.Ok ? c.X : std::nan("");
        const std::array<std::string, 3> grid = SystemTexts(*eov, x, c.Y, c.Z, "0.000");
        std::array<std::string, 3> geo{"None", "None", "None"};
        double lat = NAN, lon = NAN, h = NAN;
        if (c.Ok) wgs84.FromXYZ(c.X, c.Y, c.Z, lat, lon, h);
        if (std::isfinite(lat) && std::isfinite(lon) && std::isfinite(h)) geo = wgs84.FormatLatLonDMS(lat, lon, h, 4);
        table.Append();
        // The name is spread over the three lines of the record, ten characters each: one of 23
        // characters is split 10, 10 and 3. What goes beyond 30 is dropped.
        table.Set("Point ID", Utf8Slice(row.PointName, 0, 10));
        table.Set("Empty1", Utf8Slice(row.PointName, 10, 10));
        table.Set("Empty2", Utf8Slice(row.PointName, 20, 10));
        table.Set("Code", row.Comment);
        // The two null entries are states 1 and 3, whose names come from the resources. Their
        // branches must stay ahead of the lookup, since a std::string can't be made from a null
        // pointer. A state outside 0 to 6 leaves the column empty.
        const char* names[] = {"Ismeretlen", nullptr, "DGPS", nullptr, "RTK-Fix", "Calculated", "TRAJ-POS"};
        std::string state;
        if (row.State == 1)
            state = GetStr(735);
        else if (row.State == 3)
            state = "RTK-" + GetStr(661);
        else if (row.State >= 0 && row.State <= 6)
            state = names[row.State];
        table.Set("Solution", state);
        table.Set("Latitude", geo[0]), table.Set("Longitude", geo[1]), table.Set("Ell.Hgt", geo[2]);
        table.Set("Hrms", F3(c.HRMS));
        table.Set("Ant.Type", Utf8Slice(c.AntID, 0, 13));
        table.Set("Empty3", Utf8Slice(c.AntID, 13, 13));
        table.Set("Ant.Hgt[m]", F3(c.AntH));
        // The first text of the grid is X and the second Y, while the layout has the Y column
        // first; setting by name keeps them apart.
        table.Set("Y-eov", grid[1]), table.Set("X-eov", grid[0]), table.Set("Z-eov", grid[2]);
        table.Set("Vrms", F3(c.VRMS));
        table.Set("Hgt.meas.mode", GetStr(c.AntS ? 738 : 498));
        table.Set("Satellites(GPS+Glo)", std::to_string(c.GPS) + "+" + std::to_string(c.GLO));
        table.Set("Date/Time (GPS)", DefaultTimeText(2, CoordinateTime(c, row)));
        table.Set("Epochs", std::to_string(c.Epochs));
        table.Set("PDOP", F3(c.PDop));
    }
    // Writes the points of the last station, which no later change of site would flush.
    flush();
}

// ---- Lithuania ------------------------------------------------------------------

namespace {

// The quotes are added here, so the tables filled by this function need "Date" and "Time" in the
// verbatim list of CsvLines; otherwise the quotes would be quoted again.
void DateTimeColumns(TQVX_MemTable& t, int64_t time) {
    const auto [date, clock] = SplitAtBlank(DefaultTimeText(2, time));
    t.Set("Date", "\"" + date + "\"");
    t.Set("Time", "\"" + clock + "\"");
}

// The base of a row as a row of the bases table (the Lithuania layout).
void FillCoordDataset(TXNV_Database& project, const TFieldPointCoordReader& reader, TQVX_MemTable& bases,
                      const TQVX_YQVCoordSys& system, const TGisRow& row) {
    const TGisCoord c = ReadGisCoord(reader, row, false);
    // A row without a usable coordinate, or whose base has neither an id nor a name, adds nothing
    // to the bases.
    if (!c.Ok || (c.BID == 0 && c.BaseName.empty())) return;
    // A device base keeps its own time; a site or a reference point takes the point's less five minutes.
    int64_t time = RoundHalfEven(row.PointTime - 3000000.0);
    // For these two values of ActiveC the stored time of the base replaces the default. It is
    // multiplied by 10000 to match the units of the point time, so 12.5 becomes 125000; a base
    // without a stored time gets 0.
    if (row.ActiveC == 4 || row.ActiveC == 6) {
        dao::Variant v;
        project.QueryValueBound("SELECT [Time] FROM AldoraBaseCoord WHERE BCoordID = ?", {c.BID}, 0, v);
        time = v.IsNull() ? 0 : static_cast<int64_t>(std::llround(v.AsDouble() * 10000.0));
    }
    const std::array<std::string, 3> grid = SystemTexts(system, c.bsX, c.bsY, c.bsZ, "0.000");
    bases.Append();
    bases.Set("Name", c.BaseName), bases.Set("BaseName", c.BaseName);
    bases.Set("BaseID", std::to_string(c.BID));
    bases.Set("North", grid[0]), bases.Set("East", grid[1]), bases.Set("Hgt(ort)", grid[2]);
    bases.Set("SolutionType", "no");
    // The fields a base has no value for get fixed fillers, so its line has as many values as that
    // of a survey point.
    for (const char* n : {"HRMS", "VRMS", "PDOP", "AntHeightT", "AntHeightU", "BaseDistance", "Sats", "Epochs"})
        bases.Set(n, "0");
    for (const char* n : {"Description", "Code", "Attributes", "OcupationTime", "Refs"}) bases.Set(n, "<none>");
    DateTimeColumns(bases, time);
}

}  // namespace

void TQVX_ReportManager::WriteGisLithuania(std::vector<std::string>& lines, std::string& fileName) {
    DotSeparatorScope dot;
    fileName = FileNamePrefix() + "GisReport.txt";
    if (GisPointFilter.empty()) return;
    const std::vector<int32_t> ids = IdNumbers(IdsOfCondition(GisPointFilter, true));
    const auto lks = NationalSystem(&TQVX_YQVCoordSys::AssignLithuanianLks94);
    // Bases and points turn up mixed in one pass over the rows, but the file wants them in two
    // sections, each with its count ahead. Hence two tables that are written at the end.
    TQVX_MemTable bases, points;
    DefineGisLithuaniaColumns(bases);
    DefineGisLithuaniaColumns(points);
    auto rs = Database->OpenRecordset(
        GisPointSql(*Database, ids, false, " ORDER BY AldoraReceiverInfo.RID, AldoraPoint.SiteID, AldoraPoint.PointID"));
    if (rs->Eof()) return;
    const TFieldPointCoordReader reader(*Database, ids);
    int32_t site = 0;
    const TGisRowReader rows(*rs);
    for (; !rs->Eof(); rs->MoveNext()) {
        const TGisRow row = rows.Read();
        // The first row of a site gives its base, whatever type of point it is. Starting from 0
        // means that rows without a site add none. As the receiver leads the sort order, a site
        // used by two receivers can list its base twice.
        if (row.SiteID != site) {
            site = row.SiteID;
            if (site != 0) FillCoordDataset(*Database, reader, bases, *lks, row);
        }
        if (!IsSinglePoint(row.PointType)) continue;
        const TGisCoord c = ReadGisCoord(reader, row, true);
        const std::array<std::string, 3> grid = SystemTexts(*lks, c.Ok ? c.X : std::nan(""), c.Y, c.Z, "0.000");
        points.Append();
        points.Set("Name", row.PointName);
        points.Set("North", grid[0]), points.Set("East", grid[1]), points.Set("Hgt(ort)", grid[2]);
        points.Set("Description", row.Comment);
        points.Set("Code", "<none>"), points.Set("Attributes", "<none>");
        points.Set("SolutionType", NationalStateName(row.State));
        points.Set("HRMS", F3(c.HRMS)), points.Set("VRMS", F3(c.VRMS)), points.Set("PDOP", F3(c.PDop));
        // Both antenna height fields get the same value.
        points.Set("AntHeightT", F3(c.AntH)), points.Set("AntHeightU", F3(c.AntH));
        points.Set("BaseID", std::to_string(c.BID));
        points.Set("BaseName", c.BaseName);
        // The length of the base vector from its three components: 3, 4 and 12 give "13.000".
        points.Set("BaseDistance", F3(Hypot3(c.dX, c.dY, c.dZ)));
        points.Set("Sats", std::to_string(c.GPS + c.GLO));
        points.Set("Epochs", std::to_string(c.Epochs));
        points.Set("OcupationTime", "<none>"), points.Set("Refs", "<none>");
        DateTimeColumns(points, CoordinateTime(c, row));
    }
    lines.push_back("");
    lines.push_back("[RTK BASES]");
    lines.push_back("Count: " + std::to_string(bases.RowCount()));
    CsvLines(bases, ',', lines, {"Date", "Time"});
    lines.push_back("");
    lines.push_back("[SURVEY POINTS]");
    lines.push_back("Count: " + std::to_string(points.RowCount()));
    CsvLines(points, ',', lines, {"Date", "Time"});
}

// ---- Turkey, Poland, Czech ------------------------------------------------------

void TQVX_ReportManager::WriteGisCsv(int style, std::vector<std::string>& lines, std::string& fileName) {
    // Serves three countries: style 4 is Turkey, 5 Poland and 6 Czechia. The style picks the
    // coordinate system, the column set and the few fields that differ; reading the points is
    // common to all.
    DotSeparatorScope dot;
    fileName = FileNamePrefix() + "GisReport.csv";
    if (GisPointFilter.empty()) return;
    const std::vector<int32_t> ids = IdNumbers(IdsOfCondition(GisPointFilter, true));
    std::unique_ptr<TQVX_YQVCoordSys> turkey;
    if (style == 4) turkey = NationalSystem(&TQVX_YQVCoordSys::AssignTurkeyItrf);
    // A borrowed pointer, to the system owned by the local variable for Turkey and to the display
    // system of the manager for the others. With neither there is nothing to convert to, so the
    // report stops with an exception.
    const TQVX_YQVCoordSys* system = turkey ? turkey.get() : CoordSys;
    if (!system) throw ExceptionQVX("No coordinate system for the report");
    TQVX_MemTable t;
    if (style == 4)
        DefineGisTurkeyColumns(t);
    else if (style == 5)
        DefineGisPolandColumns(t);
    else
        DefineGisCzechColumns(t);
    auto rs = Database->OpenRecordset(
        GisPointSql(*Database, ids, false, " ORDER BY AldoraReceiverInfo.RID, AldoraPoint.SiteID, AldoraPoint.PointID"));
    const TFieldPointCoordReader reader(*Database, ids);
    const TGisRowReader rows(*rs);
    for (; !rs->Eof(); rs->MoveNext()) {
        const TGisRow row = rows.Read();
        if (!IsSinglePoint(row.PointType)) continue;
        const TGisCoord c = ReadGisCoord(reader, row, true);
        const std::array<std::string, 3> xyz = SystemTexts(*system, c.Ok ? c.X : std::nan(""), c.Y, c.Z, "0.000");
        // The clock goes out in all three layouts, the date in the Czech one alone.
        const std::string utc = DefaultTimeText(3, CoordinateTime(c, row));
        const auto [date, clock] = SplitAtBlank(utc);
        // Lengths pass through Converted, so this one follows the units of the settings, unlike
        // the base distance in the Lithuanian layout.
        const std::string vectorLength = F3(Converted(Hypot3(c.dX, c.dY, c.dZ)));
        t.Append();
        if (style == 4) {
            t.Set("Name", row.PointName);
            t.Set("Time", clock);
            t.Set("Epochs", std::to_string(c.Epochs));
            t.Set("ObservationRate", "1");
            t.Set("Satellites(GPS+Glo)", std::to_string(c.GPS) + "+" + std::to_string(c.GLO));
            // One figure from the horizontal and the vertical RMS, as the root of the sum of
            // squares: 0.03 and 0.04 give 0.050.
            t.Set("RMS", F3(Converted(std::hypot(c.HRMS, c.VRMS))));
            t.Set("PDOP", F3(c.PDop));
            t.Set("SolutionType", NationalStateName(row.State));
            t.Set("BaseName", c.BaseName);
            t.Set("East", xyz[1]), t.Set("North", xyz[0]), t.Set("Hgt", xyz[2]);
            // The Turkish row is complete; the fields set below belong to the column sets of the
            // other two.
            continue;
        }
        t.Set("Point Name", row.PointName);
        if (style == 6) t.Set("Date Time", date + " ");
        t.Set("Point Time", clock);
        t.Set("No. of epochs", std::to_string(c.Epochs));
        t.Set("X", xyz[0]), t.Set("Y", xyz[1]), t.Set("Z", xyz[2]);
        t.Set("Comment", row.Comment);
        t.Set("Solution", NationalStateName(row.State));
        t.Set("Ant.Type", c.AntID);
        t.Set("Ant.Hgt", F3(Converted(c.AntH)));
        t.Set("Hgt.meas.mode", GetStr(c.AntS ? 738 : 498));
        t.Set("Status", "RTK");
        t.Set("PDop", F3(c.PDop));
        t.Set("Sat(GPS)", std::to_string(c.GPS));
        t.Set("Sat(GLO)", std::to_string(c.GLO));
        t.Set("HRMS", F3(Converted(c.HRMS)));
        t.Set("VRMS", F3(Converted(c.VRMS)));
        t.Set("Vector Identifier", c.BaseName);
        t.Set("Vector Length", vectorLength);
        if (style == 5) {
            // Without a coordinate the latitude and longitude stay 0, so the covariance is still
            // turned, at that default place, and the field gets a number.
            double lat = 0, lon = 0, h = 0;
            if (c.Ok) XYZToBLH(c.X, c.Y, c.Z, nullptr, lat, lon, h);
            const TCovariance cv = CovarianceOf(c);
            const TLocPrecision p = CovarianceXYZToNEU({cv.xx, cv.yy, cv.zz}, {cv.xy, cv.xz, cv.yz}, lat, lon);
            // Twice the horizontal sigma from the first two components, north and east: 0.006 and
            // 0.008 make 0.010, written as 0.020 before any change of unit.
            t.Set("95% error", F3(Converted(2.0 * std::hypot(p.Sigma[0], p.Sigma[1]))));
        }
    }
    // The lines hold the points alone; the column names are not written out.
    CsvLines(t, ';', lines);
}

// This and the next two bind a country to its style number in WriteGisCsv, where the number picks
// the columns, so the two places must agree.
void TQVX_ReportManager::WriteGisTurkey(std::vector<std::string>& lines, std::string& fileName) {
    WriteGisCsv(4, lines, fileName);
}
void TQVX_ReportManager::WriteGisPoland(std::vector<std::string>& lines, std::string& fileName) {
    WriteGisCsv(5, lines, fileName);
}
void TQVX_ReportManager::WriteGisCzech(std::vector<std::string>& lines, std::string& fileName) {
    WriteGisCsv(6, lines, fileName);
}

}  // namespace qvx
