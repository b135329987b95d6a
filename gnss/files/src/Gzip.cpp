#include "gnss/files/Gzip.h"

#include "utils/Unpack.h"

#include <zlib.h>

#include <stdexcept>

namespace gnss::files {

// Unpacked by the foundation's one gzip decoder, the one that unpacks the
// packed files an import or a tool is given.
bool Gunzip(std::string_view packed, std::string& text, std::string& error, const std::string& name, size_t maxBytes) {
    std::string plain, why;
    bool past = false;
    const unpack::Outcome outcome = unpack::DecodeBytes(
        packed, unpack::Packing::Gzip,
        [&](const char* data, size_t n) {
            if (n > maxBytes - plain.size()) {
                past = true;
                return false;
            }
            plain.append(data, n);
            return true;
        },
        why);
    if (past) return error = name + ": unpacks to more than " + std::to_string(maxBytes >> 20) + " MiB", false;
    if (outcome != unpack::Outcome::Done) return error = name + ": " + why, false;
    text.swap(plain);
    return true;
}

std::string Gzip(std::string_view text) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: cannot start");
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("gzip: cannot pack");
    return out;
}

}  // namespace gnss::files
