/*
 * Imports a folder of tab-separated text files, with optional XML, into the open project.
 * ImportFieldProject drives one TFieldImport inside a database transaction, and the caches of that
 * object last for the run. Order matters: coordinate systems come before the points that name them
 * by GUID, base stations before the other point data, and points before the parcels, resources and
 * texts that refer to them. ImportRW5 lets an external converter fill such a folder and then runs
 * the same import. The look-ups and adders further down are shared with the services of the KML
 * import.
 */
#include "fieldexchange/FieldImport.h"
#include "utils/Text.h"

#include "classifier/ClassifierImport.h"
#include "fieldexchange/FieldKmlServices.h"
#include "fieldexchange/FieldModelHost.h"

#include "coordsys/DefinitionText.h"
#include "coordsys/QcsFiles.h"
#include "coordsys/YQVCoordSys.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"
#include "core/TextRoutines.h"
#include "core/VariantConversions.h"
#include "jet/Database.h"
#include "gisformats/KmlFile.h"
#include "gnss/Antenna.h"
#include "localization/VectorGeometry.h"
#include "maps/Exports.h"
#include "maps/Styles.h"
#include "platform/Process.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "project/Scenario.h"

#include <algorithm>
#include <functional>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <span>
#include <unordered_map>

namespace qvx {

namespace fs = std::filesystem;

namespace {

using XYZ = std::array<double, 3>;

// The requester lives in a function-local static, built on first use. SetFieldGeoidRequester swaps
// it through the returned reference, and ReadCoordSystems calls it if one is set.
FieldGeoidRequester& GeoidRequester() {
    static FieldGeoidRequester requester;
    return requester;
}

// The grid and geoid files a definition names, once each, that can only
// land inside the geoid folder.
std::vector<std::string> RequestedGeoidFiles(const std::string& definition) {
    std::vector<std::string> files;
    for (std::string& f : ListTransformFiles(definition))
        if (IsPlainFileName(f) && std::find(files.begin(), files.end(), f) == files.end()) files.push_back(std::move(f));
    return files;
}

std::string TrimText(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Empty fields are kept so that column numbers stay fixed: "a", tab, tab, "b" gives three fields,
// and a trailing tab gives an empty last one. Trimming is done per field after the split, since
// trimming the whole line would eat a leading tab, which marks a continuation.
std::vector<std::string> SplitTabs(const std::string& line, bool trim) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t tab = line.find('\t', from);
        const std::string_view f = std::string_view(line).substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        out.push_back(trim ? TrimText(f) : std::string(f));
        if (tab == std::string::npos) break;
        from = tab + 1;
    }
    return out;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The 36-character form (braces allowed) as the braced upper-case text; empty when it is none.
std::string BracedGuidOf(std::string text) {
    // Braces are removed only as a pair. A text with a single brace has 37 characters and is
    // refused by the length test below.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return {};
    for (size_t i = 0; i < 36; ++i) {
        // The dashes must stand at the borders of the 8-4-4-4-12 groups, and the other places must
        // hold hex digits.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !IsHex(text[i])) return {};
    }
    // One spelling is needed because the result serves as a cache key and is bound in queries
    // against the stored GUID columns.
    return "{" + text::ToUpperAscii(text) + "}";
}

// One file of the folder while it is read: its name and the line, for messages.
struct TLineContext {
    std::string File;
    // Counted from 1 as in a text editor; the readers set it to their zero-based index plus one.
    size_t Line = 0;
    [[noreturn]] void Bad(const std::string& what, const std::string& value) const {
        throw ExceptionQVX(File + ", line " + std::to_string(Line) + ": '" + value + "' is not " + what);
    }
    std::string Guid(const std::string& text) const {
        std::string g = BracedGuidOf(text);
        if (g.empty()) Bad("a valid GUID", text);
        return g;
    }
    // An empty GUID field is no system (0), anything else must be a GUID.
    std::string OptionalGuid(const std::string& text) const { return text.empty() ? std::string() : Guid(text); }
    // A blank field counts as 0. The point is passed as the decimal separator, so the reading does
    // not depend on the user's settings.
    double Number(const std::string& text) const {
        if (text.empty()) return 0;
        double v = 0;
        if (!TextToFloat(text, '.', v)) Bad("a valid floating point value", text);
        return v;
    }
    int32_t Integer(const std::string& text) const {
        if (text.empty()) return 0;
        int32_t v = 0;
        // std::from_chars accepts a minus but no leading plus, so the plus is stepped over by
        // hand. The text must then be consumed to its end: "+12" gives 12, while "12a" or a number
        // beyond 32 bits is reported through Bad.
        const char* b = text.data() + (text[0] == '+' ? 1 : 0);
        const auto [end, ec] = std::from_chars(b, text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size()) Bad("a valid integer value", text);
        return v;
    }
};

// Unlike TLineContext::Integer, this reports a blank or malformed text as no value instead of 0 or
// an exception. ReadParcels uses that to tell whether a parcel's first line also carries a point.
std::optional<int32_t> LenientInteger(const std::string& text) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// "YYYY-MM-DD hh:mm:ss" in UTC as a GPS time value; 0 when it does not read.
gnss::models::GpsTime FieldTime(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    char tail = 0;
    // The extra %c catches anything that follows the seconds. A clean text fills six values, one
    // with trailing characters fills seven, and an incomplete one fewer than six, so the test for
    // exactly six refuses both.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%lf%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return 0;
    const int whole = static_cast<int>(s);
    TDateTime dt{};
    // The fraction of the seconds is passed as rounded milliseconds: 5.25 gives 5 whole seconds
    // and 250 milliseconds.
    if (!EncodeDateTime(y, mo, d, h, mi, whole, static_cast<int>((s - whole) * 1000 + 0.5), dt)) return 0;
    return TQVX_Scenario::FromDateTime(3, dt);
}

// Used to compare definitions, so that two texts that differ just in indentation or line breaks
// count as the same system. The stored text keeps its blanks.
std::string WithoutWhitespace(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

// The text searched for must not be empty, as an empty one would be found at every position and
// the loop would not end.
std::string ReplaceAllNoCase(std::string s, const std::string& what, const std::string& with) {
    const std::string upper = text::ToUpperAscii(what);
    // The search runs on an upper-case copy, whose positions match the original because ASCII
    // folding keeps the length. Moving on by the length of the replacement keeps inserted text
    // from being searched again.
    for (size_t at = 0; (at = text::ToUpperAscii(s).find(upper, at)) != std::string::npos; at += with.size())
        s.replace(at, what.size(), with);
    return s;
}

// Decoding starts at from, which lets the caller skip the byte order mark. A single byte left over
// at the end is dropped.
std::string Utf16ToUtf8(const std::string& bytes, size_t from, bool bigEndian) {
    std::u16string u;
    for (size_t i = from; i + 1 < bytes.size(); i += 2) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        u += static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        uint32_t c = u[i];
        // A high surrogate followed by a low one is joined into a single code point and the second
        // unit is consumed: D83D DE00 gives 10000 + F400 + 200 = 1F600 in hex. A surrogate without
        // its partner is encoded as it stands by the three-byte branch.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // The lead byte carries the upper bits and the following bytes six bits each: U+00E9
            // becomes C3 A9.
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    // The overload with an error code makes a missing or unreadable path return false instead of
    // throwing.
    return fs::is_regular_file(p, ec);
}

// Prepared statements of one import, kept for its whole run: the rows of a
// device folder are many and alike. Every value is bound.
class TFastSql {
public:
    explicit TFastSql(TXNV_Database& db) : db_(db.Database()) {}
    // The first column of the first row; nothing for no row or Null.
    std::optional<int64_t> Int(const std::string& sql, std::initializer_list<dao::Variant> params) {
        return db_.Run(Get(sql), params, sql);
    }
    // Runs the statement; the row id of the last insert.
    int64_t Run(const std::string& sql, std::span<const dao::Variant> params) {
        db_.Run(Get(sql), params, sql);
        // The id means something after an INSERT only; the callers ignore it after UPDATE and
        // DELETE.
        return db_.LastInsertId();
    }
    int64_t Run(const std::string& sql, std::initializer_list<dao::Variant> params) {
        return Run(sql, std::span<const dao::Variant>(params.begin(), params.size()));
    }

private:
    // Statements are cached by their full SQL text. Callers therefore keep the text constant and
    // bind the values; building values into the text would prepare and keep a new statement for
    // each row.
    dao::Database::Statement& Get(const std::string& sql) {
        auto& s = cache_[sql];
        if (!s) s = db_.Prepare(sql);
        return *s;
    }
    dao::Database& db_;
    std::unordered_map<std::string, std::shared_ptr<dao::Database::Statement>> cache_;
};

// ---- The import of one folder ----

class TFieldImport {
public:
    // The manager and the database are held by reference and must outlive the import. The map must
    // already have its id, because new objects are filed under it.
    TFieldImport(TQVX_ProcessManager& manager, TXNV_Database& db, int32_t mapId)
        : m_(manager), db_(db), sql_(db), mapId_(mapId) {}

    // ---- Coordinate systems ----

    // The system of an id; id 0 (no or an unknown GUID) is one WGS 84 system for the whole import.
    TQVX_YQVCoordSys* SystemOf(int32_t id) {
        // A null result is cached too, so a system that cannot be built is not tried again on the
        // following lines.
        if (const auto it = systems_.find(id); it != systems_.end()) return it->second;
        TQVX_YQVCoordSys* s = m_.CoordSysByID(id);
        systems_[id] = s;
        return s;
    }

    // An empty GUID and one that is not in the table both give 0, which SystemOf takes as the
    // shared WGS 84 system. The answer is remembered, so the table is asked once per GUID.
    int32_t CoordSysIdOf(const std::string& braced) {
        if (braced.empty()) return 0;
        if (const auto it = guidIds_.find(braced); it != guidIds_.end()) return it->second;
        return guidIds_[braced] = FieldCoordSysIdByGuid(db_, braced);
    }

    // R1, R2, R3 as the system's display values into the system's internal
    // values (in place) and WGS 84 X, Y, Z; false when they do not convert.
    static bool ToXYZ(const TQVX_YQVCoordSys& cs, XYZ& r, XYZ& xyz) {
        // This step changes r even when the function then returns false. Callers that go on use
        // the converted r as the values in the system's own units, not the figures of the file.
        cs.FromDisplayUnits(r[0], r[1], r[2], false);
        cs.ToXYZ(r[0], r[1], r[2], xyz[0], xyz[1], xyz[2]);
        return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
    }

    void ReadCoordSystems(const std::string& path) {
        // The destructor reloads the manager's systems on each way out, including an exception
        // from a bad line, so its list follows the table. Being declared first, it runs last,
        // after the geoid request. Exceptions are swallowed because one leaving a destructor
        // during unwinding would end the program.
        struct Reload {
            TQVX_ProcessManager& m;
            ~Reload() {
                try {
                    m.LoadCoordSystems();
                } catch (...) {
                }
            }
        } reload{m_};
        // Ids and system pointers cached before the table changes could be out of date afterwards,
        // so both look-ups start empty.
        systems_.clear();
        guidIds_.clear();
        TLineContext at{"CoordSystems.txt"};
        const auto lines = ReadFieldTextLines(path);
        // The stripped definitions of the rows, read once.
        std::vector<std::pair<int32_t, std::string>> rows;
        for (auto rs = db_.OpenRecordset("SELECT CoordSysID, Datum FROM AldoraCoordSys ORDER BY CoordSysID"); !rs->Eof();
             rs->MoveNext())
            rows.emplace_back(rs->GetInteger("CoordSysID"), WithoutWhitespace(rs->GetString("Datum")));
        // The grid and geoid files the systems name, asked of the device afterwards.
        std::vector<std::string> requested;
        // Index 0 is the heading line. Lines with too few columns are skipped silently, while a
        // malformed GUID in a complete line stops the import.
        for (size_t n = 1; n < lines.size(); ++n) {
            at.Line = n + 1;
            const auto f = SplitTabs(lines[n], true);
            if (f.size() < 8) continue;
            const std::string guid = at.Guid(f[0]);
            // Closing tags written with a blank before the slash are brought to the compact form
            // before the text is stored. The comparison further down ignores whitespace in any
            // case.
            std::string definition = ReplaceAllNoCase(f[7], "\" /", "\"/");
            // The heading is dropped because it declares utf-16, while the text was already
            // decoded to UTF-8 when the file was read.
            definition =
                TrimText(ReplaceAllNoCase(definition, "<?xml version=\"1.0\" encoding=\"utf-16\" standalone=\"yes\"?>", ""));
            if (definition.empty()) continue;
            // The columns of the line serve as a fallback. If the definition loads, the values
            // found in it replace them together; if it does not, the row is still stored with
            // these.
            std::string kind = f[2], system = f[3], zone = f[4], vsystem = f[5], vzone = f[6];
            try {
                TQVX_YQVCoordSys cs;
                cs.LoadFromXml("", f[1], definition);
                kind = cs.Kind, system = cs.TargetId, zone = cs.TargetZone, vsystem = cs.TargetVerticalId,
                vzone = cs.TargetVerticalZone;
            } catch (const std::exception&) {
                // The line's own texts stay.
            }
            const std::string stripped = WithoutWhitespace(definition);
            // Systems are matched by definition, not by name or GUID. A match takes over the
            // device's GUID, so that the points, which name their system by that GUID, find the
            // existing row and no second copy is added.
            const auto same = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.second == stripped; });
            if (same != rows.end()) {
                db_.ExecuteBound("UPDATE AldoraCoordSys SET SysGuid = ? WHERE CoordSysID = ?", {guid, same->first});
            } else {
                // The condition on id 0 opens the table without rows, just to add one.
                auto rs = db_.OpenRecordset("SELECT * FROM AldoraCoordSys WHERE CoordSysID = 0");
                rs->AddNew();
                rs->SetValue("Name", f[1]);
                rs->SetValue("Type", kind);
                rs->SetValue("SystemID", system);
                rs->SetValue("SystemZN", zone);
                rs->SetValue("VSystemID", vsystem);
                rs->SetValue("VSystemZN", vzone);
                rs->SetValue("Datum", definition);
                rs->SetValue("SysGuid", guid);
                // The new id is read while the added record is still current, before Update.
                // Keeping the row in the list lets a later line with the same definition match it
                // instead of adding it again.
                rows.emplace_back(rs->GetInteger("CoordSysID"), stripped);
                rs->Update();
            }
            // Files are gathered for matched systems as well as for new ones, and each name goes
            // into the list once, so a single request covers the whole folder.
            for (std::string& file : RequestedGeoidFiles(definition))
                if (std::find(requested.begin(), requested.end(), file) == requested.end()) requested.push_back(std::move(file));
        }
        // Missing grids and geoids come from the device that sent the systems.
        if (const FieldGeoidRequester& request = GeoidRequester(); request && !requested.empty()) request(requested);
    }

