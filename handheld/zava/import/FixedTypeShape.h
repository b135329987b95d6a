// Shapes whose object type is fixed when they are made: the engine's shape
// readers pass a row's type to SetObjectType, which these refuse, so a
// point read into FixedTypeShapeT<1> stays a point.
#pragma once

#include "records/Shape.h"

namespace q7kdatabase {

class FixedTypeShape : public Shape {
public:
    explicit FixedTypeShape(dbschema::EMapObjectType type) {
        Shape::Reset();
        (void)SimpleShape::SetObjectType(type);
    }
    // Refuses every change: 39, the type and its flags stay.
    DBRes SetObjectType(dbschema::EMapObjectType) override { return 39; }
};

template <int Type>
class FixedTypeShapeT : public FixedTypeShape {
public:
    FixedTypeShapeT() : FixedTypeShape(static_cast<dbschema::EMapObjectType>(Type)) {}
};

}  // namespace q7kdatabase
