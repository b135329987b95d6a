// rw5convert "FileName.rw5" "CS_GUID" "FolderPath": converts an RW5 survey
// into MapName.txt and MapData.txt in the folder.
#include "rw5convert/Rw5.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::puts("rw5convert.exe \"FileName.rw5\" \"CS_GUID\" \"FolderPath\"");
        return 0;
    }
    try {
        vqt::Convertwr5ToMapData(argv[1], argv[2], argc > 3 ? argv[3] : "");
    } catch (const vqt::Rw5FileError& e) {
        std::printf("%s: %s\n", e.Kind(), e.what());
        return 2;
    } catch (const std::exception& e) {
        std::printf("Exception: %s\n", e.what());
        return 2;
    }
    return 0;
}
