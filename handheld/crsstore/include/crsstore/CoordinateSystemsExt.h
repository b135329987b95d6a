// Read-only row class over CoordinateSystems joined with the bounds of its
// area of use in GeographicAreas: the 15 columns of a coordinate system and
// its area in radians, normalised on every read (a missing area is the world).
#pragma once

#include "crsstore/GeoRect.h"
#include "crsstore/RowClass.h"

namespace crsstore {

class CRSSTORE_API CoordinateSystemsExt {
public:
    explicit CoordinateSystemsExt(Database* db = nullptr);
    CoordinateSystemsExt(Database* db, const std::u16string& sql);
    CoordinateSystemsExt(Database* db, Query* cursor, int offset);
    CoordinateSystemsExt(Database& db, const std::u16string& coordinateSystemID, const std::u16string& coordinateSystemZN);
    CoordinateSystemsExt(const CoordinateSystemsExt&) = default;
    CoordinateSystemsExt& operator=(const CoordinateSystemsExt&) = default;
    ~CoordinateSystemsExt() = default;

    Database& GetDatabase() const;
    std::u16string xml() const;
    std::u16string xml(const std::u16string& name, const std::u16string& value) const;
    unsigned int num_cols() const { return 19; }
    static std::u16string select_string;

    std::u16string CoordinateSystemID;
    std::u16string CoordinateSystemZN;
    std::u16string BaseSystemID;
    std::u16string BaseSystemZN;
    std::u16string CoordinateSystemType;
    std::u16string CoordinateAxesName;
    std::u16string ProjectionID;
    std::u16string EllipsoidID;
    std::u16string PrimeMeridianID;
    std::u16string GroupID;
    std::u16string AreaID;
    int8_t Editable = 0;
    std::u16string InformationSource;
    std::u16string RevisionDate;
    std::u16string Remarks;
    GeoRect bounds;

private:
    void select(const std::u16string& sql);
    void spawn(const std::u16string& sql);
    void spawn(const BoundSql& sql);
    void spawn(Query* cursor, int offset);
    void read(Query& q, int offset);
    void clear();

    Database* bound_db = nullptr;
};

}  // namespace crsstore
