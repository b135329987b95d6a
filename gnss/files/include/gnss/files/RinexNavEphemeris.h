// A RINEX navigation record as the broadcast ephemeris the orbit models
// take (gnss/models' EphemData), for every program that reads navigation
// files: GPS, Galileo, QZSS, BeiDou and NavIC records as Keplerian
// elements, GLONASS and SBAS records as their state vectors.
// Method: the record's fields in the file's order (RinexNav.h), its epoch
// to GPS ticks as written (the caller takes a system's own time to GPS).
// Limits: a Keplerian record of an accuracy index above 7 (GPS's "no
// accuracy prediction"; Galileo's SISA excepted) and a Galileo F/NAV
// record are not kept; neither is a satellite the numbering has no place
// for. A whole-number field beyond +-2e9 or a date that is none refuses
// the record.
#pragma once

#include "gnss/files/RinexNav.h"
#include "gnss/models/BroadcastOrbit.h"

#include <string>

namespace gnss::files {

struct NavEphemerisResult {
    enum Kind {
        Kept,
        NotKept,        // a satellite or record kind left out (see above); the record was read to its end
        ReaderProblem,  // the reader stopped in the record: reader.Problem() says why
        BadValue        // a field or the date out of range: Text says which
    } What = Kept;
    std::string Text;
};

// The record whose first line Next gave (head), read on to its end into e
// (cleared by the caller). leapSeconds and glonassCorrection are the
// header's (GPS - UTC, s; RINEX 2's GLONASS -TauC), kept with a GLONASS
// record.
NavEphemerisResult ReadNavEphemeris(RinexNavReader& reader, NavRecord& head, int leapSeconds, double glonassCorrection,
                                    gnss::models::EphemData& e);

}  // namespace gnss::files
