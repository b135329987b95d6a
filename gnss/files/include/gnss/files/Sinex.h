// Station coordinates from SINEX files (versions 1.00 to 2.x, the weekly and
// daily solutions of the IGS and EUREF analysis centres, AUSPOS and OPUS
// reports, `mzprocess --results`): the header line, FILE/REFERENCE and
// FILE/COMMENT, the sites (SITE/ID, SITE/RECEIVER, SITE/ANTENNA,
// SITE/ECCENTRICITY, SOLUTION/EPOCHS), the estimates of SOLUTION/ESTIMATE
// and the SOLUTION/MATRIX_ESTIMATE block (lower or upper triangle,
// covariance, correlation or information form). Each station's STAX/STAY/
// STAZ and VELX/VELY/VELZ are gathered with their reference epoch, sigmas
// and 3x3 covariance; the whole covariance of the estimates when asked.
//
// Method: one pass over the lines through the family's block framing
// (SinexBlocks.h); fixed columns as the format gives them, the estimate's
// value and sigma read as the numbers after column 47 (writers differ in
// their widths). A correlation matrix is scaled by the estimates' sigmas
// (its diagonal where an estimate has none); an information matrix is
// inverted whole (Cholesky).
// Limits: 10,000,000 lines, 100,000 estimates, 3,000 parameters for the
// whole matrix or an information matrix, a matrix block after
// SOLUTION/ESTIMATE. A malformed line is refused naming it.
#pragma once

#include "gnss/files/SinexBlocks.h"

#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

struct SinexHeader {
    std::string Kind;     // "SNX"
    std::string Version;  // "2.02" as written
    std::string Agency, DataAgency;
    SinexEpoch Created, Start, End;  // the data span
    char Technique = ' ';            // P (GNSS), R, L, M, C
    int Parameters = 0;
    char Constraint = ' ';
    std::string Contents;  // "S", "S E", ...
};

struct SinexSite {
    std::string Code, Point, Domes, Description;
    char Technique = ' ';
    double Longitude = 0, Latitude = 0, Height = 0;  // approximate: degrees east as written (0-360), m
    std::string Receiver, ReceiverSerial, Firmware;
    std::string Antenna, AntennaSerial;  // the type with its radome, as written
    std::string EccentricityAxes;        // "UNE" or "XYZ", empty: none given
    double Eccentricity[3] = {0, 0, 0};  // ARP to benchmark, m
};

struct SinexEstimate {
    int Index = 0;  // the file's parameter number
    std::string Type, Code, Point, Solution, Unit;
    SinexEpoch Epoch;
    char Constraint = ' ';
    double Value = 0, Sigma = 0;
    int Line = 0;
};

// The gathered position (and velocity) of one site's solution.
struct SinexStation {
    std::string Code, Point, Solution;
    SinexEpoch Epoch;                               // the reference epoch of the position
    SinexEpoch DataStart, DataEnd, Mean;            // SOLUTION/EPOCHS, unset where absent
    double X[3] = {0, 0, 0}, Sigma[3] = {0, 0, 0};  // m
    double Covariance[3][3] = {};                   // m²; sigmas² alone where the file has no matrix
    bool HasMatrix = false;
    bool HasVelocity = false;
    double V[3] = {0, 0, 0}, SigmaV[3] = {0, 0, 0};  // m a year
    char Constraint = ' ';
    int Index[6] = {0, 0, 0, 0, 0, 0};  // the parameter numbers of X Y Z VX VY VZ, 0: none
};

struct SinexFile {
    SinexHeader Header;
    std::vector<std::pair<std::string, std::string>> Reference;  // FILE/REFERENCE: info type, info
    std::vector<std::string> Comments;                           // FILE/COMMENT lines
    std::vector<SinexSite> Sites;
    std::vector<SinexEstimate> Estimates;
    std::vector<SinexStation> Stations;  // of the sites with a whole STAX/STAY/STAZ, in the file's order
    std::string MatrixForm;              // "L COVA", "U CORR", ...; empty without a matrix block
    // With SinexOptions::WholeMatrix: the covariance of the estimates in
    // their file order (row-major, Estimates.size() squared), m², m²/y.
    std::vector<double> Covariance;
    // The matrix elements that join the positions of two stations: how many
    // are not 0, the largest correlation among them (by the estimates'
    // sigmas) and the codes of its two stations.
    int CrossElements = 0;
    double CrossCorrelation = 0;
    std::string CrossPair[2];

    const SinexSite* Site(const std::string& code, const std::string& point) const;
    // The reference frame the file names (ITRF2020, IGS20, IGb14, ETRF2000,
    // ...), looked for in FILE/REFERENCE and FILE/COMMENT; empty when none.
    std::string Frame() const;
};

struct SinexOptions {
    bool WholeMatrix = false;
};

// The kind letters of a header ("%=SNX", "%=TRO", "%=BIA"); empty when the
// line is no SINEX header.
std::string SinexKindOf(std::string_view firstLine);

// Reads a SINEX file; false with "line N: what" when it is malformed.
bool ParseSinex(std::string_view text, SinexFile& out, std::string& error, const SinexOptions& options = {});

}  // namespace gnss::files
