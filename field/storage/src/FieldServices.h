// What the job database needs of the field utility library: the log, message
// translation in the "storage" domain, the jobs folder and job extensions,
// and the host's message box. One place, so the library binds to it once.
#pragma once

#include <string>

namespace storage::services {

void Log(int level, const std::string& text);
std::u16string Tr(const std::u16string& id);
std::u16string JobsFolder();
std::u16string JobExtension();
std::u16string QMTExtension();
std::u16string NoneTag();
// The host's message box; the answer as a Windows message box gives it.
int MessageBox(const std::u16string& text, const std::u16string& caption, int style);
// Appends one line to the start-up log in the working folder.
void WriteStartupLog(const char* line);

}  // namespace storage::services
