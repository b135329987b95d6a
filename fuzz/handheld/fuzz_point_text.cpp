// Arbitrary bytes imported as a point text file into one map: every point
// stored has a name without line ends and the import ends with a result.
#include "../mapdb/FuzzMapFile.h"
#include "AgentContext.h"

#include <mztest/IsolatedFolder.h>
#include <utils/ValueConversion.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct World {
    fs::path root = fuzzmap::Folder();
    fs::path file = root / "points.txt";
    zava::AgentContext host;
    World() {
        mztest::KeepSettingsIn(root);
        fs::create_directories(root / "Maps");
        host.maps.SetMapsDir(Util::Utf8ToUtf16((root / "Maps").string()).c_str());
        host.maps.CreateMap(u"Site");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    {
        std::ofstream out(world.file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    q7kdatabase::FieldMapDB* map = world.host.maps.GetCurMap();
    const int layer = size > 0 ? data[0] % 12 - 1 : 0;
    const int r = zava::importPointTextFile(layer, world.host, map, Util::Utf8ToUtf16(world.file.string()).c_str(), 5);
    if (r < 0) std::abort();
    std::vector<q7kdatabase::MapObjectBase> list;
    map->GetObjectsList(static_cast<dbschema::EMapObjectType>(1), list, nullptr, nullptr, 0, q7kdatabase::DBListSortOrder());
    for (const auto& o : list)
        if (o.GetNameString().find_first_of(u"\r\n") != std::u16string::npos) std::abort();
    // Keep the map small between runs.
    map->TruncateObjectTables();
    return 0;
}
