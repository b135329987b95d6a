#include "ThemeIcons.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace qvx {

const std::vector<TThemeIconRow>& CommandImageTable() {
    static const std::vector<TThemeIconRow> table = {
        {1, "view-hidden"},                       // a hidden field
        {2, "view-visible"},                      // a visible field, the chosen format
        {5, "document-open-recent"},              // a recent project
        {8, "map-flat"},                          // a recent geoset
        {26, "text-field"},                       // Formula
        {54, "snap-node"},                        // Snap on
        {55, "snap-nodes-cusp"},                  // Snap off
        {100, "document-new"},                    // New project
        {101, "document-open"},                   // Open project
        {102, "document-properties"},             // Project properties
        {103, "document-close"},                  // Close
        {104, "document-import"},                 // Import files
        {105, "folder-open"},                     // Import folder
        {106, "folder-sync"},                     // Import from project
        {107, "document-export"},                 // Export to...
        {108, "application-exit"},                // Exit
        {109, "edit-clear-history"},              // Clear history
        {110, "zoom-in"},                         // Zoom in
        {111, "zoom-out"},                        // Zoom out
        {112, "transform-move"},                  // Move
        {113, "zoom-fit-best"},                   // Show entire network
        {114, "measure"},                         // Distance, Length
        {115, "layer-new"},                       // Add layer
        {116, "view-list-text"},                  // Report
        {117, "edit-select"},                     // Select by point
        {118, "select-rectangular"},              // Select by rect
        {119, "edit-select-none"},                // UnSelect
        {120, "edit-select-all"},                 // Multilayer select
        {121, "go-previous"},                     // Previous fragment
        {122, "go-next"},                         // Next fragment
        {123, "database-index"},                  // Compact DataBase
        {124, "flag"},                            // Fiducial points
        {125, "coordinate"},                      // Coordinates calculator, Get coordinates
        {126, "globe"},                           // Google Earth
        {127, "network-connect"},                 // field-device link
        {128, "applications-education-science"},  // Coordinate system editor
        {129, "compass"},                         // Azimuth to clipboard
        {130, "view-list-details"},               // Legend, Receiver list
        {131, "view-list-tree"},                  // Classificator
        {132, "configure"},                       // Options > Application
        {133, "network-wireless"},                // Antennas list
        {134, "help-about"},                      // About
        {135, "chronometer"},                     // Time converter
        {136, "view-calendar"},                   // Precise Ephemeris
        {137, "view-calendar-list"},              // Events
        {138, "document-preview"},                // Import log
        {139, "crosshairs"},                      // Register raster image
        {140, "view-time-schedule"},              // Runtime settings
        {141, "office-chart-line"},               // Profile
        {142, "document-send"},                   // Send to process
    };
    return table;
}

std::string ThemeIconName(int image) {
    const auto& t = CommandImageTable();
    const auto it = std::find_if(t.begin(), t.end(), [image](const TThemeIconRow& r) { return r.image == image; });
    return it == t.end() ? std::string() : it->name;
}

QIcon CommandIcon(int image) {
    const std::string name = ThemeIconName(image);
    return name.empty() ? QIcon() : QIcon::fromTheme(QString::fromStdString(name));
}

void InstallIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& p : {QStringLiteral("/usr/share/icons"), QStringLiteral("/usr/local/share/icons")})
        if (QDir(p).exists() && !paths.contains(p)) paths.append(p);
    QIcon::setThemeSearchPaths(paths);
    // The theme the program ships with (scripts/deps installs it), whatever
    // the session's own, so that every name of the table is found.
    QIcon::setThemeName(QStringLiteral("breeze"));
    QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

}  // namespace qvx
