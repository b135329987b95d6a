// The text of RINEX files as the suite writes them: header lines (60
// columns of content, 20 of label, trailing blanks cut), fixed-point
// numbers in the format's widths, and the meteo file's type, sensor and
// record lines (2.11 tables A7-A8, as every version of the writer gives
// them: two-digit years, eight values on a record's line and ten on each
// line after, four blanks in). Numbers are written with '.' whatever the
// locale; a value too wide for its field widens it, as Fortran's writers
// do not but every reader here takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gnss::files {

// A header line: content cut or padded to 60 columns, the label to 20.
std::string RinexHeaderLine(std::string_view content, std::string_view label);

// v in `width` columns with `decimals` decimals, right-aligned (C's %W.Df).
std::string Fixed(double v, int width, int decimals);

// The contents of the "# / TYPES OF OBSERV" lines: the count, then nine
// codes a line.
std::vector<std::string> MetTypeContents(const std::vector<std::string>& codes);
// "SENSOR MOD/TYPE/ACC": model and type (20 columns each), accuracy, code.
std::string MetSensorContent(std::string_view model, std::string_view type, double accuracy, std::string_view code);
// "SENSOR POS XYZ/H": X, Y, Z and H (m), code.
std::string MetPositionContent(double x, double y, double z, double h, std::string_view code);
// A record's lines: the time (year of two digits) and the values in the
// header's order, a NaN as a blank field.
std::vector<std::string> MetRecordLines(int year, int month, int day, int hour, int minute, int second,
                                        const std::vector<double>& values);

}  // namespace gnss::files
