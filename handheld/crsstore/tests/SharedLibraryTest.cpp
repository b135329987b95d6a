// The exported row classes, used as the CRS catalogue uses them: a query on
// select_string and rows read with the cursor constructor.
#include "CrsFixture.h"

#include "crsstore/CoordinateSystemGroups.h"
#include "crsstore/CoordinateSystemsExt.h"
#include "crsstore/LocalizedNames.h"
#include "crsstore/Transformations.h"

namespace {

using SharedLibrary = CrsFixture;

// Follows the order of one shared Query: get_result, fetch_row, build the row, then free_result
// before the next statement reuses it.
TEST_F(SharedLibrary, ExportedClassesServeTheCatalogue) {
    crsstore::LocalizedNames names(db_.get());
    Query q(*db_);
    q.get_result(crsstore::LocalizedNames::select_string + u" where ObjectID = 'CSG_WGS_84' and LanguageID = 'en-US'");
    ASSERT_TRUE(q.fetch_row());
    crsstore::LocalizedNames name(db_.get(), &q, 0);
    q.free_result();
    // Compared after free_result, so the row must keep its own copy of the text and not point into
    // the released result.
    EXPECT_EQ(name.LocalizedName, u"WGS 84");

    crsstore::Transformations t(db_.get());
    q.get_result(crsstore::Transformations::select_string + u" where TransformationID = 'PRJ_UTM_ZONE_32N'");
    ASSERT_TRUE(q.fetch_row());
    // Assigns over a row built without a cursor, so the exported assignment is exercised as well
    // as the constructor.
    t = crsstore::Transformations(db_.get(), &q, 0);
    q.free_result();
    EXPECT_EQ(t.TransformationModelID, u"MPR_TRANSVERSE_MERCATOR");

    crsstore::CoordinateSystemGroups europe(*db_, u"GRP_EUROPE");
    EXPECT_FALSE(europe.IsNewRow());
    crsstore::CoordinateSystemsExt cs(*db_, u"CSP_WGS_84", u"ZNA_UTM_ZONE_32N");
    EXPECT_EQ(cs.GroupID, u"GRP_WORLD_WGS_84");
    // The strict comparison fails if both limits were left at the same value.
    EXPECT_GT(cs.bounds.east, cs.bounds.west);
}

}  // namespace
