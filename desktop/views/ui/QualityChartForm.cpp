/*
 * Computes the data quality of one record set and draws it as four scatter charts in a two by two
 * grid under a text summary. The static creator builds the window, runs the computation on the
 * project and parameter databases and hands the result to ShowResult, which turns it into point
 * series, chooses the axis ranges and fills each chart. Filling removes the earlier series and
 * axes first, so a new result can be shown in the same window.
 */
#include "QualityChartForm.h"

#include "ChartSupport.h"

#include "core/ProgramDatabase.h"
#include "gnss/quality/DataQualityText.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/FileQuality.h"

#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QLabel>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>

namespace qvx {

using namespace gnss::quality;

namespace {

// The view takes ownership of the chart and the parent owns the view, so nothing here is deleted
// by hand. Drawing without antialiasing keeps large point sets cheaper to paint.
QChartView* MakeView(QWidget* parent, const char* name) {
    auto* v = new QChartView(new QChart(), parent);
    v->setObjectName(name);
    v->setRenderHint(QPainter::Antialiasing, false);
    v->setMinimumSize(360, 240);
    return v;
}

// The chart's series replaced by one point series a system, on value axes.
void Fill(QChartView& view, const std::vector<QualityChartSeries>& list, const QString& title, const QString& xTitle,
          const QString& yTitle, double xMin, double xMax, double yMin, double yMax) {
    QChart* chart = view.chart();
    chart->removeAllSeries();
    for (QAbstractAxis* a : chart->axes()) chart->removeAxis(a);
    chart->setTitle(title);
    auto* x = new QValueAxis(chart);
    auto* y = new QValueAxis(chart);
    x->setTitleText(xTitle);
    y->setTitleText(yTitle);
    x->setRange(xMin, xMax);
    y->setRange(yMin, yMax);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    int n = 0;
    for (const QualityChartSeries& s : list) {
        auto* series = new QScatterSeries(chart);
        series->setName(QString::fromStdString(s.Title));
        series->setMarkerSize(3.0);
        series->setBorderColor(Qt::transparent);
        // The colour follows the position in the list, counted from 1, not the system's name.
        series->setColor(DistinctColour(++n));
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(s.Points.size()));
        for (const QualityChartPoint& p : s.Points) points.append(QPointF(p.X, p.Y));
        // The points go in as one list before the series joins the chart, which spares an update
        // for each point.
        series->replace(points);
        chart->addSeries(series);
        // A series can be attached to an axis only after it has been added to the chart that holds
        // the axis.
        series->attachAxis(x);
        series->attachAxis(y);
    }
}

// Gives the half height of a symmetric axis: the largest absolute Y, at least floor, with each
// point counted as 5 at most so that one outlier can't flatten the rest. With floor 0.5, the
// values 0.2 and -1.7 give 1.7; a further 12 gives 5, and that point falls outside the axis.
double Extent(const std::vector<QualityChartSeries>& list, double floor) {
    double e = floor;
    for (const auto& s : list)
        for (const auto& p : s.Points) e = std::max(e, std::min(std::fabs(p.Y), 5.0));
    return e;
}

}  // namespace

TQVX_QualityChartForm::TQVX_QualityChartForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("QualityChartForm");
    auto* grid = new QGridLayout(this);
    lbSummary = new QLabel(this);
    lbSummary->setObjectName("lbSummary");
    lbSummary->setWordWrap(true);
    cvMp1 = MakeView(this, "cvMp1");
    cvMp2 = MakeView(this, "cvMp2");
    cvSnr = MakeView(this, "cvSnr");
    cvSlips = MakeView(this, "cvSlips");
    grid->addWidget(lbSummary, 0, 0, 1, 2);
    grid->addWidget(cvMp1, 1, 0);
    grid->addWidget(cvMp2, 1, 1);
    grid->addWidget(cvSnr, 2, 0);
    grid->addWidget(cvSlips, 2, 1);
    resize(1000, 720);
}

TQVX_QualityChartForm* TQVX_QualityChartForm::CreateOnRecordset(TQVX_ProcessManager& manager, TQVX_Recordset& r, QWidget* owner) {
    auto* f = new TQVX_QualityChartForm(owner);
    // The window deletes itself when closed, so a caller must not delete it or use the pointer
    // after that.
    f->setAttribute(Qt::WA_DeleteOnClose);
    f->setWindowTitle(QString::fromStdString("Data quality: " + r.Name));
    QualitySource source;
    source.RecID = r.ID;
    source.Name = r.Name;
    f->ShowResult(ComputeQuality(*manager.ProjectDatabase(), *manager.ParamDatabase(), source));
    return f;
}

void TQVX_QualityChartForm::ShowResult(const QualityResult& r) {
    const QualityCharts c = BuildQualityCharts(r);
    // Ticks become hours: a span of 7200 seconds gives 2. The lower bound of 0.001 keeps the time
    // axis from having no width when the first and last epoch are the same.
    const double hours =
        std::max(1e-3, (static_cast<double>(r.Last) - static_cast<double>(r.First)) / gnss::models::kTicksPerSecond / 3600.0);
    const QString x = c.ByElevation ? "Elevation (deg)" : "Hours from the first epoch (no orbits: elevations unknown)";
    const double x1 = c.ByElevation ? 90 : hours;
    const double mp1 = Extent(c.Mp1, 0.5), mp2 = Extent(c.Mp2, 0.5);
    Fill(*cvMp1, c.Mp1, "MP1 (arc mean removed)", x, "m", 0, x1, -mp1, mp1);
    Fill(*cvMp2, c.Mp2, "MP2 (arc mean removed)", x, "m", 0, x1, -mp2, mp2);
    Fill(*cvSnr, c.Snr, "SNR, first carrier", x, "dB-Hz", 0, x1, 0, 60);
    // Half a row is left free at both ends for rows counted from 0: three satellites give -0.5 to
    // 2.5, and none gives -0.5 to 0.5. This chart stays on the time axis even when the others use
    // elevation.
    Fill(*cvSlips, c.Slips, QString("Cycle slips (%1)").arg(r.Slips.size()), "Hours from the first epoch", "Satellite row", 0,
         hours, -0.5, std::max<double>(0.5, static_cast<double>(c.SlipRows.size()) - 0.5));
    // The first two characters of the header are dropped; substr throws if the header is shorter
    // than that.
    std::string summary = QualitySummaryHeader().substr(2) + "\n" + QualitySummaryLine(r);
    for (const auto& n : r.Notes) summary += "\n" + n;
    if (!r.Error.empty()) summary += "\n" + r.Error;
    lbSummary->setText(QString::fromStdString(summary));
}

}  // namespace qvx
