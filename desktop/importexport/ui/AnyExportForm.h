// The "Export to" dialog the exports fill to their needs: a coordinate-system
// chooser (or a list) in its tree panel, up to two option boxes beside OK
// and Cancel, and the drawing parameters panel of the DXF exports behind
// its "Parametrs" button.
#pragma once

#include "MLangForm.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qvx {

class TQVX_AnyExportForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_AnyExportForm(QWidget* owner = nullptr);

    void ShowOption(const std::string& caption);
    void ShowOption2(const std::string& caption);
    // The panel "Parametrs" shows and hides (pDXF for the drawing exports).
    void AttachParameters(QWidget* panel) { parameters_ = panel; }
    // Lays the button panel out again (after a resize or an option change).
    void ButtonPanelResize();
    // The list chooser: 1 layers 0..9 without the excluded one, 2 the three
    // point groups. 1 OK, 2 Cancel, 10 OK to all; chosen is set when an item
    // is selected.
    static int ChooseExportTarget(int kind, const std::string& caption, int excluded, int& chosen, QWidget* owner = nullptr);

    QWidget* ButtonPanel;
    QFrame* Bevel1;
    QPushButton *OKBtn, *CancelBtn, *btParametrs, *btOKToAll;
    QCheckBox *cbAny, *cbAny2;
    QWidget* TntPanel1;
    QWidget* TreePanel;
    QWidget* pDXF;
    QGroupBox *pMode, *gbSegments, *gbLayersType, *TntGroupBox1;
    QCheckBox *cbMode2D, *cbMode3D, *cbCurveSegments;
    QLabel *lbChord, *lbChordUnits, *lbBy, *lbHR;
    QLineEdit *edChord, *edHeightDecRound;
    QRadioButton *rbCodes, *rbPages, *tbTags;
    uint8_t LargeLayout = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // The DXF choices beside the tree and the buttons below.
    void BuildDxfPanel();
    void BuildButtonPanel();
    void cbModeClick(QCheckBox* clicked, QCheckBox* other);
    void cbCurveSegmentsClick();
    void edChordChange();
    void edHeightDecRoundChange();

    QWidget* parameters_ = nullptr;
};

}  // namespace qvx
