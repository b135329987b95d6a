// Angles as text by a small directive language: %D %M %S whole degrees,
// minutes, seconds; %d %m %s their decimal forms; %C %c signed degrees; %H the
// hemisphere letter; %% a percent sign. Flags, width and precision sit between
// the % and the letter as in printf. The value is rounded to the finest unit
// the pattern shows before it is split, so seconds never read 60.
#pragma once

#include <string>

namespace cogo_impl {

class AngleFormatter {
public:
    enum Kind { kLongitude = 1, kLatitude = 2, kInvalid = 3 };

    AngleFormatter(Kind kind, double degrees) : kind_(kind), value_(degrees) {}
    // The text of the angle by the pattern (empty: "%H%D %m"); empty for an
    // angle outside -180 to 180.
    std::string Format(const std::string& pattern);

private:
    Kind kind_;
    double value_;
};

}  // namespace cogo_impl
