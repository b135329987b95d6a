// A SQLite VFS over the system's default one that asks the I/O fault seam
// (utils/IoFault.h) before every write, sync, truncation and removal, and
// before opening a journal, WAL or temporary file, and fails the call as a
// failing disk would (SQLITE_IOERR_WRITE, _FSYNC, _TRUNCATE, _DELETE,
// SQLITE_CANTOPEN). For tests only: the program never links it.
#pragma once

namespace iofault {

// Registers the shim as the default VFS (once; later calls do nothing), so
// that every connection opened afterwards without a VFS name goes through
// it. Disarmed, it only forwards. The syncs (and a removal's sync of its
// folder) are counted and failed but not
// passed on: the tests fail calls in a running process, where the system's
// cache holds every write, so a real fsync would only slow the loops down.
void InstallSqliteShim();

}  // namespace iofault
