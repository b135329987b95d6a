// ANTEX 1.4 antenna calibrations (Rothacher and Schmid 2010): receiver
// antennas by type and radome, satellites by code and validity, each
// frequency's mean phase-centre offset and its zenith- (nadir-) dependent
// variation.
//
// Method: one pass over the text by its labels (columns 61-80).
// Limits: the azimuth-dependent rows are passed over (the NOAZI row is
// taken); individually calibrated receiver antennas (with a serial) are
// left out; zenith steps above 0 and below 180 degrees.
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
};

// An ANTEX entry: a receiver antenna (type with radome) or one satellite's
// (by its code "G05" and validity).
struct AntexEntry {
    std::string Type;     // columns 1-20, blanks at the end trimmed
    std::string Serial;   // satellites: "G05"
    double ValidFrom = 0, ValidUntil = 0;  // GPS s, 0: open
    std::map<std::string, AntennaFrequency> Frequencies;  // "G01", "G02", "E01", ...
};

struct Antex {
    std::vector<AntexEntry> Entries;
    // The satellite's entry valid at GPS time t, or none.
    const AntexEntry* Satellite(const std::string& code, double t) const;
    // The receiver antenna's entry by its type and radome (a radome missing
    // from the file: the same antenna with NONE, told by `radomeless`).
    const AntexEntry* Receiver(const std::string& typeAndRadome, bool* radomeless = nullptr) const;
};

// Adds the entries of an ANTEX text to out; false with a message naming the
// line when it is not ANTEX or a record is malformed. A satellite entry is
// one whose type names a block (BLOCK, GLONASS, GALILEO, BEIDOU, QZSS) and
// whose code `satellite` takes (all three-character codes when empty).
bool ParseAntex(std::string_view text, Antex& out, std::string& error,
                const std::function<bool(std::string_view code)>& satellite = {});

}  // namespace gnss::files
