// Reader of the project exchange document the desktop program sends to a
// field job: points, parcels, polylines and polygons, and coordinate systems
// with their TRANSFORM_LIST texts. The document is parsed by the KML codec
// and its tags and texts are handed, in document order, to the field
// software's tag state machine (start tags as written, texts decoded).
// Coordinates are degrees (longitude, latitude) and metres, as in KML.
#pragma once

#include "kml/Document.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fieldlink {

struct TKMLPoint {
    int32_t id = 0;
    int32_t type = 0;
    std::u16string name;
    std::u16string geodeticType;
    double lat = 0;
    double lon = 0;
    double height = 0;
};

struct TKMLObject {
    int32_t id = 0;
    int32_t kind = 0;  // 5 polyline, 6 polygon
    std::u16string name;
    std::u16string geodeticType;
    std::vector<int32_t> pointIndexes;
};

struct TKMLCoordSys {
    std::u16string name;
    std::u16string sourceId, sourceZone, sourceVerticalId, sourceVerticalZone;
    std::u16string targetId, targetZone, targetVerticalId, targetVerticalZone;
    std::u16string transformList;
};

class CKMLReader {
public:
    CKMLReader(std::vector<TKMLPoint>& points, std::vector<TKMLObject>& objects, std::vector<TKMLCoordSys>& systems)
        : points_(points), objects_(objects), systems_(systems) {}

    // False only when the file cannot be opened; a document that is not
    // well-formed adds nothing.
    bool ReadFile(const std::u16string& path);
    void ReadBytes(std::string_view bytes);

private:
    // The tag kinds of the state machine: start (or empty-element) tag with
    // its text between the angle brackets, end tag with its name, a CDATA
    // section as "DATA[" content "]".
    enum TagKind { TagOpen = 0, TagClose = 1, TagSpecial = 2 };
    void OnTag(int kind, const std::u16string& tag);
    void OnText(const std::u16string& text);

    enum Target { None, PointName, ParcelName, LineName, PointCoords, LineCoords, PointType, ParcelType, LineType, SystemName };

    void AppendPoint(TKMLPoint point, TKMLObject* owner);
    void ExtractAttributes();
    void ReadVertices(const std::u16string& text);

    std::vector<TKMLPoint>& points_;
    std::vector<TKMLObject>& objects_;
    std::vector<TKMLCoordSys>& systems_;
    TKMLPoint point_;
    bool pointPlaced_ = false;
    TKMLObject parcel_;
    TKMLObject line_;
    TKMLCoordSys system_;
    Target target_ = None;
    bool inSystem_ = false, inDatum_ = false, inParcel_ = false, inPoint_ = false, inLine_ = false, inParams_ = false;
};

// "lon,lat,height": three numbers separated by commas, white space before each
// allowed; anything after the third is ignored.
bool ParseCoordinateTriple(std::u16string_view text, double& lon, double& lat, double& height);

}  // namespace fieldlink
