// The parameters window: one definition as a readable sheet (source and
// target names, epoch, and the selected transformation's elements as columns
// of read-only parameters, nested as the definition nests them), or as one
// tab per top-level element when the tab view is set.
#pragma once

#include "MLangForm.h"
#include "coordsys/TransformParams.h"

#include <string>

class QLineEdit;
class QLabel;
class QScrollArea;
class QTabWidget;
class QWidget;

namespace qvx {

class TfrmCoordSystemParams : public TQVX_WinMenu_Form {
    Q_OBJECT
public:
    explicit TfrmCoordSystemParams(QWidget* owner = nullptr);

    void ShowDefinition(const std::string& definition, const std::string& name);
    bool TabView() const { return tabView_ == 1; }
    // Shift+Alt+Ctrl right click on the names: the tab view, and the setting flipped.
    void SwitchView();
    const TParamSheet& Sheet() const { return sheet_; }

    QLineEdit* edFullNameSource;
    QLineEdit* edFullNameTarget;
    QWidget* pEpoch;
    QLineEdit* edEpoch;
    QWidget* pNameTop;
    QScrollArea* sbParametrs;
    QWidget* pParametrs;
    QTabWidget* pcParametrs;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* MakeColumn(const TParamSheetColumn& column, QWidget* parent, bool withTitle);
    void ShowTabs();

    int counter_ = 0;
    int tabView_ = 0;
    std::string name_;
    TParamSheet sheet_;
};

// Opens a parameters window for the definition (not modal; it frees itself on close).
TfrmCoordSystemParams* ShowTransformParams(const std::string& definition, const std::string& name, QWidget* owner = nullptr);

}  // namespace qvx
