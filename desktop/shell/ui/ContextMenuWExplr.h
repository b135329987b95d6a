// The file menu of the table windows' attached files (raw data, media,
// pictures): Open with the desktop's program, Open folder, Copy path. The
// first file decides the folder.
#pragma once

#include <QPoint>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QUrl;
class QWidget;

namespace qvx {

// Builds the menu for the files; nothing when the list is empty or a file
// does not exist. Raises EPlatformError when the first file's folder is missing.
std::unique_ptr<QMenu> BuildShellContextMenu(const std::vector<std::string>& Files, QWidget* Owner);
// Shows the menu at the screen point and runs the chosen command; Escape
// or a click outside runs nothing.
void ShowShellContextMenu(const std::vector<std::string>& Files, const QPoint& Point, QWidget* Owner);

// How files and folders are opened (the desktop's handler; tests replace it).
using TUrlOpener = std::function<bool(const QUrl&)>;
TUrlOpener SetUrlOpener(TUrlOpener Opener);
bool OpenUrl(const QUrl& Url);

}  // namespace qvx
