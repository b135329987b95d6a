// The record-set time graph ("Source"): the record sets of one day or one
// receiver as horizontal bars, so overlaps in time show; print, save as an
// image, and cut the idle record sets (those without vectors) of the group.
#pragma once

#include "MLangForm.h"
#include "views/RecGraphData.h"

#include <functional>

class QChartView;

namespace qvx {

class TQVX_ProcessManager;

class TQVX_RecGraphForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    static std::unique_ptr<TQVX_RecGraphForm> CreateForDay(TQVX_ProcessManager& manager, int64_t dayNumber,
                                                           QWidget* parent = nullptr);
    static std::unique_ptr<TQVX_RecGraphForm> CreateForReceiver(TQVX_ProcessManager& manager, int32_t receiverId,
                                                                const std::string& receiverName, QWidget* parent = nullptr);
    TQVX_RecGraphForm(TQVX_ProcessManager& manager, QWidget* parent);

    void Load();
    void tbSaveClick(const QString& path);
    void tbPrintClick();
    // After "Cut idle recodsets from project?" Yes: the source tree's group deletion, then a reload.
    void tbCutClick();
    std::function<bool()> DeleteIdleRecordsets;
    const std::vector<RRecGraphBar>& Bars() const { return bars_; }
    QChartView* AChart;

private:
    TQVX_ProcessManager& manager_;
    bool byDay_ = true;
    int64_t day_ = 0;
    int32_t receiver_ = 0;
    std::vector<RRecGraphBar> bars_;
};

}  // namespace qvx
