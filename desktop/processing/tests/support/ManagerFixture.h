// A processing manager over a fresh project made from the templates, with
// a host that records what the manager asks of the windows.
#pragma once

#include "GnssTestDb.h"
#include "core/Params.h"
#include "processing/ImportKinds.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace managertest {

// What the manager did, in one place: the host and its windows hold a reference to this record, so
// entries and gauge steps add up over all of them and outlive a closed window.
struct Record {
    std::vector<std::string> errors, warnings, captions, logLines;
    // Below zero nothing is ever cancelled; 0 cancels before the first step; with 3, the third
    // SetGauge call makes the windows report a cancel, and they go on doing so while the count
    // stands.
    int cancelAfterGauges = -1;  // Cancel is pressed once this many gauge steps have run
    int gauges = 0;
    // The answer given to each question; unless a test sets it, the host declines.
    bool confirm = false;
    std::vector<std::string> confirmations;
};

class RecordingProgress : public qvx::TQVX_ProgressWindow {
public:
    explicit RecordingProgress(Record& r) : r_(r) {}
    void Show() override {}
    void SetCaption(const std::string& t) override { r_.captions.push_back(t); }
    void SetGauge(int) override { ++r_.gauges; }
    // The count is the record's, not this window's, so steps run in an earlier window bring the
    // cancel nearer.
    bool CancelPressed() const override { return r_.cancelAfterGauges >= 0 && r_.gauges >= r_.cancelAfterGauges; }

private:
    Record& r_;
};

class RecordingLog : public qvx::TQVX_LogWindow {
public:
    explicit RecordingLog(Record& r) : r_(r) {}
    void Show() override {}
    void SetCaption(const std::string& t) override { r_.captions.push_back(t); }
    void SetGauge(int) override { ++r_.gauges; }
    bool Cancelled() const override { return r_.cancelAfterGauges >= 0 && r_.gauges >= r_.cancelAfterGauges; }
    void AddLine(const std::string& l) override { r_.logLines.push_back(l); }
    // Returns the lines of every log window opened on this record, not just those added through
    // this one.
    std::vector<std::string> Lines() const override { return r_.logLines; }

private:
    Record& r_;
};

class RecordingHost : public qvx::TQVX_ProcessHost {
public:
    explicit RecordingHost(Record& r) : r_(r) {}
    // The caller owns the window, but the window writes to the host's record, which must outlive
    // it.
    std::unique_ptr<qvx::TQVX_ProgressWindow> CreateProgressWindow() override { return std::make_unique<RecordingProgress>(r_); }
    std::unique_ptr<qvx::TQVX_LogWindow> CreateLogWindow() override { return std::make_unique<RecordingLog>(r_); }
    void ShowError(const std::string& t) override { r_.errors.push_back(t); }
    void ShowWarning(const std::string& t) override { r_.warnings.push_back(t); }
    bool Confirm(const std::string& t) override {
        r_.confirmations.push_back(t);
        return r_.confirm;
    }

private:
    Record& r_;
};

inline std::string TestFile(const std::string& name) { return std::string(MZ_TESTDATA_DIR) + "/" + name; }

struct Fixture {
    Fixture() : props(db.project.get(), db.param.get()), params(db.param.get()), host(record) {
        props.ProjectFile = db.File("p.wqa");
        props.Load(0, false);
        props.MakeCurrent();
        qvx::SetProcessParams(&params);
        manager = std::make_unique<qvx::TQVX_ProcessManager>(db.project.get(), db.param.get(), &props, &host);
    }
    // The manager goes first, while the process parameters are still set; they are then cleared
    // because params dies with the fixture.
    ~Fixture() {
        manager.reset();
        qvx::SetProcessParams(nullptr);
    }
    // Null reads as 0, so a Max over an empty table gives 0 just as a count of no rows does.
    int Count(const std::string& sql) {
        dao::Variant v;
        db.project->QueryValueBound(sql, {}, 0, v);
        return v.IsNull() ? 0 : v.AsInt32();
    }
    // A copy of a test file in the project's folder under another name.
    std::string Copy(const std::string& testFile, const std::string& name) {
        const std::string to = db.File(name);
        // A second copy under the same name replaces the first instead of throwing.
        std::filesystem::copy_file(TestFile(testFile), to, std::filesystem::copy_options::overwrite_existing);
        return to;
    }
    static qvx::RFileInfo Info(const std::string& path, qvx::ImportKind type = qvx::ImportKind::Observation) {
        qvx::RFileInfo i;
        i.FileName = path;
        i.ShortName = std::filesystem::path(path).filename().string();
        i.FileType = type;
        return i;
    }
    // All paths go to the manager in one call and share one type; failures are to be looked up in
    // record.errors.
    void Import(const std::vector<std::string>& paths, qvx::ImportKind type = qvx::ImportKind::Observation) {
        qvx::TFileInfoArray files;
        for (const auto& p : paths) files.push_back(Info(p, type));
        manager->ImportFiles(files, true);
    }
    // The pointers are borrowed from the manager and must not be deleted.
    std::vector<qvx::TQVX_Recordset*> Recordsets() const {
        std::vector<qvx::TQVX_Recordset*> v;
        for (int i = 0; i < manager->Recordsets().Count(); ++i)
            v.push_back(static_cast<qvx::TQVX_Recordset*>(manager->Recordsets().Items(i)));
        return v;
    }

    // Declaration order matters: props and params take pointers from db, host refers to record,
    // and destruction runs in reverse, so db goes last.
    GnssTestDb db;
    qvx::TQVX_ProjectProperties props;
    qvx::TQVX_Params params;
    Record record;
    RecordingHost host;
    std::unique_ptr<qvx::TQVX_ProcessManager> manager;
};

}  // namespace managertest
