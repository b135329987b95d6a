// The property window, the snap tree and the points comparison page over an
// imported device folder.
#include "PointsTableForm.h"
#include "YQVProperty.h"
#include "YQVTreeForm.h"

#include "AntennaForms.h"
#include "FieldJobWindows.h"
#include "CustomVantorDBGrid.h"
#include "FieldExchangeTestSupport.h"
#include "FieldExchangeRows.h"
#include "YQVCoordinatesForm.h"
#include "coordsys/YQVCoordSys.h"
#include "maps/Geometry.h"

#include "core/ProgramRecordset.h"
#include "fieldexchange/FieldSnap.h"
#include "maps/DinLayers.h"
#include "maps/Fans.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/Feature.h"
#include "project/ObjectList.h"
#include "project/ProjectProperties.h"
#include "shell/RecordsetGridModel.h"
#include "core/RegistryValues.h"
#include "core/ResStrings.h"
#include "core/ProgramMessages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <unistd.h>

namespace qvx {
namespace {

namespace fs = std::filesystem;

// Adds the field model over the imported job. The tests open each window on objects of this model
// or of the project, then check both the window and the rows it wrote to the database.
class FieldWindows : public test::FieldJobWindows {
protected:
    void SetUp() override {
        test::FieldJobWindows::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this return the
        // model would be loaded over a project whose import failed.
        if (HasFatalFailure()) return;
        model_ = std::make_unique<TQMV_YQV>(project_.get());
        model_->Load();
    }
    void TearDown() override {
        // The model was built on the raw project pointer, so it goes before the base class takes
        // the project down.
        model_.reset();
        test::FieldJobWindows::TearDown();
    }
    // A point of a map object with an error row.
    int32_t PointWithError() {
        dao::Variant v;
        project_->QueryValue(
            "SELECT Min(AldoraComp.PointID) FROM (AldoraComp INNER JOIN AldoraCoord ON AldoraComp.PointID = "
            "AldoraCoord.PointID) INNER JOIN AldoraError ON AldoraCoord.CoordID = AldoraError.CoordID",
            {}, 0, v);
        // Min over no rows gives one Null value. It becomes 0, which the tests take as no point
        // found.
        return v.IsNull() ? 0 : v.AsInt32();
    }
    // That point, with a site 3 m (ECEF X) beside it sharing its GUID; 0 when there is none.
    int32_t PointBesideSite() {
        const int32_t id = PointWithError();
        const std::optional<RFieldPointSnap> row = ReadFieldPointSnap(*project_, id);
        if (!row) return 0;
        // Only X differs, and the site's X is the smaller one, so point minus site is 3 in X, 0 in
        // Y and Z, and 3 in length.
        fieldrows::AddSiteSharingPointGuid(*project_, "S1", row->Point[0] - 3.0, row->Point[1], row->Point[2], id);
        return id;
    }
    // Reads a single number, counts and IDs included, as a double. Null becomes NaN, which equals
    // nothing, so an EXPECT_EQ on a missing value fails even when both sides are missing.
    double Value(const std::string& sql) {
        dao::Variant v;
        project_->QueryValue(sql, {}, 0, v);
        return v.IsNull() ? NAN : v.AsDouble();
    }
    // The links carry plain pointers to objects the fixture owns, so a window made from them must
    // be gone before TearDown. The tests keep their windows as locals for that.
    RYQVPropLinks Links() {
        RYQVPropLinks l;
        l.Project = project_.get();
        l.Param = param_.get();
        l.Model = model_.get();
        return l;
    }
    std::unique_ptr<TQMV_YQV> model_;
};

TEST_F(FieldWindows, PropertyWindowOfAPointShowsItsPagesAndStoresTextsAndTheAntennaHeight) {
    const int32_t id = PointWithError();
    ASSERT_NE(id, 0);
    TQMV_ID* point = model_->FindPoint(id);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(YQVPageKind(point), 0);
    const std::string ids = std::to_string(id);
    // Ordered by CoordID so that the read after saving takes the same row of the point as this
    // one.
    const double z0 = Value("SELECT Z FROM AldoraCoord WHERE PointID = " + ids + " ORDER BY CoordID");
    const double h0 = Value(
        "SELECT AntH FROM AldoraError INNER JOIN AldoraCoord ON AldoraError.CoordID = AldoraCoord.CoordID "
        "WHERE AldoraCoord.PointID = " +
        ids);

    TYQVProp window(Links());
    window.SetObject(point);
    EXPECT_TRUE(window.PageVisible("tsGeneral"));
    EXPECT_TRUE(window.PageVisible("tsRover"));
    EXPECT_TRUE(window.PageVisible("tsRoverAntenna"));
    for (const char* hidden : {"tsReceiver", "tsMap", "tsLayer", "tsCurve", "tsLine", "tsMasterAntenna", "tsStart"})
        EXPECT_FALSE(window.PageVisible(hidden)) << hidden;
    EXPECT_TRUE(window.AntennaUnchanged());

    window.edPointName->setText("Renamed");
    // An apostrophe and double quotes would end a text literal if they were pasted into SQL
    // unescaped; the text must come back exactly as typed.
    window.edAttributes->setText("it's \"quoted\"");
    // The user types a new height: 0.1 m more.
    window.RoverFrame->edHeight->setText(QString::number(h0 + 0.1, 'f', 3));
    // Qt emits textEdited only for typing, not for setText, so the signal is raised by hand to
    // make the frame take the new text as a user's edit.
    window.RoverFrame->edHeight->textEdited(window.RoverFrame->edHeight->text());
    // Checked before OK: if the edit went unnoticed, the stored height and Z below would have
    // nothing to show.
    ASSERT_FALSE(window.AntennaUnchanged());
    window.OKBtnClick();

    auto rs = project_->OpenRecordset("SELECT PointName, Comment FROM AldoraPoint WHERE PointID = " + ids);
    EXPECT_EQ(rs->GetString("PointName"), "Renamed");
    EXPECT_EQ(rs->GetString("Comment"), "it's \"quoted\"");
    rs.reset();
    // The height was typed with three decimals, so this close a match relies on the stored height
    // having no more than three: 1.5 would be typed as 1.600 and agree.
    EXPECT_NEAR(Value("SELECT AntH FROM AldoraError INNER JOIN AldoraCoord ON AldoraError.CoordID = AldoraCoord.CoordID "
                      "WHERE AldoraCoord.PointID = " +
                      ids),
                h0 + 0.1, 1e-9);
    // A higher antenna puts the ground point lower: Z changes (the point is not at the equator).
    EXPECT_GT(std::fabs(Value("SELECT Z FROM AldoraCoord WHERE PointID = " + ids + " ORDER BY CoordID") - z0), 0.01);
}

TEST_F(FieldWindows, ALayerOpensOnItsLayerPage) {
    // A layer of the model: the layer page with the scope's antenna, no point page.
    TQMV_YQVLayer* layer = nullptr;
    model_->ForEachEntry([&](TQMV_YQVEntry& e) {
        // typeid compares the exact class, so entries of classes derived from the layer are passed
        // over. The callback cannot end the walk, hence the test of layer to keep the first match.
        if (!layer && typeid(e) == typeid(TQMV_YQVLayer)) layer = static_cast<TQMV_YQVLayer*>(&e);
    });
    ASSERT_NE(layer, nullptr);
    TYQVProp window(Links());
    window.SetObject(layer);
    EXPECT_EQ(window.PageKind(), 3);
    EXPECT_TRUE(window.PageVisible("tsLayer"));
    EXPECT_FALSE(window.PageVisible("tsGeneral"));
    EXPECT_TRUE(window.PageVisible("tsRoverAntenna"));
}

TEST_F(FieldWindows, SnapTreeWritesManualCoordinatesOnceAndFreeRestoresTheMeasuredKind) {
    const int32_t id = PointWithError();
    TQMV_ID* point = model_->FindPoint(id);
    ASSERT_NE(point, nullptr);
    const std::string ids = std::to_string(id);
    // Each round opens a new tree, so the second one has to find the manual row in the database
    // instead of remembering it from the first.
    for (int round = 0; round < 2; ++round) {
        TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
        // FAIL returns only from the lambda, which is why the lambda must return void; the test
        // goes on and is reported as failed.
        tree.ShowWarning = [](const std::string& text) { FAIL() << text; };
        tree.CreateForObject(point, false);
        ASSERT_NE(tree.RootOf(TQVX_YQVTreeForm::kManualRoot), nullptr);
        // The fractions are eighths and quarters, which a double holds exactly, so typing adds no
        // rounding of its own.
        tree.SetManualPosition(2850000.125, 2200000.25, 5250000.375);
        tree.OKBtnClick();
        EXPECT_EQ(tree.result(), 1);
    }
    EXPECT_EQ(Value("SELECT ActiveC FROM AldoraPoint WHERE PointID = " + ids), 8);
    // The second snap edits the point's one manual row.
    EXPECT_EQ(Value("SELECT Count(*) FROM AldoraCoord WHERE CoordType = 8 AND PointID = " + ids), 1);
    // For a manual snap SiteID holds the CoordID of the manual coordinate row, not the ID of a
    // site.
    EXPECT_EQ(Value("SELECT SiteID FROM AldoraPoint WHERE PointID = " + ids),
              Value("SELECT CoordID FROM AldoraCoord WHERE CoordType = 8 AND PointID = " + ids));
    const std::optional<RFieldPointSnap> row = ReadFieldPointSnap(*project_, id);
    ASSERT_TRUE(row);
    // Reads the position back through the snap reader, so the active coordinates are checked and
    // not just the presence of a row.
    EXPECT_NEAR(row->Point[2], 5250000.375, 1e-6);
    EXPECT_EQ(row->Name, "Manual");

    // Freeing closes the window with result 3 instead of the 1 of OK, and ActiveC goes from 8 back
    // to 4.
    TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
    tree.CreateForObject(point, false);
    tree.btnFreeClick();
    EXPECT_EQ(tree.result(), 3);
    EXPECT_EQ(Value("SELECT ActiveC FROM AldoraPoint WHERE PointID = " + ids), 4);
}

TEST_F(FieldWindows, SnapTreeOfAnEmptySelectionWritesNothing) {
    TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
    std::string warned;
    // Here the warning is expected, so it is kept for the check instead of failing the test.
    tree.ShowWarning = [&](const std::string& text) { warned = text; };
    tree.CreateForObject(nullptr, true);
    // Counted before OK, so the comparison holds whatever number of rows the import left in the
    // table.
    const double before = Value("SELECT Count(*) FROM AldoraBaseCoord");
    tree.OKBtnClick();
    EXPECT_FALSE(warned.empty());
    // The row count is unchanged and the result is not 1, so the refused OK neither stored
    // anything nor closed the window as accepted.
    EXPECT_EQ(Value("SELECT Count(*) FROM AldoraBaseCoord"), before);
    EXPECT_NE(tree.result(), 1);
}

TEST_F(FieldWindows, SnapTreeSnapsFansAndRaysToSitesAndTypedCoordinates) {
    TQMV_DinLayers group(project_.get());
    TQMV_DrawLayers* layer = group.GetDrawLayer("Fans", false);
    TQMV_Fan* fan = AddFan(*layer, "F1");
    fan->SetPosition(4200000.0, 900000.0, 4700000.0);
    TQMV_Ray* ray = fan->AddRay("R1", 30);
    fieldrows::AddFanSite(*project_);
    // The site added just above is taken to have the highest ID.
    const int32_t site = static_cast<int32_t>(Value("SELECT Max(SiteID) FROM Site"));
    const std::string fanID = std::to_string(fan->ID), rayID = std::to_string(ray->ID);
    // Finds the tree item by the site ID in its target role, not by its caption. It gives null
    // when the root is missing or no child carries the ID.
    auto siteNode = [&](TQVX_YQVTreeForm& tree) -> QTreeWidgetItem* {
        QTreeWidgetItem* root = tree.RootOf(TQVX_YQVTreeForm::kSitesRoot);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->data(0, TQVX_YQVTreeForm::kTargetRole).toInt() == site) return root->child(i);
        return nullptr;
    };

