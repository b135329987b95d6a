// Names that reach the program from field devices and receivers on the
// network, checked before they become paths or arguments: job and receiver
// names used as folders, listed project files placed below the projects
// folder, and the receiver address handed to the listing tool.
#pragma once

#include <string>

namespace qvx {

// A device job or receiver name as a folder name: refused (empty) when it is
// absolute, holds ".." or a separator, or would not stay one folder.
std::string SafeJobFolderName(const std::string& name);

// The receiver address of an announcement or a stored connection: only an
// http URL with a host of letters, digits, '.', '-', ':' (and a bracketed
// IPv6 host) and an optional port and path; empty for anything else.
std::string CheckedReceiverAddress(const std::string& xaddrs);

// Where a listed file goes: below <projects>/<receiver>/, from the project's
// name on when the remote name holds it, else <project>/<file name>. Empty
// (refused) for a name that is absolute, holds ".." or would leave the folder.
std::string ProjectFileLocalPath(const std::string& projectsFolder, const std::string& receiver, const std::string& project,
                                 const std::string& remoteName);

}  // namespace qvx
