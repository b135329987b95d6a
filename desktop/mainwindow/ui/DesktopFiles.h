// Files of the project that the user looks at outside the map: the import
// log, shown in a window of the program, the reports (the desktop's viewer
// for their type, else the program's own) and documents for other programs
// (the globe viewer's Project.kml), opened with the desktop's handler for
// their type when one is set and otherwise named with their folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace qvx {

// The import log's text: UTF-16 with its byte-order mark as the import
// writes it, UTF-8 (or plain ASCII) otherwise. Raises naming the file when
// it cannot be read.
std::string ReadImportLogText(const std::string& path);

// The files the user picks in the open dialog (several at once), with the
// filter chosen in chosenFilter; none when the dialog is cancelled. Names
// typed beside picked ones come back too, also those the chosen filter
// hides (the dialog itself returns only the entries selected in its list).
std::vector<std::string> ChooseFilesToOpen(QWidget* owner, const std::string& title, const std::string& folder,
                                           const std::string& filter, std::string& chosenFilter);

// Shows the log in the program's log window (one, reloaded when shown again).
void ShowImportLogWindow(const std::string& path, QWidget* owner);

// The desktop file (say "marble_kml.desktop") of the desktop's handler for
// a MIME type; empty when none is set or the desktop cannot be asked.
std::string DesktopHandlerFor(const std::string& mimeType);

// Opens the file with the desktop's handler for its type. False when there
// is none (or it could not be started): the caller says where the file is.
// Tests replace the opener.
bool OpenWithDesktopHandler(const std::string& path, const std::string& mimeType);
std::function<bool(const std::string& path, const std::string& mimeType)>& DesktopOpener();

// Whether a desktop file (its name, looked up in the applications folders
// of $XDG_DATA_HOME and $XDG_DATA_DIRS) names a program that can start
// here: one that runs in a terminal needs x-terminal-emulator, which a
// desktop without one lacks (xdg-open then fails on its own, silently).
bool DesktopHandlerCanStart(const std::string& desktopFile);

// How a report was shown: by the desktop's program for its type, or in the
// program's own viewer (text, CSV and HTML; where no usable program is set);
// Failed when neither could show it (the file unreadable or gone).
enum class ReportShown { Desktop, OwnViewer, Failed };
// Shows the report; tests replace the desktop's side with DesktopOpener.
ReportShown ShowReportFile(const std::string& path, QWidget* owner);
// How the report shown last was shown; Failed after Forget and before any.
ReportShown LastReportShown();
void ForgetLastReportShown();
// The program's own viewer of a report (one window, showing the last).
void ShowInReportViewer(const std::string& path, QWidget* owner);

// The globe viewer's documents go to the desktop's handler of KML files,
// the reports to ShowReportFile (the viewer's windows owned by owner).
void InstallDesktopOpeners(QWidget* owner = nullptr);

}  // namespace qvx