    {  // A fan: every site is offered; the site's position becomes the fan's.
        TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
        tree.ShowWarning = [](const std::string& text) { FAIL() << text; };
        tree.CreateForObject(fan, false);
        // SnapKind starts with the stored ActiveC: 4 for this unsnapped fan, and 10 when the tree
        // is opened again after the site snap.
        EXPECT_EQ(tree.SnapKind, 4);
        QTreeWidgetItem* node = siteNode(tree);
        ASSERT_NE(node, nullptr);
        // The "Sites" root itself is no target of a fan: the window stays open.
        tree.ATreeView->setCurrentItem(tree.RootOf(TQVX_YQVTreeForm::kSitesRoot));
        tree.OKBtnClick();
        EXPECT_NE(tree.result(), 1);
        // The refused OK must leave the fan's row as it was. The same window is then used again
        // with a proper target, so a refusal must not spoil it.
        EXPECT_EQ(Value("SELECT ActiveC FROM Objects WHERE ObjectID = " + fanID), 4);
        tree.ATreeView->setCurrentItem(node);
        tree.OKBtnClick();
        EXPECT_EQ(tree.result(), 1);
    }
    EXPECT_EQ(Value("SELECT ActiveC FROM Objects WHERE ObjectID = " + fanID), 10);
    // With kind 10 SiteID is the ID of a site, while with kind 8 it points to a coordinate row.
    // The two columns have to be read together.
    EXPECT_EQ(Value("SELECT SiteID FROM Objects WHERE ObjectID = " + fanID), site);
    ASSERT_TRUE(fan->Coord);
    // The fan was placed at X 4200000, so 4200010.5 shows that the object in memory moved along
    // with its database row.
    EXPECT_NEAR(fan->Coord->X, 4200010.5, 1e-6);
    {  // Reopened, the tree shows the snap and preselects the site.
        TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
        tree.CreateForObject(fan, false);
        EXPECT_EQ(tree.SnapKind, 10);
        EXPECT_EQ(tree.ATreeView->currentItem(), siteNode(tree));
        EXPECT_EQ(tree.windowTitle().toStdString(), "FanSite");
    }

