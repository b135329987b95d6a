// Building or updating a job on the field controller from a file the desktop
// program prepared: a project exchange document, a point list or a list of
// localization points. The job is fetched from the device when it has one,
// filled in one transaction, and written back to the same device path; any
// refused row leaves the device job untouched.
#include "QuilloImplementation.h"
#include "utils/Text.h"

#include "CompositeIds.h"
#include "InputLines.h"
#include "KMLReader.h"

#include "microutil/LogFile.h"
#include "microutil/Utf8.h"
#include "storage/JobDB.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace fieldlink {

namespace {

// Counted in UTF-16 units after decoding, not in bytes. A line of 2000 units becomes two entries,
// of 1023 and 977, and each is then parsed as a line of its own.
constexpr std::size_t kLineLimit = 1023;

// Quotes and line ends are dropped wherever they stand in the field, not just at its ends. Split
// has already cut the line by then, so a separator between quotes still ends its field.
std::u16string Unquoted(std::u16string field) {
    std::u16string out;
    for (char16_t c : field)
        if (c != u'"' && c != u'\n' && c != u'\r') out += c;
    return out;
}

// A whole field read as a number: blanks around it allowed, nothing else.
bool ToNumber(const std::u16string& field, double& value) {
    std::string s = text::Utf16ToUtf8(field);
    std::size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    if (b == std::string::npos) return false;
    // from_chars skips no leading blanks and refuses a leading '+', so both are taken off first.
    // It ignores the locale, so the decimal sign is a point on every machine.
    s = s.substr(b, e - b + 1);
    const char* begin = s.data();
    if (*begin == '+') ++begin;
    auto r = std::from_chars(begin, s.data() + s.size(), value);
    // The number must reach the end of the trimmed text: "12.5" passes, while "12.5m" stops at the
    // 'm' and is refused.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// An empty field between two separators is kept, but a separator at the very end opens no further
// field: "a,,b" gives three fields, "a,b," gives two and an empty line none. The field counts the
// parsers check rest on this.
std::vector<std::u16string> Split(const std::u16string& line, char16_t separator) {
    std::vector<std::u16string> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto at = line.find(separator, pos);
        fields.push_back(Unquoted(line.substr(pos, at == std::u16string::npos ? std::u16string::npos : at - pos)));
        if (at == std::u16string::npos) break;
        pos = at + 1;
    }
    return fields;
}

// Lines of a UTF-8 text file (byte-order mark skipped), in pieces of at most
// 1023 characters as the device's reader takes them.
bool ReadLines(const std::u16string& file, std::vector<std::u16string>& lines) {
    // Binary mode keeps the bytes as they are, so the search for '\n' below sees the file's own
    // line ends. False means the file could not be opened; an empty file gives true and no lines.
    std::ifstream in(LocalPath(file), std::ios::binary);
    if (!in) return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text::EraseUtf8Bom(bytes);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        auto nl = bytes.find('\n', pos);
        // The piece includes its '\n'. Both line parsers take trailing '\n' and '\r' off
        // themselves.
        const std::size_t end = nl == std::string::npos ? bytes.size() : nl + 1;
        std::u16string line = text::Utf8ToUtf16(std::string_view(bytes).substr(pos, end - pos));
        for (std::size_t at = 0; at < line.size(); at += kLineLimit) lines.push_back(line.substr(at, kLineLimit));
        pos = end;
    }
    return true;
}

// The prefix alone decides the type: CSL_LOCAL gives 3, and an id with none of the three prefixes
// gives 2.
int CoordSysTypeFromId(const std::u16string& id) {
    const std::u16string base = CompositeIdBase(id);
    if (base.rfind(u"CSG_", 0) == 0) return 1;
    if (base.rfind(u"CSE_", 0) == 0) return 0;
    if (base.rfind(u"CSL_", 0) == 0) return 3;
    return 2;
}

}  // namespace

