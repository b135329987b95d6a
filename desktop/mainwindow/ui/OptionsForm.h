// The options dialog (Options > Application): language, longitude range,
// snapping, import flags, units, report format and separator, antenna
// calibration kind, the satellite systems to import and to process and the
// speech and map-service settings. OK copies the controls into the settings;
// the caller reads the two change flags and applies what changed.
#pragma once

#include "MLangForm.h"

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QLabel;
class QListWidget;
class QPushButton;

namespace qvx {

class TQVX_GeoidPropsForm;
class TQVX_Params;

class TQVX_YQVCoordSysForm;

class TQVX_OptionsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TQVX_OptionsForm(QWidget* owner, TQVX_Params& params, TXNV_Database* paramDatabase);

    bool LanguageChanged = false;
    bool LongitudeRangeChanged = false;

    QTabWidget* pcOptions;
    // The chooser on the "Coordinate system" page (null when the CRS database is missing).
    TQVX_YQVCoordSysForm* CoordSysChooser = nullptr;
    QComboBox* cbLanguage;
    QRadioButton* rb180;
    QRadioButton* rb360;
    QDoubleSpinBox* seEllipseScale;
    QCheckBox* cbSnap;
    QSpinBox* seSnapRange;
    QCheckBox* cbDecimalDegrees;
    QCheckBox* cbOpenLastProject;
    QCheckBox* cbButtonPanel;
    QCheckBox* cbScaleBar;
    QCheckBox* cbApplyLastCS;
    QCheckBox* cbRaiseError;
    QCheckBox* cbErrorLogging;
    QCheckBox* cbCalcCoordinates;
    QCheckBox* cbInterruptOnError;
    QComboBox* cbUnitLength;
    QLineEdit* edReportSeparator;
    QLabel* lbReportSeparator;
    QComboBox* cbFileTypeReport;
    QLabel* lbFileTypeReport;
    QComboBox* cbFormatReport;
    QCheckBox* cbIGSName;
    QCheckBox* cbAbsoluteCalibration;
    // Antennas page: how many antennas the tables hold, and the update of the
    // catalogue (the antennas the user did not define) from a newer file.
    QLabel* lbAntennaCount;
    QPushButton* btUpdateAntennas;
    void ShowAntennaCount();
    // Replaces the catalogue antennas by those of an ANTEX (.atx), ANTINFO
    // (.pcv) or antenna database file; the number stored, -1 when nothing changed.
    int UpdateAntennaDatabase(const std::string& fileName);
    std::function<std::string()> SelectAntennaFile;
    std::array<QCheckBox*, 7> cbImport{};
    std::array<QCheckBox*, 7> cbProcess{};
    // Geoid page (its tab is hidden): the geoid files of the GeoData folder.
    QListWidget* lbGeoids;
    QPushButton* btDeleteGeoid;
    QPushButton* btImportXYZ;
    QPushButton* btImportNGS;
    QPushButton* btImportBinary;
    TQVX_GeoidPropsForm* GeoidProps;
    void FillGeoidList();
    // Deletes the files of the selected geoid ("EGM96" stays).
    void DeleteGeoid();
    // Imports a grid file of the kind into the GeoData folder and fills the list again.
    void ImportGeoid(int kind);
    // The header of the selected grid, or no panel for EGM96, a local geoid or a file that cannot be read.
    void ShowGeoidProps();
    // The open dialog of the imports (a test answers it); empty when cancelled.
    std::function<std::string(const std::string& title, const std::string& folder)> SelectGeoidFile;
    QComboBox* cbSpeechLanguage;
    QLineEdit* edGAPIKey;

    // Bits of the satellite systems in the order of the check boxes
    // (GPS, GLONASS, GALILEO, BEIDOU, QZSS, WAAS, IRNSS).
    static constexpr std::array<uint16_t, 7> kSystemBits = {0x2, 0x4, 0x8, 0x100, 0x80, 0x10, 0x20};

protected:
    void accept() override;

private:
    // The pages in their order, the buttons, then the controls set from the parameters.
    void BuildCommonPage();
    void BuildImportPage();
    void BuildCoordSysPage();
    void BuildGeoidPage();
    void BuildUnitsPage();
    void BuildReportPage();
    void BuildAntennasPage();
    void BuildSatellitesPage();
    void BuildGooglePage();
    void BuildButtons();
    void ShowParams();
    void ShowFormatControls();
    TQVX_Params& params_;
    TXNV_Database* db_;
};

// A language's name for the list ("Unknown" for an id the program does not know).
std::string LanguageDisplayName(int32_t langId);

}  // namespace qvx
