/*
 * Draws a height profile as a Qt chart: a red line of computed profile points and green dots at
 * the vertices themselves. ShowProfile does all the drawing. It keeps a copy of the vertices, so
 * changing the mode or the smoothing step redraws the last profile without the caller. The points
 * of the line also stay in line_ for Line() to hand out.
 */
#include "LandHeightProfileForm.h"

#include "ChartSupport.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace qvx {

TQVX_LandHeightProFileForm::TQVX_LandHeightProFileForm(QWidget* parent) : TQVX_MLang_Form(parent) {
    setObjectName("QVX_LandHeightProFileForm");
    setWindowTitle("HeightProfile");
    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    cbMode = new QComboBox;
    cbMode->setObjectName("cbMode");
    cbMode->addItems({"Road", "Line"});
    rseSmooth = new QSpinBox;
    rseSmooth->setObjectName("rseSmooth");
    rseSmooth->setRange(1, 100000);
    rseSmooth->setValue(1);
    row->addWidget(cbMode);
    row->addWidget(new QLabel("Smooth"));
    row->addWidget(rseSmooth);
    row->addStretch();
    top->addLayout(row);
    AChart = new QChart;
    AChart->legend()->hide();
    ChartView = new QChartView(AChart);
    top->addWidget(ChartView, 1);
    // Connected only after the combo box is filled and the chart exists: addItems on an empty
    // combo box changes its index, which would otherwise redraw at once.
    connect(cbMode, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { ShowProfile(nullptr); });
    connect(rseSmooth, qOverload<int>(&QSpinBox::valueChanged), this, [this] { ShowProfile(nullptr); });
    resize(800, 400);
}

void TQVX_LandHeightProFileForm::ShowProfile(const std::vector<RProfileVertex>* vertices) {
    if (vertices) vertices_ = *vertices;
    ClearChart(*AChart);
    line_ = AlignmentProfileLine(vertices_, cbMode->currentIndex() == 0, rseSmooth->value());
    auto* line = new QLineSeries;
    line->setColor(QColor(255, 0, 0));
    auto* points = new QScatterSeries;
    points->setColor(QColor(0, 128, 0));
    points->setMarkerSize(7);
    QList<QPointF> l, p;
    for (const auto& [x, y] : line_) l.append({x, y});
    for (const RProfileVertex& v : vertices_) p.append({v.Station, v.Elevation});
    line->replace(l);
    points->replace(p);
    AChart->addSeries(line);
    AChart->addSeries(points);
    auto* x = new QValueAxis;
    x->setTitleText("Station");
    auto* y = new QValueAxis;
    y->setTitleText("Elevation");
    AChart->addAxis(x, Qt::AlignBottom);
    AChart->addAxis(y, Qt::AlignLeft);
    // A series can be attached only to an axis of the chart it belongs to, so series and axes are
    // added to AChart first.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(line), static_cast<QAbstractSeries*>(points)}) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    if (!l.isEmpty()) {
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (const QPointF& q : l + p)
            x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x()), y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
        // Keeps the axis at least 1 wide: a single vertex at station 120 gives 120 to 121.
        x->setRange(x0, std::max(x1, x0 + 1));
        // A tenth of the height span is left free above and below, but at least 0.1. Elevations
        // 100 to 104 show as 99.6 to 104.4, a flat 100 as 99.9 to 100.1.
        const double dy = std::max(0.1, (y1 - y0) * 0.1);
        y->setRange(y0 - dy, y1 + dy);
    }
}

}  // namespace qvx
