// Arbitrary bytes opened as a map's data.db with the upgrade steps on (an
// older version walks them), then every shape read in bulk, the points
// gathered with their coordinates and texts, and a filtered list; nothing
// may crash, and a refused file must be left byte for byte as it was.
#include "mapdb/FieldMapDB.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

using namespace q7kdatabase;

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/mapdb-upgrade-fuzzXXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    return folder;
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = Folder() + "/data.db";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    DBRes opened;
    {
        FieldMapDB map;
        map.SetDBDir(std::u16string(Folder().begin(), Folder().end()));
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
