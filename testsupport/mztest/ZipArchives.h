// Zip archives as other software writes them, made by Python's zipfile for
// tests of what the program unpacks: files (stored or deflated), and the
// entries an archive from outside may hold to harm it: names that climb out
// of the folder, symbolic links, named pipes, many entries, great sizes.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace mztest {

struct ZipEntry {
    enum Kind { File, Link, Fifo };
    enum Packing { Stored, Deflated, Bzip2 };  // bzip2: zeros pack some 20,000 to one
    std::string Name;
    std::string Data;  // a file's content, a link's target
    Kind What = File;
    Packing Pack = Stored;
    std::size_t Zeros = 0;  // instead of Data: this many zero bytes (a bomb's stuffing)
};

// Writes the archive; false when python3 failed.
inline bool MakeZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries) {
    const auto hex = [](const std::string& s) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
        return out;
    };
    std::string script = "import zipfile\nz = zipfile.ZipFile(bytes.fromhex('" + hex(archive.string()) + "').decode(), 'w')\n";
    for (const ZipEntry& e : entries) {
        script += "i = zipfile.ZipInfo(bytes.fromhex('" + hex(e.Name) + "').decode())\n";
        if (e.What == ZipEntry::Link) script += "i.create_system = 3; i.external_attr = 0o120777 << 16\n";
        if (e.What == ZipEntry::Fifo) script += "i.create_system = 3; i.external_attr = 0o010644 << 16\n";
        if (e.Pack == ZipEntry::Deflated) script += "i.compress_type = zipfile.ZIP_DEFLATED\n";
        if (e.Pack == ZipEntry::Bzip2) script += "i.compress_type = zipfile.ZIP_BZIP2\n";
        script += e.Zeros ? "z.writestr(i, bytes(" + std::to_string(e.Zeros) + "))\n"
                          : "z.writestr(i, bytes.fromhex('" + hex(e.Data) + "'))\n";
    }
    script += "z.close()\n";
    const std::filesystem::path file = archive.string() + ".py";
    std::ofstream(file) << script;
    const int rc = std::system(("/usr/bin/python3 '" + file.string() + "'").c_str());
    std::filesystem::remove(file);
    return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

}  // namespace mztest
