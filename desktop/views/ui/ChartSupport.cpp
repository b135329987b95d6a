#include "ChartSupport.h"

#include "project/Scenario.h"

#include <QAreaSeries>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QValueAxis>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>

namespace qvx {

double ChartTimeX(int mode, GpsTime t) {
    if (mode == 0) return static_cast<double>(t) / kTicksPerSecond;
    if (mode == 1) return static_cast<double>(GpsTimeOfWeek(t)) / kTicksPerSecond;
    // Date-time values count days from 1899-12-30; the axis shows its
    // values as wall-clock times of this machine, so the mode's wall clock
    // is placed there.
    const auto ms = static_cast<qint64>(std::llround((TQVX_Scenario::ToDateTime(mode, t) - 25569.0) * 86400000.0));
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

void ClearChart(QChart& chart) {
    chart.removeAllSeries();
    // A removed axis is the caller's again.
    for (QAbstractAxis* a : chart.axes()) {
        chart.removeAxis(a);
        delete a;
    }
}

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
    QPainter painter(&printer);
    view.render(&painter);
}

}  // namespace qvx
