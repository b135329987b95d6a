// Arbitrary UTF-16 texts given to the maps facade as map names (create,
// open, rename, delete): nothing outside the maps folder may change, and
// the one map that is never named keeps its folder.
#include "../mapdb/FuzzMapFile.h"
#include "facade/Maps.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

using namespace q7kdatabase;
namespace fs = std::filesystem;

namespace {

std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) names.insert(e.path().string());
    return names;
}

struct World {
    fs::path root = fuzzmap::Folder();
    fs::path maps = root / "Maps";
    Maps facade;
    std::set<std::string> outside;
    World() {
        fs::create_directories(root / "Outside/Keep");
        std::ofstream(root / "Outside/Keep/file.txt") << "kept";
        fs::create_directories(maps);
        const std::string m = maps.string();
        facade.SetMapsDir(std::u16string(m.begin(), m.end()).c_str());
        facade.CreateMap(u"Keep");
        facade.GetCurMap()->CloseDB();
        outside = Listing(root / "Outside");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::u16string name(size / 2, u'\0');
    for (size_t i = 0; i < name.size(); ++i) name[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
    if (name == u"Keep") return 0;
    Maps& f = world.facade;
    f.CreateMap(name.c_str());
    f.GetCurMap()->CloseDB();
    f.OpenMap(name.c_str());
    f.GetCurMap()->CloseDB();
    if (f.RenameMap(u"Keep", name.c_str()) == 0) f.RenameMap(name.c_str(), u"Keep");
    f.DeleteMap(name.c_str());
    if (Listing(world.root / "Outside") != world.outside) std::abort();
    if (!fs::exists(world.maps / "Keep" / "data.db")) std::abort();
    // Only plain folders directly in the maps folder are maps.
    for (const auto& e : fs::directory_iterator(world.root))
        if (e.path().filename() != "Maps" && e.path().filename() != "Outside") std::abort();
    return 0;
}
