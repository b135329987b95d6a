// What a map database reports to its owner: every change of a mirrored
// object right after it is made, and the map's own record and coordinate
// systems that the owner keeps in step. A map without a handler reports nothing.
#pragma once

#include "base/DBRes.h"
#include "base/FullMapInfo.h"
#include "records/VaultCoordSys.h"
#include "records/MapObjectBase.h"

#include <dbschema/Enumerations.h>

#include <boost/uuid/uuid.hpp>

#include <vector>

namespace q7kdatabase {

class MAPVAULT_API IMapsEventsHandler {
public:
    virtual ~IMapsEventsHandler() = default;
    virtual void ObjectAdded(const MapObjectBase* object, const boost::uuids::uuid& mapId) = 0;
    virtual void ObjectDeleted(const boost::uuids::uuid& objectId, const boost::uuids::uuid& mapId) = 0;
    virtual void ObjectsDeleted(dbschema::EMapObjectType type, const boost::uuids::uuid* mapId) = 0;
    virtual void ObjectsDeleted(const boost::uuids::uuid* ids, int count, const boost::uuids::uuid& mapId) = 0;
    virtual void ObjectUpdated(const MapObjectBase* object, const boost::uuids::uuid& mapId) = 0;
    virtual DBRes DeleteObject(const MapObjectBase* object, const boost::uuids::uuid& mapId) = 0;
    virtual DBRes DeleteResource(dbschema::EResourceStorePlace place, const char16_t* path) = 0;
    virtual DBRes GetCoordSystem(CoordSys& record, const boost::uuids::uuid& id) = 0;
    virtual DBRes GetCoordSystemList(std::vector<MapObjectBase>& list, const char16_t* sys, const char16_t* zone,
                                     const char16_t* vsys, const char16_t* vzone, const char16_t* transform) = 0;
    virtual DBRes AddCoordSystem(CoordSys& record) = 0;
    virtual DBRes UpdateCoordSystem(CoordSys& record) = 0;
    virtual DBRes UpdateMapData(FullMapInfo& map) = 0;
};

}  // namespace q7kdatabase
