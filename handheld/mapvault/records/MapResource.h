// A file attached to a shape (picture, raw data, media, report, screenshot):
// its path, where it is stored, where it came from, and its owner.
#pragma once

#include "records/MapObjectBase.h"
#include "records/ObjectTypes.h"

namespace q7kdatabase {

class MAPVAULT_API MapResource : public MapObjectBase {
public:
    // Within the constructor the call reaches this class's own Reset, so a new resource starts as
    // type 7 with no path and no owner.
    MapResource() { Reset(); }
    // Only the resource types (7, 8, 9, 10, 11, 31); anything else makes the type 7 and answers 13.
    DBRes SetObjectType(dbschema::EMapObjectType type) override {
        // The list check stands in for the base's range of 1 to 32, so the type is then stored
        // directly.
        if (FieldMapDBTables::IsResourceType(type)) {
            StoreObjectType(type);
            return dbres::Ok;
        }
        // The earlier type is not kept: a resource of type 9 that is given 4 becomes 7, and the
        // caller learns of it only from the result.
        StoreObjectType(7);
        return dbres::InvalidArgument;
    }
    void Reset() override {
        // Not MapObjectBase::Reset, which would also set the type to none.
        BaseReset();
        // The qualified name skips virtual dispatch, so an override in a further derived class is
        // not run.
        MapResource::SetObjectType(static_cast<dbschema::EMapObjectType>(7));
        Store = {};
        DataSource = {};
        Path.clear();
        ShapeID = boost::uuids::uuid();
    }

    const std::u16string& GetPath() const { return Path; }
    // A null pointer clears the path, here and in the string pointer overload.
    void SetPath(const char16_t* p) { Path = p ? p : u""; }
    void SetPath(const std::u16string& p) { Path = p; }
    void SetPath(const std::u16string* p) { Path = p ? *p : u""; }
    dbschema::EResourceStorePlace GetStore() const { return Store; }
    void SetStore(dbschema::EResourceStorePlace s) { Store = s; }
    // Keeps 0 to 5; other numbers, negative ones included, become 0.
    void SetStore(int s) { Store = static_cast<dbschema::EResourceStorePlace>(static_cast<unsigned>(s) <= 5 ? s : 0); }
    dbschema::EResourceDataSource GetDataSource() const { return DataSource; }
    void SetDataSource(dbschema::EResourceDataSource s) { DataSource = s; }
    // Keeps 0 to 68; other numbers become 0.
    void SetDataSource(int s) { DataSource = static_cast<dbschema::EResourceDataSource>(static_cast<unsigned>(s) <= 68 ? s : 0); }
    const boost::uuids::uuid& GetShapeID() const { return ShapeID; }
    void SetShapeID(const boost::uuids::uuid& id) { ShapeID = id; }
    // A null pointer clears the owner.
    void SetShapeID(const boost::uuids::uuid* id) { ShapeID = id ? *id : boost::uuids::uuid(); }

private:
    std::u16string Path;
    dbschema::EResourceStorePlace Store{};
    dbschema::EResourceDataSource DataSource{};
    boost::uuids::uuid ShapeID{};
};

}  // namespace q7kdatabase
