// The picker of project objects in one tree: the project's sites, the
// reference points of the library and of the project, their groups, or the
// localizations of a user coordinate-system document; optionally with the
// coordinates of the chosen point.
#pragma once

#include "MLangForm.h"

#include <QTreeWidget>

#include <string>
#include <vector>

class QPushButton;
class QSplitter;
class QMenu;

namespace qvx {

class TXNV_Database;
class TQVX_YQVCoordSys;
class TQVX_YQVCoordinatesForm;

class TQVX_ObjectTreeSelectForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // param and project: the stores (project null or not open: no project root).
    TQVX_ObjectTreeSelectForm(TXNV_Database* param, TXNV_Database* project, bool projectOpen, QWidget* parent = nullptr);

    void FillSites();
    void FillReferencePoints();
    void FillReferenceGroups();
    // Raises ExceptionQVX naming the file when it cannot be read; "No localizations" when none matches.
    void FillLocalizations(const std::string& fileName, const std::string& filter);
    void ShowCoordinates(TQVX_YQVCoordSys* system);

    std::string GetCheckedSiteIDs() const;
    std::string GetCheckedProgramPointIDs() const;
    std::string GetCheckedProjectPointIDs() const;
    std::string GetSelectedText() const;
    TXNV_Database* GetSelectedGroupDatabase() const;
    std::string GetSelectedLocalization() const;
    bool IsTreeEmpty() const { return Tree->topLevelItemCount() == 0; }
    void GetCoordinates(double& first, double& second) const;

    // The tree's checked-changed event (the tree has already toggled node).
    void NodeCheckedChanged(QTreeWidgetItem* node, bool checked);
    void AddGroup(const std::string& name);

    QTreeWidget* Tree;
    QWidget* TreePanel;
    QWidget* ButtonPanel;
    QPushButton *OKBtn, *CancelBtn;
    QMenu* pmRefGroup;
    TQVX_YQVCoordinatesForm* Coordinates = nullptr;
    std::vector<std::string> Texts;

protected:
    void accept() override;

private:
    enum Mode { None, Sites, Points, Groups, Localizations };
    void AddPointsOf(TXNV_Database& db, const std::string& caption);
    std::string CheckedBelow(int rootIndex, int depth) const;
    void ShowNodeCoordinates(QTreeWidgetItem* node);
    void SetChecks(bool on);

    TXNV_Database* param_;
    TXNV_Database* project_;
    bool projectOpen_;
    Mode mode_ = None;
    bool checks_ = true;
    bool changing_ = false;
};

}  // namespace qvx