    // ---- Points ----

    struct TPoint {
        int32_t PointID = 0;
        std::string Name, Guid, Comment;
        // ActiveC starts as 4, the CoordType that the point's coordinate ends up with. finish in
        // ReadPoints sets 7 in the table when an RTK point has a reference point.
        int32_t PointType = 0, State = 0, LayerID = 0, CoordSysID = 0, ActiveC = 4;
        gnss::models::GpsTime Time = 0;
    };

    struct TErrors {
        int32_t EType = 0, GPS = 0, GLO = 0, Epochs = 0;
        std::array<double, 10> Cov{};  // Cxx Cxy Cxz Cxt Cyy Cyz Cyt Czz Czt Ctt as the file orders them
        double HDop = 0, VDop = 0, TDop = 0, PDop = 0, HRMS = 0, VRMS = 0, AntH = 0;
        std::string AntID;
        int32_t AntMeas = 0;
    };

    int32_t LayerOf(const std::string& name, int32_t number) {
        // The fields were split at tabs, so a tab cannot occur in the name and the joined key is
        // unambiguous. The table itself is searched by name alone, and the number is written to
        // the row found.
        const std::string key = name + '\t' + std::to_string(number);
        if (const auto it = layers_.find(key); it != layers_.end()) return it->second;
        auto rs = db_.OpenRecordsetBound("SELECT * FROM Layers WHERE LayerName = ? AND Type = 2", {name});
        if (rs->Eof())
            rs->AddNew();
        else
            rs->Edit();
        rs->SetValue("LayerName", name);
        rs->SetValue("Type", 2);
        rs->SetValue("Num", number);
        const int32_t id = rs->GetInteger("LayerID");
        rs->Update();
        return layers_[key] = id;
    }

