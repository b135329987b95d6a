// The docked tables of the adjusted network: the edges (table Net with the
// names of their record sets) and the loop closures (table Loop).
#pragma once

#include "MLangForm.h"

#include <memory>
#include <string>

class QLabel;
class QMenu;

namespace qvx {

class TCustomVantorDBGrid;
class TQVX_ProcessManager;
class TRecordsetGridModel;

class TQVX_EdgeTableForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_EdgeTableForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    ~TQVX_EdgeTableForm() override;
    void LoadRows(bool clearSelection);
    void UpdateStatus();
    // Marks the selected edges on the map.
    void SyncSelection();
    void WndProc(const platform::WindowMessage& message) override;

    TCustomVantorDBGrid* ViewDBGrid;
    QLabel* lbEpochStatus;
    std::unique_ptr<TRecordsetGridModel> DataQuery;

private:
    TQVX_ProcessManager& manager_;
};

class TQVX_LoopTableForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_LoopTableForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    ~TQVX_LoopTableForm() override;
    // An empty order repeats the last; an empty Loop table empties the grid.
    void LoadRows(const std::string& order);
    void SortBy(const std::string& field, bool ascending);
    // Enables or disables the solutions of the selected loops' edges.
    void SetLoopSolutionsEnabled(bool enabled);
    void WndProc(const platform::WindowMessage& message) override;

    TCustomVantorDBGrid* dbgVector;
    std::unique_ptr<TRecordsetGridModel> mdVector;
    std::string LastOrder, LastSortField;
    bool Ascending = true;

private:
    TQVX_ProcessManager& manager_;
};

// The ORDER BY text of a loop-table title click, as the sort handler keeps it.
std::string LoopOrderFor(const std::string& upperField, bool ascending);

}  // namespace qvx
