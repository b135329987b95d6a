// "YQV Background": whether a chosen tile database is appended to or
// replaced, and whether tiles are made from the first zoom level on.
// Results: Yes ("Append"), Accepted ("Replace" or "OK"), Rejected.
#pragma once

#include "MLangForm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

namespace qvx {

class TQVX_YQVMassageDlgForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // The dialog result of "Append".
    static constexpr int kAppend = 6;

    explicit TQVX_YQVMassageDlgForm(QWidget* owner = nullptr);
    void SetMode(bool fileExists, bool createSinceFirstLevel);
    // Places the buttons around the middle of the panel.
    void ButtonPanelResize();

    QCheckBox* cbHighLevel;
    QWidget* ButtonPanel;
    QPushButton* bImport;
    QPushButton* bExoprt;
    QPushButton* bCancel;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The save dialog and this dialog of the layer tree's command: the chosen
// file, append and the check box; false after Cancel.
struct TYQVBackgroundChoice {
    std::string FileName;
    bool Append = false;
    bool FromFirstLevel = false;
};
bool ChooseYQVBackground(QWidget* owner, TYQVBackgroundChoice& choice);

}  // namespace qvx
