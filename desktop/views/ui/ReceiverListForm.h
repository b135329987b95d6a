// "Receiver list": the receivers whose data files are in the project; a
// double click on the Rover cell switches a receiver between base and
// rover (stored, copied to the loaded record sets, vectors rebuilt, two
// rovers making no vector).
#pragma once

#include "MLangForm.h"

#include <functional>
#include <memory>
#include <vector>

namespace qvx {

class TCustomVantorDBGrid;
class TQVX_Feature;
class TQVX_ProcessManager;
class TRecordsetGridModel;

class TQVX_ReceiverListForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_ReceiverListForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    ~TQVX_ReceiverListForm() override;

    void RefreshList();
    // The double click on a column of the current row.
    void ReceiverDBGridDblClick(int column);
    // Highlights the sites of the current row's receiver (through the hook).
    void ReceiverQueryAfterScroll();

    // The vector tree's refresh and the map's highlight; each optional.
    std::function<void()> VectorsChanged;
    std::function<void(const std::vector<TQVX_Feature*>& sites)> HighlightSites;

    TCustomVantorDBGrid* ReceiverDBGrid;
    std::unique_ptr<TRecordsetGridModel> ReceiverQuery;

private:
    TQVX_ProcessManager& manager_;
};

}  // namespace qvx
