// The reference-point windows: the tree of a store's points by group (also
// as a check-box tree for choosing points), the properties of one point, the
// editor of the program's library ("Fiducial points") and the choice of
// library points to export.
#pragma once

#include "MLangForm.h"
#include "adjustment/ReferencePointStore.h"

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace qvx {

class TQVX_Fiducial;
class TQVX_YQVCoordinatesForm;
class TQVX_YQVCoordSysForm;
class TXNV_Database;
class TQVX_FiducialTreeForm;

// The tree view that takes points dragged from any reference-point tree.
class TFiducialTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    TFiducialTreeWidget(TQVX_FiducialTreeForm& form, QWidget* parent);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TQVX_FiducialTreeForm& form_;
};

class TQVX_FiducialTreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // project: the open project's store, else the library (parameter
    // database); detached: the points live only in this window.
    TQVX_FiducialTreeForm(TXNV_Database* database, bool project, const std::string& caption, bool check, bool detached,
                          QWidget* parent = nullptr);
    ~TQVX_FiducialTreeForm() override;

    void ReloadList();
    // Rebuilds the tree, selecting the point of selectId when there is one.
    void RefreshTree(int32_t selectId = 0);
    std::string CheckedPointIDs() const;
    int32_t SelectedGroupID() const;
    int GroupCount() const;
    void SelectFirstPoint();
    TQVX_Fiducial* SelectedPoint() const { return selected_; }
    FiducialList& Points() { return points_; }
    TXNV_Database* Database() const { return db_; }
    bool IsProject() const { return project_; }
    bool IsDetached() const { return detached_; }
    bool IsCheck() const { return check_; }
    bool Changed() const { return changed_; }

    // The commands (the popup's handlers; tests call them).
    void AddGroup();
    void RenameGroup(QTreeWidgetItem* group, const std::string& name);
    void DeleteGroup();
    void DeletePoint();
    void ChangeType(int type);
    void Import();
    // A node of another reference-point tree (its root, a group or a point) dropped here.
    void DropFrom(TQVX_FiducialTreeForm& source, QTreeWidgetItem* sourceNode, QTreeWidgetItem* target);
    // A point of this tree moved to the group of target (library only); false when refused.
    bool MoveWithin(QTreeWidgetItem* pointNode, QTreeWidgetItem* target);

    TFiducialTreeWidget* ATreeView;
    QMenu* pmTree;
    QAction *miRenameGroup, *miAddGroup, *miDeleteGroup, *miDelete, *miImport, *miExport, *miChangeType, *miXYZ, *miXY, *miZ;
    std::function<void()> OnSelectionChanged;
    // Given by the embedding window; miExport shows only with one.
    std::function<void()> ExportHandler;
    std::function<void()> DeleteHandler;
    // Dialogs the tests answer: a name (none after Cancel), a file to open (empty: cancelled), Yes/No.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt, const std::string& current)>
        AskText;
    std::function<std::string(const std::string& filter)> SelectOpenFileName;
    // The filter the open dialog ended on (empty when the dialog does not tell).
    std::string SelectedFilter;
    std::function<bool(const std::string& question)> Confirm;
    // The text imports of reference points by template or as PNEZD (the text
    // imports install it): the file into the store's group (0: the
    // template's); false when nothing was imported.
    static inline std::function<bool(const std::string& fileName, bool pnezd, TXNV_Database& database, int32_t groupID,
                                     QWidget* owner)>
        ImportTextFile;

    static QTreeWidgetItem* RootOf(QTreeWidgetItem* item);
    static int Level(const QTreeWidgetItem* item);
    static TQVX_Fiducial* PointOf(const QTreeWidgetItem* item);

private:
    void ShowPopup(const QPoint& at);
    void UpdatePopup();
    void CurrentChanged();
    QTreeWidgetItem* GroupNode(int32_t groupId, const std::string& name);
    void ShowError(const std::string& text);

    TXNV_Database* db_;
    bool project_, check_, detached_;
    std::string caption_;
    FiducialList points_;
    TQVX_Fiducial* selected_ = nullptr;
    bool changed_ = false;
    bool refreshing_ = false;
};

class TQVX_YQVCoordSys;

class TQVX_FiducialPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_FiducialPropsForm(TXNV_Database* database, QWidget* parent = nullptr);
    ~TQVX_FiducialPropsForm() override;
    void ShowPoint(TQVX_Fiducial* point);
    // The point StorePoint fills, the fields left as they are (a new point
    // takes what was typed).
    void SetPoint(TQVX_Fiducial* point) { point_ = point; }
    TQVX_Fiducial* Point() const { return point_; }
    // Fills the shown point from the fields; false (with the message shown) when they are refused.
    bool StorePoint(int32_t groupId);
    bool CheckName(int32_t pointId, int32_t groupId);
    void SetEditable(bool editable);
    // OK of the stand-alone window on the project store: stores and writes the point.
    std::function<void(TQVX_Fiducial& point)> OnStored;

    QLineEdit* edName;
    QComboBox* cbRefType;
    QWidget* pCoordinates;
    TQVX_YQVCoordinatesForm* Coordinates;
    QTabWidget* pcParametrs;
    QWidget *tsParams, *tsProps;
    QGroupBox *gbSigma, *gbSpeed, *grEpoch;
    std::array<QLineEdit*, 3> SigmaEdits{};
    std::array<QLabel*, 3> SigmaLabels{}, SpeedLabels{};
    std::array<QLineEdit*, 3> SpeedEdits{};
    QLineEdit *ceEpoch, *ceRef;
    QPushButton *OKBtn, *CancelBtn;
    QWidget* ButtonPanel;

private:
    void ShowSigmas();
    TXNV_Database* db_;
    TQVX_Fiducial* point_ = nullptr;
    // WGS 84 earth-centred and geodetic, offered while no project gives the frame its systems.
    std::unique_ptr<TQVX_YQVCoordSys> ownEcef_, ownGeodetic_;
};

class TQVX_FiducialForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_FiducialForm(TXNV_Database* param, TXNV_Database* project, QWidget* parent = nullptr);
    ~TQVX_FiducialForm() override;
    void Synchronize();
    void UpdateButtons();
    void EditClick();
    void AddClick();
    void DeleteClick();
    void ImportClick();
    void ExportClick();
    bool EditMode() const { return editMode_; }

    TQVX_FiducialTreeForm* Tree;
    TQVX_FiducialPropsForm* Props;
    TQVX_YQVCoordSysForm* CoordSystems = nullptr;
    QTabWidget* pcFiducial;
    QPushButton *btnAdd, *btnEdit, *btnDelete, *btnImport, *btnExport, *OKBtn, *CancelBtn;
    // The export's file choice (tests answer it): empty when cancelled.
    std::function<std::string(const std::string& filter)> SelectSaveFileName;
    std::function<std::string(const std::string& ids)> ChooseExportPoints;

protected:
    void accept() override;

private:
    void LeaveEditMode();
    TXNV_Database* param_;
    bool editMode_ = false;
    bool importing_ = false;
    TQVX_Fiducial* shown_ = nullptr;
};

class TQVX_FiducialExportForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_FiducialExportForm(TXNV_Database* param, QWidget* parent = nullptr);
    std::string CheckedPointIDs() const { return Tree->CheckedPointIDs(); }
    TQVX_FiducialTreeForm* Tree;
};

// The properties of one project point (the site tree's "Properties"):
// shown read-only, OK closes.
void ShowFiducialProperties(TQVX_Fiducial& point, TXNV_Database* project, QWidget* parent);

}  // namespace qvx