    // Typed coordinates twice: one Coords row of type 8, edited.
    for (double z : {4700001.0, 4700002.5}) ASSERT_TRUE(SnapObjectManual(*project_, fan, 4200001.0, 900001.0, z));
    EXPECT_EQ(Value("SELECT ActiveC FROM Objects WHERE ObjectID = " + fanID), 8);
    EXPECT_EQ(Value("SELECT Count(*) FROM Coords WHERE CoordType = 8 AND ObjectID = " + fanID), 1);
    EXPECT_NEAR(fan->Coord->Z, 4700002.5, 1e-6);
    const std::optional<RObjectSnap> fanRow = ReadFanSnap(*project_, fan->ID);
    ASSERT_TRUE(fanRow);
    EXPECT_EQ(fanRow->Name, "Manual");
    EXPECT_NEAR(fanRow->XYZ[0], 4200001.0, 1e-6);

    // A ray's typed end: a Coords row of the fan's own, the ray ending there and
    // the fan becoming the window's object.
    const double before = Value("SELECT Count(*) FROM Coords");
    {
        TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
        tree.ShowWarning = [](const std::string& text) { FAIL() << text; };
        tree.CreateForObject(ray, false);
        tree.SetManualPosition(4200100.0, 900200.0, 4700300.0);
        tree.OKBtnClick();
        EXPECT_EQ(tree.result(), 1);
        // The tree was opened on the ray, but after OK it is bound to the fan that holds the ray.
        EXPECT_EQ(tree.BoundObject(), fan);
    }
    // In DrawFan the FanID column is matched with the ray's ID here, not with the fan's.
    EXPECT_EQ(Value("SELECT ActiveC FROM DrawFan WHERE FanID = " + rayID), 8);
    const double coord = Value("SELECT SiteID FROM DrawFan WHERE FanID = " + rayID);
    // The new coordinate row belongs to the fan by ObjectID, and the ray reaches it through its
    // SiteID. The fan's typed position and the ray's end are therefore rows of the same owner.
    EXPECT_EQ(Value("SELECT ObjectID FROM Coords WHERE CoordID = " + std::to_string(static_cast<int32_t>(coord))), fan->ID);
    EXPECT_EQ(Value("SELECT Count(*) FROM Coords"), before + 1);
    ASSERT_TRUE(ray->HasTargetPosition);
    EXPECT_NEAR(ray->TargetPosition[1], 900200.0, 1e-6);
    const std::optional<RObjectSnap> rayRow = ReadRaySnap(*project_, ray->ID);
    ASSERT_TRUE(rayRow);
    EXPECT_EQ(rayRow->ActiveC, 8);
    EXPECT_NEAR(rayRow->XYZ[2], 4700300.0, 1e-6);
    // The fan keeps its own typed position.
    EXPECT_EQ(Value("SELECT ActiveC FROM Objects WHERE ObjectID = " + fanID), 8);
    EXPECT_NEAR(fan->Coord->Z, 4700002.5, 1e-6);

