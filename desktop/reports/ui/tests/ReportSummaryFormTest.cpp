// The report summary dialog offscreen: what Go writes from empty and filled
// report trees, the GIS conditions of the groups, the kinematic and
// moving-base kinds, a site added twice, the deletion of emptied groups and
// the ITALIA header of the zone chosen.
#include "ReportSummaryForm.h"
#include "ReportTestSupport.h"

#include "GisTree.h"
#include "TreeWidgetFill.h"
#include "core/Params.h"
#include "maps/FieldObjects.h"
#include "processing/ProcessManager.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItemIterator>

namespace {

using namespace reporttest;
using namespace qvx;

// QApplication keeps references to argc and argv, so both are static and outlive this call. The
// application is created on the first call and never deleted, so the tests share one instance.
QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_reports_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ReportSummary : public ReportFixture {
protected:
    // App() comes first because Qt needs a QApplication before any widget is constructed.
    void SetUp() override {
        App();
        ReportFixture::SetUp();
        ReportServices().MapDisplayCoordSys = [this] { return geographic.get(); };
    }
    // Builds the dialog with a recorder in place of the report writer: Go then writes no file, and
    // each kind it asks for is noted. The filter is copied at call time because it belongs to the
    // manager and changes with a later Go.
    std::unique_ptr<TQVX_ReportSummaryForm> Dialog(const QTreeWidget* gis = nullptr) {
        auto d = std::make_unique<TQVX_ReportSummaryForm>(*f.manager, f.db.project.get(), gis, std::vector<TQVX_Recordset*>{});
        d->WriteReportKind = [this](TQVX_ReportManager& m, int kind) {
            written.push_back(kind);
            filters.push_back(m.GisPointFilter);
            return std::string();
        };
        return d;
    }
    // Filled in step by the recorder: filters[i] belongs to written[i] until a test clears one of
    // them.
    std::vector<int> written;
    std::vector<std::string> filters;
};

TEST_F(ReportSummary, OpensOnTheGisPageAndGoOnEmptyTreesWritesOnlyTheGisReport) {
    auto d = Dialog();
    EXPECT_EQ(d->windowTitle(), "Report");
    EXPECT_EQ(d->pcSource->currentIndex(), TQVX_ReportSummaryForm::kGis);
    QTest::mouseClick(d->btnGo, Qt::LeftButton);
    ASSERT_EQ(written, std::vector<int>{13});
    // With no points collected the filter names the ID 0 instead of leaving the list empty, and no
    // group clause is built.
    EXPECT_EQ(filters[0], "((AldoraPoint.PointID) in (0))");
    EXPECT_TRUE(d->Reports().GisWhereClauses.empty());
    // Kinds 0 to 6 with empty report trees: the manager writes nothing for empty lists.
    written.clear();
    d->WriteReportKind = {};
    // The real writer replaces the recorder here, otherwise the empty folder below would prove
    // nothing.
    d->WriteReportKind = [](TQVX_ReportManager& m, int kind) { return m.WriteReport(kind); };
    // Stops before kGis, which writes even when its tree is empty, as shown above.
    for (int page = 0; page <= TQVX_ReportSummaryForm::kPositions; ++page) {
        d->pcSource->setCurrentIndex(page);
        d->btnGoClick();
    }
    EXPECT_TRUE(std::filesystem::is_empty(Folder()));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ReportSummary, GisGroupsGiveOneClauseALayerAndTheCombinedFilter) {
    // Receiver > map > two layers with the points 1, 2 and 3.
    std::vector<std::unique_ptr<TQMV_YQVPoint>> points;
    // The tree items hold bare addresses of the points, so the vector is declared first and
    // outlives both the tree and the dialog.
    QTreeWidget gis;
    auto* receiver = new QTreeWidgetItem(&gis, {"R10"});
    auto* map = new QTreeWidgetItem(receiver, {"Job1"});
    auto* layerA = new QTreeWidgetItem(map, {"A"});
    auto* layerB = new QTreeWidgetItem(map, {"B"});
    for (int id : {1, 2, 3}) {
        points.push_back(std::make_unique<TQMV_YQVPoint>(nullptr, f.db.project.get()));
        points.back()->ID = id;
        auto* item = new QTreeWidgetItem(id < 3 ? layerA : layerB, {QString("P%1").arg(id)});
        // The pointer is converted to TQMV_ID* before it becomes an integer, so whoever reads the
        // role must cast back to exactly that type; a base class may sit at another address than
        // the full object.
        item->setData(0, TQVX_GisTreeForm::kObjectRole,
                      QVariant::fromValue(reinterpret_cast<quintptr>(static_cast<TQMV_ID*>(points.back().get()))));
    }
    auto d = Dialog(&gis);
    QTreeWidget* available = d->Available[TQVX_ReportSummaryForm::kGis];
    // The dialog's copy has one top node above the receiver, so selecting it adds the whole tree,
    // and paths below are one step longer than in the source tree.
    available->setCurrentItem(available->topLevelItem(0));
    d->AddSelected(TQVX_ReportSummaryForm::kGis);
    // The point 3 selected: the kind of a field point.
    QTreeWidgetItem* p3 = available->topLevelItem(0)->child(0)->child(0)->child(1)->child(0);
    // The selection on the "Available" side decides only the kind. The points come from the report
    // tree, which is why the filter still lists 1, 2 and 3.
    available->setCurrentItem(p3);
    d->btnGoClick();
    ASSERT_EQ(written, std::vector<int>{13});
    EXPECT_EQ(d->Reports().GisWhereClauses,
              (std::vector<std::string>{" WHERE (((AldoraPoint.PointID) in (1,2)))", " WHERE (((AldoraPoint.PointID) in (3)))"}));
    EXPECT_EQ(filters[0], "((AldoraPoint.PointID) in (1,2,3))");
    available->setCurrentItem(available->topLevelItem(0)->child(0));
    EXPECT_EQ(d->GisKind(), 12);
    // Deleting the last point of layer B removes the layer, not the map.
    QTreeWidget* report = d->ReportTrees[TQVX_ReportSummaryForm::kGis];
    QTreeWidgetItem* mapCopy = report->topLevelItem(0)->child(0)->child(0);
    // Child 1 of the map is layer B, whose only point is 3.
    report->setCurrentItem(mapCopy->child(1)->child(0));
    d->DeleteSelected(TQVX_ReportSummaryForm::kGis);
    EXPECT_EQ(mapCopy->childCount(), 1);
    written.clear();
    d->btnGoClick();
    // Only the list of kinds was cleared, so the filter of this second Go is the last entry, not
    // the first.
    EXPECT_EQ(filters.back(), "((AldoraPoint.PointID) in (1,2))");
}

TEST_F(ReportSummary, KinematicPageWritesOrdinaryAndMovingBaseSolutions) {
    TQVX_Recordset base(f.db.project.get(), f.db.param.get()), rover(f.db.project.get(), f.db.param.get()),
        moving(f.db.project.get(), f.db.param.get());
    base.RecType = 1, rover.RecType = 1, moving.RecType = 0;
    TQVX_Vector ordinary(f.db.project.get()), movingBase(f.db.project.get());
    // The two vectors differ only in Rec1: its RecType is 0 here and 1 for the moving base. Both
    // solutions have VectorType 1, so that difference alone sends s1 to kind 3 and s2 to kind 16.
    ordinary.Rec1 = &moving, ordinary.Rec2 = &rover;
    movingBase.Rec1 = &base, movingBase.Rec2 = &rover;
    TQVX_Solution s1(f.db.project.get(), &ordinary), s2(f.db.project.get(), &movingBase);
    s1.VectorType = s2.VectorType = 1;
    auto d = Dialog();
    // The nodes go straight into the model without tree items, so Go must collect its solutions
    // from the model.
    TQVX_TreeNode& root = d->ReportRoot(TQVX_ReportSummaryForm::kKinematic);
    TQVX_TreeNode& vector = root.Add("day", 0, NodeRole::DayGroup).Add("v", 0, NodeRole::Vector);
    vector.Add("s1", 0, NodeRole::Solution).Object = &s1;
    vector.Add("s2", 0, NodeRole::Solution).Object = &s2;
    d->pcSource->setCurrentIndex(TQVX_ReportSummaryForm::kKinematic);
    d->btnGoClick();
    EXPECT_EQ(written, (std::vector<int>{3, 16}));
    EXPECT_EQ(d->Reports().Items(3), TReportItems{&s1});
    EXPECT_EQ(d->Reports().Items(16), TReportItems{&s2});
}

TEST_F(ReportSummary, ASiteAddedTwiceIsOneNodeAndDeletingItEmptiesItsGroup) {
    auto site = std::make_unique<TQVX_Site>(f.db.project.get());
    site->SiteName = "S1";
    site->ID = 1;
    TQVX_Site* raw = site.get();
    // The site must be registered before the dialog is built, since its tree is searched right
    // after construction. The move hands over ownership, and raw stays as the key for the
    // comparisons.
    f.manager->Sites().AddFeature(std::move(site));
    auto d = Dialog();
    QTreeWidget* available = d->Available[TQVX_ReportSummaryForm::kNetwork];
    QTreeWidgetItem* item = FindTreeNode(*available, raw);
    ASSERT_NE(item, nullptr);
    available->setCurrentItem(item);
    d->AddSelected(TQVX_ReportSummaryForm::kNetwork);
    d->AddSelected(TQVX_ReportSummaryForm::kNetwork);
    int count = 0;
    d->ReportRoot(TQVX_ReportSummaryForm::kNetwork).ForEach([&](TQVX_TreeNode& n) { count += n.Object == raw; });
    EXPECT_EQ(count, 1);
    QTreeWidget* shown = d->ReportTrees[TQVX_ReportSummaryForm::kNetwork];
    ASSERT_EQ(shown->topLevelItemCount(), 1);
    int items = 0;
    // Counts the widget's items as well as the model's nodes, because a duplicate could appear in
    // just one of the two.
    for (QTreeWidgetItemIterator it(shown); *it; ++it) items += NodeOfItem(*it)->Object == raw;
    EXPECT_EQ(items, 1);
    d->pcSource->setCurrentIndex(TQVX_ReportSummaryForm::kNetwork);
    d->btnGoClick();
    EXPECT_EQ(written, std::vector<int>{1});
    // The page writes kind 1, but the site is listed under kind 8.
    EXPECT_EQ(d->Reports().Items(8), TReportItems{raw});
    QTreeWidget* report = d->ReportTrees[TQVX_ReportSummaryForm::kNetwork];
    report->setCurrentItem(FindTreeNode(*report, raw));
    d->DeleteSelected(TQVX_ReportSummaryForm::kNetwork);
    // The root has no children left, so the groups above the site went with it.
    EXPECT_TRUE(d->ReportRoot(TQVX_ReportSummaryForm::kNetwork).Children.empty());
}

TEST_F(ReportSummary, ItaliaStyleWithUtm33StartsItsHeaderWithTheZone) {
    // Set before the dialog is built, because the tab and zone panel are checked straight after
    // construction.
    f.params.FReport = 1;
    auto d = Dialog();
    EXPECT_FALSE(d->pcMain->isTabVisible(1));
    // The dialog is never shown, so isVisible() would be false either way; isHidden() tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(d->pnlZone->isHidden());
    EXPECT_TRUE(d->rbUtm32->isChecked());
    // Zone 32 is the default, so a header with 33 can only come from this choice.
    d->rbUtm33->setChecked(true);
    std::string path;
    d->WriteReportKind = [&](TQVX_ReportManager& m, int kind) { return path = m.WriteReport(kind); };
    d->btnGoClick();
    ASSERT_FALSE(path.empty()) << (errors.empty() ? "" : errors[0]);
    const std::string bytes = ReadFile(path);
    std::string text;
    // Reads the file as two-byte characters, low byte first, after a two-byte mark: the bytes FF
    // FE 23 00 52 00 give "#R". This is enough for the ASCII header.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += bytes[i];
    // rfind with position 0 matches only at the very start of the text.
    EXPECT_EQ(text.rfind("#REFSYS=UTM:33", 0), 0u) << text.substr(0, 40);
}

}  // namespace
