// Station coordinates written as SINEX 2.02, in the form the IGS and EUREF
// solutions take and the SINEX reader (Sinex.h) reads back: the header
// line, FILE/COMMENT, SITE/ID, SOLUTION/EPOCHS, SOLUTION/ESTIMATE and the
// lower triangle of the covariance (SOLUTION/MATRIX_ESTIMATE L COVA); the
// held stations also in SOLUTION/APRIORI and SOLUTION/MATRIX_APRIORI.
//
// Codes are four ASCII characters, unique in the file (SinexCode); DOMES
// numbers are written where a station has one, else blanks. A held station
// (a base the solution kept at its known position) is a constrained
// parameter: constraint code 0, its a-priori sigmas as its standard
// deviations and its block of the matrix, never a variance of 0. Times
// are YY:DDD:SSSSS of the time scale the caller gives (GPS time for the
// program's files). Lines stay within SINEX's 80 columns.
#pragma once

#include "gnss/files/SinexBlocks.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

struct SinexStationOut {
    std::string Code;                                // four ASCII characters (SinexCode)
    std::string Domes;                               // nine characters (IsDomes) or empty: blanks
    std::string Description;                         // cut to 22 ASCII characters
    double Longitude = 0, Latitude = 0, Height = 0;  // approximate: degrees east, north; m
    SinexEpoch Start, End, Mean;                     // the data span; the reference epoch of the position
    double X[3] = {0, 0, 0};                         // m
    double Covariance[3][3] = {};                    // m²; positive on the diagonal
    bool Held = false;                               // a station the solution held at its known position
};

struct SinexWriteOptions {
    std::string Agency = "MZP";  // three characters
    SinexEpoch Created;
    std::vector<std::string> Comments;  // FILE/COMMENT lines, each wrapped at 79 characters
};

// The file's text; false with `error` naming the station when one breaks
// the form (a code that is not four ASCII characters or used twice, a
// variance that is not positive, a time not set).
bool WriteSinex(const std::vector<SinexStationOut>& stations, const SinexWriteOptions& options, std::string& text,
                std::string& error);

// A station code of four ASCII characters from a marker or site name: the
// name romanised (utils/Transliteration.h), its letters and digits upper
// cased, padded with '_' to four; one already in `taken` gets its last
// characters replaced by a number (ROVE, ROV2, ... R999). The code is added
// to `taken`.
std::string SinexCode(std::string_view name, std::set<std::string>& taken);

// True for a DOMES number: five digits, 'M' or 'S', three digits (10118M001).
bool IsDomes(std::string_view text);

}  // namespace gnss::files
