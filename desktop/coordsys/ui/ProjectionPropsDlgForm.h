// "Projection parameters": a coordinate system put together from a legacy
// projection type, an ellipsoid, seven datum parameters towards WGS 84 and
// the projection's parameters. The localization and local-datum windows
// keep one for each of their systems, fill it from code or let the user
// type, and read back the built system after OK (OnApply).
#pragma once

#include "MLangForm.h"
#include "coordsys/legacy/UserProjection.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qvx {

class TQVX_Datum;
class TQVX_YQVCoordSys;
class TXNV_Database;

class TQVX_ProjectionPropsDlgForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_ProjectionPropsDlgForm(TXNV_Database* paramDatabase, QWidget* parent = nullptr);
    ~TQVX_ProjectionPropsDlgForm() override;

    // --- what the owner sets before building or showing
    // 0 ECEF, 1 geodetic, 2 grid, 3 local (the default).
    void SetKind(int kind) { kind_ = kind; }
    int Kind() const { return kind_; }
    void SetGeoidFile(const std::string& fileName) { geoidFile_ = fileName; }
    const std::string& GeoidFile() const { return geoidFile_; }
    // Offers the "Fix" box beside the origin longitude until the window closes.
    void SetOfferFix(bool offer);
    bool FixChecked() const;
    // Called after OK has built the system.
    std::function<void(QObject* sender)> OnApply;

    // --- filling from code
    void LoadParams(const RProjectionParams& params);
    void LoadDatum(const TQVX_Datum& datum);
    void SetOriginLatitude(double degrees);
    void SetOriginLongitude(double degrees);
    void Clear();
    void ClearParams();
    void ClearDatum();

    // --- the result
    bool CanBuild() const;
    // Builds from the edits; the window hides. False when nothing was built.
    bool BuildCoordSys();
    // The system of the last build (owned by the window), null when none.
    TQVX_YQVCoordSys* BuiltSystem() const { return built_.get(); }
    // The definition of the last build, empty when none.
    const UserProjectionDefinition& Built() const { return definition_; }
    int EllipsoidID() const { return definition_.EllipsoidID; }
    int ProjectionTypeID() const;
    int ChosenEllipsoidID() const;

    // --- the window's own steps (public for the owner's tests)
    void FillProjectionTypes();
    void FillEllipsoids();
    void UpdateParamVisibility(int projectionType);
    // False (message shown) when the text is not a value for that edit;
    // on success the edit shows the value in its format.
    bool CheckValue(QLineEdit* edit, const QString& text);
    bool CheckParamEdit(QLineEdit* edit, const QString& text);
    void bOKClick();
    void bCancelClick();
    void cbProjectionChange();
    void btnEllipsoidPropsClick();

    QLineEdit* edName;
    QComboBox *cbProjection, *cbEllipsoid;
    QPushButton* btnEllipsoidProps;
    QFrame *pParams, *bParams, *pGDParam;
    QLabel *lbLat0, *lbL0, *lbScaleFactor, *lbFalseNorthing, *lbUnitX, *lbFalseEasting, *lbUnitY;
    QLabel *lbStandPar1, *lbStandPar2, *lbAzimuth, *lbRange;
    QLineEdit *edLat0, *edL0, *edScaleFactor, *edFalseNorthing, *edFalseEasting, *edStandPar1, *edStandPar2, *edAzimuth, *edRange;
    QCheckBox* chbFixLon;
    QLineEdit *edRotX, *edRotY, *edRotZ, *edShiftX, *edShiftY, *edShiftZ, *edGDScale;
    QPushButton *bOK, *bCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void LayoutParams();
    void Hidden();
    bool IsParamEdit(const QLineEdit* e) const;
    bool IsAngleEdit(const QLineEdit* e) const;
    UserProjectionInput ReadInput() const;

    TXNV_Database* param_;
    int kind_ = 3;
    std::string geoidFile_;
    bool offerFix_ = false;
    std::unique_ptr<TQVX_YQVCoordSys> built_;
    UserProjectionDefinition definition_;
    // Taken when shown: the two list choices, then the name and the nine parameter texts.
    struct Snapshot {
        int projection = -1, ellipsoid = -1;
        std::vector<QString> texts;
    };
    std::unique_ptr<Snapshot> snapshot_;
    QLineEdit* entered_ = nullptr;
    QString enteredText_;
    bool lastCheck_ = true;  // no failed check waiting for its edit
    std::vector<QLineEdit*> paramEdits_, datumEdits_;
};

}  // namespace qvx
