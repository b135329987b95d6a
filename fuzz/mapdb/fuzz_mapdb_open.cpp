// Arbitrary bytes opened as a map's data.db: the version check, the map
// record, layers and every shape with all its parts; nothing may crash, and
// a refused file must be left byte for byte as it was.
#include "FuzzMapFile.h"
#include "mapdb/FieldMapDB.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sqlbridge/Statement.h>

using namespace q7kdatabase;
using namespace fuzzmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = WriteMapFile(bytes);
    DBRes opened;
    {
        FieldMapDB map;
        map.SetDBDir(WideFolder());
        // Upgrades have a target of their own; here an older file is refused (7) unwritten.
        map.SetAutoUpdate(false);
        opened = map.OpenDB();
        if (map.GetDB()) {
            std::vector<Layer> layers;
            map.GetLayers(layers, false);
            sqlite3_stmt* s = nullptr;
            if (sqlbridge::PrepareHandle(map.GetDB(), "SELECT ID FROM GeometryObjects LIMIT 50", &s) == SQLITE_OK) {
                std::vector<boost::uuids::uuid> ids;
                while (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_bytes(s, 0) >= 16) {
                    boost::uuids::uuid id{};
                    std::memcpy(id.data, sqlite3_column_blob(s, 0), 16);
                    ids.push_back(id);
                }
                sqlite3_finalize(s);
                for (const auto& id : ids) {
                    Shape shape;
                    map.GetShape(shape, id, true, true, true, true);
                }
            }
        }
        map.CloseDB();
    }
    if (opened != 0 && Read(file) != bytes) std::abort();
    return 0;
}
