// "Ephemeris diagram": for an interval, one row per satellite with
// broadcast ephemerides in the project and a green mark at every step where
// a healthy ephemeris serves it.
#pragma once

#include "MLangForm.h"
#include "views/EphemChartData.h"

class QChart;
class QChartView;

namespace qvx {

class TQVX_ProcessManager;

class TQVX_EphemChartForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_EphemChartForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    void SetInterval(int64_t start, int64_t end);
    // The first GPSTimeBeg or last GPSTimeEnd of a receiver's record sets, in seconds; 0 without any.
    double GetReceiverTime(int32_t receiverId, bool first) const;
    const REphemChart& Data() const { return data_; }
    QChartView* AChart;

private:
    void Draw(int64_t start, int64_t end);
    TQVX_ProcessManager& manager_;
    REphemChart data_;
};

}  // namespace qvx
