// ANTEX 1.4 antenna calibrations (Rothacher and Schmid 2010): receiver
// antennas by type and radome (and individually calibrated ones by serial
// number), satellites by code and validity, each frequency of every system
// with its mean phase-centre offset, its zenith- (nadir-) dependent
// variation and, where the file has one, its grid by azimuth.
//
// Method: one pass over the text by its labels (columns 61-80). Two sets
// of checks on the one pass: the engine's (ParseAntex: numbers in
// Fortran's forms, the zenith range at its line) and the program's antenna
// catalogue's (ReadAntexCatalogue: plain decimals, lines of at most 4096
// bytes, complete tables of the frequencies it keeps, every antenna ended).
// Limits: zenith steps above 0 and below 180 degrees (the catalogue: 0.1
// degree and more, azimuth steps 0.1 to 360 degrees).
// Accuracy: as the file (0.01 mm); variations linear between its steps.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

// One antenna's calibration for one frequency: the mean phase centre from
// the reference point (receivers: north, east, up; satellites: x, y, z of
// the body frame; m) and its variation by zenith (nadir) angle from 0 in
// `Step` degree steps (m).
struct AntennaFrequency {
    double Offset[3] = {};
    double Step = 5;
    std::vector<double> Variation;
    double VariationAt(double angleDeg) const;
    // The file's grid as it gives it (degrees; m): ZEN1, ZEN2, DZEN and
    // DAZI in force at START OF FREQUENCY (DAZI 0: no azimuth rows), the
    // NOAZI row from ZEN1 to ZEN2 and the rows by azimuth from 0 by DAZI.
    double Zen1 = 0, Zen2 = 0, DZen = 0, DAzi = 0;
    std::vector<double> Noazi;
    std::vector<std::vector<double>> ByAzimuth;
    bool Checked = false;  // ReadAntexCatalogue checked its tables in full
};

// An ANTEX entry: a receiver antenna (type with radome) or one satellite's
// (by its code "G05" and validity).
struct AntexEntry {
    std::string Type;                      // columns 1-20, blanks at the end trimmed
    std::string Serial;                    // satellites: "G05"
    std::string SerialNumber;              // columns 21-40 trimmed: a satellite's code, an antenna's serial; blank for a type
    std::string Method;                    // METH / BY / # / DATE, columns 1-60 trimmed
    std::string Sinex;                     // SINEX CODE, columns 1-10 trimmed
    double ValidFrom = 0, ValidUntil = 0;  // GPS s, 0: open
    std::map<std::string, AntennaFrequency> Frequencies;  // "G01", "G02", "E01", ...
};

struct Antex {
    std::vector<AntexEntry> Entries;
    // The satellite's entry valid at GPS time t, or none.
    const AntexEntry* Satellite(const std::string& code, double t) const;
    // The receiver antenna type's entry by its type and radome (a radome
    // missing from the file: the same antenna with NONE, told by
    // `radomeless`); individually calibrated antennas are not types.
    const AntexEntry* Receiver(const std::string& typeAndRadome, bool* radomeless = nullptr) const;
};

// The receiver antenna's calibration from an NGS ANTINFO (.pcv) text
// (NgsAntinfo.h), for `type` (antenna and radome, columns 1-20; without an
// entry of the radome, the antenna's with NONE), put before the entries
// already in `antex` so Receiver finds it first: L1 and L2 as G01 and G02,
// offsets north, east, up and the zenith-angle variations of 5 degrees.
// False with the reason (the type named) when the text has no such entry or
// it is malformed; `radomeless` tells that the bare antenna's was taken.
bool AddNgsReceiverEntry(std::string_view pcvText, const std::string& type, Antex& antex, std::string& error,
                         bool* radomeless = nullptr);

// Adds the entries of an ANTEX text to out; false with a message naming the
// line when it is not ANTEX or a record is malformed. A satellite entry is
// one whose type names a block (BLOCK, GLONASS, GALILEO, BEIDOU, QZSS) and
// whose code `satellite` takes (all three-character codes when empty).
bool ParseAntex(std::string_view text, Antex& out, std::string& error,
                const std::function<bool(std::string_view code)>& satellite = {});

// The catalogue's reading of an ANTEX text (its first line already seen to
// be ANTEX): every entry with a type into out, the frequencies `kept` takes
// of receiver antennas (blank serial) checked in full. False with the line
// and what is wrong: "line too long", "'x' is not a number", "bad ZEN1 /
// ZEN2 / DZEN", "bad DAZI", "a frequency has no END OF FREQUENCY",
// "frequency G01 has an incomplete table", "a second NOAZI row", "azimuth
// row out of order", "no END OF ANTENNA".
bool ReadAntexCatalogue(std::string_view text, Antex& out, const std::function<bool(std::string_view code)>& kept, int& errorLine,
                        std::string& error);

}  // namespace gnss::files
