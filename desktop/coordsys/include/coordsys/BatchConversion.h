// The coordinate calculator's file conversion: every line of a delimited
// text file converted from one system into another through WGS 84 X, Y, Z,
// the other columns carried through. Numbers are read and written with the
// template's own decimal separator; no process-wide setting changes.
#pragma once

#include "utils/Progress.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TQVX_YQVCoordSys;

// Destination codes of the template's fields that the conversion reads.
enum : int {
    kBatchFirst = 2,   // X, latitude degrees, northing
    kBatchSecond = 3,  // Y, longitude degrees, easting
    kBatchThird = 4,   // Z, height
    kBatchLatMin = 16,
    kBatchLatSec = 17,
    kBatchLonMin = 18,
    kBatchLonSec = 19,
};

// What the conversion needs of a coordinate text template.
struct RBatchTemplate {
    struct Field {
        int Source = 0;  // 0-based position of the part in the split line
        int Code = 0;    // destination code
    };
    std::string Separator = ",";  // every character separates
    char DecimalSeparator = '.';
    bool IgnoreEmpty = false;  // empty parts dropped when splitting
    std::vector<Field> Fields;
    int LatitudeMode = 0;  // 0 decimal degrees, 1 degrees and minutes, 2 degrees, minutes, seconds
    int LongitudeMode = 0;
};

struct RBatchResult {
    int64_t Lines = 0;    // every line of the input
    int64_t Written = 0;  // converted lines written
    int64_t Short = 0;    // lines with fewer parts than the template has fields
    int64_t Dropped = 0;  // lines dropped for a bad number or a failed conversion
    bool Cancelled = false;
    std::vector<std::string> Log;  // "String = <line> >> ..." entries
};

class TBatchConversion {
public:
    TBatchConversion(const TQVX_YQVCoordSys& left, const TQVX_YQVCoordSys& right, RBatchTemplate tmpl);

    // Converts input into output. The output is written to a temporary file
    // beside it and renamed only when the run ends (also after a cancel, so
    // the lines done are kept); an error leaves an existing output as it was.
    // progress gets the read fraction and answers false to cancel.
    RBatchResult Run(const std::string& input, const std::string& output, const progress::Report& progress = {}) const;
    // One line: true with the converted text, false when it produces nothing
    // (short lines counted, failures logged).
    bool ConvertLine(std::string_view line, int64_t lineNumber, std::string& out, RBatchResult& result) const;

    // The input path without its extension followed by "_converted.txt".
    static std::string OutputPathFor(const std::string& input);

private:
    bool ReadDecimal(std::string_view text, double& value) const;
    bool ReadCoordinate(std::string_view text, double& value, bool& negative) const;
    std::string WithSeparator(std::string text) const;

    const TQVX_YQVCoordSys& left_;
    const TQVX_YQVCoordSys& right_;
    RBatchTemplate t_;
    int pos_[20];
    bool any_ = false;
};

// Saves log lines as UTF-16 (little-endian, byte-order mark) with CR LF ends.
void WriteBatchLog(const std::string& path, const std::vector<std::string>& lines);

}  // namespace qvx
