// Wires the text imports into the program: the import log opens in the
// desktop's text viewer (its path in an error box when that fails), and the
// antenna window's calibration import reads ANTINFO files, and the
// reference-point window's import reads coordinate and PNEZD text files.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace qvx {

class TXNV_Database;

void InstallTextImports();
// The reference-point window's text import: a coordinate system, then a
// template of kind 1 (or the built-in PNEZD), then the file into the group.
bool ImportReferencePointsByTemplate(const std::string& fileName, bool pnezd, TXNV_Database& database, int32_t groupID,
                                     QWidget* owner);

}  // namespace qvx
