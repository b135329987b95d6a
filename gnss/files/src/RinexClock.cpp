/*
 * Reads the satellite clocks of a RINEX clock file in one pass and hands each to a callback, its
 * time moved to GPS time. The first line must give the version and a type starting with C; the
 * header's time system then sets the seconds added to the records after it. Reading stops at the
 * first bad line, so the callback may already have had records when the result is false.
 */
#include "gnss/files/RinexClock.h"
#include "gnss/files/TextLines.h"
#include "gnss/files/TimeSystem.h"

namespace gnss::files {

bool ReadRinexClock(std::string_view text, const std::function<void(const ClockRecord&)>& record, std::string& error) {
    Lines in{text};
    std::string_view line;
    bool version = false, header = true;
    double ver = 0;
    double toGps = 0;  // s added to the records' times
    while (in.Next(line)) {
        if (header) {
            const std::string label = HeaderLabel(line);
            if (!version) {
                if (label != "RINEX VERSION / TYPE" || !FortranNumber(Field(line, 0, 9), ver) || ver < 2 || ver >= 4 ||
                    Trim(Field(line, 20, 20)).rfind("C", 0) != 0) {
                    error = AtLine(in.number, "not a RINEX clock file");
                    return false;
                }
                version = true;
            } else if (label == "TIME SYSTEM ID") {
                // columns 4-6; the clocks' epochs to GPS time (a BeiDou analysis centre's in BDT)
                const std::string ts = Trim(Field(line, 0, 60));
                if (!ts.empty() && !SecondsToGpsTime(ts, -1, toGps)) {
                    error = AtLine(in.number, "clocks in " + ts + " time are not taken (GPS, GAL, QZS, IRN, BDT or TAI)");
                    return false;
                }
            } else if (label == "END OF HEADER") {
                header = false;
            }
            continue;
        }
        if (!line.starts_with("AS ")) continue;
        const auto tok = Words(line);
        // AS name yyyy mm dd hh mi ss n clock [sigma]
        ClockRecord r;
        double n = 0;
        // In "AS G01 2020 1 1 0 0 0 2 1.0E-04 1.0E-11" words 2 to 7 are the time, n is 2 and the
        // clock 1.0E-04; the sigma after it is not read.
        if (tok.size() < 10 || !CalendarWords(tok, 2, r.Time) || !FortranNumber(tok[8], n) || n < 1 || n > 6 ||
            !FortranNumber(tok[9], r.Clock) || std::fabs(r.Clock) > 1) {
            error = AtLine(in.number, "bad satellite clock record");
            return false;
        }
        r.Time += toGps;
        r.Satellite = tok[1];
        record(r);
    }
    // The first line either sets version or ends the reading, so only a text without lines comes
    // here with it unset.
    if (!version) {
        error = "not a RINEX clock file (empty)";
        return false;
    }
    if (header) {
        error = "the header has no END OF HEADER";
        return false;
    }
    return true;
}

}  // namespace gnss::files
