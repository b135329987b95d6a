/*
 * Writes the project's sites and static solutions as Station.dat and Vector.dat, and reads such a
 * pair back into the project database. The text builders and the parsers mirror each other, so a
 * part moved in one must move in the other. Import parses both texts first, then inserts stations
 * before vectors in one transaction, because a vector finds its ends by name among the stored
 * record sets. The manager reloads from those rows at the end.
 */
#include "importexport/SnapFiles.h"
#include "utils/Text.h"

#include "importexport/VectorExportSupport.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/TextRoutines.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <numbers>

namespace qvx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCrLf = "\r\n";

// getline splits at LF alone, so the CR of a CR LF file is taken off here; left on, it would stick
// to the last part.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Empty parts are kept, so an index is a fixed place: a line that begins with '*' has an empty
// part 0 and its first value at 1.
std::vector<std::string> SplitAt(const std::string& line, char sep) {
    std::vector<std::string> parts(1);
    for (char c : line) {
        if (c == sep)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::vector<std::string> SplitBlanks(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string v; in >> v;) out.push_back(v);
    return out;
}

// Either decimal separator; the file, line (1-based) and field in the error.
double ReadNumber(const std::string& text, const std::string& file, int line, int field) {
    std::string t = text::Trim(text);
    for (char& c : t)
        if (c == ',') c = '.';
    double v = 0;
    // Infinite and NaN values are refused too, so that none reaches the database.
    if (t.empty() || !TextToFloat(t, '.', v) || !std::isfinite(v))
        throw ExceptionQVX::CreateFmt("%s line %d, field %d: '%s' is not a number", file, line, field, text::Trim(text));
    return v;
}

std::string ReadFile(const fs::path& path) {
    std::string content, error;
    if (!text::ReadWholeFile(path, content, error)) throw ExceptionQVX("Cannot read " + path.string() + " (" + error + ")");
    return content;
}

// An empty table has a NULL maximum and starts at 1. The number is not reserved: insert the row
// before the next call for the same table, as Import does.
int32_t NextId(TXNV_Database& db, const std::string& table, const std::string& column) {
    dao::Variant v;
    db.QueryValueBound("SELECT MAX(" + column + ") FROM [" + table + "]", {}, 0, v);
    return (v.IsNull() ? 0 : v.AsInt32()) + 1;
}

}  // namespace

// Part indexes follow the line StationsText writes: 3 name, 4 latitude, 6 longitude, 8 height. A
// text that ends at ":::" gives an empty list, which is how an export without sites reads back.
std::vector<RSnapStation> ParseSnapStations(const std::string& text, const std::string& fileName) {
    const std::vector<std::string> lines = SplitLines(text);
    size_t convention = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (text::Trim(lines[i]) == ":::") {
            convention = i + 1;
            break;
        }
    std::vector<RSnapStation> out;
    if (convention >= lines.size()) return out;
    const double sign = text::ToUpperAscii(text::Trim(lines[convention])) == "WEST" ? -1.0 : 1.0;
    for (size_t i = convention + 1; i < lines.size(); ++i) {
        const std::vector<std::string> parts = SplitAt(lines[i], '*');
        if (parts.size() <= 8) continue;
        const int line = static_cast<int>(i) + 1;
        RSnapStation s;
        s.Name = text::Trim(parts[3]);
        // The file holds radians, the record degrees: 1.5707963 becomes 90.
        s.Latitude = ReadNumber(parts[4], fileName, line, 4) * 180.0 / std::numbers::pi;
        double lon = ReadNumber(parts[6], fileName, line, 6) * 180.0 / std::numbers::pi;
        // The 0 to 360 range must be folded before the sign is applied. In a WEST file 350 becomes
        // -10 and then 10 east; in the other order it would end as -350.
        if (lon > 180) lon -= 360;
        s.Longitude = lon * sign;
        s.Height = ReadNumber(parts[8], fileName, line, 8);
        out.push_back(s);
    }
    return out;
}

