// The project properties dialog: a new project (its name, folder and the
// file written from the project template on OK) or the open project's
// properties: creator, agency, comment, the processing scenario (tolerances,
// automatic steps after an import, reports, satellites, time display) with
// the stored scenarios of the program, the reference points taken into the
// project, the project's coordinate systems, the print scale, the network
// adjustment settings, the geoid and the reference epoch.
//
// The dialog changes neither the properties nor a database row by itself
// beyond what its embedded trees write inside the caller's transactions:
// the main window applies it after OK (StoreInto, StoreReferencePoints,
// WriteProjectCoordSystems).
#pragma once

#include "MLangForm.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvx {

class TQVX_AdjustPropsForm;
class TQVX_CoordSysChoiceSmallForm;
class TQVX_FiducialTreeForm;
class TQVX_GeoidPropsForm;
class TQVX_ProjectProperties;
class TQVX_SatsForm;
class TQVX_Scenario;
class TQVX_TimeForm;
class TQVX_YQVCoordSysForm;
class TXNV_Database;

// The report kinds of the "Reports after import" list, in its order.
inline constexpr int kProjectReportKinds[6] = {0, 7, 1, 2, 3, 4};

// A decimal year of a date, and back (the reference epoch).
double DecimalYearOf(int year, int month, int day);
void DateOfDecimalYear(double decimalYear, int& year, int& month, int& day);

// The id list the project's coordinate tables keep: the fixed systems, the
// display system, the reference points' systems (a point without one gives
// its datum's system) and the checked ones, each once, comma-separated.
std::string ProjectCoordSysIdList(TXNV_Database& project, TXNV_Database* param, int32_t displayId,
                                  const std::vector<int32_t>& checked);

class TQVX_ProjPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // isNew: a new project, its file written on OK; otherwise the open
    // project's properties. defaultFolder: the folder a new project starts in
    // when the program's DefaultProjPath does not exist.
    TQVX_ProjPropsForm(QWidget* owner, bool isNew, TQVX_ProjectProperties* properties, const std::string& defaultFolder);
    ~TQVX_ProjPropsForm() override;

    // After OK on a new project: the project file made.
    std::string FileName() const { return ProjectFileName; }
    // The dialog's values into the properties (the caller saves the Project
    // row); a changed reference epoch that was confirmed removes the network
    // adjustment results of the open project.
    void StoreInto(TQVX_ProjectProperties& properties);
    // The new project's reference points into its database (the open
    // project's tree writes its store directly).
    void StoreReferencePoints(TXNV_Database& project);
    // The project's coordinate systems (the coordinate-system page, then the
    // legacy tables of the chosen ids from the parameter database).
    void WriteProjectCoordSystems(TXNV_Database& project);

    // Scenario values between the controls and a scenario.
    void ScenarioToControls(const TQVX_Scenario& s);
    void ControlsToScenario(TQVX_Scenario& s) const;
    void RestoreDefaultBtnClick();
    void FillScenarioList(int32_t selectId = 0);
    void cbScenarioChange();
    void sbSaveScenarioClick();
    void sbDeleteScenarioClick();
    void sbFavoriteClick();
    // The checked system ids of the coordinate-system check tree.
    std::vector<int32_t> CheckedCoordSysIds() const;

    std::string ProjectFileName;

    QTabWidget* PageControl1;
    // General
    QLineEdit *edName, *edPath, *edCoordinator, *edAgency, *edDate, *edTime;
    QPushButton* sbOpen;
    QPlainTextEdit* meComment;
    QComboBox* cbUserDatum;
    QDateEdit* dtReferenceEpoch;
    // Scenario
    QComboBox* cbScenario;
    QPushButton *sbSaveScenario, *sbDeleteScenario, *sbFavorite, *RestoreDefaultBtn;
    QSpinBox *edMaxEpochGap, *edMinRecordsetSize, *edCutOff, *rseMaxEpochStop;
    QDoubleSpinBox *edMaxRMS, *edMaxSiteRMS, *edOFileTolerance, *edVectorLengthMin, *edVectorLengthMax, *rseMaxSpeedStop;
    QComboBox *cbMaxSiteRMS, *cbOFileTolerance;
    QCheckBox *cbProcessAfterImport, *cbAdjustAfterImport, *cbRoundGPSTime, *cbMergeFiles, *cbSnapToRinexHeader, *cbMovingBase,
        *cbVectorLengthMin, *cbVectorLengthMax;
    QListWidget* clbReports;
    // Reference points: the program list (left) and the project (right).
    TQVX_FiducialTreeForm *ProgramTree = nullptr, *ProjectTree = nullptr;
    QPushButton *sbAddToProj, *sbAddToParam;
    TQVX_YQVCoordSysForm* CoordSysPage = nullptr;
    QTreeWidget* ACoordSysTree;
    // The "Map" page's choice of the display system among the checked
    // systems of ACoordSysTree (none without a database).
    TQVX_CoordSysChoiceSmallForm* MapCoordSys = nullptr;
    TQVX_AdjustPropsForm* AdjustPage = nullptr;
    TQVX_TimeForm* TimePage;
    TQVX_SatsForm* SatsPage;
    QComboBox* cbScale;
    QPushButton* btnAdvanced;
    QListWidget* lbGeoid;
    TQVX_GeoidPropsForm* GeoidPage;
    QDoubleSpinBox* edExStations;
    QPushButton *OKBtn, *CancelBtn;

    // Dialogs the tests answer: a text (none after Cancel), Yes/No.
    std::function<std::optional<std::string>(const std::string& caption, const std::string& prompt)> AskText;
    std::function<bool(const std::string& question)> Confirm;

protected:
    void accept() override;

private:
    void BuildGeneralPage();
    void BuildScenarioPage();
    void BuildReferencePointsPage();
    void BuildCoordSysPages();
    void BuildOtherPages();
    void FillCoordSysTree();
    void FillGeoidList();
    void FillControls();
    void ToleranceChange(QComboBox* box, QDoubleSpinBox* edit);
    bool Validate();
    double ChosenReferenceEpoch() const;
    std::string Folder() const;

    bool isNew_;
    TQVX_ProjectProperties* props_;
    TXNV_Database* param_;
    bool epochChangeConfirmed_ = false;
    bool fillingCoordSysTree_ = false;
};

}  // namespace qvx
