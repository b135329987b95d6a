// Satellite clocks from RINEX clock files (2.x and 3.00 - 3.04), record by
// record in file order.
//
// Method: the header checked for its version, type and time system, then
// each AS record read by its words (3.04's nine-column names hold no
// blanks for satellites), so that both layouts read alike.
// Limits: GPS, Galileo and BeiDou time (others refused); clocks beyond 1 s
// and more than six values a record refused; receiver (AR) and other
// records passed over.
// Accuracy: as the file (1e-18 s in 3.04, 1e-12 s commonly).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace gnss::files {

struct ClockRecord {
    std::string Satellite;  // the record's name: "G05", "E11"
    double Time = 0;        // GPS seconds since 1980-01-06, in the file's time scale
    double Clock = 0;       // s
};

// Hands each satellite clock record of a RINEX clock text on to `record`;
// false with a message naming the line when the text is not a RINEX clock
// file or a record is malformed.
bool ReadRinexClock(std::string_view text, const std::function<void(const ClockRecord&)>& record, std::string& error);

}  // namespace gnss::files
