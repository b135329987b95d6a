// What the chart windows share: Gantt bars drawn as filled rectangles on a
// chart, printing through the system's printer dialog and saving the chart
// as an image.
#pragma once

#include <QColor>
#include <QString>

class QAbstractAxis;
class QChart;
class QChartView;
class QWidget;

namespace qvx {

// One bar from x0 to x1 on row (half a row high), attached to both axes.
// Removes and deletes every series and axis of the chart.
void ClearChart(QChart& chart);

void AddGanttBar(QChart& chart, QAbstractAxis& x, QAbstractAxis& y, double x0, double x1, double row, const QColor& colour);
// The chart into a PNG (or another format by the file's suffix); false when it cannot be written.
bool SaveChartImage(QChartView& view, const QString& path);
// The print dialog, then the chart on the chosen printer.
void PrintChart(QChartView& view, QWidget* owner);

}  // namespace qvx
