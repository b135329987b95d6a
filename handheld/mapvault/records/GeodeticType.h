// A geodetic (point) type of a map: a named kind of point that gives its
// shapes a style (one row of GeodeticTypes).
#pragma once

#include "records/MapObjectBase.h"

namespace q7kdatabase {

class MAPVAULT_API GeodeticType : public MapObjectBase {
public:
    GeodeticType() { BaseSetObjectType(static_cast<dbschema::EMapObjectType>(13)); }
    // Geodetic types carry fixed names: not applicable.
    DBRes GenerateName() override { return dbres::NotApplicable; }
    const boost::uuids::uuid& GetStyleID() const { return StyleID; }
    void SetStyleID(const boost::uuids::uuid& id) { StyleID = id; }
    void SetStyleID(const boost::uuids::uuid* id) { StyleID = id ? *id : boost::uuids::uuid(); }

private:
    boost::uuids::uuid StyleID{};
};

}  // namespace q7kdatabase
