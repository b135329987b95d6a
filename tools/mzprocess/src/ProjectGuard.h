// A project from outside (what a client of the processing service sent)
// before mzprocess takes it, and the guards of every connection to it: the
// file passes its own check, holds the project's tables, links no other
// file, and has no trigger or view that the program's project template
// does not have; each connection runs in SQLite's defensive mode, trusts no
// function its schema names, and stops every statement at a deadline. The
// written copy passes the file check before it takes the output's name.
#pragma once

#include "sqlbridge/Untrusted.h"

#include <future>
#include <string>

struct sqlite3;

namespace mzp {

// kExitProcessed (0) when the file at path may be taken; else
// kExitNotProject with the reason (naming the file) in error. With pages,
// the check of the file's pages (the longest part, a pass over the whole
// file) goes on in a thread and on a connection of its own, beside the
// others and, once they have passed, while the caller copies and reads the
// file: pages gives "" for sound
// pages, else the reason as error would hold it, and the caller acts on
// nothing of the file but its own private copy (no engine run, no output)
// before it has it. deadline must outlive that thread.
int CheckUploadedProject(const std::string& path, const sqlbridge::StatementDeadline& deadline, std::string& error,
                         std::future<std::string>* pages = nullptr);

// The guards on a connection of ours to such a file.
void GuardConnection(sqlite3* db, const sqlbridge::StatementDeadline& deadline);

// "" when the written file at path is sound; else what its check found.
std::string CheckWrittenFile(const std::string& path);

// Appends line to the Comment of the project's first row, in place and in
// one transaction, after the checks above (a deadline of a minute): the
// service's note on a project it gives back. The program's exit code.
int AddCommentLine(const std::string& path, const std::string& line, std::string& error);

}  // namespace mzp
