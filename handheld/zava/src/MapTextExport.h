// The exchange files of one map, written into the map's folder for the
// desktop program: MapInfo.txt, MapData.txt (points, 35 columns), Parcels.txt,
// Trajectories.txt, TextData.txt, Resources.txt and CoordSystems.txt. UTF-8
// with a byte-order mark and CR LF line ends (MapInfo.txt plain narrow text);
// numbers with "." whatever the locale; every text value is cleaned of tabs
// and line breaks so that no row loses or gains a column.
#pragma once

#include "base/DBBase.h"
#include "base/DBRes.h"
#include "mapdb/FieldMapDB.h"

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include <functional>
#include <string>
#include <unordered_map>

namespace zava {

using q7kdatabase::DBRes;

// Copies a resource file from the handheld (device path) to a desktop file.
using ResourceFetch = std::function<DBRes(const std::u16string& local, const std::u16string& device)>;

class MapTextExport {
public:
    MapTextExport(q7kdatabase::FieldMapDB& map, std::u16string folder, ResourceFetch fetch);
    ~MapTextExport();
    MapTextExport(const MapTextExport&) = delete;
    MapTextExport& operator=(const MapTextExport&) = delete;

    DBRes WriteMapInfo();
    DBRes WriteMapData();
    DBRes WriteParcels();
    DBRes WriteTrajectories();
    void WriteResources();
    // Writes TextData.txt when any object had text data.
    void CloseTextData();

private:
    void AddTextData(const q7kdatabase::SimpleShape& shape);
    std::string ObjectPart(const q7kdatabase::SimpleShape& shape);
    struct LayerText {
        bool found = false;
        int number = 0;
        std::string name;
    };
    // Layers and geodetic types are few and shared by many objects: read each once.
    const LayerText& LayerOf(const boost::uuids::uuid& id);
    const std::string& GeodeticTypeName(const boost::uuids::uuid& id);

    q7kdatabase::FieldMapDB& map_;
    std::u16string folder_;
    ResourceFetch fetch_;
    std::string textData_;
    bool textDataOpen_ = false;
    std::unordered_map<boost::uuids::uuid, LayerText, boost::hash<boost::uuids::uuid>> layers_;
    std::unordered_map<boost::uuids::uuid, std::string, boost::hash<boost::uuids::uuid>> typeNames_;
};

DBRes WriteCoordSystems(q7kdatabase::DBBase& db, const std::u16string& folder);

// Text of a value for one column: tab, line feed and carriage return become blanks.
std::string CleanField(const std::u16string& text);
std::string CleanField(const std::string& text);
// "%.15f" (decimals 15) and "%f" (6) with "." whatever the locale.
std::string Fixed(double value, int decimals);
// The id as 36 lower-case characters without braces.
std::string IdText(const boost::uuids::uuid& id);
// Writes text into the file: with a byte-order mark and "\n" as CR LF when utf8Bom.
DBRes SaveTextFile(const std::u16string& path, const std::string& text, bool utf8Bom);
std::u16string JoinLocalPath(const std::u16string& folder, const std::u16string& name);

}  // namespace zava