// A point list line: ignored, latitude, longitude, height, name.
bool ParsePointListLine(const std::u16string& line, TKMLPoint& point) {
    std::u16string text = line;
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    const auto fields = Split(text, u',');
    // The count must match exactly, so a comma within the name (six fields) or an empty last field
    // after a closing comma (four) refuses the line.
    if (fields.size() != 5) return false;
    double v[3];
    for (int i = 0; i < 3; ++i)
        if (!ToNumber(fields[static_cast<std::size_t>(i) + 1], v[i])) return false;
    // Up to here a refused line has left the caller's point alone. From here on it is overwritten,
    // even when the empty name at the end makes the result false.
    point = {};
    point.lat = v[0];
    point.lon = v[1];
    point.height = v[2];
    point.name = fields[4];
    return !point.name.empty();
}

// A localization line: name; latitude; longitude; height; north; east; height
// [; use code], decimal commas read as points.
bool ParseLocalizationLine(const std::u16string& line, LocalizationPair& pair) {
    std::u16string text = line;
    while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
    if (text.empty()) return false;
    // This runs over the whole line before it is split, so a comma in the name changes too: "A,1"
    // is stored as "A.1". The semicolon is what separates fields here.
    for (char16_t& c : text)
        if (c == u',') c = u'.';
    const auto fields = Split(text, u';');
    // A line that ends in a semicolon after the seventh field still counts seven, as Split opens
    // no field after it, and is read as having no use code.
    if (fields.size() != 7 && fields.size() != 8) return false;
    pair = {};
    pair.name = fields[0];
    // Fields 1 to 3 go to wgs and 4 to 6 to local. The pair is already reset, so after a false
    // result its contents are partial and must not be used.
    for (int i = 0; i < 3; ++i) {
        if (!ToNumber(fields[static_cast<std::size_t>(i) + 1], pair.wgs[i])) return false;
        if (!ToNumber(fields[static_cast<std::size_t>(i) + 4], pair.local[i])) return false;
    }
    if (fields.size() == 8) {
        // The range is tested before the cast because converting a double beyond int's range is
        // undefined. The 0 that stands in for such a value, or for text that is no number, leaves
        // the pair in use both horizontally and vertically.
        double code = 0;
        // A use code that is no integer of int's range reads as 0.
        pair.useCode = ToNumber(fields[7], code) && std::fabs(code) < 2147483648.0 ? static_cast<int>(code) : 0;
    }
    return !pair.name.empty();
}

// Finds a free name by adding a number, starting at 2. The last base name and its counter are
// members, so a run of equal names does not search from 2 each time: with "P1" taken, the next two
// points named "P1" become "P1_2" and "P1_3". Points and objects share this state.
std::u16string CQuilloImplementation::MakeUniquePointName(CPointDataSet& table, const std::u16string& name) {
    if (name == lastBaseName_) {
        ++nameCounter_;
    } else {
        lastBaseName_ = name;
        nameCounter_ = 2;
    }
    // Candidates fit 255 characters: a long name gives way to its suffix.
    for (int i = 0; i < 10000; ++i) {
        // The suffix length is taken off the 255 before the cut: for "_12" at most 252 characters
        // of the name remain.
        const std::u16string suffix = u"_" + text::Utf8ToUtf16(std::to_string(nameCounter_ + i));
        const std::u16string candidate = name.substr(0, 255 - suffix.size()) + suffix;
        if (!table.IsPointExist(candidate)) {
            // The counter moves to the number actually used, so the next call for this name starts
            // one past it.
            nameCounter_ += i;
            return candidate;
        }
    }
    // After 10000 taken candidates the name goes back unchanged, and the table's own handling of
    // the duplicate decides.
    return name;
}

