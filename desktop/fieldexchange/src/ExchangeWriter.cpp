/*
 * Reads points from the project database and writes them as a KML-like exchange document.
 * ExportFieldPointsYQV drives the work: styles, coordinate systems and classifier codes go first,
 * then receiver, project and layer folders with the placemarks, whose parameter blocks
 * WritePlacemarkParams fills. Stored rows are mostly offsets from a base, and ReadPointCoord adds
 * the base that the coordinate kind calls for. TFieldPointCoordReader answers the same questions
 * from rows loaded in bulk and falls back to the single-point functions for points it does not
 * hold. The writer context carries the databases, the project folder and the longitude setting
 * through the writing functions.
 */
#include "fieldexchange/ExchangeWriter.h"
#include "fieldexchange/FieldModelHost.h"

#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/Params.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "kml/Writer.h"
#include "localization/VectorGeometry.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/MapServices.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"
#include "utils/XmlEscape.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace qvx {

using namespace yqvdoc;

namespace {

std::string Html(const std::string& s) { return xml::Escape(s); }

// Splits at line feeds and drops a carriage return before them. Blank lines stay in the result, so
// the callers skip them; a final line feed adds no extra line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Gives at least one field, so f[0] can be read without a test, while f[1] needs one. Empty text
// gives one empty field, and "a,,b" gives three, with the middle one empty.
std::vector<std::string> Fields(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(sep, from);
        out.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    return out;
}

std::string Dec(double v, int decimals) { return FloatToStrDot(v, decimals); }

// Latitude, longitude (plus 360 under Long360) and height of X, Y, Z.
std::array<double, 3> Geographic(const TYQVWriterContext& c, double x, double y, double z) {
    double lat, lon, h;
    XYZToBLH(x, y, z, nullptr, lat, lon, h);
    // One turn is enough to change the range: with Long360 a longitude of -71.5 becomes 288.5, and
    // without it 288.5 becomes -71.5.
    if (c.Long360 && lon < 0) lon += 360;
    if (!c.Long360 && lon > 180) lon -= 360;
    return {lat, lon, h};
}

// A null field reads as 0.0. Where a null and a true zero mean different things, as for X of a
// coordinate or for ErrorID, IsNullField has to be asked first.
double Value(TXNV_Recordset& rs, const char* field) {
    dao::Variant v;
    rs.GetValue(field, v);
    return v.IsNull() ? 0.0 : v.AsDouble();
}

bool IsNullField(TXNV_Recordset& rs, const char* field) {
    dao::Variant v;
    rs.GetValue(field, v);
    return v.IsNull();
}

// The rows of one placemark: the coordinate text and, for points, the Coordinate elements.
struct TRows {
    // Held by reference, so the context must outlive the rows.
    const TYQVWriterContext& C;
    TXMLCoordinates Coordinates;
    std::string DefaultSolution;
    // Numbered is for the vertices of lines and polygons, where the coordinate type travels as a
    // number. TableOnly collects the text rows and adds no Coordinate elements.
    bool Numbered = false, TableOnly = false;
    std::vector<std::string> Rows{};
    // Set by a BaseStation row and added to the offset rows after it. It stays in place between
    // calls of AddRows, which is how the base query serves the query of the point's own rows. It
    // is zero until a base row is seen.
    std::array<double, 3> Base{};
    // The element AddRow added last; AddRows hangs the antenna and the statistics on it. Under
    // TableOnly it is not set and must not be used.
    TXMLCoordinates_Coordinate Last{};

    // Takes absolute earth-centred metres and stores geographic values: X gets the latitude, Y the
    // longitude and Z the height. When Numbered is set, the type argument is a number in text
    // form; "4" becomes sequence 4 with type "Survey".
    void AddRow(std::string type, int64_t time, double x, double y, double z) {
        const auto g = Geographic(C, x, y, z);
        std::string sequence = "0";
        if (Numbered) {
            sequence = type;
            type = "Survey";
        }
        // Fields are told apart by position only. The empty one between time and solution has to
        // stay, or the later columns would shift.
        Rows.push_back(sequence + "," + type + "," + Dec(g[0], 10) + "," + Dec(g[1], 10) + "," + Dec(g[2], 4) + "," +
                       kml::GpsSecondsText(time) + ",," + DefaultSolution);
        if (TableOnly) return;
        Last = Coordinates.Coordinate().Add();
        // The sequence is "0" or comes from std::to_string in AddRows, so std::stoi has a number
        // to read.
        Last.SetSequenceNumber(std::stoi(sequence));
        Last.SetType(type);
        Last.SetSolutionType(DefaultSolution);
        Last.SetX(g[0]);
        Last.SetY(g[1]);
        Last.SetZ(g[2]);
        // A zero time leaves the element without a Time, though the text row above still carries
        // it.
        if (time != 0) Last.SetTime(kml::GpsSecondsText(time));
    }

