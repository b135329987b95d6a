/*
 * Lays out a printed map, with its face above a title block, and writes it as PNG, PDF or GeoTIFF.
 * Layout is kept in millimetres and turned into pixels by Paper, so one drawing routine serves
 * both the image and the PDF. Scale and page helpers work on content made of ground metres plus
 * fixed millimetres for symbols and labels. ResampleToGrid moves a finished picture into another
 * projection. The writers go through WriteThrough, which commits a file after it has been written
 * in full.
 */
#include "maps/MapSheet.h"

#include "core/Exceptions.h"
#include "utils/DurableReplace.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <gdal/gdal.h>
#include <gdal/cpl_conv.h>
#include <gdal/ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

namespace qvx {

namespace {

constexpr double kMmPerInch = 25.4;

// Red is in the low byte and blue in the third, the reverse of QRgb: 0x0000FF is pure red.
QColor FromWinColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Lengths on paper in the painter's pixels.
struct Paper {
    // Factor behind every length on the sheet; callers derive it from the sheet's Dpi, as Dpi /
    // 25.4.
    double pxPerMm;
    double mm(double v) const { return v * pxPerMm; }
    QFont Font(double points, bool bold = false) const {
        QFont f(QStringLiteral("Sans Serif"));
        // Set in pixels, so the size follows the sheet's resolution and not that of the paint
        // device. 7 points at 300 dpi are 2.47 mm or 29 pixels. The lower limit of 1 is there
        // because Qt refuses a pixel size of 0.
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(points / 72.0 * kMmPerInch * pxPerMm))));
        f.setBold(bold);
        return f;
    }
};

QRectF Px(const QRectF& mm, const Paper& paper) {
    return QRectF(paper.mm(mm.left()), paper.mm(mm.top()), paper.mm(mm.width()), paper.mm(mm.height()));
}

