// Texts on bitmaps and canvases: labels with halo and shadow, rotated
// labels, symbol-font texts.
#include "maps/MapDrawing.h"

#include "DrawingParts.h"

namespace qvx {
// Draws label and symbol texts either into a bitmap or through a caller's painter. In both cases y
// is the top of the text, and the layers go down in a fixed order: opaque box if wanted, shadow,
// halo, then the text itself. Bitmap symbol texts go through DrawTextAlpha32, which blends a
// rendered mask pixel by pixel; the painter variants share DrawTextOutlined, which relies on the
// font and pen already set. The rotated label is first drawn upright on a bitmap of its own.
inline namespace bitmap32 {

using namespace drawingparts;

void DrawLabelText(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (text.empty() || bmp.isNull()) return;
    QPainter p(&bmp);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QFont font = LabelFont(style);
    p.setFont(font);
    // Case conversion goes through QString so that letters outside ASCII are converted too.
    const QString qt = QString::fromStdString(style.UpperCase ? QString::fromStdString(text).toUpper().toStdString() : text);
    const QFontMetricsF fm(font);
    // The halo reaches one pixel out, so with a halo the shadow moves to 2 in order to show beyond
    // it. The text also shifts right by one to make room for the halo's left side.
    const double d = (style.LabelShadow && style.LabelOutline) ? 2 : (style.LabelShadow ? 1 : 0);
    if (style.LabelOutline) x += 1;
    // drawText takes the baseline, so the ascent turns the top y into one.
    const QPointF base(x, y + fm.ascent());
    if (style.LabelShadow) {
        p.setPen(QColor(0, 0, 0, 0x7F));
        p.drawText(base + QPointF(d, d), qt);
    }
    if (style.LabelOutline) {
        p.setPen(QColor32(Color32(style.HaloColor, inverted)));
        // The halo is the text drawn four times, one pixel off along each diagonal, and the real
        // text then covers the middle.
        for (QPointF o : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) p.drawText(base + o, qt);
    }
    p.setPen(QColor32(Color32(style.LabelColor, inverted)));
    p.drawText(base, qt);
}

void DrawRotatedLabel(Bitmap32& bmp, const TXNV_LayerProps& style, double cx, double cy, double angleDeg, const std::string& text,
                      bool inverted) {
    if (text.empty()) return;
    const QFontMetricsF fm(LabelFont(style));
    // The extra 4 pixels leave room for halo and shadow. With a halo the text starts at 1 and
    // DrawLabelText adds 1, so the leftmost halo copy is at 1 and a shadow at 4.
    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(QString::fromStdString(text)))) + 4;
    const int h = static_cast<int>(std::ceil(fm.height())) + 4;
    Bitmap32 label = MakeBitmap32(w, h, 0x00FFFFFF);
    const double at = style.LabelOutline ? 1 : 0;
    DrawLabelText(label, text, at, at, inverted, style);
    QPainter p(&bmp);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The label's middle is put on the origin, turned, then moved to (cx, cy), so it rotates about
    // its own centre.
    p.translate(cx, cy);
    p.rotate(-angleDeg);  // degrees counter-clockwise on screen
    p.drawImage(QPointF(-w / 2.0, -h / 2.0), label);
}

void DrawTextAlpha32(Bitmap32& bmp, double x, double y, uint32_t argb, const std::string& text, const QFont& font) {
    if (bmp.isNull() || text.empty()) return;
    const QString qt = QString::fromStdString(text);
    const QFontMetricsF fm(font);
    // The added space widens the mask a little beyond the text's advance, so that overhanging
    // glyph parts are not cut off so easily.
    const int w = static_cast<int>(std::ceil(fm.horizontalAdvance(qt + ' '))), h = static_cast<int>(std::ceil(fm.height()));
    if (w <= 0 || h <= 0) return;
    QImage mask(w, h, QImage::Format_ARGB32);
    mask.fill(0xFF000000u);
    {
        // White text on opaque black makes each colour channel the glyph's coverage. The inner
        // block ends the painter before the mask is read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPointF(0, fm.ascent()), qt);
    }
    const double master = ((argb >> 24) & 0xFF) / 255.0;
    // The text's own alpha goes into the blend weight, not the colour. Mixing with an opaque
    // colour keeps an opaque bitmap opaque: 0x7F000000 at full coverage blends black in at 127 /
    // 255, about half, and leaves alpha at 255.
    const uint32_t colour = argb | 0xFF000000u;
    // The text lands on whole pixels; BlendPixel drops whatever falls outside the bitmap.
    const int ox = static_cast<int>(std::lround(x)), oy = static_cast<int>(std::lround(y));
    for (int j = 0; j < h; ++j) {
        const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(j));
        for (int i = 0; i < w; ++i) {
            const uint32_t v = (m[i] >> 8) & 0xFF;  // green: the coverage
            if (v) BlendPixel(bmp, ox + i, oy + j, colour, v / 255.0 * master);
        }
    }
}

