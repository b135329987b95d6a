// The older entry frame of one point in the systems of the legacy tables:
// tabs for X, Y, Z of a datum, latitude, longitude and height of a datum,
// grid coordinates of a projected system (category and zone), plane
// coordinates of a non-Earth system and a local system. The point is held
// as earth-centred X, Y, Z in WGS 84; a tab's edits are committed only when
// they were changed.
#pragma once

#include "MLangForm.h"

#include "coordsys/legacy/LegacyPointEntry.h"
#include "coordsys/legacy/LegacyTables.h"

#include <QColor>

#include <functional>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QListView;
class QTabWidget;

namespace qvx {

class TXNV_Database;

class TQVX_CoordinatesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    enum Kind { kXYZ = 0, kBLH = 1, kGrid = 2, kNonEarth = 3, kLocal = 4 };

    // listMode: list boxes in place of the drop-down lists of datums,
    // categories, zones, non-Earth and local systems.
    TQVX_CoordinatesForm(TXNV_Database* database, QWidget* parent = nullptr, bool nonEarthOnly = false, bool listMode = false);
    ~TQVX_CoordinatesForm() override;

    // X, Y, Z in the project frame: the open project's user datum when the
    // frame works on the project database and the project has one.
    void SetXYZ(double x, double y, double z);
    // WGS 84 latitude, longitude (degrees) and height (m) of the program datum.
    void SetBLH(double latitude, double longitude, double height);
    // Commits pending edits first.
    void GetBLH(double& latitude, double& longitude, double& height);
    // One WGS 84 value of the point at a time (degrees, metres).
    void SetLatitude(double degrees);
    void SetLongitude(double degrees);
    void SetHeight(double metres);
    double Latitude();
    double Longitude();
    double Height();
    // In the project frame, as SetXYZ takes it.
    Vec3 GetXYZ();
    // The database is a project's, not the parameter database.
    bool ProjectMode() const;
    // The system of the Grid, Non-Earth and Local tabs; for XYZ and BLH the
    // geographic system of the chosen datum.
    const TQVX_CoordSys& GetCoordSys();
    void SelectCoordSys(int coordSysId);
    void SelectDatum(int datumId);
    void SetEditable(bool editable);
    // The button-face colour disables the edits, labels and buttons.
    void SetEditColor(const QColor& color);
    void SetTitle(const QString& text);
    void SetNonEarth(bool nonEarthOnly);
    void SetDecimalDegrees(bool on);
    int TabKind() const { return kind_; }
    bool Changed() const { return changed_; }
    // Commits the active tab when its edits changed.
    void Commit();
    // The active tab shown again from the point.
    void ShowTab();
    void pcCoordinatesChange(int index);

    std::function<void()> OnPageChanged, OnDatumChanged, OnCategoryChanged, OnZoneChanged;

signals:
    // The user changed an edit or a hemisphere.
    void Edited();

public:
    QLabel* stTitle;
    QTabWidget* pcCoordinates;
    QWidget *tsXYZ, *tsBLH, *tsGrid, *tsNonEarth, *tsLocal;
    QLineEdit *edX, *edY, *edZ;
    QLabel* lbDatum;
    QComboBox* cbDatum;
    QSpinBox *edLatDegree, *edLatMin, *edLongDegree, *edLongMin;
    QDoubleSpinBox *edLatSec, *edLongSec;
    QLineEdit *edLat, *edLon;
    QRadioButton *rbN, *rbS, *rbE, *rbW;
    QComboBox *cbSystem, *cbZone, *cbNEZone, *cbLocalDatum;
    // The list boxes of list mode, over the drop-down lists' items (null in
    // drop-down mode); a choice in one acts as the same choice in its list.
    QListView *lbxDatum = nullptr, *lbxSystem = nullptr, *lbxZone = nullptr, *lbxNEZone = nullptr, *lbxLocalDatum = nullptr;
    bool ListMode() const { return listMode_; }
    QLabel *lbNorthing, *lbEasting, *lbHeight, *lbUnitsNorthing, *lbUnitsEasting, *lbUnitsHeight;
    QLineEdit *edNorthing, *edEasting, *edHeight;

private:
    // A tab of the kinds' pages, the BLH page, the rows below the tabs, the edits' commands.
    QGridLayout* AddPage(QWidget*& w, const char* name, const char* text);
    void BuildBLHPage();
    QGridLayout* BuildSharedRows();
    void ConnectEdits();
    void FillDatums();
    void FillCategories();
    void FillZones();
    void FillNonEarth();
    void FillLocal();
    void Layout();
    void MarkChanged();
    void ShowError();
    void ZoneChange(QComboBox* list);
    QList<QWidget*> Edits() const;
    TXNV_Database* db_;
    QListView* AddListBox(QComboBox* list, const char* name);
    void SyncListBoxes();
    bool nonEarthOnly_ = false, decimalDegrees_ = false, listMode_ = false;
    int kind_ = kBLH;
    bool changed_ = false, filling_ = false;
    TLegacyPointEntry point_;
    TQVX_Datum datum_;
    TQVX_CoordSys system_;
    double nonEarth_[3] = {0, 0, 0};  // easting, northing, height in metres
};

}  // namespace qvx
