// The antenna windows: the antenna-type window lists the catalogue of table
// Antenna, edits one type's properties and L1/L2 phase-centre offsets, adds,
// updates and deletes user-defined types, toggles which types lists offer
// and exports calibration files in the ANTINFO layout; the antenna frame,
// embedded in property dialogs, edits the antenna of one or several objects.
#pragma once

#include "CustomVantorDBGrid.h"
#include "MLangForm.h"
#include "gnss/Antenna.h"
#include "gnss/AntennaCommands.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QAction;

namespace qvx {

class TQVX_AntennaPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // With KeepID false the window opens on the grid's first row instead.
    TQVX_AntennaPropsForm(TXNV_Database* paramDatabase, const std::string& ID, bool KeepID, QWidget* parent = nullptr);
    ~TQVX_AntennaPropsForm() override;

    void RefreshGrid(const std::string& ID);
    void ShowAntenna();
    void ApplyEdits();
    void WriteCalibrationHeader(TQVX_TextFileWriter& Writer);
    // The calibration file of the current row's antenna.
    void ExportCalibration(const std::string& fileName);
    std::string CurrentID() const;

    void AntennaQueryAfterScroll();
    void AntennaDBGridDblClick(int Column);
    void btnNewClick();
    void btnDeleteClick();
    void btnUpdateClick();
    // "TRUE", "FALSE" or "NOT Visible" for every row.
    void SetAllVisible(AntennaListChange change);
    void miExportClick();
    void OKBtnClick();

    TQVX_Antenna& Antenna() { return *antenna_; }

    // The phase-centre dialog over this window's antenna (true after OK) and
    // the antenna diagram; the processing views install them, and the
    // buttons stay disabled without them.
    static std::function<bool(QWidget* owner, TQVX_Antenna& antenna)> ShowPhaseCenterVariations;
    static std::function<void(QWidget* owner)> ShowAntennaDiagram;
    static std::function<void()> CloseAntennaDiagram;

    // The save dialog (asks before overwriting); tests answer it.
    std::function<std::string(const std::string& filter, const std::string& defaultExt)> SelectSaveFileName;
    // The open dialog of the calibration import; tests answer it.
    std::function<std::string(const std::string& filter)> SelectOpenFileName;
    // The model of a new antenna when Add finds none typed (empty or none: nothing is added); tests answer it.
    std::function<std::optional<std::string>()> AskModel;
    // The ANTINFO import (the text imports install it): the antennas of the
    // file into the parameter database; raises on a damaged file.
    static inline std::function<void(const std::string& fileName, TXNV_Database& paramDatabase)> ImportAntinfoFile;
    void miImportClick();

    TRecordsetGridModel* AntennaQuery;
    TTntDBGrid* AntennaDBGrid;
    QLineEdit* edModel;
    QComboBox* cbManufacturer;
    QLineEdit* edAlias;
    QPlainTextEdit* meComment;
    QLineEdit *edRadius, *edMPH;
    QLineEdit *edN1, *edE1, *edU1, *edN2, *edE2, *edU2;
    QLabel* lbCalibration;
    QPushButton *btnNew, *btnDelete, *btnUpdate, *btnPhaseCenterVariations, *btnScheme, *OKBtn, *CancelBtn;
    QMenu* pmGrid;
    QAction *miSelectAll, *miDeselectAll, *miInvertSelection, *miImport, *miExport;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The grid with its buttons, the antenna's properties, OK and Cancel, the grid's menu,
    // the commands and the file choosers.
    QVBoxLayout* BuildGridSide();
    QVBoxLayout* BuildPropertiesSide();
    QHBoxLayout* BuildButtons();
    void BuildGridMenu();
    void ConnectCommands();
    void InstallChoosers();
    TXNV_Database* param_;
    std::unique_ptr<TQVX_Antenna> antenna_;
    bool ready_ = false;
    // The model text ShowAntenna put in: Add asks for a name while it stands.
    QString shownModel_;
};

class TQVX_AntennaForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget* Sender)>;

    TQVX_AntennaForm(TQVX_Antenna* Antenna, TXNV_Database* paramDatabase, QWidget* parent = nullptr);

    void AttachAntenna(TQVX_Antenna* Antenna);
    void ShowAntenna();
    void ApplyAll();
    TQVX_Antenna* ApplyAndGetAntenna();
    // Only the fields marked changed; the height kind always.
    void ApplyTo(TQVX_Antenna& Antenna);
    // Blanks what differs from another object's values (heights within half
    // a millimetre count as equal).
    void BlankDiffering(const std::string& Serial, const std::string& TypeName, bool ToARP, bool Slant, double North, double East,
                        double Vertical, double Height);
    void ResetMarks();
    void SetReadOnly(bool Flag);
    void SetTitle(const QString& Text);
    void SetOnChange(Handler h) { onChange_ = std::move(h); }
    void SetOnExit(Handler h) { onExit_ = std::move(h); }
    void LoadTypes();
    std::string GetTypeAt(int Index) const;
    std::string GetSerial() const;
    bool Modified() const { return modified_; }
    static bool Marked(const QWidget* w);

    QLineEdit* edAntennaSerialNumber;
    QComboBox* cbAntennaType;
    QComboBox* cbTypeHeight;
    QLineEdit *edHeight, *edMOVertical, *edMONorth, *edMOEast;
    QLabel* stTitle;
    QPushButton* btnTypeProps;

    static constexpr const char* kBlankText = "*Variant*";

private:
    void Mark(QWidget* w);
    void btnTypePropsClick();
    int HeightKind() const;
    void SetHeightKind(const TQVX_Antenna& a);
    static void ApplyHeightKind(int index, TQVX_Antenna& a);
    void ApplyField(QWidget* w, TQVX_Antenna& a, bool onlyMarked);

    TQVX_Antenna* antenna_ = nullptr;
    TXNV_Database* param_;
    std::vector<std::string> TypeIDs;
    bool modified_ = false;
    bool showing_ = false;
    Handler onChange_, onExit_;
};

}  // namespace qvx
