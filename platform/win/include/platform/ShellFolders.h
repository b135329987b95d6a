// The system folders the programs keep their files in, in place of the
// Windows shell folders. Each one can be moved by an environment variable,
// which tests use to run in a temporary folder:
//   MZ_APPDATA_DIR         per-user application data ($XDG_DATA_HOME, ~/.local/share)
//   MZ_COMMON_APPDATA_DIR  data shared by the users (<application data>/Common)
//   MZ_CONFIG_DIR          per-user settings ($XDG_CONFIG_HOME, ~/.config)
//   MZ_DOCUMENTS_DIR       the user's documents ($XDG_DOCUMENTS_DIR, ~/Documents)
//   MZ_TEMP_DIR            the temporary folder ($TMPDIR, /tmp)
//   MZ_PROGRAM_DIR         the folder of the installed program files
// Paths come back without a trailing separator.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

enum class SpecialFolder { AppData, CommonAppData, Config, Documents, Temp };

std::filesystem::path GetSpecialFolder(SpecialFolder folder);

// The running program's file and its folder (MZ_PROGRAM_DIR moves the folder).
std::filesystem::path ProgramFilePath();
std::filesystem::path ProgramDir();

// A folder under the temporary folder that only this user can enter
// (mode 0700, owned by the user, not a symbolic link); created on first use.
// Throws std::runtime_error when no such folder can be had.
std::filesystem::path UserTempDir();

// Creates the folder and its missing parents; false when that fails.
bool EnsureDir(const std::filesystem::path& dir, std::string* error = nullptr);

}  // namespace platform