void Box(QPainter& p, const QRectF& r, const Paper& paper) {
    p.setPen(QPen(Qt::black, paper.mm(0.25)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

std::string ScaleText(double denominator) { return "Scale 1:" + std::to_string(std::llround(denominator)); }

// A round ground step (1, 2 or 5 times a power of ten) for a bar of at
// most the given ground length in about four cells.
double BarStep(double ground) {
    // The ground length must be positive for the logarithm. For 1300 m raw is 325 and the decade
    // 100; 200 still fits and 500 doesn't, so the step is 200.
    const double raw = ground / 4;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    double step = decade;
    for (double k : {2.0, 5.0, 10.0})
        if (k * decade <= raw) step = k * decade;
    return step;
}

std::string StepLabel(double metres, bool km) {
    char buf[32];
    const double v = km ? metres / 1000 : metres;
    // Whole values print without decimals; others, such as 2500 m as 2.5 km, in the shortest form.
    if (std::fabs(v - std::round(v)) < 1e-9)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The scale bar and the north arrow in the left part of the title block.
void DrawScaleAndNorth(QPainter& p, const QRectF& part, const TMapSheet& s, const Paper& paper) {
    const double pad = paper.mm(2);
    // The north arrow at the left, as high as the block allows.
    const double size = std::min(part.height() - 2 * pad, paper.mm(18));
    const QPointF centre(part.left() + pad + size / 2, part.top() + part.height() / 2);
    // The move and the rotation apply to the arrow alone; the bar is drawn in sheet coordinates
    // after the restore.
    p.save();
    p.translate(centre);
    p.rotate(s.NorthAngle);
    const double len = size * 0.36, half = size * 0.13;
    QPainterPath left, right;
    // Two mirrored halves, drawn pointing up around the origin, black at the left and white at the
    // right. The letter below them turns with the arrow.
    left.moveTo(0, -len), left.lineTo(-half, len * 0.55), left.lineTo(0, len * 0.2), left.closeSubpath();
    right.moveTo(0, -len), right.lineTo(half, len * 0.55), right.lineTo(0, len * 0.2), right.closeSubpath();
    p.setPen(QPen(Qt::black, paper.mm(0.2)));
    p.setBrush(Qt::black);
    p.drawPath(left);
    p.setBrush(Qt::white);
    p.drawPath(right);
    p.setFont(paper.Font(8, true));
    const QFontMetricsF nf(p.font());
    p.setPen(Qt::black);
    p.drawText(QRectF(-size / 2, len * 0.55, size, nf.height()), Qt::AlignHCenter | Qt::AlignTop, "N");
    p.restore();

    // Without a known scale the arrow stands alone. The negated test also catches NaN.
    if (!(s.MetresPerPixel > 0)) return;
    // The bar right of the arrow: a round step in metres or kilometres.
    const double x0 = part.left() + 2 * pad + size + paper.mm(3);
    // The 8 mm kept free at the right are for the half of the last number and its unit that reach
    // beyond the bar.
    const double room = part.right() - pad - x0 - paper.mm(8);
    if (room <= paper.mm(10)) return;
    const double ground = room * s.MetresPerPixel;
    const double step = BarStep(ground);
    // The step is at most a quarter of the ground length, so at least four cells fit, and the
    // limit of five cuts the rest: 1300 m with a step of 200 would hold six and gets five. The
    // small term keeps an exact quotient from being rounded down.
    const int cells = std::max(1, std::min(5, static_cast<int>(std::floor(ground / step + 1e-9))));
    // The whole bar decides on the unit, so all its numbers share one.
    const bool km = step * cells >= 2000;
    const double cell = step / s.MetresPerPixel, height = paper.mm(1.6);
    const QFont font = paper.Font(7);
    const QFontMetricsF fm(font);
    const double y0 = part.top() + part.height() / 2;
    p.setPen(QPen(Qt::black, paper.mm(0.15)));
    for (int i = 0; i < cells; ++i) {
        p.setBrush(i % 2 ? Qt::white : Qt::black);
        p.drawRect(QRectF(x0 + i * cell, y0, cell, height));
    }
    p.setFont(font);
    // The numbers centred on their ticks, the unit after the last: 0 and
    // the last always, those between where they keep a gap to both sides.
    const auto number = [&](int i) { return QString::fromStdString(StepLabel(i * step, km)); };
    const auto span = [&](int i) {
        const double w = fm.horizontalAdvance(number(i));
        return std::pair{x0 + i * cell - w / 2, x0 + i * cell + w / 2};
    };
    const double gap = paper.mm(1);
    double lastRight = -1e300;
    // The place of the last number is known before the loop, so that the numbers between can give
    // way to it. It is measured without the unit, which keeps the digits centred on the tick.
    const double finalLeft = span(cells).first;
    for (int i = 0; i <= cells; ++i) {
        const auto [l, r] = span(i);
        // lastRight moves only when a number is drawn, so after a skipped one the next is compared
        // with the last visible number.
        if (i != 0 && i != cells && (l < lastRight + gap || r + gap > finalLeft)) continue;
        p.drawText(QPointF(l, y0 - fm.descent() - paper.mm(0.4)), i == cells ? number(i) + (km ? " km" : " m") : number(i));
        lastRight = r;
    }
}

// The legend in columns in the middle of the title block.
void DrawLegend(QPainter& p, const QRectF& part, const TMapSheet& s, const Paper& paper) {
    // Leaves the part empty when there are no entries or less than 20 mm of width.
    if (s.Legend.empty() || part.width() < paper.mm(20)) return;
    const QFont font = paper.Font(7), head = paper.Font(8, true);
    const QFontMetricsF fm(font), hm(head);
    const double pad = paper.mm(2), swatch = paper.mm(5), row = std::max(fm.height(), paper.mm(3.8));
    p.setFont(head);
    p.setPen(Qt::black);
    p.drawText(QRectF(part.left() + pad, part.top() + pad, part.width() - 2 * pad, hm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               "Legend");
    const double top = part.top() + pad + hm.height();
    // At least one row and one column, so that the divisions and the room below are never zero.
    const int perColumn = std::max(1, static_cast<int>(std::floor((part.bottom() - pad - top) / row)));
    double text = 0;
    for (const TMapLegendEntry& e : s.Legend) text = std::max(text, fm.horizontalAdvance(QString::fromStdString(e.Name)));
    // One very long name may not widen all columns beyond 45 mm; names are shortened with dots
    // when drawn.
    text = std::min(text, paper.mm(45));
    const double columnWidth = swatch + paper.mm(2) + text + paper.mm(3);
    const int columns = std::max(1, static_cast<int>(std::floor((part.width() - 2 * pad) / columnWidth)));
    const size_t room = static_cast<size_t>(columns * perColumn);
    // When not all fit, the last cell is given up for the count. With 30 entries and 3 columns of
    // 8 there is room for 24: 23 are shown and the last cell says 7 more.
    const size_t shown = s.Legend.size() > room ? room - 1 : s.Legend.size();
    p.setFont(font);
    // Runs one past the shown entries to reach the cell with the count; when all fit, the second
    // condition ends it first. Entries fill a column downwards before the next one starts.
    for (size_t i = 0; i <= shown && i < s.Legend.size(); ++i) {
        const double x = part.left() + pad + static_cast<double>(i / static_cast<size_t>(perColumn)) * columnWidth;
        const double y = top + static_cast<double>(i % static_cast<size_t>(perColumn)) * row;
        if (i == shown) {
            // What does not fit is counted, not dropped in silence.
            p.drawText(QRectF(x, y, columnWidth, row), Qt::AlignLeft | Qt::AlignVCenter,
                       QString("... and %1 more").arg(s.Legend.size() - shown));
            break;
        }
        const TMapLegendEntry& e = s.Legend[i];
        const QRectF sw(x, y + (row - paper.mm(3.4)) / 2, swatch, paper.mm(3.4));
        if (!e.Symbol.isNull()) {
            // The symbol is scaled to fit the swatch with its proportions kept, then centred in
            // it.
            const QSizeF fit = QSizeF(e.Symbol.size()).scaled(sw.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(sw.center().x() - fit.width() / 2, sw.center().y() - fit.height() / 2, fit.width(), fit.height()),
                        e.Symbol);
        } else {
            // Thin lines are drawn at least 0.3 mm wide so that they can be seen on paper.
            p.setPen(QPen(FromWinColor(e.LineColor), std::max(paper.mm(0.3), paper.mm(0.25) * e.LineWidth)));
            p.drawLine(QPointF(sw.left(), sw.center().y()), QPointF(sw.right(), sw.center().y()));
            // The name that follows uses the pen too and would otherwise take the line's colour.
            p.setPen(Qt::black);
        }
        p.drawText(QRectF(sw.right() + paper.mm(2), y, text, row), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(QString::fromStdString(e.Name), Qt::ElideRight, text));
    }
}

// The title, the date, the scale and the systems at the right of the block.
void DrawTitle(QPainter& p, const QRectF& part, const TMapSheet& s, const Paper& paper) {
    const double pad = paper.mm(2);
    const double w = part.width() - 2 * pad;
    double y = part.top() + pad;
    p.setPen(Qt::black);
    // Writes one line and moves y down. A line that doesn't fit is left out without moving y, so a
    // later line in a smaller font may still find room. Half a pixel of overrun is allowed for
    // rounding.
    const auto line = [&](const QString& text, const QFont& font) {
        p.setFont(font);
        const QFontMetricsF fm(font);
        if (y + fm.height() > part.bottom() - pad + 0.5) return;
        p.drawText(QRectF(part.left() + pad, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text, Qt::ElideRight, w));
        y += fm.height();
    };
    if (!s.Title.empty()) line(QString::fromStdString(s.Title), paper.Font(11, true));
    if (!s.Subtitle.empty()) line(QString::fromStdString(s.Subtitle), paper.Font(8));
    line(QString::fromStdString(ScaleText(s.ScaleDenominator)), paper.Font(9, true));
    // The systems wrap at their words: they are the sheet's reference.
    const QFont small = paper.Font(7);
    const QFontMetricsF fm(small);
    p.setFont(small);
    for (const std::string& t : s.Systems) {
        const QString text = QString::fromStdString(t);
        // Measured in a box of nearly unlimited height, which gives the height the text needs once
        // wrapped to the width.
        const QRectF need = fm.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, text);
        if (y + fm.height() > part.bottom() - pad + 0.5) break;
        // A text with room for at least one line is drawn, with its box cut at the bottom of the
        // block.
        const QRectF r(part.left() + pad, y, w, std::min(need.height(), part.bottom() - pad - y));
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        y += r.height();
    }
}

// The callback writes to a temporary path, and Commit is reached only when it returned true. Any
// failure leaves as an ExceptionQVX that names the file.
void WriteThrough(const std::string& path, const std::function<bool(const std::string& temp)>& write) {
    try {
        durable::Replacement part(path);
        if (!write(part.Path().string())) throw ExceptionQVX("Can't write " + path);
        part.Commit();
    } catch (const ExceptionQVX&) {
        // Passed on unchanged, so that the message isn't wrapped a second time by the handler
        // below.
        throw;
    } catch (const std::exception& e) {
        throw ExceptionQVX("Can't write " + path + ": " + e.what());
    }
}

// The interval of one axis the content takes at k millimetres a metre.
struct Span {
    // Starts inside out, so the first item or line sets both ends.
    double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
};
// Positions grow with k while the millimetres of symbols and labels stay fixed. An item at 1000 m
// with 5 mm to the left and 20 mm to the right takes 95 to 120 at k = 0.1.
Span XSpan(const TSheetContent& c, double k) {
    Span s;
    for (const TSheetItem& i : c.Items)
        s.lo = std::min(s.lo, i.West * k - i.LeftMm), s.hi = std::max(s.hi, i.East * k + i.RightMm);
    for (const TSheetLine& l : c.Lines) {
        s.lo = std::min({s.lo, l.X0 * k, l.X1 * k});
        s.hi = std::max({s.hi, l.X0 * k, l.X1 * k});
    }
    return s;
}
// As XSpan, for the other axis: the part below an item extends to the south and the part above it
// to the north.
Span YSpan(const TSheetContent& c, double k) {
    Span s;
    for (const TSheetItem& i : c.Items)
        s.lo = std::min(s.lo, i.South * k - i.DownMm), s.hi = std::max(s.hi, i.North * k + i.UpMm);
    for (const TSheetLine& l : c.Lines) {
        s.lo = std::min({s.lo, l.Y0 * k, l.Y1 * k});
        s.hi = std::max({s.hi, l.Y0 * k, l.Y1 * k});
    }
    return s;
}

// The largest k (mm a metre) at which the span fits the room; infinite
// when the content has no extent on this axis, negative when even k = 0
// does not fit. The span's width is convex in k, so the set that fits is
// an interval from 0.
double LargestFit(const std::function<Span(double)>& span, double room) {
    const auto width = [&](double k) {
        const Span s = span(k);
        return s.hi - s.lo;
    };
    // At k = 0 all positions fall together and only the fixed millimetres remain. If those don't
    // fit, no scale helps.
    if (width(0) > room) return -1;
    // A width that doesn't grow between 0 and 1 and still fits at an enormous k belongs to content
    // without extent on this axis.
    if (width(1) <= width(0) + 1e-12 && width(1e6) <= room) return std::numeric_limits<double>::infinity();
    double lo = 0, hi = 1;
    // Doubles hi until the content no longer fits, with lo as the last value that did. This gives
    // the halving below a bracket without knowing the size of the content.
    while (width(hi) <= room) {
        lo = hi, hi *= 2;
        if (hi > 1e12) return std::numeric_limits<double>::infinity();
    }
    // lo fits and hi doesn't throughout, so the value returned is one that was found to fit. The
    // limit of 200 rounds ends the loop when lo stays at 0 and the relative test can't.
    for (int i = 0; i < 200 && hi - lo > lo * 1e-12; ++i) {
        const double mid = (lo + hi) / 2;
        (width(mid) <= room ? lo : hi) = mid;
    }
    return lo;
}

// True when any part of the segment lies in the box or touches it. From (0,0) to (10,0) with a box
// from 4 to 6 across, t0 becomes 0.4 and t1 0.6, so a piece remains.
bool SegmentMeetsBox(double x0, double y0, double x1, double y1, const TMapExtent& b) {
    // Liang and Barsky: the part of the segment inside the box.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - b.West, b.East - x0, y0 - b.South, b.North - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side: it is either outside for its whole length or not
        // limited by this side at all.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

}  // namespace

// Pixel size of a map at a given scale. At 1:10000 and 254 dpi a pixel is 1 m, so 3000 m across
// become 3000 pixels or 300 mm. An oversized sheet comes back with Valid false, but with its
// millimetres filled in.
TMapSheetSize MapSheetSize(const TMapExtent& plane, double scaleDenominator, double dpi) {
    TMapSheetSize s;
    if (!plane.Valid || !(scaleDenominator > 0) || !(dpi > 0)) return s;
    s.MetresPerPixel = scaleDenominator * kMmPerInch / 1000 / dpi;
    const double w = std::round((plane.East - plane.West) / s.MetresPerPixel);
    const double h = std::round((plane.North - plane.South) / s.MetresPerPixel);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return s;
    // Taken from the rounded pixels, so the millimetres agree with the picture and not exactly
    // with the plane.
    s.WidthMm = w / dpi * kMmPerInch, s.HeightMm = h / dpi * kMmPerInch;
    // One above the limit marks a side as too long and avoids converting a huge double to int.
    s.Width = w > kMapSheetMaxSide ? kMapSheetMaxSide + 1 : static_cast<int>(w);
    s.Height = h > kMapSheetMaxSide ? kMapSheetMaxSide + 1 : static_cast<int>(h);
    // The product is taken in double, where it can't overflow as an int would.
    s.Valid = w <= kMapSheetMaxSide && h <= kMapSheetMaxSide && w * h <= kMapSheetMaxPixels;
    return s;
}

// As MapSheetSize, but from paper: 210 mm at 300 dpi are 2480 pixels. The millimetres are returned
// as given, not recomputed from the pixels.
TMapSheetSize PaperSize(double widthMm, double heightMm, double dpi) {
    TMapSheetSize s;
    if (!(widthMm > 0) || !(heightMm > 0) || !(dpi > 0)) return s;
    const double w = std::round(widthMm / kMmPerInch * dpi), h = std::round(heightMm / kMmPerInch * dpi);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) return s;
    s.WidthMm = widthMm, s.HeightMm = heightMm;
    s.Width = w > kMapSheetMaxSide ? kMapSheetMaxSide + 1 : static_cast<int>(w);
    s.Height = h > kMapSheetMaxSide ? kMapSheetMaxSide + 1 : static_cast<int>(h);
    s.Valid = w <= kMapSheetMaxSide && h <= kMapSheetMaxSide && w * h <= kMapSheetMaxPixels;
    return s;
}

// The usual scale nearest to the one on screen, with 1000 for unusable input.
double RoundScaleDenominator(double metresPerPixel, double screenDpi) {
    if (!(metresPerPixel > 0) || !(screenDpi > 0)) return 1000;
    const double n = metresPerPixel / (kMmPerInch / 1000 / screenDpi);
    const double decade = std::pow(10.0, std::floor(std::log10(n)));
    double best = decade;
    for (double k : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (std::fabs(std::log(k * decade / n)) < std::fabs(std::log(best / n))) best = k * decade;
    return std::max(1.0, best);
}

// The next usual denominator that isn't smaller, so content that fitted still fits: 2600 gives
// 5000 and 2500 stays 2500. Values up to 1, NaN and infinity give 1.
double RoundScaleUp(double denominator) {
    if (!(denominator > 1) || !std::isfinite(denominator)) return 1;
    // A hair of rounding below a usual value is that value.
    const double n = denominator * (1 - 1e-9);
    const double decade = std::pow(10.0, std::floor(std::log10(n)));
    for (double k : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (k * decade >= n) return k * decade;
    return 10 * decade;
}

const std::vector<TMapPaper>& MapPapers() {
    // Built at the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<TMapPaper> papers = [] {
        std::vector<TMapPaper> out;
        const struct {
            const char* name;
            double w, h;
        } iso[] = {{"A4", 210, 297}, {"A3", 297, 420}, {"A2", 420, 594}, {"A1", 594, 841}, {"A0", 841, 1189}};
        for (const auto& p : iso) {
            out.push_back({std::string(p.name) + " landscape", p.h, p.w});
            out.push_back({std::string(p.name) + " portrait", p.w, p.h});
        }
        return out;
    }();
    return papers;
}

// Splits a given paper into the face and, directly below it at the same width, the title block. If
// margins and block leave no room for a face, the layout is invalid but still carries the paper
// size.
TMapSheetLayout MapSheetLayout(double paperWidthMm, double paperHeightMm, double marginMm) {
    TMapSheetLayout l;
    l.PaperWidthMm = paperWidthMm, l.PaperHeightMm = paperHeightMm;
    const double w = paperWidthMm - 2 * marginMm, h = paperHeightMm - 2 * marginMm - kMapTitleBlockMm;
    if (!(w > 0) || !(h > 0)) return l;
    l.Face = QRectF(marginMm, marginMm, w, h);
    l.TitleBlock = QRectF(marginMm, marginMm + h, w, kMapTitleBlockMm);
    l.Valid = true;
    return l;
}

// The other way round: the face is given and the paper grows around it. A face narrower than the
// least title block is centred above it.
TMapSheetLayout MapSheetLayoutAroundFace(double faceWidthMm, double faceHeightMm) {
    TMapSheetLayout l;
    if (!(faceWidthMm > 0) || !(faceHeightMm > 0)) return l;
    const double inner = std::max(faceWidthMm, kMapTitleBlockMinWidthMm);
    l.PaperWidthMm = inner + 2 * kMapSheetMarginMm;
    l.PaperHeightMm = faceHeightMm + kMapTitleBlockMm + 2 * kMapSheetMarginMm;
    l.Face = QRectF(kMapSheetMarginMm + (inner - faceWidthMm) / 2, kMapSheetMarginMm, faceWidthMm, faceHeightMm);
    l.TitleBlock = QRectF(kMapSheetMarginMm, kMapSheetMarginMm + faceHeightMm, inner, kMapTitleBlockMm);
    l.Valid = true;
    return l;
}

// The ground area that content covers at a scale, symbols and labels included. At 1:10000 a label
// reaching 5 mm to the left of x = 1000 extends the box to 950, since k is 0.1 mm a metre.
TMapExtent ContentExtent(const TSheetContent& c, double scale) {
    if (c.Empty() || !(scale > 0)) return {};
    const double k = 1000 / scale;
    const Span x = XSpan(c, k), y = YSpan(c, k);
    return {true, false, x.lo / k, x.hi / k, y.lo / k, y.hi / k};
}

// Finds the largest usual scale at which the content, with its labels, fits the face. No result
// means that the content is empty, the face has no size, or the fixed millimetres alone are too
// large.
std::optional<TSheetFit> FitContent(const TSheetContent& c, double faceWidthMm, double faceHeightMm) {
    if (c.Empty() || !(faceWidthMm > 0) || !(faceHeightMm > 0)) return std::nullopt;
    const double kx = LargestFit([&](double k) { return XSpan(c, k); }, faceWidthMm);
    const double ky = LargestFit([&](double k) { return YSpan(c, k); }, faceHeightMm);
    if (kx < 0 || ky < 0) return std::nullopt;
    const double k = std::min(kx, ky);
    TSheetFit fit;
    // Rounding the denominator up makes k smaller, and everything below a fitting k fits as well.
    // An infinite k means content without extent, for which a fixed scale is used.
    fit.Scale = std::isfinite(k) && k > 0 ? std::max(kLeastFitScale, RoundScaleUp(1000 / k)) : kSinglePointScale;
    const double at = 1000 / fit.Scale;
    // Measured again at the final scale: labels reach further to one side than to the other, and
    // how much ground that is depends on the scale.
    const Span x = XSpan(c, at), y = YSpan(c, at);
    fit.CentreX = (x.lo + x.hi) / 2 / at, fit.CentreY = (y.lo + y.hi) / 2 / at;
    return fit;
}

// The ground shown by a face around a centre: 200 mm at 1:10000 are 2000 m.
TMapExtent FaceExtent(double cx, double cy, double faceWidthMm, double faceHeightMm, double scale) {
    const double w = faceWidthMm * scale / 1000, h = faceHeightMm * scale / 1000;
    return {true, false, cx - w / 2, cx + w / 2, cy - h / 2, cy + h / 2};
}

// Columns count from the west and rows from the north, so row 0 is the top one. Neighbouring pages
// share their edge without overlap.
TMapExtent TPrintBlock::Page(int column, int row) const {
    return {true,
            false,
            West + column * PageWidth,
            West + (column + 1) * PageWidth,
            North - (row + 1) * PageHeight,
            North - row * PageHeight};
}

// Covers the content with as few whole pages as its extent needs and centres the block over it.
// 2500 m on pages of 1000 m take 3 columns, with 250 m to spare on each side.
std::optional<TPrintBlock> PrintBlockFor(const TSheetContent& c, double scale, double faceWidthMm, double faceHeightMm) {
    const TMapExtent box = ContentExtent(c, scale);
    if (!box.Valid || !(faceWidthMm > 0) || !(faceHeightMm > 0)) return std::nullopt;
    TPrintBlock b;
    b.Scale = scale;
    b.PageWidth = faceWidthMm * scale / 1000, b.PageHeight = faceHeightMm * scale / 1000;
    const auto count = [](double length, double page) {
        // The small term keeps content of exactly two pages from asking for a third through
        // rounding. There is at least one page, also for content without extent.
        const double n = std::ceil(length / page - 1e-9);
        return std::isfinite(n) ? static_cast<int>(std::clamp(n, 1.0, 1e6)) : 1;
    };
    b.Columns = count(box.East - box.West, b.PageWidth);
    b.Rows = count(box.North - box.South, b.PageHeight);
    b.West = (box.West + box.East) / 2 - b.Columns * b.PageWidth / 2;
    b.North = (box.South + box.North) / 2 + b.Rows * b.PageHeight / 2;
    return b;
}

// Tells whether anything would be printed on a page. An item that merely touches the page's edge
// doesn't count, while a line that touches it does.
bool PageHoldsContent(const TSheetContent& c, const TMapExtent& page, double scale) {
    const double m = scale / 1000;  // metres a millimetre
    for (const TSheetItem& i : c.Items)
        if (i.West - i.LeftMm * m < page.East && i.East + i.RightMm * m > page.West && i.South - i.DownMm * m < page.North &&
            i.North + i.UpMm * m > page.South)
            return true;
    for (const TSheetLine& l : c.Lines)
        if (SegmentMeetsBox(l.X0, l.Y0, l.X1, l.Y1, page)) return true;
    return false;
}

void DrawMapTitleBlock(QPainter& p, const QRectF& block, const TMapSheet& s) {
    const Paper paper{s.Dpi / kMmPerInch};
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(block, Qt::white);
    Box(p, block, paper);
    // Scale and north at the left, the title at the right, the legend between.
    const double left = std::min(paper.mm(62), block.width() * 0.32);
    const double right = std::min(paper.mm(90), block.width() * 0.38);
    const QRectF scalePart(block.left(), block.top(), left, block.height());
    const QRectF titlePart(block.right() - right, block.top(), right, block.height());
    const QRectF legendPart(scalePart.right(), block.top(), titlePart.left() - scalePart.right(), block.height());
    p.setPen(QPen(Qt::black, paper.mm(0.2)));
    p.drawLine(QPointF(scalePart.right(), block.top()), QPointF(scalePart.right(), block.bottom()));
    p.drawLine(QPointF(titlePart.left(), block.top()), QPointF(titlePart.left(), block.bottom()));
    DrawScaleAndNorth(p, scalePart, s, paper);
    DrawLegend(p, legendPart, s, paper);
    DrawTitle(p, titlePart, s, paper);
    p.restore();
}

// Expects a painter whose unit is one pixel at the sheet's Dpi, with its origin at the corner of
// the paper. The map picture is stretched to the face, whatever its own size.
void DrawMapSheet(QPainter& p, const TMapSheet& s) {
    const Paper paper{s.Dpi / kMmPerInch};
    p.save();
    p.fillRect(QRectF(0, 0, paper.mm(s.Layout.PaperWidthMm), paper.mm(s.Layout.PaperHeightMm)), Qt::white);
    const QRectF face = Px(s.Layout.Face, paper);
    p.drawImage(face, s.Map);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, paper.mm(0.35)));
    p.setBrush(Qt::NoBrush);
    // Drawn after the picture, so the frame lies over its edges.
    p.drawRect(face);
    p.restore();
    DrawMapTitleBlock(p, Px(s.Layout.TitleBlock, paper), s);
}

QImage ComposeMapSheet(const TMapSheet& s) {
    const TMapSheetSize size = PaperSize(s.Layout.PaperWidthMm, s.Layout.PaperHeightMm, s.Dpi);
    // A null image tells the caller that the paper has no usable size at this resolution.
    if (!size.Valid) return {};
    QImage out(size.Width, size.Height, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    DrawMapSheet(p, s);
    // The painter has to be closed before the image is changed further and returned.
    p.end();
    // Carries the resolution along with the picture so that it prints at its true size: 300 dpi
    // are 11811 dots a metre.
    const int dpm = static_cast<int>(std::lround(s.Dpi / kMmPerInch * 1000));
    out.setDotsPerMeterX(dpm), out.setDotsPerMeterY(dpm);
    return out;
}

std::string MapDrawingProjDefinition(double originLatitude, double originLongitude) {
    char buf[200];
    // The origin given becomes x = 50000, y = 0 in the plane, so points somewhat west of it still
    // have positive x.
    std::snprintf(buf, sizeof buf, "+proj=stere +lat_0=%.12f +lon_0=%.12f +k=1 +x_0=50000 +y_0=0 +ellps=WGS84 +units=m +no_defs",
                  originLatitude, originLongitude);
    return buf;
}

// For each pixel of the new grid, finds its place in the source picture through toPlane and blends
// the four pixels around it. What lies outside the source or can't be converted stays white.
QImage ResampleToGrid(const QImage& picture, const TMapExtent& plane, QSize size, double west, double north, double pixel,
                      const TGridToPlane& toPlane) {
    if (picture.isNull() || !plane.Valid || size.isEmpty() || !(pixel > 0) || !toPlane) return {};
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    // Metres a source pixel, from the picture's real size; the two axes may differ.
    const double sx = (plane.East - plane.West) / src.width(), sy = (plane.North - plane.South) / src.height();
    constexpr int kCell = 16;
    // One corner more than there are cells, as each cell needs its right and lower corners too. A
    // width of 100 gives 7 cells and 8 corners.
    const int nx = (size.width() + kCell - 1) / kCell + 1, ny = (size.height() + kCell - 1) / kCell + 1;
    // Source pixel places at the cell corners (pixel centres of the grid).
    struct Node {
        double x = 0, y = 0;
        bool ok = false;
    };
    const auto place = [&](double i, double j) {
        Node n;
        double x = 0, y = 0;
        if (toPlane(west + (i + 0.5) * pixel, north - (j + 0.5) * pixel, x, y) && std::isfinite(x) && std::isfinite(y))
            n = {(x - plane.West) / sx - 0.5, (plane.North - y) / sy - 0.5, true};
        return n;
    };
    std::vector<Node> nodes(static_cast<size_t>(nx * ny));
    // toPlane is called for the corners of 16-pixel cells and not for each pixel; the places
    // between are interpolated.
    for (int b = 0; b < ny; ++b)
        for (int a = 0; a < nx; ++a) nodes[static_cast<size_t>(b * nx + a)] = place(a * kCell, b * kCell);
    const auto sample = [&](double x, double y) -> QRgb {
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        // Rejects places beyond the picture before at() clamps; without this the edge pixels would
        // be smeared over the area outside.
        if (x0 < -1 || y0 < -1 || x0 >= src.width() || y0 >= src.height()) return qRgb(255, 255, 255);
        const double fx = x - x0, fy = y - y0;
        const auto at = [&](int px, int py) {
            // Next to the border one of the neighbours lies outside, and the nearest edge pixel
            // takes its part.
            px = std::clamp(px, 0, src.width() - 1), py = std::clamp(py, 0, src.height() - 1);
            return reinterpret_cast<const QRgb*>(src.constScanLine(py))[px];
        };
        const QRgb c00 = at(x0, y0), c10 = at(x0 + 1, y0), c01 = at(x0, y0 + 1), c11 = at(x0 + 1, y0 + 1);
        const auto mix = [&](int (*channel)(QRgb)) {
            const double top = channel(c00) * (1 - fx) + channel(c10) * fx, bottom = channel(c01) * (1 - fx) + channel(c11) * fx;
            return std::clamp(static_cast<int>(std::lround(top * (1 - fy) + bottom * fy)), 0, 255);
        };
        return qRgb(mix(qRed), mix(qGreen), mix(qBlue));
    };
    for (int j = 0; j < size.height(); ++j) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(j));
        const int b = j / kCell;
        // u and v give the place in the cell from 0 to 15/16, so the pixel on a corner takes that
        // corner's value exactly.
        const double v = static_cast<double>(j - b * kCell) / kCell;
        for (int i = 0; i < size.width(); ++i) {
            const int a = i / kCell;
            const double u = static_cast<double>(i - a * kCell) / kCell;
            const Node& n00 = nodes[static_cast<size_t>(b * nx + a)];
            const Node& n10 = nodes[static_cast<size_t>(b * nx + a + 1)];
            const Node& n01 = nodes[static_cast<size_t>((b + 1) * nx + a)];
            const Node& n11 = nodes[static_cast<size_t>((b + 1) * nx + a + 1)];
            Node n;
            // One bad corner would spoil the whole cell, hence all four are needed for
            // interpolation.
            if (n00.ok && n10.ok && n01.ok && n11.ok) {
                n.x = (n00.x * (1 - u) + n10.x * u) * (1 - v) + (n01.x * (1 - u) + n11.x * u) * v;
                n.y = (n00.y * (1 - u) + n10.y * u) * (1 - v) + (n01.y * (1 - u) + n11.y * u) * v;
                n.ok = true;
            } else {
                n = place(i, j);  // a cell at the edge of what converts: each pixel on its own
            }
            if (n.ok) line[i] = sample(n.x, n.y);
        }
    }
    return out;
}

// The box in the plane around a rectangle of the grid. Straight grid edges can bulge in the plane,
// so 17 places on each edge are converted and not just the corners. One failed conversion makes
// the result invalid.
TMapExtent PlaneBoxOfGridRect(const TMapExtent& grid, const TGridToPlane& toPlane) {
    if (!grid.Valid || !toPlane) return {};
    TMapExtent box{true, false, 1e308, -1e308, 1e308, -1e308};
    constexpr int kSteps = 16;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double e = grid.West + t * (grid.East - grid.West), n = grid.South + t * (grid.North - grid.South);
        for (const auto& [ge, gn] :
             {std::pair{e, grid.South}, std::pair{e, grid.North}, std::pair{grid.West, n}, std::pair{grid.East, n}}) {
            double x = 0, y = 0;
            if (!toPlane(ge, gn, x, y) || !std::isfinite(x) || !std::isfinite(y)) return {};
            box.West = std::min(box.West, x), box.East = std::max(box.East, x);
            box.South = std::min(box.South, y), box.North = std::max(box.North, y);
        }
    }
    return box;
}

