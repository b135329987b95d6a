// The four-tab chooser over existing coordinate-system objects (normally the
// open project's): one tab a kind (XYZ, BLH, Grid, Local), each with a list
// of that kind's systems sorted by name. The coordinate entry frame, exports
// and the map embed it. Tabs without systems are hidden.
#pragma once

#include "MLangForm.h"

#include <array>
#include <vector>

class QComboBox;
class QListWidget;
class QTabWidget;

namespace qvx {

class TQVX_YQVCoordSys;
class TXNV_Database;

class TQVX_YQVCoordSysTabsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // listMode: list boxes instead of drop-down lists. Made for the parameter
    // database the lists stay empty; otherwise they hold the project's systems.
    TQVX_YQVCoordSysTabsForm(TXNV_Database* database, bool listMode, QWidget* parent = nullptr);

    void FillList(const std::vector<TQVX_YQVCoordSys*>& systems);
    TQVX_YQVCoordSys* GetSelectedCoordSys() const;
    void SelectCoordSys(TQVX_YQVCoordSys* system);
    // 0 XYZ, 1 BLH, 2 Grid, 4 Local.
    int GetKindCode() const;
    bool HasItems() const;
    // Index of the active page among all four (0 XYZ .. 3 Local).
    int ActivePage() const;
    void SetActivePage(int page);
    bool PageVisible(int page) const;
    // The page of a kind text ("ECEF", "GEODETIC", "GRID", "LOCAL"); -1 for another.
    static int PageOfKind(const std::string& kind);

    QTabWidget* pcCoordinates;
    std::array<QComboBox*, 4> Combos{};   // cbXYZ, cbBLH, cbGrid, cbLocal
    std::array<QListWidget*, 4> Lists{};  // lbxXYZ, lbxBLH, lbxGrid, lbxLocal
    std::array<QWidget*, 4> Pages{};      // tsXYZ, tsBLH, tsGrid, tsLocal

signals:
    void SelectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowPages();

    TXNV_Database* database_;
    bool listMode_;
    std::array<bool, 4> visible_{};
    int active_ = 0;
};

}  // namespace qvx
