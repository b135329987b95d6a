// The machinery every text import shares: cutting a line into cells, reading
// a cell by its column's role (numbers with the template's decimal
// separator, angles, rounding formats, formulas), combining degrees with
// minutes and seconds, converting to WGS 84 earth-centred coordinates
// through a coordinate system, and the import log that collects the lines
// that could not be read while the run goes on.
#pragma once

#include "importexport/CoordTemplate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TQVX_YQVCoordSys;
class TQVX_ProcessManager;
class TQVX_TextFileReader;

// Role codes of a template's fields.
enum TImportRole : uint8_t {
    irEmpty = 0,
    irName = 1,
    irFirst = 2,   // northing, X or latitude
    irSecond = 3,  // easting, Y or longitude
    irHeight = 4,
    irLocalFirst = 5,
    irLocalSecond = 6,
    irLocalHeight = 7,
    irSigmaFirst = 8,
    irSigmaSecond = 9,
    irSigmaHeight = 10,
    irLocalSigmaFirst = 11,
    irLocalSigmaSecond = 12,
    irLocalSigmaHeight = 13,
    irComment = 15,
    irLatMin = 16,
    irLatSec = 17,
    irLonMin = 18,
    irLonSec = 19,
    irLocalLatMin = 20,
    irLocalLatSec = 21,
    irLocalLonMin = 22,
    irLocalLonSec = 23,
    irLineID = 24,
    irRecognized = 25,
    irAttributes = 26,
    irScale = 27,
    irCode = 28,
    irDescription = 29,
    irType = 30,
    irTime = 31,
    irNumberCode = 32,
    irPage = 33,
    irAudio = 34,
    irAntennaType = 35,
    irAntennaHeightType = 36,
    irAntennaHeight = 37,
    irBaseFirst = 38,
    irBaseSecond = 39,
    irBaseHeight = 40,
    irBaseLatMin = 41,
    irBaseLatSec = 42,
    irBaseLonMin = 43,
    irBaseLonSec = 44,
};
constexpr int kImportRoleCount = 45;

// How the cell of a role is read.
enum class TRoleClass { None, TextOnce, TextJoined, Coordinate, Height, MinSec, Sigma, Integer };
// kind is the template kind (1 to 8); window is true for the import window.
TRoleClass RoleClass(int role, int kind, bool window);

// The caption families: the system's kind decides the words of roles 2 to 13
// and 38 to 44.
enum class TCaptionKind { Plane, Cartesian, Geodetic };
TCaptionKind CaptionKindOf(const TQVX_YQVCoordSys* system);
// The caption of a role as the window's column and the log lines name it;
// unitName is the long name of the user's linear unit.
std::string RoleCaption(int role, TCaptionKind kind, const std::string& unitName);
// The same with the user's unit of the program settings.
std::string RoleCaption(int role, const TQVX_YQVCoordSys* system);

