// The property window, the snap tree and the points comparison page over an
// imported device folder.
#include "PointsTableForm.h"
#include "YQVProperty.h"
#include "YQVTreeForm.h"

#include "AntennaForms.h"
#include "CoordSysTestSupport.h"
#include "CustomVantorDBGrid.h"
#include "FieldExchangeTestSupport.h"
#include "YQVCoordinatesForm.h"

#include "core/Recordset.h"
#include "fieldexchange/FieldSnap.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "shell/RecordsetGridModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>
#include <filesystem>

namespace qvx {
namespace {

namespace fs = std::filesystem;

class FieldWindows : public test::CoordSysFixture {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        test::CoordSysFixture::SetUp();
        properties_ = std::make_unique<TQVX_ProjectProperties>(project_.get(), param_.get());
        properties_->ProjectFolder = dir_.string() + "/";
        manager_ = std::make_unique<TQVX_ProcessManager>(project_.get(), param_.get(), properties_.get(), nullptr);
        test::InstallProjectCoordSysHooks(*manager_);
        ASSERT_TRUE(test::ImportJob1(*manager_, dir_));
        model_ = std::make_unique<TQMV_YQV>(project_.get());
        model_->Load();
    }
    void TearDown() override {
        model_.reset();
        manager_.reset();
        properties_.reset();
        test::CoordSysFixture::TearDown();
    }
    // A point of a map object with an error row.
    int32_t PointWithError() {
        dao::Variant v;
        project_->QueryValue(
            "SELECT Min(AldoraComp.PointID) FROM (AldoraComp INNER JOIN AldoraCoord ON AldoraComp.PointID = "
            "AldoraCoord.PointID) INNER JOIN AldoraError ON AldoraCoord.CoordID = AldoraError.CoordID",
            {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    }
    double Value(const std::string& sql) {
        dao::Variant v;
        project_->QueryValue(sql, {}, 0, v);
        return v.IsNull() ? NAN : v.AsDouble();
    }
    RYQVPropLinks Links() {
        RYQVPropLinks l;
        l.Project = project_.get();
        l.Param = param_.get();
        l.Model = model_.get();
        return l;
    }
    std::unique_ptr<TQVX_ProjectProperties> properties_;
    std::unique_ptr<TQVX_ProcessManager> manager_;
    std::unique_ptr<TQMV_YQV> model_;
};

TEST_F(FieldWindows, PropertyWindowOfAPointShowsItsPagesAndStoresTextsAndTheAntennaHeight) {
    const int32_t id = PointWithError();
    ASSERT_NE(id, 0);
    TQMV_ID* point = model_->FindPoint(id);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(YQVPageKind(point), 0);
    const std::string ids = std::to_string(id);
    const double z0 = Value("SELECT Z FROM AldoraCoord WHERE PointID = " + ids + " ORDER BY CoordID");
    const double h0 = Value("SELECT AntH FROM AldoraError INNER JOIN AldoraCoord ON AldoraError.CoordID = AldoraCoord.CoordID "
                            "WHERE AldoraCoord.PointID = " + ids);

    TYQVProp window(Links());
    window.SetObject(point);
    EXPECT_TRUE(window.PageVisible("tsGeneral"));
    EXPECT_TRUE(window.PageVisible("tsRover"));
    EXPECT_TRUE(window.PageVisible("tsRoverAntenna"));
    for (const char* hidden : {"tsReceiver", "tsMap", "tsLayer", "tsCurve", "tsLine", "tsMasterAntenna", "tsStart"})
        EXPECT_FALSE(window.PageVisible(hidden)) << hidden;
    EXPECT_TRUE(window.AntennaUnchanged());

    window.edPointName->setText("Renamed");
    window.edAttributes->setText("it's \"quoted\"");
    // The user types a new height: 0.1 m more.
    window.RoverFrame->edHeight->setText(QString::number(h0 + 0.1, 'f', 3));
    window.RoverFrame->edHeight->textEdited(window.RoverFrame->edHeight->text());
    ASSERT_FALSE(window.AntennaUnchanged());
    window.OKBtnClick();

    auto rs = project_->OpenRecordset("SELECT PointName, Comment FROM AldoraPoint WHERE PointID = " + ids);
    EXPECT_EQ(rs->GetString("PointName"), "Renamed");
    EXPECT_EQ(rs->GetString("Comment"), "it's \"quoted\"");
    rs.reset();
    EXPECT_NEAR(Value("SELECT AntH FROM AldoraError INNER JOIN AldoraCoord ON AldoraError.CoordID = AldoraCoord.CoordID "
                      "WHERE AldoraCoord.PointID = " + ids),
                h0 + 0.1, 1e-9);
    // A higher antenna puts the ground point lower: Z changes (the point is not at the equator).
    EXPECT_GT(std::fabs(Value("SELECT Z FROM AldoraCoord WHERE PointID = " + ids + " ORDER BY CoordID") - z0), 0.01);
}

TEST_F(FieldWindows, ALayerOpensOnItsLayerPage) {
    // A layer of the model: the layer page with the scope's antenna, no point page.
    TQMV_YQVLayer* layer = nullptr;
    model_->ForEachEntry([&](TQMV_YQVEntry& e) {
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
    for (int round = 0; round < 2; ++round) {
        TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
        tree.ShowWarning = [](const std::string& text) { FAIL() << text; };
        tree.CreateForObject(point, false);
        ASSERT_NE(tree.RootOf(TQVX_YQVTreeForm::kManualRoot), nullptr);
        tree.SetManualPosition(2850000.125, 2200000.25, 5250000.375);
        tree.OKBtnClick();
        EXPECT_EQ(tree.result(), 1);
    }
    EXPECT_EQ(Value("SELECT ActiveC FROM AldoraPoint WHERE PointID = " + ids), 8);
    // The second snap edits the point's one manual row.
    EXPECT_EQ(Value("SELECT Count(*) FROM AldoraCoord WHERE CoordType = 8 AND PointID = " + ids), 1);
    EXPECT_EQ(Value("SELECT SiteID FROM AldoraPoint WHERE PointID = " + ids),
              Value("SELECT CoordID FROM AldoraCoord WHERE CoordType = 8 AND PointID = " + ids));
    const std::optional<RFieldPointSnap> row = ReadFieldPointSnap(*project_, id);
    ASSERT_TRUE(row);
    EXPECT_NEAR(row->Point[2], 5250000.375, 1e-6);
    EXPECT_EQ(row->Name, "Manual");

    TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
    tree.CreateForObject(point, false);
    tree.btnFreeClick();
    EXPECT_EQ(tree.result(), 3);
    EXPECT_EQ(Value("SELECT ActiveC FROM AldoraPoint WHERE PointID = " + ids), 4);
}

TEST_F(FieldWindows, SnapTreeOfAnEmptySelectionWritesNothing) {
    TQVX_YQVTreeForm tree(*project_, model_.get(), nullptr);
    std::string warned;
    tree.ShowWarning = [&](const std::string& text) { warned = text; };
    tree.CreateForObject(nullptr, true);
    const double before = Value("SELECT Count(*) FROM AldoraBaseCoord");
    tree.OKBtnClick();
    EXPECT_FALSE(warned.empty());
    EXPECT_EQ(Value("SELECT Count(*) FROM AldoraBaseCoord"), before);
    EXPECT_NE(tree.result(), 1);
}

TEST_F(FieldWindows, PointsPageListsPointsWithTheSiteOfTheirGuidAndTheirDifference) {
    const int32_t id = PointWithError();
    const std::string ids = std::to_string(id);
    const std::optional<RFieldPointSnap> row = ReadFieldPointSnap(*project_, id);
    ASSERT_TRUE(row);
    // A site 3 m (ECEF X) beside the point, sharing its GUID.
    project_->Execute("INSERT INTO Site (SiteName, X, Y, Z, [_GUID]) SELECT 'S1', " + std::to_string(row->Point[0] - 3.0) + ", " +
                      std::to_string(row->Point[1]) + ", " + std::to_string(row->Point[2]) +
                      ", [_GUID] FROM AldoraPoint WHERE PointID = " + ids);
    RProjectTableLinks links;
    links.ParamDatabase = param_.get();
    TQVX_PointsTableForm page(*manager_, links, RYQVTableLinks{});
    page.LoadRows({});
    ASSERT_EQ(page.mdVector->RecordCount(), 1);
    auto text = [&](const char* f) { return page.mdVector->DisplayText(0, page.mdVector->FieldIndex(f)); };
    EXPECT_EQ(text("PointID"), ids);
    EXPECT_EQ(text("SiteName"), "S1");
    EXPECT_EQ(text("Length").substr(0, 4), "3.00");
    EXPECT_EQ(text("dX").substr(0, 4), "3.00");
    EXPECT_EQ(text("dY"), "0.000");
}

}  // namespace
}  // namespace qvx
