// The localization document: one XML text, root Localization version="1.0",
// that carries a localization's control points and settings inside its
// LOCAL system's TRANSFORM_LIST (and so in every place that stores a
// definition). This is its reader into a plain record; the localization
// session writes it and applies what was read.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

struct TLocDocSystem {
    bool Present = false;
    std::string Guid, Name, Kind, Definition;
};

struct TLocDocPoint {
    std::string Name;
    std::string Datum;  // the definition the network coordinates were entered in
    bool HasEXYZ = false, HasNEU = false, HasRefSigma = false;
    std::array<std::string, 3> EXYZ, NEU, RefSigma;
    int Enable = -1, Type = -1;  // -1: not given
};

struct TLocDocument {
    bool Found = false;  // the text holds a Localization element
    TLocDocSystem Base;
    int CoordSysShow = -1, Parameters = -1, RefSigma = -1;
    std::vector<TLocDocPoint> Points;
    TLocDocSystem Network;
    bool HasReference = false, HasGeoid = false;
    int CLAlpha = -1, LonFix = -1;
    std::string Geoid;
    TLocDocSystem Reference;
};

// Reads the outermost Localization element of the text (a bare document or
// a definition with the document inside; a point's own datum may hold
// another document, which stays part of that point). Element names compare
// without regard to case; unknown elements are skipped with their subtree.
// False, with the parser's message, for a text that is not well-formed XML:
// nothing of it is used then.
bool ParseLocalizationDocument(std::string_view text, TLocDocument& doc, std::string& error);
// The same reader for the local datum window's document (root UserDatum):
// the same children, read into the same record.
bool ParseUserDatumDocument(std::string_view text, TLocDocument& doc, std::string& error);

// Numbers of the document and the definition: general format, 15 significant
// digits, '.', scientific (1.5E-6) below 0.00001.
std::string LocNumberText(double value);
// The parts of a ';'-separated value (at most three; missing ones empty).
std::array<std::string, 3> SplitLocTriple(std::string_view text);

}  // namespace qvx
