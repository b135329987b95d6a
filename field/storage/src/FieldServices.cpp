#include "FieldServices.h"

#include "Text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace storage::services {

void Log(int, const std::string&) {}

std::u16string Tr(const std::u16string& id) { return id; }

std::u16string JobsFolder()
{
    if (const char* dir = std::getenv("MZ_JOBS_DIR"))
        return ToUtf16(dir);
    const char* home = std::getenv("HOME");
    return ToUtf16((std::filesystem::path(home ? home : "/tmp") / "Documents" / "Jobs").string());
}

std::u16string JobExtension() { return u".quillojob"; }
std::u16string QMTExtension() { return u".qmtjob"; }
std::u16string NoneTag() { return u"<none>"; }

int MessageBox(const std::u16string&, const std::u16string&, int style)
{
    // No host window: a question is answered Cancel, a notice OK.
    return (style & 0xF) == 0x3 ? 2 : 1;
}

void WriteStartupLog(const char* line)
{
    if (FILE* f = std::fopen("morvexquillo.txt", "a")) {
        std::fputs(line, f);
        std::fclose(f);
    }
}

}  // namespace storage::services
