// Arbitrary bytes opened as the catalogue GenMapsData.db3 with its upgrade
// steps on, then the objects mirror asked across maps; nothing may crash,
// and a file of a version no step starts from must be left as it was.
#include "../mapdb/FuzzMapFile.h"
#include "catalogue/GeneralMapsDataDB.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace q7kdatabase;
using namespace fuzzmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = WriteMapFile(bytes, "GenMapsData.db3");
    DBRes opened;
    {
        GeneralMapsDataDB catalogue;
        catalogue.SetDBDir(WideFolder());
        opened = catalogue.OpenDB();
        if (catalogue.GetDB()) {
            std::vector<MapObjectBase> objects;
            catalogue.GetObjectsList(static_cast<dbschema::EMapObjectType>(1), objects, DBListSortOrder());
            std::vector<FullMapInfo> maps;
            catalogue.GetModifiedMaps(maps, 0.0, 1e9);
            std::vector<std::u16string> names;
            catalogue.GetMapsListForObjectType(names, static_cast<dbschema::EMapObjectType>(1));
            char last[64];
            catalogue.GetLastOpenedMap(last, sizeof last);
            for (const auto& o : objects) {
                FullMapInfo holder;
                catalogue.GetObjectMap(holder, o.GetID());
            }
        }
        catalogue.CloseDB();
    }
    if (opened == 8 && Read(file) != bytes) std::abort();
    return 0;
}
