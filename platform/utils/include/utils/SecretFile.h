// A password a program reads from a file the user names: only from a file
// that this user owns and no one else may read or write (mode 0600 or
// stricter), as the processing service takes its users' passwords, and
// never through a symbolic link, whose target another user may have chosen.
#pragma once

#include <string>

namespace secretfile {

// The file's first line (without its line end) in secret; false with the
// reason, naming the path, in error ("PATH must belong to this user with
// mode 0600 or stricter (it has mode 0644)", "PATH is a symbolic link ...").
bool Read(const std::string& path, std::string& secret, std::string& error);

}  // namespace secretfile