    // "Free..." of the ray drops its typed end with its row.
    {
        TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
        tree.CreateForObject(ray, false);
        tree.btnFreeClick();
        EXPECT_EQ(tree.result(), 3);
    }
    EXPECT_EQ(Value("SELECT ActiveC FROM DrawFan WHERE FanID = " + rayID), 4);
    // The count returns to the value before the ray's snap: the ray's row is gone and the fan's
    // typed row has stayed.
    EXPECT_EQ(Value("SELECT Count(*) FROM Coords"), before);
    EXPECT_FALSE(ray->HasTargetPosition);
}

TEST_F(FieldWindows, PointsPageListsPointsWithTheSiteOfTheirGuidAndTheirDifference) {
    const int32_t id = PointBesideSite();
    ASSERT_NE(id, 0);
    const std::string ids = std::to_string(id);
    RProjectTableLinks links;
    links.ParamDatabase = param_.get();
    TQVX_PointsTableForm page(*manager_, links, RYQVTableLinks{});
    page.LoadRows({});
    ASSERT_EQ(page.mdVector->RecordCount(), 1);
    auto text = [&](const char* f) { return page.mdVector->DisplayText(0, page.mdVector->FieldIndex(f)); };
    EXPECT_EQ(text("PointID"), ids);
    EXPECT_EQ(text("SiteName"), "S1");
    // Length is the root of 3² + 0² + 0², and dX is point minus site, hence positive. Comparing
    // four characters leaves the last decimal open to rounding in the coordinates.
    EXPECT_EQ(text("Length").substr(0, 4), "3.00");
    EXPECT_EQ(text("dX").substr(0, 4), "3.00");
    EXPECT_EQ(text("dY"), "0.000");

    // Selecting the row selects its site; a site selected on the map selects its row.
    manager_->LoadSites();
    ASSERT_EQ(manager_->Sites().Count(), 1);
    page.dbgVector->SelectedIDs.Add(id);
    // The ID was put into the list directly, without a click in the grid, so the handler that
    // passes the selection on to the sites is called by hand.
    page.SelectionChanged();
    EXPECT_TRUE(manager_->Sites().Items(0)->Selected);
    // Clears the grid's side only. The site is still selected, and the row has to be found again
    // from that.
    page.dbgVector->ClearSelectedIDs();
    page.FollowMapSelection();
    EXPECT_TRUE(page.dbgVector->SelectedIDs.Contains(id));
}

TEST_F(FieldWindows, PointsPageColumnMenuFormatsAndFormulasAndHidesTheHandleColumns) {
    const int32_t id = PointBesideSite();
    ASSERT_NE(id, 0);
    const std::string ids = std::to_string(id);
    // Loaded before the page reads its rows, because the PointerSite column holds the address of
    // the loaded site object.
    manager_->LoadSites();
    RProjectTableLinks links;
    links.ParamDatabase = param_.get();
    RYQVTableLinks yqv;
    // Gives the page the field model, from which the PointerPoint column gets the address of the
    // point object.
    yqv.FieldModel = [this] { return model_.get(); };
    TQVX_PointsTableForm page(*manager_, links, yqv);
    page.LoadRows({});
    ASSERT_EQ(page.mdVector->RecordCount(), 1);
    auto text = [&](const char* f) { return page.mdVector->DisplayText(0, page.mdVector->FieldIndex(f)); };

    // Sixteen fields, the last two the hidden handles of the row's site and point.
    const std::vector<TFieldLayoutEntry> layout = page.CurrentLayout();
    // An ASSERT because entries 14 and 15 are indexed next, which a shorter layout would not have.
    ASSERT_EQ(layout.size(), 16u);
    EXPECT_EQ(layout[14].Name, "PointerSite");
    EXPECT_EQ(layout[15].Name, "PointerPoint");
    EXPECT_FALSE(layout[14].Visible);
    EXPECT_FALSE(layout[15].Visible);
    EXPECT_EQ(text("PointerSite"), std::to_string(reinterpret_cast<uintptr_t>(manager_->Sites().Items(0))));
    EXPECT_EQ(text("PointerPoint"), std::to_string(reinterpret_cast<uintptr_t>(model_->FindPoint(id))));

    // Flattens the menu into texts. An entry of a submenu appears as the submenu's caption, a
    // slash and its own caption, so one list serves both levels.
    auto items = [](QMenu& menu) {
        std::vector<std::string> out;
        for (QAction* a : menu.actions()) {
            out.push_back(a->text().toStdString());
            if (QMenu* sub = a->menu())
                for (QAction* b : sub->actions()) out.push_back(a->text().toStdString() + "/" + b->text().toStdString());
        }
        return out;
    };
    auto has = [](const std::vector<std::string>& list, const std::string& what) {
        return std::find(list.begin(), list.end(), what) != list.end();
    };
    {  // A hidden column is offered; the handle columns never are; text columns have no formula.
        // Hidden first, since the menu offers hidden columns; triggering the entry has to bring
        // the column back.
        page.mdVector->FindField("SiteZ")->Visible = false;
        QMenu menu;
        page.BuildColumnMenu(menu, "PointName");
        const std::vector<std::string> list = items(menu);
        const std::string siteZ = page.mdVector->FindField("SiteZ")->DisplayLabel;
        EXPECT_TRUE(has(list, siteZ));
        EXPECT_FALSE(has(list, page.mdVector->FindField("PointerSite")->DisplayLabel));
        EXPECT_FALSE(has(list, "Formula"));
        for (QAction* a : menu.actions())
            if (a->text().toStdString() == siteZ) a->trigger();
        EXPECT_TRUE(page.mdVector->FindField("SiteZ")->Visible);
    }
    {  // A numeric column: the ten formats and the formula.
        QMenu menu;
        page.BuildColumnMenu(menu, "dX");
        const std::vector<std::string> list = items(menu);
        EXPECT_TRUE(has(list, "Formula"));
        // Counts submenu entries whose caption begins with 0, such as 0.0 or 0.000, since the
        // flattened text then contains "/0".
        EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const std::string& t) { return t.find("/0") != std::string::npos; }),
                  10);
    }
    page.SetDisplayFormat("dX", "0.0");
    EXPECT_EQ(text("dX"), "3.0");
    EXPECT_EQ(page.mdVector->FindField("dX")->DisplayFormat, "0.0");
    std::string caption, prompt;
    // Stands in for the input dialog: it records what the user would be asked, puts the answer
    // into value and returns true for OK.
    page.AskText = [&](const std::string& c, const std::string& p, std::string& value) {
        caption = c;
        prompt = p;
        value = "V*2+1";
        return true;
    };
    page.EditFormula("dX");
    EXPECT_EQ(caption, "Enter the formula");
    // Compares the first 14 characters, up to and including the V after the quote; the rest of the
    // example is left open.
    EXPECT_EQ(prompt.substr(0, 14), "Example : \r\n\"V");
    // V stands for the column's value, so 3 * 2 + 1 gives 7, shown in the 0.0 format set before. A
    // formula and a display format work together.
    EXPECT_EQ(text("dX"), "7.0");
    EXPECT_EQ(page.FormulaOf("dX"), "V*2+1");
    // Cancelled: the formula stays.
    page.AskText = [](const std::string&, const std::string&, std::string& value) {
        // The text is changed and then refused. If the page took it all the same, dX would show
        // 3.0 again.
        value = "V";
        return false;
    };
    page.EditFormula("dX");
    EXPECT_EQ(text("dX"), "7.0");
    // The formula belongs to dX alone, and Length still shows its plain value.
    EXPECT_EQ(text("Length").substr(0, 4), "3.00");
}

