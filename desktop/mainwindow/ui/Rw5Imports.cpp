/*
 * Tells whether an import is for RW5 files, and runs such an import: coordinate system first, then
 * conversion and import under a wait cursor. The caller learns of a failure through showError, not
 * through an exception or the return value.
 */
#include "Rw5Imports.h"

#include "ExportChoosers.h"

#include "fieldexchange/FieldImport.h"
#include "platform/ShellFolders.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

namespace qvx {

bool IsRw5Import(const std::string& selectedFilter, const std::vector<std::string>& files) {
    // A chosen filter decides alone: under another filter even a .rw5 file gives false.
    if (!selectedFilter.empty()) return selectedFilter.rfind("GNSS Vectors", 0) == 0;
    if (files.empty()) return false;
    // The first file speaks for all: "A.RW5" gives ".rw5" after lowering.
    std::string e = std::filesystem::path(files.front()).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e == ".rw5";
}

bool ImportRW5FilesWithChooser(TQVX_ProcessManager& manager, const std::vector<std::string>& files, QWidget* owner,
                               const std::function<void(const std::string&)>& showError) {
    // The BLH tab only: the converter writes latitudes and longitudes.
    TQVX_YQVCoordSys* system = ChooseExportCoordSysTabs("Select coordinate system", 2, nullptr, owner);
    if (!system) return false;
    TRW5ImportOptions options;
    options.Converter = (platform::ProgramDir() / "rw5convert").string();
    // Override cursors stack, so both ways out below need their own restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ImportRW5Files(manager, *system, files, options);
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        if (showError) showError(e.what());
        return true;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

}  // namespace qvx
