// "Create Adjusted Grid-To-Ground": a favourite grid system turned into a
// local ground system (its projection followed by a plane-and-vertical
// localization whose parameters are typed in the local parameters panel),
// or such a local system adjusted again. OK saves a change (a LOCAL
// favourite in place, a GRID one under a new name); Cancel never writes.
#pragma once

#include "MLangForm.h"
#include "coordsys/TransformListReaders.h"

#include <functional>
#include <memory>
#include <string>

class QAction;
class QPushButton;
class QMenuBar;

namespace qvx {

class TQVX_LocalParamsDlgForm;
class TQVX_YQVCoordSys;

class TAdjGrid2GrndCSForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TAdjGrid2GrndCSForm(QWidget* owner = nullptr);
    ~TAdjGrid2GrndCSForm() override;

    void Init(int groupId, const std::string& name, const std::string& kind, const std::string& definition);
    // The local definition from the plain grid system and the record.
    std::string CurrentDefinition() const;
    const LocalizationRecord& Record() const { return record_; }
    const TQVX_YQVCoordSys* PlainSystem() const { return plain_.get(); }
    // False when a value does not read (the window stays).
    bool Save();
    bool SaveAs();
    // The close rules: Abort closes; an invalid entry keeps the window; a
    // change saves on OK, or after a Yes to the question otherwise.
    bool TryClose(int modalResult);

    TQVX_LocalParamsDlgForm* Params;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QAction* miSites;
    QAction* miRefPoints;

    // The save dialog of a GRID system's new LOCAL favourite (name and folder
    // may change there); true when it stored the definition.
    std::function<bool(std::string& name, int& groupId, const std::string& definition)> SaveLocalDialog;
    // A site's or reference point's first two coordinates in the plain grid
    // system (kind "Sites" or "Reference points"); set where the project's
    // object selection dialog is built.
    using OriginPicker =
        std::function<bool(const std::string& kind, const TQVX_YQVCoordSys& plain, double& northing, double& easting)>;
    static OriginPicker& PickOriginHook();

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void PickOrigin(const std::string& kind);

    int groupId_ = 0;
    std::string name_, kind_, definition_;
    std::unique_ptr<TQVX_YQVCoordSys> plain_;
    LocalizationRecord record_{};
    bool closing_ = false;
};

// Runs the window modally for one favourite.
void ShowAdjustedGridToGround(int groupId, const std::string& name, const std::string& kind, const std::string& definition,
                              QWidget* owner = nullptr);

// "Save localization template": the chooser in the mode with its name field;
// on Yes the definition is stored under the chosen name and folder as a
// favourite (over the selected system when one is selected). test: as
// ChooseCoordSys's.
bool SaveLocalizationTemplateDialog(int mode, std::string& name, int& groupId, const std::string& definition,
                                    QWidget* owner = nullptr,
                                    const std::function<std::optional<int>(QDialog&, class TQVX_YQVCoordSysForm&)>& test = {});

}  // namespace qvx