namespace {

QFont SymbolFont(const TXNV_LayerProps& style, double extra = 0) {
    QFont font(QString::fromStdString(style.SymbolFontName));
    // extra is added after rounding, so a size of 10.4 with 1.5 extra gives 11.5.
    font.setPointSizeF(std::round(style.SymbolFontSize > 0 ? style.SymbolFontSize : 8) + extra);
    font.setBold(style.FontBold);
    font.setItalic(style.FontItalic);
    font.setUnderline(style.FontUnderline);
    return font;
}

}  // namespace

void DrawSymbolText(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (bmp.isNull() || text.empty()) return;
    const QFont font = SymbolFont(style);
    const QFontMetricsF fm(font);
    const double d = (style.FontShadow && style.Halo) ? 2 : (style.FontShadow ? 1 : 0);
    if (style.SymbolOpaque) {
        const double width = fm.horizontalAdvance(QString::fromStdString(text));
        // The box is clamped to the bitmap because its pixels are written directly, without bounds
        // checks. A box wholly outside leaves an empty range and nothing is filled. Its pixels
        // replace the old ones instead of blending.
        const int x0 = std::max(0, static_cast<int>(x)), y0 = std::max(0, static_cast<int>(y));
        const int x1 = std::min(static_cast<int>(x + width + d), bmp.width()),
                  y1 = std::min(static_cast<int>(y + style.BitmapSize + d), bmp.height());
        const uint32_t back = Color32(style.HaloColor, inverted);
        for (int j = y0; j < y1; ++j)
            for (int i = x0; i < x1; ++i) reinterpret_cast<uint32_t*>(bmp.scanLine(j))[i] = back;
    }
    // The box stays at the original x; the text and its halo move one pixel in.
    if (style.Halo || style.SymbolOpaque) x += 1;
    // The shadow goes first so that halo and text cover it. It is black at about half strength
    // and, as in the labels, moves 2 pixels instead of 1 when there is a halo.
    if (style.FontShadow) DrawTextAlpha32(bmp, x + d, y + d, 0x7F000000u, text, font);
    if (style.Halo)
        for (const auto& [ox, oy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
            DrawTextAlpha32(bmp, x + ox, y + oy, Color32(style.HaloColor, inverted), text, font);
    DrawTextAlpha32(bmp, x, y, Color32(style.SymbolColor, inverted), text, font);
}

void DrawTextOutlined(QPainter& p, const std::string& text, double x, uint32_t haloWinColor, bool shadow, bool halo, double y) {
    const QString qt = QString::fromStdString(text);
    const double ascent = QFontMetricsF(p.font()).ascent();
    // The caller's pen carries the text colour. Shadow and halo overwrite it, so it is kept here
    // and put back for the final text, which also leaves the painter's pen as it was on return.
    const QPen fontPen = p.pen();
    if (shadow) {
        const double d = halo ? 2 : 1;
        p.setPen(QColor(Qt::gray));
        p.drawText(QPointF(x + d, y + d + ascent), qt);
    }
    if (halo) {
        p.setPen(QColor32(Color32(haloWinColor)));
        for (const auto& [ox, oy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}})
            p.drawText(QPointF(x + ox, y + oy + ascent), qt);
    }
    p.setPen(fontPen);
    p.drawText(QPointF(x, y + ascent), qt);
}

void DrawTextCentredWhiteHalo(QPainter& p, const std::string& text, double x, bool shadow, bool halo, double y) {
    // x is the centre of the text on entry and becomes its left edge; y stays the top.
    const double w = QFontMetricsF(p.font()).horizontalAdvance(QString::fromStdString(text));
    DrawTextOutlined(p, text, x - w / 2, 0xFFFFFF, shadow, halo, y);
}

void DrawLabelTextCanvas(QPainter& p, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (text.empty()) return;
    const std::string shown = style.UpperCase ? QString::fromStdString(text).toUpper().toStdString() : text;
    // Font and pen are changed below; save and restore keep that from leaking into the caller's
    // painter.
    p.save();
    const QFont font = LabelFont(style);
    p.setFont(font);
    const QFontMetricsF fm(font);
    if (style.TextFontOpaque) {
        const double d = (style.LabelShadow && style.LabelOutline) ? 2 : (style.LabelShadow ? 1 : 0);
        // The width comes from the text as shown, after any change to upper case, plus the
        // shadow's offset. The box is drawn before x moves, so the text ends up one pixel inside
        // it.
        p.fillRect(QRectF(x, y, fm.horizontalAdvance(QString::fromStdString(shown)) + d, fm.height()),
                   QColor32(Color32(style.HaloColor, inverted)));
    }
    if (style.LabelOutline || style.TextFontOpaque) x += 1;
    p.setPen(QColor32(Color32(style.LabelColor, inverted)));
    // DrawTextOutlined knows nothing of inversion, so the halo colour is inverted beforehand.
    // Subtracting from 0xFFFFFF flips each channel: 0x0000FF becomes 0xFFFF00.
    DrawTextOutlined(p, shown, x, inverted ? 0xFFFFFF - style.HaloColor : style.HaloColor, style.LabelShadow, style.LabelOutline,
                     y);
    p.restore();
}

void DrawLabelTextCentred(Bitmap32& bmp, const std::string& text, double x, double y, bool inverted,
                          const TXNV_LayerProps& style) {
    // Half the advance width is taken off x, while y is passed on unchanged as the top. Empty
    // texts and null bitmaps are left to DrawLabelText to refuse.
    const double w = QFontMetricsF(LabelFont(style)).horizontalAdvance(QString::fromStdString(text));
    DrawLabelText(bmp, text, x - w / 2, y, inverted, style);
}

void DrawSymbolTextCanvas(QPainter& p, const std::string& text, double x, double y, bool inverted, const TXNV_LayerProps& style) {
    if (text.empty()) return;
    p.save();
    const QFont font = SymbolFont(style);
    p.setFont(font);
    if (style.SymbolOpaque) {
        const double d = (style.FontShadow && style.Halo) ? 2 : (style.FontShadow ? 1 : 0);
        // The height is the symbol's BitmapSize, not the font's height, plus the shadow's offset,
        // which matches the box in DrawSymbolText.
        p.fillRect(QRectF(x, y, QFontMetricsF(font).horizontalAdvance(QString::fromStdString(text)) + d, style.BitmapSize + d),
                   QColor32(Color32(style.HaloColor, inverted)));
    }
    if (style.Halo || style.SymbolOpaque) x += 1;
    p.setPen(QColor32(Color32(style.SymbolColor, inverted)));
    DrawTextOutlined(p, text, x, inverted ? 0xFFFFFF - style.HaloColor : style.HaloColor, style.FontShadow, style.Halo, y);
    p.restore();
}

void DrawSymbolTextEnlargedHalo(Bitmap32& bmp, const std::string& text, double x, double e, double y, bool inverted,
                                const TXNV_LayerProps& style) {
    if (bmp.isNull() || text.empty()) return;
    // The halo here is a single copy in a larger font. Clearing Halo in a copy of the style keeps
    // DrawSymbolText from adding its four offset copies as well; it also drops the one pixel shift
    // that a halo would cause.
    TXNV_LayerProps plain = style;
    plain.Halo = false;
    // The larger text grows right and down from its top left corner, so it is moved back to
    // surround the normal one: e = 3 makes the font 3 points larger and puts it 1 pixel left and 3
    // up. It must come first, as the normal text is drawn over it.
    if (style.Halo) DrawTextAlpha32(bmp, x - e / 3, y - e, Color32(style.HaloColor, inverted), text, SymbolFont(style, e));
    DrawSymbolText(bmp, text, x, y, inverted, plain);
}

}  // namespace bitmap32
}  // namespace qvx
