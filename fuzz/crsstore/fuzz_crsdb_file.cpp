// A CRS database file is outside input (copied from devices, replaced by
// users): any bytes must read as rows or as no rows, never crash.
#include "crsstore/CoordinateSystemsExt.h"
#include "crsstore/Ellipsoids.h"
#include "crsstore/LocalizedNames.h"
#include "crsstore/Transformations.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

// Writes the input to disk, opens it as a Database and runs the row classes over it, first by
// fixed keys and then through a query. The error sink handed to the Database drops its messages.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    static const std::string path = "/tmp/fuzz_crsdb_" + std::to_string(::getpid()) + ".db3";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    struct Quiet : IError {
        void error(const std::u16string&) override {}
    } log;
    // Reverse destruction order in this block ends the query before db, db before the mutex, and
    // all of them before the file is removed.
    Database::Mutex mutex;
    {
        Database db(mutex, std::u16string(path.begin(), path.end()), &log);
        crsstore::Ellipsoids e(db, u"ELL_WGS_84");
        crsstore::LocalizedNames n(db, u"CSG_WGS_84", u"en-US");
        crsstore::Transformations t(db, u"TRN_GEOID_EGM96");
        crsstore::CoordinateSystemsExt first(&db);
        Query q(db);
        q.get_result(crsstore::CoordinateSystemsExt::select_string);
        // The cap of 64 bounds the run when a file yields very many rows.
        for (int i = 0; i < 64 && q.fetch_row(); ++i) {
            crsstore::CoordinateSystemsExt row(&db, &q, 0);
            (void)row.xml();
        }
        q.free_result();
        (void)e.xml();
        (void)n.xml();
        (void)t.xml();
    }
    std::remove(path.c_str());
    return 0;
}
