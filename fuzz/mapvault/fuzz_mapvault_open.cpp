// Arbitrary bytes opened as a maps-engine database file: the version check,
// then the reads of the base tables; nothing may crash, and a refused file
// must be left byte for byte as it was.
#include "base/DBBase.h"
#include "mztest/TestFolder.h"

#include <dbschema/SchemaConstants.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

using namespace q7kdatabase;

class FuzzDB : public DBBase {
public:
    FuzzDB() {
        SetSoftwareDBVersion("160419");
        SetDefaultDBFileName(u"fuzz.db3");
    }
};

const std::string& Folder() {
    static const std::string folder = [] { return mztest::MakeTempFolder("mapvault-fuzz").string(); }();
    return folder;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = Folder() + "/fuzz.db3";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    {
        FuzzDB db;
        db.SetDBDir(std::u16string(Folder().begin(), Folder().end()));
        const DBRes r = db.OpenDB();
        if (r != dbres::Ok) {
            db.CloseDB();
            if (Read(file) != bytes) std::abort();
        } else {
            std::string text;
            db.GetDBVersion(text);
            std::vector<MapObjectBase> systems;
            db.GetCoordSystemList(systems);
            std::vector<FullMapInfo> maps;
            db.GetMapsList(maps, 0);
            std::vector<std::string> names;
            db.GetMapsList(names, 0);
            FullMapInfo current;
            db.GetCurrentMap(current);
            QueryObject cursor;
            CoordSys cs;
            for (DBRes c = db.GetFirstCoordSystem(cursor, cs); c == dbres::Ok; c = db.GetNextCoordSystem(cursor, cs))
                (void)cs.IsUnknown();
            db.GetOrganization(text);
            db.CheckIntegrity(true);
        }
    }
    return 0;
}
