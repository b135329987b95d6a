// The coordinate entry frame that other windows embed: one point held as
// WGS 84 X, Y, Z, shown and typed in a coordinate system chosen on four tabs
// by kind (XYZ, BLH, Grid, Local). Typed values are converted back to X, Y, Z;
// a plane system must reproduce them within 0.01 m, else the point stays
// unknown and the fields turn pink.
//
// Typical use: create, SetCoordSys(system, withProject, false) or
// SetSource(...), EmbedInto(panel, x, y, z) or SetXYZ, SetEditable(true);
// read back with CheckConversion() and GetXYZ.
#pragma once

#include "MLangForm.h"
#include "coordsys/CoordinateEntry.h"

#include <QColor>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTabWidget;

namespace qvx {

class TQVX_Fiducial;
class TQVX_YQVCoordSys;
class TQVX_YQVCoordSysForm;
class TQVX_YQVCoordSysTabsForm;
class TXNV_Database;

class TQVX_YQVCoordinatesForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // The chooser lists the open project's systems (none with database null or the parameter database).
    explicit TQVX_YQVCoordinatesForm(TXNV_Database* projectDatabase = nullptr, QWidget* parent = nullptr);
    ~TQVX_YQVCoordinatesForm() override;

    void SetEditable(bool editable);
    bool Editable() const { return editable_; }
    void SetXYZ(double x, double y, double z);
    // Values in the current system's internal units (radians, metres).
    void SetSystemValues(double first, double second, double third);
    void SetSystemCoordinates(double first, double second, double third);
    // False when X, Y, Z or a system is missing.
    bool GetSystemCoordinates(double& first, double& second, double& third);
    void SetBLH(double latitudeDeg, double longitudeDeg, double height);
    // NaN when unknown.
    virtual void GetXYZ(double& x, double& y, double& z) const;
    void GetBLH(double& latitudeDeg, double& longitudeDeg, double& height) const;
    bool XyzKnown() const { return entry_.XyzKnown(); }

    // What the chooser offers: a chooser window's selected system, one system, or nothing.
    void SetSource(TQVX_YQVCoordSysForm* chooser);
    void SetSource(TQVX_YQVCoordSys* system);
    void SetSourceNone();
    // Two systems offered (a reference point's own and another), the first selected.
    void SetSourceSystems(TQVX_YQVCoordSys* first, TQVX_YQVCoordSys* second);
    // Offers the system (with the project's other systems unless onlyThis) and selects it.
    void SetCoordSys(TQVX_YQVCoordSys* system, bool withProject, bool onlyThis);
    TQVX_YQVCoordSys* CurrentSystem() const { return current_; }
    void EmbedInto(QWidget* parent, double x, double y, double z);

    bool CheckInput();
    // False, with a warning, when the typed point cannot be converted, or
    // converts but does not convert back within tolerance.
    bool CheckConversion();
    int GetPreferredHeight() const;
    std::string GetFieldCaption(int index) const;
    void ShowKindTab(int kind);
    int ActiveKindTab() const;

    // Refresh (pcCoordinatesChange): the chooser follows the active tab, the
    // fields show the point in the selected system.
    void Refresh();
    // Typing into a field as the user does (text then leaving the field); false when refused.
    bool TypeField(int field, const std::string& text);
    // Ctrl+Shift+C and Ctrl+Shift+V of the first field.
    void CopyToClipboard() const;
    void PasteFromClipboard();

    TQVX_YQVCoordSysTabsForm* Chooser() const { return chooser_; }
    QTabWidget* pcCoordinates;
    std::array<QLineEdit*, 3> Edits{};  // edX, edY, edZ
    std::array<QLabel*, 3> UnitLabels{};
    QLabel* stTitle;
    const TCoordinateEntry& Entry() const { return entry_; }

    std::function<void(QObject* sender)> OnSystemChange;
    std::function<void()> OnRefresh;
    std::function<void()> OnListChange;

    static const QColor kUnknownColour;  // RGB(255, 200, 200)
    static const QColor kKnownColour;    // RGB(174, 249, 207)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The text of a field and whether X, Y, Z is known (state 2) or not (1).
    virtual std::string GetFieldText(int field, int& state);
    void resizeEvent(QResizeEvent* e) override;
    TCoordinateEntry entry_;
    TQVX_YQVCoordSys* current_ = nullptr;

private:
    void SyncTabs();
    void RefreshField(int field);
    void ArrangeFields();
    bool AcceptFieldText(int field, const std::string& text);
    void ValidateField(int field);
    void ShowTripleTexts();

    TQVX_YQVCoordSysTabsForm* chooser_;
    std::array<QWidget*, 4> pages_{};
    std::array<QWidget*, 4> systemPanels_{};
    std::array<std::array<QLabel*, 3>, 4> captions_{};
    QWidget* pCoordinate;
    std::vector<TQVX_YQVCoordSys*> offered_;
    std::unique_ptr<TQVX_YQVCoordSys> wgs84_;
    bool editable_ = true;
    bool lastAccepted_ = false;
    int entryField_ = -1;
    std::string entryText_;
    bool refreshing_ = false;
};

// The frame of a reference point: the point in the system it was stored in
// shows its stored coordinates unchanged; in another system it is converted.
class TQVX_YQVCoordinatesReferenceForm : public TQVX_YQVCoordinatesForm {
    Q_OBJECT
public:
    using TQVX_YQVCoordinatesForm::TQVX_YQVCoordinatesForm;
    // The point is not owned.
    void SetReferencePoint(TQVX_Fiducial* point, bool withProject);
    // Leaves the values as they are when the point's X, Y, Z is not known.
    void GetXYZ(double& x, double& y, double& z) const override;

protected:
    std::string GetFieldText(int field, int& state) override;

private:
    TQVX_Fiducial* point_ = nullptr;
    bool showStored_ = false;
};

}  // namespace qvx
