// The style dialog's tabs by the kinds and the mode, and OK over no pages.
#include "YQVStyleDlgForm.h"

#include "LayerStyleForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>

namespace qvx {
namespace {

// QApplication keeps references to argc and argv for its whole life, so both are static. Only one
// instance may exist in a process, hence the check before creating it.
void App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

using Tabs = std::vector<std::string>;

TEST(YQVStyleDlg, TabsFollowTheKindsAndTheMode) {
    App();
    struct Case {
        std::vector<uint8_t> kinds;
        int mode;
        Tabs objects, layer, labels;
    };
    // Kinds 0, 0 and 7 give a single Point tab: the repeat is merged and 7 adds none. Labels needs
    // kind 0 and is absent in mode 2.
    const Case cases[] = {
        {{1, 2}, 0, {"Polyline", "Polygon"}, {"Objects"}, {}},
        {{0}, 2, {"Point"}, {"Objects"}, {}},
        {{0}, 0, {"Point"}, {"Objects", "Labels"}, {"Style", "Values Point"}},
        {{0, 0, 7}, 1, {"Point"}, {"Objects", "Labels"}, {"Style", "Values Point"}},
        {{}, 0, {}, {"Objects"}, {}},
    };
    for (const Case& c : cases) {
        TXNV_LayerProps style;
        TQVX_YQVStyleDlgForm dialog(style, c.mode, c.kinds);
        EXPECT_EQ(TQVX_YQVStyleDlgForm::ShownTabs(dialog.pcStyle), c.objects) << c.mode;
        EXPECT_EQ(TQVX_YQVStyleDlgForm::ShownTabs(dialog.pcLayer), c.layer) << c.mode;
        EXPECT_EQ(TQVX_YQVStyleDlgForm::ShownTabs(dialog.pcLabels), c.labels) << c.mode;
        // The dialog is never shown, so isVisible would be false in every case; isHidden reports
        // the check box's own flag.
        EXPECT_EQ(!dialog.cbUseLayersStyle->isHidden(), c.mode == 1);
    }
    TXNV_LayerProps style;
    // Without kinds there is no style page to read back, and OK must still accept.
    TQVX_YQVStyleDlgForm empty(style, 0, {});
    empty.OKBtnClick();
    EXPECT_EQ(empty.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace qvx
