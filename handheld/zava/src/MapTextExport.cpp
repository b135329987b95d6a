/*
 * Writes the contents of an open map as tab-separated text files in one folder. Each writer
 * collects its whole table in memory, reading the map as it goes, and saves it at the end. The
 * writers of one export object share caches of layer and geodetic type names, and those for
 * points, parcels and trajectories also add to a common text-data table, which is saved when it is
 * closed or the object is destroyed. Coordinate systems are written by a free function that needs
 * only an open database.
 */
#include "MapTextExport.h"

#include "base/FullMapInfo.h"
#include "records/VaultCoordSys.h"
#include "records/GeodeticType.h"
#include "records/Layer.h"
#include "records/MapResource.h"
#include "records/Shape.h"

#include <dbschema/SchemaConstants.h>
#include <utils/DbTime.h>
#include <utils/ValueConversion.h>

#include <boost/uuid/uuid_io.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zava {

namespace fs = std::filesystem;
using namespace q7kdatabase;

namespace {

// The names must stay in the order in which AppendCoords adds its values. There is no tab in
// front, so each table puts its own leading columns and a tab before it.
const char* const kCoordsHeader =
    "CoordsType\tTime\tSolutionType\tR1\tR2\tR3\tCoordSysID\tErrorType\tCxx\tCxy\tCxz\tCxt\tCyy\tCyz\tCyt\tCzz\tCzt\t"
    "Ctt\tAntennaID\tAntennaHeight\tAntennaHeightMeasType\tGPS\tGLO\tHDOP\tVDOP\tTDOP\tEpochs\tHRMS\tVRMS\tPDOP";

std::string Int(long long v) { return std::to_string(v); }

std::string TwoDigits(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02i", v);
    return b;
}

// Gives fixed-width text such as "2020-01-02 03:04:05.006", which also sorts by time as plain
// text.
std::string TimeText(double dbTime) {
    DbTime::CalendarTime t;
    DbTime::time_DBToSYSTEMTIME(dbTime, t);
    char b[64];
    std::snprintf(b, sizeof b, "%04i-%02i-%02i %02i:%02i:%02i.%03i", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.milliseconds);
    return b;
}

const boost::uuids::uuid& Wgs84Id() {
    static const boost::uuids::uuid id = Util::ConvertValueType(dbschema::UUID_CSG_WGS_84);
    return id;
}

// Objects of one type, oldest first.
DBRes ListByTime(FieldMapDB& map, int type, std::vector<MapObjectBase>& list) {
    DBListSortOrder order;
    order.Set(0, 2, 1);
    return map.GetObjectsList(type, list, nullptr, nullptr, 0, order);
}

// Hands the shapes of one type to `write` oldest first, each with its
// coordinate records and text data: all are read at once, one query a table.
template <class F>
DBRes EachByTime(FieldMapDB& map, int type, F&& write) {
    // Two reads are joined here: the object list gives the time order, the bulk read gives the
    // full shapes.
    std::vector<MapObjectBase> order;
    std::vector<Shape> shapes;
    DBRes r = ListByTime(map, type, order);
    if (r == dbres::Ok) r = map.GetShapesOfType(static_cast<dbschema::EMapObjectType>(type), &shapes, true, true);
    if (r != dbres::Ok) return r;
    // The index holds pointers into shapes, so that vector must not grow or move once the index is
    // filled.
    std::unordered_map<boost::uuids::uuid, const Shape*, boost::hash<boost::uuids::uuid>> index;
    index.reserve(shapes.size());
    for (const Shape& shape : shapes) index.emplace(shape.GetID(), &shape);
    for (const MapObjectBase& entry : order) {
        const auto it = index.find(entry.GetID());
        // A listed object without a shape stops the walk; shapes already handed to write stay in
        // the caller's text.
        if (it == index.end()) return dbres::NotFound;
        write(*it->second);
    }
    return dbres::Ok;
}

void AppendFixed(std::string& out, double value, int decimals) {
    // The words for NaN and infinity are spelled out here, so they do not depend on the library's
    // own formatting.
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-nan" : "nan";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
    } else {
        // The largest double has 309 digits before the point; with sign and point that is 311,
        // which leaves room for 89 decimals. The records use at most 15.
        char b[400];
        const auto r = std::to_chars(b, b + sizeof b, value, std::chars_format::fixed, decimals);
        out.append(b, r.ptr);
    }
}