TEST_F(FieldWindows, PointsPageStoresItsLayoutWithFormatsAndFormulas) {
    const int32_t id = PointBesideSite();
    ASSERT_NE(id, 0);
    const std::string ids = std::to_string(id);
    RProjectTableLinks links;
    links.ParamDatabase = param_.get();
    // A key of this run's own: the registry file may outlive a test.
    static int run = 0;
    const std::string key = "QVX_PointsTableForm" + std::to_string(++run);
    // Below this key the layout is split by property, such as Width or Format, and each of those
    // holds one value per field name.
    const std::string grid = key + "\\TableWidth\\dbgVector\\";
    auto text = [](TQVX_PointsTableForm& page, const char* f) {
        return page.mdVector->DisplayText(0, page.mdVector->FieldIndex(f));
    };
    auto column = [](TQVX_PointsTableForm& page, const char* f) {
        return page.dbgVector->columnWidth(page.mdVector->ColumnOfField(page.mdVector->FieldIndex(f)));
    };
    {
        // Nothing stored: the default layout is made and stored.
        TQVX_PointsTableForm page(*manager_, links, RYQVTableLinks{});
        // The key comes from the object name, so renaming the page sends its layout to the key of
        // this run. That has to happen before RestoreLayout reads or stores anything.
        EXPECT_EQ(FormLayoutKey(page), "QVX_PointsTableForm");
        page.setObjectName(QString::fromStdString(key));
        page.RestoreLayout();
        EXPECT_EQ(RegReadInt(key, "Version"), 1);
        EXPECT_EQ(RegReadInt(key, "Width"), 970);
        EXPECT_EQ(RegReadInt(key, "Height"), 343);
        EXPECT_EQ(RegReadInt(grid + "Width", "SiteName"), 108);
        EXPECT_EQ(RegReadInt(grid + "Width", "SiteZ"), 85);
        EXPECT_EQ(RegReadStr(grid + "Units", "Length"), "AUSL");
        EXPECT_EQ(RegReadInt(grid + "Visible", "PointerSite"), 0);
        EXPECT_EQ(column(page, "dX"), 86);
        ASSERT_EQ(page.mdVector->RecordCount(), 1);
        EXPECT_EQ(text(page, "dX"), "3.000");
        // One format and one formula on different columns, so that each can be followed through
        // the registry separately.
        page.SetDisplayFormat("dX", "0.0");
        page.AskText = [](const std::string&, const std::string&, std::string& value) {
            value = "V*2";
            return true;
        };
        page.EditFormula("Length");
        EXPECT_EQ(text(page, "Length").substr(0, 3), "6.0");
    }
    // Stored as the window was freed, in the layout's format and formula values.
    EXPECT_EQ(RegReadStr(grid + "Format", "dX"), "0.0");
    EXPECT_EQ(RegReadStr(grid + "Formula", "Length"), "V*2");
    EXPECT_EQ(RegReadStr(grid + "Formula", "dX"), "");
    {
        // A new window under the same key. What it shows can come only from the stored layout, as
        // the first window is gone.
        TQVX_PointsTableForm page(*manager_, links, RYQVTableLinks{});
        page.setObjectName(QString::fromStdString(key));
        page.RestoreLayout();
        ASSERT_EQ(page.mdVector->RecordCount(), 1);
        EXPECT_EQ(page.DisplayFormatOf("dX"), "0.0");
        EXPECT_EQ(text(page, "dX"), "3.0");
        EXPECT_EQ(page.FormulaOf("Length"), "V*2");
        EXPECT_EQ(text(page, "Length").substr(0, 4), "6.00");
        // A column that was never changed comes back with the default format.
        EXPECT_EQ(page.DisplayFormatOf("dY"), "0.000");

        // The grid's menu: copying and the default layout, nothing else.
        QMenu menu;
        page.FillGridMenu(menu);
        QStringList captions;
        for (QAction* a : menu.actions()) captions << a->text();
        // The exact list also fixes the order, on which the actions taken by index 0 and 1 below
        // depend.
        EXPECT_EQ(captions, QStringList({"Copy selected", "Default table view properties"}));
        // Emptied so that text left by an earlier copy cannot satisfy the checks.
        QApplication::clipboard()->clear();
        page.dbgVector->SelectedIDs.Add(id);
        menu.actions().at(0)->trigger();
        const std::string copied = QApplication::clipboard()->text().toStdString();
        EXPECT_NE(copied.find("S1"), std::string::npos) << copied;
        EXPECT_NE(copied.find("3.0"), std::string::npos) << copied;
        // The default layout drops the formats and formulas and stores that.
        page.dbgVector->setColumnWidth(page.mdVector->ColumnOfField(page.mdVector->FieldIndex("SiteName")), 30);
        menu.actions().at(1)->trigger();
        EXPECT_EQ(text(page, "dX"), "3.000");
        EXPECT_EQ(page.FormulaOf("Length"), "");
        EXPECT_EQ(text(page, "Length").substr(0, 4), "3.00");
        EXPECT_EQ(column(page, "SiteName"), 108);
        // The reset is written to the registry at once, while the page is still open.
        EXPECT_EQ(RegReadStr(grid + "Format", "dX"), "0.000");
        EXPECT_EQ(RegReadStr(grid + "Formula", "Length"), "");
    }
    // A layout of this version whose bounds are gone does not load: the
    // default layout again.
    const std::string bare = key + "Bare";
    // Writes the version and one format but no width or height. The page has to drop this layout
    // as a whole: the format 0.00000 must not survive next to the default bounds.
    RegWriteInt(bare, "Version", 1);
    RegWriteStr(bare + "\\TableWidth\\dbgVector\\Format", "dX", "0.00000");
    {
        TQVX_PointsTableForm page(*manager_, links, RYQVTableLinks{});
        page.setObjectName(QString::fromStdString(bare));
        page.RestoreLayout();
        EXPECT_EQ(RegReadInt(bare, "Width"), 970);
        EXPECT_EQ(page.DisplayFormatOf("dX"), "0.000");
        EXPECT_EQ(text(page, "dX"), "3.000");
    }
}

