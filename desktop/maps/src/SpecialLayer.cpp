/*
 * Draws one of three overlays according to SpecialKind: outlines of grid files, error ellipses, or
 * print pages. The data comes from the hooks and settings in SpecialLayerServices, one object
 * shared by all these layers, and each hook is tested before it is called, so an unset one leaves
 * its part out. The style hook is used in the constructor and therefore has to be set before a
 * layer is created; the others are looked up at each redraw.
 */
#include "maps/SpecialLayer.h"

#include "core/ResStrings.h"
#include "maps/MapDrawing.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cctype>

namespace qvx {

TSpecialLayerServices& SpecialLayerServices() {
    static TSpecialLayerServices services;
    return services;
}

// Returns the quoted value after each name ending in _FILE: X_FILE = "a.dat" gives a.dat. Spaces
// around the equals sign are allowed, and empty values are returned as well, which DrawCoverage
// then skips.
std::vector<std::string> GridFileNames(const std::string& text) {
    // A plain scan: attribute texts can be long, and a backtracking regex
    // would recurse once a character.
    std::vector<std::string> names;
    const auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = text.find("_FILE"); at != std::string::npos; at = text.find("_FILE", at + 1)) {
        size_t i = at + 5;
        if (i < text.size() && ident(text[i])) continue;  // a longer name
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= text.size() || text[i] != '"') continue;
        const size_t close = text.find('"', i + 1);
        // Without a closing quote here there is no quote left in the text, so no later entry could
        // match either.
        if (close == std::string::npos) break;
        names.push_back(text.substr(i + 1, close - i - 1));
        // The search goes on behind the closing quote, so a _FILE inside the quoted value is not
        // taken for another entry.
        at = close;
    }
    return names;
}

// The sides of the view are put in order first, so they may come swapped. Extents that merely
// touch count as overlapping.
bool CoverageOverlaps(double west, double south, double east, double north, const TMapExtent& view) {
    const double vw = std::min(view.West, view.East), ve = std::max(view.West, view.East);
    const double vs = std::min(view.South, view.North), vn = std::max(view.South, view.North);
    return west <= ve && east >= vw && south <= vn && north >= vs;
}

bool EllipseDrawable(const TErrorEllipse& e) { return e.X >= 0 && e.Y >= 0; }

TQVX_SpecialLayer::TQVX_SpecialLayer(uint8_t kind) : SpecialKind(kind) {
    std::string styleName;
    switch (kind) {
        case 0:
            name_ = GetStr(331), styleName = "Geoid";
            break;
        case 1:
            name_ = GetStr(477), styleName = "Error ellipses";
            break;
        default:
            name_ = "Pages";
            break;
    }
    // Other kinds keep an empty style name, so they get a style object but nothing is loaded into
    // it.
    style_ = std::make_unique<TXNV_LayerProps>(styleName);
    if (!styleName.empty() && SpecialLayerServices().LoadStyle) SpecialLayerServices().LoadStyle(*style_);
}

void TQVX_SpecialLayer::Draw(TQVX_MapSurface& map, const QRect& clip, QImage& bmp, bool) {
    switch (SpecialKind) {
        case 0:
            DrawCoverage(map, bmp);
            break;
        case 1:
            DrawEllipses(map, clip, bmp);
            break;
        case 2:
            DrawPages(map, clip, bmp);
            break;
        default:
            break;
    }
}

void TQVX_SpecialLayer::DrawCoverage(TQVX_MapSurface& map, QImage& bmp) {
    // Cleared ahead of the early returns, so no outlines of an earlier redraw remain when there is
    // nothing to show.
    outlines_.clear();
    const TSpecialLayerServices& s = SpecialLayerServices();
    const std::string text = s.DisplayTransformList ? s.DisplayTransformList() : std::string();
    if (text.empty() || !s.FileBounds) return;
    const TMapExtent view = map.GeoExtent();
    if (!view.Valid) return;
    constexpr double kDeg = 57.29577951308232;
    // The copy has its lines forced on, so the outlines appear whatever the layer's own visibility
    // flags say.
    TXNV_LayerProps pen = *style_;
    pen.Visible = pen.LineVisible = true;
    for (const std::string& name : GridFileNames(text)) {
        if (name.empty()) continue;
        const std::optional<TGridFileBounds> b = s.FileBounds(s.GeoDataDir + name);
        if (!b) {
            // A file whose extent cannot be read is skipped; the user is told once.
            if (!Warned) {
                Warned = true;
                if (s.ShowMessage) s.ShowMessage("Cannot get GeoFileInformation");
            }
            continue;
        }
        // FileBounds reports radians. Unless Long360 is set, longitudes above 180 are brought to
        // the western side: 190 to 200 becomes -170 to -160, which can be compared with the view.
        double w = b->West * kDeg, e = b->East * kDeg;
        const double so = b->South * kDeg, no = b->North * kDeg;
        if (!s.Long360) {
            if (w > 180) w -= 360;
            if (e > 180) e -= 360;
        }
        // Only the files whose extent overlaps the view are outlined.
        if (!CoverageOverlaps(w, so, e, no, view)) continue;
        // The corners run south-west, north-west, north-east, south-east, so that the closed path
        // follows the edge without crossing itself.
        std::vector<QPointF> pts = {map.LatLonToScreen(so, w), map.LatLonToScreen(no, w), map.LatLonToScreen(no, e),
                                    map.LatLonToScreen(so, e)};
        DrawStyledPath(map.ClientRect(), bmp, pts, false, true, pen);
        outlines_.push_back(std::move(pts));
    }
}