// The import log: lines in the order the problems arise.
class TImportLog {
public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    // "String = n >> label : cell -> Not correct"
    void AddCell(int n, std::string_view label, std::string_view cell);
    // "String = n >> Can't convert coordinates"
    void AddNotConverted(int n);
    // "String = n >> function -> Not correct"
    void AddFormula(int n);
    bool Empty() const { return lines_.empty(); }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

// The viewer of a written log: given the file's full path, true when it was
// shown. The program installs the desktop opener; tests a double. Returns
// the viewer it replaces.
using TImportLogViewer = std::function<bool(const std::string& path)>;
TImportLogViewer SetImportLogViewer(TImportLogViewer viewer);
// The error box shown when the viewer cannot start (the text holds the path).
using TImportLogError = std::function<void(const std::string& text)>;
TImportLogError SetImportLogError(TImportLogError error);
// When the log holds lines: writes LogImportTxt.txt in the folder (replacing
// an older one) and shows it. A log without lines writes and shows nothing.
// The path written, empty when none.
std::string FinishImportLog(const TImportLog& log, const std::string& folder);
// The folder of the project database the manager works on (empty without one).
std::string ImportLogFolder(const TQVX_ProcessManager* manager);

// --- cutting lines ---------------------------------------------------------
// Every character of the template's separator separates cells.
std::vector<std::string> SplitLineByChars(std::string_view line, const TQVX_CoordTemplate& tmpl);
// The same into cells, whose strings are reused line after line.
void SplitLineByChars(std::string_view line, const TQVX_CoordTemplate& tmpl, std::vector<std::string>& cells);
// The whole separator text is one delimiter.
std::vector<std::string> SplitLineByText(std::string_view line, const TQVX_CoordTemplate& tmpl);

// --- reading cells ---------------------------------------------------------
// Removes every "#0" of a coordinate cell (a thousands mark some programs write).
std::string RemoveHashZero(std::string_view cell);
// A number written with the given decimal separator (blanks around allowed).
bool ReadPlainNumber(std::string_view cell, char decimalSeparator, double& value);
// A decimal integer (blanks around allowed, a sign allowed).
bool ReadWholeNumber(std::string_view cell, int64_t& value);
// A geodetic system reads degrees, minutes and seconds groups; any other
// system (or none) a number with either decimal separator.
bool ParseCoordValue(const TQVX_YQVCoordSys* system, std::string_view text, double& value);
// As ParseCoordValue, with the sign of what was written (-1 for "-", "S",
// "W", also for a written -0) for CombineAngle.
bool ParseCoordValueSigned(const TQVX_YQVCoordSys* system, std::string_view text, double& value, int& sign);
// Format 1 to 10: the value rounded to Format-1 decimals, halves to even.
void ApplyFormat(const TQVX_FiducialFieldRec& field, double& value);
// The field's formula with V standing for the value; on failure the value
// stays, the log (when given) gets the formula line of row n, false.
bool ApplyFormula(const TQVX_CoordTemplate& tmpl, size_t fieldIndex, int n, TImportLog* log, double& value);
// Sign x (|degrees| + |minutes| / 60 + |seconds| / 3600).
double CombineAngle(double degrees, double minutes, double seconds, int sign);
// Display values of the system (degrees, the user's unit; metres for an
// earth-centred system) to WGS 84 X, Y, Z; NaN when they do not convert.
void ToECEF(const TQVX_YQVCoordSys& system, double first, double second, double height, double& x, double& y, double& z);
// The value in shortest decimal form with the given decimal separator.
std::string ShortestNumber(double value, char decimalSeparator);

// --- names -------------------------------------------------------------------
// A file's bytes as UTF-8 lines without their ends: UTF-16LE and UTF-8 by
// their mark, others through text::DecodeEightBit.
std::vector<std::string> DecodedLines(const std::string& bytes);
// A name enclosed in double quotes loses them, a doubled quote inside
// becomes one; any other text stays.
std::string DequoteName(std::string_view text);
// The template way's name of a cell: decoded, dequoted with DequoteNames,
// the row number n when empty.
std::string ImportPointName(std::string_view cell, const TQVX_CoordTemplate& tmpl, int n);

// --- the template way's reader --------------------------------------------
// A file read one line at a time: UTF-16 files (by their mark) as UTF-16 when
// asked, every other as 8-bit lines; the line number counts every line. A
// line longer than maxLineBytes (bytes of the file) raises ExceptionQVX with
// its number before more of it is held (a point record is a few hundred bytes).
inline constexpr size_t kMaxTemplateLineBytes = size_t{1} << 20;
class TTemplateLineReader {
public:
    // Raises ExceptionQVX naming the file when it cannot be opened.
    TTemplateLineReader(const std::string& fileName, bool allowUtf16, size_t maxLineBytes = kMaxTemplateLineBytes);
    ~TTemplateLineReader();
    // False at the end of the file.
    bool Next(std::string& line);
    int LineNumber() const { return line_; }
    // Position / size, for the progress window.
    double Fraction() const;

private:
    struct Bytes;
    std::unique_ptr<Bytes> bytes_;
    std::string fileName_;
    size_t maxLineBytes_;
    bool utf16_ = false;
    bool bigEndian_ = false;  // UTF-16 with the mark FE FF
    int line_ = 0;
};

// --- one coordinate row -------------------------------------------------------
// What a row of a coordinate file gives, read by the template's roles.
struct TImportRow {
    int Number = 0;
    bool Failed = false;        // a coordinate, minute or second cell did not read
    bool HeightFailed = false;  // the height cell did not read (it counts 0)
    bool BaseFailed = false;    // a base coordinate, minute or second cell did not read
    bool BaseHeightFailed = false;
    bool AntennaHeightFailed = false;
    bool HasFirst = false, HasSecond = false, HasHeight = false;
    std::string Name;  // the cell as written (empty when none)
    bool HasName = false;
    double First = 0, Second = 0, Height = 0;
    int FirstSign = 1, SecondSign = 1;
    double LatMin = 0, LatSec = 0, LonMin = 0, LonSec = 0;
    double Sigma[3] = {0, 0, 0};
    // The base of a survey point.
    bool HasBaseFirst = false, HasBaseSecond = false, HasBaseHeight = false;
    double BaseFirst = 0, BaseSecond = 0, BaseHeight = 0;
    int BaseFirstSign = 1, BaseSecondSign = 1;
    double BaseLatMin = 0, BaseLatSec = 0, BaseLonMin = 0, BaseLonSec = 0;
    // Texts by role (joined or replaced as the role's class says).
    std::string Texts[kImportRoleCount];
    bool HasText[kImportRoleCount] = {};
    int64_t Integers[kImportRoleCount] = {};
    bool HasInteger[kImportRoleCount] = {};
    double Numbers[kImportRoleCount] = {};  // sigma, scale and antenna height
    bool HasNumber[kImportRoleCount] = {};

    // Degrees combined with minutes and seconds (the sign rule).
    double Latitude() const { return CombineAngle(First, LatMin, LatSec, FirstSign); }
    double Longitude() const { return CombineAngle(Second, LonMin, LonSec, SecondSign); }
    double BaseLatitude() const { return CombineAngle(BaseFirst, BaseLatMin, BaseLatSec, BaseFirstSign); }
    double BaseLongitude() const { return CombineAngle(BaseSecond, BaseLonMin, BaseLonSec, BaseSecondSign); }
};

// How a row's cells are read.
struct TRowReading {
    int Kind = 3;
    bool Window = false;
    bool RemoveHash = true;           // "#0" leaves coordinate cells
    bool HeightAnySeparator = false;  // heights with either decimal separator
    const TQVX_YQVCoordSys* System = nullptr;
    // Log labels by role; empty ones are the role captions.
    std::vector<std::string> Labels;
};

// Reads the cells of a line (the n-th cell by the n-th field of the
// template; cells beyond the last field are ignored) and logs every cell
// that does not read.
TImportRow ReadImportRow(const std::vector<std::string>& cells, const TQVX_CoordTemplate& tmpl, const TRowReading& reading, int n,
                         TImportLog& log);
// The row's first, second and height to WGS 84 X, Y, Z (angles combined);
// false when a value is missing or the conversion fails. With an
// earth-centred system a row whose height did not read gives false.
bool RowToECEF(const TImportRow& row, const TQVX_YQVCoordSys& system, double& x, double& y, double& z);

}  // namespace qvx
