// The drawing model of our CAD kit: layers, line types, blocks and the
// entities that the converter carries between DXF versions (lines, polylines
// and lightweight polylines with bulges, circles, arcs, points, texts, block
// inserts, 3D faces; hatch boundaries, multiline texts, ellipses and splines
// are read as polylines and texts). Coordinates are drawing units as the file gives them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace dxf {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

enum class EntityType { Line, Circle, Arc, Point, Text, LwPolyline, Polyline, Insert, Face3d };

struct Vertex {
    Vec3 p;
    double bulge = 0;
    int flags = 0;
};

struct Entity {
    EntityType type = EntityType::Line;
    std::string layer = "0";
    std::string linetype;  // empty: by layer
    int color = 256;       // 256 by layer, 0 by block
    bool paperSpace = false;
    Vec3 extrusion{0, 0, 1};
    // Line: p[0], p[1]; circle, arc, point, text, insert: p[0]; 3D face: p[0..3];
    // text: p[1] the alignment point.
    std::array<Vec3, 4> p{};
    double radius = 0;
    double startAngle = 0, endAngle = 0;  // degrees
    double height = 0, rotation = 0;      // text height; text and insert rotation in degrees
    double elevation = 0;                 // lightweight polyline
    std::string text;                     // text value, insert block name
    std::string style;                    // text style
    int hAlign = 0, vAlign = 0;
    bool hasAlignPoint = false;
    Vec3 scale{1, 1, 1};
    int flags = 0;            // polyline: 1 closed, 8 3D; 3D face: invisible edges
    int groupFlags = 0;       // polyline: group 70 as the file gives it
    int textGeneration = -1;  // text: group 71 (2 backward, 4 upside down); -1 when absent
    size_t line = 0;          // the line of its group 0 in the file read, 0 for one made otherwise
    std::vector<Vertex> vertices;
};

struct Layer {
    std::string name;
    int color = 7;  // negative: layer off
    std::string linetype = "CONTINUOUS";
    int flags = 0;
};

struct Linetype {
    std::string name;
    std::string description;
    std::vector<double> pattern;  // dash lengths; negative for gaps, 0 for dots
};

struct Block {
    std::string name;
    Vec3 base;
    int flags = 0;
    std::vector<Entity> entities;
};

// DXF version codes ($ACADVER) and the kit's version numbers.
enum class DxfVersion { R12, R13, R14, R2000, R2004, R2007, R2010, R2013 };
const char* AcadVer(DxfVersion v);
int VersionCode(DxfVersion v);  // 16, 19, 21, 23, 25, 27, 29, 31
bool DxfVersionFromAcadVer(const std::string& acadver, DxfVersion& v);

struct Drawing {
    DxfVersion version = DxfVersion::R12;
    std::vector<Layer> layers;
    std::vector<Linetype> linetypes;
    std::vector<Block> blocks;
    std::vector<Entity> entities;
    // Entities of kinds the kit does not carry, left out on reading.
    int skippedEntities = 0;
    // Entities of kinds R12 lacks (hatches, multiline texts, ellipses,
    // splines) read as the polylines and texts that stand for them, and how
    // many of those only approximate their shape.
    int convertedEntities = 0;
    int approximatedEntities = 0;
    // Entities visited when inserts are expanded (the preview, DXB) before
    // the drawing is refused: blocks inserting blocks several times each
    // multiply at every level, so a small file could expand without end.
    size_t maxExpandedEntities = 5'000'000;

    const Block* FindBlock(const std::string& name) const;
};

// A failure of the kit: an unreadable drawing, an unsupported format, a save
// that could not be written. A fault of one pair of a file read says what
// it was, on which line, with the text at fault (the code of a pair without
// a value, the value that is no number), so that a reader can word it.
class DxfError : public std::exception {
public:
    enum class Fault { Other, BadCode, MissingValue, BadNumber, OutOfRange };
    explicit DxfError(std::string message) : message_(std::move(message)) {}
    DxfError(std::string message, Fault fault, size_t line, std::string text)
        : message_(std::move(message)), fault_(fault), line_(line), text_(std::move(text)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    Fault fault() const { return fault_; }
    size_t line() const { return line_; }
    const std::string& text() const { return text_; }

private:
    std::string message_;
    Fault fault_ = Fault::Other;
    size_t line_ = 0;
    std::string text_;
};

// Every time stamp the kit writes: 22 December 2009, 18:00:00.000, so two
// conversions of one input give identical bytes.
inline constexpr double kFixedJulianDate = 2455188.25;

}  // namespace dxf
