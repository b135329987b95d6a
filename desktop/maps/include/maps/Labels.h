// The label builder of points: each code of a style's LabelValues turns into
// one text of the object's row or coordinate; the texts are joined by the
// style's separator.
#pragma once

#include "core/ProgramDatabase.h"
#include "jet/Variant.h"

#include <functional>
#include <string>
#include <vector>

namespace qvx {

// A column of the object's row by name (Null when the row has none).
using TLabelRow = std::function<dao::Variant(const std::string& column)>;

// "# ##0.###": at most three decimals, thousands separated by a blank.
std::string LabelNumber(double v);

// One label part by code: 1 the WGS 84 ellipsoidal height of X, Y, Z; 2 X;
// 3 Y; 4 Z; 5 the Time column; 6 Comment; 7 CommentData; 8 RecognizeText;
// 9 the solution state of State; any other code the Name column. An empty
// part becomes a number: the value for codes 1 to 4, 0 otherwise.
std::string LabelPart(const TLabelRow& row, double X, double Y, double Z, int code);

// Name alone without codes; else every non-empty part followed by the
// separator, the last separator cut off; upper-cased when allCaps.
std::string BuildLabelText(const TLabelRow& row, double X, double Y, double Z, const std::vector<int>& codes, bool allCaps,
                           const std::string& separator);
// The same over the current row of a recordset.
std::string BuildLabelText(TXNV_Recordset& row, double X, double Y, double Z, const std::vector<int>& codes, bool allCaps,
                           const std::string& separator);

// How code 5 shows a GPS time (whole seconds): the project's time display
// installs its formatter; without one the number of seconds.
void SetLabelTimeFormatter(std::function<std::string(int64_t gpsSeconds)> formatter);

}  // namespace qvx
