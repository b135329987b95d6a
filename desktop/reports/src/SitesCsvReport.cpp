// The sites as a semicolon-separated file for spreadsheets: display
// coordinates and their source, sigmas and correlations, the comment, the
// longest solution touching the site and lists of its record sets' antenna
// heights, files and receivers. 27 fields a line; a value holding ";", a
// quote or a line break is quoted as RFC 4180 says, so the columns stay.
#include "reports/ReportManager.h"
#include "utils/Text.h"

#include "ReportSupport.h"

#include "coordsys/YQVCoordSys.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/MessageDialog.h"
#include "core/Params.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "core/Units.h"
#include "localization/VectorGeometry.h"
#include "calculator/DopReport.h"
#include "gnss/Antenna.h"
#include "gnss/FileHeader.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "processing/SolutionReader.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Vector.h"

#include <cmath>
#include <filesystem>
#include <set>

namespace qvx {

namespace fs = std::filesystem;

namespace {

std::string T(int id) { return GetStr(id); }
double Sq(double v) { return v * v; }
// These three codes are the ones shown as text 549 with plane and height, plane, or height. They
// decide whether a reference point is looked up and whether the search for a root site is skipped.
bool IsReferenceSite(const TQVX_Site& s) { return s.SnapType == 1 || s.SnapType == 6 || s.SnapType == 7; }

// Empty parts keep their separators: "a", "" and "b" give "a,,b". The lists of record sets rely on
// this to keep their positions.
std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? separator : "") + parts[i];
    return s;
}

// A duration of GPS time units as hh:mm:ss (hours beyond a day go on counting).
std::string DurationText(gnss::models::GpsTime span) {
    // Adding half a second before the division rounds to the nearest second, and a negative span
    // gives zero. 90061.6 seconds become 90062 and print as 25:01:02.
    const int64_t s = std::max<int64_t>(0, (span + gnss::models::kTicksPerSecond / 2) / gnss::models::kTicksPerSecond);
    char b[32];
    std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60));
    return b;
}

}  // namespace

