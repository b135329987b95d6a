// Moving one earth-centred position between reference frames and epochs by
// running the htdp program of the program folder on a generated answer file.
// The program is started by its path and an argument vector (no shell), the
// answer file on its standard input, in a private temporary folder, and is
// killed when it runs past the time limit.
#pragma once

#include <array>
#include <string>

namespace qvx {

// Latitude, longitude (degrees, south and west negative), ellipsoidal
// height, X, Y, Z (metres).
using HtdpResult = std::array<double, 6>;

struct HtdpOptions {
    // Empty: htdp in the program folder.
    std::string Program;
    double TimeLimitSeconds = 60;
};

// The input frame is always ITRF2008 (menu number 23). False with six zeros
// and error set on any failure: a missing program, a time-out, no or a
// damaged crd.txt.
bool RunHtdp(double x, double y, double z, int outputFrame, HtdpResult& result, double date1, double date2,
             const HtdpOptions& options = {}, std::string* error = nullptr);

// The answer file's text (CR LF line ends) and the reading of crd.txt;
// ReadHtdpCrd raises ExceptionQVX ("Must be %s but found %s").
std::string HtdpAnswerFile(int outputFrame, double date1, double date2, double x, double y, double z);
HtdpResult ReadHtdpCrd(const std::string& fileName);

}  // namespace qvx