TEST_F(FieldWindows, PointsPageAnswersTheProgramsNotices) {
    const int32_t id = PointBesideSite();
    ASSERT_NE(id, 0);
    const std::string ids = std::to_string(id);
    manager_->LoadSites();
    RProjectTableLinks links;
    links.ParamDatabase = param_.get();
    TQVX_PointsTableForm page(*manager_, links, RYQVTableLinks{});
    page.setObjectName("QVX_PointsTableFormNotices");
    page.RestoreLayout();
    ASSERT_EQ(page.mdVector->RecordCount(), 1);
    auto text = [&](const char* f) { return page.mdVector->DisplayText(0, page.mdVector->FieldIndex(f)); };
    // Returns a reference to the label itself, so the loop below can overwrite a caption as well
    // as read it.
    auto label = [&](const char* f) -> std::string& { return page.mdVector->FindField(f)->DisplayLabel; };
    // The length columns name the unit of length; the coordinate columns their axes.
    const std::string distance = label("Length");
    // rfind with position 0 matches only at the start of the text, so this checks that the caption
    // begins with the resource string and a comma.
    EXPECT_EQ(distance.rfind(GetStr(293) + ", ", 0), 0u) << distance;
    EXPECT_EQ(label("SiteX"), "Site X");
    EXPECT_EQ(label("PointZ"), "Point Z");

    // One line per notice: whether the rows are read again, the length captions rebuilt, and the
    // axis captions rebuilt.
    struct {
        uint32_t message;
        bool rowsReloaded, fieldCaptions, axisCaptions;
    } const notices[] = {
        {kMsgFieldObjectsRebuilt, true, false, true},
        {kMsgReloadFieldPoints, true, false, true},
        {kMsgDisplaySettingsChanged, false, true, true},
        {kMsgReadoutCoordSysChanged, true, false, true},
    };
    for (const auto& n : notices) {
        // The database, both captions and the selection are made out of date first. Whatever still
        // shows the old state after the notice was not refreshed by it.
        fieldrows::RenameSite(*project_, "S1", "Renamed");
        label("Length") = "stale";
        label("SiteX") = "stale";
        page.dbgVector->SelectedIDs.Add(id);
        // Called directly, without the message queue, so the effects are complete when the call
        // returns.
        page.WndProc(platform::WindowMessage{n.message, 1, 0});
        EXPECT_EQ(text("SiteName"), n.rowsReloaded ? "Renamed" : "S1") << n.message;
        EXPECT_EQ(label("Length"), n.fieldCaptions ? distance : "stale") << n.message;
        EXPECT_EQ(label("SiteX"), n.axisCaptions ? "Site X" : "stale") << n.message;
        // A reload leaves no row selected that the map has not selected.
        if (n.rowsReloaded) EXPECT_FALSE(page.dbgVector->SelectedIDs.Contains(id)) << n.message;
        // Puts the name back and reads the rows again, so the next notice starts from S1 even
        // after one that reloaded the rows under the other name.
        fieldrows::RenameSite(*project_, "Renamed", "S1");
        page.LoadRows({});
    }
}

