// The save-file dialog of the file writers in a window (QFileDialog).
#pragma once

namespace qvx {

// Installs the dialog for TQVX_FileIO::SelectAndOpen.
void InstallQtSaveFileDialog();

}  // namespace qvx
