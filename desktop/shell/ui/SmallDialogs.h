// The small windows several parts of the program open: the folder chooser,
// the program version and the about box, the "Info" window with the values
// of one query row, the group rename of stops, the date range of reference
// station downloads, and web pages in the system browser.
#pragma once

#include "MLangForm.h"
#include "core/ProgramDatabase.h"
#include "core/VariantConversions.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QCalendarWidget;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace qvx {

// The folder browser; the chosen folder with a trailing separator, empty
// when cancelled.
void ChooseFolder(const std::string& Title, QWidget* Owner, const std::string& InitialFolder, std::string& Folder);

// The version values of the program (company name, file description, file
// version, internal name, legal copyright, legal trademarks, original file
// name, product name, product version, comments), fixed when it is built.
class TXNV_VersionInfo {
public:
    TXNV_VersionInfo();
    std::string Value(const std::string& Key) const;
    void GetProgramVersion(std::string& Text) const { Text = Value("FileVersion"); }

private:
    std::map<std::string, std::string> values_;
};

class TQVX_AboutForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_AboutForm(QWidget* Owner = nullptr);
    void FormCreate();
    QLabel* Image1;
    QLabel* lbProgram;
    QLabel* lbProgramName;
    QLabel* lbVersion;
    QLabel* lbVersionNumber;
    QLabel* Label2;
    QLabel* lbCreationDate;
    QFrame* ButtonPanel;
    QPushButton* btnOk;
};

// The "Info" window over the project database (one at a time).
class TfrmInfoBySQL : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    explicit TfrmInfoBySQL(QWidget* Owner = nullptr);
    ~TfrmInfoBySQL() override;
    // The fields of the query's first row, "name<tab>text" with WithNames.
    void ShowQuery(const std::string& SQL, bool WithNames);
    void AddText(bool Clear, const std::string& Text);
    static TfrmInfoBySQL* Instance();
    // The project database the queries run on (the data module sets it).
    static void SetProjectDatabase(TXNV_Database* Database);
    QPlainTextEdit* TntMemo1;

protected:
    void closeEvent(QCloseEvent* e) override;
};
TfrmInfoBySQL* ShowInfoBySQL();

// One object renamed by the group rename (a stop of the project).
class IRenameItem {
public:
    virtual ~IRenameItem() = default;
    // False for objects that are not stops.
    virtual bool IsStop() const = 0;
    virtual std::string StopName() const = 0;
    virtual void SetStopName(const std::string& Name) = 0;
    virtual void Write() = 0;
};

class TQVX_GroupRenameForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_GroupRenameForm(QWidget* Owner = nullptr);
    void SetItems(const std::string& SampleName, std::vector<IRenameItem*> Items);
    void edGroupNameFormulaChange();
    void bImportClick();
    void ButtonPanelResize();
    // After the stops were written: the stops layer and the sites tree redraw.
    std::function<void()> OnRenamed;

    std::string SampleName;
    std::vector<IRenameItem*> Items;
    QFrame* ButtonPanel;
    QPushButton* bCancel;
    QPushButton* bImport;
    QLabel* lbFormula;
    QLabel* lbSample;
    QLineEdit* edGroupNameFormula;
    QGroupBox* gbOperation;
    QRadioButton* rbDelete;
    QRadioButton* rbAdd;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// The date range dialog of reference-station downloads.
class TQvx_DateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQvx_DateDialog(QWidget* Owner = nullptr);
    void MonthCalendar1Click();
    void MonthCalendar2Click();
    void rbProjectClick();
    // Raises ExceptionQVX "Last date %s less then first date %s" when the
    // first date is later than the second by more than 0.1 day.
    void OKBtnClick();
    // The project folder offered for "Directory".
    std::string ProjectFolder;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QCalendarWidget* MonthCalendar1;
    QCalendarWidget* MonthCalendar2;
    QLineEdit* txDay;
    QLineEdit* txDay2;
    QGroupBox* gpSave;
    QRadioButton* rbProject;
    QRadioButton* rbDirectory;
    QLineEdit* edOutputFile;
    QToolButton* PngSpeedButton1;
    QGroupBox* gbNav;
    QCheckBox* cbLoadNav;
    QLineEdit* edModDays;
};

// 0 when cancelled; else the first date, with the rest through the outs.
TDateTime AskDateRangeWithNav(TDateTime& To, std::string& Folder, bool& LoadNav, int& ModDays);
// Title and the days first shown (0: today) may be given.
TDateTime AskDateRange(TDateTime& To, std::string& Folder, const std::string& Title = {}, TDateTime First = 0,
                       TDateTime Last = 0);

// Opens the page in the system's web browser; false when none could.
bool ShowBrowser(const std::string& URL, const std::string& Caption);

}  // namespace qvx