// Curve and line elements given by plane coordinates of an oblique
// stereographic system, which the pages compute in.
class ElementPages : public FieldWindows {
protected:
    void SetUp() override {
        FieldWindows::SetUp();
        system_ = std::make_unique<TQVX_YQVCoordSys>();
        // The centre is given here in degrees, while FromBLH on the next line takes the same
        // latitude and longitude in radians.
        system_->AssignObliqueStereographic(52, 5);
        system_->FromBLH(52 * M_PI / 180, 5 * M_PI / 180, 0, origin_[0], origin_[1], origin_[2]);
    }
    // Adds a vertex p1 and p2 metres from the centre in the plane. It is stored as XYZ, so the
    // pages have to project it back before they measure, and small whole offsets give results that
    // can be worked out by hand.
    void Add(TQMV_PathBase& path, double p1, double p2) {
        double x, y, z;
        system_->ToXYZ(origin_[0] + p1, origin_[1] + p2, 0, x, y, z);
        path.AddVertex(x, y, z);
    }
    RYQVPropLinks PlaneLinks() {
        RYQVPropLinks l = Links();
        // The pages must compute in the system the vertices were made with, otherwise the plane
        // lengths would not come out as 1.000.
        l.MapSystem = system_.get();
        return l;
    }
    void TearDown() override {
        system_.reset();
        FieldWindows::TearDown();
    }
    // Made once the coordinate library is loaded.
    std::unique_ptr<TQVX_YQVCoordSys> system_;
    // Plane coordinates of the projection centre, filled in SetUp and added to each offset in Add.
    double origin_[3] = {};
};