// A value without special characters is returned as it is. Otherwise it is wrapped in quotes and
// inner quotes are doubled: A"1;2 becomes "A""1;2". With ";" as separator, the comma-joined lists
// need no quoting on account of their commas.
std::string CsvField(const std::string& value, char separator) {
    if (value.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) return value;
    std::string q = "\"";
    for (char c : value) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

void TQVX_ReportManager::DefineSitesCsvColumns(TQVX_MemTable& t) {
    t.ClearFields();
    const std::string m = LengthUnitName(ucMeter);
    // In a geodetic system the display coordinates are angles, which cannot serve as a unit for
    // sigmas, so metres are named; otherwise it is the chosen length unit.
    const std::string u6 = CoordSys && CoordSys->IsGeodetic() ? m : LengthUnitName(UnitLength());
    // Must agree with the CoordKind tests in AddSitesCsvRow: nonzero gives east, north, up values
    // under E, N, U captions, zero gives geocentric X, Y, Z.
    const bool local = CoordKind != 0;
    const std::string rms = T(227);
    const std::string cor = T(722);
    struct Col {
        const char* name;
        int size;
        std::string caption;
    };
    // The order here is the order of the columns in the output, since SitesCsvLines walks the
    // fields by index. The names are the keys that AddSitesCsvRow sets values by, so rename them
    // in both places.
    const Col cols[] = {
        {"Site", 255, T(203)},
        {"X", 50, "X"},
        {"Y", 50, "Y"},
        {"Z", 50, "Z"},
        {"Status", 255, T(522)},
        {"rms", 50, rms + ", " + m},
        {"sX", 50, local ? rms + " E, " + u6 : rms + " X, " + m},
        {"sY", 50, local ? rms + " N, " + u6 : rms + " Y, " + m},
        {"sZ", 50, local ? rms + " U, " + u6 : rms + " Z, " + m},
        {"cXY", 50, cor + (local ? " EN" : " XY")},
        {"cXZ", 50, cor + (local ? " EU" : " XZ")},
        {"cYZ", 50, cor + (local ? " NU" : " YZ")},
        {"Comment", 255, T(264)},
        {"NumBase", 50, "Number of bases"},
        {"MaxNumEpoch", 50, "Number of epoch"},
        {"TimeBeg", 255, T(250)},
        {"TimeEnd", 255, T(249)},
        {"MaxDurOccup", 255, "The duration of the occupation"},
        {"SatsUsed", 50, "Number of satellites used"},
        {"RecordsetCount", 50, "Recordset count"},
        {"Offset", 500, "Height offset list"},
        {"AntHeight", 500, "Antenna height list"},
        {"RecordsetFNList", 5000, "Recordset filename list"},
        {"ReceiverCount", 50, "Receiver count"},
        {"ReceiverTypeList", 5000, "Receiver type list"},
        {"ReceiverBoardList", 5000, "Receiver board list"},
        {"ReceiverIDList", 5000, "Receiver ID list"},
    };
    for (const Col& c : cols) t.AddField(c.name, TMemFieldType::Text, c.size).DisplayLabel = c.caption;
}

// Appends one row and fills it by column name. A column left unset comes out as an empty field,
// which is how missing sigmas or solutions show. The root's name is used just in the status of a
// site of type 2.
void TQVX_ReportManager::AddSitesCsvRow(TQVX_MemTable& t, TQVX_Site& s, const std::string& rootName) {
    t.Append();
    TQVX_Fiducial* fid = nullptr;
    // Stays null for other sites, without a manager, or when no reference point is found under the
    // ID. The row is then built from the site alone.
    if (IsReferenceSite(s) && manager_) fid = dynamic_cast<TQVX_Fiducial*>(manager_->ReferencePoints().FindByID(s.SnapID));

    // Coordinates: a reference point stored in the display system as stored.
    std::array<std::string, 3> texts{"None", "None", "None"};
    TQVX_YQVCoordSys* fcs = fid ? fid->GetCoordSys() : nullptr;
    if (CoordSys) {
        double a = NAN, b = NAN, c = NAN;
        // When both definitions agree apart from blanks, the stored values are used directly, so
        // no conversion can alter their last digits.
        if (fcs && TQVX_ProcessManager::SameTextIgnoringBlanks(fcs->GetDefinition(), CoordSys->GetDefinition())) {
            a = fid->EX, b = fid->EY, c = fid->EZ;
        } else {
            try {
                CoordSys->FromXYZ(s.X, s.Y, s.Z, a, b, c);
            } catch (const std::exception&) {
                // The conversion may have set some values before it threw. One NaN is enough to
                // fail the test below and leave "None" in all three columns.
                a = NAN;
            }
        }
        if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) texts = CoordSys->FormatValues(a, b, c);
    }
    t.Set("X", texts[1]);
    t.Set("Y", texts[0]);
    t.Set("Z", texts[2]);
    t.Set("Site", s.SiteName);
    std::string status;
    switch (s.SnapType) {
        case 0:
            status = T(360);
            break;
        case 1:
            status = T(549) + "(Plane and Height)";
            break;
        case 2:
            status = T(241) + " " + rootName;
            break;
        case 3:
            status = T(210);
            break;
        case 4:
            status = T(563);
            break;
        case 5:
            status = T(633);
            break;
        case 6:
            status = T(549) + "(Plane)";
            break;
        case 7:
            status = T(549) + "(Height)";
            break;
        default:
            break;
    }
    t.Set("Status", status);
    t.Set("Comment", s.Comment);

    // Sigmas and correlations.
    const auto f4 = [](double v) { return FormatPicture("0.0000", v); };
    double lat = 0, lon = 0, h = 0;
    // Sigmas come from the adjusted node if there is one, else from the reference point. A site
    // with neither leaves the sigma, rms and correlation columns empty.
    if (s.SnapType == 3 && s.HasNode) {
        const TQVX_Node& n = s.Node;
        if (CoordKind != 0) {
            // The sigmas rotated as sigmas: a node's are often below a millimetre, which the
            // covariance rotation's own threshold (variances summing below 1e-6 m²) would give as 0.
            XYZToBLH(s.X, s.Y, s.Z, nullptr, lat, lon, h);
            const TLocPrecision l = SigmasXYZToNEU({{n.SX, n.SY, n.SZ}, {n.CXY, n.CXZ, n.CYZ}}, lat, lon);
            // Sigmas are lengths and are converted to the display unit; correlations are plain
            // ratios and are written below as they are.
            const double se = Converted(l.Sigma[0]), sn = Converted(l.Sigma[1]), su = Converted(l.Sigma[2]);
            t.Set("sX", f4(se)), t.Set("sY", f4(sn)), t.Set("sZ", f4(su));
            t.Set("rms", FormatPicture("0.00000", std::sqrt(Sq(se) + Sq(sn) + Sq(su))));
            t.Set("cXY", f4(l.Correlation[0])), t.Set("cXZ", f4(l.Correlation[1])), t.Set("cYZ", f4(l.Correlation[2]));
        } else {
            // The root of the sum of squares: sigmas of 0.003, 0.004 and 0.012 give 0.01300.
            t.Set("rms", FormatPicture("0.00000", std::sqrt(Sq(n.SX) + Sq(n.SY) + Sq(n.SZ))));
            t.Set("sX", f4(n.SX)), t.Set("sY", f4(n.SY)), t.Set("sZ", f4(n.SZ));
            t.Set("cXY", f4(n.CXY)), t.Set("cXZ", f4(n.CXZ)), t.Set("cYZ", f4(n.CYZ));
        }
    } else if (fid) {
        // East, north, up in the order of the captions.
        if (CoordKind != 0) {
            XYZToBLH(fid->X, fid->Y, fid->Z, nullptr, lat, lon, h);
            // The rotation uses the latitude and longitude of the reference point itself, not of
            // the site. No rms or correlations are set for a reference point.
            const TLocPrecision l = reportsupport::ReferencePointSigmasNEU(*fid, lat, lon);
            t.Set("sX", f4(Converted(l.Sigma[0]))), t.Set("sY", f4(Converted(l.Sigma[1]))),
                t.Set("sZ", f4(Converted(l.Sigma[2])));
        } else {
            t.Set("sX", f4(Converted(fid->SX))), t.Set("sY", f4(Converted(fid->SY))), t.Set("sZ", f4(Converted(fid->SZ)));
        }
    }

    // The longest solution touching the site and the other ends' names.
    std::vector<std::string> names;
    TQVX_Solution* longest = nullptr;
    for (TQVX_Recordset* r : s.Recordsets) {
        for (TQVX_Vector* v : r->Vectors) {
            for (TQVX_Solution* sol : v->Solutions) {
                // Both ends are collected without asking which one is the present site; its own
                // name is taken out after the loops.
                for (TQVX_Recordset* end : {v->Rec1, v->Rec2}) {
                    TQVX_Site* site = end ? end->GetSite() : nullptr;
                    if (!site) continue;
                    // Names are compared without regard to ASCII case, so "BASE" and "base" count
                    // as one site, listed in the spelling met first.
                    const std::string key = text::ToLowerAscii(site->SiteName);
                    bool seen = false;
                    for (const std::string& n : names) seen = seen || text::ToLowerAscii(n) == key;
                    if (!seen) names.push_back(site->SiteName);
                }
                // The comparison is strict, so of several solutions of equal length the first one
                // met is kept.
                if (!longest || sol->GPSTimeEnd - sol->GPSTimeBeg > longest->GPSTimeEnd - longest->GPSTimeBeg) longest = sol;
            }
        }
    }
    std::erase_if(names, [&](const std::string& n) { return text::ToLowerAscii(n) == text::ToLowerAscii(s.SiteName); });
    t.Set("NumBase", std::to_string(names.size()));
    // Without a solution these five columns stay empty, while the number of bases is still written
    // as 0.
    if (longest) {
        t.Set("MaxNumEpoch", std::to_string(longest->EpochCount));
        t.Set("TimeBeg", TQVX_Scenario::FormatTime(TimeMode, nullptr, true, longest->GPSTimeBeg));
        t.Set("TimeEnd", TQVX_Scenario::FormatTime(TimeMode, nullptr, true, longest->GPSTimeEnd));
        t.Set("MaxDurOccup", DurationText(longest->GPSTimeEnd - longest->GPSTimeBeg));
        t.Set("SatsUsed", std::to_string(longest->SatUsed));
    }

    // Record sets and receivers.
    std::vector<std::string> offsets, heights, files, ids, types, boards;
    std::set<std::string> receivers;
    // Offsets, heights and files get one entry per record set, even when the antenna or file
    // header is missing, so the nth entries of the three lists belong together. That is why the
    // skip comes after the pushes.
    for (TQVX_Recordset* r : s.Recordsets) {
        offsets.push_back(FormatPicture("0.0000", r->Antenna ? r->Antenna->DeltaH : 0.0));
        heights.push_back(FormatPicture("0.0000", r->Antenna ? r->Antenna->VerticalHeight() : 0.0));
        files.push_back(r->FileHeader ? fs::path(r->FileHeader->FileName).filename().string() : std::string());
        if (!r->FileHeader) continue;
        const TQVX_Receiver& rc = r->FileHeader->Receiver;
        // A receiver is listed once however many record sets it made, compared by number without
        // ASCII case. Record sets with an empty number together count as one receiver. The
        // receiver lists match each other in position, but not the file list.
        if (!receivers.insert(text::ToLowerAscii(rc.ReceiverNumber)).second) continue;
        ids.push_back(rc.ReceiverNumber);
        types.push_back(rc.ReceiverType);
        boards.push_back(rc.Board);
    }
    t.Set("RecordsetCount", std::to_string(s.Recordsets.size()));
    t.Set("Offset", Join(offsets, ","));
    t.Set("AntHeight", Join(heights, ","));
    t.Set("RecordsetFNList", Join(files, ","));
    t.Set("ReceiverCount", std::to_string(receivers.size()));
    t.Set("ReceiverTypeList", Join(types, ","));
    t.Set("ReceiverBoardList", Join(boards, ","));
    t.Set("ReceiverIDList", Join(ids, ","));
}

