// Arbitrary bytes opened as a map's data.db with the upgrade steps on (an
// older version walks them), then every shape read in bulk, the points
// gathered with their coordinates and texts, and a filtered list; nothing
// may crash, and a refused file must be left byte for byte as it was.
#include "FuzzMapFile.h"
#include "mapdb/FieldMapDB.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace q7kdatabase;
using namespace fuzzmap;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string file = WriteMapFile(bytes);
    DBRes opened;
    {
        FieldMapDB map;
        map.SetDBDir(WideFolder());
        opened = map.OpenDB();
        if (map.GetDB()) {
            std::vector<Shape> shapes;
            map.GetAllShapes(&shapes);
            std::vector<SimpleShape> points;
            map.GetAllObjects(&points, 1 | 2, static_cast<dbschema::EMapObjectType>(1), -1, nullptr, nullptr);
            KQVObjectsFilter filter;
            filter.SetObjectType(static_cast<dbschema::EMapObjectType>(1));
            filter.SetLayers(0b101);
            filter.SetSorting(dbschema::SortName);
            filter.SetObjectDescription(u"a%_'");
            CodeFilter code;
            code.SetCode(dbschema::RelationLike, u"T");
            filter.AddCodeFilter(code);
            filter.AddPropertyFilter(u"Note", u"x");
            std::vector<ListedShape> listed;
            filter.SetLoadCoords(true);
            map.GetShapesList(filter, listed);
        }
        map.CloseDB();
    }
    // A failed upgrade keeps the steps it committed; a file of a version no
    // step starts from is never written.
    if (opened == 8 && Read(file) != bytes) std::abort();
    return 0;
}
