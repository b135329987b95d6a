/*
 * Puts a layer between SQLite and its default VFS that can make chosen calls fail.
 * InstallSqliteShim looks up the real VFS, fills in g_vfs and registers it as the default; from
 * then on SQLite calls Open, which opens the real file inside the same allocation and hands back a
 * method table matching its version. File methods reach the real handle through Real, and VFS
 * methods go through g_real. Calls that can be failed ask Fails first and return an SQLite error
 * code without touching the disk.
 */
#include "FaultVfs.h"

#include "utils/IoFault.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace iofault {
namespace {

// Set before g_vfs is registered, so the methods SQLite reaches through the shim read it without a
// lock or a null check.
sqlite3_vfs* g_real = nullptr;
// SQLite keeps the pointer it is given at registration, so this must have static storage.
sqlite3_vfs g_vfs;

// The real file's handle follows this header in the same allocation, as
// SQLite sizes it from szOsFile.
struct ShimFile {
    // Must stay the first member: SQLite knows only a sqlite3_file*, and Real casts that pointer
    // back to ShimFile.
    sqlite3_file base;
    // Points into the same allocation, so it is never freed separately.
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int Close(sqlite3_file* f) {
    sqlite3_file* r = Real(f);
    return r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), p, n, at); }
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
    // Fails is asked before the real call, so an injected error leaves the file as it was, with no
    // partial write.
    if (Fails(Op::Write)) return SQLITE_IOERR_WRITE;
    return Real(f)->pMethods->xWrite(Real(f), p, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (Fails(Op::Truncate)) return SQLITE_IOERR_TRUNCATE;
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    (void)f;
    (void)flags;
    return Fails(Op::Sync) ? SQLITE_IOERR_FSYNC : SQLITE_OK;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), at, n, p); }
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

// One table of methods per version of the real file's, so that SQLite sees
// the same capabilities (shared memory for WAL, memory-mapped reads).
sqlite3_io_methods MethodsFor(int version) {
    // Zeroed first, so the methods a lower version lacks stay null; SQLite reads iVersion before
    // using them.
    sqlite3_io_methods m{};
    m.iVersion = version;
    m.xClose = Close;
    m.xRead = Read;
    m.xWrite = Write;
    m.xTruncate = Truncate;
    m.xSync = Sync;
    m.xFileSize = FileSize;
    m.xLock = Lock;
    m.xUnlock = Unlock;
    m.xCheckReservedLock = CheckReservedLock;
    m.xFileControl = FileControl;
    m.xSectorSize = SectorSize;
    m.xDeviceCharacteristics = DeviceCharacteristics;
    if (version >= 2) {
        m.xShmMap = ShmMap;
        m.xShmLock = ShmLock;
        m.xShmBarrier = ShmBarrier;
        m.xShmUnmap = ShmUnmap;
    }
    if (version >= 3) {
        m.xFetch = Fetch;
        m.xUnfetch = Unfetch;
    }
    return m;
}
// Indexed by version minus one. Open files point into this array, so it has to outlive them.
sqlite3_io_methods g_methods[3] = {MethodsFor(1), MethodsFor(2), MethodsFor(3)};

// The main database is not among these flags, so opening it is neither failed nor counted towards
// the n-th call.
constexpr int kSideFiles = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL |
                           SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB;

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* shim = reinterpret_cast<ShimFile*>(f);
    // Must precede every return: SQLite calls xClose after a failed open if pMethods is not null,
    // and here there would be no real file to close.
    shim->base.pMethods = nullptr;
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    if ((flags & kSideFiles) != 0 && Fails(Op::Open)) return SQLITE_CANTOPEN;
    const int rc = g_real->xOpen(g_real, name, shim->real, flags, outFlags);
    // Decided by the real pMethods, not by rc: a real open that fails but leaves methods set still
    // gets its xClose through the shim.
    if (shim->real->pMethods) {
        const int v = shim->real->pMethods->iVersion;
        // Clamps to the tables at hand: version 2 takes index 1, and a version 4 would take index
        // 2, hiding methods the shim cannot forward.
        shim->base.pMethods = &g_methods[(v < 1 ? 1 : v > 3 ? 3 : v) - 1];
    }
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int) {
    if (Fails(Op::Remove)) return SQLITE_IOERR_DELETE;
    // no sync of the folder, for the reason the file syncs are not passed on
    return g_real->xDelete(g_real, name, 0);
}
// This and the calls below pass g_real, not the shim, as the VFS, since the real methods may read
// their own fields, such as pAppData.
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return g_real->xAccess(g_real, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) { return g_real->xFullPathname(g_real, name, n, out); }
void* DlOpen(sqlite3_vfs*, const char* name) { return g_real->xDlOpen(g_real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g_real->xDlError(g_real, n, out); }
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_real->xDlSym(g_real, h, sym); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g_real->xGetLastError(g_real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }

}  // namespace

// If the lambda throws, call_once leaves the flag unset, so the next call tries again.
void InstallSqliteShim() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        // Looked up before the shim is registered; afterwards the default would be the shim
        // itself, and every call would recurse.
        g_real = sqlite3_vfs_find(nullptr);
        if (!g_real) throw std::runtime_error("SQLite has no default VFS");
        g_vfs = sqlite3_vfs{};
        g_vfs.iVersion = 2;
        // Room for both handles: with a 16-byte ShimFile and a real size of 120, SQLite allocates
        // 136 bytes and the real handle starts at byte 16.
        g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = "mzfault";
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK) throw std::runtime_error("Can't register the fault VFS");
    });
}

}  // namespace iofault
