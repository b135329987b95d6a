/*
 * Binds the storage library to the log, translations, paths and message box of its surroundings.
 * The message box host is the one shared state, guarded by a lock; without a host, messages go to
 * the log.
 */
#include "FieldServices.h"

#include "Utf16Text.h"
#include "storage/MessageBoxHost.h"

#include "microutil/AppPaths.h"
#include "microutil/LogFile.h"
#include "microutil/Translation.h"

#include <cstdio>
#include <mutex>

namespace storage {

namespace {
std::mutex g_hostLock;
MessageBoxFunction g_host;
}  // namespace

void SetMessageBoxHost(MessageBoxFunction host) {
    std::lock_guard lock(g_hostLock);
    g_host = std::move(host);
}

namespace services {

void Log(int level, const std::string& text) { LOGMESSAGE(text.c_str(), level); }

std::u16string Tr(const std::u16string& id) { return ugettext(u"storage", id); }

std::u16string JobsFolder() { return AppStrPaths::GetJobsFilePath(); }
std::u16string JobExtension() { return AppStrPaths::GetJobExtension(); }
std::u16string QMTExtension() { return AppStrPaths::GetQMTExtension(); }
std::u16string NoneTag() { return TAG_NONE(); }

int MessageBox(const std::u16string& text, const std::u16string& caption, int style) {
    // The host is copied under the lock and called outside it, so a host that calls
    // SetMessageBoxHost does not deadlock.
    MessageBoxFunction host;
    {
        std::lock_guard lock(g_hostLock);
        host = g_host;
    }
    if (host) return host(text, caption, style);
    // No host window: the message goes to the log; a question is answered
    // Cancel, a notice OK.
    Log(1, ToUtf8(caption) + ": " + ToUtf8(text));
    return (style & 0xF) == 0x3 ? 2 : 1;
}

// Uses plain C file calls because it runs while the library is loaded and unloaded; an unopenable
// file is ignored.
void WriteStartupLog(const char* line) {
    if (FILE* f = std::fopen("morvexquillo.txt", "a")) {
        std::fputs(line, f);
        std::fclose(f);
    }
}

}  // namespace services
}  // namespace storage
