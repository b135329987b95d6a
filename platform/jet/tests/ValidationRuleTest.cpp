/*
 * Builds a table whose one field carries a range rule, then inserts and updates through SQL at the
 * bounds and just past them.
 */
#include "jet/Database.h"

#include "TestDir.h"

#include <gtest/gtest.h>

using namespace dao;

namespace {

// A field's validation rule is enforced on every insert and update.
TEST(JetValidationRule, RefusesValuesOutsideTheRule) {
    TestDir dir;
    auto db = Database::Create(dir.File("v.wqa"));
    TableDef t;
    t.name = "R";
    FieldDef id;
    id.name = "ID";
    id.type = dbLong;
    id.validationRule = "Between 0 And 255";
    t.fields.push_back(id);
    db->AppendTableDef(t);
    db->Execute("INSERT INTO R (ID) VALUES (0)");
    db->Execute("INSERT INTO R (ID) VALUES (255)");
    // Null passes the rule although it lies in no range.
    db->Execute("INSERT INTO R (ID) VALUES (NULL)");
    EXPECT_THROW(db->Execute("INSERT INTO R (ID) VALUES (256)"), std::exception);
    // The first insert left a row holding 0, so this update has a row to change.
    EXPECT_THROW(db->Execute("UPDATE R SET ID = -1 WHERE ID = 0"), std::exception);
    EXPECT_EQ(db->GetTableDef("R")->Field("ID")->validationRule, "Between 0 And 255");
}

}  // namespace
