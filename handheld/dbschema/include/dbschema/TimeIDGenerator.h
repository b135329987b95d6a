// Readable text ids made from the local time, such as names of new map
// objects: "YYYY-MM-DD hh.mm.ss", with ".fff" milliseconds only when the
// second repeats and " nnn" a counter only when the millisecond repeats.
// Unique within the process while the clock does not go back.
#pragma once

#include "dbschema/DbschemaExport.h"

#include <cstdint>
#include <functional>
#include <string>

namespace dbschema {

// The Windows SYSTEMTIME record: eight 16-bit values.
struct SYSTEMTIME {
    uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};

class DBSCHEMA_API TimeIDGenerator {
public:
    using Clock = std::function<SYSTEMTIME()>;

    // The local time of this machine, to the millisecond.
    static SYSTEMTIME LocalTime();

    explicit TimeIDGenerator(Clock clock = &TimeIDGenerator::LocalTime);
    TimeIDGenerator(const TimeIDGenerator&) = default;
    TimeIDGenerator& operator=(const TimeIDGenerator&) = default;
    ~TimeIDGenerator() = default;

    // Tests and replays supply their own clock.
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    void Reset();

    // Writes the id and its terminating zero into buffer; false, with nothing
    // changed, when buffer is null or capacity (counting the zero) is too small.
    // datePart, when given, receives the first 11 characters ("YYYY-MM-DD ").
    bool GenerateID(char16_t* buffer, unsigned capacity, std::u16string* datePart = nullptr);
    // The same into a string; never short of room.
    bool GenerateID(std::u16string& id, unsigned unused = 0, std::u16string* datePart = nullptr);

private:
    SYSTEMTIME last_{};
    SYSTEMTIME current_{};
    uint16_t counter_ = 0;
    Clock clock_;
};

// The one generator of the process, made on first use.
DBSCHEMA_API TimeIDGenerator& GetTimeIDGenerator();

}  // namespace dbschema
