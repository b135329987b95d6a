// "Ellipsoid properties": the ellipsoids of the parameter database in a
// grid, with the name, semi-major axis and inverse flattening of the current
// one; user-defined ellipsoids can be added, changed and deleted.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"

class QLineEdit;
class QPushButton;

namespace qvx {

class TXNV_Database;

class TQVX_EllipsoidPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_EllipsoidPropsForm(TXNV_Database* paramDatabase, QWidget* parent = nullptr);
    ~TQVX_EllipsoidPropsForm() override;

    // Moves to that EllipsoidID (the first row when it is not listed).
    void LocateEllipsoid(int id);
    int CurrentID() const;
    void EllipsoidQueryAfterScroll();
    void btnAddClick();
    void btnDeleteClick();
    void btnApplyClick();

    TRecordsetGridModel* EllipsoidQuery;
    TTntDBGrid* EllipsoidDBGrid;
    QLineEdit *edName, *edSphA, *edSphF;
    QPushButton *btnAdd, *btnDelete, *btnApply, *btnClose;

private:
    void Reopen(int id);
    bool ReadValues(double& a, double& invF) const;
    TXNV_Database* param_;
};

}  // namespace qvx
