// "Add layer" with a LandXML design and a KML ground overlay: the LandXML
// file opens in the system chosen in the coordinate-system dialog and the
// overlay as a raster layer; both stand in the layer tree's added layers.
#include "MainFormTestSupport.h"
#include "LayerTree.h"
#include "LandHeightProfileForm.h"
#include "MapFreeForm.h"
#include "MapPanel.h"
#include "ProjectLists.h"
#include "YQVCoordSysTabsForm.h"
#include "RasterRegistrationForm.h"
#include "gisformats/TabFileManager.h"

#include "coordsys/CoordSysInstall.h"
#include "maps/DynamicLayers.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"

#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <fstream>

namespace qvx::test {
namespace {

class MapFilesWindow : public ProgramFixture {};

// A field alignment standing on the map as a layer of its own.
class AlignmentLayer : public TQVX_MapLayer {
public:
    std::string Name() const override { return "Axis"; }
    TXNV_LayerProps* Style() const override { return &style_; }
    EMapLayerRole Role() const override { return EMapLayerRole::Other; }
    TQMV_ID* HeldObject() const override { return &alignment_; }

private:
    mutable TXNV_LayerProps style_{"Axis"};
    mutable TQMV_YQVAlignment alignment_{nullptr, nullptr, nullptr};
};

TEST_F(MapFilesWindow, LandXmlAndKmlOverlayOpenAsAddedLayers) {
    Form({NewProject("Files")});
    Events();
    ASSERT_TRUE(UseProjectWgs84());
    ASSERT_FALSE(form->Lists().Manager().FieldCoordSystems.empty());
    // The overlay's picture lies beside its KML.
    const fs::path folder = root / "overlay";
    fs::create_directories(folder);
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/raster/picture.png", folder / "picture.png");
    std::ofstream(folder / "overlay.kml")
        << "<kml><Document><GroundOverlay><name>Scan</name><Icon><href>picture.png</href></Icon>"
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

    // The tree's LandXML menu offers the height profile on an alignment's
    // node only: not on the file's layer, not on a group.
    map.GetLayerList().AddLayer(std::make_unique<AlignmentLayer>(), -1, true);
    form->LayerTree->RefreshTree();
    TQVX_MapLayer* axis = map.GetLayerList().At(static_cast<size_t>(map.GetLayerList().IndexOfLayer("Axis")));
    QAction* treeProfile = form->LayerTree->pmLandXMLLayer->findChild<QAction*>("miShowHeightProfile");
    ASSERT_TRUE(treeProfile);
    struct {
        const char* node;
        TQVX_MapLayer* layer;
        bool shown;
    } const nodes[] = {{"road", road, false}, {"Axis", axis, true}, {"added layers", nullptr, false}, {"Axis again", axis, true}};
    for (const auto& n : nodes) {
        if (n.layer)
            form->LayerTree->SelectLayerNode(n.layer);
        else
            form->LayerTree->ATreeView->setCurrentItem(form->LayerTree->GroupNode(TQVX_LayerTreeForm::kAddedGroup));
        form->LayerTree->UpdateMenu();
        EXPECT_EQ(treeProfile->isVisible(), n.shown) << n.node;
    }
    map.GetLayerList().Detach(static_cast<size_t>(map.GetLayerList().IndexOf(axis)));
    form->LayerTree->RefreshTree();

    // With nothing of it selected the alignment has no entry in the map's
    // multi-object menu; once a part is selected the entry carries the
    // LandXML menu's commands and the part.
    QMenu menu;
    map.BuildMultiObjectMenu(menu);
    auto entry = [&]() -> QMenu* {
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == "Main") return a->menu();
        return nullptr;
    };
    EXPECT_FALSE(entry());
    road->Layer()->Children[0]->Selected = true;
    map.BuildMultiObjectMenu(menu);
    QMenu* main = entry();
    ASSERT_TRUE(main);
    QStringList captions;
    for (QAction* a : main->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions.size(), 3) << captions.join("|").toStdString();
    EXPECT_EQ(captions.value(0), "Properties");
    EXPECT_EQ(captions.value(1), "ShowHeightProfile");

    // "ShowHeightProfile" opens a profile window over the file's PVI and parabolic curve.
    QAction* profile = nullptr;
    for (QAction* a : main->actions())
        if (a->objectName() == "miShowHeightProfile") profile = a;
    ASSERT_TRUE(profile);
    profile->trigger();
    Events();
    auto* window = form->findChild<TQVX_LandHeightProFileForm*>();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "HeightProfile");
    ASSERT_FALSE(window->Line().empty());
    EXPECT_DOUBLE_EQ(window->Line().front().first, 0);
    EXPECT_DOUBLE_EQ(window->Line().front().second, 150);

    // "Properties" shows the alignment's page with its name.
    std::string shownName;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        if (auto* name = dialog->findChild<QLineEdit*>("edAlignmentName")) shownName = name->text().toStdString();
        dialog->reject();
    });
    main->actions().front()->trigger();
    Events();
    EXPECT_EQ(shownName, "Main");
    EXPECT_EQ(road->Layer()->Children.Count(), 2u);  // the elements stay the layer's
}

