/*
 * Loads data from desktop files into maps reached through the Maps facade, which is pointed at the
 * default maps folder before anything else. The XML path passes its whole document to an importer
 * object. The localization path reads a text file line by line, turns each line into a name and
 * six numbers, and stores one or two points from it in the facade's current map.
 */
#include "LocalImports.h"
#include "utils/Text.h"

#include "MapDataXmlImporter.h"
#include "records/VaultCoordSys.h"
#include "records/Layer.h"
#include "records/Shape.h"

#include <dbschema/SchemaConstants.h>
#include <utils/ValueConversion.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

namespace zava {

using namespace q7kdatabase;

namespace {

// One number of a localization line: "," is a decimal comma; a piece that
// does not convert whole is not a number.
double ParseNumber(std::string piece) {
    // "12,5" becomes "12.5" here, because from_chars accepts only '.' as the decimal mark.
    for (char& c : piece)
        if (c == ',') c = '.';
    const size_t start = piece.find_first_not_of(" \t");
    // An empty or blank piece gives NaN, not 0, so that the caller can tell a missing coordinate
    // from a real zero.
    if (start == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
    // strtod follows the C locale of the process: read with a fixed '.'.
    std::string_view text(piece);
    text.remove_prefix(start);
    // "%lf" takes a leading plus sign; from_chars takes none.
    if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') text.remove_prefix(1);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc()) return std::numeric_limits<double>::quiet_NaN();
    return value;
}

}  // namespace

// Cuts the line from left to right: "P1;1,5;2;3;4;5;6;" gives the name P1 and the values 1.5, 2,
// 3, 4, 5, 6. On failure out may already hold the name and some of the numbers, so use it only
// after Ok.
DBRes ParseLocalizationLine(std::string_view line, LocalizationLine& out) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    const size_t cut = line.find_first_of(";,");
    // An empty line ends here too, and since the import loop returns on failure, a blank line
    // stops the import.
    if (cut == std::string_view::npos) return dbres::Failure;
    out.name = std::string(line.substr(0, cut));
    size_t pos = cut + 1;
    for (double& v : out.values) {
        // Only ';' ends a number, as ',' may belong to it; the sixth number therefore needs its
        // own ';' as well.
        const size_t end = line.find(';', pos);
        if (end == std::string_view::npos) return dbres::Failure;
        v = ParseNumber(std::string(line.substr(pos, end - pos)));
        pos = end + 1;
    }
    return dbres::Ok;
}

namespace {

// Builds a point with a single coordinate record and adds it to the map. The layer and system ids
// come from the caller, and r must point at three readable values.
DBRes StorePoint(FieldMapDB& map, const std::u16string& name, const boost::uuids::uuid& layer, const boost::uuids::uuid& coordSys,
                 const double r[3]) {
    Shape point(1);
    point.SetGeodeticType(dbschema::GEODETIC_TYPE_POINT);
    point.SetLayer(layer);
    point.SetName(name);
    Coords c;
    c.SetCoordsType(static_cast<dbschema::ECoordsType>(1));
    c.SetR1(r[0]);
    c.SetR2(r[1]);
    c.SetR3(r[2]);
    c.SetCoordSysID(coordSys);
    if (DBRes e = point.AddCoords(c); e != dbres::Ok) return e;
    return map.AddShape(point, boost::uuids::uuid{}, static_cast<dbschema::EMapObjectType>(0), -1, true);
}

}  // namespace

DBRes LocalExportDataXml(Maps& maps, const char16_t* map, int layerNumber, const char16_t* file) {
    MapDataXmlImporter importer;
    if (DBRes r = maps.SetDefaultMapsDir(); r != dbres::Ok) return r;
    // The importer gets a pointer to the caller's facade; it is a local object, gone before this
    // function returns.
    importer.SetMaps(&maps);
    importer.SetMapName(map);
    importer.layerNumber = layerNumber;
    return importer.Import(file);
}

DBRes LocalExportLocalizationPoints(Maps& maps, const char16_t* mapName, int localLayer, int wgsLayer, const char16_t* file) {
    if (DBRes r = maps.SetDefaultMapsDir(); r != dbres::Ok) return r;
    // Together the tests leave layer numbers 0 to 9.
    if (!mapName || !*mapName || !file || !*file || std::abs(localLayer) > 9 || std::abs(wgsLayer) > 9 || localLayer < 0 ||
        wgsLayer < 0)
        return dbres::InvalidArgument;
    // The map of an earlier run stays open in the facade.
    DBRes r = dbres::Ok;
    if (!maps.GetCurMap()->IsName(mapName)) {
        r = maps.OpenMap(mapName);
        // Only a missing file leads to a new map; other open errors go back to the caller, so an
        // existing map that fails to open is not replaced.
        if (r == dbres::FileMissing) r = maps.CreateMap(mapName);
        if (r != dbres::Ok) return r;
    }
    FieldMapDB& map = *maps.GetCurMap();
    if (!map.Connected()) return dbres::NotOpen;

    const boost::uuids::uuid wgs84 = Util::ConvertValueType(dbschema::UUID_CSG_WGS_84);
    Layer wgsLayerRecord;
    if ((r = map.GetLayer(wgsLayerRecord, wgsLayer)) != dbres::Ok) return r;
    // The layer is written back only when its system has to change.
    if (!wgsLayerRecord.GetCoordSysID() || *wgsLayerRecord.GetCoordSysID() != wgs84) {
        wgsLayerRecord.SetCoordSysID(wgs84);
        if ((r = map.UpdateLayer(wgsLayerRecord)) != dbres::Ok) return r;
    }
    // Opened before the new coordinate system is added, so an unreadable file adds no system and
    // leaves the local layer as it was.
    std::ifstream in(std::filesystem::path(Util::Utf16ToUtf8(file)), std::ios::binary);
    if (!in) return dbres::Failure;

    CoordSys local;
    if ((r = local.SetUnknown()) != dbres::Ok) return r;
    if ((r = map.AddCoordSystem(local)) != dbres::Ok) return r;
    Layer localLayerRecord;
    if ((r = map.GetLayer(localLayerRecord, localLayer)) != dbres::Ok) return r;
    localLayerRecord.SetCoordSysID(local.GetID());
    if ((r = map.UpdateLayer(localLayerRecord)) != dbres::Ok) return r;

    std::string line;
    bool firstLine = true;
    while (std::getline(in, line)) {
        // Left in place, the mark would become part of the first point's name.
        if (firstLine) text::EraseUtf8Bom(line);
        firstLine = false;
        LocalizationLine parsed;
        if ((r = ParseLocalizationLine(line, parsed)) != dbres::Ok) return r;
        const std::u16string name = Util::Utf8ToUtf16(parsed.name);
        const std::u16string localName = name + u"_LOCAL", wgsName = name + u"_WGS84";
        // Both suffixes have 6 characters, so a name of 57 UTF-16 units just fits (57 + 6 = 63).
        // Both are tested before either point is stored.
        if (localName.size() > 63 || wgsName.size() > 63) return dbres::TooSmall;
        const double* values = parsed.values;
        if (std::isnan(values[0]) || std::isnan(values[1]) || std::isnan(values[2])) return dbres::Failure;
        if ((r = StorePoint(map, localName, localLayerRecord.GetID(), local.GetID(), values)) != dbres::Ok) return r;
        // The WGS 84 half is optional: "P1;1;2;3;;;;" stores P1_LOCAL alone, while a missing local
        // number has already ended the import above.
        if (!std::isnan(values[3]) && !std::isnan(values[4]) && !std::isnan(values[5]))
            if ((r = StorePoint(map, wgsName, wgsLayerRecord.GetID(), wgs84, values + 3)) != dbres::Ok) return r;
    }
    return dbres::Ok;
}

}  // namespace zava
