// The parts of RINEX 2.x and 3.x observation and navigation files the
// baseline engine uses: per epoch the GPS, GLONASS, Galileo and BeiDou
// satellites' phases (cycles) and codes (m) on two bands with their
// loss-of-lock flags, the first band's Doppler (Hz), and the broadcast
// ephemerides as the observation model's EphemData. Times are GPS seconds
// since 1980-01-06.
// Input is checked field by field; a malformed line gives an error naming it.
//
// Method: observations are read by the suite's one RINEX observation reader
// (gnss/files RinexObs.h) and mapped here onto the engine's bands; the
// navigation text is read line by line in the columns of RINEX 2.11 and
// 3.05. Compact or packed RINEX is restored before (ReadInputFile).
// Limits: 60 observation types a system, 200 satellites an epoch; RINEX 4
// files are refused; a value that is no number refuses the file; event
// and cycle-slip records (flags 2 to 6) are passed over; an epoch of flag 1
// (a power failure before it) starts every satellite's phases anew.
// Accuracy: as the file (phases 0.001 cycle, codes 1 mm).
#pragma once

#include "gnss/files/RinexNav.h"
#include "gnss/models/BroadcastOrbit.h"
#include "gnss/models/PreciseOrbit.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mzb {

// Bands by system, "1" and "2" below: GPS and GLONASS L1 and L2, Galileo
// E1 and E5a, BeiDou B1I and B2I. A second signal of band 2 is kept beside
// it (L2b, P2b): Galileo's E5b, which a vector takes as band 2 where both
// receivers hold E5b but not both E5a (receivers of E1 and E5b, as most
// low-cost ones of two bands), and BeiDou's B3I, taken where both hold it
// (every BeiDou satellite sends B3I, the BeiDou-2 ones alone B2I).
struct SatObs {
    int Prn = 0;                    // the observation model's satellite number (GPS: the PRN)
    double L1 = 0, L2 = 0;          // cycles, 0 when missing
    double C1 = 0, P1 = 0, P2 = 0;  // metres, 0 when missing
    double D1 = 0;                  // Doppler on band 1, Hz (positive approaching), 0 when missing
    int Lli1 = 0, Lli2 = 0;
    int Track1 = 0;  // which of the file's band-1 trackings L1 came from (a change is a new arc)
    int Track2 = 0;  // the same of L2
    int Lli2b = 0, Track2b = 0;
    double L2b = 0, P2b = 0;                // Galileo E5b, BeiDou B3I: cycles, metres, 0 when missing
    float S1 = 0, S2 = 0, S2b = 0;          // signal strengths of the phases' trackings, dB-Hz, 0 when missing
    std::int8_t TrackP2 = 0, TrackP2b = 0;  // which of the file's band-2 code trackings P2 and P2b came from
};

struct ObsEpoch {
    double Time = 0;  // GPS seconds
    std::vector<SatObs> Sats;
};

struct ObsFile {
    std::string Marker;
    double ApproxX = 0, ApproxY = 0, ApproxZ = 0;
    double AntennaH = 0, AntennaE = 0, AntennaN = 0;
    std::string AntennaType;   // ANT # / TYPE, columns 21-40 with its radome, blanks at the end trimmed
    std::string ReceiverType;  // REC # / TYPE / VERS, columns 21-40, trimmed
    double Interval = 0;
    // By system letter (G R E C): the RINEX 3 codes read as C1, P1 and P2
    // ("" none), so that code biases of those signals can be applied.
    std::map<char, std::array<std::string, 3>> Codes;
    std::vector<ObsEpoch> Epochs;  // in time order
    int RepeatedEpochs = 0;        // epochs at the time of another, left out (the first kept)
};

// Ephemerides as the observation model takes them: Svprn the satellite
// number, SatCode the system; Keplerian times of week in the system's own
// time (BeiDou: BDT and its week), GLONASS ones in GPS time less LeapSec.
struct NavFile {
    std::vector<gnss::models::EphemData> Ephemerides;  // GPS, GLONASS, Galileo, BeiDou
    int Skipped = 0;                                   // records left out for a damaged or out-of-range value
    // Precise orbits by satellite number, in time order (GPS seconds);
    // where a satellite has them they take the place of its broadcast orbit.
    std::map<int, std::vector<gnss::models::PreciseNode>> Precise;
    // The coordinate system each SP3 file names in its first line (IGS20,
    // IGb14, ITRF2014, ...), in the order read.
    std::vector<std::string> PreciseFrames;
    // The broadcast ionosphere of the files' headers (the first file's set
    // of each system; the code position's, CodePosition in Baseline.h).
    gnss::files::NavIonosphere Iono;
};

// One satellite's observations from RINEX 3 observation types ("L1C",
// "C1W", "D1C", ...) with their values (phases in cycles, codes in metres,
// Doppler in Hz) and loss-of-lock digits, the bands picked as ParseObs
// picks them from a file's columns; system the RINEX letter (G R E C).
SatObs SatObsFromTypes(char system, int sat, const std::vector<std::string>& types, const std::vector<double>& values,
                       const std::vector<int>& lli);

// The RINEX letter of a satellite number of the systems the engine uses
// (G R E C); 0 for another.
char SystemLetterOf(int sat);

// GPS seconds of a calendar date and time in GPS time.
double GpsSecondsOf(int year, int month, int day, int hour, int minute, double second);

// False with a message naming the line when the text is not RINEX 2.x or
// 3.x of the right kind; other systems' satellites (SBAS, QZSS, NavIC) are
// passed over.
bool ParseObs(std::string_view text, ObsFile& out, std::string& error);
bool ParseNav(std::string_view text, NavFile& out, std::string& error);
// Navigation records and SP3 precise orbits through gnss/files' readers
// (RinexNav.h, Sp3.h), in the engine's satellite numbers.
// SP3-b, -c or -d position and clock records (velocities are passed over)
// of GPS, GLONASS, Galileo and BeiDou satellites, added to out.Precise (the
// days of several files joined); a record without a position is left out. Times in GPS, Galileo, QZSS, BeiDou
// or TAI time are taken to GPS time; UTC and GLONASS time are refused.
bool ParseSp3(std::string_view text, NavFile& out, std::string& error);

}  // namespace mzb
