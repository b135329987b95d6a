/*
 * Turns project times, palette colours and observation series into Qt chart objects, and clears,
 * saves or prints a chart. ChartTimeX and MakeTimeAxis split the modes at the same point, so
 * values and axis must be made with one mode. FillPointSeriesChart joins them, emptying the chart
 * through ClearChart before it builds anything new. Series and axes added here belong to the
 * chart.
 */
#include "ChartSupport.h"

#include "maps/MapDrawing.h"
#include "project/Scenario.h"
#include "views/ObsCharts.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QValueAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QListWidget>
#include <QPixmap>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace qvx {

double ChartTimeX(int mode, gnss::models::GpsTime t) {
    if (mode == 0) return static_cast<double>(t) / gnss::models::kTicksPerSecond;
    if (mode == 1) return static_cast<double>(gnss::models::GpsTimeOfWeek(t)) / gnss::models::kTicksPerSecond;
    // Date-time values count days from 1899-12-30; the axis shows its
    // values as wall-clock times of this machine, so the mode's wall clock
    // is placed there.
    const auto ms = static_cast<qint64>(std::llround((TQVX_Scenario::ToDateTime(mode, t) - 25569.0) * 86400000.0));
    // 1970-01-01 is day 25569, so a value of 25569.5 gives 43200000 ms, read in UTC as 12:00.
    // Taking that date and time as local makes the axis, which formats in local time, print 12:00
    // again.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    return static_cast<double>(QDateTime(wall.date(), wall.time(), Qt::LocalTime).toMSecsSinceEpoch());
}

QAbstractAxis* MakeTimeAxis(int mode) {
    if (mode >= 2) {
        auto* dt = new QDateTimeAxis;
        dt->setFormat("HH:mm:ss");
        return dt;
    }
    auto* v = new QValueAxis;
    v->setLabelFormat("%.0f");
    return v;
}

// Red is the low byte: 0x00FF8000 becomes red 0, green 128, blue 255.
QColor DistinctColour(int n) {
    const uint32_t c = GetDistinctColor(n);  // 0x00BBGGRR
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

std::vector<QScatterSeries*> FillPointSeriesChart(QChart& chart, QListWidget& list, const std::vector<const RObsSeries*>& series,
                                                  const std::vector<bool>& visible, int timeMode, const QString& xTitle,
                                                  const QString& yTitle, qreal markerSize, QScatterSeries::MarkerShape shape) {
    list.setUpdatesEnabled(false);
    // Holds back the list's change signals until return, so that its listeners do not react to a
    // half-filled list.
    const QSignalBlocker quiet(&list);
    list.clear();
    ClearChart(chart);
    std::vector<QScatterSeries*> made;
    QAbstractAxis* x = MakeTimeAxis(timeMode);
    x->setTitleText(xTitle);
    auto* y = new QValueAxis;
    y->setLabelFormat("%.3f");
    y->setTitleText(yTitle);
    chart.addAxis(x, Qt::AlignBottom);
    chart.addAxis(y, Qt::AlignLeft);
    double xMin = 1e300, xMax = -1e300, yMin = 1e300, yMax = -1e300;
    int n = 0;
    for (size_t i = 0; i < series.size(); ++i) {
        const RObsSeries& s = *series[i];
        auto* cs = new QScatterSeries;
        cs->setName(QString::fromStdString(s.Title));
        cs->setMarkerShape(shape);
        cs->setMarkerSize(markerSize);
        cs->setPen(Qt::NoPen);
        const QColor colour = DistinctColour(++n);
        cs->setColor(colour);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(s.Points.size()));
        for (const RObsPoint& p : s.Points) {
            const double px =
                ChartTimeX(timeMode, static_cast<gnss::models::GpsTime>(std::llround(p.X * gnss::models::kTicksPerSecond)));
            points.append({px, p.Y});
            xMin = std::min(xMin, px), xMax = std::max(xMax, px);
            yMin = std::min(yMin, p.Y), yMax = std::max(yMax, p.Y);
        }
        cs->replace(points);
        chart.addSeries(cs);
        cs->attachAxis(x);
        cs->attachAxis(y);
        // Series beyond the end of visible are shown: {false} with three series hides just the
        // first.
        const bool on = i >= visible.size() || visible[i];
        cs->setVisible(on);
        made.push_back(cs);
        QPixmap square(14, 13);
        square.fill(colour);
        auto* item = new QListWidgetItem(QIcon(square), cs->name(), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    // Without points xMin stays above xMax and the ranges are left alone. Y gets 5% on each side,
    // at least 0.001: 0 to 10 shows -0.5 to 10.5, a constant 2 shows 1.999 to 2.001. X spans at
    // least one second, so a single point still has a width.
    if (xMin <= xMax) {
        const double dy = std::max(1e-3, (yMax - yMin) * 0.05);
        y->setRange(yMin - dy, yMax + dy);
        if (auto* vx = qobject_cast<QValueAxis*>(x))
            vx->setRange(xMin, std::max(xMax, xMin + 1));
        else
            x->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(xMin)),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::max(xMax, xMin + 1000))));
    }
    list.setUpdatesEnabled(true);
    return made;
}

// Deletes the series too, so pointers returned by an earlier FillPointSeriesChart are dead
// afterwards. axes() returns a separate list, which lets the loop remove axes as it goes.
void ClearChart(QChart& chart) {
    chart.removeAllSeries();
    // A removed axis is the caller's again.
    for (QAbstractAxis* a : chart.axes()) {
        chart.removeAxis(a);
        delete a;
    }
}

// Fills the area between two lines: row 3 covers 2.75 to 3.25. QAreaSeries does not own its lines,
// hence the chart as their parent. Both axes must already be on the chart, and the bar must be
// added before it is attached.
void AddGanttBar(QChart& chart, QAbstractAxis& x, QAbstractAxis& y, double x0, double x1, double row, const QColor& colour) {
    auto* upper = new QLineSeries(&chart);
    auto* lower = new QLineSeries(&chart);
    upper->append(x0, row + 0.25);
    upper->append(x1, row + 0.25);
    lower->append(x0, row - 0.25);
    lower->append(x1, row - 0.25);
    auto* bar = new QAreaSeries(upper, lower);
    bar->setBrush(colour);
    bar->setPen(QPen(colour.darker(130), 0.5));
    chart.addSeries(bar);
    bar->attachAxis(&x);
    bar->attachAxis(&y);
}

bool SaveChartImage(QChartView& view, const QString& path) { return view.grab().save(path); }

void PrintChart(QChartView& view, QWidget* owner) {
    QPrinter printer;
    QPrintDialog dialog(&printer, owner);
    if (dialog.exec() != QDialog::Accepted) return;
    // Declared after the printer, so it is destroyed first and ends the print job while the
    // printer still exists.
    QPainter painter(&printer);
    view.render(&painter);
}

}  // namespace qvx
