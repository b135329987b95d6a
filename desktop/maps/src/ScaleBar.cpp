/*
 * Works out, thins and paints a scale bar in the lower right corner of a map image. ScaleBarLayout
 * turns the ground width of the view into a round step, segment count, pixel positions and labels,
 * without touching an image. DrawScaleBar paints that layout and asks ScaleBarLabelsShown which
 * labels fit side by side. A layout that could not be computed is returned before Visible is set.
 */
#include "maps/ScaleBar.h"

#include "core/Format.h"
#include "core/Units.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qvx {

TScaleBarLayout ScaleBarLayout(double groundWidth, int width, int height, bool russian) {
    TScaleBarLayout b;
    const double half = groundWidth / 2;
    // Rejects widths that are not finite or round to zero at four decimals, so log10 below is not
    // given a zero.
    if (!std::isfinite(half) || std::nearbyint(half * 10000) == 0 || width <= 0) return b;
    // The step starts as the power of ten in half the ground width. For 1000 across 800 pixels,
    // half is 500, the step 100 and k 5; the bar gets 3 segments of 80 pixels. For a half of 150,
    // k is 1, so the step drops to 20 and the bar gets 5 segments.
    double step = std::pow(10.0, std::trunc(std::log10(half)));
    const double k = std::trunc(half / step);
    if (k <= 2)
        step /= 5;
    else if (k > 10)
        step *= 5;
    b.Step = step;
    b.PixelsPerStep = width / half * step / 2;
    b.Segments = std::max(1, static_cast<int>(std::nearbyint(half / step * 2 / 3)));
    // UnitCode and LabelStep change together: a step of 2000 is labelled 2, 4, 6 under code 1.
    // Step itself keeps the ground value.
    b.UnitCode = 7, b.LabelStep = step;
    if (step < 0.01)
        b.UnitCode = 5, b.LabelStep = step * 1000;
    else if (step < 1)
        b.UnitCode = 6, b.LabelStep = step * 100;
    else if (step > 999)
        b.UnitCode = 1, b.LabelStep = step / 1000;
    b.Y1 = height - 12, b.Y2 = height - 9, b.Y3 = height - 6;
    b.X0 = width - static_cast<int>(std::nearbyint(b.Segments * b.PixelsPerStep)) - 20;
    std::string unit;
    UnitNameRuEn(b.UnitCode, russian, unit);
    b.Labels.push_back("0 " + unit);
    for (int j = 1; j <= b.Segments; ++j) {
        // Steps are 1, 2 or 5 times a power of ten: round away binary noise.
        const double v = std::nearbyint(b.LabelStep * j * 1e6) / 1e6;
        b.Labels.push_back(FloatToStrDot(v, -1));
    }
    b.Visible = true;
    return b;
}

// Returns indices into Labels, since each label's position follows from its index. Labels are
// taken from left to right when they clear the last one taken by the gap.
std::vector<size_t> ScaleBarLabelsShown(const TScaleBarLayout& b, const std::function<int(const std::string&)>& textWidth,
                                        int gap) {
    std::vector<size_t> shown;
    auto span = [&](size_t j) {
        const double x = static_cast<double>(j) * b.PixelsPerStep;
        const double w = textWidth(b.Labels[j]);
        return std::pair{x - w / 2, x + w / 2};
    };
    for (size_t j = 0; j < b.Labels.size(); ++j) {
        if (!shown.empty() && span(j).first < span(shown.back()).second + gap) continue;
        shown.push_back(j);
    }
    // With no labels this wraps round to a huge value, so the emptiness test must stay first in
    // the condition below.
    const size_t last = b.Labels.size() - 1;
    if (!b.Labels.empty() && shown.back() != last) {
        // The end label replaces the last one taken, but never label 0. With labels 60 wide, steps
        // of 40 and a gap of 5, the loop takes 0 and 2; label 3 starts at 90, before 115, so 2
        // gives way and 0 and 3 are shown.
        if (shown.size() > 1) shown.pop_back();
        if (span(last).first >= span(shown.back()).second + gap) shown.push_back(last);
    }
    return shown;
}

namespace {
void TextCentredWhiteHalo(QPainter& p, int cx, int top, const QString& text) {
    const QFontMetrics fm(p.font());
    const int x = cx - fm.horizontalAdvance(text) / 2, y = top + fm.ascent();
    QPainterPath path;
    path.addText(x, y, p.font(), text);
    // The white stroke goes down first and the black text over it, which leaves a rim around the
    // letters.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::black);
    p.drawText(x, y, text);
}
}  // namespace

void DrawScaleBar(QImage& canvas, const TScaleBarLayout& b) {
    if (!b.Visible || canvas.isNull()) return;
    QPainter p(&canvas);
    const int right = canvas.width() - 18;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(b.X0 - 2, b.Y1 - 2), QPoint(right, b.Y3 + 2)));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < b.Segments; ++i) {
        // Each edge is rounded from the start of the bar, so errors do not add up: steps of 33.4
        // pixels put the edges at 0, 33, 67 and 100.
        const int xa = static_cast<int>(std::nearbyint(i * b.PixelsPerStep)) + b.X0;
        const int xb = static_cast<int>(std::nearbyint((i + 1) * b.PixelsPerStep)) + b.X0 + 1;
        const bool even = i % 2 == 0;
        // The lower row takes the opposite colour of the upper one, giving a chequered bar.
        p.fillRect(QRect(QPoint(xa, b.Y1), QPoint(xb - 1, b.Y2)), even ? Qt::black : Qt::white);
        p.fillRect(QRect(QPoint(xa, b.Y2), QPoint(xb - 1, b.Y3)), even ? Qt::white : Qt::black);
    }
    QFont f = p.font();
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetrics fm(f);
    const auto width = [&fm](const std::string& t) { return fm.horizontalAdvance(QString::fromStdString(t)); };
    // Labels that would run together are left out, the bar's ends kept.
    for (size_t j : ScaleBarLabelsShown(b, width)) {
        const int x = static_cast<int>(std::nearbyint(static_cast<double>(j) * b.PixelsPerStep)) + b.X0;
        TextCentredWhiteHalo(p, x, b.Y1 - 16, QString::fromStdString(b.Labels[j]));
    }
}

}  // namespace qvx
