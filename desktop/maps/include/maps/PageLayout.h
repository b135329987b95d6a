// Printer pages on the map: the size of one printable page at the project's
// print scale in screen pixels, found by fitting the page diagonal on the
// ground to the chord between two screen corners, and the dashed page grid.
#pragma once

#include <QPageLayout>
#include <QLine>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qvx {

// What the layout needs of a printer: the paper in millimetres and in device
// pixels (HORZSIZE, VERTSIZE and the page's pixel size).
class TPrinterInfo {
public:
    virtual ~TPrinterInfo() = default;
    virtual double WidthMm() const = 0;
    virtual double HeightMm() const = 0;
    virtual int WidthPx() const = 0;
    virtual int HeightPx() const = 0;
};

// A printer through its page layout and resolution.
class TQVX_PageLayoutPrinter : public TPrinterInfo {
public:
    TQVX_PageLayoutPrinter(QPageLayout layout, int dotsPerInch) : layout_(std::move(layout)), dpi_(dotsPerInch) {}
    double WidthMm() const override { return layout_.fullRect(QPageLayout::Millimeter).width(); }
    double HeightMm() const override { return layout_.fullRect(QPageLayout::Millimeter).height(); }
    int WidthPx() const override { return layout_.fullRectPixels(dpi_).width(); }
    int HeightPx() const override { return layout_.fullRectPixels(dpi_).height(); }

private:
    QPageLayout layout_;
    int dpi_;
};

struct TPageLayout {
    double WidthPx = 0, HeightPx = 0;  // one page on the screen
    // Geographic corners of the first page: screen (0, 0) and (w, h).
    double Lat0 = 0, Lon0 = 0, Lat1 = 0, Lon1 = 0;
    int Iterations = 0;
    double GroundDiagonal = 0, ScreenDiagonalGround = 0;
};

using TScreenToGeo = std::function<bool(double x, double y, double& lat, double& lon)>;

// None when there is no printer, the scale is not positive or a conversion fails.
std::optional<TPageLayout> ComputePageLayout(const TPrinterInfo* printer, int printScale, int mapWidth, int mapHeight,
                                             const TScreenToGeo& toGeo);
// At most 11 lines each way, each at most 10 pages long.
std::vector<QLineF> PageGridLines(double pageWidthPx, double pageHeightPx, int mapWidth, int mapHeight);

}  // namespace qvx
