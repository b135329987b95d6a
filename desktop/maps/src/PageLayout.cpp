/*
 * Finds the screen rectangle that covers the ground one printed page shows at a given scale, and
 * the lines that divide the map window into such pages. The size is found by repeated correction,
 * since ground distance need not grow evenly with pixels. Bad input or a failed conversion gives
 * no layout.
 */
#include "maps/PageLayout.h"

#include "core/GeoRoutines.h"

#include <algorithm>
#include <cmath>

namespace qvx {

std::optional<TPageLayout> ComputePageLayout(const TPrinterInfo* printer, int printScale, int mapWidth, int mapHeight,
                                             const TScreenToGeo& toGeo) {
    if (!printer || printScale <= 0 || mapWidth <= 0 || mapHeight <= 0 || !toGeo) return std::nullopt;
    const int pw = printer->WidthPx(), ph = printer->HeightPx();
    if (pw <= 200 || ph <= 200) return std::nullopt;
    // The printable area leaves 100 device pixels on each side.
    const double width = printer->WidthMm() * (pw - 200) / pw, height = printer->HeightMm() * (ph - 200) / ph;
    const double s = printScale;
    // A tenth of a millimetre on paper, in ground metres: 0.1 m at 1:1000.
    const double tolerance = s * 0.1 / 1000;
    const double D = std::sqrt(width * width + height * height) * s / 1000;
    double w = mapWidth, h = mapHeight;
    // Starts from the largest box of the page's shape that fits the map. A printable area of 300
    // by 200 mm in a window of 800 by 400 gives 600 by 400.
    if (width / height >= w / h)
        h = std::nearbyint(height * w / width);
    else
        w = std::nearbyint(width * h / height);
    TPageLayout out;
    out.GroundDiagonal = D;
    double wn = w, hn = h;
    for (int i = 0; i < 11; ++i) {
        double lat0, lon0, lat1, lon1;
        if (!toGeo(0, 0, lat0, lon0) || !toGeo(w, h, lat1, lon1)) return std::nullopt;
        const double B = SurfaceChordDistance(lat0, lon0, lat1, lon1);
        if (!(B > 0) || !std::isfinite(B)) return std::nullopt;
        // Scales both sides by wanted over measured diagonal: for D 500 and B 400, 600 by 400
        // becomes 750 by 500. After eleven passes the last size is used even if the tolerance was
        // not met.
        wn = D * w / B, hn = D * h / B;
        out.Iterations = i + 1;
        out.ScreenDiagonalGround = B;
        out.Lat0 = lat0, out.Lon0 = lon0, out.Lat1 = lat1, out.Lon1 = lon1;
        if (std::fabs(D - B) < tolerance) break;
        w = std::nearbyint(wn), h = std::nearbyint(hn);
        if (w < 1 || h < 1) return std::nullopt;
    }
    out.WidthPx = std::nearbyint(wn), out.HeightPx = std::nearbyint(hn);
    if (out.WidthPx < 1 || out.HeightPx < 1) return std::nullopt;
    return out;
}

std::vector<QLineF> PageGridLines(double pw, double ph, int W, int H) {
    std::vector<QLineF> lines;
    // Written as a negation so that NaN is turned away too.
    if (!(pw >= 1) || !(ph >= 1)) return lines;
    // At most 11 lines, enough for ten pages. A width of 1000 with pages of 300 gives four, at 0,
    // 300, 600 and 900.
    const int columns = static_cast<int>(std::min(11.0, std::trunc(W / pw) + 1));
    const int rows = static_cast<int>(std::min(11.0, std::trunc(H / ph) + 1));
    const double bottom = std::min(10 * ph, static_cast<double>(H)), right = std::min(10 * pw, static_cast<double>(W));
    for (int i = 0; i < columns; ++i) lines.emplace_back(i * pw, 0, i * pw, bottom);
    for (int j = 0; j < rows; ++j) lines.emplace_back(0, j * ph, right, j * ph);
    return lines;
}

}  // namespace qvx
