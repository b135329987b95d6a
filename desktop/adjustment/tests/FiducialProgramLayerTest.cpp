// The library's map layer: its points copied into the project.
#include "adjustment/FiducialProgramLayer.h"

#include "CoordSysTestSupport.h"

#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

namespace qvx {
namespace {

class CountingHost : public TQVX_ProcessHost {
public:
    void RefreshTrees(unsigned trees) override { refreshes += (trees & kSiteTree) ? 1 : 0; }
    int refreshes = 0;
};

class ProgramLayer : public test::CoordSysFixture {
protected:
    int32_t Add(TXNV_Database& db, const std::string& name, const std::string& group, double x) {
        TQVX_Fiducial p(&db);
        p.Name = name;
        p.GroupID = TQVX_Fiducial::GetGroupID(&db, group);
        p.X = x, p.Y = 307045.6, p.Z = 4919474.9;
        p.ID = -1;
        p.Write();
        return p.ID;
    }
    int Count(TXNV_Database& db, const std::string& sql) {
        auto rs = db.OpenRecordset(sql);
        dao::Variant v;
        rs->GetVal(0, v);
        return v.AsInt32();
    }
};

TEST_F(ProgramLayer, AddToProjectCopiesTheSelectedPointsTheProjectLacks) {
    Add(*param_, "A", "Library", 1);
    Add(*param_, "B", "Library", 2);
    const int32_t c = Add(*param_, "C", "Other", 3);
    // The project: "A" of "Library" already, and an unrelated point holding C's PointID.
    Add(*project_, "A", "Library", 10);
    int32_t unrelated = 0;
    while (unrelated < c) unrelated = Add(*project_, "U" + std::to_string(unrelated), "Own", 1000);
    ASSERT_EQ(unrelated, c);

    TQVX_ProjectProperties props(project_.get(), param_.get());
    CountingHost host;
    TQVX_ProcessManager manager(project_.get(), param_.get(), &props, &host);
    manager.LoadReferencePoints(true, nullptr, {});
    const int before = manager.ReferencePoints().Count();

    TQVX_FiducialProgramLayer layer(param_.get());
    EXPECT_EQ(layer.GetName(), "ReferenceProgram");
    EXPECT_EQ(layer.DisplayName, "Reference point");
    ASSERT_EQ(layer.Count(), 3);
    EXPECT_EQ(layer.AddSelectedToProject(manager), 0);  // nothing selected
    EXPECT_EQ(host.refreshes, 0);
    for (int i = 0; i < layer.Count(); ++i) layer.Items(i)->Selected = true;
    EXPECT_EQ(layer.AddSelectedToProject(manager), 2);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(manager.ReferencePoints().Count(), before + 2);
    EXPECT_EQ(Count(*project_, "SELECT Count(*) FROM ReferencePoint WHERE Name = 'A'"), 1);
    EXPECT_EQ(Count(*project_, "SELECT Count(*) FROM ReferencePoint RP INNER JOIN ReferenceGroup RG ON RP.GroupID = "
                               "RG.GroupID WHERE RP.Name = 'C' AND RG.GroupName = 'Other' AND RP.X = 3"),
              1);
    EXPECT_EQ(Count(*project_, "SELECT Count(*) FROM ReferencePoint WHERE X = 1000 AND PointID = " + std::to_string(c)), 1);
    // A second time adds nothing.
    EXPECT_EQ(layer.AddSelectedToProject(manager), 0);
    EXPECT_EQ(host.refreshes, 1);
    // A hidden layer adds nothing.
    layer.Style->Visible = false;
    Add(*param_, "D", "Library", 4);
    TQVX_FiducialProgramLayer hidden(param_.get());
    hidden.Style->Visible = false;
    for (int i = 0; i < hidden.Count(); ++i) hidden.Items(i)->Selected = true;
    EXPECT_EQ(hidden.AddSelectedToProject(manager), 0);
}

}  // namespace
}  // namespace qvx
