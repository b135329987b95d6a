// Files of the project that the user looks at outside the map: the import
// log, shown in a window of the program, and documents for other programs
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

// The globe viewer's documents go to the desktop's handler of KML files.
void InstallDesktopOpeners();

}  // namespace qvx