    // Finds or adds the object that holds the points of one layer and one type in this map. With
    // several candidates the lowest ObjectID wins, so repeated imports settle on the same one.
    int32_t LayerObjectOf(int32_t layerId, int32_t type) {
        // The type takes the low eight bits and must stay within 0 to 255: layer 5 with type 1
        // gives 5 * 256 + 1 = 1281.
        const int64_t key = static_cast<int64_t>(layerId) << 8 | type;
        if (const auto it = layerObjects_.find(key); it != layerObjects_.end()) return it->second;
        dao::Variant v;
        db_.QueryValueBound("SELECT ObjectID FROM AldoraObject WHERE MapID = ? AND LayerID = ? AND Type = ? ORDER BY ObjectID",
                            {mapId_, layerId, type}, 0, v);
        int32_t id = v.IsNull() ? 0 : v.AsInt32();
        if (id == 0) {
            auto rs = db_.OpenRecordset("SELECT * FROM AldoraObject WHERE ObjectID = 0");
            rs->AddNew();
            rs->SetValue("MapID", mapId_);
            rs->SetValue("LayerID", layerId);
            rs->SetValue("Type", type);
            id = rs->GetInteger("ObjectID");
            rs->Update();
        }
        return layerObjects_[key] = id;
    }

    int32_t StyleID() const {
        const TXNV_LayerProps* s = m_.FieldObjectList().Style.get();
        return s ? s->StyleID : 0;
    }

    int32_t PointIdOf(const std::string& braced) {
        return static_cast<int32_t>(
            sql_.Int("SELECT PointID FROM AldoraPoint WHERE _GUID = ? ORDER BY PointID", {braced}).value_or(0));
    }

    // Updates the point with this GUID or inserts it, and leaves its id in p.PointID. It has to
    // run before the coordinates are written, since they are stored under that id.
    void WritePoint(TPoint& p) {
        const int32_t object = LayerObjectOf(p.LayerID, p.PointType);
        const dao::Variant time = static_cast<double>(p.Time) / 10000.0;
        const int32_t id = PointIdOf(p.Guid);
        if (id != 0) {
            // Columns not named here, such as SiteBaseID and SiteID, keep their values on an
            // update; an insert sets them to 0.
            sql_.Run(
                "UPDATE AldoraPoint SET PointName = ?, PointType = ?, PointLayer = ?, Time = ?, State = ?, CordSysID = ?, "
                "ActiveC = ?, StyleID = ?, Comment = ? WHERE PointID = ?",
                {p.Name, p.PointType, p.LayerID, time, p.State, p.CoordSysID, p.ActiveC, StyleID(), p.Comment.substr(0, 255),
                 id});
            // A point that changed its layer or type is moved to the matching object. Just the
            // link found here is altered, so other memberships of the point stay.
            const auto link = sql_.Int("SELECT ObjectID FROM AldoraComp WHERE PointID = ?", {id});
            if (!link)
                sql_.Run("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, 0)", {object, id});
            else if (*link != object)
                sql_.Run("UPDATE AldoraComp SET ObjectID = ? WHERE PointID = ? AND ObjectID = ?",
                         {object, id, static_cast<int32_t>(*link)});
            p.PointID = id;
            return;
        }
        p.PointID = static_cast<int32_t>(sql_.Run(
            "INSERT INTO AldoraPoint (PointName, PointType, PointLayer, Time, State, _GUID, CordSysID, ActiveC, StyleID, "
            "Comment, "
            "HAnt, SiteBaseID, SiteID, Resources, Recognize, CodeNum) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0)",
            {p.Name, p.PointType, p.LayerID, time, p.State, p.Guid, p.CoordSysID, p.ActiveC, StyleID(),
             p.Comment.substr(0, 255)}));
        sql_.Run("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, 0)", {object, p.PointID});
    }

    // A point has one coordinate per type here: an existing one is overwritten and its CoordID
    // returned, so error rows tied to that id stay attached. The time is stored divided by 10000,
    // as for points.
    int32_t WriteCoord(int32_t type, int32_t pointId, const XYZ& xyz, gnss::models::GpsTime time) {
        const dao::Variant ctime = static_cast<double>(time) / 10000.0;
        if (const auto id = sql_.Int("SELECT CoordID FROM AldoraCoord WHERE PointID = ? AND CoordType = ? ORDER BY CoordID",
                                     {pointId, type})) {
            sql_.Run("UPDATE AldoraCoord SET X = ?, Y = ?, Z = ?, CTime = ? WHERE CoordID = ?",
                     {xyz[0], xyz[1], xyz[2], ctime, static_cast<int32_t>(*id)});
            return static_cast<int32_t>(*id);
        }
        return static_cast<int32_t>(
            sql_.Run("INSERT INTO AldoraCoord (PointID, X, Y, Z, CoordType, CTime) VALUES (?, ?, ?, ?, ?, ?)",
                     {pointId, xyz[0], xyz[1], xyz[2], type, ctime}));
    }

