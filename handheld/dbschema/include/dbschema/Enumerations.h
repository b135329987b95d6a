// The enumerations of the maps databases' records that the maps engine and
// the handheld link share; only the numbers are fixed here (their ranges
// and the few values that the libraries name).
#pragma once

#include <cstdint>
#include <string>

namespace dbschema {

enum EMapObjectType : int32_t { MapObjectNone = 0, MapObjectTypeCount = 33 };  // 0 to 32
enum ECoordsType : int32_t {};                                                 // 0 to 17
enum ECoordsDataType : int32_t {};                                             // 0 to 6
enum ECoordsErrorType : int32_t {};                                            // 0 to 1
enum EAntennaHeightMeasMode : int32_t {};                                      // 0 to 2
enum EAntennaConnection : int32_t {};                                          // 0 to 2
enum EResourceStorePlace : int32_t {};                                         // 0 to 5
enum EResourceDataSource : int32_t {};                                         // 0 to 68
enum ECoordSysType : int32_t {
    CoordSysUnknown = 0,
    CoordSysGeodetic = 1,
    CoordSysEarthCentred = 2,
    CoordSysGrid = 3,
    CoordSysLocal = 4
};
enum EDataRelation : int32_t { RelationEqual = 2, RelationNotEqual = 3, RelationLike = 16 };
enum ESortField : int32_t { SortNone = 0, SortName = 1, SortCTime = 2, SortOType = 3 };
enum ESortDirection : int32_t { SortAscending = 1, SortDescending = -1 };

// One resource file to register with a map.
struct ResourceParameters {
    std::u16string path;
    EMapObjectType objectType = MapObjectNone;
    EResourceStorePlace storePlace{};
    int32_t dataSource = 0;
    double time = 0.0;  // days; used only when above 0
};

}  // namespace dbschema
