// The older choice of a projected coordinate system: categories of the
// legacy tables in one list, the systems of the chosen category in the
// other. A host can restrict both lists to the entries checked in its own
// category tree (first-level nodes carry category ids, their children system
// ids, in Qt::UserRole); systems 118 and 1276 are always offered.
#pragma once

#include "MLangForm.h"

class QListWidget;
class QTreeWidget;

namespace qvx {

class TXNV_Database;

class TQVX_CoordSysChoiceSmallForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_CoordSysChoiceSmallForm(TXNV_Database* database, QWidget* parent = nullptr);

    void SetCoordSys(int coordSysId);
    void FilterByTree(QTreeWidget* tree);
    // CoordSys.ID of the chosen system, 0 when none.
    int CoordSysID() const { return coordSysId_; }
    int SelectedCategory() const;
    int SelectedSystem() const;

    void lbxSystemClick();
    void lbxZoneClick();

    QListWidget *lbxSystem, *lbxZone;

private:
    void FillCategories();
    void ListSystemsOf(int catId);
    void ListSystemsFromTree(int catId);
    TXNV_Database* db_;
    QTreeWidget* filter_ = nullptr;
    int coordSysId_ = 0;
    int rememberedCategory_ = 1, rememberedSystem_ = 118;
};

}  // namespace qvx