// Gives each site one row, with the root of a solution chain ahead of the site that depends on it.
// If A hangs on R, the rows are R, then A with R in its status; when R turns up later in the items
// it is skipped.
void TQVX_ReportManager::FillSitesCsvRows(TQVX_MemTable& t) {
    t.EmptyTable();
    std::set<TQVX_Site*> written;
    for (TQVX_Feature* f : Items(8)) {
        auto* s = dynamic_cast<TQVX_Site*>(f);
        if (!s) continue;
        if (IsReferenceSite(*s)) {
            if (written.insert(s).second) AddSitesCsvRow(t, *s, {});
            continue;
        }
        // Null without a manager; the site then gets its row with no root name.
        TQVX_Site* root = manager_ ? manager_->RootSiteOfSolutionChain(s) : nullptr;
        const bool other = root && root != s;
        if (other && written.insert(root).second) AddSitesCsvRow(t, *root, {});
        if (written.insert(s).second) AddSitesCsvRow(t, *s, other ? root->SiteName : std::string());
    }
    t.First();
}

// Builds the heading from the captions and one entry per row. A value with a line break stays
// inside its quoted field, so one entry may span several lines in the output.
std::vector<std::string> TQVX_ReportManager::SitesCsvLines(TQVX_MemTable& t) {
    std::vector<std::string> lines;
    std::string header;
    for (int c = 0; c < t.FieldCount(); ++c) header += (c ? ";" : "") + CsvField(t.Field(c).Caption(), ';');
    lines.push_back(header);
    for (size_t r = 0; r < t.RowCount(); ++r) {
        std::string line;
        for (int c = 0; c < t.FieldCount(); ++c) {
            const dao::Variant& v = t.Value(r, c);
            // An unset value still gets its separator, so all rows have as many fields as the
            // heading.
            line += (c ? ";" : "") + CsvField(v.IsNull() ? std::string() : v.AsString(), ';');
        }
        lines.push_back(line);
    }
    return lines;
}

