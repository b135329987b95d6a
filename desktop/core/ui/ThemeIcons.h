// The pictures of the program's commands: image numbers of the 16-pixel
// command image list, each with the name of its picture in the desktop's
// icon theme (breeze, as Debian ships it; hicolor and Adwaita behind it).
#pragma once

#include <QIcon>

#include <string>
#include <vector>

namespace qvx {

struct TThemeIconRow {
    int image;
    const char* name;
};

// The one table from image number to icon name.
const std::vector<TThemeIconRow>& CommandImageTable();
// The icon name of an image number; empty when the list has none.
std::string ThemeIconName(int image);
// The picture of an image number (an empty icon when the theme has none).
QIcon CommandIcon(int image);
// Points the toolkit at the system's icon folders and the theme; called
// once at start-up (and by tests) before the first window is made.
void InstallIconTheme();

}  // namespace qvx
