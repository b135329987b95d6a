// Any file in the per-user data folder named *.zqd is tested as a parameter
// database at start-up: arbitrary bytes must give "not valid", never a crash.
#include "core/DataModule.h"
#include "core/ParamCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path =
        (std::filesystem::temp_directory_path() / ("fuzz-param-" + std::to_string(getpid()) + ".zqd")).string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    (void)qvx::TQVX_DataForm::IsValidParamFile(path);
    std::remove(path.c_str());
    return 0;
}
