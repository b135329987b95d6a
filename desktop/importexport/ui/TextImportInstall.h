// Wires the text imports into the program: the import log opens in the
// desktop's text viewer (its path in an error box when that fails), and the
// antenna window's calibration import reads ANTINFO files.
#pragma once

namespace qvx {

void InstallTextImports();

}  // namespace qvx
