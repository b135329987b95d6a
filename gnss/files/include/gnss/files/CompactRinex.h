// Compact (Hatanaka) RINEX observation files restored to RINEX:
// compact RINEX 1.0 holds RINEX 2 files, 3.0 holds RINEX 3 files. The text of
// epoch lines and flags is differenced character by character, observations
// and clock offsets are integers (0.001 and 1e-9 / 1e-12 units) differenced
// arithmetically up to order 9. Restoration is exact, or it fails with a
// message naming the line: a damaged or truncated file never yields a RINEX
// file that merely looks right.
// Method: the header lines are taken by their labels (HeaderLabel, as the
// import takes them) and copied; the epochs are undifferenced
// line by line from a stream, so a file need not be held whole.
// Limits: differences of order 1 to 9; values that do not fit their RINEX
// columns (F14.3, the clock's F12.9 / F15.12) are refused.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gnss::files {

class CompactRinexError : public std::runtime_error {
public:
    CompactRinexError(long line, const std::string& what);
    long Line() const { return line_; }

private:
    long line_;
};

// Reads a whole compact RINEX file from `in` and writes the RINEX file to
// `out`. Raises CompactRinexError when the input is not compact RINEX, is
// damaged, or ends inside an epoch.
void RestoreCompactRinex(std::istream& in, std::ostream& out);

// The name of the restored file: "x.19d" gives "x.19o", "x.crx" gives
// "x.rnx" (the case of the letters kept); empty when the name has neither
// extension.
std::string RestoredRinexName(std::string_view compactName);

}  // namespace gnss::files
