// "Add layer" with a LandXML design and a KML ground overlay: the LandXML
// file opens in the system chosen in the coordinate-system dialog and the
// overlay as a raster layer; both stand in the layer tree's added layers.
#include "MainFormTestSupport.h"
#include "LayerTree.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "ProjectLists.h"
#include "YQVCoordSysTabsForm.h"

#include "coordsys/CoordSysInstall.h"
#include "coordsys/YQVCoordSys.h"
#include "maps/DynamicLayers.h"
#include "processing/ProcessManager.h"

#include <QDialog>
#include <QTimer>

#include <fstream>

namespace qvx::test {
namespace {

class MapFilesWindow : public ProgramFixture {};

TEST_F(MapFilesWindow, LandXmlAndKmlOverlayOpenAsAddedLayers) {
    Form({NewProject("Files")});
    Events();
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    TQVX_YQVCoordSys wgs;
    wgs.LoadProjectRow();
    form->Lists().Manager().LoadCoordSystems();
    ASSERT_FALSE(form->Lists().Manager().FieldCoordSystems.empty());
    // The overlay's picture lies beside its KML.
    const fs::path folder = root / "overlay";
    fs::create_directories(folder);
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/raster/picture.png", folder / "picture.png");
    std::ofstream(folder / "overlay.kml") << "<kml><Document><GroundOverlay><name>Scan</name><Icon><href>picture.png</href></Icon>"
                                             "<LatLonBox><north>55.76</north><south>55.74</south><east>37.62</east>"
                                             "<west>37.60</west></LatLonBox></GroundOverlay></Document></kml>";
    const std::vector<std::string> files{std::string(MZ_TESTDATA_DIR) + "/gisimport/road.xml", (folder / "overlay.kml").string()};
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) { return files; };
    std::string title;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        title = dialog->windowTitle().toStdString();
        if (auto* tabs = dialog->findChild<TQVX_YQVCoordSysTabsForm*>()) {
            tabs->SetActivePage(1);
            tabs->SelectCoordSys(form->Lists().Manager().FieldCoordSystems.front().get());
        }
        dialog->accept();
    });
    form->Action("miAddLayer")->trigger();
    Events(300);
    EXPECT_EQ(title, "Select a coordinate system");
    EXPECT_TRUE(dialogs->texts.empty()) << dialogs->texts.front();
    TQVX_MapFreeForm& map = form->MapWindow()->Map();
    TQVX_DynamicMapLayer* road = nullptr;
    TQVX_MapLayer* scan = nullptr;
    for (TQVX_MapLayer* l : map.GetLayerList().Items()) {
        if (l->Name() == "road") road = dynamic_cast<TQVX_DynamicMapLayer*>(l);
        if (l->IsRaster()) scan = l;
    }
    ASSERT_TRUE(road);
    ASSERT_TRUE(scan);
    EXPECT_EQ(road->Layer()->Children.Count(), 2u);  // the line and the curve
    const TExtent3D e = road->GetExtent();
    ASSERT_TRUE(e.Valid);
    EXPECT_NEAR((e.MinY + e.MaxY) / 2, 55.75, 0.01);
    EXPECT_NEAR((e.MinX + e.MaxX) / 2, 37.61, 0.01);
    QTreeWidgetItem* added = form->LayerTree->GroupNode(TQVX_LayerTreeForm::kAddedGroup);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->childCount(), 2);
    EXPECT_EQ(form->LayerTree->NodeOfLayer(road)->parent(), added);
}

}  // namespace
}  // namespace qvx::test
