// A small database kind over DBBase for the tests: Params, CoordSystems,
// Maps (referring to CoordSystems), Layers and Symbols, schema version
// "160419" by default, with upgrade steps 150702 -> 150917 -> 160419 whose
// second step can be made to fail or to kill the process part-way.
#pragma once

#include "base/DBBase.h"
#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace mvtest {

using namespace q7kdatabase;

inline std::vector<std::string> TestScript() {
    return {
        "CREATE TABLE Params (ObjID BLOB(16) NOT NULL, Name TEXT NOT NULL, Type INT NOT NULL, Size INT NOT NULL, "
        "Value BLOB NULL, CONSTRAINT pk_Params PRIMARY KEY (ObjID, Name))",
        "CREATE TABLE CoordSystems (ID BLOB(16) UNIQUE NOT NULL PRIMARY KEY, Name TEXT NOT NULL, Sys TEXT NOT NULL, "
        "Zone TEXT NOT NULL, VSys TEXT NOT NULL, VZone TEXT NOT NULL, CoordSysType INT NOT NULL, CTime REAL NOT NULL, "
        "Transform TEXT NOT NULL)",
        "CREATE UNIQUE INDEX ind_CoordSys ON CoordSystems (Sys, Zone, VSys, VZone)",
        "CREATE TABLE Maps (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NOT NULL, CTime REAL NOT NULL, ATime REAL NOT "
        "NULL, BriefName TEXT NULL, MapType INT NOT NULL, Current INT NOT NULL, CoordSysID BLOB(16) NOT NULL "
        "CONSTRAINT fk_Maps_CS REFERENCES CoordSystems (ID) ON DELETE RESTRICT ON UPDATE CASCADE, Scale REAL NOT NULL, "
        "CentreR1 REAL NOT NULL, CentreR2 REAL NOT NULL, Background TEXT NULL)",
        "CREATE UNIQUE INDEX ind_Maps_Name ON Maps (Name)",
        "CREATE TABLE Layers (ID BLOB(16) NOT NULL PRIMARY KEY, MapID BLOB(16) NULL, Name TEXT NULL)",
        "CREATE TABLE Symbols (ID BLOB(16) NOT NULL PRIMARY KEY, Name TEXT NULL, Code INT NOT NULL DEFAULT 0, Icon "
        "BLOB NULL DEFAULT NULL, Zava TEXT NULL, MapSize REAL NULL)",
    };
}

class TestDB : public DBBase {
public:
    enum class StepFault { None, Fail, Kill };

    explicit TestDB(const char* version = "160419", std::vector<std::string> script = TestScript()) {
        SetSoftwareDBVersion(version);
        SetDefaultDBFileName(u"test.db3");
        SetDBDirStructure({u"Pictures", u"Raw Data"});
        SetDBStructureScript(std::move(script));
        static const DBUpdater kUpdaters[] = {
            {static_cast<DBUpdater::Step>(&TestDB::DBUpdate_150702), "150702"},
            {static_cast<DBUpdater::Step>(&TestDB::DBUpdate_150917), "150917"},
        };
        SetUpdaters(kUpdaters, 2);
    }

    StepFault fault = StepFault::None;
    int stepsRun = 0;

    using DBBase::AddBackgroundToMapsTable;
    using DBBase::BeginUnit;
    using DBBase::CopyTable;
    using DBBase::CreateTableCopy;
    using DBBase::CreateTempName;
    using DBBase::DeleteFrom;
    using DBBase::EndUnit;
    using DBBase::RenameTable;
    using DBBase::SaveInt0x01020304;
    using DBBase::SetDBVersion;

private:
    DBRes DBUpdate_150702() {
        ++stepsRun;
        DBRes r = BeginTransaction();
        if (r == dbres::Ok) r = RunScript("CREATE TABLE Step150702 (X INT)");
        if (r == dbres::Ok) r = SetDBVersion("150917");
        if (r == dbres::Ok) r = CommitTransaction();
        if (r != dbres::Ok) RollbackTransaction();
        return r;
    }

    DBRes DBUpdate_150917() {
        ++stepsRun;
        DBRes r = BeginTransaction();
        if (r == dbres::Ok) r = RunScript("CREATE TABLE Step150917 (X INT)");
        if (r == dbres::Ok && fault == StepFault::Kill) raise(SIGKILL);
        if (r == dbres::Ok && fault == StepFault::Fail) r = RunScript("CREATE TABLE Step150917 (X INT)");
        if (r == dbres::Ok) r = SetDBVersion("160419");
        if (r == dbres::Ok) r = CommitTransaction();
        if (r != dbres::Ok) RollbackTransaction();
        return r;
    }
};

// A fresh folder under the temporary folder, removed with the fixture.
class TempFolder : public mztest::TempFolder {
public:
    TempFolder() : mztest::TempFolder("mapvault"), path_(Path().string()) {}
    const std::string& path() const { return path_; }
    std::u16string wide() const { return std::u16string(path_.begin(), path_.end()); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Output of the sqlite3 command-line program.
inline std::string Sqlite3(const std::string& file, const std::string& sql) {
    const std::string cmd = "sqlite3 '" + file + "' \"" + sql + "\"";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// A database created fresh in a temporary folder, open.
class CreatedDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
        ASSERT_EQ(db.Create(), 0);
    }
    TempFolder dir;
    TestDB db;
};

// A database of that version created in the folder and closed again.
inline void MakeFile(const TempFolder& dir, const char* version) {
    TestDB db(version);
    ASSERT_EQ(db.SetDBDir(dir.wide()), 0);
    ASSERT_EQ(db.Create(), 0);
    ASSERT_EQ(db.CloseDB(), 0);
}

}  // namespace mvtest
