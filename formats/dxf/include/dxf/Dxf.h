// ASCII DXF drawings, $ACADVER AC1009 (R12) to AC1027 (2013), to and from the
// drawing model of Drawing.h. Reading keeps the kinds of Drawing.h and counts
// the others it leaves out; writing gives R12 files without handles and R13
// and later files with handles, owners, subclass markers and the required
// tables and objects. Texts of files before AC1021 are in the code page
// that holds the drawing's texts (the most of them; $DWGCODEPAGE names it),
// names it cannot hold written readable, other letters it lacks as
// \U+XXXX (DxfPageEncoder); later files are UTF-8. Numbers are written
// with 16 significant digits.
#pragma once

#include "dxf/Drawing.h"
#include "dxf/Groups.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dxf {

// Throws DxfError with the line number of the fault.
Drawing ReadDxf(std::string_view bytes);

// What a streamed reading hands on as it reads: each layer of the layer
// table, and each entity of the ENTITIES section instead of keeping it.
class DrawingSink {
public:
    virtual ~DrawingSink() = default;
    virtual void OnLayer(const Layer& layer) = 0;
    virtual void OnEntity(Entity&& entity) = 0;
};
// Reads the drawing from its lines (a file read block by block keeps memory
// small), handing layers and entities to the sink; the drawing returned
// holds the rest (version, layers, line types, blocks, counts). Throws
// DxfError as ReadDxf does; what the sink throws passes through.
Drawing ReadDxf(LineSource& lines, DrawingSink& sink);
// Refuses a DWG file with a clear error: platform/cad reads those.
Drawing ReadDxfFile(const std::string& path);

// renamed (optional) receives the names written otherwise than they are
// (code page letters a drawing before AC1021 cannot hold): name, as written.
std::string WriteDxf(const Drawing& drawing, DxfVersion version,
                     std::vector<std::pair<std::string, std::string>>* renamed = nullptr);

}  // namespace dxf
