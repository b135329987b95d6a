// Tasks in a new catalogue: saving, lazy reading, what a second save
// writes (the statements SQLite ran), removals and the cascade on delete.
#include "MapTestSupport.h"

#include "catalogue/GeneralMapsDataDB.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace q7kdatabase;
using namespace mvtest;

// Gives each test a new catalogue in its own folder and logs the row-changing statements SQLite
// runs on db's connection, so a test can tell what a Save wrote and not just what the tables hold
// afterwards.
class Tasks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
        ASSERT_EQ(db.Create(), 0);
        // Set after Create, so the statements that build the catalogue are not in writes.
        sqlite3_trace_v2(db.GetDB(), SQLITE_TRACE_STMT, &Tasks::Trace, this);
    }
    // Static because SQLite calls it through a C function pointer; the fixture comes back as the
    // context argument. The match is on the first six characters in upper case, so a statement
    // starting with REPLACE would not be logged.
    static int Trace(unsigned, void* self, void* stmt, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        if (sql &&
            (std::strncmp(sql, "INSERT", 6) == 0 || std::strncmp(sql, "UPDATE", 6) == 0 || std::strncmp(sql, "DELETE", 6) == 0))
            static_cast<Tasks*>(self)->writes.push_back(sql);
        return 0;
    }
    // Goes by the file's path and not through db, so the checks do not rest on the code under
    // test.
    std::string Q(const std::string& sql) { return Trim(Sqlite3(dir.file("GenMapsData.db3"), sql)); }
    Task NewTask() {
        Task task;
        task.SetName(u"Stake out");
        for (int s = 0; s < 2; ++s) {
            TaskStage stage;
            stage.SetName(s == 0 ? u"Setup" : u"Measure");
            stage.SetParam(u"a", u"1");
            stage.SetParam(u"b", u"2");
            // A position past the end appends, so 99 keeps the order Setup, Measure.
            task.AddStage(stage, 99);
        }
        task.Rebind(&db, dbschema::IdNull);
        return task;
    }
    // Declared before db and so destroyed after it: the folder outlives the connection to the file
    // in it.
    TempFolder dir;
    GeneralMapsDataDB db;
    std::vector<std::string> writes;
};

TEST_F(Tasks, SaveAndReadBackLazily) {
    Task task = NewTask();
    ASSERT_EQ(task.Save(), 0);
    EXPECT_EQ(task.GetDBOS(), DBOS_Stored);
    for (unsigned i = 0; i < 2; ++i) {
        const TaskStage& s = task.GetStages()[i];
        EXPECT_EQ(s.GetDBOS(), DBOS_Stored);
        for (const auto& p : const_cast<TaskStage&>(s).GetParams()) EXPECT_GE(p.GetID(), 0);
    }
    EXPECT_EQ(Q("SELECT group_concat(Name || [Order]) FROM (SELECT * FROM TaskStages ORDER BY [Order])"), "Setup0,Measure1");
    EXPECT_EQ(Q("SELECT count(*) FROM TaskStageParams"), "4");

    Task back;
    ASSERT_EQ(db.GetTask(task.GetID(), back), 0);
    EXPECT_EQ(back.GetStagesState(), TaskList::Stored);
    EXPECT_TRUE(back.GetStages().empty());
    // GetStages only shows what is in memory; asking for the count is what reads the stages.
    // Parameters work alike: GetParamValue gives an empty text until GetParamsCount has read them.
    ASSERT_EQ(back.GetStagesCount(), 2u);
    TaskStage* stage = back.GetStage(1);
    EXPECT_EQ(stage->GetName(), u"Measure");
    EXPECT_EQ(stage->GetParamValue(u"b"), u"");  // not read yet
    ASSERT_EQ(stage->GetParamsCount(), 2u);
    EXPECT_EQ(stage->GetParamValue(u"b"), u"2");
}

TEST_F(Tasks, SecondSaveWritesOnlyChangedRows) {
    Task task = NewTask();
    ASSERT_EQ(task.Save(), 0);
    writes.clear();
    ASSERT_EQ(task.Save(), 0);
    // The macro evaluates the streamed message only on failure, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(writes.empty()) << writes.front();
    task.GetStage(1)->GetParam(0)->SetValue(u"changed");
    ASSERT_EQ(task.Save(), 0);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].rfind("UPDATE TaskStageParams", 0), 0u);
}

// A removed parameter's row id that SQLite hands out again is never deleted a second time.
TEST_F(Tasks, ReusedRowIdIsNotDeleted) {
    Task task = NewTask();
    ASSERT_EQ(task.Save(), 0);
    TaskStage* stage = task.GetStage(1);
    // The last parameter of the last stage has the highest row id. SQLite normally gives a new row
    // the highest id plus one, so deleting this row frees its id for the next insert.
    const int lastId = stage->GetParam(1)->GetID();
    ASSERT_EQ(stage->DeleteParam(1), 0);
    ASSERT_EQ(task.Save(), 0);
    EXPECT_TRUE(stage->GetDeletedParamIDs().empty());
    stage->SetParam(u"c", u"3");
    ASSERT_EQ(task.Save(), 0);
    EXPECT_EQ(stage->GetParam(1)->GetID(), lastId);  // SQLite reused the row id
    // Had the removed id stayed on the list, this save would delete the row of "c", which now
    // carries it.
    ASSERT_EQ(task.Save(), 0);
    EXPECT_EQ(Q("SELECT Param FROM TaskStageParams WHERE ID=" + std::to_string(lastId)), "c");
    // Out of range: 13, and a never-stored parameter records no removal.
    EXPECT_EQ(stage->DeleteParam(stage->GetParamsCount()), 13);
}

TEST_F(Tasks, StageEditsAndDeleteTask) {
    Task task = NewTask();
    TaskStage third;
    third.SetName(u"Report");
    task.AddStage(third, 99);
    ASSERT_EQ(task.Save(), 0);
    ASSERT_EQ(task.DeleteStage(0u), 0);
    // The remaining stages move up, Measure from 1 to 0, so their rows need an update although
    // nothing else in them changed.
    EXPECT_EQ(task.GetStages()[0].GetDBOS(), DBOS_Changed);
    ASSERT_EQ(task.Save(), 0);
    EXPECT_EQ(Q("SELECT group_concat(Name || [Order]) FROM (SELECT * FROM TaskStages ORDER BY [Order])"), "Measure0,Report1");
    EXPECT_EQ(task.DeleteStage(boost::uuids::uuid{}), 13);
    std::vector<Task> all;
    ASSERT_EQ(db.GetTaskList(all), 0);
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(db.DeleteTask(task.GetID()), 0);
    // Counts cannot be negative, so a sum of 0 proves all three tables empty.
    EXPECT_EQ(Q("SELECT (SELECT count(*) FROM Tasks) + (SELECT count(*) FROM TaskStages) + "
                "(SELECT count(*) FROM TaskStageParams)"),
              "0");
    Task gone;
    EXPECT_EQ(db.GetTask(task.GetID(), gone), 19);
}

}  // namespace