// Each vector takes two lines, and a last line without a partner is ignored. A bad number or too
// few accuracy values raises, so the caller never gets a partial list.
std::vector<RSnapVector> ParseSnapVectors(const std::string& text, const std::string& fileName) {
    std::vector<std::string> lines = SplitLines(text);
    // The pairs follow the first ":::" line (the file's first line when it has none).
    size_t first = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (text::Trim(lines[i]) == ":::") {
            first = i + 1;
            break;
        }
    std::vector<RSnapVector> out;
    for (size_t i = first; i + 1 < lines.size(); i += 2) {
        std::vector<std::string> parts = SplitAt(lines[i], '*');
        // The line ends in '*': no part follows it, so the second line's values start at part 8.
        if (parts.size() > 8 && text::Trim(parts.back()).empty()) parts.pop_back();
        if (parts.size() <= 7) continue;
        // Parts below this index came from the first line, the rest from the second, which lets an
        // error name the right line. The accuracy values may also stand on the first line, after
        // the components.
        const size_t own = parts.size();
        for (std::string& v : SplitBlanks(lines[i + 1])) parts.push_back(std::move(v));
        const int line = static_cast<int>(i) + 1;
        RSnapVector v;
        v.Line = static_cast<int>(i);
        v.P = text::Trim(parts[1]);
        v.Q = text::Trim(parts[2]);
        for (int k = 0; k < 3; ++k) v.d[k] = ReadNumber(parts[5 + static_cast<size_t>(k)], fileName, line, 5 + k);
        if (parts.size() < 14) throw ExceptionQVX::CreateFmt("%s line %d: six accuracy values expected", fileName, line + 1);
        for (int k = 0; k < 6; ++k) {
            const size_t at = 8 + static_cast<size_t>(k);
            // A value on the second line is reported at that line, by its place there.
            const int l = at >= own ? line + 1 : line;
            // With 8 parts of its own on the first line, the value at 10 is the third on the
            // second line and is reported as field 3.
            const int field = at >= own ? static_cast<int>(at - own) + 1 : static_cast<int>(at);
            v.Accuracy[k] = ReadNumber(parts[at], fileName, l, field);
        }
        out.push_back(v);
    }
    return out;
}

TQVX_SnapFileManager::TQVX_SnapFileManager(TQVX_ProcessManager& manager, char decimalSeparator)
    : manager_(manager), separator_(decimalSeparator) {}

// ReadNumber takes both separators, so a file written with commas can be imported again.
std::string TQVX_SnapFileManager::Number(const char* pattern, double value, int width) const {
    std::string t = FormatFloatPattern(pattern, value);
    for (char& c : t)
        if (c == '.') c = separator_;
    return WPadLeft(t, width);
}

// The first site chooses the hemisphere word for the whole file, and longitudes are counted that
// way from 0 to 360. With a first site at -75 the file says WEST and holds 75; a later site at 10
// east becomes -10, then 350.
std::string TQVX_SnapFileManager::StationsText() const {
    std::string out = std::string(":::") + kCrLf;
    TQVX_ObjectList& sites = manager_.Sites();
    double sign = 1;
    for (int i = 0; i < sites.Count(); ++i) {
        const auto* site = static_cast<const TQVX_Site*>(sites.Items(i));
        double lat, lon, h;
        XYZToBLH(site->X, site->Y, site->Z, &kWGS84, lat, lon, h);
        if (lon > 180) lon -= 360;
        if (i == 0) {
            sign = lon >= 0 ? 1 : -1;
            out += std::string(sign > 0 ? "EAST" : "WEST") + kCrLf;
        }
        double l = sign * lon;
        if (l < 0) l += 360;
        // Angles go out in radians; one step of the eleventh decimal is about 0.06 mm on the
        // ground.
        out += "*000000*3*" + site->SiteName + "*" + Number("0.00000000000", lat * std::numbers::pi / 180, 15) + "*" +
               "     1.000*" + Number("0.00000000000", l * std::numbers::pi / 180, 15) + "*" + "     1.000*" +
               Number("0.0000", h, 10) + "*" + "     1.000*" + kCrLf;
    }
    return out;
}

// Solutions without both ends are dropped here without a word; Export lists them in Skipped by the
// same test, so change both together.
std::string TQVX_SnapFileManager::VectorsText() const {
    std::string out = std::string(":::") + kCrLf;
    TQVX_ObjectList& list = manager_.Solutions();
    for (int i = 0; i < list.Count(); ++i) {
        auto* s = static_cast<TQVX_Solution*>(list.Items(i));
        if (!s->Vector || s->Vector->IsKinematic() != 0) continue;
        RSolutionEnds ends;
        std::string reason;
        if (!SolutionEnds(*s, ends, reason)) continue;
        // The rover is named first although the components run from base to rover. Import does not
        // rely on the order of the names but tests the direction.
        out += "*" + ends.Rover->SiteName + "*" + ends.Base->SiteName + "*" + "   0.000*   0.000*" + Number("0.0000", s->dX, 12) +
               "*" + Number("0.0000", s->dY, 12) + "*" + Number("0.0000", s->dZ, 12) + "*" + kCrLf;
        for (double v : {s->SX, s->SY, s->SZ, s->CXY, s->CXZ, s->CYZ}) out += Number("0.000000000", v, 14);
        out += kCrLf;
    }
    return out;
}

void TQVX_SnapFileManager::Export(const std::string& folder) {
    Skipped.clear();
    TQVX_ObjectList& list = manager_.Solutions();
    for (int i = 0; i < list.Count(); ++i) {
        auto* s = static_cast<TQVX_Solution*>(list.Items(i));
        RSolutionEnds ends;
        std::string reason;
        if (s->Vector && s->Vector->IsKinematic() == 0 && !SolutionEnds(*s, ends, reason))
            Skipped.push_back(SkippedSolutionText(*s, reason));
    }
    const fs::path dir(folder);
    WriteFileReplacing((dir / "Station.dat").string(), StationsText());
    WriteFileReplacing((dir / "Vector.dat").string(), VectorsText());
}

