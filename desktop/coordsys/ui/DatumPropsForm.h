// The datum windows: the datum-parameters frame shows and edits one datum's
// seven-parameter shift towards WGS 84 (metres, arc-seconds, ppm) and its
// ellipsoid; "Datum properties" lists the datums of the parameter database
// with the frame beside the grid, adds user datums (each with its
// geographic system), changes and deletes them, and sets which are shown.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"

#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace qvx {

class TQVX_Datum;
class TXNV_Database;

class TQVX_DatumForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // Embedded: a frame of another window; otherwise a read-only view.
    TQVX_DatumForm(TXNV_Database* database, bool embedded, QWidget* parent = nullptr);
    ~TQVX_DatumForm() override;

    void LoadDatum(int datumId);
    void ShowDatum();
    // The edits stored into the owned datum, which is returned (still owned).
    TQVX_Datum& GetDatum();
    void FillEllipsoids();
    // The seven parameter edits (not the ellipsoid choice).
    void SetParametersEnabled(bool enabled);
    void btnEllipsoidPropsClick();

    QFrame* TopPanel;
    QLineEdit *edShiftX, *edShiftY, *edShiftZ, *edRotateX, *edRotateY, *edRotateZ, *edScaleAdjust;
    QLabel* lbEllipsoid;
    QComboBox* cbEllipsoid;
    QPushButton *btnEllipsoidProps, *btnClose;
    QFrame* ButtonPanel;

private:
    TXNV_Database* db_;
    std::unique_ptr<TQVX_Datum> datum_;
};

class TQVX_DatumPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_DatumPropsForm(TXNV_Database* paramDatabase, QWidget* parent = nullptr);
    ~TQVX_DatumPropsForm() override;

    void LocateDatum(int datumId);
    int CurrentID() const;
    void DatumQueryAfterScroll();
    void DatumDBGridDblClick(int column);
    void btnAddClick();
    void btnDeleteClick();
    void btnApplyClick();
    void miAddprogramClick();

    TRecordsetGridModel* DatumQuery;
    TTntDBGrid* DatumDBGrid;
    QLineEdit* edName;
    QPushButton *btnAdd, *btnDelete, *btnApply, *btnClose;
    QMenu* pmGrid;
    QAction *miSelectAll, *miDeselectAll, *miInvertSelection, *miAddprogram;
    TQVX_DatumForm* DatumFrame;

private:
    void Reopen(int datumId);
    void SetAllVisible(int change);
    TXNV_Database* param_;
};

}  // namespace qvx
