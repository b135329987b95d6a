#include "gnss/files/Gzip.h"

#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace gnss::files {

bool Gunzip(std::string_view packed, std::string& text, std::string& error, const std::string& name, size_t maxBytes) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return error = name + ": cannot unpack", false;
    std::string plain;
    std::vector<char> buf(1 << 20);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            return error = name + ": damaged gzip data", false;
        }
        plain.append(buf.data(), buf.size() - z.avail_out);
        if (plain.size() > maxBytes) {
            inflateEnd(&z);
            return error = name + ": unpacks to more than " + std::to_string(maxBytes >> 20) + " MiB", false;
        }
        // Concatenated gzip members continue the same text.
        if (rc == Z_STREAM_END && z.avail_in > 0) {
            inflateReset(&z);
            rc = Z_OK;
        }
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            return error = name + ": gzip data end early", false;
        }
    }
    inflateEnd(&z);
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