    // Rows of a query with CoordType, X, Y, Z, the time and optionally the antenna and error columns.
    void AddRows(TXNV_Recordset& rs, const char* timeColumn, bool hasErrors, const std::function<int(TXNV_Recordset&)>& typeOf) {
        for (; !rs.Eof(); rs.MoveNext()) {
            // A row without X holds no coordinate. It is passed over before Base is touched, so a
            // base row of this sort leaves the earlier base in force.
            if (IsNullField(rs, "X")) continue;
            const int coordType = typeOf(rs);
            // In Numbered mode this text is digits, so neither base name below can match and Base
            // is added to the row.
            const std::string type = Numbered ? std::to_string(coordType) : CoordTypeText(coordType);
            double x = Value(rs, "X"), y = Value(rs, "Y"), z = Value(rs, "Z");
            // A base station row is absolute and becomes the base, and a BaseUser row is absolute
            // too. The other types are offsets: with a base X of 4000000 a stored 12.5 becomes
            // 4000012.5. The base row therefore has to come before the rows that depend on it.
            if (type == "BaseStation") {
                Base = {x, y, z};
            } else if (type != "BaseUser") {
                x += Base[0], y += Base[1], z += Base[2];
            }
            // The column value is scaled by ten thousand, so 1.5 becomes 15000. Rounding matters,
            // since a product that lands just under a whole number would lose one unit by
            // truncation.
            const int64_t time = static_cast<int64_t>(std::llround(Value(rs, timeColumn) * 10000.0));
            AddRow(type, time, x, y, z);
            const std::string antId = rs.GetString("AntID");
            const bool antS = rs.GetBoolean("AntS");
            if (!antId.empty() && !TableOnly) {
                TXMLAntenna a = Last.Antenna();
                a.SetType(antId);
                a.SetHeight(Value(rs, "AntH"));
                a.SetHeightType(AntennaHeightTypeText(antS));
            }
            // The antenna columns are written even when there is no antenna, so that the error
            // columns after them keep their places.
            Rows.back() += "," + antId + "," + Dec(Value(rs, "AntH"), 10) + "," + AntennaHeightTypeText(antS);
            // The error columns come from a left join, so a null ErrorID means the coordinate has
            // no error row; its text row then ends after the antenna.
            if (hasErrors && !IsNullField(rs, "ErrorID")) {
                // Places 0 to 5 hold E1 to E6 and places 6 to 9 the four terms with t. Both the
                // matrix setters and the index list for the table count on this order.
                const double e[10] = {Value(rs, "E1"), Value(rs, "E2"),  Value(rs, "E3"),  Value(rs, "E4"),  Value(rs, "E5"),
                                      Value(rs, "E6"), Value(rs, "eXT"), Value(rs, "eYT"), Value(rs, "eZT"), Value(rs, "eTT")};
                if (!TableOnly) {
                    TXMLStatistics s = Last.Statistics();
                    s.SetEpochs(rs.GetInteger("Epochs"));
                    s.SetNGPS(rs.GetInteger("GPS"));
                    s.SetNGLO(rs.GetInteger("GLO"));
                    s.SetHDOP(static_cast<float>(Value(rs, "HDop")));
                    s.SetVDOP(static_cast<float>(Value(rs, "VDop")));
                    s.SetTDOP(static_cast<float>(Value(rs, "TDop")));
                    s.SetPDOP(static_cast<float>(Value(rs, "PDop")));
                    s.SetHRMS(static_cast<float>(Value(rs, "HRMS")));
                    s.SetVRMS(static_cast<float>(Value(rs, "VRMS")));
                    TXMLStatistics_CovMatrix m = s.CovMatrix();
                    // By name: E1..E6 are xx, xy, xz, yy, yz, zz.
                    m.Setxx(static_cast<float>(e[0]));
                    m.Setxy(static_cast<float>(e[1]));
                    m.Setxz(static_cast<float>(e[2]));
                    m.Setxt(static_cast<float>(e[6]));
                    m.Setyy(static_cast<float>(e[3]));
                    m.Setyz(static_cast<float>(e[4]));
                    m.Setyt(static_cast<float>(e[7]));
                    m.Setzz(static_cast<float>(e[5]));
                    m.Setzt(static_cast<float>(e[8]));
                    m.Settt(static_cast<float>(e[9]));
                }
                std::string& r = Rows.back();
                r += "," + std::to_string(rs.GetInteger("Epochs")) + "," + std::to_string(rs.GetInteger("GPS")) + "," +
                     std::to_string(rs.GetInteger("GLO"));
                for (const char* f : {"HDop", "VDop", "TDop", "PDop", "HRMS", "VRMS"}) r += "," + Dec(Value(rs, f), 10);
                // The table's order: xx, xy, xz, xt, yy, yz, yt, zz, zt, tt.
                for (int i : {0, 1, 2, 6, 3, 4, 7, 5, 8, 9}) r += "," + Dec(e[i], 10);
            }
            // Closes the row for the coordinate table; CoordRowsToHtml takes the semicolon out
            // again.
            Rows.back() += ";";
        }
    }
};

// Null reads as 0, which the callers treat as "no reference" for ids such as SiteBaseID.
int32_t IntOf(TXNV_Recordset& rs, const char* f) {
    dao::Variant v;
    rs.GetValue(f, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

}  // namespace

// ---- Texts ----

std::string SolutionTypeText(int state) {
    static const char* names[] = {"Stand-alone", "Code-Diff", "RTK-Float", "RTK-Fix", "Calculated", "TRAJ-POS"};
    return state >= 1 && state <= 6 ? names[state - 1] : "Unknown";
}

std::string AntennaHeightTypeText(bool antS) { return antS ? "VARP" : "SSHMP"; }

// The code is the index itself: 0 is "Design" and 10 is "PostProc". Codes 1 to 3 lie in range but
// have no name, and they give the same empty text as a code out of range.
std::string ActiveCoordText(int activeC) {
    static const char* names[] = {"Design",          "",     "",          "",        "Survey", "PostProcSurvey", "UserSurvey",
                                  "ReferenceSurvey", "User", "Reference", "PostProc"};
    return activeC >= 0 && activeC <= 10 ? names[activeC] : "";
}

// TRows::AddRows compares these words to find the base rows, so changing "BaseStation" or
// "BaseUser" here would also change which coordinates get the base added.
std::string CoordTypeText(int coordType) {
    switch (coordType) {
        case 4:
            return "Survey";
        case 5:
            return "BaseStation";
        case 6:
            return "BaseUser";
        case 8:
            return "User";
        default:
            return "Design";
    }
}

// Builds a table of two rows, names above values. The lines "Height", tab, "3" and "Kind" give the
// names Height and Kind over 3 and an empty cell. Fields after the second are ignored, and text
// without a filled line gives an empty string rather than an empty table.
std::string ParamsToHtmlTable(const std::string& attributesText) {
    std::string first, second;
    bool any = false;
    for (const std::string& line : Lines(attributesText)) {
        if (line.empty()) continue;
        any = true;
        const auto f = Fields(line, '\t');
        first += "<TD>" + Html(f[0]) + "</TD>";
        second += "<TD>" + (f.size() > 1 ? Html(f[1]) : std::string()) + "</TD>";
    }
    if (!any) return {};
    return "<TABLE cellPadding=4 cellSpacing=2><TR>" + first + "</TR><TR>" + second + "</TR></TABLE>";
}

// The plain texts are escaped here, but the attributes are already a finished table from
// ParamsToHtmlTable. Escaping that again would show its tags as text.
std::string PointInfoHtml(const std::string& comment, const std::string& recognizeText, const std::string& numberCode,
                          const std::string& attributesText, const std::string& code) {
    return "<TABLE cellPadding=4 cellSpacing=2><TR><TD>Comment</TD><TD>RecognizeText</TD><TD>Number code</TD><TD>Code</TD>"
           "<TD>Attributes</TD></TR><TR><TD>" +
           Html(comment) + "</TD><TD>" + Html(recognizeText) + "</TD><TD>" + Html(numberCode) + "</TD><TD>" + Html(code) +
           "</TD><TD>" + ParamsToHtmlTable(attributesText) + "</TD></TR></TABLE>";
}

std::string CoordRowsToHtml(const std::vector<std::string>& rows) {
    static const char* headers[29] = {"CoordinateType",
                                      "X",
                                      "Y",
                                      "Z",
                                      "Time",
                                      "CoordSysGuid",
                                      "SolutionType",
                                      "AntennaType",
                                      "AntennaHeight",
                                      "AntennaHeightType",
                                      "Epochs",
                                      "GPS",
                                      "GLO",
                                      "HDOP",
                                      "VDOP",
                                      "TDOP",
                                      "HRMS",
                                      "VRMS",
                                      "PDOP",
                                      "Cxx",
                                      "Cxy",
                                      "Cxz",
                                      "Cxt",
                                      "Cyy",
                                      "Cyz",
                                      "Cyt",
                                      "Czz",
                                      "Czt",
                                      "Ctt"};
    std::string out = "<TABLE cellPadding=4 cellSpacing=2><TR>";
    for (const char* h : headers) out += std::string("<TD>") + h + "</TD>";
    out += "</TR>";
    // Taken by value because the semicolon is erased from it; the caller's rows stay as they are.
    for (std::string row : rows) {
        std::erase(row, ';');
        if (row.empty()) continue;
        const auto f = Fields(row, ',');
        out += "<TR>";
        // A short row, such as one without error columns, is filled up with empty cells so that
        // the table stays rectangular.
        for (size_t i = 0; i < 29; ++i) out += "<TD>" + (i < f.size() ? Html(f[i]) : std::string()) + "</TD>";
        out += "</TR>";
    }
    return out + "</TABLE>";
}

// A line without a tab gives an attribute that has a name and no value set; fields after the
// second are ignored.
void AddAttributesFromText(TXMLPlacemark placemark, const std::string& attributesText) {
    for (const std::string& line : Lines(attributesText)) {
        if (line.empty()) continue;
        const auto f = Fields(line, '\t');
        TXMLAttributes_Attribute a = placemark.Params().Attributes().Add();
        a.Setname(f[0]);
        if (f.size() > 1) a.SetValue(f[1]);
    }
}

// ---- Coordinates of a point ----

RAldoraKQVCoordFull ReadPointCoord(TXNV_Database& project, int32_t pointID, int32_t relatedID, bool withBase, int kind,
                                   bool withErrors) {
    // The kind selects the source. Kinds 4 to 7 read the type 4 row and add a base to it, 8 reads
    // the type 8 row alone, and 9 and 10 read the reference point or site itself. Another kind
    // throws, and so does a row that is not found.
    RAldoraKQVCoordFull r;
    // Takes the row with the lowest CoordID of the type. It assigns X, Y and Z, so it has to run
    // before the add lambda, whose sum it would otherwise overwrite.
    const auto coordRow = [&](int type) {
        auto rs = project.OpenRecordsetBound("SELECT * FROM AldoraCoord WHERE PointID = ? AND CoordType = ? ORDER BY CoordID",
                                             {pointID, type});
        if (rs->Eof()) throw ExceptionQVX("No current record");
        r.X = Value(*rs, "X"), r.Y = Value(*rs, "Y"), r.Z = Value(*rs, "Z");
        r.CoordID = rs->GetInteger("CoordID");
        r.CTime = static_cast<int64_t>(std::llround(Value(*rs, "CTime") * 10000.0));
    };
    // Adds the station to what coordRow has put in place: an offset of 12.5 and a station X of
    // 4000000 give 4000012.5.
    const auto add = [&](const char* sql, int32_t id) {
        auto rs = project.OpenRecordsetBound(sql, {id});
        if (rs->Eof()) throw ExceptionQVX("No current record");
        r.X += Value(*rs, "X"), r.Y += Value(*rs, "Y"), r.Z += Value(*rs, "Z");
    };
    switch (kind) {
        case 4:
            coordRow(4);
            // Without withBase, kind 4 gives the stored offset as it stands. A null or zero
            // SiteBaseID means that the point has no base, and the stored value is left alone as
            // well.
            if (withBase) {
                dao::Variant base;
                project.QueryValueBound("SELECT SiteBaseID FROM AldoraPoint WHERE PointID = ?", {pointID}, 0, base);
                if (!base.IsNull() && base.AsInt32() != 0)
                    add("SELECT X, Y, Z FROM AldoraBaseCoord WHERE BCoordID = ?", base.AsInt32());
            }
            break;
        case 5:
            // The comma operator fixes the order, coordRow before add. Kinds 5 to 7 add their
            // station whatever withBase says.
            coordRow(4), add("SELECT X, Y, Z FROM Site WHERE SiteID = ?", relatedID);
            break;
        case 6:
            coordRow(4), add("SELECT X, Y, Z FROM AldoraBaseCoord WHERE BCoordID = ?", relatedID);
            break;
        case 7:
            coordRow(4), add("SELECT X, Y, Z FROM ReferencePoint WHERE PointID = ?", relatedID);
            break;
        case 8:
            coordRow(8);
            break;
        case 9:
        // The station is the coordinate here, so CoordID carries the related id and not a key of
        // AldoraCoord. Returning at once also keeps the error query below from running with that
        // foreign id.
        case 10: {
            auto rs = project.OpenRecordsetBound(
                kind == 9 ? "SELECT * FROM ReferencePoint WHERE PointID = ?" : "SELECT * FROM Site WHERE SiteID = ?",
                {relatedID});
            if (rs->Eof()) throw ExceptionQVX("No current record");
            r.X = Value(*rs, "X"), r.Y = Value(*rs, "Y"), r.Z = Value(*rs, "Z");
            r.CoordID = relatedID;
            return r;
        }
        default:
            throw ExceptionQVX("Coordinate kind " + std::to_string(kind) + " has no coordinate");
    }
    // The first error row is used. A coordinate without one keeps the record's defaults and is no
    // failure.
    if (withErrors) {
        auto e = project.OpenRecordsetBound("SELECT * FROM AldoraError WHERE CoordID = ?", {r.CoordID});
        if (!e->Eof()) {
            r.ErrorID = e->GetInteger("ErrorID");
            r.EType = IntOf(*e, "EType");
            const char* names[6] = {"E1", "E2", "E3", "E4", "E5", "E6"};
            for (size_t i = 0; i < 6; ++i) r.E[i] = Value(*e, names[i]);
            r.HDop = Value(*e, "HDop"), r.VDop = Value(*e, "VDop"), r.TDop = Value(*e, "TDop"), r.PDop = Value(*e, "PDop");
            r.HRMS = Value(*e, "HRMS"), r.VRMS = Value(*e, "VRMS"), r.AntH = Value(*e, "AntH");
            r.GPS = IntOf(*e, "GPS"), r.GLO = IntOf(*e, "GLO"), r.Epochs = IntOf(*e, "Epochs");
            r.AntID = e->GetString("AntID");
            r.AntS = e->GetBoolean("AntS");
        }
    }
    return r;
}

namespace {

// The base row of a kind (4 to 7): its table's query and the name it gives.
struct TBaseRow {
    // False when the kind has no base to give. X, Y and Z are zero then, so ReadPointCoords can
    // add them without asking.
    bool Found = false;
    int32_t ID = 0;
    double X = 0, Y = 0, Z = 0;
    std::string Name;
};

// Having no base and losing one are told apart: kind 4 without withBase or without a SiteBaseID
// returns an unfound row, while an id that leads to no row throws.
TBaseRow BaseRowOf(TXNV_Database& project, int32_t pointID, int32_t relatedID, bool withBase, int kind) {
    TBaseRow b;
    std::unique_ptr<TXNV_Recordset> rs;
    switch (kind) {
        case 4: {
            if (!withBase) return b;
            dao::Variant base;
            project.QueryValueBound("SELECT SiteBaseID FROM AldoraPoint WHERE PointID = ?", {pointID}, 0, base);
            if (base.IsNull() || base.AsInt32() == 0) return b;
            // The key is selected as ID in each of these queries, so that the code after the
            // switch can read the row without knowing its table.
            rs = project.OpenRecordsetBound("SELECT BCoordID AS ID, X, Y, Z FROM AldoraBaseCoord WHERE BCoordID = ?",
                                            {base.AsInt32()});
            break;
        }
        case 5:
            rs = project.OpenRecordsetBound("SELECT SiteID AS ID, SiteName AS Name, X, Y, Z FROM Site WHERE SiteID = ?",
                                            {relatedID});
            break;
        case 6:
            rs =
                project.OpenRecordsetBound("SELECT BCoordID AS ID, X, Y, Z FROM AldoraBaseCoord WHERE BCoordID = ?", {relatedID});
            break;
        case 7:
            rs = project.OpenRecordsetBound("SELECT PointID AS ID, Name, X, Y, Z FROM ReferencePoint WHERE PointID = ?",
                                            {relatedID});
            break;
        default:
            return b;
    }
    if (rs->Eof()) throw ExceptionQVX("No current record");
    b.Found = true;
    b.ID = rs->GetInteger("ID");
    b.X = Value(*rs, "X"), b.Y = Value(*rs, "Y"), b.Z = Value(*rs, "Z");
    // The queries of kinds 5 and 7 are the ones that select a Name; base coordinates get this
    // fixed text instead.
    b.Name = kind == 5 || kind == 7 ? rs->GetString("Name") : std::string("YQVBase");
    return b;
}

}  // namespace

// Reads the sum first and the base row a second time, then gets the offset back by subtraction: X
// of 4000012.5 over a base of 4000000 gives dX 12.5. The base fields keep their defaults when
// withBase is false, for kinds 8 to 10, and when the point has no base.
RAldoraKQVCoordandBaseFull ReadPointCoordWithBase(TXNV_Database& project, int32_t pointID, int32_t relatedID, bool withBase,
                                                  int kind, bool withErrors) {
    RAldoraKQVCoordandBaseFull r;
    // Assigns the inherited part only, so the base fields are left at their defaults.
    static_cast<RAldoraKQVCoordFull&>(r) = ReadPointCoord(project, pointID, relatedID, withBase, kind, withErrors);
    if (withBase && kind >= 4 && kind <= 7) {
        const TBaseRow b = BaseRowOf(project, pointID, relatedID, true, kind);
        if (b.Found) {
            r.BID = b.ID;
            r.BaseName = b.Name;
            r.bsX = b.X, r.bsY = b.Y, r.bsZ = b.Z;
            r.dX = r.X - b.X, r.dY = r.Y - b.Y, r.dZ = r.Z - b.Z;
        }
    }
    return r;
}

std::vector<RAldoraKQVCoordFull> ReadPointCoords(TXNV_Database& project, int32_t pointID, int32_t relatedID, bool withBase,
                                                 int kind, bool withErrors) {
    // Kinds 8 to 10 mean a single coordinate, so they are refused here although ReadPointCoord
    // takes them.
    if (kind < 4 || kind > 7) throw ExceptionQVX("Coordinate kind " + std::to_string(kind) + " has no coordinate rows");
    const TBaseRow b = BaseRowOf(project, pointID, relatedID, withBase, kind);
    std::vector<RAldoraKQVCoordFull> out;
    // The coordinate type is not filtered, so rows of all types come back. A coordinate with two
    // error rows gives two records, and one without any still gives one through the left join.
    auto rs = project.OpenRecordsetBound(
        "SELECT C.CoordID, C.X, C.Y, C.Z, C.CTime, E.* FROM AldoraCoord AS C LEFT JOIN AldoraError AS E ON E.CoordID = C.CoordID "
        "WHERE C.PointID = ? ORDER BY C.CoordID",
        {pointID});
    for (; !rs->Eof(); rs->MoveNext()) {
        RAldoraKQVCoordFull r;
        r.X = Value(*rs, "X") + b.X, r.Y = Value(*rs, "Y") + b.Y, r.Z = Value(*rs, "Z") + b.Z;
        r.CoordID = rs->GetInteger("CoordID");
        r.CTime = static_cast<int64_t>(std::llround(Value(*rs, "CTime") * 10000.0));
        if (withErrors && !IsNullField(*rs, "ErrorID")) {
            r.ErrorID = IntOf(*rs, "ErrorID");
            r.EType = IntOf(*rs, "EType");
            const char* names[6] = {"E1", "E2", "E3", "E4", "E5", "E6"};
            for (size_t i = 0; i < 6; ++i) r.E[i] = Value(*rs, names[i]);
            r.HDop = Value(*rs, "HDop"), r.VDop = Value(*rs, "VDop"), r.TDop = Value(*rs, "TDop"), r.PDop = Value(*rs, "PDop");
            r.HRMS = Value(*rs, "HRMS"), r.VRMS = Value(*rs, "VRMS"), r.AntH = Value(*rs, "AntH");
            r.GPS = IntOf(*rs, "GPS"), r.GLO = IntOf(*rs, "GLO"), r.Epochs = IntOf(*rs, "Epochs");
            r.AntID = rs->GetString("AntID");
            r.AntS = rs->GetBoolean("AntS");
        }
        out.push_back(std::move(r));
    }
    return out;
}

// ---- Coordinates of many points ----

namespace {

std::string IdList(const std::vector<int32_t>& ids) {
    std::string out;
    for (int32_t id : ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

}  // namespace

// Returns a clause with its own leading space, ready to append to a query, or an empty string when
// no filter is needed. The text is the shorter of listing the wanted ids and listing the ones left
// out. The ids may come unsorted and repeated.
std::string PointIdCondition(TXNV_Database& project, const std::vector<int32_t>& pointIDs, const std::string& column) {
    // Ids are numbers written here, never text from outside.
    std::vector<int32_t> wanted(pointIDs);
    // Sorting serves the binary search and the test for an unbroken run below; removing repeats
    // makes the size a true count for the comparisons.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    // The largest id bounds the number of points: a list of fewer than half
    // of them is the shorter one.
    const int64_t largest = project.OpenRecordset("SELECT Max(PointID) AS M FROM AldoraPoint")->GetInteger("M");
    // With a largest id of 1000, a list of 100 is written out at once, since 200 is less than
    // 1000. A list of 900 goes on to the checks below. The doubling is done in 64 bits so that it
    // cannot overflow.
    if (2 * static_cast<int64_t>(wanted.size()) < largest) return " WHERE " + column + " IN (" + IdList(wanted) + ")";
    // Every id of a run from the project's smallest to its largest: every point.
    if (!wanted.empty() && wanted.back() - int64_t{wanted.front()} + 1 == static_cast<int64_t>(wanted.size()) &&
        largest <= wanted.back() &&
        project.OpenRecordset("SELECT Min(PointID) AS M FROM AldoraPoint")->GetInteger("M") >= wanted.front())
        return std::string();
    // SQLite matches a long list slowly; the points left out are usually none.
    std::vector<int32_t> others;
    // Collects the points that were not asked for. When 990 of 1000 points are wanted, the clause
    // names the other 10.
    auto rs = project.OpenRecordset("SELECT PointID FROM AldoraPoint");
    for (const int id = rs->FieldIndex("PointID"); !rs->Eof(); rs->MoveNext())
        if (const int32_t p = rs->GetIntegerByIndex(id); !std::binary_search(wanted.begin(), wanted.end(), p))
            others.push_back(p);
    // Nothing is left out, which also covers a project whose ids have gaps and so failed the run
    // test above.
    if (others.empty()) return std::string();
    if (others.size() < wanted.size()) return " WHERE " + column + " NOT IN (" + IdList(others) + ")";
    return " WHERE " + column + " IN (" + IdList(wanted) + ")";
}

// The names given here are the ones TRowColumns looks up, so the two lists have to change
// together. The aliases also keep the CoordID and ErrorID of the joined tables apart. PointID, and
// the site columns where needed, are left to the query that uses this text.
std::string TFieldPointCoordReader::RowColumns(const std::string& coord, const std::string& error) {
    const std::string c = coord + ".", e = error + ".";
    return c + "CoordID AS CID, " + c + "CoordType AS CType, " + c + "X AS CX, " + c + "Y AS CY, " + c + "Z AS CZ, " + c +
           "CTime AS CTime, " + e + "ErrorID AS EID, " + e + "EType AS EType, " + e + "E1 AS E1, " + e + "E2 AS E2, " + e +
           "E3 AS E3, " + e + "E4 AS E4, " + e + "E5 AS E5, " + e + "E6 AS E6, " + e + "HDop AS HDop, " + e + "VDop AS VDop, " +
           e + "TDop AS TDop, " + e + "PDop AS PDop, " + e + "HRMS AS HRMS, " + e + "VRMS AS VRMS, " + e + "AntH AS AntH, " + e +
           "GPS AS GPS, " + e + "GLO AS GLO, " + e + "Epochs AS Epochs, " + e + "AntID AS AntID, " + e + "AntS AS AntS";
}

// Looks the names up once for a recordset, so that reading many rows goes by index. Without sites
// the two site indexes are -1, and such columns serve AddCoordRow but not AddRow, which reads both
// of them.
TFieldPointCoordReader::TRowColumns::TRowColumns(TXNV_Recordset& rs, bool sites) {
    const auto at = [&](const char* name) { return rs.FieldIndex(name); };
    Point = at("PointID");
    Site = sites ? at("SiteID") : -1, SiteBase = sites ? at("SiteBaseID") : -1;
    CoordID = at("CID"), CoordType = at("CType"), ErrorID = at("EID"), EType = at("EType");
    GPS = at("GPS"), GLO = at("GLO"), Epochs = at("Epochs"), AntID = at("AntID"), AntS = at("AntS");
    // AddCoordRow unpacks the numbers by position, so the order of this list is part of the
    // contract: place 3 is the time.
    const char* coord[4] = {"CX", "CY", "CZ", "CTime"};
    for (size_t i = 0; i < 4; ++i) Coord[i] = at(coord[i]);
    // Places 0 to 5 are E1 to E6, 6 to 9 the DOP values, and 10 to 12 HRMS, VRMS and AntH;
    // AddCoordRow relies on these positions.
    const char* error[13] = {"E1", "E2", "E3", "E4", "E5", "E6", "HDop", "VDop", "TDop", "PDop", "HRMS", "VRMS", "AntH"};
    for (size_t i = 0; i < 13; ++i) Error[i] = at(error[i]);
}

// Loads points, then their coordinates with error rows, then the stations they refer to, in three
// steps instead of several queries a point. An empty list loads nothing, and reads then go to the
// database point by point.
TFieldPointCoordReader::TFieldPointCoordReader(TXNV_Database& project, const std::vector<int32_t>& pointIDs) : project_(project) {
    if (pointIDs.empty()) return;
    // PointID names the coordinates' column in the join below (the error rows have none).
    const std::string points = PointIdCondition(project_, pointIDs, "PointID");
    auto p = project_.OpenRecordset("SELECT PointID, SiteID, SiteBaseID FROM AldoraPoint" + points);
    // the columns by index, looked up once for all the rows
    const int pID = p->FieldIndex("PointID"), pSite = p->FieldIndex("SiteID"), pBase = p->FieldIndex("SiteBaseID");
    for (; !p->Eof(); p->MoveNext()) {
        TPointRow& row = points_[p->GetIntegerByIndex(pID)];
        row.SiteID = p->GetIntegerByIndex(pSite);
        row.SiteBaseID = p->GetIntegerByIndex(pBase);
    }
    // One row a coordinate and error row, the error rows of a coordinate in the order of its index.
    // In CoordID order each point still gets its rows in that order, and SQLite walks the
    // coordinates' own key and the errors' CoordID index without sorting.
    auto c = project_.OpenRecordset("SELECT C.PointID, " + RowColumns("C", "E") +
                                    " FROM AldoraCoord AS C LEFT JOIN AldoraError AS E ON E.CoordID = C.CoordID" + points +
                                    " ORDER BY C.CoordID, E.ErrorID");
    const TRowColumns columns(*c, false);
    for (; !c->Eof(); c->MoveNext()) {
        // The clause may be empty or list what to leave out, so coordinate rows without a loaded
        // point can turn up; they are passed over.
        const auto it = points_.find(c->GetIntegerByIndex(columns.Point));
        if (it != points_.end()) AddCoordRow(it->second, *c, columns);
    }
    // Runs last because the station ids are collected from the points loaded above.
    ReadStations();
}

// Takes a row of a query run by the caller, whose columns must have been built with sites. The
// site ids come from the first row of a point, and later rows add only coordinates and errors. No
// stations are loaded here, so ReadStations has to run after the last row and before a read that
// needs a base.
TFieldPointCoordReader::TRowIDs TFieldPointCoordReader::AddRow(TXNV_Recordset& rs, const TRowColumns& columns) {
    const int32_t pointID = rs.GetIntegerByIndex(columns.Point);
    const auto [it, added] = points_.try_emplace(pointID);
    if (added) {
        it->second.SiteID = rs.GetIntegerByIndex(columns.Site);
        it->second.SiteBaseID = rs.GetIntegerByIndex(columns.SiteBase);
    }
    TRowIDs ids = AddCoordRow(it->second, rs, columns);
    ids.PointID = pointID;
    return ids;
}

// Keeps the coordinates sorted by CoordID and the errors of each by ErrorID. A coordinate with two
// error rows arrives twice: the second time its own values are skipped and only the new error is
// added. The ids of the row are returned even when nothing was new.
TFieldPointCoordReader::TRowIDs TFieldPointCoordReader::AddCoordRow(TPointRow& point, TXNV_Recordset& rs,
                                                                    const TRowColumns& columns) {
    // A row seen before (the point given once more) is passed over; the
    // rows come in CoordID and ErrorID order, so a new one goes last.
    TRowIDs ids;
    ids.CoordID = rs.GetIntegerByIndex(columns.CoordID);
    std::vector<TCoordRow>& coords = point.Coords;
    const auto byID = [](const auto& row, int32_t id) { return row.CoordID < id; };
    // Finds either the coordinate or the place where it belongs, so the vector stays sorted even
    // if a row comes out of order.
    auto c = std::lower_bound(coords.begin(), coords.end(), ids.CoordID, byID);
    dao::Recordset& raw = *rs.Recordset();
    if (c == coords.end() || c->CoordID != ids.CoordID) {
        TCoordRow r;
        r.CoordID = ids.CoordID;
        r.CoordType = rs.GetIntegerByIndex(columns.CoordType);
        // the numbers of a row read in one call, the row checked once
        double v[4];
        raw.GetDoubles(columns.Coord, 4, v);
        r.X = v[0], r.Y = v[1], r.Z = v[2];
        r.CTime = static_cast<int64_t>(std::llround(v[3] * 10000.0));
        // Insertion may move the vector's storage, so the iterator is taken anew; the error part
        // below goes on through it.
        c = coords.insert(c, std::move(r));
    }
    // The left join found no error row, and the ErrorID that is returned keeps its default.
    if (rs.IsNullByIndex(columns.ErrorID)) return ids;
    const int32_t errorID = rs.GetIntegerByIndex(columns.ErrorID);
    ids.ErrorID = errorID;
    std::vector<TErrorRow>& errors = c->Errors;
    const auto e = std::lower_bound(errors.begin(), errors.end(), errorID,
                                    [](const TErrorRow& row, int32_t id) { return row.ErrorID < id; });
    // The error is already held, so giving the same point again does not double its errors.
    if (e != errors.end() && e->ErrorID == errorID) return ids;
    TErrorRow r;
    r.ErrorID = errorID;
    r.EType = rs.GetIntegerByIndex(columns.EType);
    double v[13];
    raw.GetDoubles(columns.Error, 13, v);
    for (size_t i = 0; i < 6; ++i) r.E[i] = v[i];
    r.HDop = v[6], r.VDop = v[7], r.TDop = v[8], r.PDop = v[9];
    r.HRMS = v[10], r.VRMS = v[11], r.AntH = v[12];
    r.GPS = rs.GetIntegerByIndex(columns.GPS), r.GLO = rs.GetIntegerByIndex(columns.GLO);
    r.Epochs = rs.GetIntegerByIndex(columns.Epochs);
    r.AntID = rs.GetStringByIndex(columns.AntID);
    r.AntS = rs.GetBooleanByIndex(columns.AntS);
    errors.insert(e, std::move(r));
    return ids;
}

void TFieldPointCoordReader::ReadStations() {
    // The stations the points refer to: few, however many points there are.
    if (points_.empty()) return;
    // The related id may mean a site, a reference point or a base coordinate, depending on the
    // kind asked for later. It is therefore looked up in all three tables, while SiteBaseID can
    // only mean a base coordinate.
    std::set<int32_t> related, bases;
    for (const auto& [id, point] : points_)
        related.insert(point.SiteID), bases.insert(point.SiteID), bases.insert(point.SiteBaseID);
    const auto list = [](const std::set<int32_t>& set) { return IdList(std::vector<int32_t>(set.begin(), set.end())); };
    const auto stations = [&](const std::string& sql, std::map<int32_t, TStation>& into) {
        auto s = project_.OpenRecordset(sql);
        for (; !s->Eof(); s->MoveNext()) {
            TStation& st = into[s->GetInteger("ID")];
            st.X = Value(*s, "X"), st.Y = Value(*s, "Y"), st.Z = Value(*s, "Z");
            st.Name = s->GetString("Name");
        }
    };
    stations("SELECT SiteID AS ID, SiteName AS Name, X, Y, Z FROM Site WHERE SiteID IN (" + list(related) + ")", sites_);
    stations("SELECT PointID AS ID, Name, X, Y, Z FROM ReferencePoint WHERE PointID IN (" + list(related) + ")",
             referencePoints_);
    // A Name column is selected for this table too, because the shared lambda reads one; the
    // readers use "YQVBase" as the name of these stations.
    stations("SELECT BCoordID AS ID, '' AS Name, X, Y, Z FROM AldoraBaseCoord WHERE BCoordID IN (" + list(bases) + ")", bases_);
}

// Gives null for a point that is not loaded, and also when the caller's related id differs from
// the stored SiteID. Stations were loaded for the stored ids only, so the callers then ask the
// database instead.
const TFieldPointCoordReader::TPointRow* TFieldPointCoordReader::Point(int32_t pointID, int32_t relatedID) const {
    const auto it = points_.find(pointID);
    return it == points_.end() || it->second.SiteID != relatedID ? nullptr : &it->second;
}

// Throws with the same text as the database functions, so a caller sees no difference between the
// two ways.
const TFieldPointCoordReader::TStation& TFieldPointCoordReader::Station(const std::map<int32_t, TStation>& rows,
                                                                        int32_t id) const {
    const auto it = rows.find(id);
    if (it == rows.end()) throw ExceptionQVX("No current record");
    return it->second;
}

void TFieldPointCoordReader::AddErrors(RAldoraKQVCoordFull& r, const TErrorRow& e) const {
    r.ErrorID = e.ErrorID, r.EType = e.EType;
    for (size_t i = 0; i < 6; ++i) r.E[i] = e.E[i];
    r.HDop = e.HDop, r.VDop = e.VDop, r.TDop = e.TDop, r.PDop = e.PDop;
    r.HRMS = e.HRMS, r.VRMS = e.VRMS, r.AntH = e.AntH;
    r.GPS = e.GPS, r.GLO = e.GLO, r.Epochs = e.Epochs;
    r.AntID = e.AntID, r.AntS = e.AntS;
}

// Has to give the same result as the free function of this name, kind by kind; a change in one
// needs the same change in the other.
RAldoraKQVCoordandBaseFull TFieldPointCoordReader::ReadPointCoordWithBase(int32_t pointID, int32_t relatedID, bool withBase,
                                                                          int kind, bool withErrors) const {
    const TPointRow* p = Point(pointID, relatedID);
    // The namespace is needed here: the bare name would find this member and call it again without
    // end.
    if (!p) return qvx::ReadPointCoordWithBase(project_, pointID, relatedID, withBase, kind, withErrors);
    RAldoraKQVCoordandBaseFull r;
    // Points into the loaded coordinates. The kinds that reach the error step have all gone
    // through coordRow, so it is set by then.
    const TCoordRow* row = nullptr;
    const auto coordRow = [&](int type) {
        // The coordinates are sorted by CoordID, so the first match is the one the database query
        // would give.
        const auto it = std::find_if(p->Coords.begin(), p->Coords.end(), [&](const TCoordRow& c) { return c.CoordType == type; });
        if (it == p->Coords.end()) throw ExceptionQVX("No current record");
        row = &*it;
        r.X = it->X, r.Y = it->Y, r.Z = it->Z, r.CoordID = it->CoordID, r.CTime = it->CTime;
    };
    // The station the kind adds to the point's row, with the id and name the base gets.
    const TStation* station = nullptr;
    int32_t stationID = 0;
    std::string stationName;
    switch (kind) {
        case 4:
            coordRow(4);
            // Without withBase or with a zero SiteBaseID no station is set, and the stored row is
            // returned as it is.
            if (withBase && p->SiteBaseID != 0)
                station = &Station(bases_, p->SiteBaseID), stationID = p->SiteBaseID, stationName = "YQVBase";
            break;
        case 5:
            // The station is looked up whatever withBase says, because these kinds are defined by
            // it; withBase decides only whether the base fields are filled further down.
            coordRow(4), station = &Station(sites_, relatedID), stationID = relatedID, stationName = station->Name;
            break;
        case 6:
            coordRow(4), station = &Station(bases_, relatedID), stationID = relatedID, stationName = "YQVBase";
            break;
        case 7:
            coordRow(4), station = &Station(referencePoints_, relatedID), stationID = relatedID, stationName = station->Name;
            break;
        case 8:
            coordRow(8);
            break;
        case 9:
        case 10: {
            // As in ReadPointCoord, the station is itself the coordinate, and neither errors nor
            // base fields are filled.
            const TStation& s = Station(kind == 9 ? referencePoints_ : sites_, relatedID);
            r.X = s.X, r.Y = s.Y, r.Z = s.Z;
            r.CoordID = relatedID;
            return r;
        }
        default:
            throw ExceptionQVX("Coordinate kind " + std::to_string(kind) + " has no coordinate");
    }
    // Has to come before the base fields: dX is taken from the sum, so an offset of 12.5 comes
    // back as 12.5.
    if (station) r.X += station->X, r.Y += station->Y, r.Z += station->Z;
    // The errors are sorted, so this is the row with the lowest ErrorID.
    if (withErrors && !row->Errors.empty()) AddErrors(r, row->Errors.front());
    if (withBase && station) {
        r.BID = stationID;
        r.BaseName = stationName;
        r.bsX = station->X, r.bsY = station->Y, r.bsZ = station->Z;
        r.dX = r.X - station->X, r.dY = r.Y - station->Y, r.dZ = r.Z - station->Z;
    }
    return r;
}

std::vector<RAldoraKQVCoordFull> TFieldPointCoordReader::ReadPointCoords(int32_t pointID, int32_t relatedID, bool withBase,
                                                                         int kind, bool withErrors) const {
    if (kind < 4 || kind > 7) throw ExceptionQVX("Coordinate kind " + std::to_string(kind) + " has no coordinate rows");
    const TPointRow* p = Point(pointID, relatedID);
    if (!p) return qvx::ReadPointCoords(project_, pointID, relatedID, withBase, kind, withErrors);
    // Stands in for kind 4 without a base, so the loop below can add a station in each case.
    const TStation none;
    const TStation* b = &none;
    switch (kind) {
        case 4:
            if (withBase && p->SiteBaseID != 0) b = &Station(bases_, p->SiteBaseID);
            break;
        case 5:
            b = &Station(sites_, relatedID);
            break;
        case 6:
            b = &Station(bases_, relatedID);
            break;
        case 7:
            b = &Station(referencePoints_, relatedID);
            break;
    }
    std::vector<RAldoraKQVCoordFull> out;
    for (const TCoordRow& c : p->Coords) {
        RAldoraKQVCoordFull r;
        r.X = c.X + b->X, r.Y = c.Y + b->Y, r.Z = c.Z + b->Z;
        r.CoordID = c.CoordID;
        r.CTime = c.CTime;
        // A coordinate without error rows still gives one record, and one with three gives three.
        // This holds without withErrors too, where the three are then alike.
        if (c.Errors.empty()) {
            out.push_back(std::move(r));
            continue;
        }
        // One record a coordinate and error row, as the joined query gives them.
        for (const TErrorRow& row : c.Errors) {
            RAldoraKQVCoordFull withRow = r;
            if (withErrors) AddErrors(withRow, row);
            out.push_back(std::move(withRow));
        }
    }
    return out;
}

// Appends a block of seven lines, with or without a base, so the layout of the report does not
// depend on the data. The point's id is not used.
void AddPointReportText(TXNV_Database& project, std::vector<std::string>& lines, int32_t /*pointID*/, int32_t relatedID,
                        int64_t time, int activeC, int32_t siteBaseID) {
    // Seventeen characters is the width of the labels written out in full below, so that the
    // colons line up. Longer labels are not cut.
    const auto pad = [](std::string s) {
        if (s.size() < 17) s.resize(17, ' ');
        return s;
    };
    const auto rule = [](const std::string& title) {
        std::string s = title + " ";
        if (s.size() < 103) s.resize(103, '-');
        return s;
    };
    const std::string dateLabel = pad(GetStr(364) + "(GPS)"), positionLabel = pad("WGS84 " + GetStr(395));
    lines.push_back(rule(GetStr(731)));
    // Without a device base the block is filled with fixed texts, whatever activeC says, and no
    // query is run.
    if (siteBaseID == 0) {
        lines.push_back("Mount Point      : Ismeretlen");
        lines.push_back(pad(GetStr(732)) + ": 0");
        lines.push_back(dateLabel + ": 0000.00.00. 0:00:00");
        lines.push_back(positionLabel + ": 0   0   0");
        lines.push_back("Antenna          : Ismeretlen   " + GetStr(335) + ": 0   " + GetStr(733) + ": Vertical");
        lines.push_back(rule(GetStr(734)));
        return;
    }
    // The base row of the kind: the site (5), the reference point (7), the
    // point's own device base (4, by SiteBaseID), else the base coordinate of the related id.
    std::unique_ptr<TXNV_Recordset> rs;
    int32_t id = relatedID;
    if (activeC == 5) {
        rs = project.OpenRecordsetBound("SELECT SiteID AS ID, SiteName AS Name, X, Y, Z FROM Site WHERE SiteID = ?", {id});
    } else if (activeC == 7) {
        rs = project.OpenRecordsetBound("SELECT PointID AS ID, Name, X, Y, Z FROM ReferencePoint WHERE PointID = ?", {id});
    } else {
        // Kind 4 means the base measured by the device itself; the other kinds that get here look
        // up the related id in the same table.
        if (activeC == 4) id = siteBaseID;
        rs = project.OpenRecordsetBound("SELECT BCoordID AS ID, X, Y, Z, [Time] AS CTime FROM AldoraBaseCoord WHERE BCoordID = ?",
                                        {id});
    }
    if (rs->Eof()) throw ExceptionQVX("No current record");
    std::string name;
    // Only the site and reference point queries select a Name, so it is not asked of a base
    // coordinate row.
    if (activeC == 5 || activeC == 7) name = rs->GetString("Name");
    lines.push_back("Mount Point      : " + (name.empty() ? std::string("YQVBase") : name));
    lines.push_back(pad(GetStr(732)) + ": " + std::to_string(rs->GetInteger("ID")));
    int64_t t = time;
    // A base coordinate has a time of its own. Sites and reference points have none in these
    // queries, so for them the time passed in is shown.
    if (activeC != 5 && activeC != 7) t = static_cast<int64_t>(std::llround(Value(*rs, "CTime") * 10000.0));
    lines.push_back(dateLabel + ": " + TQVX_Scenario::FormatTime(2, "DD/MM/YYYY hh:nn:ss", false, t));
    double lat, lon, h;
    XYZToBLH(Value(*rs, "X"), Value(*rs, "Y"), Value(*rs, "Z"), nullptr, lat, lon, h);
    // Coordinates that cannot be converted, for which the result is not finite, are printed as
    // "None" instead of being split into degrees and minutes.
    if (std::isfinite(lat) && std::isfinite(lon) && std::isfinite(h))
        lines.push_back(positionLabel + ": " + LatLonToDMSText(true, 4, " ", true, lat) + "   " +
                        LatLonToDMSText(false, 4, " ", true, lon) + "   " + Dec(h, 3));
    else
        lines.push_back(positionLabel + ": None   None   None");
    lines.push_back("Antenna          : Ismeretlen   " + GetStr(335) + ": 0   " + GetStr(733) + ": Vertical");
    lines.push_back(rule(GetStr(734)));
}

// ---- Placemark parameters ----

std::string AddReferencePointPlacemark(const TYQVWriterContext& c, TXMLIYQVDocument doc, int32_t referencePointID) {
    // Finds the reference point by id in the loaded project and writes its placemark once for the
    // document. The GUID is returned for the snapping point to refer to; an unknown id or a
    // context without a manager gives an empty string and writes nothing.
    TQVX_Fiducial* point = nullptr;
    if (c.Manager) {
        TQVX_ObjectList& list = c.Manager->ReferencePoints();
        for (int i = 0; i < list.Count() && !point; ++i)
            if (auto* f = dynamic_cast<TQVX_Fiducial*>(list.Items(i)); f && f->ID == referencePointID) point = f;
    }
    if (!point) return {};
    // Reference points read from the project carry no GUID: one for the session.
    if (point->GUID == TGUID{}) StringToGUID(GuidToText(NewGUID()), point->GUID);
    const std::string guid = GUIDToString(point->GUID);
    TXMLFolder folder;
    for (int i = 0; i < doc.Folder().Count(); ++i)
        if (TXMLFolder f = doc.Folder().Items(i); f.Node().attribute("type").value() == std::string("ReferencePoints")) {
            folder = f;
            break;
        }
    if (folder) {
        // Several points may snap to the same reference point, and a placemark with its GUID is
        // reused. This works because the GUID is kept in the point object for the session.
        for (int i = 0; i < folder.Placemark().Count(); ++i)
            if (folder.Placemark().Items(i).Node().attribute("guid").value() == guid) return guid;
    } else {
        folder = doc.Folder().Add();
        folder.Settype("ReferencePoints");
        folder.name().Add("ReferencePoints");
    }
    TXMLPlacemark pm = folder.Placemark().Add();
    pm.Setguid(guid);
    pm.Setname(point->Name);
    pm.Settype("ReferencePoint");
    // Refers to the styles "r0" to "r2" that WriteDocumentStyles adds. The same clamp is used for
    // the index into kinds, so a type out of range can neither name an unknown style nor read past
    // the array.
    pm.SetstyleUrl("r" + std::to_string(std::clamp<int>(point->PointType, 0, 2)));
    TXMLParams params = pm.Params();
    params.SetComment(point->Comment);
    static const char* kinds[3] = {"PlaneAndHeight", "Plane", "Height"};
    params.SetRefType(kinds[std::clamp<int>(point->PointType, 0, 2)]);
    params.SetEpoch(static_cast<float>(point->Epoch));
    // The placemark stands where GetX, GetY and GetZ put the point, while the Design coordinate
    // below takes the stored fields.
    const auto at = Geographic(c, point->GetX(), point->GetY(), point->GetZ());
    // KML wants longitude before latitude, so the first two values change places; the Coordinate
    // elements below keep latitude first.
    pm.Point().Setcoordinates(Dec(at[1], 10) + "," + Dec(at[0], 10) + "," + Dec(at[2], 4) + " ");
    TXMLCoordinates coords = params.Coordinates();
    coords.SetActiveCoord("Reference");
    const auto stored = Geographic(c, point->X, point->Y, point->Z);
    TXMLCoordinates_Coordinate co = coords.Coordinate().Add();
    co.SetSequenceNumber(0);
    co.SetType("Design");
    co.SetX(stored[0]);
    co.SetY(stored[1]);
    co.SetZ(stored[2]);
    // The element is written when at least one value is set, so a point without sigmas does not
    // look like one with zero error.
    if (point->SX != 0 || point->SY != 0 || point->SZ != 0 || point->SXY != 0 || point->SXZ != 0 || point->SYZ != 0) {
        TXMLSigmas s = params.Sigmas();
        s.SetX(static_cast<float>(point->SX));
        s.SetY(static_cast<float>(point->SY));
        s.SetZ(static_cast<float>(point->SZ));
        s.SetXY(static_cast<float>(point->SXY));
        s.SetXZ(static_cast<float>(point->SXZ));
        s.SetYZ(static_cast<float>(point->SYZ));
    }
    if (point->V[0] != 0 || point->V[1] != 0 || point->V[2] != 0) {
        TXMLVelocity v = params.Velocity();
        v.SetX(static_cast<float>(point->V[0]));
        v.SetY(static_cast<float>(point->V[1]));
        v.SetZ(static_cast<float>(point->V[2]));
        // North, east and up of the velocity at the point.
        double e = 0, n = 0, u = 0;
        VectorToNEU(point->X, point->Y, point->Z, point->V[0], point->V[1], point->V[2], e, n, u);
        v.SetN(static_cast<float>(n));
        v.SetE(static_cast<float>(e));
        v.SetU(static_cast<float>(u));
    }
    return guid;
}

// Fills the description and the Params element of a placemark already in the document. For points
// withTable is false and the rows become Coordinate elements; for lines and polygons it is true
// and they become one text table. The placemark must have its type attribute and its place in the
// tree before the call, because both are read here.
void WritePlacemarkParams(const TYQVWriterContext& c, TXMLPlacemark placemark, int32_t pointID, bool withTable) {
    TXNV_Database& db = *c.Project;
    auto p = db.OpenRecordsetBound("SELECT * FROM AldoraPoint WHERE PointID = ?", {pointID});
    if (p->Eof()) throw ExceptionQVX("No current record");
    const std::string code = p->GetString("Code"), codeNum = std::to_string(IntOf(*p, "CodeNum")),
                      comment = p->GetString("Comment"), recognize = p->GetString("RecognizeText"),
                      commentData = p->GetString("CommentData");
    const int activeC = IntOf(*p, "ActiveC"), state = IntOf(*p, "State");
    const int32_t siteBase = IntOf(*p, "SiteBaseID"), siteId = IntOf(*p, "SiteID");
    // The row is released here, so whatever is needed from it later has to be copied above.
    p.reset();
    placemark.Setdescription(PointInfoHtml(comment, recognize, codeNum, commentData, code));
    TXMLParams params = placemark.Params();
    params.SetComment(comment);
    params.SetRecognizeText(recognize);
    AddAttributesFromText(placemark, commentData);
    TXMLCoordinates coords = params.Coordinates();
    coords.SetActiveCoord(ActiveCoordText(activeC));
    std::vector<dao::Variant> bases{siteBase};
    // Kind 6 refers to a second base coordinate besides the device's own. The number of entries
    // decides below between the query for one id and the query for two.
    if (activeC == 6) bases.emplace_back(siteId);
    // For these two kinds SiteID is the id of a reference point, which is written into its folder
    // on demand and linked by GUID.
    if (activeC == 7 || activeC == 9) {
        TXMLIYQVDocument doc(placemark.Node().root().first_element_by_path("Document"));
        coords.Setsnap_guid(AddReferencePointPlacemark(c, doc, siteId));
    }
    // The resources.
    for (auto r = db.OpenRecordsetBound("SELECT * FROM AldoraResources WHERE PointID = ? ORDER BY ResourcesID", {pointID});
         !r->Eof(); r->MoveNext()) {
        // Path and name are joined as they stand, so the separator has to be part of Path.
        const std::string file = r->GetString("Path") + r->GetString("Name");
        switch (IntOf(*r, "Type")) {
            case 8:
                params.Resources().Raw().Add(file);
                break;
            case 9:
                params.Resources().Image().Add(file);
                break;
            case 10:
                params.Resources().Audio().Add(file);
                break;
            default:
                break;
        }
    }
    const bool isPoint = placemark.Node().attribute("type").value() == std::string("Point");
    TRows rows{c, coords, SolutionTypeText(state)};
    rows.TableOnly = withTable;
    // The base rows go first because they set the base that the point's own rows are added to.
    // With a zero SiteBaseID the base stays zero and the stored values are taken as absolute.
    if (siteBase != 0) {
        auto b = bases.size() == 1 ? db.OpenRecordsetBound(
                                         "SELECT BCoordID, AntID, AntH, AntS, X, Y, Z, [Time] AS CTime FROM AldoraBaseCoord "
                                         "WHERE BCoordID = ?",
                                         bases)
                                   : db.OpenRecordsetBound(
                                         "SELECT BCoordID, AntID, AntH, AntS, X, Y, Z, [Time] AS CTime FROM AldoraBaseCoord "
                                         "WHERE BCoordID IN (?, ?)",
                                         bases);
        // Tells the two rows apart by id: the device's base becomes type 5, BaseStation, and the
        // other one type 6, BaseUser, which is written but not used as a base.
        rows.AddRows(*b, "CTime", false, [&](TXNV_Recordset& rs) { return rs.GetInteger("BCoordID") == siteBase ? 5 : 6; });
    }
    // Switched on only now. Had it been set for the base rows, their type would be a number and
    // the base station would not be recognised.
    rows.Numbered = !isPoint;
    // The order is by type and then by id, as in the vertex query of ExportFieldPointsYQV, so the
    // table rows follow the vertices of the geometry.
    auto own = db.OpenRecordsetBound(
        "SELECT C.CoordID, C.CoordType, C.X, C.Y, C.Z, C.CTime, E.* FROM AldoraCoord AS C LEFT JOIN AldoraError AS E ON "
        "E.CoordID = C.CoordID WHERE C.PointID = ? ORDER BY C.CoordType, C.CoordID",
        {pointID});
    rows.AddRows(*own, "CTime", true, [](TXNV_Recordset& rs) { return rs.GetInteger("CoordType"); });
    if (withTable) {
        std::string table;
        for (const std::string& r : rows.Rows) table += r + "\r\n";
        coords.SetCoordinateTable(table);
    }
    // For a point the rows are appended to the description set near the start, so the two steps
    // must keep their order.
    if (isPoint) placemark.Setdescription(placemark.description() + CoordRowsToHtml(rows.Rows));
}

// ---- Document parts ----

std::pair<std::string, int> SaveStylePng(const TYQVWriterContext& c, const TXNV_LayerProps& style, const std::string& name) {
    // A style without a symbol gives an empty file name and a width of 0; the caller then writes
    // an empty link and a scale of 0.
    if (style.Symbol.isNull()) return {};
    // Only large symbols are changed, and their proportions are kept: 64 by 32 becomes 32 by 16.
    // Small ones are not blown up.
    const QImage fitted = style.Symbol.width() > 32 || style.Symbol.height() > 32
                              ? style.Symbol.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : style.Symbol;
    // The folder is joined without a separator, so ProjectFolder has to end with one.
    const std::string file = c.ProjectFolder + name + ".png";
    if (!fitted.save(QString::fromStdString(file), "PNG")) throw ExceptionQVX("Can't write " + file);
    return {file, fitted.width()};
}

// Tells whether a style was written, and the caller makes the folder for reference points by it.
// The lists must not be empty strings: Fields would give one empty field, and std::stoi throws on
// that.
bool WriteDocumentStyles(const TYQVWriterContext& c, TXMLIYQVDocument doc, const std::vector<std::string>& idLists) {
    bool any = false;
    for (const std::string& list : idLists) {
        std::vector<dao::Variant> ids;
        for (const std::string& id : Fields(list, ',')) ids.emplace_back(std::stoi(id));
        if (ids.empty()) continue;
        // Builds one placeholder an id, with commas between: three ids make five characters, and
        // setting places 1 and 3 gives "?,?,?".
        std::string marks(ids.size() * 2 - 1, '?');
        for (size_t i = 1; i < marks.size(); i += 2) marks[i] = ',';
        auto rs = c.Project->OpenRecordsetBound(
            "SELECT StyleID FROM AldoraPoint WHERE PointID IN (" + marks + ") GROUP BY StyleID ORDER BY StyleID", ids);
        for (; !rs->Eof(); rs->MoveNext()) {
            any = true;
            const int32_t styleId = IntOf(*rs, "StyleID");
            // A style id unknown to the manager, or a context without one, falls back to default
            // properties, so the placemarks still find the style they name.
            const TXNV_LayerProps* style = c.Manager ? c.Manager->LayerPropsByID(styleId) : nullptr;
            const TXNV_LayerProps fallback;
            const TXNV_LayerProps& s = style ? *style : fallback;
            const std::string id = std::to_string(styleId);
            // Three KML styles come from one layer style, told apart by a prefix.
            // AddPointPlacemark asks for "p", and AddPolyPlacemark for "l" with lines and "g" with
            // polygons.
            TXMLKMLStyle p = doc.Style().Add();
            p.Setid("p" + id);
            const auto [file, width] = SaveStylePng(c, s, id);
            p.IconStyle().Icon().Sethref(file);
            // The scale is relative to 16 pixels, so a symbol 32 wide gets 2.0 and one 24 wide
            // gets 1.5.
            p.IconStyle().Setscale(static_cast<float>(width) / 16.0f);
            TXMLKMLStyle l = doc.Style().Add();
            l.Setid("l" + id);
            l.LineStyle().Setcolor(kml::KmlColorText(s.LineColor));
            l.LineStyle().Setwidth(s.LineWidth + 1);
            l.PolyStyle().Setcolor("FFFFFFFF");
            TXMLKMLStyle g = doc.Style().Add();
            g.Setid("g" + id);
            g.LineStyle().Setcolor(kml::KmlColorText(s.RegionBorderColor));
            g.LineStyle().Setwidth(s.RegionBorderWidth);
            g.PolyStyle().Setcolor(kml::KmlColorText(s.FillColor));
        }
    }
    // The styles "r0" to "r2" belong to the three reference point types and are needed when a
    // point snaps to one. The image is put into an otherwise default layer style so that
    // SaveStylePng can write it.
    if (any)
        for (int k = 0; k < 3; ++k) {
            TXNV_LayerProps icon;
            icon.Symbol = TQVX_Fiducial::ImageOfType(k);
            TXMLKMLStyle r = doc.Style().Add();
            r.Setid("r" + std::to_string(k));
            const auto [file, width] = SaveStylePng(c, icon, "r" + std::to_string(k));
            r.IconStyle().Icon().Sethref(file);
            r.IconStyle().Setscale(static_cast<float>(width) / 16.0f);
        }
    return any;
}

// A system without a name is written as a bare GUID, and its definition is not looked at. With a
// name the definition must be well-formed XML.
void WriteCoordSysElement(TXMLCoordSys element, const std::string& braced, const std::string& name, const std::string& definition,
                          const std::string& kind) {
    element.Setguid(braced);
    if (name.empty()) return;
    element.Setname(name);
    element.Settype(kind);
    // The parse error is passed on with the system's name in it and as the exception type the rest
    // of the export uses.
    try {
        element.Setdatum(definition);
    } catch (const TExchangeError& e) {
        throw ExceptionQVX("Coordinate system " + name + ": " + e.what());
    }
}

// The systems come either from the project's table or from the list the manager holds, according
// to fromTable. The map's own system is then named by GUID only.
void WriteDocumentCoordSystems(const TYQVWriterContext& c, TXMLIYQVDocument doc, bool fromTable) {
    if (fromTable) {
        for (auto rs = c.Project->OpenRecordset("SELECT * FROM AldoraCoordSys ORDER BY CoordSysID"); !rs->Eof(); rs->MoveNext()) {
            TGUID g{};
            rs->GetGUID("SysGuid", g);
            WriteCoordSysElement(doc.CoordinateSystems().CoordSys().Add(), GUIDToString(g), rs->GetString("Name"),
                                 rs->GetString("Datum"), rs->GetString("Type"));
        }
    } else if (c.Manager && !c.Manager->FieldCoordSystems.empty()) {
        for (const auto& s : c.Manager->FieldCoordSystems)
            WriteCoordSysElement(doc.CoordinateSystems().CoordSys().Add(), GUIDToString(s->SysGuid), s->Name, s->Definition,
                                 s->Kind);
    }
    if (c.MapCoordSys) doc.CoordSys().Setguid(GUIDToString(c.MapCoordSys->SysGuid));
}

void WriteDocumentClassifier(const TYQVWriterContext& c, TXMLIYQVDocument doc, const std::vector<std::string>& idLists) {
    // A set, so a code shared by many points is looked up and written once.
    std::set<std::string> codes;
    for (const std::string& list : idLists)
        for (const std::string& id : Fields(list, ',')) {
            // An empty list gives one empty field, which std::stoi would reject with an exception.
            if (id.empty()) continue;
            auto rs = c.Project->OpenRecordsetBound("SELECT Code, CodeNum FROM AldoraPoint WHERE PointID = ?", {std::stoi(id)});
            if (!rs->Eof() && !rs->GetString("Code").empty())
                codes.insert(rs->GetString("Code") + std::to_string(IntOf(*rs, "CodeNum")));
        }
    // The code list lives in the parameter database. Without that database or its table the
    // document simply has no classifier.
    if (codes.empty() || !c.Parameters || !c.Parameters->TableExists("ClassifierRecognize")) return;
    // The column is optional, so it is asked for once, before the rows are read.
    const bool dwg = c.Parameters->FieldExists("ClassifierRecognize", "DWGSymbol");
    for (const std::string& full : codes) {
        // Code and number are compared as one joined text, the same way the set was built: code
        // "A" with number 12 is "A12" on both sides.
        auto rs = c.Parameters->OpenRecordsetBound(
            "SELECT C.*, S.FontName, S.FontSize, S.FontColor, S.SymbolChar, S.FontBold, S.FontItalic, S.FontUnderline, "
            "S.BackColor, S.FontHalo, S.FontShadow FROM ClassifierRecognize AS C LEFT JOIN SymbolProps AS S ON "
            "S.SymbolPropsID = C.SymbolPropsID WHERE C.Code & CStr(C.Number) = ? ORDER BY C.ID",
            {full});
        for (; !rs->Eof(); rs->MoveNext()) {
            TXMLCode code = doc.Classifier().Code().Add();
            TGUID g{};
            rs->GetGUID("CodeGuid", g);
            const std::string guid = GUIDToString(g);
            code.Setguid(guid);
            code.SetNumber(IntOf(*rs, "Number"));
            code.Setscale(static_cast<float>(Value(*rs, "Scale")));
            code.Setname(rs->GetString("Code"));
            code.SetDescription(rs->GetString("Description"));
            // The braced text of a GUID has 38 characters; the 36 between the braces are used in
            // file names. Text of another length is used whole.
            const std::string bare = guid.size() == 38 ? guid.substr(1, 36) : guid;
            if (const std::string image = rs->GetString("Image"); !image.empty()) {
                QImage picture;
                // The picture may be stored in another format and is saved again as PNG. The
                // document names it only when both loading and saving succeed, so it does not
                // point to a file that was not written.
                if (picture.loadFromData(reinterpret_cast<const uchar*>(image.data()), static_cast<int>(image.size())) &&
                    picture.save(QString::fromStdString(c.ProjectFolder + bare + ".png"), "PNG"))
                    code.SetPng(bare + ".png");
            }
            if (dwg && !rs->GetString("DWGSymbol").empty()) code.SetDwg(bare + ".dwg");
            // The font columns come from a left join, and an empty font name means that there is
            // no symbol style to write.
            if (const std::string font = rs->GetString("FontName"); !font.empty()) {
                TXMLSymbolStyle s = code.SymbolStyle();
                s.SetFont(font);
                s.SetSize(static_cast<float>(Value(*rs, "FontSize")));
                s.Setcolor(kml::KmlColorText(static_cast<uint32_t>(IntOf(*rs, "FontColor"))));
                s.SetChar(IntOf(*rs, "SymbolChar"));
                s.SetBold(rs->GetBoolean("FontBold") ? 1 : 0);
                s.SetItalic(rs->GetBoolean("FontItalic") ? 1 : 0);
                s.SetUnderline(rs->GetBoolean("FontUnderline") ? 1 : 0);
                s.BackGround().SetBackColor(kml::KmlColorText(static_cast<uint32_t>(IntOf(*rs, "BackColor"))));
                s.BackGround().SetHalo(rs->GetBoolean("FontHalo") ? 1 : 0);
                s.BackGround().SetShadow(rs->GetBoolean("FontShadow") ? 1 : 0);
            }
            // Attributes hang on the key of the classifier row, so the query runs once for each
            // row written.
            for (auto a = c.Parameters->OpenRecordsetBound(
                     "SELECT Name, [Value] FROM Attributes WHERE CLID = ? AND Type = 2 ORDER BY AttributeID",
                     {rs->GetInteger("ID")});
                 !a->Eof(); a->MoveNext()) {
                TXMLAttributes_Attribute item = code.Attributes().Add();
                item.Setname(a->GetString("Name"));
                item.SetValue(a->GetString("Value"));
            }
        }
    }
}

// A receiver without an information row is left without the element and is no error. The ID
// element is filled from the Comment column.
void WriteReceiverInfo(const TYQVWriterContext& c, TXMLFolder folder, int32_t rid) {
    auto rs = c.Project->OpenRecordsetBound("SELECT * FROM AldoraReceiverInfo WHERE RID = ?", {rid});
    if (rs->Eof()) return;
    TXMLReceiverInfo info = folder.ReceiverInfo().Add();
    info.SetID(rs->GetString("Comment"));
    info.SetCode(rs->GetString("RCode"));
    info.SetOrganization(rs->GetString("Organization"));
    info.SetDivision(rs->GetString("Division"));
    info.SetOperator(rs->GetString("Operator"));
}

// Expects longitude, latitude and height in g, in this order. A pointID of 0 writes the bare
// placemark without parameters. The type is set before WritePlacemarkParams runs, because that
// decides by the type whether this is a point.
void AddPointPlacemark(const TYQVWriterContext& c, TXMLFolder folder, const std::string& type, const std::string& guid,
                       const std::string& name, int32_t styleID, int32_t pointID, const std::array<double, 3>& g) {
    TXMLPlacemark pm = folder.Placemark().Add();
    if (!type.empty()) pm.Settype(type);
    pm.Setguid(guid);
    pm.Setname(name);
    pm.SetstyleUrl("p" + std::to_string(styleID));
    pm.Point().Setcoordinates(Dec(g[0], 10) + "," + Dec(g[1], 10) + "," + Dec(g[2], 4) + " ");
    if (pointID != 0) WritePlacemarkParams(c, pm, pointID, false);
}

// The vertices in g are longitude, latitude and height, as for a point. An itemID of 0 leaves the
// parameters out; otherwise the coordinates are also given as a text table.
void AddPolyPlacemark(const TYQVWriterContext& c, TXMLFolder folder, const std::string& type, const std::string& guid,
                      bool isLine, const std::vector<std::array<double, 3>>& g, int32_t itemID, int32_t styleID,
                      const std::string& name) {
    TXMLPlacemark pm = folder.Placemark().Add();
    if (!type.empty()) pm.Settype(type);
    pm.Setguid(guid);
    pm.Setname(name);
    pm.SetstyleUrl((isLine ? "l" : "g") + std::to_string(styleID));
    std::string text;
    // The blank after each vertex is what separates it from the next; the commas only divide the
    // numbers within one.
    for (const auto& v : g)
        text += kml::GeneralNumber(v[0]) + "," + kml::GeneralNumber(v[1]) + "," + kml::GeneralNumber(v[2]) + " ";
    if (isLine) {
        pm.LineString().Setcoordinates(text);
    } else {
        pm.Polygon().Settessellate(1);
        // The ring under LinearRing: the field software takes the polygon as a ring by it.
        pm.Polygon().outerBoundaryIs().LinearRing().Setcoordinates(text);
    }
    if (itemID != 0) WritePlacemarkParams(c, pm, itemID, true);
}

// ---- The whole document ----

bool TFieldExchangeHost::WriteYQVFile(const std::vector<int32_t>& pointIDs, const std::string& path) {
    // Builds the context from the manager and returns false when no project database is open.
    // Without project properties or processing parameters the folder and the longitude setting
    // keep their defaults. Failures while writing come out as exceptions and not as false.
    TYQVWriterContext c;
    c.Manager = &manager_;
    c.Project = manager_.ProjectDatabase();
    c.Parameters = manager_.ParamDatabase();
    if (!c.Project) return false;
    if (manager_.Properties()) c.ProjectFolder = manager_.Properties()->ProjectFolder;
    if (const TQVX_Params* params = ProcessParams()) c.Long360 = params->Long360;
    ExportFieldPointsYQV(c, pointIDs, path);
    return true;
}

// Writes the whole document in memory and saves it at the very end, so an exception on the way
// leaves the target file untouched. Pictures that were already saved stay in the project folder.
void ExportFieldPointsYQV(const TYQVWriterContext& c, const std::vector<int32_t>& pointIDs, const std::string& path) {
    // The decimal separator is a setting outside this function, so it is switched to a dot for the
    // export and put back by the destructor below, also when an exception leaves the function.
    RDecSep saved;
    SaveDecimalSep(saved);
    SetDecimalSep('.');
    struct Restore {
        RDecSep& s;
        ~Restore() { RestoreDecimalSep(s); }
    } restore{saved};
    pugi::xml_document xml;
    TXMLIYQVDocument doc = NewYQVDocument(xml);
    std::vector<std::string> lists;
    // The ids go out in lists of at most 500, which bounds the parameters bound to one query: 1200
    // points make lists of 500, 500 and 200. No points make no list, so an empty string does not
    // arise.
    for (size_t i = 0; i < pointIDs.size(); i += 500) {
        std::string l;
        for (size_t k = i; k < std::min(pointIDs.size(), i + 500); ++k) l += (l.empty() ? "" : ",") + std::to_string(pointIDs[k]);
        lists.push_back(l);
    }
    const bool anyStyle = WriteDocumentStyles(c, doc, lists);
    WriteDocumentCoordSystems(c, doc, false);
    WriteDocumentClassifier(c, doc, lists);
    // Made before the receivers so that reference points found during the export go into this
    // folder. If it were not there, AddReferencePointPlacemark would add one at the end of the
    // document.
    if (anyStyle) {
        TXMLFolder f = doc.Folder().Add();
        f.Settype("ReferencePoints");
        f.name().Add("ReferencePoints");
    }
    // Receiver, map and layer of each point, in the order of receivers, maps, layers and points.
    struct Item {
        int32_t rid, map, layer, point;
    };
    std::vector<Item> items;
    std::map<int32_t, std::string> receiverNames, mapNames, layerNames;
    for (int32_t id : pointIDs) {
        // The inner joins drop a point that belongs to no object, while a map, layer or receiver
        // that is not found leaves nulls, read as 0. The receiver's id is held in MapType. Of
        // several objects the one with the lowest ObjectID counts.
        auto rs = c.Project->OpenRecordsetBound(
            "SELECT P.PointID, O.MapID, O.LayerID, M.MapName, M.MapType, L.LayerName, R.RName FROM ((((AldoraPoint AS P "
            "INNER JOIN AldoraComp AS C ON C.PointID = P.PointID) INNER JOIN AldoraObject AS O ON O.ObjectID = C.ObjectID) "
            "LEFT JOIN AldoraMap AS M ON M.MapID = O.MapID) LEFT JOIN Layers AS L ON L.LayerID = O.LayerID) LEFT JOIN "
            "AldoraReceiverInfo AS R ON R.RID = M.MapType WHERE P.PointID = ? ORDER BY O.ObjectID",
            {id});
        if (rs->Eof()) continue;
        const Item it{IntOf(*rs, "MapType"), IntOf(*rs, "MapID"), IntOf(*rs, "LayerID"), id};
        receiverNames[it.rid] = rs->GetString("RName");
        mapNames[it.map] = rs->GetString("MapName");
        layerNames[it.layer] = rs->GetString("LayerName");
        items.push_back(it);
    }
    // The loop below opens a folder when an id changes, so unsorted items would open the same
    // folder several times. The stable sort keeps the points of one layer in the order the caller
    // gave.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.rid, a.map, a.layer) < std::tie(b.rid, b.map, b.layer);
    });
    TXMLFolder receiver, map, layer;
    int32_t curR = -1, curM = -1, curL = -1;
    for (const Item& it : items) {
        // The test of the handle makes sure that the first item opens a folder even if its id
        // equals the starting value of -1.
        if (it.rid != curR || !receiver) {
            receiver = doc.Folder().Add();
            receiver.Settype("Receiver");
            // Points whose receiver has no name are gathered under "Work".
            receiver.name().Add(receiverNames[it.rid].empty() ? std::string("Work") : receiverNames[it.rid]);
            WriteReceiverInfo(c, receiver, it.rid);
            // Forgetting the map forces a new project folder under the new receiver, even when the
            // map id is the same as before.
            curR = it.rid, curM = -1;
        }
        if (it.map != curM) {
            map = receiver.Folder().Add();
            map.Settype("Project");
            map.name().Add(mapNames[it.map]);
            // The same for layers: layer 3 of map 7 and layer 3 of map 8 get a folder each.
            curM = it.map, curL = -1;
        }
        if (it.layer != curL) {
            layer = map.Folder().Add();
            layer.Settype("Layer");
            layer.name().Add(layerNames[it.layer]);
            curL = it.layer;
        }
        auto p = c.Project->OpenRecordsetBound("SELECT * FROM AldoraPoint WHERE PointID = ?", {it.point});
        TGUID g{};
        p->GetGUID("_GUID", g);
        const std::string guid = GUIDToString(g), name = p->GetString("PointName");
        const int type = IntOf(*p, "PointType"), activeC = IntOf(*p, "ActiveC"), style = IntOf(*p, "StyleID");
        const int32_t site = IntOf(*p, "SiteID");
        p.reset();
        if (type == 0) {
            // A kind outside 4 to 10 has no rule in ReadPointCoord and would throw, so the point
            // is taken as measured, kind 4.
            const int kind = activeC >= 4 && activeC <= 10 ? activeC : 4;
            RAldoraKQVCoordFull xyz;
            try {
                xyz = ReadPointCoord(*c.Project, it.point, site, true, kind, false);
            } catch (const ExceptionQVX&) {
                continue;  // a point without a coordinate of its kind has no place on a device
            }
            const auto at = Geographic(c, xyz.X, xyz.Y, xyz.Z);
            // Geographic gives latitude first; the placemark wants longitude first.
            AddPointPlacemark(c, layer, "Point", guid, name, style, it.point, {at[1], at[0], at[2]});
        } else {
            std::vector<std::array<double, 3>> vertices;
            for (auto v = c.Project->OpenRecordsetBound(
                     "SELECT X, Y, Z FROM AldoraCoord WHERE PointID = ? ORDER BY CoordType, CoordID", {it.point});
                 !v->Eof(); v->MoveNext()) {
                const auto at = Geographic(c, Value(*v, "X"), Value(*v, "Y"), Value(*v, "Z"));
                vertices.push_back({at[1], at[0], at[2]});
            }
            // Type 1 is a line, and any other type that is not 0 is written as a polygon.
            AddPolyPlacemark(c, layer, type == 1 ? "Polyline" : "Polygon", guid, type == 1, vertices, it.point, style, name);
        }
    }
    // Failures to save are passed on as ExceptionQVX, the type the export uses for its other
    // errors, so callers need to catch only that one for them.
    try {
        SaveYQVDocument(xml, path);
    } catch (const TExchangeError& e) {
        throw ExceptionQVX(e.what());
    }
}

}  // namespace qvx
