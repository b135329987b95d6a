// Coordinate templates over a parameter database made from the shipped
// template, read back with the sqlite3 program.
#include "importexport/CoordTemplate.h"

#include "core/ProgramDatabase.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

class CoordTemplate : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("coordtemplate_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = mztest::OpenParamsCopy(dir_ / "p.zqd");
        db_->Execute("DELETE FROM CoordTemplateField");
        db_->Execute("DELETE FROM CoordTemplate");
    }
    void TearDown() override {
        db_.reset();
        fs::remove_all(dir_);
    }
    std::string Sqlite(const std::string& sql) {
        std::string out;
        if (FILE* p = ::popen(("sqlite3 '" + (dir_ / "p.zqd").string() + "' \"" + sql + "\"").c_str(), "r")) {
            char buf[512];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        return out;
    }
    fs::path dir_;
    std::unique_ptr<TXNV_Database> db_;
};

TEST_F(CoordTemplate, SaveAndLoadKeepFieldsInColumnOrder) {
    TQVX_CoordTemplate t(db_.get());
    t.TemplateName = "Survey text";
    t.TemplateType = 3;
    t.SetSeparator(";", true, true);
    EXPECT_EQ(t.Separator, ";\t ");
    t.Fields = {{3, 3, 0, {}}, {1, 1, 0, {}}, {2, 2, 0, {}}, {4, 4, 0, {}}};
    t.SaveTemplate();
    // A new template in an empty table takes id 1.
    EXPECT_EQ(t.TemplateID, 1);
    // Saved again: the same row, field rows rewritten whole.
    t.Fields.pop_back();
    t.SaveTemplate();
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM CoordTemplate"), "1\n");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM CoordTemplateField WHERE TemplateID=1"), "3\n");

    TQVX_CoordTemplate u(db_.get());
    u.TemplateID = 1;
    u.LoadTemplate();
    EXPECT_EQ(u.TemplateName, "Survey text");
    EXPECT_EQ(u.TemplateType, 3);
    EXPECT_EQ(u.Separator, ";\t ");
    // Ordered by SourceNo whatever order they were stored in.
    ASSERT_EQ(u.Fields.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u.Fields[static_cast<size_t>(i)].SourceNo, i + 1);
        EXPECT_EQ(u.Fields[static_cast<size_t>(i)].DestID, i + 1);
    }
}

TEST_F(CoordTemplate, EdgeCasesOfLoading) {
    // Without fields, an empty decimal separator.
    db_->Execute(
        "INSERT INTO CoordTemplate (TemplateID, TemplateName, TemplateType, Separator, DecimalSeparator, IgnorNull) "
        "VALUES (5, 'Bare', 0, ',', '', -1)");
    TQVX_CoordTemplate t(db_.get());
    t.TemplateID = 5;
    t.DecimalSeparator = ',';
    t.LoadTemplate();
    EXPECT_TRUE(t.Fields.empty());
    EXPECT_EQ(t.DecimalSeparator, '.');
    EXPECT_TRUE(t.IgnorNull);
    // An id that does not exist: properties kept, fields emptied.
    t.Fields = {{1, 1, 0, {}}};
    t.TemplateID = 99;
    t.LoadTemplate();
    EXPECT_EQ(t.TemplateName, "Bare");
    EXPECT_TRUE(t.Fields.empty());

    struct Case {
        std::vector<uint8_t> dests;
        uint8_t latitude, longitude;
    } cases[] = {
        {{16, 17}, 2, 0}, {{16}, 1, 0}, {{17}, 2, 0}, {{18}, 0, 1}, {{19, 18}, 0, 2}, {{2, 3}, 0, 0},
    };
    for (const auto& c : cases) {
        db_->Execute("DELETE FROM CoordTemplateField WHERE TemplateID = 5");
        int source = 1;
        for (uint8_t d : c.dests)
            db_->ExecuteBound("INSERT INTO CoordTemplateField (TemplateID, SourceNo, DestID) VALUES (5, ?, ?)",
                              {source++, static_cast<int32_t>(d)});
        TQVX_CoordTemplate u(db_.get());
        u.TemplateID = 5;
        u.LoadTemplate();
        EXPECT_EQ(u.LatitudeForm, c.latitude);
        EXPECT_EQ(u.LongitudeForm, c.longitude);
    }
}

TEST_F(CoordTemplate, AFailedSaveKeepsTheStoredFields) {
    TQVX_CoordTemplate t(db_.get());
    t.TemplateName = "Kept";
    t.Fields = {{1, 1, 0, {}}, {2, 2, 0, {}}};
    t.SaveTemplate();
    // The field table refuses new rows: the save fails and changes nothing.
    Sqlite("CREATE TRIGGER refuse BEFORE INSERT ON CoordTemplateField BEGIN SELECT RAISE(ABORT, 'refused'); END");
    t.TemplateName = "Changed";
    t.Fields = {{1, 4, 0, {}}};
    EXPECT_ANY_THROW(t.SaveTemplate());
    EXPECT_EQ(Sqlite("SELECT TemplateName FROM CoordTemplate"), "Kept\n");
    EXPECT_EQ(Sqlite("SELECT group_concat(DestID) FROM CoordTemplateField WHERE TemplateID = 1"), "1,2\n");
    // A new template whose save fails gets no id.
    TQVX_CoordTemplate n(db_.get());
    n.Fields = {{1, 1, 0, {}}};
    EXPECT_ANY_THROW(n.SaveTemplate());
    EXPECT_EQ(n.TemplateID, 0);
}

TEST_F(CoordTemplate, DeleteTemplateRemovesItsRowsOnlyAndAllOrNothing) {
    TQVX_CoordTemplate a(db_.get()), b(db_.get());
    a.TemplateName = "Gone";
    a.Fields = {{1, 1, 0, {}}, {2, 2, 0, {}}};
    a.SaveTemplate();
    b.TemplateName = "Stays";
    b.Fields = {{1, 3, 0, {}}};
    b.SaveTemplate();
    TQVX_CoordTemplate::DeleteTemplate(*db_, a.TemplateID);
    EXPECT_EQ(Sqlite("SELECT group_concat(TemplateName) FROM CoordTemplate"), "Stays\n");
    EXPECT_EQ(Sqlite("SELECT group_concat(TemplateID || ':' || DestID) FROM CoordTemplateField"),
              std::to_string(b.TemplateID) + ":3\n");
    // An id without rows is no error.
    EXPECT_NO_THROW(TQVX_CoordTemplate::DeleteTemplate(*db_, 999));
    // The template row refuses to go after its field rows went: the field rows come back.
    Sqlite("CREATE TRIGGER refuse BEFORE DELETE ON CoordTemplate BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(TQVX_CoordTemplate::DeleteTemplate(*db_, b.TemplateID));
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM CoordTemplate"), "1\n");
    EXPECT_EQ(Sqlite("SELECT COUNT(*) FROM CoordTemplateField"), "1\n");
}

TEST(CoordTemplateBuiltIn, ImportPNEZD) {
    TQVX_CoordTemplate t;
    t.SetImportPNEZD();
    EXPECT_EQ(t.TemplateName, "Import PNEZD");
    EXPECT_EQ(t.Separator, ",");
    EXPECT_TRUE(t.DequoteNames);
    std::vector<int> dests;
    for (const auto& f : t.Fields) dests.push_back(f.DestID);
    EXPECT_EQ(dests, (std::vector<int>{0, 2, 3, 4, 1}));
    EXPECT_EQ(t.TemplateID, 0);
    EXPECT_TRUE(t.HasDest(1));
    EXPECT_FALSE(t.HasDest(16));
}

}  // namespace