void WriteMapSheetPng(const TMapSheet& s, const std::string& path) {
    const QImage sheet = ComposeMapSheet(s);
    // Checked before WriteThrough, so a sheet that can't be composed never starts a file.
    if (sheet.isNull()) throw ExceptionQVX("Can't write " + path + ": the sheet is larger than a sheet can be");
    WriteThrough(path, [&](const std::string& temp) { return sheet.save(QString::fromStdString(temp), "PNG"); });
}

void WriteMapSheetPdf(const TMapSheet& s, const std::string& path) {
    WriteThrough(path, [&](const std::string& temp) {
        QPdfWriter pdf(QString::fromStdString(temp));
        // The same resolution as the sheet, so that the pixel lengths DrawMapSheet computes from
        // Dpi come out right on the PDF page.
        pdf.setResolution(static_cast<int>(std::lround(s.Dpi)));
        const QPageSize size(QSizeF(s.Layout.PaperWidthMm, s.Layout.PaperHeightMm), QPageSize::Millimeter, QStringLiteral("Map"));
        pdf.setPageLayout(
            QPageLayout(size, s.Layout.PaperWidthMm > s.Layout.PaperHeightMm ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        pdf.setTitle(QString::fromStdString(s.Title));
        pdf.setCreator(QStringLiteral("MorvexZava"));
        QPainter p;
        if (!p.begin(&pdf)) return false;
        DrawMapSheet(p, s);
        // Ending the painter completes the document, and its result decides whether the file is
        // committed.
        return p.end();
    });
}

// Turns any definition that GDAL accepts into WKT. An empty or rejected one gives an empty string,
// for which WriteMapSheetGeoTiff writes no projection.
std::string SpatialReferenceWkt(const std::string& definition) {
    if (definition.empty()) return {};
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    char* wkt = nullptr;
    std::string out;
    if (OSRSetFromUserInput(srs, definition.c_str()) == OGRERR_NONE && OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) out = wkt;
    // The text has been copied into out by now. Both releases are reached whether or not the
    // conversion worked.
    CPLFree(wkt);
    OSRRelease(srs);
    return out;
}

// Writes the map face alone, without paper, frame or title block, so that its pixels can be placed
// on the ground. west and north are the outer corner of the top left pixel.
void WriteMapSheetGeoTiff(const TMapSheet& s, const std::string& path, double west, double north, double pixelSize,
                          const std::string& wkt) {
    const QImage face = s.Map.convertToFormat(QImage::Format_RGB888);
    WriteThrough(path, [&](const std::string& temp) {
        GDALAllRegister();
        GDALDriverH drv = GDALGetDriverByName("GTiff");
        if (!drv) return false;
        const char* options[] = {"COMPRESS=DEFLATE", "PHOTOMETRIC=RGB", "INTERLEAVE=PIXEL", nullptr};
        GDALDatasetH ds = GDALCreate(drv, temp.c_str(), face.width(), face.height(), 3, GDT_Byte, const_cast<char**>(options));
        if (!ds) return false;
        bool ok = true;
        // The negative pixel height is there because rows run from north to south.
        double transform[6] = {west, pixelSize, 0, north, 0, -pixelSize};
        // ok chains the steps: after the first failure the later ones are skipped, no rows are
        // written and the file isn't committed.
        ok = ok && GDALSetGeoTransform(ds, transform) == CE_None;
        if (!wkt.empty()) ok = ok && GDALSetProjection(ds, wkt.c_str()) == CE_None;
        // What the title block would have said, for the readers of the file.
        std::string description = ScaleText(s.ScaleDenominator);
        if (!s.Subtitle.empty()) description = s.Subtitle + "; " + description;
        for (const std::string& t : s.Systems) description += "; " + t;
        if (!s.Title.empty()) GDALSetMetadataItem(ds, "TIFFTAG_DOCUMENTNAME", s.Title.c_str(), nullptr);
        GDALSetMetadataItem(ds, "TIFFTAG_IMAGEDESCRIPTION", description.c_str(), nullptr);
        GDALSetMetadataItem(ds, "TIFFTAG_SOFTWARE", "MorvexZava", nullptr);
        const int bands[3] = {1, 2, 3};
        // Row by row because QImage pads its rows to 4 bytes: 5 pixels take 15 bytes but the row
        // has 16. Within a row the pixel spacing is 3 bytes and the band spacing 1, as red, green
        // and blue lie side by side.
        for (int y = 0; ok && y < face.height(); ++y)
            ok = GDALDatasetRasterIO(ds, GF_Write, 0, y, face.width(), 1, const_cast<uchar*>(face.constScanLine(y)), face.width(),
                                     1, GDT_Byte, 3, const_cast<int*>(bands), 3, 0, 1) == CE_None;
        // Closing flushes the data to disk, so it must come before WriteThrough commits, and it is
        // done after a failure as well.
        GDALClose(ds);
        return ok;
    });
}

}  // namespace qvx