// One record's 30 columns, each after a tab, appended in place: a large map
// has a line for each of its records.
void AppendCoords(std::string& s, const Coords& c) {
    // A record without a system id is reported as WGS 84, so the column is not filled with a nil
    // id.
    const boost::uuids::uuid& cs = c.GetCoordSysID().is_nil() ? Wgs84Id() : c.GetCoordSysID();
    const float h = c.GetHDop(), v = c.GetVDop();
    // PDOP is derived from the other two: HDOP 1.5 and VDOP 2 give 2.5.
    const float pdop = std::sqrt(h * h + v * v);
    auto fixed = [&s](double value, int decimals) {
        s += '\t';
        AppendFixed(s, value, decimals);
    };
    auto number = [&s](long long value) {
        char b[24];
        const auto r = std::to_chars(b, b + sizeof b, value);
        s += '\t';
        s.append(b, r.ptr);
    };
    auto text = [&s](const std::string& value) {
        s += '\t';
        s += value;
    };
    // From here on the order of the calls is the order of the columns; a value added or moved
    // needs the same change in kCoordsHeader.
    text(TwoDigits(int(c.GetCoordsType())));
    text(TimeText(c.GetTime()));
    number(int(c.GetDataType()));
    for (double r : {c.GetR1(), c.GetR2(), c.GetR3()}) fixed(r, 15);
    text(IdText(cs));
    number(int(c.GetErrorType()));
    for (double term :
         {c.GetCxx(), c.GetCxy(), c.GetCxz(), c.GetCxt(), c.GetCyy(), c.GetCyz(), c.GetCyt(), c.GetCzz(), c.GetCzt(), c.GetCtt()})
        fixed(term, 6);
    text(CleanField(std::u16string(c.GetAntennaID())));
    fixed(c.GetAntennaHeight(), 6);
    number(int(c.GetAntennaHeightMeasMode()));
    number(c.GetGPSSatsCount());
    number(c.GetGLOSatsCount());
    for (double dop : {double(h), double(v), double(c.GetTDop())}) fixed(dop, 6);
    number(c.GetEpochsCount());
    for (double rms : {c.GetHRMS(), c.GetVRMS(), double(pdop)}) fixed(rms, 6);
    // The row ends here, so callers must have written the object columns already, without a tab
    // after the last one.
    s += '\n';
}

}  // namespace

// A tab or line break inside a value would shift columns or split the row, so each becomes one
// space: "a\tb" turns into "a b". Working on bytes is fine for UTF-8, where these codes do not
// occur inside longer characters.
std::string CleanField(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}
std::string CleanField(const std::u16string& text) { return CleanField(Util::Utf16ToUtf8(text)); }

// Fixed(1.5, 3) gives "1.500", with '.' as the decimal mark whatever the locale.
std::string Fixed(double value, int decimals) {
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

std::string IdText(const boost::uuids::uuid& id) { return boost::uuids::to_string(id); }

// Either slash at the end of the folder is accepted, so none is doubled. An empty folder leaves
// the bare name, which is then relative to the current directory.
std::u16string JoinLocalPath(const std::u16string& folder, const std::u16string& name) {
    if (folder.empty()) return name;
    if (folder.back() == u'/' || folder.back() == u'\\') return folder + name;
    return folder + u'/' + name;
}

// utf8Bom chooses more than the mark: it also turns each '\n' into "\r\n", while without it the
// text goes out unchanged. Text passed with it should hold bare '\n' only, or a carriage return
// would be doubled. An existing file is replaced.
DBRes SaveTextFile(const std::u16string& path, const std::string& text, bool utf8Bom) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 3);
    if (utf8Bom) {
        out = "\xEF\xBB\xBF";
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
    } else {
        out = text;
    }
    // Binary mode keeps the stream from translating the line ends a second time.
    std::ofstream file(fs::path(Util::Utf16ToUtf8(path)), std::ios::binary | std::ios::trunc);
    if (!file) return dbres::Failure;
    file.write(out.data(), std::streamsize(out.size()));
    // Closing flushes the buffer, so the test after it also catches a write that fails only at
    // that point, such as on a full disk.
    file.close();
    return file ? dbres::Ok : dbres::Failure;
}

