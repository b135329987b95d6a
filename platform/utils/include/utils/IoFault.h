// The seam through which tests fail the n-th write, sync, truncation, rename
// or removal of a file, in the manner of SQLite's own I/O-error tests. The
// writers of the foundation (durable replacement, and the SQLite shim in
// platform_faultvfs that tests install) ask Fails before each such call and
// report the failure as the system would (EIO, SQLITE_IOERR_*). Nothing in
// the program arms it: disarmed, Fails is a call and one relaxed atomic load.
#pragma once

#include <atomic>
#include <cstdint>

namespace iofault {

enum class Op { Write, Sync, Truncate, Rename, Remove, Open };

// True when the call in hand is to fail. Thread-safe. Its state lives in
// one translation unit with internal linkage: the foundation is linked into
// several shared libraries, each of which then has a seam of its own.
bool Fails(Op op) noexcept;

// Counts every call from now on; the n-th fails (n = 0: none fails, calls
// are only counted). persistent: every call after the n-th fails as well,
// as on a disk that has gone away; otherwise only the n-th fails, as after
// a transient error.
void Arm(int64_t n, bool persistent = false) noexcept;
// Stops counting and failing.
void Disarm() noexcept;
// Calls counted since the last Arm.
int64_t Calls() noexcept;
// Whether a call has failed since the last Arm.
bool Fired() noexcept;

// Arms for the scope's life.
class Armed {
public:
    explicit Armed(int64_t n, bool persistent = false) noexcept { Arm(n, persistent); }
    ~Armed() { Disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

}  // namespace iofault
