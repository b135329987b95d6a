#include "jet/JetSql.h"

#include <gtest/gtest.h>

using namespace dao;

TEST(JetSql, TranslatesPlainSelect) {
    auto st = jetsql::Translate("SELECT * FROM [Epochs] WHERE RecID = 5");
    EXPECT_EQ(st.kind, jetsql::Statement::Kind::Query);
    EXPECT_EQ(st.sql, "SELECT * FROM \"Epochs\" WHERE (\"RecID\" = 5)");
    EXPECT_EQ(st.baseTable, "Epochs");
}