MapTextExport::MapTextExport(FieldMapDB& map, std::u16string folder, ResourceFetch fetch)
    : map_(map), folder_(std::move(folder)), fetch_(std::move(fetch)) {}

// Saves text data not yet closed; a failure to save cannot be reported from here.
MapTextExport::~MapTextExport() { CloseTextData(); }

DBRes MapTextExport::WriteMapInfo() {
    if (!map_.Connected()) return dbres::NotOpen;
    std::string text = "Organization\tDivision\tOperator\tReceiver Name\tReceiver Code\tSystem ID\n";
    // Same order as the header names above, since the values are placed by position.
    const char* names[6] = {dbschema::ch_Organization, dbschema::ch_Division,     dbschema::ch_Operator,
                            dbschema::ch_ReceiverName, dbschema::ch_ReceiverCode, dbschema::ch_SystemID};
    for (int i = 0; i < 6; ++i) {
        std::string value;
        // A parameter that cannot be read does not stop the export; its column says "Unknown".
        if (map_.GetParam(names[i], value, boost::uuids::uuid{}) != dbres::Ok) value = "Unknown";
        if (i) text += '\t';
        text += CleanField(value);
    }
    return SaveTextFile(JoinLocalPath(folder_, u"MapInfo.txt"), text, false);
}

// Looks a layer up once for each id. A failed read leaves the default entry in the cache, so it is
// not tried again and a layer that appears later is not noticed by this object.
const MapTextExport::LayerText& MapTextExport::LayerOf(const boost::uuids::uuid& id) {
    auto [it, added] = layers_.try_emplace(id);
    if (added) {
        Layer layer;
        if (map_.GetLayer(layer, id) == dbres::Ok) it->second = {true, layer.GetNumber(), CleanField(layer.GetNameString())};
    }
    return it->second;
}

// Cached like the layers; a nil or unreadable type gives an empty name, so the column stays in
// place.
const std::string& MapTextExport::GeodeticTypeName(const boost::uuids::uuid& id) {
    auto [it, added] = typeNames_.try_emplace(id);
    if (added && !id.is_nil()) {
        GeodeticType type;
        if (map_.GetGeodeticType(type, id) == dbres::Ok) it->second = CleanField(type.GetNameString());
    }
    return it->second;
}

// Returns five columns with no tab at the end, because AppendCoords starts each of its columns
// with one.
std::string MapTextExport::ObjectPart(const SimpleShape& shape) {
    const LayerText& layer = LayerOf(shape.GetLayer());
    return IdText(shape.GetID()) + "\t" + CleanField(shape.GetNameString()) + "\t" + GeodeticTypeName(shape.GetGeodeticType()) +
           "\t" + Int(layer.number) + "\t" + layer.name;
}

void MapTextExport::AddTextData(const SimpleShape& shape) {
    if (shape.GetTextData().empty()) return;
    // The table starts with the first shape that has text data, so a map without any produces no
    // TextData.txt.
    if (!textDataOpen_) {
        textData_ = "Object ID\tParam Name\tParam Value\n";
        textDataOpen_ = true;
    }
    bool first = true;
    for (const auto& datum : shape.GetTextData()) {
        // Only the first row of a shape carries its id; a shape with three values gives one row
        // with the id and two with an empty first column.
        textData_ += (first ? IdText(shape.GetID()) : std::string()) + "\t" + CleanField(datum.Name) + "\t" +
                     CleanField(datum.Value) + "\n";
        first = false;
    }
}

// Does nothing when no text data is waiting, so a second call is harmless. Call it after the last
// writer that adds text data: rows added later would start a new table, and saving that would
// replace the file.
void MapTextExport::CloseTextData() {
    if (!textDataOpen_) return;
    SaveTextFile(JoinLocalPath(folder_, u"TextData.txt"), textData_, true);
    textData_.clear();
    textDataOpen_ = false;
}

