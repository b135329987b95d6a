// Reading of Release 12 ASCII DXF drawings (as the converter program writes
// them) in three modes: 0 the layer table and the POINT, TEXT, LINE and
// POLYLINE entities, as the DXF codec reads them (formats/dxf), into the
// dynamic map layers, with their colours as styles, through a coordinate
// system the user chose; 1 each named block into a symbol drawing of its own
// (DXF, and DWG through the converter); 2 the text of the blocks and
// entities, block names made unique by the file's name, for embedding in an
// exported drawing. Mode 0 streams the file through the codec (memory grows
// with the objects made, not with the file); modes 1 and 2 copy group pairs
// as text and hold the drawing's lines, which symbol drawings keep small.
#pragma once

#include "core/ProgramDatabase.h"
#include "dxf/Palette.h"
#include "project/MapServices.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQMV_DinLayers;
class TQVX_ObjectListNew;

// The AutoCAD colour index as the program's colour value.
using dxf::AciColor;

// Display values (first, second, height) to WGS 84 X, Y, Z; NaN when the
// system cannot convert them.
using TDxfPointConverter = std::function<void(double a, double b, double c, double& x, double& y, double& z)>;

// Where mode 0 puts its layers and objects.
struct TDxfMapTarget {
    TQMV_DinLayers* Layers = nullptr;
    TXNV_Database* Project = nullptr;
    // The style new layers and the current entity style start from.
    TXNV_LayerProps BaseStyle;
    // The styles that imported objects use and no style pool holds; they
    // live as long as the objects.
    std::vector<std::unique_ptr<TXNV_LayerProps>>* StyleStore = nullptr;
    // A layer made by the import, once it is stored (the map window's list).
    std::function<void(TQVX_ObjectListNew*)> LayerAdded;
};

// Runs the converter on a drawing written by mode 1.
using TDxfToDwg = std::function<bool(const std::string& dxf, const std::string& dwg)>;

class TDXFImport {
public:
    // Raises ExceptionQVX when the file cannot be opened.
    TDXFImport(const std::string& fileName, int mode);
    ~TDXFImport();
    TDXFImport(const TDXFImport&) = delete;
    TDXFImport& operator=(const TDXFImport&) = delete;

    // Reads the drawing. A group code that is no whole number, a file that
    // ends after a group code or a point that cannot be converted raise
    // ExceptionQVX with the line; in mode 0 nothing is then stored or added.
    // Mode 0 stores its styles, layers and objects at the end (Finish).
    void ReadFile();

    // mode 0
    TDxfPointConverter Convert;
    TDxfMapTarget* Target = nullptr;
    bool KeepXY = false;  // false exchanges the first two values
    int Scale = 1;        // groups 10, 11, 20, 21 are multiplied by it
    // mode 1
    std::string SymbolFolder;
    TDxfToDwg ToDwg;
    std::function<void(const std::string&)> Message;  // "Dxf file can't convert"
    std::vector<std::string> SymbolNames;             // the drawings written, without extension
    // A block's drawing with the definitions of the blocks it inserts, nested
    // ones too, is refused past this size (blocks inserting several others at
    // each level would otherwise double it with every level).
    size_t MaxSymbolBytes = size_t{16} << 20;
    // mode 2
    std::string BlocksText, EntitiesText;

    // Figures of the last mode-0 read.
    size_t Points = 0, Texts = 0, Lines = 0, Polylines = 0, Polygons = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The symbol drawing's file name (without extension) of a block name: only
// letters, digits, '_' and '-' stay, "*" becomes "zv_", everything else "_",
// so a name never leaves SymbolFolder.
std::string SymbolFileStem(const std::string& blockName);

}  // namespace qvx