// False means that one of the files is missing, with its path in MissingFile and nothing written;
// an unreadable or malformed file raises instead. A true result may still come with Notes on
// vectors left out.
bool TQVX_SnapFileManager::Import(const std::string& folder) {
    MissingFile.clear();
    Notes.clear();
    const fs::path dir(folder);
    for (const char* name : {"Station.dat", "Vector.dat"}) {
        if (!fs::exists(dir / name)) {
            MissingFile = (dir / name).string();
            return false;
        }
    }
    // Both files are read and checked before anything is written.
    const std::vector<RSnapStation> stations = ParseSnapStations(ReadFile(dir / "Station.dat"));
    const std::vector<RSnapVector> vectors = ParseSnapVectors(ReadFile(dir / "Vector.dat"));
    TXNV_Database& db = *manager_.ProjectDatabase();
    ScopedTransaction transaction(db);
    for (const RSnapStation& s : stations) {
        double x, y, z;
        BLHToXYZ(s.Latitude, s.Longitude, s.Height, &kWGS84, x, y, z);
        const int32_t siteId = NextId(db, "Site", "SiteID");
        db.ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID) VALUES (?, ?, ?, ?, ?, 0, 0)",
                        {siteId, s.Name, x, y, z});
        // Each station also gets a record set with its name and position, because Vector rows
        // refer to record sets, not sites, and the lookup below searches them.
        const int32_t recId = NextId(db, "Recordset", "RecID");
        db.ExecuteBound(
            "INSERT INTO Recordset (RecID, FileID, Name, GPSTimeBeg, GPSTimeEnd, TimeInterval, RecType, RMS, X, Y, Z, "
            "SiteID, OFile) VALUES (?, 0, ?, 0, 0, 0, 0, 0, ?, ?, ?, ?, TRUE)",
            {recId, s.Name, x, y, z, siteId});
    }
    struct Position {
        int32_t id = 0, site = 0;
        double x = 0, y = 0, z = 0;
    };
    // The highest RecID wins when a name occurs more than once. As NextId counts upward, a station
    // just imported is preferred to an older record set of the same name.
    auto find = [&](const std::string& name, Position& p) {
        auto rs =
            db.OpenRecordsetBound("SELECT RecID, SiteID, X, Y, Z FROM [Recordset] WHERE Name = ? ORDER BY RecID DESC", {name});
        if (rs->Eof()) return false;
        p = {rs->GetInteger("RecID"), rs->GetInteger("SiteID"), rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")};
        return true;
    };
    for (const RSnapVector& v : vectors) {
        Position p, q;
        const bool hasP = find(v.P, p), hasQ = find(v.Q, q);
        // A missing end costs this one vector and the import goes on. When neither name is found,
        // the note gives P.
        if (!hasP || !hasQ) {
            Notes.push_back("Vector.dat line " + std::to_string(v.Line + 1) + " names record set " + (hasP ? v.Q : v.P) +
                            ", which the project does not have; skipped");
            continue;
        }
        // The direction is the reading that lands nearer to P. With Q at x 100, P at 110 and a
        // component of 10, plus is 0 and minus is 20, so the vector runs from Q to P. The
        // components are stored unchanged; only the ends change places. A tie goes from Q to P,
        // the order VectorsText writes.
        const double plus = std::hypot(p.x - (q.x + v.d[0]), p.y - (q.y + v.d[1]), p.z - (q.z + v.d[2]));
        const double minus = std::hypot(p.x - (q.x - v.d[0]), p.y - (q.y - v.d[1]), p.z - (q.z - v.d[2]));
        const Position& from = plus <= minus ? q : p;
        const Position& to = plus <= minus ? p : q;
        const int32_t vectorId = NextId(db, "Vector", "VectorID");
        db.ExecuteBound("INSERT INTO [Vector] (VectorID, RecID1, RecID2, OFile, Visible) VALUES (?, ?, ?, TRUE, TRUE)",
                        {vectorId, from.id, to.id});
        const int32_t solutionId = NextId(db, "Solution", "SolutionID");
        db.ExecuteBound(
            "INSERT INTO Solution (SolutionID, VectorID, BegSiteID, EndSiteID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, CYZ, "
            "EnableForAdjust, VectorType, Kinematic, Visible) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, TRUE, 0, "
            "FALSE, TRUE)",
            {solutionId, vectorId, from.site, to.site, v.d[0], v.d[1], v.d[2], v.Accuracy[0], v.Accuracy[1], v.Accuracy[2],
             v.Accuracy[3], v.Accuracy[4], v.Accuracy[5]});
    }
    transaction.Commit();
    // The record sets, their vectors and solutions, and the sites, from the stored rows.
    manager_.ImportFileList(true);
    manager_.LoadSites();
    return true;
}

}  // namespace qvx