DBRes MapTextExport::WriteMapData() {
    if (!map_.Connected()) return dbres::NotOpen;
    std::string text = std::string("ID\tName\tGeodeticType\tLayerNum\tLayerName\t") + kCoordsHeader + "\n";
    const DBRes r = EachByTime(map_, 1, [&](const Shape& shape) {
        AddTextData(shape);
        text += ObjectPart(shape);
        // A point without coordinates still gets a row, with its five object columns only.
        if (shape.GetCoordsCount() == 0) text += "\n";
        for (size_t k = 0; k < shape.GetCoordsCount(); ++k) {
            // Four tabs here and the one AppendCoords begins with leave the five object columns
            // empty, so further records line up under the first.
            if (k) text += "\t\t\t\t";
            AppendCoords(text, shape.GetCoordsList()[k]);
        }
    });
    const DBRes saved = SaveTextFile(JoinLocalPath(folder_, u"MapData.txt"), text, true);
    // What was collected is saved even when reading failed; the read error is then the one
    // returned.
    return r != dbres::Ok ? r : saved;
}

DBRes MapTextExport::WriteParcels() {
    if (!map_.Connected()) return dbres::NotOpen;
    std::string text = "ID\tName\tType\tTime\tGeodeticType\tLayerNum\tLayerName\tPointNum\tPointID\n";
    std::vector<MapObjectBase> parcels;
    DBRes r = dbres::Ok;
    // All three types go into one list, which counts on the list call adding to what is there.
    // Rows come out grouped as 6, 5, 22, with the time order holding inside each group.
    for (int type : {6, 5, 22})
        if (r == dbres::Ok) r = ListByTime(map_, type, parcels);
    for (size_t i = 0; r == dbres::Ok && i < parcels.size(); ++i) {
        Shape shape;
        if ((r = map_.GetShape(shape, parcels[i].GetID(), false, true, false, true)) != dbres::Ok) break;
        // Done before the layer test, so a parcel skipped for want of a layer still has its text
        // data exported.
        AddTextData(shape);
        const LayerText& layer = LayerOf(shape.GetLayer());
        if (!layer.found) continue;
        text += IdText(shape.GetID()) + "\t" + CleanField(shape.GetNameString()) + "\t" + Int(int(shape.GetObjectType())) + "\t" +
                TimeText(shape.GetTime()) + "\t" + GeodeticTypeName(shape.GetGeodeticType()) + "\t" + Int(layer.number) + "\t" +
                layer.name + "\t";
        const auto& members = shape.GetObjectsList();
        // Completes the nine columns with an empty PointNum and PointID.
        if (members.empty()) text += "\t\n";
        for (size_t k = 0; k < members.size(); ++k) {
            // Skips the seven parcel columns for the second and later members.
            if (k) text += "\t\t\t\t\t\t\t";
            text += Int(members[k].Num) + "\t" + IdText(members[k].ObjID) + "\n";
        }
    }
    const DBRes saved = SaveTextFile(JoinLocalPath(folder_, u"Parcels.txt"), text, true);
    return r != dbres::Ok ? r : saved;
}

DBRes MapTextExport::WriteTrajectories() {
    if (!map_.Connected()) return dbres::NotOpen;
    std::string text = std::string("ID\tName\tGeodeticType\tLayerNum\tLayerName\tCoordsNum\t") + kCoordsHeader + "\n";
    const DBRes r = EachByTime(map_, 15, [&](const Shape& shape) {
        AddTextData(shape);
        text += ObjectPart(shape);
        // The extra tab is the empty CoordsNum column.
        if (shape.GetCoordsCount() == 0) text += "\t\n";
        for (size_t k = 0; k < shape.GetCoordsCount(); ++k) {
            // These four tabs plus the one before the number pass over five object columns; the
            // number itself counts from 0 within each trajectory.
            if (k) text += "\t\t\t\t";
            text += "\t" + Int(long(k));
            AppendCoords(text, shape.GetCoordsList()[k]);
        }
    });
    const DBRes saved = SaveTextFile(JoinLocalPath(folder_, u"Trajectories.txt"), text, true);
    return r != dbres::Ok ? r : saved;
}

