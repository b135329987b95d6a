// The readable sheet of one definition: the source and target ids, the epoch
// and, for the selected transformation, one column per model element with
// its parameters in display order, angles in the user's angle format and
// lengths in the user's length unit. The parameters window shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct TParamSheetRow {
    std::string Attribute;  // without "PAR_"
    std::string Caption;
    std::string Value;
    bool Bad = false;  // a number that did not read
};

struct TParamSheetColumn {
    std::string Element;
    std::string Title;
    std::vector<TParamSheetRow> Rows;
    std::vector<TParamSheetColumn> Children;
};

struct TParamSheet {
    // Source id, zone, vertical id, vertical zone; then the same of the target.
    std::string Ids[8];
    std::string Epoch;
    std::vector<TParamSheetColumn> Columns;  // of every selected TRANSFORM, in order
    bool Parsed = false;
};

// Raises nothing: a definition that does not parse gives the part read so far.
TParamSheet DescribeTransformSheet(std::string_view definition);
// The element's title (the element name when it has no UI text).
std::string ElementTitle(std::string_view element);
// The HTDP reference-frame name of a code; UI text 84 for an unknown one.
std::string ReferenceFrameName(int code);

}  // namespace qvx
