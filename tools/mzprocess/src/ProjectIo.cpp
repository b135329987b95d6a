#include "ProjectIo.h"

#include "ProjectGuard.h"
#include "Runs.h"

#include "core/BaseObject.h"
#include "core/Folders.h"
#include "core/MessageDialog.h"
#include "core/ProjectFiles.h"
#include "core/VersionControl.h"
#include "importexport/AntennaDatabase.h"
#include "platform/ShellFolders.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"
#include "utils/OutputCheck.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>

namespace fs = std::filesystem;
using namespace qvx;

namespace mzp {

namespace {

class ConsoleMessages : public MessageDialogService {
public:
    int Show(const MessageDialogRequest& r) override {
        std::cerr << "mzprocess: " << r.text << "\n";
        return mrNo;
    }
    void ShowStandardError(const std::string& text) override { std::cerr << "mzprocess: " << text << "\n"; }
};

bool LooksLikeSqlite(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    in.read(head, 16);
    return in.gcount() == 16 && std::string(head, 15) == "SQLite format 3";
}

// Commits of a connection to a file that is not yet or never the user's
// (the output before its replacement commits and syncs it once, the run's
// parameter copy) need not each wait for the disk: a crash loses the file
// whatever it holds.
void CommitWithoutSync(TXNV_Database& db) {
    sqlite3_exec(db.Database().Handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
}

std::string TempBase() {
    const char* base = getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

// How long a killed run's leftovers must have lain before a new run takes
// them: the moment between a file's making and its lock, and more.
constexpr std::chrono::seconds kLeftoverAge{30};

// What killed runs left: their work folders and the temporaries beside out.
void RemoveLeftovers(const fs::path& out) {
    for (const char* prefix : {"mzprocess-", "mzprocess-new-"}) utils::RemoveDeadTempFolders(TempBase(), prefix, kLeftoverAge);
    durable::RemoveDeadTemporaries(out, kLeftoverAge);
}

// A copy of the user's parameter database of the program in the work
// folder, so that the user's file is only read, made beside the input's
// check: its path, empty when there is none; why the copy failed in failure.
std::string CopyUserParam(const std::string& workDir, std::string& failure) {
    const fs::path from = UserParamDatabasePath();
    std::error_code ec;
    if (!fs::is_regular_file(from, ec)) return {};
    const fs::path to = fs::path(workDir) / "UserParam.zqd";
    try {
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    return to.string();
}

// That copy opened; null when there is none or it does not open (told in notes).
std::unique_ptr<TXNV_Database> OpenUserParam(const std::string& copy, const std::string& failure,
                                             std::vector<std::string>& notes) {
    if (copy.empty()) return nullptr;
    try {
        if (!failure.empty()) throw std::runtime_error(failure);
        auto db = TXNV_Database::Create(copy, TXNV_Database::DatabasesPassword());
        dao::Variant rows;
        db->QueryValue("SELECT Count(*) FROM Antenna", {}, 0, rows);
        return db;
    } catch (const std::exception& e) {
        notes.push_back("the antennas of the program's parameter database were not read (" + std::string(e.what()) +
                        "); the shipped calibrations used");
        return nullptr;
    }
}

// The import's closing message ("4 files imported, 1 refused: ..."), kept
// for the account a run prints.
class MessageKeepingHost : public TQVX_ProcessHost {
public:
    void ShowError(const std::string& text) override { Messages.push_back(text); }
    std::vector<std::string> Messages;
};

}  // namespace

void InstallConsoleMessages() {
    static bool done = false;
    if (!done) SetMessageDialogService(std::make_shared<ConsoleMessages>());
    done = true;
}

utils::TempFolder MakeWorkFolder(const std::string& prefix) {
    utils::TempFolder folder(TempBase(), prefix);
    folder.Lock();
    return folder;
}

void ProgressFile::Write(const std::string& text) {
    if (path_.empty()) return;
    std::lock_guard<std::mutex> g(lock_);
    try {
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
            // Never blocks on a pipe without a reader, never becomes the controlling terminal.
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                const std::string line = text + "\n";
                [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
                ::close(fd);
            }
            return;
        }
        durable::Replacement part(path_);
        {
            std::ofstream out(part.Path(), std::ios::binary | std::ios::trunc);
            out << text << "\n";
        }
        part.Commit();
    } catch (const std::exception&) {
        // the progress file is a courtesy; processing goes on without it
    }
}

void StageClock::operator()(const char* what) const {
    if (on_) std::cerr << what << " " << std::chrono::duration<double>(Clock::now() - start_).count() << "\n";
}

void Project::Open(const std::string& path, const std::string& paramPath, TQVX_ProcessHost* host) {
    Open(TXNV_Database::Create(path, TXNV_Database::DatabasesPassword()), path, paramPath, host);
}

void Project::Open(std::unique_ptr<TXNV_Database> db, const std::string& path, const std::string& paramPath,
                   TQVX_ProcessHost* host) {
    Db = std::move(db);
    Param = TXNV_Database::Create(paramPath, TXNV_Database::DatabasesPassword());
    Props = std::make_unique<TQVX_ProjectProperties>(Db.get(), Param.get());
    Props->ProjectFile = path;
    Props->Load(0, false);
    Props->MakeCurrent();
    Params = std::make_unique<TQVX_Params>(Param.get());
    SetProcessParams(Params.get());
    Manager = std::make_unique<TQVX_ProcessManager>(Db.get(), Param.get(), Props.get(), host);
}

void Project::Load() {
    Manager->ImportFiles({}, false);
    Manager->LoadSolutions();
}

Project::~Project() {
    Manager.reset();
    SetProcessParams(nullptr);
    Params.reset();
    Props.reset();
    Param.reset();
    Db.reset();
}

void FillParam(const fs::path& to) {
    fs::copy_file(platform::ProgramDir() / "paramclear.zqd", to, fs::copy_options::overwrite_existing);
    auto param = TXNV_Database::Create(to.string(), TXNV_Database::DatabasesPassword());
    LoadShippedAntennas(*param, (platform::ProgramDir() / "Antennas").string());
}

std::string ParamCopy(const std::string& workDir) {
    const fs::path filled = platform::ProgramDir() / kParamTemplate;
    const fs::path to = fs::path(workDir) / "Param.zqd";
    std::error_code ec;
    if (fs::is_regular_file(filled, ec))
        fs::copy_file(filled, to, fs::copy_options::overwrite_existing);
    else
        FillParam(to);
    return to.string();
}

ProjectCopy::ProjectCopy(RunContext& ctx, ProcessOutcome& outcome, std::string& error)
    : ctx_(ctx), outcome_(outcome), error_(error) {}

int ProjectCopy::Open() {
    int rc = CopyInput();
    if (rc == kExitProcessed) rc = CheckVersion();
    if (rc != kExitProcessed) return Damaged() ? kExitNotProject : rc;
    ctx_.Stage("opened");
    // The copy's bytes go to the disk while the project loads and the
    // engines run, so that the syncs of the results' commit and of the
    // replacement write only what changed (the sync's outcome that counts
    // is the replacement's own).
    earlySync_ = std::async(std::launch::async, [path = part_->Path()] {
        std::error_code ignored;
        durable::SyncFile(path, ignored);
    });
    return kExitProcessed;
}

// The input checked (a project, sound so far) and copied to the output's replacement, and the run's work folder.
int ProjectCopy::CopyInput() {
    const ProcessRequest& req = ctx_.Request;
    std::error_code ec;
    if (!fs::is_regular_file(req.In, ec)) {
        error_ = req.In + " is not a project: " + outputcheck::NotRegularFile(req.In);
        return kExitNotProject;
    }
    if (!LooksLikeSqlite(req.In)) {
        error_ = req.In + " is not a project";
        return kExitNotProject;
    }
    outPath_ = fs::absolute(req.Out);
    RemoveLeftovers(outPath_);
    // The project is someone else's file: every statement on it ends by the
    // budget and a tenth more, a minute at least, whatever its content does.
    if (req.BudgetSeconds > 0)
        deadline_.Set(sqlbridge::StatementDeadline::Clock::now() +
                      std::chrono::milliseconds(static_cast<int64_t>(1100 * req.BudgetSeconds) + 60000));
    std::string writeError;
    try {
        part_ = std::make_unique<durable::Replacement>(outPath_);
    } catch (const std::exception& e) {
        writeError = e.what();
    }
    workFolder_.emplace(MakeWorkFolder("mzprocess-"));
    work_ = workFolder_->Path().string();
    // The input, the shipped parameters and the user's are copied while
    // the input is checked; nothing opens the copies before the check has
    // passed (a refused file's copy goes with the replacement).
    std::future<void> copies;
    if (part_)
        copies = std::async(std::launch::async, [&] {
            try {
                fs::copy_file(req.In, part_->Path(), fs::copy_options::overwrite_existing);
            } catch (const std::exception& e) {
                writeError = e.what();
                return;
            }
            try {
                paramPath_ = ParamCopy(work_);
                userParamPath_ = CopyUserParam(work_, userParamFailure_);
            } catch (...) {
                paramError_ = std::current_exception();
            }
        });
    // The input's pages are checked while it is copied and loaded, its damage told before any engine runs (Damaged).
    const int rc = CheckUploadedProject(req.In, deadline_, error_, &pagesCheck_);
    if (copies.valid()) copies.get();
    if (rc != kExitProcessed) return rc;
    if (!writeError.empty()) {
        error_ = "cannot write " + outPath_.string() + ": " + writeError;
        return kExitFailure;
    }
    workFolder_->Keep(req.KeepWork);
    if (req.KeepWork) outcome_.WorkDir = work_;
    ctx_.Progress.Write("Opening " + fs::path(req.In).filename().string());
    return kExitProcessed;
}

// The copy's version (a newer project refused, an older one upgraded) on
// the connection the project then loads on, and its record sets counted.
int ProjectCopy::CheckVersion() {
    try {
        auto db = TXNV_Database::Create(part_->Path().string(), TXNV_Database::DatabasesPassword());
        GuardConnection(db->Database().Handle(), deadline_);
        CommitWithoutSync(*db);
        TQVX_VersionControl vc(db.get(), nullptr);
        const int version = vc.GetProjectVersion();
        if (version > vc.StepCount) {
            error_ = "the project's version " + std::to_string(version) + " is newer than this program's " +
                     std::to_string(vc.StepCount) + "; it needs a newer mzprocess";
            return kExitNewerProject;
        }
        if (version != vc.StepCount) {
            vc.Execute();
            ctx_.Notes.push_back("project upgraded from version " + std::to_string(version) + " to " +
                                 std::to_string(vc.StepCount));
        }
        dao::Variant count;
        db->QueryValueBound("SELECT Count (*) FROM [Recordset]", {}, 0, count);
        recordsets_ = count.IsNull() ? 0 : static_cast<size_t>(std::max(0, count.AsInt32()));
        projectDb_ = std::move(db);
    } catch (const std::exception& e) {
        error_ = deadline_.Passed() ? "the project was still being opened when its time ran out"
                                    : std::string("cannot open the project: ") + e.what();
        return kExitFailure;
    }
    return kExitProcessed;
}

bool ProjectCopy::Damaged() {
    if (pagesCheck_.valid()) {
        damage_ = pagesCheck_.get();
        ctx_.Stage("pages checked");
    }
    if (damage_.empty()) return false;
    error_ = damage_;
    return true;
}

void ProjectCopy::CopyParameters() {
    projectPath_ = part_->Path().string();
    if (paramError_) std::rethrow_exception(paramError_);
    userParam_ = OpenUserParam(userParamPath_, userParamFailure_, ctx_.Notes);
}

void ProjectCopy::Load() {
    p_.Open(std::move(projectDb_), projectPath_, paramPath_);
    CommitWithoutSync(*p_.Param);
    ctx_.Stage("checked");
    p_.Load();
    ctx_.Stage("loaded");
}

int ProjectCopy::PutInPlace(const std::string& engineWhy) {
    p_.Manager.reset();
    p_.Db.reset();
    p_.Param.reset();
    userParam_.reset();
    // The results' pages go to the disk while the file is checked, so
    // that the replacement's own sync (the one that counts) writes
    // nothing more; a file that fails its check is never named.
    std::future<void> sync = std::async(std::launch::async, [path = part_->Path()] {
        std::error_code ignored;
        durable::SyncFile(path, ignored);
    });
    // What takes the output's name is a sound file.
    const std::string damage = CheckWrittenFile(part_->Path().string());
    ctx_.Stage("output checked");
    sync.wait();
    if (!damage.empty()) {
        error_ = "the processed copy failed its check (" + damage + "); " + outPath_.string() + " was not written";
        return kExitFailure;
    }
    try {
        part_->Commit();
    } catch (const std::exception& e) {
        error_ = "cannot write " + outPath_.string() + ": " + e.what();
        return kExitFailure;
    }
    ctx_.Stage("committed");
    ctx_.Progress.Write("Done: " + outcome_.Summary);
    if (!engineWhy.empty()) {
        error_ = engineWhy;
        return kExitNoEngine;
    }
    return kExitProcessed;
}

int WriteParamTemplate(const std::string& out, std::string& error) {
    try {
        durable::Replacement part(out);
        FillParam(part.Path());
        part.Commit();
        return kExitProcessed;
    } catch (const std::exception& e) {
        error = "cannot write the parameter template " + out + ": " + e.what();
        return kExitFailure;
    }
}

namespace {

// How many receiver files the import read ended in no vector (a file merged
// into another counts as that one).
int FilesWithoutVector(Project& p) {
    std::set<int32_t> inVectors;
    for (int i = 0; i < p.Manager->Vectors().Count(); ++i) {
        const auto* v = static_cast<const TQVX_Vector*>(p.Manager->Vectors().Items(i));
        if (v->Rec1) inVectors.insert(v->Rec1->ID);
        if (v->Rec2) inVectors.insert(v->Rec2->ID);
    }
    int without = 0;
    for (const std::string& c : p.Manager->ReceiverFilesRead()) {
        bool vector = false;
        if (auto rows = p.Manager->FileRowsRead().find(c); rows != p.Manager->FileRowsRead().end())
            for (const int32_t fileId : rows->second) {
                auto rs = p.Db->OpenRecordsetBound("SELECT RecID FROM [Recordset] WHERE FileID = ?", {fileId});
                for (; !rs->Eof(); rs->MoveNext()) vector = vector || inVectors.count(rs->GetInteger("RecID")) > 0;
            }
        without += vector ? 0 : 1;
    }
    return without;
}

}  // namespace

int NewProject(const std::string& out, const std::vector<std::string>& files, std::string& summary, std::string& error,
               std::vector<std::string>* account, uint64_t unpackBudget) {
    InstallConsoleMessages();
    if (files.empty()) {
        error = "no receiver files given";
        return kExitFailure;
    }
    const fs::path outPath = fs::absolute(out);
    const utils::TempFolder workFolder = MakeWorkFolder("mzprocess-new-");
    const std::string work = workFolder.Path().string();
    int rc = kExitProcessed;
    try {
        // The files are read where they are: the project keeps the path and
        // name the user gave, and a stream is dated by its own file time.
        std::vector<std::string> given;
        for (const std::string& f : files) {
            if (!fs::is_regular_file(f)) {
                error = f + ": " + outputcheck::NotRegularFile(f);
                return kExitFailure;
            }
            given.push_back(fs::absolute(f).lexically_normal().string());
        }
        durable::Replacement part(outPath);
        fs::copy_file(ProjectTemplatePath(), part.Path(), fs::copy_options::overwrite_existing);
        MessageKeepingHost host;
        {
            Project p;
            p.Open(part.Path().string(), ParamCopy(work), &host);
            // made now, as the program's new projects are (the template carries no date)
            p.Db->ExecuteBound("UPDATE Project SET CreationDate = ?", {dao::Date{NowLocalDateTime()}});
            // each file as its content says, whatever its name, what it unpacks
            // to within the run's budget
            p.Manager->UnpackBudget = unpackBudget;
            p.Manager->ImportGnssFiles(given, false);
            if (account) {
                *account = p.Manager->ImportAccount();
                // the count of what became something, as the program tells it (the refused ones named above)
                for (const std::string& m : host.Messages) {
                    std::string first = m.substr(0, m.find('\n'));
                    if (first.ends_with(':')) first.pop_back();
                    account->push_back(first);
                }
            }
            summary = std::to_string(p.Manager->Recordsets().Count()) + " record sets, " +
                      std::to_string(p.Manager->Sites().Count()) + " sites, " + std::to_string(p.Manager->Vectors().Count()) +
                      " vectors";
            if (const int without = FilesWithoutVector(p); without >= 2) {
                error = std::to_string(without) + " receiver files gave no vector (the account above says why)";
                rc = kExitNoVector;
            }
        }
        part.Commit();
    } catch (const std::exception& e) {
        error = std::string("cannot make the project: ") + e.what();
        return kExitFailure;
    }
    return rc;
}

}  // namespace mzp
