// Small operations on definition texts (TRANSFORM_LIST documents) shared by
// the coordinate-system object, the CRS database model and the files: target
// ids, kind texts and numbers, the definition frame, comparison, file names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct TargetIds {
    std::string Id, Zone, VerticalId, VerticalZone;
};
// From the first TRANSFORM_LIST start tag; empty ids when the text has none
// or is not well-formed.
TargetIds ReadTargetIds(std::string_view definition);

// "CSP" GRID, "CSG" GEODETIC, "CSE" ECEF, "CSL" LOCAL, "CSV" VERTICAL (any
// case); empty for another prefix.
std::string KindTextOfId(std::string_view id);
// "CSE" 0, "CSG" 1, "CSP" 2, "CSL" 3, "CSV" and anything else 4.
int KindOfSystemId(std::string_view id);
// The same with -1 for an unknown prefix.
int KindOfId(std::string_view id);
extern const char* const KindTexts[5];
extern const char* const KindIdPrefixes[5];
// Icon of a kind text: first set 0..4 (17 otherwise), second set 13..17.
int ImageOfKind(std::string_view kind, bool firstSet);

// The frame of a definition from WGS 84 to the target with the model lines
// of body inside its one selected TRANSFORM. Name and ids are XML-escaped.
std::string BuildTransformListXml(std::string_view name, std::string_view targetId, std::string_view targetZone,
                                  std::string_view verticalId, std::string_view body);

// Equal after removing blanks, tabs and line feeds and upper-casing.
bool SameDefinitionText(std::string_view a, std::string_view b);
// The values of every attribute whose name ends in "_FILE", in order.
std::vector<std::string> ListTransformFiles(std::string_view definition);
// True when a file name from a definition is a plain name (no folder, no
// "..", no control characters), so that it stays inside the data folder.
bool IsPlainFileName(std::string_view name);
// NAME of the first selected TRANSFORM, or of the last one when none is selected.
std::string SelectedTransformName(std::string_view definition);
// The first selected="false" becomes selected="true".
void MarkTransformSelected(std::string& definition);

// ASCII letters compared without regard to case.
bool SameTextNoCase(std::string_view a, std::string_view b);
// Without leading and trailing blanks and control characters.
std::string TrimControls(std::string_view text);

// Shortest round-trip text of a number with '.'.
std::string ShortestNumber(double value);
// General format with 15 significant digits and '.'.
std::string Number15(double value);

}  // namespace qvx
