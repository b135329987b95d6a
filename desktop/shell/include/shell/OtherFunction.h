// Small routines the table windows share: text fitting, file-name and
// identifier cleaning, byte sizes for the user, the formulas users apply to
// a column's values, and the row arrangement of tool bars.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// Shortens text from its end until text + "..." is at most Width wide (by
// the given measure in pixels); a text that fits comes back unchanged.
std::string EllipsizeText(std::string_view Text, int Width, const std::function<int(std::string_view)>& TextWidth);
// Removes \ / : * ? < > | . , from a name.
std::string RemoveFileNameChars(std::string_view Text);
// Blanks become "_", then the file-name characters and - + ° ' " ! @ # $ %
// ^ & ` ~ { } [ ] < > are removed.
std::string MakeIdentifier(std::string_view Text);
// 1-based position of the last occurrence of Sub in Text, 0 when none.
int LastPos(std::string_view Sub, std::string_view Text);
// "500 bytes", "1.5 Kb", "2 Kb", ... "Yb".
std::string FormatByteSize(int64_t Bytes);

// Replaces every V and v of Formula by Replacement (by the value written as
// a number when Replacement is "\r\n") and evaluates it (+ - * / ^,
// parentheses, unary signs, sqrt abs sin cos tan atan exp ln log int round
// frac and pi). True with Value set to the result; false, Value unchanged,
// on any error.
bool EvaluateFormula(std::string_view Formula, double& Value, std::string_view Replacement);

// The tool bars of a control bar arranged in rows: each bar's left and top
// from the bars' widths, the row height and the width of the bar.
struct TToolBarPlace {
    int Width = 0;
    int Left = 0;
    int Top = 0;
};
void ArrangeToolBars(std::vector<TToolBarPlace>& Bars, int RowSize, int Width);

}  // namespace qvx
