// Code biases on the ionosphere-free code of precise point positioning:
// each band's code brought to the signal the satellite clocks refer to
// (the IGS clock datum: GPS C1W/C2W, GLONASS C1P/C2P, Galileo C1C/C5Q,
// BeiDou C2I/C7I), from Bias-SINEX OSBs (satellite, and the receiver's where
// the file has the marker) or, without them, from DSB/DCB rows of the
// signal against the reference one (CODE's P1-C1 for a receiver of C1C).
#pragma once

#include "gnss/files/CodeBias.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace mzb {

class CodeBiasCorrector {
public:
    CodeBiasCorrector(const gnss::files::CodeBiases& biases, const std::string& marker) : b_(biases), marker_(marker) {}
    // Metres to take off a code of satellite `prn` ("G01") observed as
    // `code` (RINEX 3, "C1C"); band 0 or 1 of the system's pair. A code
    // without a bias in the files is left as it is and counted for the notes.
    double Correction(const std::string& prn, const std::string& code, int band, double t);
    // What was applied, by system and code, and what had no bias.
    std::vector<std::string> Notes() const;

private:
    const gnss::files::CodeBiases& b_;
    std::string marker_;
    std::map<std::string, std::set<std::string>> applied_, missing_;  // "G C1C" to satellites
    bool receiver_ = false;
};

// The code of a system (G R E C) the satellite clocks refer to on band 0 or 1.
const char* ReferenceCode(char system, int band);

}  // namespace mzb
