// The coordinate-system chooser: the tree of CRS database groups and
// systems, favourites with folders, the project's systems and the reference
// points' systems, a details panel that describes the selected system and
// lists the transformations from WGS 84 to it, and the commands that add,
// organise, export and import systems. Other windows embed it (options,
// project properties, reference points, localization dialogs) or wrap it in
// the system-choice dialog (ChooseCoordSys).
//
// Modes: 0 CRS and favourites (Add puts the chosen transformation in the
// favourites); 1 favourites and project; 2 localizations only; 3 systems
// whose localization follows their definition; 4 LOCAL systems; 5
// favourites, project and reference points; 7 favourites and project for a
// choice; 8 user datums.
#pragma once

#include "MLangForm.h"
#include "coordsys/CoordinateSystemDB.h"

#include <QTreeWidget>

#include <array>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;

namespace qvx {

class TQVX_YQVCoordSys;
class TQVX_YQVCoordSysForm;

// The picture of a chooser icon number (kinds 0 to 5, folders 7, the CRS
// root 8, the favourites 10, the second kind set 13 to 17, reference points 19).
QIcon CoordSysImage(int icon);

// The tree of the chooser: drops go to the window's drop table, never to Qt's own move.
class TCoordSysTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    explicit TCoordSysTreeWidget(TQVX_YQVCoordSysForm& form, QWidget* parent);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TQVX_YQVCoordSysForm& form_;
};

class TQVX_YQVCoordSysForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_YQVCoordSysForm(int mode, bool projectList, QWidget* parent = nullptr);
    // lastProjectSystems: the project root starts with the systems of the
    // last project (a new project's list); otherwise with the open project's
    // own rows. The first form takes it from projectList.
    TQVX_YQVCoordSysForm(int mode, bool projectList, bool lastProjectSystems, QWidget* parent = nullptr);
    ~TQVX_YQVCoordSysForm() override;

    int Mode() const { return mode_; }

    // --- tree
    TCrsTree& Tree() { return tree_; }
    TCoordinateSystemDB& Database() { return db_; }
    TCrsTreeNode* SelectedNode() const;
    void SelectNode(TCrsTreeNode* node);
    // The systems of the CRS database whose name holds text or whose EPSG
    // code it is, in a "Found" folder under the database's root, the first
    // one selected; text of less than two characters removes the folder.
    // The number found.
    int FindSystems(const std::string& text);
    QTreeWidgetItem* ItemOf(const TCrsTreeNode* node) const;
    TCrsTreeNode* NodeOf(const QTreeWidgetItem* item) const;
    // Fills the node's lazy children (the expansion handler).
    void ExpandNode(TCrsTreeNode* node);
    // The first node whose caption is this, searched below start (all roots when null).
    TCrsTreeNode* FindNodeByCaption(const std::string& caption, TCrsTreeNode* start = nullptr);
    // Makes the widget tree show the node tree again below node (all when null).
    void SyncTree(TCrsTreeNode* node = nullptr);

    // --- coordinate-system objects for callers
    // A new object for a system node (the caller owns it); null for other nodes.
    std::unique_ptr<TQVX_YQVCoordSys> GetNeedDestroyCoordSysConvert(TCrsTreeNode* node) const;
    // The same, kept by the window (the previous one is freed).
    TQVX_YQVCoordSys* GetCoordSysConvert(TCrsTreeNode* node);

    // --- details
    void GetTransformations();
    // The definition of the transformation shown in the combo; empty when none.
    std::string ChosenDefinition() const;
    const std::vector<std::string>& TransformationDefinitions() const { return transDefs_; }
    // The name the selection is added under.
    std::string SelectionDisplayName() const;
    void SetViewByCoordType(int kind);
    int GetTypeByView() const;
    void ToggleInfo();
    bool InfoShown() const { return infoShown_; }

    // --- commands
    // target: the folder or node to add under (the selected node when null);
    // source: the dragged node whose caption the favourite takes.
    void AddToFavorites(TCrsTreeNode* target = nullptr, TCrsTreeNode* source = nullptr);
    void AddToProject();
    // The chosen system becomes the project's system (the one the map's
    // readout and the reports take): it joins the project's list when it is
    // not there yet and is shown in bold. Only in the project's list mode.
    void SetAsProjectSystem();
    // Shows the project's stored system (its AldoraCoordSys row) in bold;
    // false when the list does not hold it.
    bool MarkProjectSystem(int coordSysId);
    // The caption of the system set by SetAsProjectSystem; empty when none was.
    const std::string& ProjectSystemName() const { return projectSystemName_; }
    // The CoordSysID of that system's project row once WriteProjectCoordSys
    // wrote it; 0 before, when none was set, or when it left the list.
    int ProjectSystemId() const { return projectSystemId_; }
    int WriteFavoritesCoordSys(TCrsTreeNode* node);
    // Makes the project's table hold the systems under the project root.
    void WriteProjectCoordSys();
    void AddFolder();
    void DeleteSelected();
    // Renames a node as the in-place edit does; false when nothing changed.
    bool RenameNode(TCrsTreeNode* node, const std::string& name);
    void StartRename(TCrsTreeNode* node);
    // The drag-and-drop table: dragged onto target.
    void DropNode(TCrsTreeNode* dragged, TCrsTreeNode* target);
    void ExportQcs();
    void ImportQcs();
    void ExportToDevice();
    void ShowParams();
    void AdjGrid2Grnd();
    // OK of save and open dialogs that embed the window: false keeps the dialog open.
    bool ConfirmSaveName();
    // The pop-up menu's items for the selected node, as the right click shows them.
    void UpdatePopupItems();
    void Popup(const QPoint& globalPos);

    // --- parts callers use
    TCoordSysTreeWidget* tvCoordSysTree;
    QLineEdit* edSearch;
    QWidget* pTree;
    QWidget* pButtn;
    QSplitter* TntSplitter1;
    QWidget* pName;
    QLineEdit* edName;
    QLabel *lCoordinateSystem, *lGridSystem, *lCoordinateSystemHeight, *lVerticalSystem, *lVerticalSystemZone, *lGeoid,
        *lTransformations;
    QLineEdit *eCoordinateSystem, *eGridSystem, *eVerticalSystem, *eVerticalSystemZone, *eGeoid;
    QComboBox* cbCoordinateSystemHeight;
    QComboBox* cbTransformations;
    QPushButton* btApply;
    QPushButton* btAddFavorit;
    QPushButton* btAddProject;
    QMenu* pmCoordSys;
    QAction *miAddFolder, *miDeleteSeleted, *miImportCS, *miExportCS, *miQCS, *miExporttoYQV, *miInfo, *miShowParams,
        *miAdjGrid2Grnd, *miSetProjectSystem;
    QPushButton* btSetProjectSystem;

    // The click of btApply (and of a wrapping dialog's OK): by mode, add to
    // the favourites, add to the project, or nothing.
    std::function<void()> ApplyClick;
    // Raised after the details were filled for a favourite, project or reference-point system.
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnBeforePopup;
    // The pop-up menu on a right click; cleared by callers that want none.
    bool PopupEnabled = true;
    // File dialogs (tests answer them): empty when cancelled.
    std::function<std::string(const std::string& filter)> SelectSaveFileName;
    std::function<std::string(const std::string& filter)> SelectOpenFileName;
    // Sends a written .qcs file to the field device as its coordinate-system
    // export; empty while the device project list is not in this build.
    static std::function<void(const std::string& qcsFile)>& DeviceExportHook();

