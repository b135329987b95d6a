#pragma once
// Restores RINEX observation files from their compact (Hatanaka) form:
// compact RINEX 1.0 holds RINEX 2 files, 3.0 holds RINEX 3 files. The text of
// epoch lines and flags is differenced character by character, observations
// and clock offsets are integers (0.001 and 1e-9 / 1e-12 units) differenced
// arithmetically up to order 9. Restoration is exact, or it fails with a
// message naming the line: a damaged or truncated file never yields a RINEX
// file that merely looks right.
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crx {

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
void Decompress(std::istream& in, std::ostream& out);

// The name of the restored file: "x.19d" gives "x.19o", "x.crx" gives
// "x.rnx" (the case of the letters kept); empty when the name has neither
// extension.
std::string RestoredName(std::string_view compactName);

}  // namespace crx
