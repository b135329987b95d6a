// File import end to end over the RINEX files of the test data: record
// sets, sites and vectors, duplicates, failures and the import log.
#include "ManagerFixture.h"

#include "project/Line.h"
#include "project/Vector.h"

#include <gtest/gtest.h>

using namespace qvx;
using managertest::Fixture;

// 07590920.05o: 120 epochs at 30 s of marker 0759 (RTKLIB's convbin reads 120).
TEST(FileImport, NavigationThenObservationGivesOneStaticRecordsetOnANewSite) {
    Fixture f;
    f.manager->ImportNavigationFiles({managertest::TestFile("rinex/07590920.05n")});
    ASSERT_GT(f.Count("SELECT Count (*) FROM Navigations"), 0);
    const std::string obs = f.Copy("rinex/07590920.05o", "07590920.05o");
    f.Import({obs});
    EXPECT_TRUE(f.record.errors.empty()) << f.record.errors.front();
    ASSERT_EQ(f.Recordsets().size(), 1u);
    const TQVX_Recordset* r = f.Recordsets()[0];
    EXPECT_EQ(r->Name, "0759");
    EXPECT_EQ(r->RecType, 0);
    EXPECT_EQ(r->EpochCount(), 120);
    ASSERT_EQ(f.manager->Sites().Count(), 1);
    EXPECT_EQ(static_cast<TQVX_Site*>(f.manager->Sites().Items(0))->ID, r->SiteID);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = 0"), 0);
    EXPECT_TRUE(f.db.project->IndexExists("Epochs", "RecID"));
    EXPECT_TRUE(f.db.project->IndexExists("SatHeader", "PrimaryKey"));

    // Again: the same name and size add nothing.
    f.Import({obs});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 1);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 1);

    // Grown by a byte, it is another file.
    std::ofstream(obs, std::ios::app) << "\n";
    f.Import({obs});
    EXPECT_EQ(f.Count("SELECT Count (*) FROM RinexFiles"), 2);
}
