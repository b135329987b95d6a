// Satellite and receiver code biases from the two layouts analysis centres
// publish them in:
// - Bias-SINEX 1.00 (".BIA", "%=BIA" first line): the BIAS/SOLUTION block's
//   rows, fixed columns: BIAS type (OSB observable-specific, DSB
//   differential), SVN, PRN (a satellite "G01", or for a receiver row a
//   system letter or a satellite), STATION (receiver rows), OBS1, OBS2
//   (DSB), BIAS_START, BIAS_END (YYYY:DDD:SSSSS, GPS time; an end of
//   0000:000:00000 is open), UNIT and the value. A corrected code
//   is the observed one minus its OSB; a DSB is OSB(OBS1) - OSB(OBS2).
//   Entries with windows hold within them; entries with a start alone are
//   time stamps, interpolated linearly between them.
// - CODE's monthly DCB files ("DIFFERENTIAL (P1-C1) CODE BIASES", also
//   P1-P2 and P2-C2; the ones Debian's rtklib ships): a PRN or a system
//   letter and a station name, the value and its rms in ns. They become
//   DSBs: P1-C1 is C1W-C1C (GLONASS C1P-C1C), P1-P2 C1W-C2W (C1P-C2P),
//   P2-C2 C2W-C2L (L2C; C2S and C2X the same signal). A DCB file is one
//   month's mean and is given no time window: the caller says which month
//   was applied.
//
// Limits: code rows only (phase biases, unit "cyc", and LC-specific ISB/LCB
// rows are passed over and counted); units ns or cyc; values within 1e6 ns;
// at most 1,000,000 rows. A malformed row fails naming its line.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

struct CodeBiasEntry {
    std::string Station;     // receiver rows: the marker (4 or 9 letters); empty for a satellite
    std::string Prn;         // "G01", or on a receiver row a system letter "G" for all its satellites
    std::string Obs1, Obs2;  // RINEX 3 codes; Obs2 empty for an OSB
    // GPS seconds. Start and End 0: always; End 0 alone: Start is a time
    // stamp; End 1e300: open.
    double Start = 0, End = 0;
    double Metres = 0;
};

struct CodeBiases {
    std::vector<CodeBiasEntry> Osb, Dsb;
    std::vector<std::string> Sources;  // one line a file: its kind and, for DCB files, the month
    int Skipped = 0;                   // phase and LC rows passed over

    // The observable-specific bias of `code` for satellite `prn` (station
    // empty) or for a receiver's code of satellite `prn` (its own row, else
    // its system's), at GPS time t; false where the files have none.
    bool OsbAt(const std::string& station, const std::string& prn, const std::string& code, double t, double& metres) const;
    // OSB(obs1) - OSB(obs2) of a DSB or DCB row, either way round.
    bool DsbAt(const std::string& station, const std::string& prn, const std::string& obs1, const std::string& obs2, double t,
               double& metres) const;
    // Builds the lookup after rows were added by hand (the readers do it).
    void Index();

private:
    std::map<std::string, std::vector<size_t>> osbIndex_, dsbIndex_;
};

bool LooksLikeBiasSinex(std::string_view text);
bool LooksLikeDcb(std::string_view text);

// Add the file's rows to out, ready to look up; false with the line and
// the reason when it is malformed.
bool ParseBiasSinex(std::string_view text, CodeBiases& out, std::string& error);
bool ParseDcb(std::string_view text, CodeBiases& out, std::string& error);

}  // namespace gnss::files