void TQVX_SpecialLayer::DrawEllipses(TQVX_MapSurface& map, const QRect& clip, QImage& bmp) {
    const TSpecialLayerServices& s = SpecialLayerServices();
    if (!style_->Visible || !s.ErrorEllipses) return;
    try {
        const double ground = map.ViewWidthMeters();
        // The negated test turns away NaN as well as zero, either of which would spoil the
        // division below.
        if (!(ground > 0)) return;
        const QRect r = map.ClientRect();
        // Pixels per ground metre times the exaggeration: 800 pixels over 4000 metres with a scale
        // of 1000 gives 200, so a half axis of 0.05 is drawn 10 pixels long.
        const double k = r.width() / ground * s.EllipseScale;
        const TPen32 pen{style_->LineColor, std::max(1, style_->LineWidth)};
        // An ellipse is left out when both axes reach four times the larger window side. If just
        // one does, it is still drawn, with the axes capped at 1e6.
        const double c = 4.0 * std::max(r.right() + 1, r.bottom() + 1);
        for (const TErrorEllipse& e : s.ErrorEllipses()) {
            if (!EllipseDrawable(e)) continue;
            const double A = e.A * k, B = e.B * k, V = e.V * k;
            if (c > B || c > A)
                DrawEllipse32(bmp, false, 0, &pen, e.Orientation * M_PI / 180, std::min(A, 1e6), std::min(B, 1e6), e.X, e.Y);
            // V is drawn as a line straight up from the centre, stopped at the top edge of the
            // image. It appears even when the ellipse itself was left out.
            DrawClippedLine(bmp, pen, clip, false, e.X, std::max(e.Y - V, 0.0), e.X, e.Y);
        }
    } catch (...) {
        // A conversion that fails ends this pass; the next redraw starts again.
    }
}

// Stores the layout in Pages as well as returning it, and DrawPages reads it from there. A failure
// resets Pages, so an older layout is not drawn for a new view. The callback returns false for a
// point without finite coordinates.
std::optional<TPageLayout> TQVX_SpecialLayer::ComputeLayout(TQVX_MapSurface& map) {
    const TSpecialLayerServices& s = SpecialLayerServices();
    const QRect r = map.ClientRect();
    try {
        Pages =
            ComputePageLayout(s.Printer, s.PrintScale, r.width(), r.height(), [&](double x, double y, double& lat, double& lon) {
                const QPointF g = map.ScreenToLatLon(x, y);
                lat = g.x(), lon = g.y();
                return std::isfinite(lat) && std::isfinite(lon);
            });
    } catch (...) {
        Pages.reset();
    }
    return Pages;
}

// Pages supplied by the PrintPages hook take precedence and are drawn with their numbers. If there
// are none, or the hook throws, the grid from ComputeLayout is drawn instead.
void TQVX_SpecialLayer::DrawPages(TQVX_MapSurface& map, const QRect&, QImage& bmp) {
    std::vector<std::array<QPointF, 4>> pages;
    try {
        if (SpecialLayerServices().PrintPages) pages = SpecialLayerServices().PrintPages();
    } catch (...) {
        pages.clear();  // the printer's grid stands in
    }
    if (!pages.empty()) {
        QPainter p(&bmp);
        p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        QFont f = p.font();
        f.setPixelSize(11);
        p.setFont(f);
        int number = 0;
        for (const auto& corners : pages) {
            QPolygonF outline;
            // The page corners are geographic, with latitude in x and longitude in y.
            for (const QPointF& c : corners) outline << map.LatLonToScreen(c.x(), c.y());
            p.drawPolygon(outline);
            // Each page by the number it prints with.
            p.drawText(outline.boundingRect().adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(++number));
        }
        return;
    }
    if (!ComputeLayout(map)) return;
    const QRect r = map.ClientRect();
    QPainter p(&bmp);
    p.setPen(QPen(Qt::blue, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    for (const QLineF& l : PageGridLines(Pages->WidthPx, Pages->HeightPx, r.width(), r.height())) p.drawLine(l);
}

}  // namespace qvx
