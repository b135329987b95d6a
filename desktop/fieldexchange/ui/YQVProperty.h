// The property window of one object of the field-object model: a field
// point, polyline or polygon, an object, a layer, a map, a receiver, a
// selection, or an alignment and its line and curve elements. It renames
// the object, edits a point's texts, corrects the rover antenna of every
// point in its scope, opens the snap tree and shows element geometry.
#pragma once

#include "MLangForm.h"

#include <QTabWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace qvx {

class TQMV_ID;
class TQMV_IDList;
class TQMV_YQV;
class TQVX_Antenna;
class TQVX_AntennaForm;
class TQVX_YQVCoordinatesForm;
class TQVX_YQVCoordSys;
class TXNV_Database;

// 0 point, 1 polyline or polygon, 2 object, 3 layer, 4 map, 5 receiver,
// 6 selection, 7 curve, 8 line, 9 alignment.
int YQVPageKind(const TQMV_ID* object);

// What the window needs of the program.
struct RYQVPropLinks {
    TXNV_Database* Project = nullptr;
    TXNV_Database* Param = nullptr;
    TQMV_YQV* Model = nullptr;
    // The map window's coordinate system (none: WGS 84).
    TQVX_YQVCoordSys* MapSystem = nullptr;
    // The snap tree in base or point mode, shown modally for the object.
    std::function<void(TQMV_ID* object, bool baseMode)> SnapTo;
    std::function<void()> Redraw;
    // The project's time mode (Time shown as in the field-point table).
    int TimeMode = 0;
};

class TYQVProp : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TYQVProp(RYQVPropLinks links, QWidget* owner = nullptr);
    ~TYQVProp() override;

    // Binds the object (a selection when list is given) and loads its pages;
    // raises ExceptionQVX for a field point that belongs to no map object.
    void SetObject(TQMV_ID* object, const TQMV_IDList* list = nullptr);
    void OKBtnClick();
    // The snap buttons: base mode or point mode.
    void SnapClick(bool baseMode);

    int PageKind() const { return kind_; }
    QWidget* Page(const char* name) const;
    bool PageVisible(const char* name) const;
    // The page's caption as the tab shows it.
    static const char* PageCaption(const char* name);

    // The rover antenna's edits that were changed.
    bool AntennaUnchanged() const;

    QTabWidget* pcPages;
    QLineEdit *edPointName, *edAttributes, *edTime, *edName, *edObjectName;
    QPlainTextEdit *mmComment, *mmRecognize;
    QCheckBox* cbAssociate;
    QLineEdit *edReceiverName, *edOrganization, *edDivision, *edOperator, *edCode;
    QLabel *lbMapName, *lbSnaped, *lbBaseSnaped, *lbRMSUnit;
    QLineEdit* edRMS;
    QPushButton *sbBaseSnapTo, *sbSnapTo, *sbPanelBaseSnapTo, *sbPanelSnapTo, *OKBtn, *CancelBtn;
    // Curve, line and alignment.
    QLineEdit *edRadius, *edChord, *edLength, *edTangent, *edDelta, *edDirection, *edDirectionStart, *edDirectionEnd,
        *edAlignmentName, *edLineLength;
    QRadioButton *rbCW, *rbCCW, *rbArc, *rbChord;
    TQVX_AntennaForm* RoverFrame = nullptr;
    TQVX_YQVCoordinatesForm *RoverCoords = nullptr, *MasterCoords = nullptr;
    std::vector<TQVX_YQVCoordinatesForm*> ElementCoords;

private:
    void BuildPages();
    // The pages in their order, the snap panel the pages share, OK and Cancel.
    void BuildGeneralPage();
    void BuildReceiverPage();
    void BuildMapAndObjectPages();
    void BuildSnapPanel();
    void BuildCurvePage();
    void BuildLineAndAlignmentPages();
    void BuildMasterAndRoverPages();
    void BuildRoverAntennaPage();
    QHBoxLayout* BuildButtons();
    void ShowPages();
    void LoadPoint();
    void LoadCoordinates();
    void LoadObject();
    void LoadLayer();
    void LoadReceiver();
    void LoadCurve();
    void LoadLine();
    void LoadAlignment();
    void LoadErrors();
    void ApplyAntennaChange();
    std::string NodeText() const;
    void SetNodeText(const std::string& text);
    TQVX_YQVCoordinatesForm* EmbedFrame(QWidget* page, double x, double y, double z);
    bool PlaneOf(double x, double y, double z, double& p1, double& p2) const;
    // The object's points reloaded in the model after a write.
    void ReloadScope();
    std::string TimeText(int64_t t) const;

    RYQVPropLinks links_;
    TQMV_ID* object_ = nullptr;
    const TQMV_IDList* list_ = nullptr;
    int kind_ = 6;
    int32_t id_ = 0;
    std::string idList_;
    std::string snapedCaption_, baseSnapedCaption_;
    std::unique_ptr<TQVX_Antenna> loaded_, rover_;
    std::unique_ptr<TQVX_YQVCoordSys> wgs84_;
};

}  // namespace qvx
