#include "ChartSupport.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace qvx {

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