// Stores the points in list order and stops at the first one refused. Rows added before that stay
// in the open transaction, so the caller has to roll back. The new row id and type are written
// back into each element: WriteObjects and WriteLocalization refer to the stored points through
// them.
bool CQuilloImplementation::AddPointsToTable(CPointDataSet& table, std::vector<TKMLPoint>& points, const CS::CSVSIDs& pair) {
    for (TKMLPoint& k : points) {
        CDBPoint p;
        p.name = k.name;
        // The geodetic type travels in the comment column. The import writes a point's comment out
        // under GeodeticType, so the value makes the round trip.
        p.comment = k.geodeticType;
        p.coord.ids = pair;
        // The lat and lon members are plain carriers here. For the local half of a localization
        // pair they hold north and east.
        p.coord.n = k.lat;
        p.coord.e = k.lon;
        p.coord.h = k.height;
        if (table.IsPointExist(p.name)) p.name = MakeUniquePointName(table, p.name);
        if (!table.AddNewPoint(p, nullptr, CheckAsk) || p.id <= 0) {
            LOGMESSAGE(2, "CQuilloImplementation::AddPointsToTable: point %s refused", text::Utf16ToUtf8(k.name).c_str());
            return false;
        }
        k.id = p.id;
        k.type = p.objecttype;
    }
    return true;
}

// Must run after AddPointsToTable on the same list, because vertices are stored by the ids it
// filled in. The object's own row goes in first, since its part list is opened by the id of that
// row.
bool CQuilloImplementation::WriteObjects(CJobDB& job, std::vector<TKMLObject>& objects, const std::vector<TKMLPoint>& points) {
    CComplexObjects& table = job.GetPolylinesPolygons();
    for (TKMLObject& o : objects) {
        CDBPoint row;
        row.name = o.name;
        row.objecttype = static_cast<EObjectType>(o.kind);
        row.comment = o.geodeticType;
        if (table.IsPointExist(row.name)) row.name = MakeUniquePointName(table, row.name);
        CComplexObject parts(o.kind);
        if (!table.AddNewPoint(row, nullptr, CheckRename) || row.id <= 0 || !table.GetComplexObject(row.id, parts)) return false;
        o.id = row.id;
        for (std::size_t i = 0; i < o.pointIndexes.size(); ++i) {
            const int index = o.pointIndexes[i];
            // An index outside the point list is passed over without failing the object. The
            // position handed on is the place in the index list, so indexes 0, 99, 1 over two
            // points store positions 0 and 2.
            if (index < 0 || static_cast<std::size_t>(index) >= points.size()) continue;
            const TKMLPoint& v = points[static_cast<std::size_t>(index)];
            if (!parts.AddNewPoint(v.id, static_cast<EObjectType>(v.type), static_cast<int>(i), nullptr, CheckRename))
                return false;
        }
    }
    return true;
}

// Stores one transformation per described system and, apart from the entry named "Local", a row
// for the system itself. WGS 84 is recognised by name or by target id and gets neither.
bool CQuilloImplementation::WriteCoordinateSystems(CJobDB& job, const std::vector<TKMLCoordSys>& systems) {
    for (const TKMLCoordSys& c : systems) {
        const CS::CSVSIDs source{MakeCompositeId(c.sourceId, c.sourceZone),
                                 MakeCompositeId(c.sourceVerticalId, c.sourceVerticalZone)};
        const CS::CSVSIDs target{MakeCompositeId(c.targetId, c.targetZone),
                                 MakeCompositeId(c.targetVerticalId, c.targetVerticalZone)};
        if (c.name == u"WGS 84" || SameCompositeId(target.cs.Text(), u"CSG_WGS_84")) continue;
        // An entry without a transformation document describes nothing to store.
        if (c.transformList.empty() || IsEmptyCompositeId(target.cs.Text())) continue;
        if (!job.AddTransformation(source, target, c.transformList)) return false;
        // The transformation above is kept for "Local" as well; just the system row is left out.
        if (c.name == u"Local") continue;
        CS::TCS cs;
        cs.id = target.cs;
        cs.name = c.name;
        cs.type = CoordSysTypeFromId(target.cs.Text());
        cs.groupid = u"GRP_WORLD";
        if (!job.AddCS(cs)) return false;
    }
    return true;
}

