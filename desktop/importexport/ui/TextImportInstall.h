// Wires the text imports into the program: the import log opens in the
// desktop's text viewer (its path in an error box when that fails), and the
// antenna window's calibration import reads ANTINFO files, the
// reference-point window's import reads coordinate and PNEZD text files, and
// the coordinate calculator's batch conversion takes its template from the
// template window.
#pragma once

#include <cstdint>
#include <string>

class QWidget;

namespace qvx {

class TQVX_CoordTemplate;
class TXNV_Database;
struct RBatchTemplate;

void InstallTextImports();
// The reference-point window's text import: a coordinate system, then a
// template of kind 1 (or the built-in PNEZD), then the file into the group.
bool ImportReferencePointsByTemplate(const std::string& fileName, bool pnezd, TXNV_Database& database, int32_t groupID,
                                     QWidget* owner);
// What the batch conversion takes of a template: separators, whether empty
// parts are dropped, the fields (0-based source, destination code) and the
// angle split modes.
RBatchTemplate BatchTemplateOf(const TQVX_CoordTemplate& tmpl);

}  // namespace qvx
