// "Adjustment properties" of a new project: the defaults it stores.
#include "AdjustPropsForms.h"

#include "ManagerFixture.h"
#include "core/ProgramRecordset.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QRadioButton>

namespace qvx {
namespace {

// A new project's settings object starts at zero; the dialog's defaults give
// it the loop tolerances of the project template (its Project row, as the
// template build wrote it), not 0 m + 0 ppm.
TEST(AdjustPropsForm, NewProjectDefaultsCarryTheTemplatesLoopTolerances) {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    managertest::Fixture f;
    auto row = f.db.project->OpenRecordset("SELECT LoopHE, LoopHA, LoopVE, LoopVA FROM Project WHERE ProjID = 0");
    ASSERT_FALSE(row->Eof());
    TQVX_ProjectProperties fresh(f.db.project.get(), f.db.param.get());
    ASSERT_EQ(fresh.LoopHE, 0);
    TQVX_AdjustPropsForm form(fresh);
    form.SetDefaults();
    form.SaveToProject();
    EXPECT_DOUBLE_EQ(fresh.LoopHE, row->GetDouble("LoopHE"));
    EXPECT_DOUBLE_EQ(fresh.LoopHA, row->GetDouble("LoopHA"));
    EXPECT_DOUBLE_EQ(fresh.LoopVE, row->GetDouble("LoopVE"));
    EXPECT_DOUBLE_EQ(fresh.LoopVA, row->GetDouble("LoopVA"));
    EXPECT_GT(fresh.LoopHE, 0);
    EXPECT_EQ(fresh.AdjustmentStiffMode, 0);
    EXPECT_TRUE(fresh.TauTest);
}

}  // namespace
}  // namespace qvx
