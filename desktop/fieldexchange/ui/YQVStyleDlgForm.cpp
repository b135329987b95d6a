/*
 * Builds a tabbed dialog from the style pages that fit the kinds present and edits one
 * TXNV_LayerProps through them. The constructor fills the slots of Pages from the kinds and then
 * puts the filled slots into the Objects or the Labels tab. OK lets the pages write into the
 * caller's style; Cancel closes without that step. TYQVLayerStyleDialog::Execute wraps this for
 * callers: it turns object types into kinds, runs the dialog modally and hands back the check box.
 */
#include "YQVStyleDlgForm.h"

#include "LayerStyleForms.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvx {

// The style is kept by reference and written on OK, so it must outlive the dialog.
TQVX_YQVStyleDlgForm::TQVX_YQVStyleDlgForm(TXNV_LayerProps& style, int mode, const std::vector<uint8_t>& kinds, QWidget* parent)
    : QDialog(parent), style_(style) {
    setObjectName("QVX_YQVStyleDlgForm");
    setWindowTitle("Layer style");
    resize(555, 483);
    auto* v = new QVBoxLayout(this);
    pcLayer = new QTabWidget(this);
    pcLayer->setObjectName("pcLayer");
    pcStyle = new QTabWidget;
    pcStyle->setObjectName("pcStyle");
    pcLabels = new QTabWidget;
    pcLabels->setObjectName("pcLabels");
    pcLayer->addTab(pcStyle, "Objects");
    pcLayer->addTab(pcLabels, "Labels");
    v->addWidget(pcLayer);
    auto* buttons = new QHBoxLayout;
    cbUseLayersStyle = new QCheckBox("Use Layer Style");
    cbUseLayersStyle->setObjectName("cbUseLayersStyle");
    cbUseLayersStyle->setVisible(mode == 1);
    OKBtn = new QPushButton("OK");
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel");
    CancelBtn->setObjectName("CancelBtn");
    buttons->addWidget(cbUseLayersStyle);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    v->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &TQVX_YQVStyleDlgForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // A kind listed twice makes its pages again; the later ones are used.
    auto replace = [this](size_t slot, TQVX_LayerStyleForm* page) {
        // A slot owns one page at a time, and deleting an empty slot does nothing. Pages enter the
        // tabs only after all kinds are read, so no tab can point to a page deleted here.
        delete Pages[slot];
        Pages[slot] = page;
    };
    bool labels = false;
    for (uint8_t kind : kinds) {
        switch (kind) {
            case 0:
                replace(0, new TQVX_PointStyleForm(&style, false));
                // A point brings its own page and, except in mode 2, the label pages as well.
                // Kinds {0, 1} in mode 0 fill slots 0, 3, 4 and 1.
                if (mode != 2) {
                    replace(3, new TQVX_LabelStyleForm(&style));
                    replace(4, new TQVX_LabelValuesForm(&style, mode));
                    labels = true;
                }
                break;
            case 1:
                replace(1, new TQVX_LineStyleForm(&style));
                break;
            case 2:
                replace(2, new TQVX_PolygonStyleForm(&style));
                break;
            default:
                break;
        }
    }
    const char* objectTabs[3] = {"Point", "Polyline", "Polygon"};
    const char* labelTabs[4] = {"Style", "Values Point", "Values Polyline", "Values Polygon"};
    for (size_t i = 0; i < Pages.size(); ++i) {
        TQVX_LayerStyleForm* page = Pages[i];
        if (!page) continue;
        // The dialog has its own OK and Cancel, so a page's button panel is hidden and its window
        // flags are reset to make it a plain child of the tab.
        if (page->ButtonPanel) page->ButtonPanel->hide();
        page->setWindowFlags(Qt::Widget);
        // Slots 0 to 2 are object pages and the rest label pages: slot 4 takes labelTabs[1],
        // "Values Point".
        if (i < 3)
            pcStyle->addTab(page, objectTabs[i]);
        else
            pcLabels->addTab(page, labelTabs[i - 3]);
    }
    pcLayer->setTabVisible(1, labels);
    pcLayer->setCurrentIndex(0);
}

TQVX_YQVStyleDlgForm::~TQVX_YQVStyleDlgForm() = default;

// The pages run in slot order, each taking in its controls before it copies to the style.
void TQVX_YQVStyleDlgForm::OKBtnClick() {
    for (TQVX_LayerStyleForm* p : Pages)
        if (p) {
            p->ApplyControls();
            p->CopyTo(style_);
        }
    accept();
}

std::vector<std::string> TQVX_YQVStyleDlgForm::ShownTabs(QTabWidget* tabs) {
    std::vector<std::string> out;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) out.push_back(tabs->tabText(i).toStdString());
    return out;
}

bool TYQVLayerStyleDialog::Execute(const std::string& caption, int mode, TXNV_LayerProps& working, const AEEqualType& parts,
                                   bool& useLayerStyle) {
    std::vector<uint8_t> kinds;
    for (EEqualType p : parts) {
        if (p == EEqualType::eetImage)
            kinds.push_back(0);
        else if (p == EEqualType::eetPolyline)
            kinds.push_back(1);
        else if (p == EEqualType::eetPolygon)
            kinds.push_back(2);
    }
    TQVX_YQVStyleDlgForm dialog(working, mode, kinds, QApplication::activeWindow());
    if (!caption.empty()) dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.cbUseLayersStyle->setChecked(useLayerStyle);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The caller's flag changes only after OK in mode 1, the one mode that shows the check box.
    if (mode == 1) useLayerStyle = dialog.cbUseLayersStyle->isChecked();
    return true;
}

}  // namespace qvx