signals:
    void SelectionFilled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void GridSystemPairVisible(bool visible);
    friend class TCoordSysTreeWidget;
    void BuildWindow();
    // The search and tree on the left, the chosen system's description on the right, the tree's menu.
    void BuildTreePanel();
    void BuildDescriptionPanel();
    void BuildTreeMenu();
    void OnCurrentChanged();
    void HeightChanged();
    void FillDetailsFromNode(TCrsTreeNode* node);
    void AddDefaultProjectSystems();
    void ShowInBold(TCrsTreeNode& projectRoot, const TCrsTreeNode* chosen);
    void RemoveNode(TCrsTreeNode* node);
    void RemoveItemsOf(QTreeWidgetItem* item);
    void DeleteNode(TCrsTreeNode* node);
    void DeleteFolderRecursively(TCrsTreeNode* folder);
    void MoveNode(TCrsTreeNode* dragged, TCrsTreeNode* target);
    void CopyToProject(TCrsTreeNode* dragged);
    void CopySystemToProject(TCrsTreeNode* system);
    void FinishRename();
    void ShowPairs();
    void RefillTree();
    void WarnIfTimeDependent(const std::string& definition);
    TCrsTreeNode* FindSameDefinition(TCrsTreeNode* under, const std::string& definition);
    int GroupIdOfFolder(const TCrsTreeNode* folder) const;

    int mode_;
    bool projectList_;
    std::string projectSystemName_, projectSystemDefinition_;
    int projectSystemId_ = 0;
    bool infoShown_ = true;
    TCrsTree tree_;
    TCoordinateSystemDB db_;
    std::unordered_map<const TCrsTreeNode*, QTreeWidgetItem*> items_;
    std::unique_ptr<TQVX_YQVCoordSys> owned_;
    std::string systemTag_, verticalTag_, geoidTag_;
    std::vector<std::string> transDefs_;
    std::vector<std::string> transNames_;
    int transSelected_ = 0;
    std::array<std::string, 10> described_;
    QLineEdit* renameEdit_ = nullptr;
    TCrsTreeNode* renameNode_ = nullptr;
    TCrsTreeNode* searchNode_ = nullptr;
    std::string renameOld_;
    bool filling_ = false;
};

// The selected node's system kept by the window; null without a selection.
TQVX_YQVCoordSys* SelectedCoordSys(TQVX_YQVCoordSysForm& form);

// The system-choice dialog: the chooser in the mode (7 by default) in a small
// modal dialog with the caption; the caller owns the result. Cancel warns
// " No coordinate system" and gives null. test: called with the dialog before
// it runs; when it returns a value, that is the dialog's result instead.
std::unique_ptr<TQVX_YQVCoordSys> ChooseCoordSys(
    const std::string& caption, int mode = 7, QWidget* parent = nullptr,
    const std::function<std::optional<int>(QDialog&, TQVX_YQVCoordSysForm&)>& test = {});

}  // namespace qvx
