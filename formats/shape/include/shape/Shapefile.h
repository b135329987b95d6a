// ESRI shapefiles: the geometry file (.shp with its .shx index) and the
// dBASE table beside it (.dbf, its code page in the .cpg), read and written
// through shapelib, plus the plain-text companions (.prj, .cpg). The one
// place of the tree that speaks the format; callers see records, vertices
// and attribute values, never a library handle.
#pragma once

#include <cstdint>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shape {

// Shape types of the ESRI whitepaper (July 1998), table 1; Z types carry a
// height a vertex, M types a measure.
enum Type : int {
    kNull = 0,
    kPoint = 1,
    kArc = 3,
    kPolygon = 5,
    kMultiPoint = 8,
    kPointZ = 11,
    kArcZ = 13,
    kPolygonZ = 15,
    kMultiPointZ = 18,
    kPointM = 21,
    kArcM = 23,
    kPolygonM = 25,
    kMultiPointM = 28,
    kMultiPatch = 31,
};

// One record. Z holds a value a vertex when read (zeros in a 2-D file); M
// only when the record carries measures. Written, an empty Z or M is left
// out, as are empty part lists (one part of all vertices).
struct Shape {
    int ShapeType = kNull;
    std::vector<int> PartStarts;  // index of the first vertex of each part
    std::vector<int> PartTypes;   // multipatch part types (rings elsewhere)
    std::vector<double> X, Y, Z, M;

    size_t VertexCount() const { return X.size(); }
};

// The bounds of a file's header, x, y, z and m (the whitepaper's bounding box).
struct Bounds {
    double Min[4] = {0, 0, 0, 0};
    double Max[4] = {0, 0, 0, 0};
};

// Reads a .shp through its .shx (either extension case).
class ShapeReader {
public:
    ShapeReader();
    ~ShapeReader();
    ShapeReader(const ShapeReader&) = delete;
    ShapeReader& operator=(const ShapeReader&) = delete;

    // False when the file or its index cannot be opened or is no shapefile.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    int Count() const { return count_; }
    int FileType() const { return type_; }
    const Bounds& FileBounds() const { return bounds_; }
    // Record i (0-based); nothing when it cannot be read (a damaged record
    // or an index past the end).
    std::optional<Shape> Read(int i) const;

private:
    struct Handle;
    std::unique_ptr<Handle> h_;
    int count_ = 0;
    int type_ = kNull;
    Bounds bounds_;
};

// Writes a new .shp and .shx (lower-case extensions beside the given path's
// base); both are complete once Close (or the destructor) ran.
class ShapeWriter {
public:
    ShapeWriter();
    ~ShapeWriter();
    ShapeWriter(const ShapeWriter&) = delete;
    ShapeWriter& operator=(const ShapeWriter&) = delete;

    // False when the files cannot be created.
    bool Create(const std::string& path, int type);
    // Appends a record; its index, or -1 when it was not written. With
    // orderRings the polygon's rings are rewound to the whitepaper's order
    // (outer rings clockwise, holes counter-clockwise) first.
    int Append(const Shape& s, bool orderRings = false);
    // Completes the files; false when any write, flush or close of them
    // failed (after a failure every Append answers -1 too).
    bool Close();
    bool IsOpen() const;

private:
    struct Handle;
    std::unique_ptr<Handle> h_;
};

// The value types of dBASE III columns that the program reads and writes:
// C text, N without decimals an integer, N or F with decimals a double,
// L logical, D date.
enum class FieldType { Text, Integer, Double, Logical, Date, Other };

struct Field {
    std::string Name;  // up to 11 characters
    FieldType Type = FieldType::Other;
    int Width = 0;
    int Decimals = 0;
};

// Reads a .dbf table.
class TableReader {
public:
    TableReader();
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    int FieldCount() const;
    int RecordCount() const;
    Field FieldAt(int i) const;
    // The code page the table names (the .cpg's text, or "LDID/n" from the
    // header's language driver byte); empty when it names none.
    std::string CodePage() const;
    // A value that is all blanks (or the column's null marker) is null.
    bool IsNull(int record, int field) const;
    std::string Text(int record, int field) const;
    int Integer(int record, int field) const;
    double Double(int record, int field) const;

private:
    struct Handle;
    std::unique_ptr<Handle> h_;
};

// The size a dBASE table may reach: its record offsets are 32-bit signed
// (dBASE, shapelib and GDAL stop at 2 GB).
inline constexpr int64_t kDbaseMaxBytes = 2147483647;

// Writes a new .dbf table: the columns first, then the values, one record
// at a time (a record is added by writing its first value).
class TableWriter {
public:
    TableWriter();
    ~TableWriter();
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    // codePage "UTF-8" (or any other name) is stored in a .cpg beside the
    // table; "LDID/n" only as the header's language driver byte n (87 is
    // the ANSI default of dBASE, written without a .cpg).
    bool Create(const std::string& path, const std::string& codePage = "LDID/87");
    // The new column's index, or -1 (bad name, width or type, or values
    // already written).
    int AddField(const std::string& name, FieldType type, int width, int decimals = 0);
    // False when the value does not fit the column (it is then cut) or the
    // record cannot be written: also a new record that would take the table
    // past its byte limit (LimitReached then says so; nothing of it is written).
    bool WriteText(int record, int field, const std::string& value);
    bool WriteInteger(int record, int field, int value);
    bool WriteDouble(int record, int field, double value);
    bool WriteNull(int record, int field);
    int FieldCount() const;
    int RecordCount() const;
    // The limit is kDbaseMaxBytes; a lower one serves tests and readers of
    // smaller tables. The records the columns added so far leave room for.
    void SetByteLimit(int64_t bytes);
    int64_t RecordsWithinLimit() const;
    bool LimitReached() const;
    // Completes the table; false when any write, flush or close of it (or
    // of its .cpg) failed (after a failure every write answers false too).
    bool Close();
    bool IsOpen() const;

private:
    bool Room(int record);
    struct Handle;
    std::unique_ptr<Handle> h_;
};

// The text companions of a shapefile (base + ".prj", ".cpg"): the whole file,
// or nothing when it does not exist or cannot be read.
std::optional<std::string> ReadCompanion(const std::string& base, const std::string& extension);
// Writes the companion whole (replacing one of the same name); false on a
// write failure, when no partial file stays.
bool WriteCompanion(const std::string& base, const std::string& extension, const std::string& text);

}  // namespace shape
