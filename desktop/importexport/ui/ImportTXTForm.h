// "Visual Import": the interactive text import. The user opens a text file,
// sets the separators, splits the chosen lines into a grid (several lines a
// record with "Amount Line"), gives each column a role (and numbers a
// rounding format or a formula), keeps the layout as a template, and
// imports the grid with the kind the window was opened for.
#pragma once

#include "MLangForm.h"

#include "importexport/CoordTemplate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QStandardItemModel;
class QStatusBar;
class QTableView;
class QToolBar;

namespace qvx {

class TQMV_DinLayers;
class TQMV_YQV;
class TQVX_ProcessManager;
class TQVX_YQVCoordSys;

// The roles the window offers for a kind, in menu order.
std::vector<int> ImportWindowRoles(int kind, bool geodetic);

class TQVX_ImportTXTForm : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    TQVX_ImportTXTForm(int kind, std::shared_ptr<TQVX_YQVCoordSys> system, TXNV_Database* paramDatabase,
                       QWidget* owner = nullptr);
    ~TQVX_ImportTXTForm() override;

    // Loads the file; without a path asks for one. False when nothing was loaded.
    bool OpenSourceFile(const std::string& path = {});

    // The handlers (public for the tests).
    void tbIdentifyClick();
    void tbImportClick();
    void tbCloseFileClick();
    void SetColumnRole(int column, int role);
    void SetColumnFormat(int column, int format);
    void SetColumnFormula(int column, const std::string& formula);
    void DeleteCurrentRow();
    void ClearGrid();
    void tbSaveClick();
    void tbDeleteClick();
    void SelectTemplateEntry(int index);

    int ColumnRole(int column) const;
    int ColumnCount() const;
    int RecordCount() const;
    std::string Cell(int record, int column) const;
    std::string ColumnCaption(int column) const;
    const TQVX_CoordTemplate& Template() const { return *template_; }
    int Kind() const { return kind_; }

    // The map layers of kind 3, the field-object model of kind 8 and the
    // manager (the program installs them).
    std::function<TQMV_DinLayers*()> DinLayers;
    std::function<TQMV_YQV*()> FieldModel;
    TQVX_ProcessManager* Manager = nullptr;
    // Dialog answers, replaceable by tests.
    std::function<std::string()> AskOpenFileName;
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt, const std::string& text)>
        AskText;
    // Kind 4: the grid's rows go to the classifier window, when one is open.
    std::function<void(const std::vector<std::vector<std::string>>& rows, const TQVX_CoordTemplate& tmpl,
                       const std::vector<std::string>& captions)>
        ClassifierRows;
    // Called after an import has added points (the map refreshes).
    std::function<void()> Imported;

    QListWidget* lbSourceTXT;
    QTableView* dbgVector;
    QStandardItemModel* mdVector;
    QLabel *stPath, *stLines, *stSelected;
    QToolBar *tbrFile, *tbrTools, *tbTamplate;
    QAction *tbOpenFile, *tbCloseFile, *tbExit, *tbIdentify, *tbImport, *tbSave, *tbDelete;
    QLineEdit *edSeparator, *edDecimalSeparator;
    QCheckBox *cbSpace, *cbTab;
    QComboBox *cbAmountLine, *cbTemplate;
    QMenu* pmListField;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The tool bars, the template's separators, the status bar, the commands and the questions asked.
    QHBoxLayout* BuildToolBars();
    QWidget* BuildTemplateProperties();
    QStatusBar* BuildStatusBar();
    void ConnectCommands(QAction* selectAll);
    void InstallAskers();
    void BuildRoleMenu(int column);
    void SeparatorChanged();
    void FillTemplates(int32_t selectId);
    void ShowTemplate();
    void CopyRolesToTemplate();
    void EnsureColumns(int count);
    std::vector<std::vector<std::string>> GridRows() const;
    void UpdateTitles();
    void UpdateStatus();

    int kind_;
    std::shared_ptr<TQVX_YQVCoordSys> system_;
    TXNV_Database* param_;
    std::unique_ptr<TQVX_CoordTemplate> template_;
    std::vector<int> roles_;    // per column
    std::vector<int> formats_;  // per column
    std::vector<std::string> formulas_;
    std::vector<std::string> captions_;  // by role
    std::string path_;
    bool filling_ = false;
};

}  // namespace qvx