// Returns nothing, so list and save errors are not passed on, and a resource whose file cannot be
// had just loses its row.
void MapTextExport::WriteResources() {
    if (!map_.Connected()) return;
    std::string text = "ObjectID\tObjectType\tResourceType\tPath\n";
    std::vector<MapObjectBase> resources;
    for (int type : {9, 8, 10}) ListByTime(map_, type, resources);
    for (const auto& entry : resources) {
        MapResource resource;
        // The first unreadable resource ends the list; the rows before it are still saved.
        if (map_.GetResource(resource, entry.GetID()) != dbres::Ok) break;
        std::u16string path = resource.GetPath();
        const int store = int(resource.GetStore());
        if (store >= 3 && store <= 5) {
            // The file is still on the handheld: fetch it into the map's resource folder.
            const std::u16string stored = path.substr(0, 260);
            const size_t cut = stored.find_last_of(u"\\/");
            // "\Maps\a.jpg" gives "a.jpg". Only this last part is used locally, so the handheld's
            // folders are not recreated.
            const std::u16string name = cut == std::u16string::npos ? stored : stored.substr(cut + 1);
            std::u16string folder;
            // These names would point at a folder instead of a file inside it.
            if (name.empty() || name == u".." || name == u"." ||
                map_.GetResourceDir(int(resource.GetObjectType()), folder) != dbres::Ok)
                continue;
            std::replace(folder.begin(), folder.end(), u'\\', u'/');
            const std::u16string local = JoinLocalPath(folder, name);
            std::error_code ec;
            // A file already there is used as it is and not fetched again, even if the handheld's
            // copy has changed since.
            if (!fs::exists(fs::path(Util::Utf16ToUtf8(local)), ec)) {
                std::error_code mk;
                fs::create_directories(fs::path(Util::Utf16ToUtf8(folder)), mk);
                // Without a fetch function, or when it fails, the row is left out, so no path is
                // listed for a file that was not obtained.
                if (!fetch_ || fetch_(local, stored) != dbres::Ok) continue;
            }
            path = local;
        }
        text += IdText(resource.GetShapeID()) + "\t1\t" + Int(int(resource.GetObjectType())) + "\t" + CleanField(path) + "\n";
    }
    SaveTextFile(JoinLocalPath(folder_, u"Resources.txt"), text, true);
}

// Walks all systems with one statement: the first call creates it, the later ones move it on, and
// it is released here however the loop ends.
DBRes WriteCoordSystems(DBBase& db, const std::u16string& folder) {
    if (!db.Connected()) return dbres::NotOpen;
    std::string text = "ID\tName\tSystemType\tSystem\tZone\tVertical System\tVertical Zone\tDatum\n";
    sqlite3_stmt* statement = nullptr;
    CoordSys cs;
    DBRes r = db.GetFirstCoordSystem(&statement, cs);
    for (; r == dbres::Ok; r = db.GetNextCoordSystem(statement, cs)) {
        int type = int(cs.GetSysType());
        // Keeps the index inside the table of type names; other values are shown as type 0.
        if (type < 0 || type > 4) type = 0;
        std::u16string datum = cs.GetTransformation();
        if (datum.empty()) {
            // The predefined WGS 84 systems are written with their definition
            // at the default epoch, never with the template's placeholder.
            const std::u16string sys = cs.GetSys();
            const GUID* predefined = sys == str_CSG_WGS_84   ? &dbschema::UUID_CSG_WGS_84
                                     : sys == str_CSE_WGS_84 ? &dbschema::UUID_CSE_WGS_84
                                                             : nullptr;
            CoordSys defined;
            // For any other system, or if the definition cannot be built, the datum column stays
            // empty.
            if (predefined && SetDefinedCoordSys(defined, Util::ConvertValueType(*predefined), 0.0) == dbres::Ok)
                datum = defined.GetTransformation();
        }
        text += IdText(cs.GetID()) + "\t" + CleanField(cs.GetNameString()) + "\t" +
                CleanField(std::u16string(str_CoordSysTypes[type])) + "\t" + CleanField(std::u16string(cs.GetSys())) + "\t" +
                CleanField(std::u16string(cs.GetZone())) + "\t" + CleanField(std::u16string(cs.GetVSys())) + "\t" +
                CleanField(std::u16string(cs.GetVZone())) + "\t" + CleanField(datum) + "\n";
    }
    // Also reached after a read error; an unfinalized statement would keep SQLite from closing its
    // connection fully.
    if (statement) sqlite3_finalize(statement);
    if (SaveTextFile(JoinLocalPath(folder, u"CoordSystems.txt"), text, true) != dbres::Ok) return dbres::Failure;
    // NotFound is the normal end of the walk and becomes Ok; other read errors are returned, with
    // the rows read so far already saved.
    return r == dbres::NotFound ? dbres::Ok : r;
}

}  // namespace zava
