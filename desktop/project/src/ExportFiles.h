// The file handling the object lists' exports share: written under a
// temporary base beside the target and moved into place only when complete,
// so a failed export leaves no partial file.
#pragma once

#include <string>
#include <vector>

namespace qvx::exportfiles {

std::string TempBase(const std::string& folder);
void CheckFolder(const std::string& folder);
// The libraries write their companion files with extensions of either case.
void RemoveWithExtensions(const std::string& base, const std::vector<const char*>& exts);
void MoveFiles(const std::string& from, const std::string& to, const std::vector<const char*>& exts);

}  // namespace qvx::exportfiles