// listRead separates a list that could not be opened from a row the job refused, as both return
// false. Lines that do not parse, such as a heading or a blank line, are skipped and do not fail
// the list.
bool CQuilloImplementation::WriteLocalization(CJobDB& job, const std::u16string& file, bool& listRead) {
    std::vector<std::u16string> lines;
    listRead = ReadLines(file, lines);
    if (!listRead) return false;
    std::vector<LocalizationPair> pairs;
    for (const auto& line : lines) {
        LocalizationPair p;
        if (ParseLocalizationLine(line, p)) pairs.push_back(std::move(p));
    }
    // Id 0 stands until the search below finds a localization between the same two systems, whose
    // id is then taken over.
    CS::CLocalization loc(0, u"CSG_WGS_84", u"CSL_LOCAL");
    // A job holds one localization between the two systems: the list replaces
    // the one there (a new job has an empty one) rather than adding a second
    // that the field software would never pick.
    CS::CLocalization existing;
    if (job.FindLocalization({u"CSG_WGS_84", u""}, {u"CSL_LOCAL", u""}, false, existing)) loc.id = existing.id;
    // Works for both halves of a pair: v is latitude, longitude, height for wgs and north, east,
    // height for local.
    auto pointOf = [](const std::u16string& name, const double(&v)[3]) {
        TKMLPoint k;
        k.name = name;
        k.lat = v[0];
        k.lon = v[1];
        k.height = v[2];
        return k;
    };
    // Both halves go into the control point table, so the suffixes keep the two points of a pair
    // apart. If the table already has such a name, AddPointsToTable renames the point; the link
    // below goes by id and is not affected.
    std::vector<TKMLPoint> wgs, local;
    for (const LocalizationPair& p : pairs) {
        wgs.push_back(pointOf(p.name + u"_wgs", p.wgs));
        local.push_back(pointOf(p.name + u"_loc", p.local));
    }
    CControlPoints& control = job.GetControlPoints();
    if (!AddPointsToTable(control, wgs, {u"CSG_WGS_84", u""}) || !AddPointsToTable(control, local, {u"CSL_LOCAL", u""}))
        return false;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        CS::CIdenticalPoint ip;
        // wgs, local and pairs were filled in step, so index i means the same pair in all three.
        // The local point takes the control role and the WGS 84 point the survey role.
        ip.controlPoint = {local[i].id, static_cast<EObjectType>(local[i].type)};
        ip.surveyPoint = {wgs[i].id, static_cast<EObjectType>(wgs[i].type)};
        // Code 1 switches off the horizontal use and code 2 the vertical. With 0, or another
        // value, both stay on.
        ip.useh = pairs[i].useCode != 1;
        ip.usev = pairs[i].useCode != 2;
        ip.b = pairs[i].wgs[0];
        ip.l = pairs[i].wgs[1];
        ip.h = pairs[i].wgs[2];
        ip.n = pairs[i].local[0];
        ip.e = pairs[i].local[1];
        ip.u = pairs[i].local[2];
        loc.points.push_back(ip);
    }
    return job.SetLocalization(loc);
}

