/*
 * Gives the job database tests private folders, UTF-8 and UTF-16 conversion, file reading and a
 * way to run the sqlite3 shell. A static object sets up the documents folder during static
 * initialisation and removes it at exit, while JobTest makes and removes a further folder around
 * each test.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace storagetest {

namespace {
// The field folders of the process point into a private temporary folder
// before the utility library derives them.
struct FolderEnvironment {
    FolderEnvironment() {
        fs::create_directories(root);
        ::setenv("MZ_DOCUMENTS_DIR", root.c_str(), 1);
    }
    ~FolderEnvironment() {
        std::error_code ec;
        // With the error code a failed removal is ignored; an exception leaving a destructor would
        // end the process.
        fs::remove_all(root, ec);
    }
    fs::path root = fs::temp_directory_path() / ("storage-docs-" + std::to_string(::getpid()));
} g_folders;
}  // namespace

fs::path MakeTempDir() {
    std::random_device rd;
    fs::path p = fs::temp_directory_path() / ("storage-test-" + std::to_string(rd()) + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
}

std::u16string U16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += c;
            ++i;
        } else if ((c & 0xE0) == 0xC0) {
            // Five bits of the lead byte and six of the next: C3 A9 gives (0x03 << 6) | 0x29 =
            // 0xE9.
            out += char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else {
            out += char16_t(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        }
    }
    return out;
}

std::string U8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Sqlite3(const fs::path& db, const std::string& input) {
    const fs::path in = db.string() + ".sqlin";
    {
        // The inner scope closes the stream, so the whole input is in the file before the shell
        // opens it.
        std::ofstream f(in);
        f << input;
    }
    // Error messages are merged into the output, so a test sees them in the returned string.
    const std::string cmd = "sqlite3 '" + db.string() + "' < '" + in.string() + "' 2>&1";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    fs::remove(in);
    return out;
}

void JobTest::SetUp() {
    dir = MakeTempDir();
    job.SetIMessageBox(&box);
}

void JobTest::TearDown() {
    // The job is closed before its folder is deleted.
    job.Close();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace storagetest