    // The covariance terms go to E1..E6 (xx, xy, xz, yy, yz, zz) and to
    // eXT, eYT, eZT, eTT, as the exchange document's CovMatrix reads back.
    void WriteCoordErrors(int32_t coordId, const TErrors& e) {
        // One list serves both statements, so its order must fit both: coordId comes last because
        // it is the WHERE value of the UPDATE and the final column of the INSERT. The file puts
        // Cxt at index 3, but it is bound after the six spatial terms, as eXT.
        const std::vector<dao::Variant> v{e.EType,
                                          e.GPS,
                                          e.Cov[0],
                                          e.Cov[1],
                                          e.Cov[2],
                                          e.Cov[4],
                                          e.Cov[5],
                                          e.Cov[7],
                                          e.Cov[3],
                                          e.Cov[6],
                                          e.Cov[8],
                                          e.Cov[9],
                                          e.HDop,
                                          e.VDop,
                                          e.TDop,
                                          e.AntH,
                                          e.PDop,
                                          e.HRMS,
                                          e.VRMS,
                                          e.GLO,
                                          e.Epochs,
                                          e.AntMeas != 0,
                                          e.AntID.substr(0, 255),
                                          coordId};
        if (sql_.Int("SELECT ErrorID FROM AldoraError WHERE CoordID = ?", {coordId})) {
            sql_.Run(
                "UPDATE AldoraError SET EType = ?, GPS = ?, E1 = ?, E2 = ?, E3 = ?, E4 = ?, E5 = ?, E6 = ?, "
                "eXT = ?, eYT = ?, eZT = ?, eTT = ?, HDop = ?, VDop = ?, TDop = ?, AntH = ?, PDop = ?, "
                "HRMS = ?, VRMS = ?, GLO = ?, Epochs = ?, AntS = ?, AntID = ? WHERE CoordID = ?",
                v);
            return;
        }
        sql_.Run(
            "INSERT INTO AldoraError (EType, GPS, E1, E2, E3, E4, E5, E6, eXT, eYT, eZT, eTT, HDop, VDop, "
            "TDop, AntH, PDop, HRMS, VRMS, GLO, Epochs, AntS, AntID, CoordID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            v);
    }

    int32_t YqvGroup() {
        // The group is asked for once, when the first reference point needs it; -1 means not asked
        // yet.
        if (yqvGroup_ < 0) yqvGroup_ = TQVX_Fiducial::GetGroupID(&db_, "YQV");
        return yqvGroup_;
    }

    // Reads 23 fields, from up to from + 22. ReadPoints passes 12 and so needs 35 columns,
    // ReadTrajectories passes 13 and needs 36. The length tests of those callers protect the
    // indexing here and must change together with it.
    static TErrors ReadErrors(const TLineContext& at, const std::vector<std::string>& f, size_t from) {
        // from is the index of ErrorType.
        TErrors e;
        e.EType = at.Integer(f[from]);
        for (size_t i = 0; i < 10; ++i) e.Cov[i] = at.Number(f[from + 1 + i]);
        e.AntID = f[from + 11];
        e.AntH = at.Number(f[from + 12]);
        e.AntMeas = at.Integer(f[from + 13]);
        e.GPS = at.Integer(f[from + 14]);
        e.GLO = at.Integer(f[from + 15]);
        e.HDop = at.Number(f[from + 16]);
        e.VDop = at.Number(f[from + 17]);
        e.TDop = at.Number(f[from + 18]);
        e.Epochs = at.Integer(f[from + 19]);
        e.HRMS = at.Number(f[from + 20]);
        e.VRMS = at.Number(f[from + 21]);
        e.PDop = at.Number(f[from + 22]);
        return e;
    }

    // Pass 1: the base stations as reference points of the group "YQV".
    void ReadBaseStations(const std::vector<std::string>& lines) {
        TLineContext at{"MapData.txt"};
        std::string previous;
        for (size_t n = 1; n < lines.size(); ++n) {
            at.Line = n + 1;
            const auto f = SplitTabs(lines[n], true);
            if (f.size() < 35) continue;
            // A point begins where the first column is filled and differs from the last filled
            // one. Lines with a blank or repeated GUID continue the same point, so a base station
            // is taken from its first line alone.
            const bool starts = !f[0].empty() && f[0] != previous;
            if (!f[0].empty()) previous = f[0];
            if (!starts || f[2] != "Base Station") continue;
            XYZ r{at.Number(f[8]), at.Number(f[9]), at.Number(f[10])};
            TQVX_YQVCoordSys* cs = SystemOf(CoordSysIdOf(at.OptionalGuid(f[11])));
            if (!cs) continue;
            TQVX_Antenna antenna(m_.ParamDatabase());
            const std::string type = f[23].substr(0, 60);
            if (!type.empty() && m_.ParamDatabase()) {
                try {
                    antenna.LoadByID(type);
                } catch (const std::exception&) {
                }
            }
            // The type is set whether or not the load worked, so an unknown antenna still carries
            // its name.
            antenna.SetAntennaType(type);
            // The height stays in metres, as the offsets are (the display unit plays no part).
            antenna.Height = at.Number(f[24]);
            const int32_t meas = at.Integer(f[25]);
            // The two flags are opposites for the values 0 and 1: 0 gives a slant height, 1 a
            // height to the ARP.
            antenna.Slant = (meas ^ 1) != 0;
            antenna.ToARP = meas != 0;
            XYZ xyz;
            if (!ToXYZ(*cs, r, xyz)) continue;
            const TQVX_Antenna unknown(m_.ParamDatabase());
            // The comparison is with a newly built antenna on which nothing was set, so the delta
            // moves the station's position by the effect of its own antenna settings.
            const TLocVec3 d = AntennaOffsetDelta(antenna, unknown, {xyz[0], xyz[1], xyz[2]});
            for (size_t k = 0; k < 3; ++k) xyz[k] += d[k];
            AddReferencePointXYZ(m_, YqvGroup(), f[1], xyz[0], xyz[1], xyz[2], r[0], r[1], r[2], cs);
        }
    }

    // Pass 2: the points with their coordinates, errors and bases.
    void ReadPoints(const std::vector<std::string>& lines) {
        TLineContext at{"MapData.txt"};
        TPoint p;
        bool open = false;
        // Collects what the lines of one point bring, because the coordinate and its base stand on
        // different lines and can be combined only when both are known. An id of -1 means that
        // nothing of that kind was seen.
        struct Pending {
            bool Rtk = false;
            XYZ RtkXYZ{};
            int32_t PlainCoord = -1, Base = -1, Reference = -1;
            XYZ BaseXYZ{};
        } pending;
        // Completes the point after its last line. It relies on p still holding that point's id
        // and name, so it must run before p is replaced.
        const auto finish = [&] {
            if (!open) return;
            if (pending.Rtk) {
                if (pending.Base != -1) {
                    // With a base known, the absolute position stored earlier is replaced by the
                    // vector from the base: point X 105 and base X 100 leave an X of 5.
                    const XYZ d{pending.RtkXYZ[0] - pending.BaseXYZ[0], pending.RtkXYZ[1] - pending.BaseXYZ[1],
                                pending.RtkXYZ[2] - pending.BaseXYZ[2]};
                    sql_.Run("UPDATE AldoraPoint SET SiteBaseID = ? WHERE PointID = ?", {pending.Base, p.PointID});
                    sql_.Run("UPDATE AldoraCoord SET X = ?, Y = ?, Z = ? WHERE PointID = ? AND CoordType = 4",
                             {d[0], d[1], d[2], p.PointID});
                }
                if (pending.Reference != -1)
                    sql_.Run("UPDATE AldoraPoint SET SiteID = ?, ActiveC = 7 WHERE PointID = ?", {pending.Reference, p.PointID});
            } else {
                // For a point that is not RTK, the reference point found or added at its base
                // position takes the name of the point.
                if (pending.Reference != -1)
                    db_.ExecuteBound("UPDATE ReferencePoint SET Name = ? WHERE PointID = ?", {p.Name, pending.Reference});
                if (pending.PlainCoord != -1) {
                    // The error rows go first because they are found through the coordinates that
                    // the next statement deletes. After that the type 4 slot is free and the
                    // coordinate written as type 8 can take it.
                    db_.ExecuteBound(
                        "DELETE FROM AldoraError WHERE CoordID IN (SELECT CoordID FROM AldoraCoord WHERE PointID = ? "
                        "AND CoordType = 4)",
                        {p.PointID});
                    db_.ExecuteBound("DELETE FROM AldoraCoord WHERE PointID = ? AND CoordType = 4", {p.PointID});
                    db_.ExecuteBound("UPDATE AldoraCoord SET CoordType = 4 WHERE CoordID = ?", {pending.PlainCoord});
                }
            }
            pending = Pending{};
        };
        std::string previous;
        for (size_t n = 1; n < lines.size(); ++n) {
            at.Line = n + 1;
            const auto f = SplitTabs(lines[n], true);
            if (f.size() < 35) continue;
            const bool starts = !f[0].empty() && f[0] != previous;
            if (!f[0].empty()) previous = f[0];
            if (starts) {
                // Closes the previous point before its data is overwritten. On the first point
                // nothing is open and the call does nothing.
                finish();
                p = TPoint{};
                p.Guid = at.Guid(f[0]);
                p.Name = f[1];
                p.Comment = f[2];
                p.LayerID = LayerOf(f[4], at.Integer(f[3]));
                open = true;
            }
            if (!open) continue;  // a continuation before any point
            const int32_t coordsType = at.Integer(f[5]);
            const gnss::models::GpsTime time = FieldTime(f[6]);
            // Time, state and system are taken from the current line, but they reach the table
            // only through WritePoint, which runs for coordinate types 1 and 2. A base line of
            // type 3 leaves the stored point alone.
            p.Time = time;
            p.State = at.Integer(f[7]);
            XYZ r{at.Number(f[8]), at.Number(f[9]), at.Number(f[10])};
            const int32_t csId = CoordSysIdOf(at.OptionalGuid(f[11]));
            p.CoordSysID = csId;
            const TErrors e = ReadErrors(at, f, 12);
            TQVX_YQVCoordSys* cs = SystemOf(csId);
            XYZ xyz;
            // A line whose system does not build or whose values do not convert is skipped; the
            // rest of the point is still read.
            if (!cs || !ToXYZ(*cs, r, xyz)) continue;
            if (coordsType == 1 || coordsType == 2) {
                p.ActiveC = 4;
                WritePoint(p);
                // Type 2 is stored directly as CoordType 4 together with its errors, and finish
                // may later turn it into a vector. Type 1 goes to CoordType 8 for the time being,
                // so an older type 4 coordinate stays until finish replaces it.
                if (coordsType == 2) {
                    const int32_t coord = WriteCoord(4, p.PointID, xyz, 0);
                    WriteCoordErrors(coord, e);
                    pending.Rtk = true;
                    pending.RtkXYZ = xyz;
                } else {
                    pending.PlainCoord = WriteCoord(8, p.PointID, xyz, 0);
                }
                // Old resource rows are cleared when the point is written again. ReadResources
                // only inserts, so without this a repeated import would double them.
                sql_.Run("DELETE FROM AldoraResources WHERE PointID = ?", {p.PointID});
            } else if (coordsType == 3) {
                const dao::Variant t = static_cast<double>(time) / 10000.0;
                // The order fits both the INSERT and the UPDATE, which just adds the row id at the
                // end for its WHERE.
                const std::vector<dao::Variant> values{xyz[0], xyz[1],         xyz[2], e.AntID.substr(0, 255),
                                                       e.AntH, e.AntMeas != 0, t,      csId};
                // Base coordinates are compared with a tolerance of 9 nanometres per axis, which
                // takes up rounding and little else. The search for reference points below allows
                // 0.09 millimetres and passes over points without a name.
                if (const auto found =
                        sql_.Int("SELECT BCoordID FROM AldoraBaseCoord WHERE Abs(X - ?) < 0.000000009 AND Abs(Y - ?) < "
                                 "0.000000009 AND Abs(Z - ?) < 0.000000009 ORDER BY BCoordID",
                                 {xyz[0], xyz[1], xyz[2]})) {
                    std::vector<dao::Variant> v = values;
                    v.emplace_back(static_cast<int32_t>(*found));
                    sql_.Run(
                        "UPDATE AldoraBaseCoord SET X = ?, Y = ?, Z = ?, AntID = ?, AntH = ?, AntS = ?, Time = ?, CordSysID = ? "
                        "WHERE BCoordID = ?",
                        v);
                    pending.Base = static_cast<int32_t>(*found);
                } else {
                    pending.Base =
                        static_cast<int32_t>(sql_.Run("INSERT INTO AldoraBaseCoord (X, Y, Z, AntID, AntH, AntS, Time, CordSysID) "
                                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                                                      values));
                }
                pending.BaseXYZ = xyz;
                // A reference point already there keeps its name: nothing to change on it.
                if (const auto ref =
                        sql_.Int("SELECT PointID FROM ReferencePoint WHERE Abs(X - ?) < 0.00009 AND Abs(Y - ?) < 0.00009 "
                                 "AND Abs(Z - ?) < 0.00009 AND Name <> '' ORDER BY PointID",
                                 {xyz[0], xyz[1], xyz[2]}))
                    pending.Reference = static_cast<int32_t>(*ref);
                else
                    pending.Reference = AddReferencePointXYZ(m_, YqvGroup(), "", xyz[0], xyz[1], xyz[2], r[0], r[1], r[2], cs);
            }
        }
        // No further line starts a new point at the end of the file, so the last one is completed
        // here.
        finish();
    }

    // ---- Objects ----

    int32_t SaveObject(const std::string& guid, int32_t type, const std::string& name, gnss::models::GpsTime time) {
        // The GUID decides whether the object is updated or added. An update moves the object to
        // the current map and renames it, but keeps its id, so its links to points stay.
        dao::Variant v;
        db_.QueryValueBound("SELECT ObjectID FROM AldoraObject WHERE [_GUID] = ?", {guid}, 0, v);
        const double t = static_cast<double>(time) / 10000.0;
        if (!v.IsNull()) {
            db_.ExecuteBound("UPDATE AldoraObject SET MapID = ?, Type = ?, ObjectName = ?, [Time] = ? WHERE ObjectID = ?",
                             {mapId_, type, name.substr(0, 255), t, v});
            return v.AsInt32();
        }
        auto rs = db_.OpenRecordset("SELECT * FROM AldoraObject WHERE ObjectID = 0");
        rs->AddNew();
        // Without a map the column is left unset instead of getting 0.
        if (mapId_ != 0) rs->SetValue("MapID", mapId_);
        rs->SetValue("Type", type);
        rs->SetValue("ObjectName", name.substr(0, 255));
        rs->SetValue("Time", t);
        rs->SetValue("_GUID", guid);
        const int32_t id = rs->GetInteger("ObjectID");
        rs->Update();
        return id;
    }

    void AddObjectPoint(int32_t objectId, int32_t order, const std::string& guid) {
        // A GUID that matches no point is passed over without an error, and the parcel goes
        // without that point.
        const int32_t point = FieldPointIdByGuid(db_, guid);
        if (point == 0) return;
        // Takes the point out of objects of types 0, 1 and 2, so it is not listed twice. Links to
        // objects of other types remain, and a point can therefore belong to several of them.
        UnlinkFieldPoint(db_, point);
        dao::Variant v;
        db_.QueryValueBound("SELECT PointID FROM AldoraComp WHERE ObjectID = ? AND PointID = ?", {objectId, point}, 0, v);
        if (v.IsNull())
            db_.ExecuteBound("INSERT INTO AldoraComp (ObjectID, PointID, OrderP) VALUES (?, ?, ?)", {objectId, point, order});
        else
            db_.ExecuteBound("UPDATE AldoraComp SET OrderP = ? WHERE ObjectID = ? AND PointID = ?", {order, objectId, point});
    }

    void ReadParcels(const std::string& path) {
        TLineContext at{"Parcels.txt"};
        const auto lines = ReadFieldTextLines(path);
        int32_t object = 0;
        for (size_t n = 1; n < lines.size(); ++n) {
            at.Line = n + 1;
            const auto f = SplitTabs(lines[n], true);
            if (f.size() < 9) continue;
            // The raw line is tested here. A leading tab means a further point of the parcel last
            // begun; before the first parcel such lines are ignored.
            if (!lines[n].empty() && lines[n][0] == '\t') {
                if (object != 0) AddObjectPoint(object, at.Integer(f[7]), at.Guid(f[8]));
                continue;
            }
            if (f[0].empty()) continue;
            object = SaveObject(at.Guid(f[0]), at.Integer(f[2]), f[1], FieldTime(f[3]));
            // The line that opens a parcel may also name its first point. If the order column is
            // blank or not a number, the line describes the parcel alone, and the GUID column is
            // not examined.
            if (const auto order = LenientInteger(f[7])) AddObjectPoint(object, *order, at.Guid(f[8]));
        }
    }

    void ReadTrajectories(const std::string& path) {
        TLineContext at{"Trajectories.txt"};
        const auto lines = ReadFieldTextLines(path);
        TPoint p;
        TQVX_YQVCoordSys* cs = nullptr;
        bool open = false;
        for (size_t n = 1; n < lines.size(); ++n) {
            at.Line = n + 1;
            const auto f = SplitTabs(lines[n], true);
            // One column more than in MapData.txt, because each line also carries the number of
            // its vertex.
            if (f.size() < 36) continue;
            const bool continuation = !lines[n].empty() && lines[n][0] == '\t';
            if (!continuation) {
                if (f[0].empty()) continue;
                p = TPoint{};
                p.Guid = at.Guid(f[0]);
                p.Name = f[1];
                p.Comment = f[2];
                p.LayerID = LayerOf(f[4], at.Integer(f[3]));
                p.ActiveC = 4;
                // The trajectory counts as open only once its system was built and its point
                // written. Until then its continuation lines are skipped, since there is no
                // PointID to attach them to.
                open = false;
            } else if (!open) {
                continue;  // the lines of a trajectory whose system does not build
            }
            // The vertex number is stored as the CoordType, so vertices with different numbers get
            // rows of their own, and a repeated import overwrites the vertex with the same number.
            const int32_t number = at.Integer(f[5]);
            const gnss::models::GpsTime time = FieldTime(f[7]);
            const int32_t state = at.Integer(f[8]);
            XYZ r{at.Number(f[9]), at.Number(f[10]), at.Number(f[11])};
            const int32_t csId = CoordSysIdOf(at.OptionalGuid(f[12]));
            const TErrors e = ReadErrors(at, f, 13);
            if (!continuation) {
                p.Time = time, p.State = state, p.CoordSysID = csId;
                cs = SystemOf(csId);
                if (!cs) continue;
                p.PointType = 1;
                WritePoint(p);
                open = true;
                sql_.Run("DELETE FROM AldoraResources WHERE PointID = ?", {p.PointID});
            }
            XYZ xyz;
            if (!ToXYZ(*cs, r, xyz)) continue;
            // The coordinate is written first because the error row is keyed by the CoordID it
            // returns.
            WriteCoordErrors(WriteCoord(number, p.PointID, xyz, time), e);
        }
    }

    void ReadMapInfo(const std::string& path) {
        const auto lines = ReadFieldTextLines(path);
        for (size_t n = 1; n < lines.size(); ++n) {
            const auto f = SplitTabs(lines[n], true);
            if (f.size() < 6) continue;
            // The comment column identifies the record: a row with the same comment is
            // overwritten, otherwise one is added.
            auto rs = db_.OpenRecordsetBound("SELECT * FROM AldoraReceiverInfo WHERE Comment = ?", {f[5]});
            if (rs->Eof())
                rs->AddNew();
            else
                rs->Edit();
            rs->SetValue("Organization", f[0]);
            rs->SetValue("Division", f[1]);
            rs->SetValue("Operator", f[2]);
            rs->SetValue("RName", f[3]);
            rs->SetValue("RCode", f[4]);
            rs->SetValue("Comment", f[5]);
            const int32_t rid = rs->GetInteger("RID");
            rs->Update();
            // MapType holds the RID of the receiver record, the link that the antenna query joins
            // on. With several lines in the file, the last one decides.
            db_.ExecuteBound("UPDATE AldoraMap SET MapType = ? WHERE MapID = ?", {rid, mapId_});
        }
    }

    void ReadResources(const std::string& path) {
        TLineContext at{"Resources.txt"};
        const auto lines = ReadFieldTextLines(path);
        for (size_t n = 1; n < lines.size(); ++n) {
            at.Line = n + 1;
            const auto f = SplitTabs(lines[n], true);
            if (f.size() < 4) continue;
            const int32_t point = FindFieldPointByGuid(db_, f[0]);
            // The path is split after its last slash of either kind: "Photos\a.jpg" gives the
            // folder "Photos\" and the name "a.jpg". Entries without a folder, or for a point that
            // is not found, are skipped.
            const size_t slash = f[3].find_last_of("\\/");
            if (point == 0 || slash == std::string::npos) continue;
            db_.ExecuteBound("INSERT INTO AldoraResources (PointID, Type, Path, Name) VALUES (?, ?, ?, ?)",
                             {point, at.Integer(f[2]), f[3].substr(0, slash + 1), f[3].substr(slash + 1)});
        }
    }

    void ReadTextData(const std::string& path) {
        const auto lines = ReadFieldTextLines(path);
        int32_t point = 0, object = 0;
        std::string text;
        // Writes the collected text to the point if one was found, else to the object. With
        // neither, as before the first entry, nothing is written.
        const auto store = [&] {
            if (point != 0)
                db_.ExecuteBound("UPDATE AldoraPoint SET CommentData = ? WHERE PointID = ?", {text, point});
            else if (object != 0)
                db_.ExecuteBound("UPDATE AldoraObject SET CommentData = ? WHERE ObjectID = ?", {text, object});
        };
        for (size_t n = 1; n < lines.size(); ++n) {
            const auto f = SplitTabs(lines[n], true);
            if (f.size() < 3) continue;
            const std::string entry = f[1] + '\t' + f[2];
            if (!f[0].empty()) {
                // The text gathered so far belongs to the previous owner and must be stored before
                // the three variables are reused.
                store();
                text = entry;
                point = FindFieldPointByGuid(db_, f[0]);
                object = 0;
                // The GUID is looked for among the points first and then among the objects. If it
                // is in neither, its lines are still collected but not stored.
                if (point == 0)
                    if (const std::string g = BracedGuidOf(f[0]); !g.empty()) {
                        dao::Variant v;
                        db_.QueryValueBound("SELECT ObjectID FROM AldoraObject WHERE [_GUID] = ?", {g}, 0, v);
                        object = v.IsNull() ? 0 : v.AsInt32();
                    }
            } else {
                // A line without a GUID adds to the same text, separated by a line break.
                text += "\r\n" + entry;
            }
        }
        // The last owner has no following line to trigger its storing.
        store();
    }

private:
    TQVX_ProcessManager& m_;
    TXNV_Database& db_;
    TFastSql sql_;
    int32_t mapId_;
    int32_t yqvGroup_ = -1;
    // Raw pointers as returned by the manager; nothing in this class deletes them.
    std::unordered_map<int32_t, TQVX_YQVCoordSys*> systems_;
    std::unordered_map<std::string, int32_t> guidIds_;
    std::unordered_map<std::string, int32_t> layers_;
    std::unordered_map<int64_t, int32_t> layerObjects_;
};

int32_t FindOrAddMap(TXNV_Database& db, const std::string& name) {
    // Maps whose MapType is -1 are left out, so one of them with the same name is not reused and a
    // new map is added instead. Among several matches the first by MapID is taken.
    auto rs = db.OpenRecordsetBound("SELECT * FROM AldoraMap WHERE MapName = ? AND MapType <> -1 ORDER BY MapID", {name});
    if (rs->Eof())
        rs->AddNew();
    else
        rs->Edit();
    rs->SetValue("MapName", name);
    const int32_t id = rs->GetInteger("MapID");
    rs->Update();
    return id;
}

// The decimal separator '.' for the time of an import.
struct DotSeparator {
    RDecSep saved;
    DotSeparator() {
        SaveDecimalSep(saved);
        SetDecimalSep('.');
    }
    // Runs on an exception as well, so a failed import does not leave the changed separator
    // behind.
    ~DotSeparator() { RestoreDecimalSep(saved); }
};

}  // namespace

// ---- Look-ups and adders ----

int32_t FieldCoordSysIdByGuid(TXNV_Database& project, const std::string& braced) {
    dao::Variant v;
    project.QueryValueBound("SELECT CoordSysID FROM AldoraCoordSys WHERE SysGuid = ? ORDER BY CoordSysID", {braced}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// The text must have the form BracedGuidOf produces, because it is bound to the query as it is.
// The lowest PointID wins among duplicates, and 0 means none.
int32_t FieldPointIdByGuid(TXNV_Database& project, const std::string& braced) {
    dao::Variant v;
    project.QueryValueBound("SELECT PointID FROM AldoraPoint WHERE [_GUID] = ? ORDER BY PointID", {braced}, 0, v);
    return v.IsNull() ? 0 : v.AsInt32();
}

// Takes the GUID with or without braces and in either case of letters. Text that is no GUID gives
// 0, the same as an unknown point.
int32_t FindFieldPointByGuid(TXNV_Database& project, const std::string& unbraced) {
    const std::string g = BracedGuidOf(unbraced);
    return g.empty() ? 0 : FieldPointIdByGuid(project, g);
}

int32_t AddBaseCoordXYZ(TXNV_Database& project, double x, double y, double z) {
    return TQVX_ProcessManager::FindOrAddBaseCoord(project, x, y, z, false);
}

// Finds the reference point at this position or adds one, and returns its id. A point already
// there keeps its coordinates and can at most get a name. A project must be open, as the database
// pointer is used without a test.
int32_t AddReferencePointXYZ(TQVX_ProcessManager& manager, int32_t groupID, const std::string& name, double x, double y, double z,
                             double ex, double ey, double ez, const TQVX_YQVCoordSys* system) {
    TXNV_Database& db = *manager.ProjectDatabase();
    const int32_t found = TQVX_ProcessManager::FindReferencePointXYZ(db, -1, x, y, z);
    auto rs = db.OpenRecordsetBound("SELECT * FROM ReferencePoint WHERE PointID = ?", {found});
    const bool added = rs->Eof();
    std::string datum;
    if (added) {
        rs->AddNew();
        rs->SetValue("GroupID", groupID);
        rs->SetValue("X", x);
        rs->SetValue("Y", y);
        rs->SetValue("Z", z);
        if (system) {
            datum = WriteCoordSysXml(*system, "");
        } else {
            datum = CoordSysToXml(GuidToText(NewGUID()), "WGS 84", "GEODETIC", Wgs84GeodeticDefinition(), "");
            // Without a system, the ex, ey and ez passed in are ignored and worked out from X, Y
            // and Z. The angles come back in degrees: 45 becomes about 0.785 after the conversion
            // below.
            XYZToBLH(x, y, z, nullptr, ex, ey, ez);
            ex *= M_PI / 180, ey *= M_PI / 180;  // radians, as the coordinate systems keep them
        }
        rs->SetValue("EX", ex);
        rs->SetValue("EY", ey);
        rs->SetValue("EZ", ez);
        rs->SetValue("CoordSysDatum", datum);
    } else {
        rs->Edit();
    }
    // An empty name leaves the stored one as it is; the default below applies just when the row
    // would end up without a name.
    if (!name.empty()) rs->SetValue("Name", name);
    std::string stored = rs->GetString("Name");
    if (stored.empty()) {
        stored = "YQV Base";
        rs->SetValue("Name", stored);
    }
    const int32_t id = rs->GetInteger("PointID");
    rs->Update();
    // A new row is mirrored in the manager's list so that it can be used without a reload.
    // ImportFieldProject counts on such additions standing at the end of that list when it takes
    // them out again.
    if (added) {
        auto point = std::make_unique<TQVX_Fiducial>(&db);
        point->ID = id;
        point->GUID = TGUID{};
        {
            const Guid g = NewGUID();
            StringToGUID(GuidToText(g), point->GUID);
        }
        point->X = x, point->Y = y, point->Z = z;
        point->EX = ex, point->EY = ey, point->EZ = ez;
        point->SetCoordSysText(datum);
        point->Name = stored;
        point->GroupID = groupID;
        point->GroupName = "YQV";
        manager.ReferencePoints().AddFeature(std::move(point));
    }
    return id;
}

// Removes the point's links to objects of types 0, 1 and 2; the point itself, the objects and
// links to other types stay.
void UnlinkFieldPoint(TXNV_Database& project, int32_t pointID) {
    project.ExecuteBound(
        "DELETE FROM AldoraComp WHERE PointID = ? AND ObjectID IN (SELECT ObjectID FROM AldoraObject WHERE "
        "Type IN (0, 1, 2))",
        {pointID});
}

void EnsureFieldIndexes(TXNV_Database& project) {
    struct Index {
        const char* table;
        const char* name;
        std::vector<std::string> fields;
    };
    // These columns are the ones the import searches for each line: points and objects by GUID,
    // coordinates by point and type, and errors by coordinate. Tables that are missing and indexes
    // that exist are passed over, so repeated calls do no harm.
    const Index indexes[] = {{"AldoraPoint", "GuidIdx", {"_GUID"}},
                             {"AldoraObject", "GuidIdx", {"_GUID"}},
                             {"AldoraCoord", "PointTypeIdx", {"PointID", "CoordType"}},
                             {"AldoraError", "CoordIdx", {"CoordID"}}};
    for (const Index& i : indexes)
        if (project.TableExists(i.table) && !project.IndexExists(i.table, i.name))
            project.CreateIndex(i.table, RIndexDesc{i.name, false, false, false}, i.fields);
}

// The encoding is chosen by the byte order mark, and text without one is taken as it stands.
std::vector<std::string> DecodeFieldText(const std::string& bytes) {
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        text = Utf16ToUtf8(bytes, 2, false);
    else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        text = Utf16ToUtf8(bytes, 2, true);
    else if (bytes.starts_with(text::kUtf8Bom))
        text = text::WithoutUtf8Bom(bytes);
    else
        text = bytes;
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find_first_of("\r\n", from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        // A CR followed by LF counts as one break, a lone CR or LF as one too. Blank lines are
        // kept, which keeps the line numbers in messages true to the file: "a\r\n\nb" gives "a",
        // an empty line and "b". A break at the very end adds no further line.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        from = end + 1;
    }
    return lines;
}

std::vector<std::string> ReadFieldTextLines(const std::string& path) {
    // Binary mode hands the bytes over unchanged; a text mode that alters line ends could break
    // UTF-16 content.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ExceptionQVX("Cannot open file \"" + path + "\"");
    std::stringstream s;
    s << in.rdbuf();
    return DecodeFieldText(s.str());
}

// Returns false when the folder has no MapData.txt. The other files are still imported and
// committed in that case, so false does not mean that nothing changed. Errors inside the
// transaction are rethrown after the rollback.
bool ImportFieldProject(TQVX_ProcessManager& manager, const std::string& folder, const std::string& mapName) {
    TXNV_Database* project = manager.ProjectDatabase();
    if (!project) throw ExceptionQVX("No project is open");
    DotSeparator dot;
    EnsureFieldIndexes(*project);
    const fs::path dir(folder);
    bool result = true;
    // Reference points the import adds join the manager's list at once; a
    // rolled-back import takes them out again.
    const int referencePoints = manager.ReferencePoints().Count();
    project->BeginTrans();
    try {
        const int32_t mapId = FindOrAddMap(*project, mapName);
        TFieldImport run(manager, *project, mapId);
        // The device's classifier joins the program's at the top level.
        if (IsFile(dir / "Classifier.xml") && manager.ParamDatabase())
            ImportPackageXml(*manager.ParamDatabase(), 0, (dir / "Classifier.xml").string());
        // The systems must be in the table before any point line is read, because an unknown GUID
        // would make its coordinates be read as WGS 84.
        if (IsFile(dir / "CoordSystems.txt")) run.ReadCoordSystems((dir / "CoordSystems.txt").string());
        if (IsFile(dir / "MapData.txt")) {
            const auto lines = ReadFieldTextLines((dir / "MapData.txt").string());
            // Both passes share the same lines. Base stations go in first, so that the second pass
            // finds them as reference points with their names.
            run.ReadBaseStations(lines);
            run.ReadPoints(lines);
        } else {
            result = false;
        }
        // Parcels, resources and texts look up points by GUID, so they follow the point data.
        if (IsFile(dir / "Parcels.txt")) run.ReadParcels((dir / "Parcels.txt").string());
        if (IsFile(dir / "Trajectories.txt")) run.ReadTrajectories((dir / "Trajectories.txt").string());
        if (IsFile(dir / "MapInfo.txt")) run.ReadMapInfo((dir / "MapInfo.txt").string());
        if (IsFile(dir / "Resources.txt")) run.ReadResources((dir / "Resources.txt").string());
        if (IsFile(dir / "TextData.txt")) run.ReadTextData((dir / "TextData.txt").string());
        if (IsFile(dir / "MapData.xml")) {
            // The services and the context are declared before the parser that works with them, so
            // they outlive it.
            TFieldKmlServices services(manager);
            TKmlContext context;
            context.Project = project;
            context.Parameters = manager.ParamDatabase();
            if (manager.Properties()) context.ProjectFolder = manager.Properties()->ProjectFolder;
            if (const TXNV_LayerProps* s = manager.FieldObjectList().Style.get()) context.BaseStyle = *s;
            context.Services = &services;
            TKmlFile kml({(dir / "MapData.xml").string()}, context);
            kml.Parse();
        }
        project->CommitTrans();
    } catch (...) {
        // The tables are rolled back first, so that the reload of the systems below reads the
        // restored rows. If that reload fails, its error is dropped and the original one is passed
        // on.
        project->Rollback();
        TQVX_ObjectList& list = manager.ReferencePoints();
        while (list.Count() > referencePoints) list.DeleteFeature(list.Items(list.Count() - 1));
        // The systems the import matched or added are gone from the table as well.
        try {
            manager.LoadCoordSystems();
        } catch (...) {
        }
        throw;
    }
    // Raw data is imported after the commit, so a failure here does not undo the points already
    // stored.
    if (fs::is_directory(dir / "Raw Data")) manager.ImportFolder((dir / "Raw Data").string(), false);
    return result;
}

// ---- Services of the exchange-document import ----

const TQVX_YQVCoordSys* TFieldKmlServices::CoordSysByGuid(const std::string& braced) {
    // Unlike SystemOf, this gives null for a malformed or unknown GUID and does not fall back to
    // WGS 84.
    TXNV_Database* db = manager_.ProjectDatabase();
    const std::string g = BracedGuidOf(braced);
    if (!db || g.empty()) return nullptr;
    const int32_t id = FieldCoordSysIdByGuid(*db, g);
    return id == 0 ? nullptr : manager_.CoordSysByID(id);
}

// Returns the GUID under which the system can be found, which may differ from the one passed in.
// Without a project, a valid GUID or a definition, the input comes back unchanged and nothing is
// stored.
std::string TFieldKmlServices::AddCoordSys(const std::string& name, const std::string& type, const std::string& definition,
                                           const std::string& braced) {
    TXNV_Database* db = manager_.ProjectDatabase();
    const std::string g = BracedGuidOf(braced);
    if (!db || g.empty() || TrimText(definition).empty()) return braced;
    const std::string stripped = WithoutWhitespace(definition);
    for (auto rs = db->OpenRecordset("SELECT CoordSysID, SysGuid, Datum FROM AldoraCoordSys ORDER BY CoordSysID"); !rs->Eof();
         rs->MoveNext())
        if (WithoutWhitespace(rs->GetString("Datum")) == stripped) {
            TGUID kept{};
            rs->GetGUID("SysGuid", kept);
            // A row that already has a GUID keeps it and the caller gets that one.
            // ReadCoordSystems, in contrast, overwrites it with the device's.
            if (kept != TGUID{}) return GUIDToString(kept);
            const int32_t id = rs->GetInteger("CoordSysID");
            // The recordset is closed before the same table is updated. The function returns right
            // after, so the loop does not touch it again.
            rs.reset();
            db->ExecuteBound("UPDATE AldoraCoordSys SET SysGuid = ? WHERE CoordSysID = ?", {g, id});
            return g;
        }
    // The type passed in is the fallback, with the other four empty. They are replaced together if
    // the definition loads.
    std::string kind = type, system, zone, vsystem, vzone;
    try {
        TQVX_YQVCoordSys cs;
        cs.LoadFromXml(type, name, definition);
        kind = cs.Kind, system = cs.TargetId, zone = cs.TargetZone, vsystem = cs.TargetVerticalId, vzone = cs.TargetVerticalZone;
    } catch (const std::exception&) {
    }
    db->ExecuteBound(
        "INSERT INTO AldoraCoordSys (Name, Type, SystemID, SystemZN, VSystemID, VSystemZN, Datum, SysGuid) VALUES (?, ?, ?, "
        "?, ?, ?, ?, ?)",
        {name, kind, system, zone, vsystem, vzone, TrimText(definition), g});
    return g;
}

int32_t TFieldKmlServices::AddReferencePoint(const std::string& name, double x, double y, double z) {
    if (!manager_.ProjectDatabase()) return 0;
    // The group id is looked up on the first call and kept in the object for later ones.
    if (group_ < 0) group_ = TQVX_Fiducial::GetGroupID(manager_.ProjectDatabase(), "YQV");
    return AddReferencePointXYZ(manager_, group_, name, x, y, z, 0, 0, 0, nullptr);
}

// The previous requester is handed back so that the caller can put it back later.
FieldGeoidRequester SetFieldGeoidRequester(FieldGeoidRequester requester) {
    FieldGeoidRequester previous = std::move(GeoidRequester());
    GeoidRequester() = std::move(requester);
    return previous;
}

void InstallExchangeCoordSystems(TQVX_ProcessManager& manager) {
    // The writer keeps a reference to the manager and runs later, so the manager must live as long
    // as the writer is installed. It reads the systems at the time of the call, not at
    // installation.
    SetExchangeCoordSystemsWriter([&manager] {
        std::string block;
        AppendCoordinateSystems(block, [&] {
            for (const auto& s : manager.FieldCoordSystems) block += WriteCoordSysXml(*s, "\t\t") + "\r\n";
        });
        return std::vector<std::string>{block};
    });
}

bool TFieldExchangeHost::AddReferencePoint(const std::string& name, double x, double y, double z) {
    TXNV_Database* db = manager_.ProjectDatabase();
    if (!db) return false;
    // A position that already has a reference point is refused here, because AddReferencePointXYZ
    // would give that point the new name.
    if (TQVX_ProcessManager::FindReferencePointXYZ(*db, -1, x, y, z)) return false;
    AddReferencePointXYZ(manager_, TQVX_Fiducial::GetGroupID(db, "YQV"), name, x, y, z, 0, 0, 0, nullptr);
    return true;
}

// ---- RW5 ----

std::string RW5CoordSystemsText(const TQVX_YQVCoordSys& system, const std::string& guid) {
    std::string definition = system.Definition;
    // The definition has to fit into one field of one line, so tabs and line breaks inside it
    // become blanks.
    for (char& c : definition)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    // The five tabs after the kind leave four empty columns, which puts the definition in the
    // eighth, where ReadCoordSystems expects it.
    return "ID\tName\tSystemType\tSystem\tZone\tVertical System\tVertical Zone\tDatum\r\n" + guid + "\t" + system.Name + "\t" +
           system.Kind + "\t\t\t\t\t" + definition + "\r\n";
}

void ImportRW5(TQVX_ProcessManager& manager, const TQVX_YQVCoordSys& system, const std::string& folder,
               const std::string& rw5File, const TRW5ImportOptions& options) {
    const fs::path dir(folder);
    // A system without a GUID of its own gets one for the run: an all-zero
    // GUID would name every such system at once. The import finds the
    // project's row by its definition either way.
    std::string guid = system.SysGuid == TGUID{} ? GuidToText(NewGUID()) : GUIDToString(system.SysGuid);
    // Taking off the braces turns 38 characters into 36. The same text goes to the converter and
    // into CoordSystems.txt, so the point lines can refer to the system.
    if (guid.size() == 38) guid = guid.substr(1, 36);
    // A stale MapData.txt must not pass for the converter's output.
    std::error_code ec;
    // Errors are ignored, since on a fresh folder there is nothing to remove.
    fs::remove(dir / "MapData.txt", ec);
    fs::remove(dir / "MapName.txt", ec);
    const std::vector<std::string> args{rw5File, guid, dir.string()};
    const int code = platform::RunDetachedFromInput(options.Converter, args, static_cast<uint32_t>(options.TimeoutMs));
    // Any exit code other than 0 stops the run; the message repeats the command with its arguments
    // and ends with the code.
    if (code != 0) {
        std::string line = options.Converter;
        for (const std::string& a : args) line += " " + a;
        throw ExceptionQVX("Can't execute " + line + " " + std::to_string(code));
    }
    if (!IsFile(dir / "MapData.txt")) throw ExceptionQVX("The converter wrote no MapData.txt for " + rw5File);
    {
        // Written after the converter has finished, so it replaces a file of that name the
        // converter may have left. The block closes the stream before the import reads the file.
        std::ofstream out(dir / "CoordSystems.txt", std::ios::binary | std::ios::trunc);
        out << RW5CoordSystemsText(system, guid);
        if (!out) throw ExceptionQVX("Can't write file " + (dir / "CoordSystems.txt").string());
    }
    if (!IsFile(dir / "MapName.txt")) throw ExceptionQVX("Cannot open file \"" + (dir / "MapName.txt").string() + "\"");
    const auto name = ReadFieldTextLines((dir / "MapName.txt").string());
    // The map is named by the first line of MapName.txt, or has an empty name if that file is
    // empty. The result is not needed, as MapData.txt was checked above.
    ImportFieldProject(manager, dir.string(), name.empty() ? std::string() : name.front());
}

void ImportRW5Files(TQVX_ProcessManager& manager, const TQVX_YQVCoordSys& system, const std::vector<std::string>& files,
                    const TRW5ImportOptions& options) {
    // Each file gets a temporary folder of its own, which is deleted on success and on failure. An
    // exception ends the loop: files before it stay imported, and those after it are not tried.
    for (const std::string& file : files) {
        const std::string folder = CreateTempDir();
        try {
            ImportRW5(manager, system, folder, file, options);
        } catch (...) {
            DeleteDirTree(folder, true);
            throw;
        }
        DeleteDirTree(folder, true);
    }
}

}  // namespace qvx
