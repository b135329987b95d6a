// The converter program (cadconv, beside the desktop program) run on a
// drawing: to a Release 12 DXF before reading, to DWG 2000 with a preview for
// symbol drawings, or in the converter's default direction with a preview.
// The converter gets its arguments as a vector (any blank or quote in a path
// arrives whole), no standard input, and a time-out after which it is killed;
// an old output is removed first, so success means exit code 0 and a new
// output file.
#pragma once

#include <cstdint>
#include <string>

namespace qvx {

// The converter's absolute path; the program folder's "cadconv" unless set.
void SetConverterProgram(const std::string& absolutePath);
std::string ConverterProgram();
// The time-out of one conversion (milliseconds; 120 s unless set).
void SetConverterTimeout(uint32_t milliseconds);

bool ConvertDwgToDxf(const std::string& input, const std::string& output);
bool ConvertDxfToDwg(const std::string& input, const std::string& output, int previewHeight, int previewWidth);
bool ConvertWithPreview(const std::string& input, const std::string& output, int previewHeight, int previewWidth);
// A drawing as a Release 12 DXF with a preview beside it (the output with
// ".bmp" for its last four characters): the symbol drawing where no DWG
// writer is at hand.
bool ConvertToDxfWithPreview(const std::string& input, const std::string& output, int previewHeight, int previewWidth);

// A symbol drawing (".dxf") made ready for the classifier: a DWG 2000 beside
// it with its preview; where the converter has no DWG writer, the DXF itself
// rewritten as Release 12 with the preview (".bmp") beside it. True when
// either worked.
bool ConvertSymbolDrawing(const std::string& dxf, int previewHeight, int previewWidth);

}  // namespace qvx
