// The base record of every object the maps databases store (id, name,
// creation time, object type) and the engine's time scale: days, the
// modified Julian day of the UTC date plus the fraction of the day.
#pragma once

#include "base/DBRes.h"
#include "base/MapvaultExport.h"

#include <dbschema/Enumerations.h>

#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <utility>

namespace q7kdatabase {

// A 16-byte id laid out as boost's uuid; all zero bytes is the null id.
struct MAPVAULT_API MapObjectID : boost::uuids::uuid {
    MapObjectID() : boost::uuids::uuid() {}
    MapObjectID(const boost::uuids::uuid& u) : boost::uuids::uuid(u) {}
    MapObjectID& operator=(const boost::uuids::uuid& u) {
        boost::uuids::uuid::operator=(u);
        return *this;
    }
    void Reset() { *this = boost::uuids::uuid(); }
    void GenerateID();
    bool IsSet() const { return !is_nil(); }
};

// One millisecond in database days.
MAPVAULT_API extern const double MapObjectTime_MS;

// The clock behind GetCurrentDBTime and the current decimal year; tests
// install a fixed one, an empty function restores the system clock.
using DBClock = std::function<std::chrono::system_clock::time_point()>;
MAPVAULT_API void SetDBClock(DBClock clock);
MAPVAULT_API std::chrono::system_clock::time_point DBClockNow();

// Now in database days.
MAPVAULT_API double GetCurrentDBTime();
// Database days of a UTC instant.
MAPVAULT_API double DBTimeOf(std::chrono::system_clock::time_point t);
// Now as a decimal year, by the same clock.
MAPVAULT_API double CurrentDecimalYear();

class MAPVAULT_API MapObjectBase {
public:
    MapObjectBase() = default;
    MapObjectBase(const MapObjectBase&) = default;
    MapObjectBase& operator=(const MapObjectBase&) = default;
    // Declared so that shapes and their coordinates move (in vectors, in a
    // sort) instead of being copied whole.
    MapObjectBase(MapObjectBase&&) noexcept = default;
    MapObjectBase& operator=(MapObjectBase&&) noexcept = default;
    virtual ~MapObjectBase() = default;

    virtual void SetID(const boost::uuids::uuid& id) { ID = id; }
    virtual void GenerateID() { ID.GenerateID(); }
    // Accepts 1 to 32; anything else stores 0 and answers 13.
    virtual DBRes SetObjectType(dbschema::EMapObjectType type);
    // A time-based name from the process-wide generator.
    virtual DBRes GenerateName();
    virtual void Reset();

    const MapObjectID& GetID() const { return ID; }
    dbschema::EMapObjectType GetObjectType() const { return ObjectType; }
    DBRes SetObjectTypeInt(int type) { return SetObjectType(static_cast<dbschema::EMapObjectType>(type)); }
    const char16_t* GetName() const { return Name.c_str(); }
    const std::u16string& GetNameString() const { return Name; }
    DBRes SetName(const char16_t* name) {
        Name = name ? name : u"";
        return dbres::Ok;
    }
    DBRes SetName(const std::u16string& name) {
        Name = name;
        return dbres::Ok;
    }
    DBRes SetName(std::u16string&& name) {
        Name = std::move(name);
        return dbres::Ok;
    }
    DBRes SetName(const char* utf8);
    DBRes SetName(const std::string& utf8) { return SetName(utf8.c_str()); }
    double GetTime() const { return Time; }
    void SetTime(double t) { Time = t; }
    void SetCurTime() { Time = GetCurrentDBTime(); }
    void BaseReset();
    DBRes Init();

protected:
    // The base class's own type rule, for constructors of derived classes.
    DBRes BaseSetObjectType(dbschema::EMapObjectType type);
    void StoreObjectType(int type) { ObjectType = static_cast<dbschema::EMapObjectType>(type); }

    MapObjectID ID;
    double Time = 0.0;
    dbschema::EMapObjectType ObjectType = dbschema::MapObjectNone;
    std::u16string Name;
};

}  // namespace q7kdatabase