TEST_F(ElementPages, CurvePageOfACounterClockwiseQuarterCircle) {
    TQMV_Curve curve(nullptr, project_.get());
    // The vertices go in as start, centre and end. With p1 drawn upwards and p2 to the right, the
    // way from (0, 1) to (1, 0) is a quarter turn counter-clockwise.
    Add(curve, 0, 1);
    Add(curve, 0, 0);
    Add(curve, 1, 0);
    curve.Clockwise = false;
    // Decimal degrees counted 0 to 360.
    params_->DecimalDegrees = true;
    params_->Long360 = true;
    TYQVProp window(PlaneLinks());
    window.SetObject(&curve);
    ASSERT_EQ(window.PageKind(), 7);
    for (const char* page : {"tsCurve", "tsStart", "tsCenter", "tsEnd"}) EXPECT_TRUE(window.PageVisible(page)) << page;
    for (const char* page : {"tsGeneral", "tsLine", "tsRoverAntenna", "tsRover"}) EXPECT_FALSE(window.PageVisible(page)) << page;
    // With radius 1 and a turn of 90 degrees the chord is √2 = 1.414, the arc π/2 = 1.571 and the
    // tangent tan 45° = 1.
    EXPECT_EQ(window.edRadius->text(), "1.000");
    EXPECT_EQ(window.edChord->text(), "1.414");
    EXPECT_EQ(window.edLength->text(), "1.571");
    EXPECT_EQ(window.edTangent->text(), "1.000");
    auto degrees = [](const QLineEdit* e) { return QString(e->text()).remove(QChar(0xB0)).trimmed().toDouble(); };
    EXPECT_NEAR(degrees(window.edDelta), 90, 1e-6) << window.edDelta->text().toStdString();
    EXPECT_NEAR(degrees(window.edDirectionStart), 90, 1e-6) << window.edDirectionStart->text().toStdString();
    EXPECT_NEAR(degrees(window.edDirectionEnd), 180, 1e-6) << window.edDirectionEnd->text().toStdString();
    EXPECT_TRUE(window.rbCCW->isChecked());
    // The radio buttons only display the curve.
    window.rbCW->click();
    EXPECT_TRUE(window.rbCCW->isChecked());
    EXPECT_EQ(window.ElementCoords.size(), 3u);
}

TEST_F(ElementPages, ArcBeyondAHalfCircleKeepsItsLengthAndAZeroRadiusHasNone) {
    // Three quarters of a circle clockwise from (0, 1) round to (1, 0).
    TQMV_Curve curve(nullptr, project_.get());
    Add(curve, 0, 1);
    Add(curve, 0, 0);
    Add(curve, 1, 0);
    curve.Clockwise = true;
    TYQVProp window(PlaneLinks());
    window.SetObject(&curve);
    // Clockwise the same three vertices span 270 degrees: 1.5 * π = 4.712. A length worked out
    // from the chord alone would give the short arc of 1.571.
    EXPECT_EQ(window.edLength->text(), "4.712");
    TQMV_Curve point(nullptr, project_.get());
    Add(point, 0, 0);
    // The centre lies on the start point, so the radius is 0 and the page has to show a word in
    // place of a number.
    Add(point, 0, 0);
    Add(point, 1, 0);
    TYQVProp none(PlaneLinks());
    none.SetObject(&point);
    EXPECT_EQ(none.edRadius->text(), "None");
}

TEST_F(ElementPages, LinePageAndAlignmentPages) {
    TQMV_Line line(nullptr, project_.get());
    Add(line, 0, 0);
    Add(line, 1, 0);
    TYQVProp window(PlaneLinks());
    window.SetObject(&line);
    ASSERT_EQ(window.PageKind(), 8);
    for (const char* page : {"tsLine", "tsStart", "tsEnd"}) EXPECT_TRUE(window.PageVisible(page)) << page;
    // An element has no field points: no antenna page.
    EXPECT_FALSE(window.PageVisible("tsCenter"));
    EXPECT_FALSE(window.PageVisible("tsRoverAntenna"));
    EXPECT_EQ(window.edLineLength->text(), "1.000");

    TQMV_YQVAlignment alignment(nullptr, project_.get(), model_.get());
    alignment.Type = 23;
    // The page kind follows from the object alone, without a window. For an alignment its Type
    // decides: 23 gives kind 2, and 0 gives the alignment page of kind 9.
    EXPECT_EQ(YQVPageKind(&alignment), 2);
    alignment.Type = 0;
    alignment.Name = "Road";
    TYQVProp pages(PlaneLinks());
    pages.SetObject(&alignment);
    EXPECT_EQ(pages.PageKind(), 9);
    EXPECT_TRUE(pages.PageVisible("tsAlignment"));
    EXPECT_EQ(pages.edAlignmentName->text(), "Road");
}

}  // namespace
}  // namespace qvx
