// A packed file from outside (gzip, bzip2, compress: the first byte of the
// input chooses) unpacked within a small budget: whatever the bytes, the
// decoders end, the file written never passes the bound or the budget, and
// what a refusal wrote is gone with its bytes given back; the same bytes
// unpacked from memory give what the file gives, to the same outcome.
#include "utils/Unpack.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const fs::path root = fs::temp_directory_path() / ("fuzz_unpack_" + std::to_string(::getpid()));
    const fs::path packed = root / "p", out = root / "out";
    fs::create_directories(root);
    std::error_code ec;
    fs::remove(out, ec);
    std::ofstream(packed, std::ios::binary)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const unpack::Packing packing = data[0] % 3 == 0   ? unpack::Packing::Gzip
                                    : data[0] % 3 == 1 ? unpack::Packing::Bzip2
                                                       : unpack::Packing::Compress;
    const microzip::Unzipper::Limits limits{std::uint64_t{8} << 20, 1000, 0, nullptr};
    unpack::Budget budget(std::uint64_t{2} << 20);
    {
        unpack::Held held(&budget);
        const std::string why = unpack::UnpackFile(packed, packing, out, limits, &held);
        if (why.empty()) {
            if (!fs::exists(out) || fs::file_size(out) != budget.Held() || budget.Held() > budget.Limit()) std::abort();
        } else if (fs::exists(out) || budget.Held() != 0) {
            std::abort();
        }
    }
    if (budget.Held() != 0) std::abort();
    const auto collect = [](std::string& to) {
        return [&to](const char* p, size_t n) {
            to.append(p, n);
            return to.size() < (std::size_t{8} << 20);
        };
    };
    std::string fromFile, fromMemory, whyFile, whyMemory;
    const unpack::Outcome file = unpack::Decode(packed, packing, collect(fromFile), whyFile);
    const unpack::Outcome memory = unpack::DecodeBytes(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1),
                                                       packing, collect(fromMemory), whyMemory);
    if (file != memory || fromFile != fromMemory || whyFile != whyMemory) std::abort();
    return 0;
}
