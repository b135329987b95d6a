/*
 * Plots satellite rows against time from data built out of the project and parameter databases.
 * SetInterval is the way in: it replaces data_ and then has Draw rebuild the whole chart from it,
 * so the two steps cannot be swapped. GetReceiverTime stands apart and just queries the project
 * database.
 */
#include "EphemChartForm.h"

#include "ChartSupport.h"

#include "gnss/EphemerisStore.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QScatterSeries>
#include <QValueAxis>
#include <QVBoxLayout>

namespace qvx {

TQVX_EphemChartForm::TQVX_EphemChartForm(TQVX_ProcessManager& manager, QWidget* parent)
    : TQVX_MLang_Form(parent), manager_(manager) {
    setObjectName("QVX_EphemChartForm");
    setWindowTitle("Ephemeris diagram");
    auto* layout = new QVBoxLayout(this);
    // The view takes over the chart and the window owns the view, so neither is deleted by hand.
    AChart = new QChartView(new QChart, this);
    AChart->setObjectName("AChart");
    layout->addWidget(AChart);
    resize(800, 600);
    FormCreated();
}

// Sorts so that the wanted time is in the first row: earliest begin ascending, latest end
// descending. Record sets reach their receiver through the file they belong to. A stored 36005000
// returns 3600.5.
double TQVX_EphemChartForm::GetReceiverTime(int32_t receiverId, bool first) const {
    const std::string join =
        "FROM Receiver INNER JOIN (Recordset INNER JOIN RinexFiles ON Recordset.FileID = RinexFiles.FileID) ON "
        "Receiver.ReceiverID = RinexFiles.ReceiverID WHERE Receiver.ReceiverID = ?";
    const std::string sql = first ? "SELECT Recordset.GPSTimeBeg AS T " + join + " ORDER BY Recordset.GPSTimeBeg"
                                  : "SELECT Recordset.GPSTimeEnd AS T " + join + " ORDER BY Recordset.GPSTimeEnd DESC";
    auto rs = manager_.ProjectDatabase()->OpenRecordsetBound(sql, {receiverId});
    return rs->Eof() ? 0.0 : static_cast<double>(rs->GetInt64("T")) / 10000.0;
}

void TQVX_EphemChartForm::SetInterval(int64_t start, int64_t end) {
    TQVX_EphemArray store(manager_.ProjectDatabase(), manager_.ParamDatabase());
    data_ = BuildEphemChart(store, start, end);
    Draw(start, end);
}

void TQVX_EphemChartForm::Draw(int64_t start, int64_t end) {
    const int mode = manager_.Properties() ? manager_.Properties()->TimeMode : 0;
    QChart* chart = AChart->chart();
    // Without this a second interval would add its marks and axes to those of the first.
    ClearChart(*chart);
    chart->legend()->hide();
    auto* marks = new QScatterSeries(chart);
    marks->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    marks->setMarkerSize(2);
    marks->setColor(QColor(0, 128, 0));
    marks->setBorderColor(QColor(0, 128, 0));
    for (const REphemMark& m : data_.Marks) marks->append(ChartAxisValue(mode, m.Time), m.Row);
    chart->addSeries(marks);
    auto* x = new QValueAxis(chart);
    x->setTitleText(QString::fromStdString(TimeAxisTitle(mode)));
    x->setRange(ChartAxisValue(mode, start), ChartAxisValue(mode, end));
    x->setLabelFormat("%.0f");
    auto* y = new QCategoryAxis(chart);
    y->setReverse(true);
    y->setTruncateLabels(false);
    // Puts each label at its row's own number, where the marks lie, instead of between two
    // category limits. QCategoryAxis wants rising limits, which the loop index gives.
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (size_t i = 0; i < data_.Rows.size(); ++i)
        y->append(QString::fromStdString(SatRowLabel(data_.Rows[i])), static_cast<double>(i));
    // Leaves a free row at both ends: three rows at 0 to 2 get the range -1 to 3. With no rows the
    // range is still -1 to 1.
    y->setRange(-1, std::max<double>(1, static_cast<double>(data_.Rows.size())));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignRight);
    marks->attachAxis(x);
    marks->attachAxis(y);
}

}  // namespace qvx
