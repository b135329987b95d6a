#include "core/BaseObject.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace qvx {
namespace {

TEST(BaseObject, WholePercentsReportedOnce) {
    TQVX_BaseObject obj;
    obj.Name = "job";
    std::vector<int> seen;
    obj.OnProgress = [&](TQVX_BaseObject& sender, const std::string& text, double, int percent, bool&) {
        EXPECT_EQ(&sender, &obj);
        EXPECT_EQ(text, "job");
        seen.push_back(percent);
    };
    obj.StartProgress(1000);
    EXPECT_EQ(obj.Step(), 11);
    for (int i = 0; i <= 1000; ++i) obj.Progress(i);
    obj.Progress(5);  // going back reports nothing
    ASSERT_EQ(seen.size(), 91u);
    for (int i = 0; i <= 90; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    obj.StartProgress(0);
    EXPECT_EQ(obj.Step(), 1);
}

TEST(BaseObject, CancelRaises) {
    TQVX_BaseObject quiet;
    quiet.StartProgress(10);
    EXPECT_NO_THROW(quiet.Progress(10));
    TQVX_BaseObject obj;
    obj.OnProgress = [](TQVX_BaseObject&, const std::string&, double, int percent, bool& cancel) {
        cancel = percent >= 3;
    };
    obj.StartProgress(100);
    EXPECT_NO_THROW(obj.Progress(2));
    try {
        for (int i = 0; i < 100; ++i) obj.ProgressStep();
        FAIL() << "no cancel";
    } catch (const ExcCancelledByUser& e) {
        EXPECT_STREQ(e.what(), "Cancelled by user");
    }
}

TEST(BaseObject, LogLines) {
    TQVX_BaseObject obj;
    obj.Name = "Upgrade";
    obj.Log("ignored without a sink");
    std::vector<std::string> lines;
    obj.SetLogSink([&](const std::string& l) { lines.push_back(l); });
    obj.Log("step 5 %d \\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d\d:\d\d:\d\d: Upgrade: step 5 %d \\n)"))) << lines[0];
}

class Rows : public DbRecordsetLink {
public:
    explicit Rows(int* freed) : freed_(freed) {}
    ~Rows() override { ++*freed_; }
    bool Eof() const override { return true; }
    void MoveNext() override {}
    DbValue Get(std::string_view) const override { return {}; }
    void AddNew() override {}
    void Set(std::string_view, DbValue) override {}
    void Update() override {}

private:
    int* freed_;
};

class Db : public DbLink {
public:
    std::string lastSql;
    int freed = 0;
    std::vector<DbRow> Query(std::string_view) override { return {}; }
    void Execute(std::string_view) override {}
    std::unique_ptr<DbRecordsetLink> OpenRecordset(std::string_view sql) override {
        lastSql = sql;
        return std::make_unique<Rows>(&freed);
    }
};

class Thing : public TQVX_Object {
public:
    using TQVX_Object::TQVX_Object;
    bool Read() override { return true; }
    void Write() override {}
};

TEST(BaseObject, TableObjects) {
    Db project, param;
    SetProcessParamDatabase(&param);
    Thing t(&project, nullptr);
    EXPECT_EQ(t.ParamDatabase, &param);
    SetProcessParamDatabase(nullptr);
    t.TableName = "Points";
    t.PrepareForWrite();
    EXPECT_EQ(project.lastSql, "SELECT * FROM [Points]");
    ASSERT_NE(t.WriteRecordset(), nullptr);
    t.EndWrite();
    EXPECT_EQ(project.freed, 1);
    int freed = 0;
    t.SetRecordset(std::make_unique<Rows>(&freed), true);
    t.SetRecordset(std::make_unique<Rows>(&freed), true);
    EXPECT_EQ(freed, 1);
    EXPECT_TRUE(t.Eof());
    Thing none;
    try {
        none.PrepareForWrite();
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "TQVXObject.PrepareForWrite: Database is not assigned");
    }
}

class Job : public TQVX_Process {
public:
    explicit Job(std::vector<std::string>* events) : events_(events) {}
    ~Job() override { events_->push_back("destroyed"); }

private:
    std::vector<std::string>* events_;
};

TEST(BaseObject, ProcessFinishesThenFrees) {
    std::vector<std::string> events;
    int restored = 0;
    SetCursorHooks({[] { return 7; }, [&](int saved) { restored += saved == 7; }});
    Job* job = TQVX_Process::Launch(std::make_unique<Job>(&events));
    job->Message = "done";
    job->Flag = true;
    job->OnFinish = [&](TQVX_Process&, const std::string& text, bool flag) {
        events.push_back("finish " + text + (flag ? " 1" : " 0"));
    };
    job->OnFreed = [&] { events.push_back("freed"); };
    job->Start();
    job->Finish();
    SetCursorHooks({});
    EXPECT_EQ(events, (std::vector<std::string>{"finish done 1", "destroyed", "freed"}));
    EXPECT_EQ(restored, 1);
}

}  // namespace
}  // namespace qvx