// Returns 0 when the job has reached the device, 4 for a missing name or file text, 2 for a layer
// or mode out of range and 1 for any later failure. Rows are written to the local copy, and that
// copy is sent to the device after a successful commit.
int CQuilloImplementation::ExportJobFromFile(const char16_t* nameText, const char16_t* fileText, int layer, int mode,
                                             ExportSource source) {
    if (!nameText || !*nameText || !fileText || !*fileText) return 4;
    // The cast covers both ends of the range in one comparison: -1 turns into a huge unsigned
    // value and fails like 10 does.
    if (static_cast<unsigned>(layer) > 9 || mode < 0) return 2;
    const std::u16string name = nameText, file = fileText;
    // The name becomes a folder below the local job directory, so separators, a drive colon or a
    // dot name would lead to a different place.
    if (name.find_first_of(u"\\/:") != std::u16string::npos || name == u"." || name == u"..") return 1;
    if (!rapiInitialized_) return 1;
    std::error_code ec;
    // The folder must exist before the job is fetched into it or created there. The error code
    // form keeps a failure from throwing.
    fs::create_directories(LocalJobDir(name), ec);

    // One device path to fetch from and to write back to: the listed job of
    // that name, else the job folder's file, which is fetched when it exists.
    std::u16string devicePath;
    for (const JobFileInfo& j : jobs_)
        if (j.name == name) {
            devicePath = j.path;
            break;
        }
    if (devicePath.empty()) devicePath = DeviceJobPath(name);
    // The file on the device decides, not the job list: a listed job whose file is gone is built
    // anew.
    const bool onDevice = IsDeviceFileExist(devicePath);

    CJobDB job;
    const std::u16string localJob = text::Utf8ToUtf16(LocalJobFile(name).string());
    if (onDevice) {
        if (!CopyJobFromDevice(name, devicePath) || !job.Open(localJob)) return 1;
    } else if (!job.New(localJob, nullptr, u"")) {
        return 1;
    }
    // All rows of this run share one transaction, so one refusal can take back those already
    // added.
    if (!job.BeginTransaction()) return 1;
    bool ok = true;
    if (source == ExportSource::LocalizationList) {
        bool listRead = false;
        ok = WriteLocalization(job, file, listRead);
    } else {
        std::vector<TKMLPoint> points;
        std::vector<TKMLObject> objects;
        std::vector<TKMLCoordSys> systems;
        if (source == ExportSource::PointList) {
            std::vector<std::u16string> lines;
            ok = ReadLines(file, lines);
            // Lines that are no point are skipped. If the file could not be read there are no
            // lines, and ok is already false.
            for (const auto& line : lines) {
                TKMLPoint p;
                if (ParsePointListLine(line, p)) points.push_back(std::move(p));
            }
        } else {
            CKMLReader reader(points, objects, systems);
            ok = reader.ReadFile(file);
        }
        if (ok) {
            // Layer 1 is the control points and 2 the first background map layer; 0 and 3 to 9 all
            // go to the design points. The casts give the branches one common type, which the
            // conditional operator needs.
            CPointDataSet& table = layer == 1   ? static_cast<CPointDataSet&>(job.GetControlPoints())
                                   : layer == 2 ? static_cast<CPointDataSet&>(job.GetBackgroundMapLayer(0))
                                                : static_cast<CPointDataSet&>(job.GetDesignPoints());
            // Points come first, as the objects need their ids. A point list leaves objects and
            // systems empty, so the last two calls then do nothing.
            ok = AddPointsToTable(table, points, {u"CSG_WGS_84", u""}) && WriteObjects(job, objects, points) &&
                 WriteCoordinateSystems(job, systems);
        }
    }
    if (!ok) {
        job.RollbackTransaction();
        LOGMESSAGE(2,
                   "CQuilloImplementation::ExportJobFromFile: nothing written, the job refused a row or the file "
                   "cannot be read");
        return 1;
    }
    if (!job.CommitTransaction()) return 1;
    // The job is committed and closed before its file is copied, so that the copy does not run on
    // a database still open here.
    job.Close();
    if (source == ExportSource::LocalizationList) {
        CreateDeviceParentFolder(devicePath);
        return CopyFileToDevice(LocalJobFile(name), devicePath) ? 0 : 1;
    }
    return CopyFileToDeviceWithFolder(LocalJobFile(name), devicePath) ? 0 : 1;
}

int CQuilloImplementation::ExportData(const char16_t* name, int layer, const char16_t* file, int mode) {
    return ExportJobFromFile(name, file, layer, mode, ExportSource::PointList);
}

int CQuilloImplementation::ExportDataXML(const char16_t* name, int layer, const char16_t* file) {
    return ExportJobFromFile(name, file, layer, 1, ExportSource::MapDocument);
}

// The two unnamed numbers are not used. Layer 0 merely passes the range check, because
// localization points go to the control points whatever the layer.
int CQuilloImplementation::ExportLocalizationPoints(const char16_t* name, int, int, const char16_t* file) {
    return ExportJobFromFile(name, file, 0, 0, ExportSource::LocalizationList);
}

}  // namespace fieldlink
