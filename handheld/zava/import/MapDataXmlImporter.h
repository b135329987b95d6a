// The import of a project exchange document (root "Document", or a "kml"
// root holding one) into a field map: folders become maps and layers,
// placemarks and container folders become shapes. Every element is tried;
// the first non-zero result is the result of the whole import and what was
// stored stays stored. A ".qcl"/".zip" file is an archive holding the
// document, unpacked into a fresh folder beside it and removed afterwards.
#pragma once

#include "CodesAndTagsStore.h"
#include "ImportProgress.h"

#include "base/DBRes.h"
#include "device/MessageZava.h"
#include "facade/Maps.h"
#include "records/Shape.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace zava {

using q7kdatabase::DBRes;

// Results of the import beyond the engine's common codes.
namespace importres {
constexpr DBRes Ok = 0;
constexpr DBRes Failure = 1;
constexpr DBRes NotOpen = 3;
constexpr DBRes BadStructure = 12;
constexpr DBRes BadArgument = 13;
constexpr DBRes NotFound = 19;
constexpr DBRes NoGeometry = 21;
constexpr DBRes NotSupported = 24;
constexpr DBRes NoDataFile = 31;
constexpr DBRes NoType = 37;
constexpr DBRes NoUsableLayer = 38;
}  // namespace importres

// The result rule of every import: the first non-zero result is kept.
inline void Keep(DBRes& running, DBRes r) {
    if (running == importres::Ok) running = r;
}

class MapDataXmlImporter {
public:
    MapDataXmlImporter();
    ~MapDataXmlImporter();
    MapDataXmlImporter(const MapDataXmlImporter&) = delete;
    MapDataXmlImporter& operator=(const MapDataXmlImporter&) = delete;

    void SetMaps(q7kdatabase::Maps* maps) { maps_ = maps; }
    // Null clears the target map name (0); else the result of EnsureMapOpen.
    DBRes SetMapName(const char16_t* name);
    DBRes EnsureMapOpen();
    DBRes Import(const char16_t* path);

    // Compared with the layers' LayerNum; outside 0..9 taken as 0 when a
    // default layer is chosen.
    int layerNumber = 0;
    // Elements nested deeper than this refuse the document (12).
    static constexpr int kMaxNesting = 256;
    // Bounds of what an archive may unpack to.
    static constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;
    static constexpr std::uint64_t kMaxUnpackRatio = 200;
    ImportProgressCallback callback = nullptr;
    void* callbackContext = nullptr;

    // The folder codes' pictures are looked up in: the data file's folder.
    const std::u16string& GetPictureFolder() const { return codes_.GetPictureFolder(); }

private:
    void Reset();
    void Progress(const char16_t* step, const char16_t* subject = nullptr, const char16_t* detail = nullptr);
    const char16_t* MapNameOrNull() const;
    DBRes ExtractArchive(const std::string& archive, std::string& folder);
    DBRes LoadDocument();
    DBRes ProcessRoot();
    DBRes ProcessDocument(pugi::xml_node document);
    DBRes ProcessFolder(pugi::xml_node folder);
    DBRes ProcessReceiverFolder(pugi::xml_node folder);
    DBRes ProcessMapFolder(pugi::xml_node folder);
    DBRes ProcessLayerFolder(pugi::xml_node folder);
    bool UsableLayer(const q7kdatabase::Layer& layer);

    // Coordinate systems
    DBRes ProcessCoordinateSystems(pugi::xml_node element);
    DBRes AddCoordinateSystem(pugi::xml_node element);
    DBRes SetMapCoordSystem(pugi::xml_node element);

    // Classifier codes
    DBRes ProcessClassifier(pugi::xml_node classifier);
    DBRes ProcessClassifierFolder(pugi::xml_node folder);
    DBRes ImportClassifierCode(pugi::xml_node placemark);

    // Map objects
    DBRes ProcessPlacemark(pugi::xml_node placemark);
    DBRes AddPoint(pugi::xml_node placemark, boost::uuids::uuid* id);
    DBRes AddPolyline(pugi::xml_node placemark, boost::uuids::uuid* id);
    DBRes AddPolygon(pugi::xml_node placemark);
    DBRes AddParcel(pugi::xml_node folder, int objectType, boost::uuids::uuid* id);
    DBRes AddCompositePolyline(pugi::xml_node folder);
    DBRes AddCompositePointSet(pugi::xml_node folder);
    DBRes AddCompositeTrajectory(pugi::xml_node folder);
    // The container's id, type, name, progress step and text data; a "guid"
    // present but unreadable ends the container with the conversion's result.
    DBRes StartContainer(pugi::xml_node folder, int objectType, const char16_t* step, q7kdatabase::Shape& shape);
    DBRes ReadExtendedData(pugi::xml_node element, q7kdatabase::SimpleShape& shape);
    DBRes ReadCoordinates(pugi::xml_node coordinates, q7kdatabase::SimpleShape& shape);
    DBRes AddShapeToMap(q7kdatabase::Shape& shape);
    DBRes ResolveDefaultLayer();
    // Point placemarks of the folder as members of the container.
    DBRes AddPointMembers(pugi::xml_node folder, q7kdatabase::Shape& container);
    // 0 when a map is open, after EnsureMapOpen where none is; 3 without one.
    DBRes OpenMapIfNeeded();
    // The document's writes to the open map and to the catalogue go in one
    // transaction each (every object still a unit of its own inside), so a
    // kill leaves nothing of it and the disk is synced once, not per object.
    // Begun by the first write to a map, ended before that map closes.
    DBRes BeginDocumentTransaction();
    DBRes CommitDocumentTransaction();

    q7kdatabase::Q7KMessageZava link_;
    q7kdatabase::Maps* maps_ = nullptr;
    std::u16string mapName_;
    std::string workPath_;
    std::string dataFile_;
    CodesAndTagsStore codes_;
    // Names of the classifier folders around the element read, outermost first.
    std::vector<std::string> groups_;
    std::unique_ptr<pugi::xml_document> document_;
    bool inReceiver_ = false, inMap_ = false, inLayer_ = false;
    q7kdatabase::FieldMapDB* transactionMap_ = nullptr;
    bool transactionCatalogue_ = false;
    boost::uuids::uuid currentLayer_{};
    sqlite3* favorites_ = nullptr;
    // Document ids of systems stored under another id, for this run.
    std::map<boost::uuids::uuid, boost::uuids::uuid> replacements_;
};

// Reads "guid": 19 when absent (id unchanged), else the conversion's result
// with whatever id it produced (null for an unreadable text).
DBRes ReadGuidAttribute(pugi::xml_node element, boost::uuids::uuid& id);
// The text of the element's first child of that name as UTF-16; empty when
// absent or not valid UTF-8.
std::u16string ChildText(pugi::xml_node element, const char* name);

// Navigation over the map-data document. Texts have their blank runs
// condensed to one space and their ends trimmed when the document is loaded.
pugi::xml_node FirstElement(pugi::xml_node node);
pugi::xml_node NextElement(pugi::xml_node node);
// The text of an element whose first child is character data; null otherwise.
const char* GetText(pugi::xml_node element);
// The attribute's value; null when the element has none of that name.
const char* Attr(pugi::xml_node element, const char* name);
// Loads a document as the import reads it (UTF-8, texts condensed); false
// when it is not well-formed.
bool LoadMapDataXml(pugi::xml_document& doc, std::string_view text);
// The element as one line of XML (no layout added), as stored in the
// coordinate-system records.
std::string PrintElement(pugi::xml_node element);

}  // namespace zava
