// Imports RINEX files, one after another, into a new project through the
// program's import, the files' logs on standard output: for comparing the
// stored tables of a tree before and after a change that must not change
// them (bench/gnss/reference_set.py dumps the project it leaves).
// usage: rinex_import_dump OUT.wqa FILE...
#include "mztest/ProjectCopy.h"
#include "rawfiles/RinexReader.h"

#include <cstdio>
#include <exception>
#include <filesystem>

using namespace qvx;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rinex_import_dump OUT.wqa FILE...\n");
        return 2;
    }
    const std::filesystem::path out = argv[1];
    auto db = mztest::OpenProjectCopy(out);
    auto param = mztest::OpenParamsCopy(out.parent_path() / "Param.zqd");
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        TQVX_RinexReader reader(argv[i], db.get(), param.get());
        reader.SetLogSink([](const std::string& l) { std::printf("%s\n", l.c_str()); });
        try {
            ImportRinexFile(reader, argv[i]);
            std::printf("%s: %d epochs read, %d written\n", std::filesystem::path(argv[i]).filename().c_str(),
                        reader.EpochsRead(), reader.EpochsWritten());
        } catch (const std::exception& e) {
            std::printf("refused: %s\n", e.what());
            ++failed;
        }
    }
    return failed;
}
