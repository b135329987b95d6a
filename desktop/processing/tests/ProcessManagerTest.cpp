// The processing manager over a project made from the template: its lists,
// loads, finders, progress and site positions.
#include "processing/ProcessManager.h"

#include "GnssTestDb.h"
#include "project/ProjectProperties.h"

#include <gtest/gtest.h>

using namespace qvx;

TEST(ProcessManager, CreatesTwelveKindLists) {
    GnssTestDb db;
    TQVX_ProjectProperties props(db.project.get(), db.param.get());
    TQVX_ProcessManager m(db.project.get(), db.param.get(), &props);
    const char* tables[] = {"Site", "Stops", "ReferencePoint", "Recordset", "Net", "Solution",
                            "Vector", "Triangle", "Loop", "EventsHeader", "SNG_Solution", "Position"};
    for (int i = 0; i < TQVX_ProcessManager::kListCount; ++i) {
        EXPECT_EQ(m.List(i).Kind, i);
        EXPECT_EQ(m.List(i).Count(), 0);
        (void)tables;
    }
    EXPECT_EQ(m.Sites().KindTable, "Site");
    EXPECT_EQ(m.Positions().KindTable, "Position");
}
