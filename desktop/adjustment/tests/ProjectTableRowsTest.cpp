// The rows of the project table windows in their in-memory table, and the
// vector and solution flags those windows store, on a project copied from
// the template and read back with the sqlite3 program.
#include "adjustment/ProjectTableRows.h"

#include "core/ProgramDatabase.h"
#include "core/Exceptions.h"
#include "core/ProgramRecordset.h"
#include "jet/Database.h"
#include "mztest/IsolatedFolder.h"
#include "mztest/SqliteShell.h"
#include "mztest/ProjectCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace qvx {
namespace {

TFieldLayoutEntry Field(const char* name, uint8_t type, int32_t size = 0) {
    TFieldLayoutEntry f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

class ProjectTableRows : public ::testing::Test {
protected:
    void SetUp() override {
        memory_ = TXNV_Database::CreateFromDatabase(std::shared_ptr<dao::Database>(dao::Database::Create(":memory:")));
        project_ = mztest::OpenProjectCopy(folder_.Path() / "p.wqa");
    }
    std::string Sql(const std::string& sql) { return mztest::Sqlite3(folder_.Path() / "p.wqa", sql); }
    // The memory rows as "ID|N|E|H|Count" lines in ID order.
    std::string Rows() {
        std::string out;
        auto rs = memory_->OpenRecordset(std::string("SELECT * FROM ") + kProjectTableRows + " ORDER BY ID");
        for (; !rs->Eof(); rs->MoveNext())
            out += std::to_string(rs->GetInteger("ID")) + "|" + rs->GetString("N") + "|" + rs->GetString("E") + "|" +
                   rs->GetString("H") + "|" + std::to_string(rs->GetDouble("Dist")) + "\n";
        return out;
    }
    mztest::IsolatedFolder folder_{"tablerows"};
    std::unique_ptr<TXNV_Database> memory_;
    std::unique_ptr<TXNV_Database> project_;
};

const std::vector<TFieldLayoutEntry> kFields = {Field("ID", 3), Field("N", 24, 40), Field("E", 24, 40), Field("H", 24, 0),
                                                Field("Dist", 6)};

TEST_F(ProjectTableRows, RowsAreReplacedWholeAndTypedByField) {
    CreateProjectTableRows(*memory_, kFields);
    std::vector<TRowTexts> source = {{{"ID", "2"}, {"N", "n2"}, {"Dist", "12.5"}, {"Other", "ignored"}},
                                     {{"ID", "1"}, {"N", "it's"}, {"E", "e1"}, {"H", "h1"}}};
    size_t at = 0;
    auto next = [&](TRowTexts& row) {
        if (at == source.size()) return false;
        row = source[at++];
        return true;
    };
    LoadProjectTableRows(*memory_, kFields, next);
    EXPECT_EQ(Rows(), "1|it's|e1|h1|0.000000\n2|n2|||12.500000\n");
    StoreDisplayCoordinates(*memory_, {{"N1", "E1", "H1", 1}});
    EXPECT_EQ(Rows(), "1|N1|E1|H1|0.000000\n2|n2|||12.500000\n");
    // Loading again replaces the rows; no source leaves the table empty.
    at = 1;
    LoadProjectTableRows(*memory_, kFields, next);
    EXPECT_EQ(Rows(), "1|it's|e1|h1|0.000000\n");
    LoadProjectTableRows(*memory_, kFields, {});
    EXPECT_EQ(Rows(), "");
    // The table is made anew for another layout.
    CreateProjectTableRows(*memory_,
                           {Field("ID", 3), Field("N", 24, 10), Field("E", 24, 10), Field("H", 24, 10), Field("Dist", 6)});
    EXPECT_EQ(Rows(), "");
}

// Each row is read by its own names, however the rows before named theirs:
// same names in the same order, the same count with one name changed, a
// name twice (the last text counts), a field missing.
TEST_F(ProjectTableRows, EachRowIsReadByItsOwnNames) {
    CreateProjectTableRows(*memory_, kFields);
    const std::vector<TRowTexts> source = {
        {{"ID", "1"}, {"N", "a"}, {"E", "b"}}, {{"ID", "2"}, {"N", "c"}, {"E", "d"}}, {{"ID", "3"}, {"N", "e"}, {"H", "f"}},
        {{"ID", "4"}, {"N", "g"}, {"N", "h"}}, {{"ID", "5"}, {"Dist", "1.25"}},       {{"Dist", "7"}, {"ID", "6"}},
        {{"ID", "7"}, {"N", "i"}, {"E", "j"}},
    };
    size_t at = 0;
    LoadProjectTableRows(*memory_, kFields, [&](TRowTexts& row) {
        if (at == source.size()) return false;
        row = source[at++];
        return true;
    });
    EXPECT_EQ(
        Rows(),
        "1|a|b||0.000000\n2|c|d||0.000000\n3|e||f|0.000000\n4|h|||0.000000\n5||||1.250000\n6||||7.000000\n7|i|j||0.000000\n");
}

// A Yes/No field holds -1 or 0 whatever text the row gives, as Jet keeps
// one; a change after the load is held to those values too.
TEST_F(ProjectTableRows, YesNoFieldsHoldMinusOneOrZero) {
    const std::vector<TFieldLayoutEntry> fields = {Field("ID", 3), Field("Flag", 5)};
    CreateProjectTableRows(*memory_, fields);
    const struct {
        const char* text;
        int stored;
    } cases[] = {{"1", -1}, {"0", 0}, {"-1", -1}, {"7", -1}, {"", 0}, {"True", 0}};
    size_t at = 0;
    LoadProjectTableRows(*memory_, fields, [&](TRowTexts& row) {
        if (at == std::size(cases)) return false;
        row = {{"ID", std::to_string(at + 1)}, {"Flag", cases[at].text}};
        ++at;
        return true;
    });
    auto stored = [&](int id) {
        auto rs =
            memory_->OpenRecordsetBound(std::string("SELECT Flag + 0 AS F FROM ") + kProjectTableRows + " WHERE ID = ?", {id});
        return rs->GetInteger("F");
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(stored(static_cast<int>(i) + 1), cases[i].stored) << cases[i].text;
    memory_->Execute(std::string("UPDATE ") + kProjectTableRows + " SET Flag = 5 WHERE ID = 2");
    EXPECT_EQ(stored(2), -1);
}

TEST_F(ProjectTableRows, ALoadThatFailsKeepsTheRowsBefore) {
    CreateProjectTableRows(*memory_, kFields);
    LoadProjectTableRows(*memory_, kFields, [n = 0](TRowTexts& row) mutable {
        row = {{"ID", std::to_string(++n)}};
        return n <= 2;
    });
    // The source fails at its second row: the first row and the clearing go back.
    EXPECT_ANY_THROW(LoadProjectTableRows(*memory_, kFields, [n = 0](TRowTexts& row) mutable {
        if (++n == 2) throw ExceptionQVX("read failed");
        row = {{"ID", "9"}};
        return true;
    }));
    EXPECT_EQ(Rows(), "1||||0.000000\n2||||0.000000\n");
}

TEST_F(ProjectTableRows, FieldNamesThatAreNotPlainAreRefused) {
    for (const char* name : {"A]; DROP TABLE x; --", "", "a.b", "N\"", "x'y"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(PlainRowFieldName(name));
        EXPECT_THROW(CreateProjectTableRows(*memory_, {Field("ID", 3), Field(name, 24, 10)}), ExceptionQVX);
    }
    for (const char* name : {"GPSTimeBeg", "dX", "Row 2", "_a1"}) EXPECT_TRUE(PlainRowFieldName(name)) << name;
}

TEST_F(ProjectTableRows, VectorVisibilityIsAllOrNothing) {
    for (int id : {1, 2, 3}) project_->Execute("INSERT INTO Vector (VectorID) VALUES (" + std::to_string(id) + ")");
    SetVectorsVisible(*project_, {1, 3}, false);
    EXPECT_EQ(Sql("SELECT group_concat(Visible) FROM (SELECT * FROM Vector ORDER BY VectorID)"), "0,-1,0\n");
    SetVectorsVisible(*project_, {3}, true);
    EXPECT_EQ(Sql("SELECT group_concat(Visible) FROM (SELECT * FROM Vector ORDER BY VectorID)"), "0,-1,-1\n");
    // The last vector refuses: the first one's change goes back.
    Sql("CREATE TRIGGER refuse BEFORE UPDATE OF Visible ON Vector WHEN NEW.VectorID = 3 BEGIN SELECT RAISE(ABORT, 'refused'); "
        "END");
    EXPECT_ANY_THROW(SetVectorsVisible(*project_, {2, 3}, false));
    EXPECT_EQ(Sql("SELECT group_concat(Visible) FROM (SELECT * FROM Vector ORDER BY VectorID)"), "0,-1,-1\n");
}

TEST_F(ProjectTableRows, SolutionFlagsByNameOnly) {
    project_->Execute("INSERT INTO Solution (SolutionID, Visible, EnableForAdjust) VALUES (4, -1, -1)");
    project_->Execute("INSERT INTO Solution (SolutionID, Visible, EnableForAdjust) VALUES (5, -1, -1)");
    SetSolutionFlag(*project_, 4, "Visible", false);
    SetSolutionFlag(*project_, 5, "EnableForAdjust", false);
    EXPECT_EQ(Sql("SELECT group_concat(Visible || '/' || EnableForAdjust) FROM (SELECT * FROM Solution ORDER BY SolutionID)"),
              "0/-1,-1/0\n");
    EXPECT_THROW(SetSolutionFlag(*project_, 4, "Visible = 0, dX", true), ExceptionQVX);
}

}  // namespace
}  // namespace qvx
