// The checks a program makes on the files it is given before it opens any
// of them: an output that is one of its inputs (by the same path, through a
// symbolic link or as a second name of the same file, told by device and
// inode) would destroy the input it reads, so it is refused; an output that
// is a symbolic link is followed, as cp and sqlite3 follow one, and the
// program says so; an input that is no regular file (a folder, a device, a
// pipe) is told as what it is, not as missing.
#pragma once

#include <string>
#include <vector>

namespace outputcheck {

// Whether a and b name one file: stat, following links, gives the same
// device and inode; or, where neither exists yet, they lead to one place.
bool SameFile(const std::string& a, const std::string& b);

// "" when no output is one of the inputs, nor one output another; else the
// refusal naming both, and how they meet: "OUT is the input IN (a symbolic
// link to it): an input is never written". Outputs and inputs that are
// empty or "-" (the standard streams) are passed over.
std::string Refusal(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// The same for outputs inside a folder the program writes into (the folder
// and the names it writes there).
std::string FolderRefusal(const std::string& folder, const std::vector<std::string>& names,
                          const std::vector<std::string>& inputs);

// "OUT is a symbolic link: TARGET is written" when output is a symbolic
// link (the file it finally names, existing or not), else "".
std::string LinkNote(const std::string& output);

// Why path cannot be read as a file: "" for a regular file (or a link to
// one); else "no such file", "a folder, not a file", "not a regular file (a
// character device)", "... (a block device)", "... (a FIFO)", "... (a
// socket)", or the system's reason when the name cannot be looked at.
std::string NotRegularFile(const std::string& path);

// A program's whole check of the files it is given, before it opens any:
// "" when every input is a regular file and no output is an input (nor
// one output another); else the first refusal ("IN: not a regular file (a
// FIFO)", "IN: no such file", or Refusal's text).
std::string CheckFiles(const std::vector<std::string>& outputs, const std::vector<std::string>& inputs);

// LinkNote of each output that is a symbolic link, for the program to tell.
std::vector<std::string> LinkNotes(const std::vector<std::string>& outputs);

}  // namespace outputcheck
