// Names from devices and network receivers: a job or receiver name, a
// listed file and a receiver address, split from the input at NUL bytes.
// Whatever they hold, an accepted path stays below the projects folder.
#include "fieldexchange/DeviceNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts(3);
    size_t k = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && k < 2)
            ++k;
        else
            parts[k] += static_cast<char>(data[i]);
    }
    (void)qvx::SafeJobFolderName(parts[0]);
    const std::string address = qvx::CheckedReceiverAddress(parts[2]);
    if (!address.empty() && address.find_first_of("\"' \t\r\n") != std::string::npos) std::abort();
    const std::string base = "/tmp/fuzz-projects";
    const std::string local = qvx::ProjectFileLocalPath(base, parts[0], parts[1], parts[2]);
    if (!local.empty() && (local.compare(0, base.size() + 1, base + "/") != 0 || local.find("/../") != std::string::npos))
        std::abort();
    return 0;
}