// Defines the columns, fills the rows, writes them to a temporary folder and copies the result to
// its target. Returns the target path, or an empty string when there is no coordinate system or
// writing failed.
std::string TQVX_ReportManager::SitesCsvReport() {
    // The fallback is stored in the member, so it stays in force after this report. It has to come
    // before the columns are defined, since their units depend on it.
    if (!CoordSys && ReportServices().MapDisplayCoordSys) CoordSys = ReportServices().MapDisplayCoordSys();
    const auto fail = reportsupport::ShowReportError;
    if (!CoordSys) {
        fail("No coordinate system");
        return {};
    }
    TQVX_MemTable table;
    DefineSitesCsvColumns(table);
    FillSitesCsvRows(table);
    const std::string target = FileNamePrefix() + "NetReport.csv";
    // Declared outside the try block so that the handler can still remove the folder.
    std::string temp;
    try {
        const std::string bytes = EncodeLines8Bit(SitesCsvLines(table), SystemCodePage());
        temp = CreateTempDir();
        {
            TQVX_BinaryFileWriter w(temp + "rep");
            w.Write(bytes.data(), bytes.size());
            // Closed before the copy, so that the copy reads the complete contents.
            w.Close();
        }
        CopyFileBuffered(temp + "rep", target);
        // The size on disk is compared with the encoded bytes, so a copy cut short is reported as
        // an error instead of being opened.
        if (GetFileSize64(target) != static_cast<int64_t>(bytes.size()))
            throw ExceptionQVX("Couldn't copy the report to " + target);
    } catch (const std::exception& e) {
        // Empty when the failure came before the folder was made; nothing is deleted then.
        if (!temp.empty()) DeleteDirTree(temp, true);
        fail(ExceptionWide::GetMessage(e));
        return {};
    }
    DeleteDirTree(temp, true);
    // Failing to open the report is shown to the user but is not a failed export: the file exists
    // and its path is still returned.
    if (!OpenReportFile(target)) fail("Can't open " + target);
    return target;
}

}  // namespace qvx
