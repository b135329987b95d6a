// "Import files" for RW5 raw survey files: the user picks a geodetic
// coordinate system, the converter beside the program turns each file into a
// field-device folder, and the folder is imported into the field tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qvx {

class TQVX_ProcessManager;

inline constexpr const char* kRw5Filter = "GNSS Vectors rw5-files (*.rw5)";

// True for the RW5 filter or, without a filter, for files ending in .rw5.
bool IsRw5Import(const std::string& selectedFilter, const std::vector<std::string>& files);

// Asks for the system ("Select coordinate system", the BLH tab only) and
// imports the files; false on Cancel. An error is shown and ends the run.
bool ImportRW5FilesWithChooser(TQVX_ProcessManager& manager, const std::vector<std::string>& files, QWidget* owner,
                               const std::function<void(const std::string&)>& showError);

}  // namespace qvx
