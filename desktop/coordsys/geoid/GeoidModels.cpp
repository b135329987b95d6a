/*
 * Computes the height of the geoid above an ellipsoid from a gridded file, from spherical harmonic
 * coefficients or from scattered local points, and imports grid files. Each model answers
 * Height(longitude, latitude). Where the model converts, the position first goes from its own
 * system into the grid system, and the height shift of that step is taken off the result. The flat
 * grid keeps the last cell and window with their coefficients, so a change to file, values or
 * window size must invalidate them. The text importers fill a grid through its header,
 * AllocateData and SetValue. At the end, a factory wraps the models for project code, converting
 * units and turning failures into NaN.
 */
#include "coordsys/geoid/GeoidModels.h"
#include "utils/Text.h"

#include "core/BaseObject.h"
#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/Folders.h"
#include "core/Format.h"
#include "core/GeoRoutines.h"
#include "gnss/models/Geodesy.h"
#include "core/Params.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/Units.h"
#include "project/ProjectProperties.h"
#include "utils/DurableReplace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/mman.h>

namespace qvx {
namespace {

// Larger grids are refused rather than allocated (a damaged header must not
// ask for gigabytes); EGM96 at 2.5' has 37 million nodes.
constexpr int64_t kMaxNodes = int64_t{1} << 27;
// Marks a node without a value. A window holding such a node is evaluated bilinearly instead of by
// spline.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Falls back both on an empty text and on the literal placeholder, so a message stays readable
// when the string table has no entry for the id.
std::string UiText(int id, const char* fallback) {
    std::string t = GetStr(id);
    return t.empty() || t == "StringID not found" ? fallback : t;
}

// The whole string must be consumed: "12.5" passes, "12.5m" and "" do not. strtod also takes "inf"
// and "nan", so callers that need a finite value test for it themselves. It reads the decimal
// point of the current C locale, which is why the importers switch separators around their work.
bool ParseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

double Number(const std::string& s) {
    double v;
    if (!ParseNumber(s, v) || !std::isfinite(v)) throw ExceptionQVX("Illegal number \"" + s + "\"");
    return v;
}

// Accepts "12" and "12.0" but not "12.5" or "0". The upper bound of 2^27 keeps the cast to int32_t
// exact, and the product of two counts stays within 2^54, so callers can multiply them in 64 bits
// before testing the total.
int32_t Count(const std::string& s) {
    const double v = Number(s);
    if (v != std::trunc(v) || v < 1 || v > kMaxNodes) throw ExceptionQVX("Illegal grid size \"" + s + "\"");
    return static_cast<int32_t>(v);
}

// One system shared by the whole process, built at first use because the static is local to the
// function.
std::unique_ptr<TQVX_CoordSys>& DefaultSystemSlot() {
    static std::unique_ptr<TQVX_CoordSys> slot;
    return slot;
}

// A file name that names a file inside a folder and nothing else.
bool PlainFileName(const std::string& name) {
    // Both kinds of slash are refused whatever the platform. An embedded zero character is refused
    // too, since it would cut the name short when passed on as a C string.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// --- base ----------------------------------------------------------------------

const TQVX_CoordSys& TQVX_Geoid::DefaultGeoidSystem(TXNV_Database* paramDb) {
    // The first call decides: later calls return the same object even when they pass another
    // database. The system named in the process parameters is tried first, then the standard grid
    // system. If neither loads, or there is no database, the ID alone is set, which is enough for
    // the ID comparisons in the conversions.
    auto& slot = DefaultSystemSlot();
    if (!slot) {
        slot = std::make_unique<TQVX_CoordSys>(paramDb);
        const TQVX_Params* p = ProcessParams();
        if (paramDb && p && p->CoordSysID) slot->Load(p->CoordSysID);
        if (paramDb && slot->ID == 0) slot->Load(kGeoidGridSystemId);
        if (slot->ID == 0) slot->ID = kGeoidGridSystemId;
    }
    return *slot;
}

// References handed out by DefaultGeoidSystem dangle after this call; the next request builds a
// new object.
void TQVX_Geoid::FreeDefaultGeoidSystem() { DefaultSystemSlot().reset(); }

// system_ is constructed from paramDb_, so paramDb_ has to stay declared before it in the class.
// The database is set again after Assign so that system_ ends up on this object's database,
// whichever one the source system used.
TQVX_Geoid::TQVX_Geoid(const TQVX_CoordSys* system, TXNV_Database* paramDb)
    : paramDb_(paramDb ? paramDb : ProcessParamDatabase()), system_(paramDb_) {
    system_.Assign(system ? *system : DefaultGeoidSystem(paramDb_));
    system_.SetDatabase(paramDb_);
}

TQVX_Geoid::~TQVX_Geoid() = default;

// Built on demand from system_ as it is at that moment. Code that changes system_ has to reset
// converter_, otherwise positions would still be converted from the former system.
TQVX_CoordConverterNew& TQVX_Geoid::Converter() {
    if (!converter_) {
        converter_ = std::make_unique<TQVX_CoordConverterNew>(paramDb_);
        converter_->SetSystems(system_, DefaultGeoidSystem(paramDb_).Datum());
    }
    return *converter_;
}

void TQVX_Geoid::SetSystemID(int id) {
    if (id == system_.ID) return;
    system_.Load(id);
    converter_.reset();
}

// Compares datums, not systems: a projected and a geographic system on one datum leave the model
// and its converter untouched. That makes repeated calls for the same datum cheap.
void TQVX_Geoid::SetDatumOf(const TQVX_CoordSys& s) {
    if (s.Datum().ID == system_.Datum().ID) return;
    system_.Assign(s);
    system_.LoadGeographicOfRegion(s.Datum().ID);
    converter_.reset();
}

// Works in place. The converter is fed longitudes up to 180 and the result comes back as 0..360,
// so 350 goes in as -10 and an x of -10 comes out as 350. When the model is already in the grid
// system nothing is touched, not even the longitude range.
void TQVX_Geoid::ToGridSystem(double& longitude, double& latitude, double& height) {
    if (system_.ID == kGeoidGridSystemId) return;
    if (longitude > 180) longitude -= 360;
    double x, y, z;
    auto& c = Converter();
    if (!c.Forward(longitude, latitude, height, x, y, z))
        throw ExceptionQVX(c.LastError.empty() ? "Geoid: conversion failed" : c.LastError);
    longitude = x < 0 ? x + 360 : x;
    latitude = y;
    height = z;
}

// The reverse of ToGridSystem, through the same converter and with the same longitude ranges. The
// import uses it to find where a grid node lies in the source system.
void TQVX_Geoid::FromGridSystem(double& longitude, double& latitude, double& height) {
    if (system_.ID == kGeoidGridSystemId) return;
    if (longitude > 180) longitude -= 360;
    double x, y, z;
    auto& c = Converter();
    if (!c.Inverse(longitude, latitude, height, x, y, z))
        throw ExceptionQVX(c.LastError.empty() ? "Geoid: conversion failed" : c.LastError);
    longitude = x < 0 ? x + 360 : x;
    latitude = y;
    height = z;
}

// For callers that show or sum many heights: a point off the grid or a failed conversion becomes
// NaN instead of ending the whole run.
double GeoidHeightOrNaN(TQVX_Geoid& geoid, double longitude, double latitude) {
    try {
        return geoid.Height(longitude, latitude);
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// --- flat grid -------------------------------------------------------------------

TQVX_FlatGrid::TQVX_FlatGrid(const TQVX_CoordSys* system, TXNV_Database* paramDb)
    : TQVX_Geoid(system, paramDb), winC0_(std::numeric_limits<int>::max()), winR0_(std::numeric_limits<int>::max()) {}

// Negative counts give zero nodes, and the product is formed in size_t, so 70000 by 70000 does not
// overflow an int.
size_t TQVX_FlatGrid::NodeCount() const {
    return static_cast<size_t>(std::max(header.Columns, 0)) * static_cast<size_t>(std::max(header.Rows, 0));
}

TQVX_FlatGrid::~TQVX_FlatGrid() { Unmap(); }

// Clearing the pointer makes a second call harmless; the destructor, Close and Load all come
// through here.
void TQVX_FlatGrid::Unmap() {
    if (map_) munmap(const_cast<uint8_t*>(map_), mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
}

// A mapping outlives its descriptor, so closing the file alone would leave the old one in place.
void TQVX_FlatGrid::Close() {
    Unmap();
    TQVX_BinaryFileReader::Close();
    open_ = false;
}

// Opens gridFile_ and checks its header, but reads no heights: Locate fetches windows later and
// ReadAll the whole grid. Values loaded earlier are dropped even when the new file is then
// refused.
void TQVX_FlatGrid::Load() {
    Close();
    Open(gridFile_);
    FreeData();
    winC0_ = winR0_ = std::numeric_limits<int>::max();
    uint8_t raw[kTulgrHeaderSize] = {};
    const size_t got = ReadBlock(raw, kTulgrHeaderSize);
    // Parsed into a local copy and stored in the member once every check has passed, so a refused
    // file does not leave a half-checked header behind.
    TQVX_TxgeoHeader h;
    if (got >= 5 && std::memcmp(raw, "TXGEO", 5) == 0) {
        if (got < kTxgeoHeaderSize) throw ExceptionQVX("Grid file is shorter than its header");
        h = TQVX_TxgeoHeader::Parse(raw);
        if (h.HeaderSize != kTxgeoHeaderSize)
            throw ExceptionQVX(FormatText(UiText(340, "Wrong grid header size: %d instead %d"), int{h.HeaderSize}, 178));
        // Locate wraps longitudes by 360 degrees for kind 2, so a TXGEO header that leaves the
        // kind at 0 gets the same treatment.
        if (h.CoordKind == 0) h.CoordKind = 2;
        tulgr_ = false;
    } else if (got >= 5 && std::memcmp(raw, "TULGR", 5) == 0) {
        if (got < kTulgrHeaderSize) throw ExceptionQVX("Grid file is shorter than its header");
        h = TQVX_TxgeoHeader::ParseTulgr(raw);
        if (h.HeaderSize != kTulgrHeaderSize)
            throw ExceptionQVX(FormatText(UiText(340, "Wrong grid header size: %d instead %d"), int{h.HeaderSize}, 181));
        tulgr_ = true;
    } else {
        throw ExceptionQVX(UiText(339, "Wrong grid header signature"));
    }
    // Other sample types would be read as floats and give garbage heights.
    if (h.SampleType != kSampleFloat32)
        throw ExceptionQVX(FormatText("Unsupported grid sample type %d; only 32-bit float grids are read", h.SampleType));
    // The product is taken in 64 bits because two int32 counts can overflow. A zero step would
    // make the divisions in Locate meaningless.
    if (h.Columns < 1 || h.Rows < 1 || int64_t{h.Columns} * h.Rows > kMaxNodes || !std::isfinite(h.DX) || !std::isfinite(h.DY) ||
        h.DX == 0 || h.DY == 0 || !std::isfinite(h.X0) || !std::isfinite(h.Y0))
        throw ExceptionQVX("Illegal grid header");
    // Later reads through the mapping do no bounds check of their own and rest on this test. A 3
    // by 2 grid with a 178-byte header needs 178 + 6 * 4 = 202 bytes; extra bytes at the end are
    // tolerated.
    if (Size() < static_cast<int64_t>(h.HeaderSize) + int64_t{h.Columns} * h.Rows * 4)
        throw ExceptionQVX("Grid file is shorter than its values");
    header = h;
    // Without this, the first point falling in the same cell numbers as the last point of the
    // previous grid would be answered with that grid's coefficients.
    cellC_ = cellR_ = -1;
    open_ = true;
    // Without a mapping the windows are read with seeks and reads.
    void* m = mmap(nullptr, static_cast<size_t>(Size()), PROT_READ, MAP_SHARED, fd_, 0);
    if (m != MAP_FAILED) {
        map_ = static_cast<const uint8_t*>(m);
        mapSize_ = static_cast<size_t>(Size());
    }
}

// values_ serves two purposes: the whole grid while dataLoaded_ is true, or the current window
// while it is false. Taking it for the whole grid therefore invalidates the window. The size is
// checked here as well because importers fill the header without going through Load.
void TQVX_FlatGrid::AllocateData() {
    if (header.Columns < 1 || header.Rows < 1 || int64_t{header.Columns} * header.Rows > kMaxNodes)
        throw ExceptionQVX("Illegal grid size");
    values_.assign(NodeCount(), 0.0f);
    dataLoaded_ = true;
    winC0_ = winR0_ = std::numeric_limits<int>::max();
}

void TQVX_FlatGrid::FreeData() {
    values_.clear();
    values_.shrink_to_fit();
    dataLoaded_ = false;
    winC0_ = winR0_ = std::numeric_limits<int>::max();
}

// Takes the file's bytes as floats directly, without changing byte order. A short read frees the
// array, so a partly filled grid is not left marked as loaded.
void TQVX_FlatGrid::ReadAll() {
    if (!open_) throw ExceptionQVX(UiText(324, "No grid file is open"));
    AllocateData();
    Seek(0, header.HeaderSize);
    const size_t bytes = values_.size() * 4;
    if (ReadBlock(values_.data(), bytes) != bytes) {
        FreeData();
        throw ExceptionQVX("Grid file is shorter than its values");
    }
}

// Rows are stored one after another: with 4 columns, column 2 of row 1 is element 1 * 4 + 2 = 6.
// The row is widened to size_t before the multiplication.
void TQVX_FlatGrid::SetValue(int column, int row, float value) {
    if (!dataLoaded_) throw ExceptionQVX("Grid not loaded");
    if (column < 0 || row < 0 || column >= header.Columns || row >= header.Rows) throw ExceptionQVX("IllegalIndex");
    values_[static_cast<size_t>(row) * header.Columns + column] = value;
}

float TQVX_FlatGrid::Value(int column, int row) const {
    if (!dataLoaded_) throw ExceptionQVX("Grid not loaded");
    if (column < 0 || row < 0 || column >= header.Columns || row >= header.Rows) throw ExceptionQVX("IllegalIndex");
    return values_[static_cast<size_t>(row) * header.Columns + column];
}

// Mind the order of arguments: value, latitude, longitude. The position goes to the nearest node,
// so with X0 = 10 and DX = 0.5 the longitude 11.2 gives 2.4 and lands in column 2. The range is
// tested on the doubles, in a form that also refuses NaN, before the casts to int.
void TQVX_FlatGrid::SetValueAt(float value, double latitude, double longitude) {
    const double c = std::round((longitude - header.X0) / header.DX);
    const double r = std::round((latitude - header.Y0) / header.DY);
    if (!(c >= 0 && r >= 0 && c < header.Columns && r < header.Rows)) throw ExceptionQVX("IllegalIndex");
    SetValue(static_cast<int>(c), static_cast<int>(r), value);
}

// The window is 2 * halfSize + 1 nodes wide, 9 to 19. Size 9 is the one SplineFromMap can take
// straight from the mapping. The cell has to be forgotten too, or Locate would return early with
// coefficients made for the old size.
void TQVX_FlatGrid::SetWindowSize(int halfSize) {
    if (halfSize < 4 || halfSize > 9)
        throw ExceptionQVX(FormatText(UiText(325, "Unsupported window size %d; must be => 4 and <= 9"), halfSize));
    h_ = halfSize;
    cellC_ = cellR_ = -1;
    winC0_ = winR0_ = std::numeric_limits<int>::max();
}

// Makes row 0 the northernmost one. With Y0 = 40, Y1 = 42, DY = 1 and three rows, rows 0 and 2
// change places and the header becomes Y0 = 42, Y1 = 40, DY = -1. The middle row of an odd count
// stays where it is. A grid with negative DY is left alone.
void TQVX_FlatGrid::NormaliseRowOrder() {
    if (header.DY <= 0) return;
    if (dataLoaded_) {
        const size_t w = static_cast<size_t>(header.Columns);
        for (int top = 0, bottom = header.Rows - 1; top < bottom; ++top, --bottom)
            std::swap_ranges(values_.begin() + top * w, values_.begin() + (top + 1) * w, values_.begin() + bottom * w);
    }
    std::swap(header.Y0, header.Y1);
    header.DY = -header.DY;
    header.FormatRegion();
}

// Writes the whole grid to gridFile_ in the TXGEO layout, whichever layout it was read from. The
// file is assembled in memory first and handed over in one replacement.
void TQVX_FlatGrid::Save() {
    if (!dataLoaded_) throw ExceptionQVX("Grid not loaded");
    header.HeaderSize = kTxgeoHeaderSize;
    // The largest grid AllocateData permits takes 2^27 * 4 = 536870912 bytes, well below the cap.
    header.ValueSize = static_cast<int32_t>(std::min<size_t>(values_.size() * 4, INT32_MAX));
    const auto head = header.Serialize();
    std::string bytes(reinterpret_cast<const char*>(head.data()), head.size());
    bytes.append(reinterpret_cast<const char*>(values_.data()), values_.size() * 4);
    std::error_code ec;
    if (!durable::ReplaceFileContents(gridFile_, bytes, ec)) throw ExceptionQVX(ec.message() + " " + gridFile_);
}

// Prepares everything Height needs: the position in the grid system, the height shift dh, the
// fractions fx_ and fy_ inside the cell, and the coefficients. These are recomputed only as far as
// needed: a point in the same cell costs two fractions, a new cell a new window. The arguments are
// changed in place.
void TQVX_FlatGrid::Locate(double& lon, double& lat, double& dh) {
    dh = 0;
    if (system_.ID != kGeoidGridSystemId) ToGridSystem(lon, lat, dh);
    if (!open_) throw ExceptionQVX(UiText(324, "No grid file is open"));
    const TQVX_TxgeoHeader& g = header;
    if (g.CoordKind == 2) {
        // Brings the longitude into the range the grid itself uses. For a grid from -10 to 30, a
        // longitude of -5 becomes 355, exceeds the east edge and returns to -5; for a grid from 0
        // to 360 it stays 355. With negative DX the east edge is X0.
        if (lon < 0) lon += 360;
        if ((g.DX > 0 && lon > g.X1) || (g.DX < 0 && lon > g.X0)) lon -= 360;
    }
    const double cf = std::trunc((lon - g.X0) / g.DX), rf = std::trunc((lat - g.Y0) / g.DY);
    // The limit keeps the casts to int defined and leaves room for adding the half size. Written
    // as a negated comparison, it refuses NaN as well.
    if (!(std::fabs(cf) < 1e9 && std::fabs(rf) < 1e9)) throw ExceptionQVX("Grid: point is out of range");
    const int c = static_cast<int>(cf), r = static_cast<int>(rf);
    fx_ = (lon - g.X0 - c * g.DX) / g.DX;
    fy_ = (lat - g.Y0 - r * g.DY) / g.DY;
    // The fractions above are already renewed, so the stored coefficients can be used as they are.
    // Cell -1 stands for "none" and must not count as a match, hence the tests for zero or more.
    if (c == cellC_ && r == cellR_ && c >= 0 && r >= 0) return;
    cellC_ = c;
    cellR_ = r;
    // The spline needs h_ nodes on every side of the cell's first node. With h_ = 9 and 100
    // columns that holds for columns 9 to 90; outside them the cell is read alone and evaluated
    // bilinearly.
    if (c - h_ >= 0 && r - h_ >= 0 && c + h_ < g.Columns && r + h_ < g.Rows) {
        edge_ = false;
        newC0_ = c - h_;
        newR0_ = r - h_;
        newW_ = newH_ = 2 * h_ + 1;
    } else {
        edge_ = true;
        newC0_ = c;
        newR0_ = r;
        // The last cell uses its far node too: it lies inside the grid.
        newW_ = c + 1 < g.Columns ? 2 : 1;
        newH_ = r + 1 < g.Rows ? 2 : 1;
        if (c < 0 || r < 0 || c + newW_ - 1 >= g.Columns || r + newH_ - 1 >= g.Rows) {
            // Forget the cell, otherwise a second call for the same point would take the early
            // return above and answer with older coefficients instead of throwing.
            cellC_ = cellR_ = -1;
            throw ExceptionQVX("Grid: point is out of range");
        }
    }
    if (newC0_ != winC0_ || newR0_ != winR0_ || newW_ != winW_ || newH_ != winH_) {
        // The direct route sets the window fields and bilinear_ itself. When it declines,
        // LoadWindow reads the nodes and finds out whether a gap was the reason.
        if (!edge_ && SplineFromMap()) return;
        LoadWindow();
        bilinear_ = edge_ || gap_;
        if (bilinear_) {
            CellCoefficients();
        } else {
            SplineCoefficients();
        }
    }
}

// Reads the window chosen by Locate into values_, replacing the whole grid if one was loaded
// there. dataLoaded_ therefore goes false, so Value and SetValue throw instead of indexing a
// window as if it were the grid.
void TQVX_FlatGrid::LoadWindow() {
    winC0_ = std::numeric_limits<int>::max();  // invalid until read whole
    values_.assign(static_cast<size_t>(newW_) * newH_, 0.0f);
    dataLoaded_ = false;
    gap_ = false;
    for (int i = 0; i < newH_; ++i) {
        // File offset of the window's row i, computed in 64 bits. With 100 columns, a 178-byte
        // header and a window starting at column 5, row 2, the first row begins at 178 + 4 * (5 +
        // 100 * 2) = 998.
        const int64_t at = header.HeaderSize + 4 * (int64_t{newC0_} + int64_t{header.Columns} * (newR0_ + i));
        const size_t bytes = static_cast<size_t>(newW_) * 4;
        if (map_) {
            // Load checked that the file holds every value.
            std::memcpy(&values_[static_cast<size_t>(i) * newW_], map_ + at, bytes);
            continue;
        }
        Seek(0, at);
        if (ReadBlock(&values_[static_cast<size_t>(i) * newW_], bytes) != bytes)
            throw ExceptionQVX("Grid file is shorter than its values");
    }
    for (float v : values_)
        if (std::isnan(v)) gap_ = true;
    winC0_ = newC0_;
    winR0_ = newR0_;
    winW_ = newW_;
    winH_ = newH_;
    winC1_ = winC0_ + winW_ - 1;
    winR1_ = winR0_ + winH_ - 1;
}

bool TQVX_FlatGrid::SplineFromMap() {
    // The full 19 x 19 window of a mapped grid, straight from the file. A gap
    // anywhere in the window turns the coefficients into NaN; the caller then
    // reads the window the general way and goes bilinear.
    if (!map_ || h_ != 9) return false;
    const size_t stride = static_cast<size_t>(header.Columns) * 4;
    const uint8_t* first =
        map_ + header.HeaderSize + 4 * (static_cast<size_t>(newC0_) + static_cast<size_t>(header.Columns) * newR0_);
    // Computed aside and copied only on success, so a declined attempt leaves spline_ as it was.
    double sum[4][4];
    if (!geoidgrid::windowSplineCoefficients(first, stride, h_, sum)) return false;
    std::memcpy(spline_, sum, sizeof spline_);
    // The nodes were not copied into values_, so nothing in it may be taken for the current grid
    // any more.
    dataLoaded_ = false;
    gap_ = false;
    bilinear_ = false;
    winC0_ = newC0_;
    winR0_ = newR0_;
    winW_ = newW_;
    winH_ = newH_;
    winC1_ = winC0_ + winW_ - 1;
    winR1_ = winR0_ + winH_ - 1;
    return true;
}

void TQVX_FlatGrid::SplineCoefficients() {
    // A window without gaps: NaN coefficients can only come from infinite nodes.
    (void)geoidgrid::windowSplineCoefficients(values_.data(), static_cast<size_t>(winW_) * 4, h_, spline_);
}

// Prepares a_ for BilinearValue, which must read the same layout: one value, a value and a
// difference, or the four terms of a full cell.
void TQVX_FlatGrid::CellCoefficients() {
    std::fill(std::begin(a_), std::end(a_), 0.0);
    if (edge_) {
        if (winW_ == 1 && winH_ == 1) {
            a_[0] = values_[0];
            return;
        }
        // A strip of two nodes is stored the same way in either direction, so one formula serves
        // both. Nodes 10 and 12 give a_ = {10, 2}; at fraction 0.25 the height is 10.5.
        if (winW_ == 1 || winH_ == 1) {
            a_[0] = values_[0];
            a_[1] = values_[1] - values_[0];
            return;
        }
        geoidgrid::cellCoefficients(values_[0], values_[1], values_[2], values_[3], a_);
        return;
    }
    // Gap mode in a full window: the corners of the point's own cell.
    const int cc = cellC_ - winC0_, rr = cellR_ - winR0_;
    auto at = [&](int col, int row) { return double{values_[static_cast<size_t>(row) * winW_ + col]}; };
    geoidgrid::cellCoefficients(at(cc, rr), at(cc + 1, rr), at(cc, rr + 1), at(cc + 1, rr + 1), a_);
}

// A window one column wide varies along the rows and uses fy_; one that is one row high uses fx_.
// These cases arise when the cell is the last column or row and has no far node.
double TQVX_FlatGrid::BilinearValue() const {
    if (winW_ > 1 && winH_ > 1) return geoidgrid::cellValue(a_, fx_, fy_);
    if (winW_ == 1 && winH_ == 1) return a_[0];
    if (winW_ == 1) return a_[0] + a_[1] * fy_;
    return a_[0] + a_[1] * fx_;
}

double TQVX_FlatGrid::SplineValue() const { return geoidgrid::windowSplineValue(spline_, fx_, fy_); }

// dh is the height, above the grid's ellipsoid, of the point that has height zero in the model's
// own system. If the grid gives 30 and dh is 50, the geoid lies 20 below the model's ellipsoid and
// the result is -20.
double TQVX_FlatGrid::Height(double longitude, double latitude) {
    double dh;
    Locate(longitude, latitude, dh);
    return (bilinear_ ? BilinearValue() : SplineValue()) - dh;
}

// Puts a TXGEO header in front of the value bytes of the open file, which are copied unchanged up
// to its end. The header is a copy, since the member still has to describe the source file while
// it is being read.
void TQVX_FlatGrid::WriteConverted(const std::string& targetFile) {
    TQVX_TxgeoHeader h = header;
    std::memcpy(h.Magic, "TXGEO", 5);
    std::memcpy(h.Version, "102", 3);
    h.HeaderSize = kTxgeoHeaderSize;
    const auto head = h.Serialize();
    durable::Replacement out(targetFile);
    {
        std::ofstream f(out.Path(), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        Seek(0, header.HeaderSize);
        std::vector<char> block(16384);
        while (true) {
            const size_t n = ReadBlock(block.data(), block.size());
            if (n == 0) break;
            f.write(block.data(), static_cast<std::streamsize>(n));
        }
        f.flush();
        // Stream errors are sticky, so this one test after the flush covers every write above.
        // Commit is reached only when it passes and the stream has been closed by the end of the
        // block.
        if (!f) throw ExceptionQVX("Write error " + targetFile);
    }
    out.Commit();
}

// Handles the file itself and then a .bin or .BIN file of the same stem beside it, if there is
// one. Each is loaded first, so its header is checked before anything is written. Returns the
// first target's path, also when that file was already in place. The object stays loaded with the
// last file handled.
std::string TQVX_FlatGrid::CopyTo(const std::string& sourceFile, const std::string& targetFolder) {
    namespace fs = std::filesystem;
    std::string firstTarget;
    for (const char* ext : {".grd", ".bin"}) {
        fs::path src(sourceFile);
        if (std::string(ext) == ".bin") {
            src.replace_extension(".bin");
            std::error_code ec;
            if (!fs::is_regular_file(src, ec)) {
                src.replace_extension(".BIN");
                if (!fs::is_regular_file(src, ec)) continue;
            }
        }
        Close();
        gridFile_ = src.string();
        Load();
        std::string base = text::ToLowerAscii(fs::path(src).replace_extension(ext).filename().string());
        const size_t at = base.find("customgeoid");
        // The 11 characters of "customgeoid" give way to the name in the grid header. With an
        // empty grid name "customgeoid.grd" would shrink to ".grd", which the comparison with ext
        // below refuses.
        if (at != std::string::npos) base.replace(at, 11, text::ToLowerAscii(header.GridName()));
        // The grid name comes from the file: it must name a file, not a path.
        if (!PlainFileName(base) || base == ext) throw ExceptionQVX("Illegal grid file name \"" + base + "\"");
        const fs::path target = fs::path(targetFolder) / base;
        if (firstTarget.empty()) firstTarget = target.string();
        // Source and target are the same file, apart from letter case; copying it over itself is
        // skipped.
        if (text::ToLowerAscii(target.string()) == text::ToLowerAscii(src.string())) continue;
        if (tulgr_) {
            WriteConverted(target.string());
        } else {
            std::error_code ec;
            fs::copy_file(src, target, fs::copy_options::overwrite_existing, ec);
            if (ec) throw ExceptionQVX(ec.message() + " " + target.string());
        }
    }
    return firstTarget;
}

// --- import ------------------------------------------------------------------------

void TQVX_FlatGrid::ImportText(TQVX_TextGridImport& importer) {
    importer.Grid = this;
    // The setting belongs to the importer and outlives this call, so it is put back on success and
    // on failure alike.
    importer.UseDotDecimalSeparator();
    try {
        ImportToWGS84(importer);
    } catch (...) {
        importer.RestoreDecimalSeparator();
        throw;
    }
    importer.RestoreDecimalSeparator();
}

// Text in the grid system is read straight into this grid. Text in another system goes into a
// temporary grid first, which is then sampled at the same node positions taken as grid system
// coordinates.
void TQVX_FlatGrid::ImportToWGS84(TQVX_TextGridImport& importer) {
    // A failed import leaves the grid as it was.
    const TQVX_TxgeoHeader oldHeader = header;
    std::vector<float> oldValues = values_;
    const bool oldLoaded = dataLoaded_;
    // May run once only, because it moves the saved values back. The window and cell are
    // invalidated since values_ has changed under them.
    auto restore = [&] {
        header = oldHeader;
        values_ = std::move(oldValues);
        dataLoaded_ = oldLoaded;
        winC0_ = winR0_ = std::numeric_limits<int>::max();
        cellC_ = cellR_ = -1;
        importer.Grid = this;
    };
    if (system_.ID == kGeoidGridSystemId) {
        try {
            importer.Grid = this;
            importer.Seek(0, 0);
            importer.Import();
            NormaliseRowOrder();
        } catch (...) {
            restore();
            throw;
        }
        return;
    }
    const std::string dir = CreateTempDir();
    try {
        // Declared inside the try block, so it is destroyed, and its file released, before the
        // temporary folder is deleted.
        TQVX_FlatGrid t(&DefaultGeoidSystem(paramDb_), paramDb_);
        // With this ID the temporary grid's Height does no conversion of its own; the loop below
        // does it, and a second one would shift the points twice.
        t.system_.ID = kGeoidGridSystemId;  // filled in grid coordinates
        importer.Grid = &t;
        importer.Seek(0, 0);
        importer.Import();
        t.NormaliseRowOrder();
        t.gridFile_ = (std::filesystem::path(dir) / "temp.grd").string();
        // Height reads its windows from a file, not from values held in memory, so the imported
        // grid is saved and loaded back before it can be sampled.
        t.Save();
        t.FreeData();
        t.Load();
        header = t.header;
        header.FormatRegion();
        std::memset(header.DatumText, 0, sizeof header.DatumText);
        std::memcpy(header.DatumText, "WGS84", 5);
        AllocateData();
        for (int i = 0; i < header.Rows; ++i)
            for (int j = 0; j < header.Columns; ++j) {
                double lon = ColumnLongitude(j), lat = RowLatitude(i), h = 0;
                // Stays NaN if the node cannot be converted or falls outside the source grid,
                // which leaves a gap instead of ending the import.
                float v = kNaN;
                try {
                    FromGridSystem(lon, lat, h);
                    // h is the height, in the source system, of a node lying on the grid system's
                    // ellipsoid. With a source geoid height of 5 and h = -40, the geoid stands 45
                    // above that ellipsoid.
                    v = static_cast<float>(t.Height(lon, lat) - h);
                } catch (const std::exception&) {
                }
                values_[static_cast<size_t>(i) * header.Columns + j] = v;
            }
        // The importer must not keep pointing at t, which ends with this block.
        importer.Grid = this;
        t.Close();
    } catch (...) {
        // The conversion's failure is not passed on: the grid holds no values.
        FreeData();
        importer.Grid = this;
    }
    DeleteDirTree(dir, true);
}

TQVX_TextGridImport::TQVX_TextGridImport(const std::string& fileName) : TQVX_TextFileReader(fileName) {}

void TQVX_TextGridImport::Import() {
    ReadHeader();
    ReadValues();
}

// Fields come as first latitude, first longitude, latitude step, longitude step, then rows and
// columns on the same line or, after exactly four fields, on the next. "50 10 -0.5 0.5" followed
// by "3 5" gives X1 = 10 + 4 * 0.5 = 12 and Y1 = 50 - 2 * 0.5 = 49. Allocation comes last because
// it takes its size from the header.
void TQVX_TextGridImport::ReadHeader() {
    TQVX_TxgeoHeader& h = Grid->header;
    auto f = ReadFieldsD();
    if (f.size() != 4 && f.size() < 6) throw ExceptionQVX("Illegal grid header");
    const double y0 = Number(f[0]), x0 = Number(f[1]), dy = Number(f[2]), dx = Number(f[3]);
    int32_t rows, columns;
    if (f.size() == 4) {
        auto g = ReadFieldsD();
        if (g.size() < 2) throw ExceptionQVX("Illegal grid header");
        rows = Count(g[0]);
        columns = Count(g[1]);
    } else {
        rows = Count(f[4]);
        columns = Count(f[5]);
    }
    if (dx == 0 || dy == 0 || int64_t{rows} * columns > kMaxNodes) throw ExceptionQVX("Illegal grid header");
    h.X0 = x0;
    h.Y0 = y0;
    h.DX = dx;
    h.DY = dy;
    h.X1 = x0 + (columns - 1) * dx;
    h.Y1 = y0 + (rows - 1) * dy;
    h.CoordKind = 2;
    h.SetDimensions(columns, rows);
    Grid->AllocateData();
}

// Values fill the grid row by row wherever the line breaks fall. Blank lines are skipped and
// anything after the last node is ignored, but too few values are an error.
void TQVX_TextGridImport::ReadValues() {
    const int64_t total = int64_t{Grid->header.Columns} * Grid->header.Rows;
    int64_t n = 0;
    while (!Eof() && n < total) {
        const auto f = ReadFields();
        if (f.empty() || f[0].empty()) continue;
        for (const auto& s : f) {
            if (n >= total) break;
            float v;
            if (s == "NAN" || s == "NaN" || s == "nan") {
                v = kNaN;
            } else {
                double d;
                if (!ParseNumber(s, d) || !std::isfinite(d)) throw ExceptionQVX("Illegal grid value \"" + s + "\"");
                v = static_cast<float>(d);
            }
            // With 5 columns, value number 7, counted from zero, goes to column 2 of row 1.
            Grid->SetValue(static_cast<int>(n % Grid->header.Columns), static_cast<int>(n / Grid->header.Columns), v);
            ++n;
        }
    }
    if (n < total)
        throw ExceptionQVX(FormatText("The grid holds %d values instead of %d", static_cast<int>(n), static_cast<int>(total)));
}

TQVX_XYZGridImport::TQVX_XYZGridImport(const std::string& fileName) : TQVX_TextGridImport(fileName) {}

void TQVX_XYZGridImport::Import() {
    DetectFormat();
    Grid->ImportXYZ(*this);
}

// Looks at the first line without its leading blanks and returns to the former reading position.
void TQVX_XYZGridImport::DetectFormat() {
    const int64_t at = Position();
    Seek(0, 0);
    std::string line = ReadLine();
    const size_t b = line.find_first_not_of(" \t\r\n");
    line = b == std::string::npos ? std::string() : line.substr(b);
    AusGeoid = line.rfind("AUSGeoid98 V1.0", 0) == 0;
    Seek(0, at);
}

// The first character of the degrees field is the hemisphere letter. "S28", "30", "0" gives -(28 +
// 30 / 60) = -28.5. The sign is taken from the letter and applied to the whole sum, so "S0" with
// 30 minutes still gives -0.5.
double AusGeoidAngle(const std::string& degrees, const std::string& minutes, const std::string& seconds) {
    if (degrees.size() < 2) throw ExceptionQVX("Illegal number \"" + degrees + "\"");
    const double sign = (degrees[0] == 'S' || degrees[0] == 'W' || degrees[0] == 's' || degrees[0] == 'w') ? -1 : 1;
    const double d = Number(degrees.substr(1, 10)), m = Number(minutes), s = Number(seconds);
    return sign * (d + (m + s / 60.0) / 60.0);
}

// Brings both formats to the order latitude, longitude, height as text, so ImportXYZ can parse
// them alike. Lines of the AUSGeoid format that carry no node return one empty field, which
// ImportXYZ treats as a blank line.
std::vector<std::string> TQVX_XYZGridImport::ReadLineFields() {
    auto f = ReadFields();
    if (!AusGeoid) return f;
    if (f.empty() || f[0] != "GEO" || f.size() < 8) return {std::string()};
    try {
        char lat[64], lon[64];
        std::snprintf(lat, sizeof lat, "%.12f", AusGeoidAngle(f[2], f[3], f[4]));
        std::snprintf(lon, sizeof lon, "%.12f", AusGeoidAngle(f[5], f[6], f[7]));
        return {lat, lon, f[1]};
    } catch (const ExceptionQVX&) {
        // Three fields that do not parse as numbers: ImportXYZ passes over such a line, whereas
        // fewer than three fields would end the import.
        return {"-", "-", "-"};
    }
}

// Reads the text twice: once to derive origin, steps and size from the coordinates, once to place
// the heights. Lines may therefore come in any order. The previous values are released at the
// start and are not brought back if the import fails.
void TQVX_FlatGrid::ImportXYZ(TQVX_XYZGridImport& in) {
    FreeData();
    in.UseDotDecimalSeparator();
    // Keeps the two largest and two smallest distinct values; differences up to 1e-6 count as the
    // same value. Longitudes 10, 10.5 and 11 give min1 = 10, min2 = 10.5, max2 = 10.5, max1 = 11.
    // The starting values of 370 lie outside the accepted 360 degrees and so also mean "not
    // found".
    struct Extremes {
        double max1 = -370, max2 = -370, min1 = 370, min2 = 370;
        void Add(double v) {
            if (v > max1 + 1e-6) {
                max2 = max1;
                max1 = v;
            } else if (v < max1 - 1e-6 && v > max2 + 1e-6) {
                max2 = v;
            }
            if (v < min1 - 1e-6) {
                min2 = min1;
                min1 = v;
            } else if (v > min1 + 1e-6 && v < min2 - 1e-6) {
                min2 = v;
            }
        }
    } lat, lon;
    try {
        in.Seek(0, 0);
        bool first = true;
        int64_t nodes = 0;
        while (!in.Eof()) {
            const auto f = in.ReadLineFields();
            if (f.empty() || (f.size() == 1 && f[0].empty())) continue;
            if (f.size() < 3) throw ExceptionQVX("Number of column less then 3");
            double a, b, v;
            const bool numbers = ParseNumber(f[0], a) && ParseNumber(f[1], b) && ParseNumber(f[2], v);
            if (first) {
                first = false;
                double t;
                if (!ParseNumber(f[0], t)) continue;
            }
            if (!numbers || !std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 360 || std::fabs(b) > 360) continue;
            lat.Add(a);
            lon.Add(b);
            ++nodes;
        }
        // A second value still at its start means all points share one longitude or one latitude,
        // and no step can be derived.
        if (nodes < 4 || lon.min2 >= 370 || lat.max2 <= -370) throw ExceptionQVX("Illegal grid format 1");
        header.X0 = lon.min1;
        header.DX = lon.min2 - lon.min1;
        header.Y0 = lat.max1;
        // Smallest minus next smallest, hence negative: row 0 is the northernmost, as
        // NormaliseRowOrder also leaves it.
        header.DY = lat.min1 - lat.min2;
        header.X1 = lon.max1;
        header.Y1 = lat.min1;
        const double dxEnd = lon.max1 - lon.max2;
        // The step at the western end must match the one at the eastern end within 0.1 percent:
        // 0.5 against 0.5004 passes, 0.5 against 0.501 does not. The latitudes are tested in the
        // same way below.
        if (std::fabs(header.DX - dxEnd) / std::min(header.DX, dxEnd) > 0.001) throw ExceptionQVX("Illegal grid format 1");
        const double dyEnd = lat.max1 - lat.max2;
        if (std::fabs(dyEnd - std::fabs(header.DY)) / std::min(dyEnd, std::fabs(header.DY)) > 0.001)
            throw ExceptionQVX("Illegal grid format 2");
        // Rounded because the division is rarely exact; 10 to 11 in steps of 0.5 makes 2 + 1 = 3
        // columns.
        const double columns = std::round((header.X1 - header.X0) / header.DX) + 1;
        const double rows = std::round((header.Y1 - header.Y0) / header.DY) + 1;
        if (!(columns >= 1 && rows >= 1 && columns * rows <= static_cast<double>(kMaxNodes)))
            throw ExceptionQVX("Illegal grid size");
        header.CoordKind = 2;
        header.SetDimensions(static_cast<int32_t>(columns), static_cast<int32_t>(rows));
        AllocateData();
        // Nodes that no line mentions stay gaps instead of becoming heights of zero.
        std::fill(values_.begin(), values_.end(), kNaN);
        in.Seek(0, 0);
        while (!in.Eof()) {
            const auto f = in.ReadLineFields();
            if (f.size() < 3) continue;
            double a, b, v;
            if (!ParseNumber(f[0], a) || !ParseNumber(f[1], b) || !ParseNumber(f[2], v)) continue;
            // Points that round to a place outside the grid are passed over. If two lines hit the
            // same node, the later one wins.
            try {
                SetValueAt(static_cast<float>(v), a, b);
            } catch (const ExceptionQVX&) {
            }
        }
    } catch (...) {
        in.RestoreDecimalSeparator();
        throw;
    }
    in.RestoreDecimalSeparator();
}

// --- EGM96 ---------------------------------------------------------------------

namespace {

constexpr double kEgmGM = 398600500000000.0, kEgmA = gnss::models::kWgs84SemiMajorAxis, kGammaE = 9.7803253359,
                 kSomigliana = 0.00193185265246, kEgmE2 = 0.00669437999013;
// Size of a triangle of degrees 0 to kNMax with orders 0 to n in each degree.
constexpr size_t kEgmTerms = (TQVX_EGMGeoid::kNMax + 1) * (TQVX_EGMGeoid::kNMax + 2) / 2;

// Degree n starts after the n * (n + 1) / 2 terms of the lower degrees: (2, 0) is 3, (2, 1) is 4
// and (3, 0) is 6. Holds for 0 <= m <= n; callers check this for numbers read from files.
inline size_t EgmIndex(int n, int m) { return static_cast<size_t>(n * (n + 1) / 2 + m); }

// Cuts a fixed-width field by 1-based column numbers, both ends included, and trims it. A line too
// short to reach the field gives an empty string, which Number then refuses.
std::string Columns(const std::string& line, size_t first, size_t last) {
    if (line.size() < first) return {};
    std::string f = line.substr(first - 1, last - first + 1);
    const size_t b = f.find_first_not_of(" \t\r\n"), e = f.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : f.substr(b, e - b + 1);
}

// Capped before the cast so that a huge number cannot overflow int, yet still exceeds kNMax and is
// rejected by the callers.
int Degree(const std::string& s) {
    const double v = Number(s);
    if (v != std::trunc(v) || v < 0) throw ExceptionQVX("Illegal degree \"" + s + "\"");
    return static_cast<int>(std::min(v, 100000.0));
}

double AnySep(const std::string& s) {
    try {
        return StrToFloatAnySep(s);
    } catch (const std::exception&) {
        throw ExceptionQVX("Illegal number \"" + s + "\"");
    }
}

}  // namespace

// The arrays start at zero, so a term absent from the files adds nothing. An empty folder means
// the configured one.
TQVX_EGMGeoid::TQVX_EGMGeoid(const std::string& folder, TXNV_Database* paramDb)
    : TQVX_Geoid(nullptr, paramDb), hc_(kEgmTerms), hs_(kEgmTerms), cc_(kEgmTerms), cs_(kEgmTerms), p_(kEgmTerms) {
    std::string dir = folder.empty() ? Dirs().EGM96Dir : folder;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    LoadCorrections(dir + "CORRCOEF");
    LoadCoefficients(dir + "EGM96");
}

// A missing file ends construction with an exception, unlike a failure in LoadCoefficients. Terms
// beyond kNMax are skipped one by one, so their order in the file does not matter.
void TQVX_EGMGeoid::LoadCorrections(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw ExceptionQVX(FormatText(UiText(407, "File \"%s\" not exists"), file));
    TQVX_TextFileReader in(file);
    while (!in.Eof()) {
        const std::string line = in.ReadLine();
        if (Columns(line, 1, line.size()).empty()) continue;
        const int n = Degree(Columns(line, 2, 4)), m = Degree(Columns(line, 6, 8));
        if (n > kNMax || m > n) continue;
        cc_[EgmIndex(n, m)] = AnySep(Columns(line, 11, 35));
        cs_[EgmIndex(n, m)] = AnySep(Columns(line, 38, 62));
    }
}

// Stops at the first degree beyond kNMax, so the file has to be sorted by degree. An error while
// reading is kept in LoadError and the object is still built.
void TQVX_EGMGeoid::LoadCoefficients(const std::string& file) {
    try {
        TQVX_TextFileReader in(file);
        while (!in.Eof()) {
            const std::string line = in.ReadLine();
            if (Columns(line, 1, line.size()).empty()) continue;
            const int n = Degree(Columns(line, 2, 4)), m = Degree(Columns(line, 6, 8));
            if (n > kNMax) break;
            if (m > n) throw ExceptionQVX("Illegal order in " + file);
            hc_[EgmIndex(n, m)] = AnySep(Columns(line, 10, 28));
            hs_[EgmIndex(n, m)] = AnySep(Columns(line, 30, 48));
        }
    } catch (const std::exception& e) {
        LoadError = e.what();
    }
    // The even zonal terms of the normal field come off.
    hc_[EgmIndex(2, 0)] += 0.00108262982131 / std::sqrt(5.0);
    hc_[EgmIndex(4, 0)] += -2.37091120053e-06 / 3.0;
    hc_[EgmIndex(6, 0)] += 6.08346498882e-09 / std::sqrt(13.0);
    hc_[EgmIndex(8, 0)] += -1.4268108792e-11 / std::sqrt(17.0);
    hc_[EgmIndex(10, 0)] += 1.21439275882e-14 / std::sqrt(21.0);
}

// Sums the harmonic series for the potential left after the normal field, divides it by normal
// gravity and adds the correction series. p_ is a work array kept in the object, so calls on one
// object must not overlap.
double TQVX_EGMGeoid::Height(double longitude, double latitude) {
    const EllipsoidAxes wgs{
        gnss::models::kWgs84SemiMajorAxis,
        gnss::models::kWgs84SemiMajorAxis - gnss::models::kWgs84SemiMajorAxis / gnss::models::kWgs84InverseFlattening};
    double x, y, z;
    BLHToXYZ(latitude, longitude, 0, &wgs, x, y, z);
    // The series needs the geocentric radius and latitude, while normal gravity below uses the
    // geodetic latitude as given; the two are not interchangeable.
    const double r = std::sqrt(x * x + y * y + z * z), phic = std::atan2(z, std::sqrt(x * x + y * y));
    const double sphi = std::sin(latitude * M_PI / 180);
    const double gamma = kGammaE * (1 + kSomigliana * sphi * sphi) / std::sqrt(1 - kEgmE2 * sphi * sphi);
    // Fully normalised Legendre functions of cos θ, θ the colatitude.
    const double t = std::sin(phic), u = std::cos(phic);  // cos θ, sin θ
    const int N = kNMax;
    // Square roots of 0 to 2N + 1, the largest index the recursion asks for.
    std::vector<double> rt(2 * N + 2);
    for (size_t i = 0; i < rt.size(); ++i) rt[i] = std::sqrt(static_cast<double>(i));
    double pmm = 1;
    for (int m = 0; m <= N; ++m) {
        // Order 1 needs its own start: the general step would give sqrt(3/2) * u instead of
        // sqrt(3) * u, as the normalisation differs between order 0 and the others.
        if (m == 1)
            pmm = rt[3] * u;
        else if (m > 1)
            pmm = rt[2 * m + 1] / rt[2 * m] * u * pmm;
        p_[EgmIndex(m, m)] = pmm;
        if (m + 1 <= N) p_[EgmIndex(m + 1, m)] = rt[2 * m + 3] * t * pmm;
        // Each order is climbed by degree from its two predecessors, so the diagonal term and the
        // one above it must already be stored.
        for (int n = m + 2; n <= N; ++n)
            p_[EgmIndex(n, m)] = rt[2 * n + 1] / (rt[n + m] * rt[n - m]) *
                                 (rt[2 * n - 1] * t * p_[EgmIndex(n - 1, m)] -
                                  rt[n + m - 1] * rt[n - m - 1] / rt[2 * n - 3] * p_[EgmIndex(n - 2, m)]);
    }
    std::vector<double> sl(N + 1), cl(N + 1);
    const double lam = longitude * M_PI / 180;
    cl[0] = 1;
    sl[0] = 0;
    cl[1] = std::cos(lam);
    sl[1] = std::sin(lam);
    for (int m = 2; m <= N; ++m) {
        // Sines and cosines of m * lam come from the two preceding multiples, which spares a
        // library call per order.
        sl[m] = 2 * cl[1] * sl[m - 1] - sl[m - 2];
        cl[m] = 2 * cl[1] * cl[m - 1] - cl[m - 2];
    }
    const double q = kEgmA / r;
    // qn starts at the first power and is multiplied before use, so degree 2 gets the square of q.
    // Degrees 0 and 1 take no part in T.
    double T = 0, corr = 0, qn = q;
    for (int n = 2; n <= N; ++n) {
        qn *= q;
        double sum = 0;
        for (int m = 0; m <= n; ++m) {
            const size_t k = EgmIndex(n, m);
            sum += p_[k] * (hc_[k] * cl[m] + hs_[k] * sl[m]);
            corr += p_[k] * (cc_[k] * cl[m] + cs_[k] * sl[m]);
        }
        T += qn * sum;
    }
    // The loop began at degree 2, so the correction terms of degrees 0 and 1 are added here. Sine
    // terms of order 0 are left out because sl[0] is zero.
    corr += cc_[0] + p_[EgmIndex(1, 0)] * cc_[EgmIndex(1, 0)] +
            p_[EgmIndex(1, 1)] * (cc_[EgmIndex(1, 1)] * cl[1] + cs_[EgmIndex(1, 1)] * sl[1]);
    return T * kEgmGM / (r * gamma) + corr / 100 - 0.53;
}

}  // namespace qvx

namespace qvx {

TQVX_LocalGeoid::TQVX_LocalGeoid(const TQVX_CoordSys* system, TXNV_Database* paramDb) : TQVX_Geoid(system, paramDb) {}

// Keeps the first n points when shrinking; a negative count empties the list.
void TQVX_LocalGeoid::SetCount(int n) { points_.resize(static_cast<size_t>(std::max(n, 0))); }

// Grows the list to fit the index, so points may be set without SetCount. Growing can move the
// storage and invalidate references obtained from GetPoint.
void TQVX_LocalGeoid::SetPoint(int i, const TQVX_LocalGeoidPoint& p) {
    if (i < 0) throw ExceptionQVX("TQVX_LocalCeoid: Index out of bounds");
    if (static_cast<size_t>(i) >= points_.size()) points_.resize(static_cast<size_t>(i) + 1);
    points_[static_cast<size_t>(i)] = p;
}

const TQVX_LocalGeoidPoint& TQVX_LocalGeoid::GetPoint(int i) const {
    if (i < 0 || static_cast<size_t>(i) >= points_.size()) throw ExceptionQVX("TQVX_LocalCeoid: Index out of bounds");
    return points_[static_cast<size_t>(i)];
}

void TQVX_LocalGeoid::Load() {
    if (!paramDb_) throw ExceptionQVX("No parameter database");
    dao::Variant id;
    paramDb_->QueryValueBound("SELECT ID FROM [LocalGeoidHeader] WHERE GeoidName = ?", {name_}, 0, id);
    if (id.IsNull()) throw ExceptionQVX(FormatText(UiText(545, "Local geoid %s not found"), name_));
    // Collected aside and moved in at the end, so an error while reading leaves the points already
    // held.
    std::vector<TQVX_LocalGeoidPoint> pts;
    auto rs = paramDb_->OpenRecordsetBound("SELECT Fi, Lmbd, H FROM [LocalGeoidData] WHERE ID = ?", {id});
    for (; !rs->Eof(); rs->MoveNext()) pts.push_back({rs->GetDouble("Fi"), rs->GetDouble("Lmbd"), rs->GetDouble("H")});
    points_ = std::move(pts);
}

// Replaces all stored points of the named geoid inside one transaction; an error rolls everything
// back and is passed on, so the old points are not lost halfway.
void TQVX_LocalGeoid::Save() {
    if (!paramDb_) throw ExceptionQVX("No parameter database");
    paramDb_->BeginTrans();
    try {
        dao::Variant id;
        paramDb_->QueryValueBound("SELECT ID FROM [LocalGeoidHeader] WHERE GeoidName = ?", {name_}, 0, id);
        if (id.IsNull()) {
            paramDb_->ExecuteBound("INSERT INTO [LocalGeoidHeader] (GeoidName) VALUES (?)", {name_});
            // The new row gets its ID from the database, so it is read back; the highest one for
            // this name is the row just added.
            paramDb_->QueryValueBound("SELECT MAX(ID) FROM [LocalGeoidHeader] WHERE GeoidName = ?", {name_}, 0, id);
        }
        paramDb_->ExecuteBound("DELETE FROM [LocalGeoidData] WHERE ID = ?", {id});
        for (const auto& p : points_)
            paramDb_->ExecuteBound("INSERT INTO [LocalGeoidData] (id, Fi, Lmbd, H) VALUES (?, ?, ?, ?)",
                                   {id, p.Latitude, p.Longitude, p.Height});
        paramDb_->CommitTrans();
    } catch (...) {
        paramDb_->Rollback();
        throw;
    }
}

// Weighted mean of all points, each weight falling with distance. With d + Offset of 1000 and
// 2000, Power 2 and heights 10 and 20, the weights stand 4 to 1 and the mean is 12. The height
// shift of the conversion comes off at the end, as in the flat grid.
double TQVX_LocalGeoid::Height(double longitude, double latitude) {
    double dh = 0;
    if (system_.ID != kGeoidGridSystemId) ToGridSystem(longitude, latitude, dh);
    constexpr double r = M_PI / 180;
    double sw = 0, swn = 0;
    for (const auto& p : points_) {
        // Longitudes stored 0..360 and asked -180..180 (or the reverse) are the same meridian.
        const double dphi = (latitude - p.Latitude) * r, dlam = std::remainder(longitude - p.Longitude, 360.0) * r;
        // East-west distances shrink with the cosine of latitude; the mean of the two latitudes is
        // used for it.
        const double phim = (latitude + p.Latitude) / 2 * r;
        const double d = 6378388.0 * std::sqrt(dphi * dphi + std::pow(std::cos(phim) * dlam, 2));
        // A non-zero Offset keeps the weight finite when the position falls exactly on a point.
        const double w = 1 / std::pow(d + Offset, Power);
        sw += w;
        swn += w * p.Height;
    }
    // No points, no height: returning NaN avoids dividing zero by zero.
    if (sw == 0) return std::numeric_limits<double>::quiet_NaN();
    return swn / sw - dh;
}

// Returns the path of the grid in the data folder. Binary files are copied or converted by CopyTo;
// text formats are imported and saved as a .bin file named after the source.
std::string ImportGeoidGrid(GeoidImportKind kind, const std::string& file, const std::string& geoDataFolder,
                            TXNV_Database* paramDb) {
    namespace fs = std::filesystem;
    TQVX_CoordSys system;
    // Setting the ID alone suffices: the grid then counts as being in the grid system, and the
    // text import takes the direct route without a temporary grid.
    system.ID = kGeoidGridSystemId;
    TQVX_FlatGrid grid(&system, paramDb);
    if (kind == GeoidImportKind::CorvaneBinary) return grid.CopyTo(file, geoDataFolder);
    std::string name = fs::path(file).stem().string();
    if (name == "EGM96") name = "EGM96_1";
    if (!PlainFileName(name + ".bin")) throw ExceptionQVX("Illegal grid file name \"" + name + "\"");
    if (kind == GeoidImportKind::AsciiXyz) {
        TQVX_XYZGridImport in(file);
        grid.ImportXYZ(in);
    } else {
        TQVX_TextGridImport in(file);
        grid.ImportText(in);
    }
    const std::string target = (fs::path(geoDataFolder) / (name + ".bin")).string();
    // Save writes to the object's file name, so this has to come first.
    grid.SetFileName(target);
    grid.Save();
    return target;
}

// Shifts the limits to -180..180 for display but keeps east greater than west. 350 to 370 becomes
// -10 to 10; 170 to 190 stays as it is, because -170 would lie west of 170.
void ShownGridLongitudes(double& west, double& east, bool long360) {
    if (long360) return;
    if (west > 180) west -= 360;
    if (east > 180 && east - 360 > west) east -= 360;
}

TQVX_LocalGeoidManager::TQVX_LocalGeoidManager(TXNV_Database* paramDb) : geoid_(nullptr, paramDb) {}

// Makes one local geoid point from each site that lies at a reference position: the site's height
// minus the reference's, stored at the reference's latitude and longitude. Heights of 150.2 and
// 120.0 give 30.2. The first reference close enough is taken, so their order matters.
void TQVX_LocalGeoidManager::Build(const std::vector<TQVX_LocalGeoidSite>& sites,
                                   const std::vector<std::array<double, 3>>& references, double maxSiteRMS) {
    geoid_.SetCount(static_cast<int>(sites.size()));
    int n = 0;
    for (const TQVX_LocalGeoidSite& site : sites) {
        if (!site.HasNetworkPosition) continue;
        const Vec3 position{site.X, site.Y, site.Z};
        for (const auto& reference : references) {
            // With a maxSiteRMS of 0.02 the limit is 0.06. The negated comparison also passes over
            // a distance that is NaN.
            if (!(HorizontalDistanceXYZ(reference, position) < 3 * maxSiteRMS)) continue;
            double lat = 0, lon = 0, hRef = 0, siteLat = 0, siteLon = 0, hSite = 0;
            XYZToBLH(reference[0], reference[1], reference[2], nullptr, lat, lon, hRef);
            XYZToBLH(site.X, site.Y, site.Z, nullptr, siteLat, siteLon, hSite);
            geoid_.SetPoint(n++, {lat, lon, hSite - hRef});
            break;
        }
    }
    // The list was sized for all sites; this drops the places left by sites that were not matched.
    geoid_.SetCount(n);
}

}  // namespace qvx

namespace qvx {
namespace {

// Adapts a geoid model to the project interface. It owns the model and changes its datum from call
// to call, so the model should not be shared with other users.
class ProjectGeoidModel : public TQVX_ProjectGeoid {
public:
    ProjectGeoidModel(TXNV_Database* param, std::unique_ptr<TQVX_Geoid> geoid) : param_(param), geoid_(std::move(geoid)) {}
    double Height(int32_t coordSysId, double latitude, double longitude) override {
        // No system in the settings means the program's own: WGS 84
        // geographic (system 118), as the legacy display takes it.
        if (coordSysId == 0) coordSysId = kGeoidGridSystemId;
        TQVX_CoordSys s(param_);
        if (param_) s.Load(coordSysId);
        // An ID still at 0 means there is no such system to work in, which is reported as an
        // unknown height.
        if (s.ID == 0) return std::numeric_limits<double>::quiet_NaN();
        // Must precede the height request, since the position is given on the datum of s. The two
        // interfaces also take latitude and longitude in opposite order.
        geoid_->SetDatumOf(s);
        const double h = GeoidHeightOrNaN(*geoid_, longitude, latitude);
        // Heights of a projected system are in its linear unit.
        return s.IsGeographic() || s.UnitID == 7 ? h : ConvertUnits(7, s.UnitID, h);
    }

private:
    TXNV_Database* param_;
    std::unique_ptr<TQVX_Geoid> geoid_;
};

}  // namespace

// Registers the function that builds a model by kind: 1 for the harmonic series, 2 for a grid
// file, any other for a local geoid looked up by name. The grid and the local points are loaded at
// once, so a missing file or name shows as an exception from the factory and not at the first
// height.
void InstallGeoidModels() {
    SetGeoidModelFactory([](TXNV_Database* param, int kind, const std::string& name,
                            const std::string& gridFile) -> std::unique_ptr<TQVX_ProjectGeoid> {
        std::unique_ptr<TQVX_Geoid> g;
        if (kind == 1) {
            g = std::make_unique<TQVX_EGMGeoid>(std::string(), param);
        } else if (kind == 2) {
            auto grid = std::make_unique<TQVX_FlatGrid>(nullptr, param);
            grid->SetFileName(gridFile);
            grid->Load();
            g = std::move(grid);
        } else {
            auto local = std::make_unique<TQVX_LocalGeoid>(nullptr, param);
            local->SetName(name);
            local->Load();
            g = std::move(local);
        }
        return std::make_unique<ProjectGeoidModel>(param, std::move(g));
    });
}

}  // namespace qvx
