// "Local Datum": the localization parameters of the user's local systems side
// by side. The coordinate-system tree on the left chooses a system or a
// group; the grid on the right lists every system below it with its offsets,
// rotation, scale difference, vertical offset and inclinations as its
// definition holds them. Nothing is written back.
#pragma once

#include "MLangForm.h"

class QTableWidget;
class QWidget;

namespace qvx {

class TQVX_YQVCoordSysForm;
struct TCrsTreeNode;

class TQVX_LocalDatumList : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    explicit TQVX_LocalDatumList(QWidget* owner = nullptr);
    ~TQVX_LocalDatumList() override;

    // Rebuilds the rows for the tree's selected node; false (message shown) when a definition cannot be read.
    bool RefreshList();
    // The built-in column layout.
    void miDefoultTablePropsClick();
    void mialignmentClick();

    TQVX_YQVCoordSysForm* CoordSys;
    QWidget* pCS;
    QTableWidget* dbgLocalDatum;

private:
    void AddNode(TCrsTreeNode* node);
};

// The one window, created on first use, shown and brought to the front.
TQVX_LocalDatumList* ShowLocalDatumList(QWidget* owner = nullptr);

}  // namespace qvx