// "Raster correction" binds the registration page to the raster; "GeoTIFF"
// writes its picture beside it as ".TIF", but never over a picture that is
// that file already.
TEST_F(MapFilesWindow, RasterCorrectionAndGeoTiffOfARasterLayer) {
    Form({NewProject("Rasters")});
    Events();
    // The picture's UTM georeference is read through the coordinate library.
    InstallCoordSysServices(*data);
    ASSERT_TRUE(LoadCoordLibrary());
    for (const char* name : {"scan.tif", "ortho.TIF"})
        fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/raster/utm37.tif", root / name);
    std::vector<std::string> files{(root / "scan.tif").string(), (root / "ortho.TIF").string()};
    form->SelectOpenFileNames = [&](const std::string&, const std::string&) { return files; };
    form->Action("miAddLayer")->trigger();
    Events();
    TQVX_LayerTreeForm& tree = *form->LayerTree;
    auto run = [&](const std::string& node, const char* item) {
        const auto found = tree.ATreeView->findItems(QString::fromStdString(node), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << node;
        tree.ATreeView->setCurrentItem(found.front());
        tree.UpdateMenu();
        QAction* a = tree.pmTree->findChild<QAction*>(item);
        ASSERT_TRUE(a && a->isVisible()) << item;
        a->trigger();
        Events();
    };
    TQVX_MapLayer *scan = nullptr, *ortho = nullptr;
    for (TQVX_MapLayer* l : form->MapWindow()->Map().GetLayerList().Items()) {
        auto* raster = dynamic_cast<TQVX_TabFileManager*>(l);
        if (raster && raster->GetImageFileName() == files[0]) scan = l;
        if (raster && raster->GetImageFileName() == files[1]) ortho = l;
    }
    std::string seen;
    for (TQVX_MapLayer* l : form->MapWindow()->Map().GetLayerList().Items()) seen += l->Name() + "; ";
    for (const std::string& t : dialogs->texts) seen += "[" + t + "]";
    ASSERT_TRUE(scan && ortho) << seen;
    run(scan->Name(), "miRasterCorrection");
    auto* page = qobject_cast<TQVX_RasterZavaMapFreeForm*>(form->pcForms->currentWidget());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->RasterLayer(), dynamic_cast<TQVX_TabFileManager*>(scan));
    run(scan->Name(), "miGeoTIFF");
    std::error_code ec;
    EXPECT_GT(fs::file_size(root / "scan.TIF", ec), 0u);
    const auto before = fs::last_write_time(root / "ortho.TIF");
    dialogs->texts.clear();
    run(ortho->Name(), "miGeoTIFF");
    ASSERT_FALSE(dialogs->texts.empty());
    EXPECT_EQ(dialogs->texts.back(), "The picture is already the file " + (root / "ortho.TIF").string());
    EXPECT_EQ(fs::last_write_time(root / "ortho.TIF"), before);
}

// Network edges in state 3 take the program's "Blunder" style (stored by
// name, red until one is stored), edges in state 0 the "Excluded" style when
// drawn; "Blunder style" edits the style the map draws and stores it only
// when the dialog is accepted.
TEST_F(MapFilesWindow, BlunderEdgesDrawWithTheProgramsBlunderStyle) {
    TXNV_LayerProps stored("Blunder");
    stored.LineColor = 0x00FF00;
    stored.LineWidth = 3;
    stored.SaveByName(*data->ParamDatabase);
    Form({NewProject("Edges")});
    Events();
    TQVX_ObjectList& edges = *form->Lists().List(4);
    auto edge = [&](uint8_t state) {
        auto e = std::make_unique<TQVX_Edge>(nullptr);
        e->State = state;
        return e;
    };
    const auto blunder = edge(3), excluded = edge(0), good = edge(4);
    EXPECT_EQ(&edges.StyleFor(*blunder, false), &form->Lists().BlunderStyle());
    EXPECT_EQ(edges.StyleFor(*blunder, true).LineColor, 0x00FF00u);
    EXPECT_EQ(edges.StyleFor(*blunder, true).LineWidth, 3);
    EXPECT_EQ(&edges.StyleFor(*excluded, true), &form->Lists().ExcludedStyle());
    EXPECT_EQ(&edges.StyleFor(*excluded, false), edges.Style.get());
    EXPECT_EQ(&edges.StyleFor(*good, true), edges.Style.get());

    auto answer = [&](bool accept) {
        QTimer::singleShot(300, [accept] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (accept)
                    dialog->accept();
                else
                    dialog->reject();
            }
        });
    };
    form->Lists().BlunderStyle().LineWidth = 5;  // as the dialog would leave it on OK
    answer(false);
    form->LayerTree->EditBlunderStyle();
    Events();
    TXNV_LayerProps reread("Blunder");
    ASSERT_TRUE(reread.LoadByName(*data->ParamDatabase));
    EXPECT_EQ(reread.LineWidth, 3);
    answer(true);
    form->LayerTree->EditBlunderStyle();
    Events();
    ASSERT_TRUE(reread.LoadByName(*data->ParamDatabase));
    EXPECT_EQ(reread.LineWidth, 5);
    EXPECT_EQ(form->Lists().BlunderStyle().LineWidth, 5);
    EXPECT_EQ(&edges.StyleFor(*blunder, true), &form->Lists().BlunderStyle());
}

// Without a stored row a blunder stands apart from the edge layer in red.
TEST_F(MapFilesWindow, BlunderStyleWithoutAStoredRowIsRed) {
    Form({NewProject("Edges")});
    Events();
    EXPECT_EQ(form->Lists().BlunderStyle().LineColor, 0x0000FFu);
    EXPECT_EQ(form->Lists().BlunderStyle().LayerName, "Blunder");
    EXPECT_EQ(form->Lists().ExcludedStyle().LayerName, "Excluded");
}

}  // namespace
}  // namespace qvx::test
