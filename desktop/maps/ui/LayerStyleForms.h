// The style pages of a map layer or object (points, lines, polygons, label
// placement and label contents) and the tabbed dialog that assembles the
// pages that suit a layer. Every page works on a private copy of the style;
// the caller's style changes only on OK.
#pragma once

#include "ColorBox.h"
#include "MLangForm.h"
#include "project/MapServices.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

// The base page supplies an owned style, empty virtual hooks and optional widgets, and the derived
// pages add the controls for one aspect of a style. Each derived page overrides CopyTo, which is
// how its settings reach another style object. The line, polygon and point pages also redraw a
// sample, while the two label pages override ApplyControls instead. The dialog is built through
// its static factories and reaches its pages through base pointers, so it needs no knowledge of
// their controls.
class TQVX_LayerStyleForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // The source is const, so a page cannot write back through it; results leave through CopyTo.
    explicit TQVX_LayerStyleForm(const TXNV_LayerProps* style, QWidget* parent = nullptr);
    virtual void UpdateSample() {}
    virtual void ApplyControls() {}
    // The target comes from outside, so several pages can write to one style in turn. An override
    // that touches settings belonging to another page would undo that page's work.
    virtual void CopyTo(TXNV_LayerProps& /*target*/) const {}
    std::unique_ptr<TXNV_LayerProps> Style;
    // Stays null unless a page creates it, so check before use.
    QWidget* ButtonPanel = nullptr;

protected:
    QLabel* SampleImage = nullptr;
    void AddButtonPanel();
};

class TQVX_LineStyleForm : public TQVX_LayerStyleForm {
    Q_OBJECT
public:
    explicit TQVX_LineStyleForm(const TXNV_LayerProps* style, QWidget* parent = nullptr);
    void UpdateSample() override;
    void CopyTo(TXNV_LayerProps& target) const override;
    // These pointers have no initializer: the constructor must assign them before UpdateSample or
    // CopyTo reads them.
    QCheckBox* cbLineVisible;
    TXNV_ColorBox* cbColor;
    QLineEdit* edWidth;
    QCheckBox* cbDrawArrow;
};

class TQVX_PolygonStyleForm : public TQVX_LayerStyleForm {
    Q_OBJECT
public:
    explicit TQVX_PolygonStyleForm(const TXNV_LayerProps* style, QWidget* parent = nullptr);
    void UpdateSample() override;
    void CopyTo(TXNV_LayerProps& target) const override;
    QCheckBox* cbLineVisible;
    TXNV_ColorBox* cbColor;
    QLineEdit* edWidth;
    QCheckBox* cbFillVisible;
    TXNV_ColorBox* cbFillColor;
};

class TQVX_PointStyleForm : public TQVX_LayerStyleForm {
    Q_OBJECT
public:
    TQVX_PointStyleForm(const TXNV_LayerProps* style, bool solutionMode, QWidget* parent = nullptr);
    void UpdateSample() override;
    void CopyTo(TXNV_LayerProps& target) const override;
    QRadioButton *rbImage, *rbSymbol, *rbRainbow, *rbFloatFix;
    QWidget* pSolutionProps;
    TXNV_ColorBox* cbColor;
    bool SolutionMode;
};

class TQVX_LabelStyleForm : public TQVX_LayerStyleForm {
    Q_OBJECT
public:
    explicit TQVX_LabelStyleForm(const TXNV_LayerProps* style, QWidget* parent = nullptr);
    void ApplyControls() override;
    void CopyTo(TXNV_LayerProps& target) const override;
    QCheckBox *cbVisible, *cbDuplicate, *cbLabelPartialObjects, *cbOverlap;
    // Qt makes radio buttons under one parent exclusive by default, so these and the nine
    // Positions need separate parents or button groups to hold a choice each.
    QRadioButton *rbNone, *rbParallel, *rbMultiSegment;
    std::array<QRadioButton*, 9> Positions{};  // by LabelPosition
    QSpinBox *edLabelMax, *edOffset, *rsRotation;
    TXNV_ColorBox* cbTextColor;

private:
    void EnableControls();
};

class TQVX_LabelValuesForm : public TQVX_LayerStyleForm {
    Q_OBJECT
public:
    TQVX_LabelValuesForm(const TXNV_LayerProps* style, int valueType, QWidget* parent = nullptr);
    void ApplyControls() override;
    void CopyTo(TXNV_LayerProps& target) const override;
    // The items of a value type; the item index is the stored number.
    static std::vector<std::string> ValueItems(int valueType);
    // Adding, deleting or moving rows breaks the match between row and item index. The third item
    // of ValueItems is stored as 2 wherever it stands in the list.
    QListWidget *lbxAvailable, *lbxOnMap;
    QToolButton *sbAdd, *sbDelete, *sbUp, *sbDown;
    QLineEdit* edSeparator;
    void Add();
    void Delete();
    void Move(int by);

private:
    // An item index has meaning only together with its value type.
    int valueType_;
};

class TQVX_LayerStyleDlgForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // The caller owns the result. If a parent is given, release the dialog before that parent
    // dies, since Qt parents delete their children too.
    static std::unique_ptr<TQVX_LayerStyleDlgForm> CreateForList(TXNV_LayerProps& style, int listKind, QWidget* parent = nullptr);
    static std::unique_ptr<TQVX_LayerStyleDlgForm> CreateForLayer(TXNV_LayerProps& style, const std::string& layerName,
                                                                  QWidget* parent = nullptr);
    static std::unique_ptr<TQVX_LayerStyleDlgForm> CreateForSolution(TXNV_LayerProps& style, bool kinematic,
                                                                     QWidget* parent = nullptr);
    static std::unique_ptr<TQVX_LayerStyleDlgForm> CreateLine(TXNV_LayerProps& style, QWidget* parent = nullptr);

    // Common, Static, Kinematic, Style, Values; null where the dialog has none.
    std::array<TQVX_LayerStyleForm*, 5> Pages{};
    QTabWidget* pcMain;     // "Objects", "Labels"
    QTabWidget* pcObjects;  // "Common", "Static", "Kinematic"
    QTabWidget* pcLabels;   // "Style", "Values"
    QPushButton *btnOK, *btnCancel, *btnDefault;
    // Differs from Qt's Rejected (0) and Accepted (1), so the three outcomes stay distinguishable.
    static constexpr int kDefaultResult = 5;

    void OkClicked();

private:
    TQVX_LayerStyleDlgForm(TXNV_LayerProps& style, QWidget* parent);
    // The arguments follow the slot order of Pages, from common at 0 to values at 4.
    void SetPages(TQVX_LayerStyleForm* common, TQVX_LayerStyleForm* stat, TQVX_LayerStyleForm* kin, TQVX_LayerStyleForm* labels,
                  TQVX_LayerStyleForm* values);
    // A reference, not a copy: the caller's style must outlive the dialog.
    TXNV_LayerProps& style_;
};

}  // namespace qvx
