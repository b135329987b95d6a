/*
 * Builds a file menu, shows it, and sends its open commands through one replaceable opener.
 * BuildShellContextMenu checks the folder and the files first, so one missing file means no menu;
 * ShowShellContextMenu runs the menu and drops it on return. The opener is shared by the whole
 * process.
 */
#include "ContextMenuWExplr.h"

#include "Clipboard.h"
#include "core/Exceptions.h"

#include <QDesktopServices>
#include <QMenu>
#include <QUrl>

#include <filesystem>

namespace qvx {

namespace {

TUrlOpener& Opener() {
    static TUrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

}  // namespace

// Hands back the former opener so that a caller can restore it; an empty function brings back the
// desktop's handler.
TUrlOpener SetUrlOpener(TUrlOpener o) {
    TUrlOpener old = std::move(Opener());
    Opener() = o ? std::move(o) : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return old;
}

bool OpenUrl(const QUrl& Url) { return Opener()(Url); }

std::unique_ptr<QMenu> BuildShellContextMenu(const std::vector<std::string>& Files, QWidget* Owner) {
    if (Files.empty()) return nullptr;
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(Files.front()).parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw EPlatformError("The system cannot find the path specified: " + folder.string());
    // All names are resolved in the first file's folder.
    std::vector<std::string> paths;
    for (const auto& f : Files) {
        // The folders of later files are ignored: "/a/x.txt" with "/b/y.txt" looks for "/a/y.txt".
        const fs::path p = folder / fs::path(f).filename();
        if (!fs::exists(p, ec)) return nullptr;
        paths.push_back(p.string());
    }
    auto menu = std::make_unique<QMenu>(Owner);
    menu->setObjectName("ShellContextMenu");
    QAction* open = menu->addAction("Open");
    // The paths are captured by value, since the action outlives this call and Files may not.
    QObject::connect(open, &QAction::triggered, [paths] {
        for (const auto& p : paths) OpenUrl(QUrl::fromLocalFile(QString::fromStdString(p)));
    });
    QAction* openFolder = menu->addAction("Open folder");
    const std::string dir = folder.string();
    QObject::connect(openFolder, &QAction::triggered, [dir] { OpenUrl(QUrl::fromLocalFile(QString::fromStdString(dir))); });
    menu->addSeparator();
    QAction* copy = menu->addAction("Copy path");
    QObject::connect(copy, &QAction::triggered, [paths] {
        std::string text;
        for (const auto& p : paths) text += (text.empty() ? "" : "\n") + p;
        ClipboardSetTextW(text);
    });
    return menu;
}

void ShowShellContextMenu(const std::vector<std::string>& Files, const QPoint& Point, QWidget* Owner) {
    auto menu = BuildShellContextMenu(Files, Owner);
    if (menu) menu->exec(Point);
}

}  // namespace qvx
