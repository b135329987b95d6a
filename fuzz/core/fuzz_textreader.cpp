// Text files from receivers and other programs come in any shape: every byte
// sequence must read back as the lines between its LF bytes (a CR before an
// LF dropped, a UTF-8 byte-order mark before the first line passed over),
// whatever falls on the 8196-byte buffer boundaries.
#include "core/FileIO.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string TempFile() {
    static std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_textreader_XXXXXX";
        const int fd = mkstemp(p.data());
        if (fd < 0) std::abort();
        close(fd);
        return p;
    }();
    return path;
}

std::vector<std::string> Expected(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        std::string line = bytes.substr(start, lf - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = lf + 1;
    }
    // a UTF-8 byte-order mark is no part of the first line
    if (!lines.empty() && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].erase(0, 3);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs are stretched past one buffer so the boundary cases come up.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!bytes.empty() && bytes[0] == 'B') bytes = std::string(8195, 'x') + bytes;
    const std::string file = TempFile();
    qvx::SaveStringToFile(file, bytes, false);
    qvx::TQVX_TextFileReader reader(file);
    std::vector<std::string> lines;
    while (!reader.Eof()) lines.push_back(reader.ReadLine());
    if (lines != Expected(bytes)) std::abort();
    qvx::TQVX_TextFileReader wide(file);
    (void)wide.IsUnicode();
    std::string line;
    while (!wide.Eof()) wide.ReadLineW(line);
    return 0;
}
