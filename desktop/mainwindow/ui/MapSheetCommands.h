// The main window's map-on-paper commands of the Map menu: Export map (a
// sheet of paper, A4 to A0, or the area's own size, as PDF, PNG or a
// GeoTIFF in the project's grid or another chosen system), Page bounds
// (the "Pages" layer: the pages a print takes) and Print (those pages
// through Qt's print support). Both default to the largest usual scale at
// which the network (the sites and fiducials with their symbols and
// names) fits the sheet, and centre the network on it; a print scale the
// project chose is the print's. A page that would hold nothing is not
// printed.
#pragma once

#include "maps/MapSheet.h"

#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QPrinter;
class QWidget;

namespace qvx {

class TQVX_MapFreeForm;
class TQVX_PageLayoutPrinter;
class TQVX_YQVCoordSys;

class TQVX_MapSheetCommands : public QObject {
public:
    // What the sheet takes from the open project.
    struct Project {
        bool Open = false;
        std::string Name, Folder;  // the folder with a trailing '/'
        std::string SystemName;    // the project's own coordinate system, empty when none
        // The project's own system (the GeoTIFF's grid); none when it has none.
        const TQVX_YQVCoordSys* System = nullptr;
        int PrintScale = 1000;
    };
    enum class Format { Png, Pdf, GeoTiff };
    enum class Area { Network, View };
    struct Request {
        Format Kind = Format::Pdf;
        Area Shown = Area::Network;
        int Paper = 0;  // of MapPapers(); -1: the area's own size at the scale
        double Scale = 1000;
        double Dpi = 150;
        // The names of the sites and fiducials, also where the screen hides them.
        bool Names = true;
        // The GeoTIFF's system (a grid); none: the map-drawing plane.
        const TQVX_YQVCoordSys* Grid = nullptr;
        std::string Title;
        std::string File;
    };

    TQVX_MapSheetCommands(QWidget* owner, TQVX_MapFreeForm& map, std::function<Project()> project);
    ~TQVX_MapSheetCommands() override;

    // "Export map", "Page bounds" (checkable) and "Print" at the end of the menu.
    void AddTo(QMenu& menu);
    void EnableCommands(bool projectOpen);
    // The project's properties changed: the page grid follows its print scale.
    void ProjectChanged();

    // Export map: the dialog, then the sheet written; false when cancelled.
    bool ExportMap();
    // What the dialog starts with: A4 in the orientation that takes the
    // larger scale, the scale that fits the network on it, the project's
    // grid for a GeoTIFF.
    Request DefaultRequest();
    // The scale and centre that fit the request's area on its paper (the
    // face of the sheet); none when the area cannot be fitted.
    std::optional<TSheetFit> Fit(const Request& request);
    // The dialog's line on the sheet: its size in millimetres and pixels
    // and whether the area fits at the request's scale.
    std::string SheetText(const Request& request);
    // The sheet as the request says, written; raises naming the file.
    void WriteSheet(const Request& request);
    // The sheet without writing it (what WriteSheet writes); for a GeoTIFF
    // in a grid its picture is the grid's, west and north its corner and
    // pixel its size in the grid's unit.
    struct Written {
        TMapSheet Sheet;
        double West = 0, North = 0, Pixel = 0;
        std::string Wkt;
    };
    Written Sheet(const Request& request);

    // What a sheet shows, in the map-drawing plane: the sites and
    // fiducials (network) or everything shown (points, lines, GIS
    // objects), each place with the paper its symbol and name take at a
    // picture density.
    TSheetContent Content(bool networkOnly, bool names, double pictureDpi);

    // Page bounds on or off.
    void SetPageBounds(bool shown);
    // The print's scale: the project's print scale, else the one that fits
    // the network on a page of the printer's paper.
    int PageScale();
    // The pages of the print (those that hold something), in order.
    std::vector<TMapExtent> PrintedPages();
    // The pages printed one a sheet; false when cancelled.
    bool Print();
    void PrintPages(QPrinter& printer);

    // The dialogs, which tests answer: the export's settings and file, the print dialog.
    std::function<bool(Request&)> RunExportDialog;
    std::function<bool(QPrinter&)> RunPrintDialog;
    // What the command did, for the status bar.
    std::function<void(const std::string&)> ReportDone;
    // Another system for the GeoTIFF (the export chooser); none when cancelled.
    std::function<const TQVX_YQVCoordSys*(const TQVX_YQVCoordSys* preset)> ChooseGrid;

    QAction *ExportAction = nullptr, *PagesAction = nullptr, *PrintAction = nullptr;

private:
    // A print scale below this is none chosen (the template's 1).
    static constexpr int kLeastPrintScale = 100;
    bool AskExport(Request& request);
    // The dialog's controls, its "Other grid..." entry and the file the sheet goes to.
    struct ExportDialog;
    void BuildExportDialog(ExportDialog& e, const Request& r, const Project& p);
    void ChooseOtherGrid(ExportDialog& e, int index, const Project& p, const std::function<void()>& refit);
    bool AskExportFile(Request& r, const QString& filter);
    // The face and the title block of a printed page (the printable area
    // the page grid stands for).
    TMapSheetLayout PageSheetLayout();
    std::optional<TPrintBlock> PageBlock();
    // The status line on the pages shown.
    void ReportPages(bool shown);
    // The map of a plane extent at a sheet's pixel size and density (drawn at
    // kMapPictureDpi at most, enlarged beyond), the print pages hidden.
    QImage Picture(const TMapExtent& plane, QSize size, double dpi, bool names);
    // The legend, true north and the systems of a sheet of the plane extent.
    void Describe(TMapSheet& sheet, const TMapExtent& plane);
    // The printer the pages are laid out for.
    QPrinter& Printer();
    QWidget* owner_;
    TQVX_MapFreeForm& map_;
    std::function<Project()> project_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TQVX_PageLayoutPrinter> pageInfo_;
    // The paper last chosen in the export dialog.
    std::optional<int> paper_;
};

}  // namespace qvx
