/*
 * Gives the seconds that turn a time in a named system into GPS time by addition.
 */
#include "gnss/files/TimeSystem.h"

namespace gnss::files {

bool TrailsByLeapSeconds(std::string_view system) { return system == "UTC" || system == "GLO"; }

// On false, seconds keeps its old value: an unknown name, or UTC or GLO with a negative
// leapSeconds.
bool SecondsToGpsTime(std::string_view system, int leapSeconds, double& seconds) {
    if (system == "GPS" || system == "GAL" || system == "QZS" || system == "IRN")
        seconds = 0;
    else if (system == "BDT")
        seconds = 14;
    else if (system == "TAI")
        seconds = -19;
    else if (TrailsByLeapSeconds(system) && leapSeconds >= 0)
        seconds = leapSeconds;
    else
        return false;
    return true;
}

}  // namespace gnss::files
