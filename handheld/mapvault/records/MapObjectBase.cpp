/*
 * Holds the id, name, type and time handling that the map records share, and the replaceable clock
 * behind it. The current time goes from DBClockNow through DBTimeOf to a day count, so an
 * installed clock governs new record times and the decimal year alike. That clock sits in one
 * process-wide slot, read and written under one mutex.
 */
#include "records/MapObjectBase.h"

#include "base/BoundedText.h"

#include <dbschema/TimeIDGenerator.h>
#include <utils/DbTime.h>
#include <utils/ValueConversion.h>

#include <mutex>

namespace q7kdatabase {

const double MapObjectTime_MS = 1.0 / 86400000.0;

namespace {

// A function-local static is built at first use, so the lock also works for callers that run
// during static initialisation.
std::mutex& ClockLock() {
    static std::mutex m;
    return m;
}

DBClock& ClockSlot() {
    static DBClock clock;
    return clock;
}

}  // namespace

void MapObjectID::GenerateID() { *this = Util::RandomUuid(); }

void SetDBClock(DBClock clock) {
    std::lock_guard lock(ClockLock());
    ClockSlot() = std::move(clock);
}

std::chrono::system_clock::time_point DBClockNow() {
    {
        std::lock_guard lock(ClockLock());
        // The installed clock runs with the lock held, so it must not call SetDBClock or
        // DBClockNow itself.
        if (ClockSlot()) return ClockSlot()();
    }
    return std::chrono::system_clock::now();
}

double DBTimeOf(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // Days since 1970-01-01 plus the modified Julian day of that date.
    constexpr int64_t kMjdOfUnixEpoch = 40587;
    // floor goes to the earlier day, so the milliseconds stay at 0 or above for instants before
    // 1970 too.
    const auto day = floor<days>(t);
    const int64_t ms = duration_cast<milliseconds>(t - day).count();
    const int64_t mjd = day.time_since_epoch().count() + kMjdOfUnixEpoch;
    // 1970-01-02 06:00 UTC gives 40588 + 21600000 / 86400000 = 40588.25.
    return static_cast<double>(mjd) + static_cast<double>(ms) / 86400000.0;
}

double GetCurrentDBTime() { return DBTimeOf(DBClockNow()); }

double CurrentDecimalYear() { return Gnss::DecimalYear(DBClockNow()); }

DBRes MapObjectBase::BaseSetObjectType(dbschema::EMapObjectType type) {
    if (type >= 1 && type <= 32) {
        ObjectType = type;
        return dbres::Ok;
    }
    // A refused type is not ignored: the old one is lost.
    ObjectType = dbschema::MapObjectNone;
    return dbres::InvalidArgument;
}

DBRes MapObjectBase::SetObjectType(dbschema::EMapObjectType type) { return BaseSetObjectType(type); }

DBRes MapObjectBase::GenerateName() {
    return dbschema::GetTimeIDGenerator().GenerateID(Name, 128, nullptr) ? dbres::Ok : dbres::Failure;
}

void MapObjectBase::Reset() {
    // BaseReset leaves the type alone, so derived classes can call it and set their own.
    BaseReset();
    ObjectType = dbschema::MapObjectNone;
}

void MapObjectBase::BaseReset() {
    ID.Reset();
    Name.clear();
    Time = 0.0;
}

DBRes MapObjectBase::SetName(const char* utf8) {
    DBRes r = DBStrCpy(Name, utf8, CP_UTF8);
    // A failed conversion leaves an empty name, not part of one.
    if (r != dbres::Ok) Name.clear();
    return r;
}

DBRes MapObjectBase::Init() {
    ID = Util::RandomUuid();
    // Virtual, so a derived rule applies: a GeodeticType keeps the name it has.
    GenerateName();
    Time = GetCurrentDBTime();
    return dbres::Ok;
}

}  // namespace q7kdatabase
