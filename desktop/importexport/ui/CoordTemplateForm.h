// "Coordinate tranformation templates": the modal window in which the user
// keeps the coordinate templates of one kind (separator, decimal separator,
// "Ignore blank", the fields with their roles) and picks one for the
// feature that opened it; "Visual Import" opens the interactive import
// instead. ChooseCoordTemplate is the picker the imports and exports call.
#pragma once

#include "MLangForm.h"

#include "importexport/CoordTemplate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace qvx {

class TXNV_Database;
class TQVX_YQVCoordSys;

// The role captions a kind offers, in list order: caption and role code.
// coordKind and referenceKind: 0 Cartesian, 1 geodetic, 2 plane.
std::vector<std::pair<std::string, int>> TemplateRoleList(int kind, int coordKind, int referenceKind);

class TQVX_CoordTransTemplateForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    static constexpr int mrVisualImport = 3;

    TQVX_CoordTransTemplateForm(TXNV_Database* paramDatabase, int kind, int coordKind, int referenceKind,
                                QWidget* owner = nullptr);
    ~TQVX_CoordTransTemplateForm() override;

    int32_t GetTemplateID() const { return template_->TemplateID; }
    void SetVisualImportVisible(bool visible);
    const TQVX_CoordTemplate& Template() const { return *template_; }
    const std::vector<std::pair<std::string, int>>& RoleList() const { return roles_; }

    // The handlers (public for the tests).
    void SelectTemplate(int row);
    bool StoreTemplate();
    void OKClick();
    void AddTemplateClick();
    void DeleteTemplateClick();
    void AddFieldClick();
    void DeleteFieldClick();
    // The role of a field row as typed or picked: a caption of the list, or
    // any other text (role 0 with the first caption).
    void SetFieldRole(int row, const std::string& caption);
    int FieldRole(int row) const;

    // The name of a new template, none when cancelled; tests answer it.
    std::function<std::optional<std::string>()> AskTemplateName;

    QListWidget* lbTemplate;
    QTableWidget* dbgFields;
    QPushButton *btAddTemplate, *btDeleteTemplate, *btAddField, *btDeleteField, *OKBtn, *CancelBtn, *btVisualImport;
    QLineEdit *edSeparator, *edDecimalSeparator;
    QCheckBox *cbSpace, *cbTab, *cbIgnorNull;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FillTemplateList();
    void ShowTemplate();
    void SeparatorChanged();
    void SeparatorBoxClicked(QCheckBox* box, char c);
    void AppendFieldRow(int role);
    void UpdateEnabling();
    void LayoutButtons();

    TXNV_Database* param_;
    int kind_;
    std::vector<std::pair<std::string, int>> roles_;
    std::unique_ptr<TQVX_CoordTemplate> template_;
    std::vector<int> fieldRoles_;
    bool changing_ = false;
    QWidget* buttonPanel_ = nullptr;
};

// The template picker: the template window for the kind and the kinds of the
// two systems (0 when absent). OK gives the chosen template, loaded anew
// over the parameter database; "Visual Import" (offered with a file name)
// opens the text import window on the file with the system, which then
// belongs to the window (system is cleared), and gives none; Cancel none.
std::unique_ptr<TQVX_CoordTemplate> ChooseCoordTemplate(int kind, std::shared_ptr<TQVX_YQVCoordSys>& system,
                                                        const std::string& fileName, const TQVX_YQVCoordSys* referenceSystem,
                                                        QWidget* owner = nullptr);
// How the picker opens the text import window (the program installs it).
using TVisualImportOpener = std::function<void(int kind, std::shared_ptr<TQVX_YQVCoordSys> system, const std::string& fileName)>;
void SetVisualImportOpener(TVisualImportOpener opener);

}  // namespace qvx
