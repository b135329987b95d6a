// The data quality chart of a record set: MP1, MP2 and the carrier-1 SNR
// against elevation (or time without orbits), one colour a system, and the
// cycle slips on the time axis, a row a satellite; the figures' summary in
// the title.
#pragma once

#include "views/QualityCharts.h"

#include <QWidget>

class QChartView;
class QLabel;

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Recordset;

class TQVX_QualityChartForm : public QWidget {
    Q_OBJECT
public:
    explicit TQVX_QualityChartForm(QWidget* owner = nullptr);
    // Computes the record set's quality and shows it (the caller shows the window).
    static TQVX_QualityChartForm* CreateOnRecordset(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, QWidget* owner);
    void ShowResult(const gnss::quality::QualityResult& result);

    QLabel* lbSummary = nullptr;
    QChartView *cvMp1 = nullptr, *cvMp2 = nullptr, *cvSnr = nullptr, *cvSlips = nullptr;
};

}  // namespace qvx
