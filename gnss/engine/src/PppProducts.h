// What precise point positioning reads besides the observations: RINEX
// clock files (3.00 - 3.04, satellite clocks), ANTEX antenna calibrations
// (satellites and receivers), and any input file read whole, unpacked from
// gzip and restored from compact RINEX, its kind told from its content.
#pragma once

#include "gnss/files/Antex.h"
#include "gnss/files/FileKind.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mzb {

// Satellite clocks (s) by satellite number, in time order, from the AS
// records of RINEX clock files (GPS time).
struct ClockFile {
    std::map<int, std::vector<std::pair<double, double>>> Satellites;  // (GPS s, clock s)
    // A clock at GPS time t, linear between the records around it when
    // they are at most 300 s apart (30 s and 5 min files); false elsewhere.
    bool At(int sat, double t, double& clock) const;
};

// Adds the satellite clock records of a RINEX clock text (2.x or 3.00 -
// 3.04; the 3.04 layout's longer names are taken by their fields) to out;
// false with a message naming the line when it is not one or a record is
// malformed. Other systems' satellites (SBAS, QZSS) and receiver records
// are passed over; time systems other than GPS, Galileo and BeiDou time are
// refused.
bool ParseClock(std::string_view text, ClockFile& out, std::string& error);

// ANTEX calibrations as gnss/files reads them.
using gnss::files::AntennaFrequency;
using gnss::files::Antex;
using gnss::files::AntexEntry;

// Adds an ANTEX text's entries, the satellites those the engine numbers;
// false with a message naming the line when it is not ANTEX 1.4 or a record
// is malformed.
bool ParseAntex(std::string_view text, Antex& out, std::string& error);

// Where a receiver antenna's calibration may come from, in the order they
// are searched: an NGS ANTINFO file given by hand, the ANTEX files among the
// inputs, then the calibrations shipped with the program.
struct CalibrationSource {
    std::string Name;  // the file as the notes name it
    bool Shipped = false;
    bool Ngs = false;  // PcvText holds an NGS ANTINFO file, else Calibrations an ANTEX file's entries
    std::string PcvText;
    Antex Calibrations;
};

// The receiver antenna's calibration: the first source that holds its type
// with its radome, else the first that holds the bare antenna (radome
// NONE); its entry is put first in `antex`, where the engine finds it, and
// the note returned names the entry and its file. Without one (or without a
// type) `calibrated` is false and the note names the antenna and what the
// missing calibration costs, measured over the ANTEX sources' antennas: the
// ionosphere-free phase centre, which PPP takes at the reference point
// instead, lies centimetres above it.
std::string CalibrateReceiver(const std::string& type, const std::vector<CalibrationSource>& sources, Antex& antex,
                              bool& calibrated);

// A file read whole: unpacked from gzip, restored from compact RINEX
// (1.0 and 3.0); false with a message when it cannot be read or unpacked.
// Its kind is then gnss::files::KindOfText's.
bool ReadInputFile(const std::string& path, std::string& out, std::string& error);

}  // namespace mzb
