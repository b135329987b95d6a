// Device information and settings files come from field devices; a damaged
// one must load, and what it loads must save and load again to the same
// sections and keys.
#include "microutil/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Sections and their key counts, through the enumeration interface.
std::u16string Shape(const CINIFile& ini) {
    std::u16string shape;
    CINIFile::POSITION pos;
    ini.SetFilePosOnStart(pos);
    std::u16string name;
    while (pos && ini.LookThroughFile(name, pos)) {
        int keys = 0;
        ini.GetSectionSize(name, keys);
        shape += name + u'\n' + char16_t(keys) + u'\n';
    }
    return shape;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CINIFile ini;
    ini.ParseIni(std::string_view(reinterpret_cast<const char*>(data), size));
    CINIFile again;
    again.ParseIni(ini.SerializeIni());
    if (Shape(again) != Shape(ini)) std::abort();
    return 0;
}
