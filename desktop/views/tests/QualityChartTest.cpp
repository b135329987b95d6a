// The data quality chart of the record set of 0759 (2005 day 92, with its
// navigation): one series a system in each chart with the satellite-epochs
// of the computation, against elevation, and the slips on the time axis.
// A screenshot goes to the build folder's screenshots/.
#include "QualityChartForm.h"
#include "TwoStations.h"
#include "ViewsTestSupport.h"
#include "rawfiles/FileQuality.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QScatterSeries>
#include <gtest/gtest.h>

using namespace qvx;
using namespace gnss::quality;

TEST(QualityChart, RecordSetOfARealFile) {
    viewstest::App();
    managertest::TwoStations p;
    TQVX_Recordset* r = p.Rec("0759");
    ASSERT_TRUE(r);
    QualitySource source;
    source.RecID = r->ID;
    const QualityResult q = ComputeQuality(*p.db.project, *p.db.param, source);
    ASSERT_TRUE(q.ElevationsKnown);
    std::unique_ptr<TQVX_QualityChartForm> form(TQVX_QualityChartForm::CreateOnRecordset(*p.manager, *r, nullptr));
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    const QualityCharts c = BuildQualityCharts(q);
    ASSERT_TRUE(c.ByElevation);
    ASSERT_EQ(c.Mp1.size(), 1u);
    EXPECT_EQ(c.Mp1[0].Title, "GPS");
    EXPECT_EQ(static_cast<int64_t>(c.Mp1[0].Points.size()), q.Mp[0].Count);
    EXPECT_EQ(static_cast<int64_t>(c.Mp2[0].Points.size()), q.Mp[1].Count);
    for (const auto& pt : c.Mp1[0].Points) ASSERT_TRUE(pt.X >= q.ElevationMask && pt.X <= 90) << pt.X;
    const auto series = form->cvMp1->chart()->series();
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(static_cast<int64_t>(static_cast<QScatterSeries*>(series[0])->count()), q.Mp[0].Count);
    EXPECT_EQ(form->cvSlips->chart()->series().size(), 1);
    EXPECT_NE(form->lbSummary->text().toStdString().find("0759"), std::string::npos);
    viewstest::Shot(*form, "quality_chart.png", 1000, 720);
}
