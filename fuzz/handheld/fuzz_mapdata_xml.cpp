// Arbitrary bytes imported as a map-data document into one map: the import
// must answer a result code, never crash, and store only inside the maps
// folder.
#include "../mapdb/FuzzMapFile.h"
#include "MapDataXmlImporter.h"

#include "facade/Maps.h"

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
    fs::path maps = root / "Maps";
    fs::path doc = root / "doc.xml";
    q7kdatabase::Maps facade;
    World() {
        mztest::KeepSettingsIn(root);
        fs::create_directories(maps);
        facade.SetMapsDir(Util::Utf8ToUtf16(maps.string()).c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    {
        std::ofstream out(world.doc, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    zava::MapDataXmlImporter importer;
    importer.SetMaps(&world.facade);
    importer.SetMapName(u"Site");
    const int r = importer.Import(Util::Utf8ToUtf16(world.doc.string()).c_str());
    if (r < 0) std::abort();
    world.facade.GetCurMap()->CloseDB();
    for (const auto& e : fs::directory_iterator(world.root))
        if (e.path() != world.maps && e.path() != world.doc && e.path().filename() != "registry.ini" &&
            e.path().filename() != "Common")
            std::abort();
    return 0;
}
