// The "Fans" page: one fan layer as a tree (the layer, its fans, their rays)
// in which fans and rays are created, cloned, renamed and edited in place,
// snapped to known points, turned into points where rays of one name meet
// and processed; and the dialog of the layer's processing settings.
#pragma once

#include "MLangForm.h"
#include "maps/FanProcessing.h"

#include <QLineEdit>
#include <QMenu>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace qvx {

class TQMV_DinLayers;
class TQMV_DrawLayers;
class TQMV_Fan;
class TQMV_ID;
class TQMV_Ray;
class TQVX_ObjectListNew;

class TQVX_FanSettingsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_FanSettingsForm(TXNV_Database* database, int32_t layerID, QWidget* parent = nullptr);
    // Reads and checks the three edits; false (with "Incorrect value"
    // shown and the edit focused) when one does not parse.
    bool ReadEdits();
    void OKBtnClick();
    QLineEdit *edAccAngle, *edFixedDist, *edTolerance;
    TQVX_FanSettings Settings;

protected:
    // Enter in the two length edits goes to OK, Escape restores the text
    // they had on entry and goes to Cancel.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowValues();
    QString entered_;
};

// Shows the settings of the layer modally and saves them on OK.
void ShowFanSettings(TQMV_DrawLayers& layer, QWidget* parent);

class TQVX_FansTreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_FansTreeForm(QWidget* parent = nullptr);
    ~TQVX_FansTreeForm() override;

    // The layer shown (null: the one shown before, rebuilt).
    void ShowLayer(TQMV_DrawLayers* layer);
    void ClearTree();
    // Forgets the layer (its group is going).
    void Detach();
    // A new fan layer under the next free layer name, shown.
    TQMV_DrawLayers* NewFanLayer();
    void SelectFanNode(TQMV_ID* object);
    TQMV_DrawLayers* Layer() const { return layer_; }
    QTreeWidgetItem* NodeOf(TQMV_ID* object) const;
    // The level of the current node (-1 without one).
    int SelectedLevel() const;
    TQMV_ID* SelectedObject() const;
    // Adapts the popup menu to the current node.
    void AdaptMenu();

    // Commands on the current node.
    void miCreateClick();
    void miCloneClick();
    void miDeleteYQVMApClick();
    void miProcessClick();
    void miProcesssettingsClick();
    void miSnapClick();
    void miFanMediaClick();
    void miYQVZoomClick();
    // Create to with the target layer (null: a new layer).
    void CreateTo(TQVX_ObjectListNew* target);
    // In-place editing of a part (1 name, 2 angle, 3 distance) of the node.
    void BeginEdit(QTreeWidgetItem* node, int part);
    // Commits the edit box; false when its text does not parse.
    bool CommitEdit();

    QTreeWidget* ATreeView;
    QLineEdit* EditBox;
    QMenu* pmFans;
    QAction *miYQVZoom, *miFanMedia, *miSnap, *miCreate, *miClone, *miDeleteYQVMAp, *miProcess, *miProcesssettings;
    QMenu* miCreateto;
    QAction* miNewDinamicLayer;

    // The program's links: redraw the map, the group of dynamic layers,
    // zoom to an object's bounds, show the fan image page, snap a fan or
    // ray (the program's snap tree, which writes the snap; true when it
    // did, false when cancelled; without it there is no "Snap to..."),
    // notify forms.
    std::function<void()> Redraw;
    std::function<TQMV_DinLayers*()> DinLayers;
    std::function<void(TQMV_ID&)> ZoomTo;
    std::function<void(TQMV_DrawLayers&)> ShowFanImage;
    std::function<bool(TQMV_ID&)> SnapObject;
    std::function<void()> Notify;
    std::function<void()> Close;

private:
    void AddFanNodes(QTreeWidgetItem* parent, TQMV_Fan& fan);
    void RefreshNode(QTreeWidgetItem* node);
    void NodeDoubleClicked(QTreeWidgetItem* node, int column);
    void DoRedraw() {
        if (Redraw) Redraw();
    }
    bool eventFilter(QObject* watched, QEvent* event) override;

    TQMV_DrawLayers* layer_ = nullptr;
    QTreeWidgetItem* editNode_ = nullptr;
    int editPart_ = 0;
    QString textBefore_;
};

}  // namespace qvx
