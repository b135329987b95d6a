// The parameters window: the sheet as columns, or as tabs when TabVid is set.
#include "CoordSysUiTestSupport.h"

#include "TransformParamsForm.h"

#include "coordsys/YQVCoordSys.h"
#include "core/RegistryValues.h"

#include <QLineEdit>
#include <QTabWidget>

namespace qvx {
namespace {

class ParamsWindow : public test::UiFixture {
protected:
    // Gives the tests a definition to display, made from a base system id and a zone id with the
    // other parts empty.
    std::string Utm() {
        TQVX_YQVCoordSys utm;
        utm.AssignById("CSP_WGS_84", "ZNA_UTM_ZONE_32N", "", "", "");
        return utm.GetDefinition();
    }
};

TEST_F(ParamsWindow, ColumnsOrTabsByTheStoredSetting) {
    for (const int tabVid : {0, 1}) {
        // Written before the window is constructed, and a new window is made on each pass, so each
        // one starts under its own setting.
        RegWriteInt("TfrmCoordSystemParams", "TabVid", tabVid);
        TfrmCoordSystemParams w;
        w.ShowDefinition(Utm(), "UTM 32N");
        EXPECT_EQ(w.TabView(), tabVid == 1);
        // The window is not shown yet, so the test asks whether the tabs would be visible if it
        // were.
        EXPECT_EQ(w.pcParametrs->isVisibleTo(&w), tabVid == 1);
        EXPECT_EQ(w.windowTitle().toStdString(), "Info --- UTM 32N");
        EXPECT_EQ(w.edFullNameTarget->text().toStdString(), "WGS 84 / UTM zone 32N");
        if (tabVid == 1)
            EXPECT_GE(w.pcParametrs->count(), 1);
        else
            test::Shot(w, "coordsys-parameters.png");
    }
    // The switch flips the stored setting.
    RegWriteInt("TfrmCoordSystemParams", "TabVid", 0);
    TfrmCoordSystemParams w;
    w.ShowDefinition(Utm(), {});
    w.SwitchView();
    EXPECT_TRUE(w.pcParametrs->isVisibleTo(&w));
    EXPECT_EQ(RegReadInt("TfrmCoordSystemParams", "TabVid"), 1);
    // Puts the stored value back to columns, because SwitchView has left it at 1.
    RegWriteInt("TfrmCoordSystemParams", "TabVid", 0);
}

}  // namespace
}  // namespace qvx
