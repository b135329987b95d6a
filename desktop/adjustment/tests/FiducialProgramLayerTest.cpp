// The library's map layer: its points copied into the project.
#include "adjustment/FiducialProgramLayer.h"

#include "AdjustmentRows.h"
#include "CoordSysTestSupport.h"

#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/ProjectProperties.h"

namespace qvx {
namespace {

using adjustmentrows::AddFiducial;
using adjustmentrows::CountOf;

class CountingHost : public TQVX_ProcessHost {
public:
    // Counts only the calls that include the site tree, so other refreshes don't disturb the
    // expectations.
    void RefreshTrees(unsigned trees) override { refreshes += (trees & kSiteTree) ? 1 : 0; }
    int refreshes = 0;
};

class ProgramLayer : public test::CoordSysFixture {};

TEST_F(ProgramLayer, AddToProjectCopiesTheSelectedPointsTheProjectLacks) {
    AddFiducial(*param_, "A", "Library", 1);
    AddFiducial(*param_, "B", "Library", 2);
    const int32_t c = AddFiducial(*param_, "C", "Other", 3);
    // The project: "A" of "Library" already, and an unrelated point holding C's PointID.
    AddFiducial(*project_, "A", "Library", 10);
    // Adds points until the project hands out the same PointID that C has in the library. A copy
    // that kept its source id would then collide with this row.
    int32_t unrelated = 0;
    while (unrelated < c) unrelated = AddFiducial(*project_, "U" + std::to_string(unrelated), "Own", 1000);
    ASSERT_EQ(unrelated, c);

    TQVX_ProjectProperties props(project_.get(), param_.get());
    CountingHost host;
    TQVX_ProcessManager manager(project_.get(), param_.get(), &props, &host);
    manager.LoadReferencePoints(true, nullptr, {});
    // Counted after loading, so the later check is on the increase and not on a fixed total.
    const int before = manager.ReferencePoints().Count();

    TQVX_FiducialProgramLayer layer(param_.get());
    EXPECT_EQ(layer.GetName(), "ReferenceProgram");
    EXPECT_EQ(layer.DisplayName, "Reference point");
    ASSERT_EQ(layer.Count(), 3);
    EXPECT_EQ(layer.AddSelectedToProject(manager), 0);  // nothing selected
    EXPECT_EQ(host.refreshes, 0);
    for (int i = 0; i < layer.Count(); ++i) layer.Items(i)->Selected = true;
    // "A" of "Library" is in the project already, so only B and C are copied, and both share a
    // single refresh.
    EXPECT_EQ(layer.AddSelectedToProject(manager), 2);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(manager.ReferencePoints().Count(), before + 2);
    EXPECT_EQ(CountOf(*project_, "SELECT Count(*) FROM ReferencePoint WHERE Name = 'A'"), 1);
    // C has to arrive with its group found or made by name and with its coordinate intact.
    EXPECT_EQ(CountOf(*project_,
                      "SELECT Count(*) FROM ReferencePoint RP INNER JOIN ReferenceGroup RG ON RP.GroupID = "
                      "RG.GroupID WHERE RP.Name = 'C' AND RG.GroupName = 'Other' AND RP.X = 3"),
              1);
    // The unrelated point still owns the PointID and has not been overwritten by the copy of C.
    EXPECT_EQ(CountOf(*project_, "SELECT Count(*) FROM ReferencePoint WHERE X = 1000 AND PointID = " + std::to_string(c)), 1);
    // A second time adds nothing.
    EXPECT_EQ(layer.AddSelectedToProject(manager), 0);
    // Still 1: a call that adds nothing must not refresh the trees.
    EXPECT_EQ(host.refreshes, 1);
    // A hidden layer adds nothing.
    layer.Style->Visible = false;
    // D is missing from the project, so a visible layer would add it; a result of 0 can only come
    // from the layer being hidden.
    AddFiducial(*param_, "D", "Library", 4);
    TQVX_FiducialProgramLayer hidden(param_.get());
    hidden.Style->Visible = false;
    for (int i = 0; i < hidden.Count(); ++i) hidden.Items(i)->Selected = true;
    EXPECT_EQ(hidden.AddSelectedToProject(manager), 0);
}

}  // namespace
}  // namespace qvx
