// The one open CRS database of the process, opened on first use over the
// path set last and closed on request or when the library is unloaded.
// A missing path or a file that is not a database opens nothing (no file is
// created) and every catalogue look-up then finds nothing.
#pragma once

#include "crsexchange/ScriptElementT.h"
#include "sqlbridge/CrsDatabase.h"

#include <memory>
#include <string>

namespace CoordinateSystemCommunication {

class CRSEXCHANGE_API CSDataBase {
public:
    explicit CSDataBase(std::u16string path);
    ~CSDataBase();
    CSDataBase(const CSDataBase&) = delete;
    CSDataBase& operator=(const CSDataBase&) = delete;

    Database* GetDB() { return db.get(); }

private:
    Database::Mutex mutex;
    StderrLog log;
    std::unique_ptr<Database> db;  // closed before the mutex goes
};

// The path used by the next opening; path must not be null.
CRSEXCHANGE_API void SetCSDataBasePath(const char16_t* path);
// The held database, opened first when none is held.
CRSEXCHANGE_API CSDataBase* GetCSDataBase();
// Closes the held database; pointers obtained before become invalid.
CRSEXCHANGE_API void CloseCSDataBase();

}  // namespace CoordinateSystemCommunication
