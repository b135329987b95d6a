/*
 * Translates between coordinate sources and record types, and from sources to shape processing
 * states, through fixed switches whose default branches take unlisted values.
 */
#include "dbschema/CoordinateSource.h"

namespace dbschema {

ECoordsType CoordinateSource::ConvertCoordinateSourceToType(Enum source) {
    switch (static_cast<int>(source)) {
        case 2:
            return ECoordsType{7};
        case 3:
            return ECoordsType{8};
        case 4:
            return ECoordsType{10};
        case 5:
            return ECoordsType{12};
        case 6:
            return ECoordsType{16};
        default:
            return ECoordsType{4};
    }
}

// Pairs of types share a source, so a type may not survive the round trip: 6 gives source 2, which
// converts back to 7. Sources 1 to 6 do survive it: 5 gives type 12, which gives 5 again.
CoordinateSource::Enum CoordinateSource::ConvertCoordinateTypeToSource(ECoordsType type) {
    switch (static_cast<int>(type)) {
        case 6:
        case 7:
            return Enum{2};
        case 8:
            return Enum{3};
        case 10:
        case 11:
            return Enum{4};
        case 12:
        case 13:
            return Enum{5};
        case 16:
        case 17:
            return Enum{6};
        default:
            return Enum{1};
    }
}

// Sources 1, 4 and 6 fall to Unprocessed with the unlisted values.
ShapeProcessingState::Enum CoordinateSource::ConvertCoordinateSourceToShapeProcessingState(Enum source) {
    switch (static_cast<int>(source)) {
        case 2:
        case 5:
            return ShapeProcessingState::Processing;
        case 3:
            return ShapeProcessingState::Processed;
        default:
            return ShapeProcessingState::Unprocessed;
    }
}

}  // namespace dbschema
