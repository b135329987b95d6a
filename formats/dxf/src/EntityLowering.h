// Entities the carried kinds lack (HATCH, MTEXT, ELLIPSE, SPLINE), turned
// into kinds every DXF version has, as the CAD kit does when it saves an R12
// drawing: hatch boundaries become closed polylines, multiline texts become
// one text a line, ellipses and splines become polylines whose chords stay
// within a deviation of a ten-thousandth of the curve's size.
#pragma once

#include "dxf/Drawing.h"

#include <string>
#include <vector>

namespace dxf::detail {

// One group of an entity's record after its common groups (layer, colour,
// line type, space, extrusion): the code, the value as a number where the
// code is numeric, and the text (decoded) where it is not.
struct Group {
    int code = 0;
    double number = 0;
    std::string text;
};

// Whether a group code carries a number.
bool NumericCode(int code);

// Each appends the entities that stand for one record to out, copying layer,
// colour, line type, space and extrusion from head; the result says whether
// the shape was approximated (chords for curves, plain lines for formatted
// text) rather than carried exactly. A record with nothing to draw appends nothing.
bool ConvertHatch(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out);
bool ConvertEllipse(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out);
bool ConvertSpline(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out);
bool ConvertMText(const Entity& head, const std::vector<Group>& groups, std::vector<Entity>& out);

// The plain text of an MTEXT value: paragraphs split at \P, formatting codes
// removed, \~ a space, \\ \{ \} the characters themselves, \S a^b; as a/b.
std::vector<std::string> MTextLines(const std::string& value);

// A non-uniform rational B-spline of the given degree through its control
// points (weights 1 when none are given) at parameter t within the knots.
Vec3 EvaluateSpline(int degree, const std::vector<double>& knots, const std::vector<Vec3>& control,
                    const std::vector<double>& weights, double t);

}  // namespace dxf::detail
