// The block framing of the SINEX family (station SINEX, Bias-SINEX,
// troposphere SINEX), for every reader of them: the header line of the
// first line ("%=SNX", "%=BIA", "%=TRO"), blocks between "+TITLE" and
// "-TITLE" lines, comment lines starting '*', and the footer ("%ENDSNX",
// "%=ENDBIA") that ends the text. The readers take the data lines of the
// blocks they know; the framing is checked once, here.
//
// Rules: a block starts only where none is open and ends with its own
// title (the first word: "-SOLUTION/MATRIX_ESTIMATE" closes
// "+SOLUTION/MATRIX_ESTIMATE L COVA"); a header or footer line inside a
// block, or a text that ends inside one, is refused naming the line; lines
// outside blocks belong to none and are passed over.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "gnss/files/TextLines.h"

namespace gnss::files {

// A time of the family, YY:DDD:SSSSS or YYYY:DDD:SSSSS; all zeros
// (00:000:00000) is no time.
struct SinexEpoch {
    int Year = 0, Day = 0, Second = 0;  // Year 0: unset
    bool Set() const { return Year != 0; }
    double GpsSeconds() const;   // of the time scale the file states
    double DecimalYear() const;  // the year plus the part of its days gone
};

// Reads a time field (blanks around it); a two-digit year below `pivot`
// is 20YY, else 19YY (SINEX: up to 50 is this century). False when it is
// no time of the form, a day beyond 1-366 or a second beyond 0-86400.
bool ReadSinexEpoch(std::string_view field, SinexEpoch& t, int pivot = 51);

class SinexBlocks {
public:
    explicit SinexBlocks(std::string_view text);

    // The first line of the text (its header line), empty for no text.
    std::string_view Header() const { return header_; }
    // The next data line of a block with the block's title ("SITE/ID",
    // "SOLUTION/MATRIX_ESTIMATE L COVA"); false at the end of the text, at
    // the footer or at a fault of the framing, which Error() then words.
    // The title stays valid until the next call.
    bool Next(std::string_view& title, std::string_view& line);
    // The number of the line last read (from 1).
    int Number() const { return lines_.number; }
    // The fault of the framing, "line N: ..."; empty when there was none.
    const std::string& Error() const { return error_; }
    // True when a block of this first word was opened ("BIAS/SOLUTION").
    bool Opened(std::string_view word) const { return opened_.count(std::string(word)) != 0; }

private:
    Lines lines_;
    std::string_view header_;
    std::string open_;  // the title of the open block, empty when none
    std::set<std::string> opened_;
    std::string error_;
    bool done_ = false;
};

}  // namespace gnss::files
