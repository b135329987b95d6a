// Where a coordinate record came from, with its mappings to the maps
// engine's coordinate record type and to the processing state of a shape.
#pragma once

#include "dbschema/Enumerations.h"
#include "dbschema/DbschemaExport.h"

namespace dbschema {

struct DBSCHEMA_API ShapeProcessingState {
    enum Enum : int32_t { Unprocessed = 0, Processing = 1, Processed = 2 };
};

struct DBSCHEMA_API CoordinateSource {
    enum Enum : int32_t {};  // 1 to 6 used

    static ECoordsType ConvertCoordinateSourceToType(Enum source);
    static Enum ConvertCoordinateTypeToSource(ECoordsType type);
    static ShapeProcessingState::Enum ConvertCoordinateSourceToShapeProcessingState(Enum source);
};

}  // namespace dbschema
