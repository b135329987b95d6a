// "Projection properties": the categories and projected systems of the
// legacy tables, categories on the left, the systems of the chosen category
// on the right, and the parameters of one system below. User-defined
// categories take new systems; user-defined systems can be changed and
// deleted; the Visible flags decide what the system lists offer.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"

#include <functional>
#include <string>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qvx {

class TXNV_Database;
struct RLegacySystemValues;

class TQVX_ProjectionPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_ProjectionPropsForm(TXNV_Database* database, QWidget* parent = nullptr);
    ~TQVX_ProjectionPropsForm() override;

    void ShowProjection(int coordSysId);
    void EnableParameters(int projectionType);
    void SetDecimalDegrees(bool on);
    void LocateCategory(int catId);
    void LocateSystem(int coordSysId);
    int CurrentCategory() const;
    int CurrentSystem() const;
    void CategoryAfterScroll();
    void SystemAfterScroll();
    void btnAddClick();
    void btnDeleteClick();
    void btnApplyClick();
    void btnCloseClick();
    void btnDatumPropsClick();
    void AddCategory(const std::string& name);
    // 0 select all, 1 deselect all, 2 invert, on the grid the menu was opened for.
    void SetVisible(bool categoryGrid, int change);
    void GridDblClick(bool categoryGrid, int column);
    void miAddToListClick();

    // The category name asked for by "Add category" (tests answer it); empty cancels.
    std::function<std::string()> AskCategoryName;
    // The project that "Close" copies the user systems into, when one is open.
    std::function<TXNV_Database*()> OpenProjectDatabase;

    TRecordsetGridModel *CatQuery, *ProjectionQuery;
    TTntDBGrid *CatDBGrid, *ProjectionDBGrid;
    QLineEdit* edName;
    QLineEdit *edL0, *edLat0;
    QFrame* DegMinSecPanel;
    QSpinBox *edLatDegree, *edLatMin, *edLongDegree, *edLongMin;
    QDoubleSpinBox *edLatSec, *edLongSec;
    QRadioButton *rbN, *rbS, *rbE, *rbW;
    QLineEdit *edScaleFactor, *edFalseEasting, *edFalseNorthing, *edStandPar1, *edStandPar2, *edAzimuth, *edRange;
    QLabel *lbL0, *lbLat0, *lbScaleFactor, *lbFalseEasting, *lbFalseNorthing, *lbStandPar1, *lbStandPar2, *lbAzimuth, *lbRange,
        *lbUnit;
    QComboBox *cbDatum, *cbUnit, *cbProjection;
    QPushButton *btnDatumProps, *btnAdd, *btnDelete, *btnApply, *btnClose;
    QMenu* pmGrid;
    QAction *miSelectAll, *miDeselectAll, *miInvertSelection, *miAddCategory, *miAddToList;

private:
    // The parameters under the grids (the degrees, minutes and seconds panel among them),
    // the grids' menu and the commands.
    QGridLayout* BuildParameters();
    void BuildDegMinSecPanel();
    void BuildGridMenu();
    void ConnectCommands();
    void OpenCategories(int catId);
    void OpenSystems(int coordSysId);
    void FillDatums();
    RLegacySystemValues ReadValues(bool onlyEnabled) const;
    void ReadOrigin(double& lat, double& lon, bool onlyEnabled) const;
    void UpdateButtons();
    TXNV_Database* db_;
    bool decimalDegrees_ = false;
    bool menuOnCategories_ = true;
    bool filling_ = false;
};

}  // namespace qvx
