// What the chart windows share: Gantt bars drawn as filled rectangles on a
// chart, printing through the system's printer dialog and saving the chart
// as an image.
#pragma once

#include "gnss/TimeScales.h"

#include <QColor>
#include <QScatterSeries>
#include <QString>

#include <vector>

class QAbstractAxis;
class QChart;
class QChartView;
class QListWidget;
class QWidget;

namespace qvx {

struct RObsSeries;

// The X value of a time in the project's time mode: seconds in modes 0 and 1,
// milliseconds since the epoch for the date axes of modes 2 to 4.
double ChartTimeX(int mode, gnss::models::GpsTime t);
// The bottom axis of a time chart in that mode (a date axis in modes 2 to 4).
QAbstractAxis* MakeTimeAxis(int mode);

// The n-th colour (from 1) of the distinct-colour palette.
QColor DistinctColour(int n);
// Replaces the chart's series and axes by one point series per entry (the
// n-th distinct colour, each filled at once) on a time axis of the time
// mode, and the list by one checkable entry per series with a square of its
// colour. Both axes fit the points. The chart's series in list order.
std::vector<QScatterSeries*> FillPointSeriesChart(QChart& chart, QListWidget& list, const std::vector<const RObsSeries*>& series,
                                                  const std::vector<bool>& visible, int timeMode, const QString& xTitle,
                                                  const QString& yTitle, qreal markerSize, QScatterSeries::MarkerShape shape);

// One bar from x0 to x1 on row (half a row high), attached to both axes.
// Removes and deletes every series and axis of the chart.
void ClearChart(QChart& chart);

void AddGanttBar(QChart& chart, QAbstractAxis& x, QAbstractAxis& y, double x0, double x1, double row, const QColor& colour);
// The chart into a PNG (or another format by the file's suffix); false when it cannot be written.
bool SaveChartImage(QChartView& view, const QString& path);
// The print dialog, then the chart on the chosen printer.
void PrintChart(QChartView& view, QWidget* owner);

}  // namespace qvx
