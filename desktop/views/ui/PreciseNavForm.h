// "Precise ephemeris viewer": the precise-orbit files (SP3 headers)
// imported into the project, with Delete, Delete all and Refresh, and below
// them the RINEX clock files the project keeps for precise point
// positioning, with their own Delete. One window at a time, kept on top.
#pragma once

#include "MLangForm.h"

#include <memory>

namespace qvx {

class TCustomVantorDBGrid;
class TQVX_ProcessManager;
class TRecordsetGridModel;

class TQVX_PreciseNavForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_PreciseNavForm(TQVX_ProcessManager& manager, QWidget* parent = nullptr);
    ~TQVX_PreciseNavForm() override;

    // Creates the one viewer when there is none, then shows it.
    static TQVX_PreciseNavForm* ShowPreciseNavViewer(TQVX_ProcessManager& manager, QWidget* owner);

    void btDeleteClick();
    void btDeleteAllClick();
    void btDeleteClockClick();
    void RefreshClick();

    TCustomVantorDBGrid* Grid;
    std::unique_ptr<TRecordsetGridModel> Query;
    TCustomVantorDBGrid* ClockGrid;
    std::unique_ptr<TRecordsetGridModel> ClockQuery;

private:
    TQVX_ProcessManager& manager_;
};

}  // namespace qvx
