// File import: duplicates and space, the reader of a file-type code, the
// merge with an earlier file of the receiver, the split into record sets
// with their sites or stops, each file in one transaction, and the import
// log. Navigation files and files of another project enter here too.
#include "processing/ProcessManager.h"
#include "utils/Text.h"
#include "processing/ImportKinds.h"
#include "processing/SinexImport.h"

#include "ProcessSql.h"

#include "core/DatabaseFailure.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Folders.h"
#include "core/GeoRoutines.h"
#include "gnss/models/Geodesy.h"
#include "core/Params.h"
#include "core/ProjectFiles.h"
#include "core/ProjectOpen.h"
#include "core/ReceiverNumbers.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "gnss/TimeScales.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"
#include "rawfiles/EmbeddedSources.h"
#include "rawfiles/FileKinds.h"
#include "rawfiles/PhaseOffsets.h"
#include "rawfiles/RinexReader.h"
#include "rawfiles/RtcmStreamReader.h"
#include "rawfiles/PreciseClockFiles.h"
#include "rawfiles/ProcessingFiles.h"
#include "rawfiles/Sp3Reader.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>

namespace qvx {

namespace fs = std::filesystem;
using namespace processsql;

namespace {

// The archive/entry of a file in one of the run's unpacked folders (its
// folder, its archive's path), the archive's path beside the entry when
// `whole`; "" for a file of none.
std::string InArchive(const std::vector<std::pair<std::string, std::string>>& unpacked, const std::string& path, bool whole) {
    // Both the unpacked folder and the archive's own path are tried as a prefix. With the folder
    // /tmp/q/x of /d/a.zip, the path /tmp/q/x/s/b.obs gives a.zip/s/b.obs, or /d/a.zip/s/b.obs
    // when whole. The size test keeps path[under.size()] in range, and the slash test keeps
    // /tmp/q/x2/b.obs from matching.
    for (const auto& [folder, archive] : unpacked)
        for (const std::string& under : {folder, archive})
            if (path.size() > under.size() && path.compare(0, under.size(), under) == 0 && path[under.size()] == '/')
                return (whole ? archive : fs::path(archive).filename().string()) + path.substr(under.size());
    return "";
}

// 65536 KiB are 64 MiB. The run and the single file both ask for this size, so the cache does not
// shrink between them.
constexpr int64_t kImportCacheKiB = 65536;

// The stored size of a file (the column is 32-bit).
int32_t StoredSize(int64_t size) {
    // A file of 3,000,000,000 bytes is stored as 2,147,483,647. The duplicate test must compare
    // through this function too, or a large file would not be found again.
    return static_cast<int32_t>(std::clamp<int64_t>(size, 0, std::numeric_limits<int32_t>::max()));
}

// A native log counts as stop and go when it holds more than one occupation.
bool HasOccupations(TXNV_Database& db, int32_t fileId, int more) {
    // The count must exceed the given number: with more = 1, one occupation gives false and two
    // give true.
    return QueryInt(db, "SELECT Count (*) FROM [Occupations] WHERE FileID = ?", {fileId}) > more;
}

}  // namespace

// ---- the run ---------------------------------------------------------------------

void TQVX_ProcessManager::ImportFiles(const TFileInfoArray& files, bool sortByName, bool) {
    // The list is copied into the member that ImportFileList works through and empties. Reading,
    // reloading the lists, merging receiver files and the closing steps follow in that order,
    // since the merge works on the loaded sites, vectors and record sets.
    pending_ = files;
    if (sortByName)
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const RFileInfo& a, const RFileInfo& b) { return a.FileName < b.FileName; });
    // the run ends after the merge of receiver files, which it tells
    const bool ownRun = !oneSummary_;
    // A caller that has set oneSummary_ has already started the run. Starting it again would empty
    // the account and the counts it has gathered so far.
    if (ownRun) StartImportRun();
    // The destructor puts the flag back when an exception leaves the function; otherwise later
    // imports would take themselves for part of a run and show no closing message.
    struct Run {
        bool& one;
        bool was;
        ~Run() { one = was; }
    } run{oneSummary_, oneSummary_};
    oneSummary_ = true;
    ImportFileList(true);
    // These lists hang on the record sets that ImportFileList has just loaded anew, so they are
    // loaded after it.
    LoadSites();
    LoadSngSolutions();
    LoadStops();
    LoadTriangles();
    LoadEvents();
    if (host_->HasMainWindow())
        host_->RefreshTrees(TQVX_ProcessHost::kSourceTree | TQVX_ProcessHost::kVectorTree | TQVX_ProcessHost::kSiteTree |
                            TQVX_ProcessHost::kEventFileList);
    if (properties_ && properties_->MergeFiles) MergeReceiverFiles();
    // A project without a reference epoch gets its data's: the middle of the record sets' span (the user changes it
    // in Project > Properties > General).
    if (properties_ && properties_->ReferenceEpoch == 0 && Recordsets().Count() > 0) {
        // Zero stands for "not set yet" in both values; the first usable record set replaces it.
        gnss::models::GpsTime first = 0, last = 0;
        for (int i = 0; i < Recordsets().Count(); ++i) {
            auto* r = dynamic_cast<TQVX_Recordset*>(Recordsets().Items(i));
            // A record set with an empty or reversed span says nothing about the time of the data
            // and is left out.
            if (!r || r->GPSTimeEnd <= r->GPSTimeBeg) continue;
            if (first == 0 || r->GPSTimeBeg < first) first = r->GPSTimeBeg;
            if (r->GPSTimeEnd > last) last = r->GPSTimeEnd;
        }
        // Half the span is added to the start: from 1000 to 3000 the middle is 1000 + 2000 / 2 =
        // 2000. A single usable record set is enough; without one the epoch stays 0.
        if (first > 0 && last > first) properties_->SetReferenceEpoch(GpsTimeToDecimalYear(first + (last - first) / 2));
    }
    // The flag goes back before the run is closed; the destructor above then repeats the same
    // value without effect.
    oneSummary_ = run.was;
    if (ownRun) FinishImportRun("files");
    if (host_->HasMainWindow() && !KeepMapView) host_->ShowEntireNetwork();
    KeepMapView = false;
    // When processing follows, the handler is only stored here and the function ends. The redraw
    // and the automatic reports below are then left out of this pass.
    if (properties_ && properties_->ProcessAfterImport && Vectors().Count() > 0) {
        ProcessingFinished = host_->ProcessingFinishedHandler();
        return;
    }
    InvalidateLayers(kMaskNetwork, true);
    WriteAutoReports();
}

// Reads the pending files, rebuilds the dropped keys and loads the record sets and vectors anew.
// With an empty pending list it is a plain reload, which is how MergeFileGroup uses it. A refused
// file does not end the loop; a false return of ImportOneFile does, and the files read before it
// stay.
void TQVX_ProcessManager::ImportFileList(bool closeWindows) {
    const bool mainWindow = host_->HasMainWindow();
    if (mainWindow) host_->EnableMainWindows(false);
    // The record set is remembered by its number and not by its object, because the list is
    // cleared and built again below.
    const int32_t profileRecordset = host_->HeightProfileMode() == 2 ? host_->HeightProfileObjectID() : 0;
    if (profileRecordset > 0) host_->EnableHeightProfile(false);
    // The windows come back on in the destructor, so an exception out of the import does not leave
    // the program disabled.
    struct Reenable {
        TQVX_ProcessHost& host;
        bool on;
        ~Reenable() {
            if (on) host.EnableMainWindows(true);
        }
    } reenable{*host_, mainWindow};

    EpochKeysDropped = SatHeaderKeysDropped = false;
    if (!oneSummary_) StartImportRun();
    // Vectors and solutions point into the record set list.
    Solutions().Clear();
    // Solutions go first, then vectors, then record sets, so nothing left in a list points to an
    // object already gone.
    Vectors().Clear();
    Recordsets().Clear();
    const bool single = pending_.size() == 1;
    // The run's pages stay in the larger cache from the files' rows to their
    // keys rebuilt below: a smaller one between the two would drop the rows
    // just written, and the rebuild would read them back from the file.
    std::optional<dao::ScopedCacheSize> cache;
    cache.emplace(project_->Database(), kImportCacheKiB);
    for (RFileInfo& info : pending_) {
        std::array<int32_t, 5> ids;
        ids.fill(-1);
        if (!ImportOneFile(info, ids, single)) {
            // The pressed Cancel must not stop the rebuild below: its window goes.
            progress_.reset();
            break;
        }
    }
    pending_.clear();
    // This runs after a cancelled loop as well; the rows already committed need their keys as much
    // as those of a complete run.
    RestoreEpochKeys();
    if (SatHeaderKeysDropped) {
        try {
            CreateSatHeaderIndexes(*project_);
            SatHeaderKeysDropped = false;
        } catch (const std::exception& e) {
            // A failed rebuild is shown and the flag stays set; loading the lists goes on.
            host_->ShowError(e.what());
        }
    }
    // The larger cache ends only after both rebuilds, before the lists are loaded.
    cache.reset();
    // Vectors are built from pairs of record sets, so the record set list has to be complete
    // first.
    LoadRecordsetList();
    BuildVectors();
    if (closeWindows) progress_.reset();
    if (!oneSummary_) {
        FinishImportRun("files");
    } else if (closeWindows && log_) {
        // the run goes on: its log lines wait for the account that closes it
        const std::vector<std::string> lines = log_->Lines();
        // The log object is dropped a few lines below. Without this copy its lines would be
        // missing from the file that WriteImportLog writes at the end of the run.
        importNotes_.insert(importNotes_.end(), lines.begin(), lines.end());
    }
    if (closeWindows) {
        log_.reset();
        host_->ProcessMessages();
    }
    if (profileRecordset > 0) {
        // The record set may have gone with a merge or a new split. Then the profile is closed
        // instead of being shown with an object that no longer exists.
        if (TQVX_Recordset* r = RecordsetByID(profileRecordset)) {
            host_->ShowInHeightProfile(r);
            host_->EnableHeightProfile(true);
        } else {
            host_->CloseHeightProfile();
        }
    }
}

void TQVX_ProcessManager::LoadRecordsetList() {
    Solutions().Clear();
    Vectors().Clear();
    Recordsets().Clear();
    // The left join keeps a record set whose file row is missing; its FileName is then Null.
    auto rs = project_->OpenRecordset(
        "SELECT R.*, RF.FileName FROM ([Recordset] R LEFT JOIN RinexFiles RF ON R.FileID = RF.FileID) ORDER BY R.RecID");
    while (!rs->Eof()) {
        auto r = std::make_unique<TQVX_Recordset>(project_, param_);
        r->ReadFields(*rs);  // also loads the file header of its FileID
        Recordsets().AddFeature(std::move(r));
    }
}

std::string TQVX_ProcessManager::ProjectFolder() const {
    std::string name;
    // Without a project the name stays empty, and so does the folder.
    if (project_) project_->GetDatabaseName(name);
    return fs::path(name).parent_path().string();
}

// Notes a file that could not be taken: in the refused list for the count, in the log, and in the
// account as a notable line, so the closing message names it.
void TQVX_ProcessManager::NoteRefused(const std::string& fileName, const std::string& reason) {
    // For b.zip/a.obs the reason "a.obs: no header" becomes "b.zip/a.obs: no header". A reason
    // that names the file elsewhere stays as it is, and one that does not name it gets the name in
    // front.
    const std::string own = fs::path(fileName).filename().string(), name = AccountName(fileName);
    // the readers name the file in most of their messages ("x.zip: refused: ..." by its own name)
    const std::string entry = reason.rfind(own + ": ", 0) == 0        ? name + reason.substr(own.size())
                              : reason.find(own) != std::string::npos ? reason
                                                                      : name + ": " + reason;
    refused_.push_back(entry);
    // Without an open log the line waits in importNotes_, which WriteImportLog appends to the
    // file.
    const std::string line = LocalTimeText(NowLocalDateTime()) + ": refused " + entry;
    if (log_)
        log_->AddLine(line);
    else
        importNotes_.push_back(line);
    NoteAccount(entry, true);
}

// Like NoteRefused, but the name is put in front without looking at the reason, so callers pass a
// reason that does not name the file.
void TQVX_ProcessManager::NoteSkipped(const std::string& fileName, const std::string& reason) {
    const std::string name = AccountName(fileName);
    skipped_.push_back(name + ": " + reason);
    const std::string line = LocalTimeText(NowLocalDateTime()) + ": skipped " + name + ": " + reason;
    if (log_)
        log_->AddLine(line);
    else
        importNotes_.push_back(line);
    NoteAccount(name + ": " + reason, true);
}

// Sets the counts, lists and unpacking bounds of a run to their start. importNotes_ is left alone:
// its lines may come from before the run and wait for the next log file.
void TQVX_ProcessManager::StartImportRun() {
    // The held object was built with a pointer to the old budget, so it must go before that budget
    // is replaced.
    archivesHeld_.reset();
    // One budget serves the whole run. Archives and packed files draw on the same amount, so many
    // small archives cannot together exceed what a single one may take.
    unpackBudget_ = std::make_unique<unpack::Budget>(UnpackBudget);
    archivesHeld_ = std::make_unique<unpack::Held>(unpackBudget_.get());
    imported_ = 0;
    readAgain_ = 0;
    refused_.clear();
    skipped_.clear();
    account_.clear();
    notable_.clear();
    fileRows_.clear();
    receiverFiles_.clear();
}

// The account goes to the log in full. Of its lines only the notable ones reach the closing
// message, so a run in which everything went as usual ends without a window.
void TQVX_ProcessManager::NoteAccount(const std::string& line, bool notable) {
    account_.push_back(line);
    if (notable) notable_.push_back(line);
}

void TQVX_ProcessManager::ShowImportSummary(const std::string& files) {
    // Imported files alone raise no message; it takes a refused or skipped file or a notable line.
    if (refused_.empty() && skipped_.empty() && notable_.empty()) return;
    const auto count = [&](size_t n) {
        std::string what = files;
        // The caller passes a plural, and one file drops its final s: "files" gives "1 file
        // imported" and "3 files imported".
        if (n == 1 && !what.empty() && what.back() == 's') what.pop_back();
        return std::to_string(n) + " " + what;
    };
    std::string text = count(static_cast<size_t>(imported_)) + " imported";
    if (!refused_.empty()) text += ", " + std::to_string(refused_.size()) + " refused";
    if (!skipped_.empty()) text += ", " + std::to_string(skipped_.size()) + " skipped";
    text += ":";
    // The reasons come from the notable lines, not from the refused and skipped lists, which serve
    // for the counts here. NoteRefused and NoteSkipped write both, and the order of the files is
    // kept.
    for (const std::string& r : notable_) text += "\n" + r;
    // refused or skipped files are an error; notes on files that came in are not
    if (refused_.empty() && skipped_.empty())
        host_->ShowWarning(text);
    else
        host_->ShowError(text);
    // Emptied after showing, so a second call in the same run does not tell the same files again.
    refused_.clear();
    skipped_.clear();
    notable_.clear();
}

// Closes a run. The account must be added before WriteImportLog, which takes the waiting lines and
// writes them; the message comes last, so the log is already on disk while the user reads it.
void TQVX_ProcessManager::FinishImportRun(const std::string& files) {
    if (!account_.empty()) {
        std::vector<std::string> lines{LocalTimeText(NowLocalDateTime()) + ": the files of the import:"};
        for (const std::string& a : account_) lines.push_back("  " + a);
        for (const std::string& l : lines)
            if (log_)
                log_->AddLine(l);
            else
                importNotes_.push_back(l);
    }
    WriteImportLog();
    ShowImportSummary(files);
}

void TQVX_ProcessManager::WriteImportLog() {
    // The open log's lines come first, then the waiting notes. With neither, the function returns
    // before it opens the file, and an earlier log stays as it was.
    std::vector<std::string> lines = log_ ? log_->Lines() : std::vector<std::string>();
    lines.insert(lines.end(), importNotes_.begin(), importNotes_.end());
    importNotes_.clear();
    if (lines.empty()) return;
    const std::string path = (fs::path(ProjectFolder()) / "ImportLog.txt").string();
    try {
        TQVX_TextFileWriter w(path);
        // FF FE is the byte order mark of little-endian UTF-16. It goes out as two raw bytes
        // through the base class, before the first text line.
        static const uint8_t bom[2] = {0xFF, 0xFE};
        w.TQVX_BinaryFileWriter::Write(bom, 2);
        for (const std::string& l : lines) w.WriteStrW(l);
        w.Close();
    } catch (const std::exception& e) {
        // A log that cannot be written is shown as an error but does not undo the import.
        host_->ShowError(e.what());
    }
}

// ---- one file ----------------------------------------------------------------------

void TQVX_ProcessManager::DropKeys(const char* table, std::initializer_list<const char*> indexes) {
    // The try stands inside the loop: an index that is missing or cannot be dropped does not keep
    // the next one from being tried.
    for (const char* ix : indexes) try {
            project_->DropIndex(table, ix);
        } catch (const std::exception&) {
        }
}

double TQVX_ProcessManager::ProjectSpaceLeft(int64_t extraBytes) const {
    std::string name;
    project_->GetDatabaseName(name);
    return qvx::ProjectSpaceLeft(name, extraBytes);
}

// Prepares one file: size and time, the duplicate test, dropping the keys, and the progress or log
// window. Then ReadAndSplitFile does the reading. False means that the run should stop, by the
// answer to the space question or by Cancel; a skipped or failed file returns true, and the next
// one follows.
bool TQVX_ProcessManager::ImportOneFile(RFileInfo& info, std::array<int32_t, 5>& ids, bool showErrors) {
    std::error_code ec;
    if (fs::is_regular_file(info.FileName, ec)) {
        info.Size = static_cast<int64_t>(fs::file_size(info.FileName, ec));
        // A time the caller has already given is kept; 0 counts as not given.
        if (info.FileTime == 0) info.FileTime = FileDateTime(info.FileName);
        // Confirm is asked only when space is short, and a true answer ends the run before
        // anything of this file is written.
        if (ProjectSpaceLeft(info.Size) < 0.3 && host_->Confirm(GetStr(702))) return false;
    }
    // The name is bound: any character of a file name is legal here.
    {
        // The row of an archive's file bears the archive's path and the entry, as ReadAndSplitFile
        // stores it. The unpacked copy lies in a temporary folder, so its own path would not find
        // the row.
        const std::string entry = InArchive(unpackedFolders_, info.FileName, true);
        auto rs = project_->OpenRecordsetBound("SELECT * FROM [RinexFiles] WHERE FileName = ?",
                                               {entry.empty() ? info.FileName : entry});
        // Name and size must both agree. A file of the same name but another size counts as new
        // and is read.
        if (!rs->Eof() && rs->GetInteger("OriginalFileSize") == StoredSize(info.Size)) {
            ids[0] = rs->GetInteger("FileID");
            // The query on the file row is closed before its rows are deleted below.
            rs.reset();
            // Record sets tell a finished import from a broken one: with at least one the file is
            // skipped, and with none its rows are removed and it is read again.
            if (QueryInt(*project_, "SELECT Count (*) FROM [Recordset] WHERE FileID = ?", {ids[0]}) > 0) {
                NoteSkipped(info.FileName, "already in the project");
                return true;
            }
            // An import that broke off earlier: all its rows go before it is read again.
            try {
                DeleteFileData({ids[0]});
            } catch (const std::exception& e) {
                host_->ShowError(e.what());
                return true;
            }
            ids.fill(-1);
            // The call starts over with the old row gone. Should a second row of that name and
            // size exist, the next pass deals with it in the same way.
            return ImportOneFile(info, ids, showErrors);
        }
    }
    // The keys go at the first file that is really read, so a run of nothing but duplicates leaves
    // them in place. The epoch keys are rebuilt within each file, since the merge and the split
    // query the epochs, and are dropped again for the next one.
    if (!EpochKeysDropped) {
        host_->CloseHeightProfile();
        DropKeys("Epochs", {"PrimaryKey", "RecID"});
        EpochKeysDropped = true;
    }
    // The SatHeader keys, unlike the epoch keys, stay dropped until ImportFileList rebuilds them
    // after the last file.
    if (!SatHeaderKeysDropped) {
        host_->CloseHeightProfile();
        DropKeys("SatHeader", {"PrimaryKey", "SatNum"});
        SatHeaderKeysDropped = true;
    }
    const std::string caption = WideFormatEsc(GetStr(294), fs::path(info.FileName).filename().string());
    const TQVX_Params* params = ProcessParams();
    const bool logging = params && params->ErrorMessageLogging;
    try {
        if (logging) {
            ShowLogWindow(caption);
            if (log_) log_->AddLine(LocalTimeText(NowLocalDateTime()) + ": " + caption);
        } else {
            ShowProgress(caption);
        }
    } catch (const ExcCancelledByUser&) {
        // Showing the window can already report Cancel. Nothing of this file has been written
        // then, so there is nothing to roll back.
        return false;
    }
    return ReadAndSplitFile(info, ids, showErrors);
}

// Reads one file with the reader of its kind, merges it with an earlier file of the receiver,
// splits the epochs into record sets, ties them to sites or stops, and writes the account. One
// transaction spans it all, so a file comes in whole or not at all. False is returned for Cancel
// alone; a refused file returns true.
bool TQVX_ProcessManager::ReadAndSplitFile(RFileInfo& info, std::array<int32_t, 5>& ids, bool) {
    const TQVX_Params* params = ProcessParams();
    const bool logging = params && params->ErrorMessageLogging;
    ids.fill(-1);
    // A file's rows far outgrow the connection's own page cache, which its
    // writes would keep evicting pages they need again. The SatHeader keys,
    // rebuilt after the run, sort in the same larger cache: in the small runs
    // of the connection's own size the sort waits on its helper threads
    // whenever the machine is busy.
    const dao::ScopedCacheSize cache(project_->Database(), kImportCacheKiB);
    // Declared after the cache, so it is destroyed before it: the transaction ends while the
    // larger cache is still in force.
    ScopedTransaction transaction(*project_);
    const std::string shortName = AccountName(info.FileName);
    // The lengths of both lists are kept so that the lines added for this file can be cut off
    // again when it is rolled back.
    const size_t accountMark = account_.size(), notableMark = notable_.size();
    try {
        bool stopAndGo = false;
        std::string whyNoPositions, whyNoEpochs;
        RinexContent readKind = RinexContent::None;
        std::optional<RinexImportAccount> rinexAccount;
        {
            // The holder owns the reader, while the typed pointers beside it only look at the same
            // object. All of them end with this block; what is needed later is copied out before.
            std::unique_ptr<TQVX_BaseObject> holder;
            TQVX_FileIO* reader = nullptr;
            TQVX_QRL_Reader* logReader = nullptr;
            TQVX_RinexReader* rinexReader = nullptr;
            TQVX_QRL_RTCM_StreamReader* rtcmReader = nullptr;
            TQVX_Sp3Reader* sp3Reader = nullptr;
            switch (info.FileType) {
                case ImportKind::NativeLog: {
                    auto r = std::make_unique<TQVX_QRL_AutoRTC_Reader>(info, param_, project_);
                    r->Init();
                    // Without parameters the reader keeps its own defaults for both settings.
                    if (params) {
                        r->ComputePositions = params->CalculateCoordinates;
                        r->InterruptOnError = params->InterruptOnError;
                    }
                    logReader = r.get();
                    reader = r.get();
                    holder = std::move(r);
                    break;
                }
                case ImportKind::Observation:
                case ImportKind::Meteo:
                case ImportKind::CompactObservation:
                case ImportKind::CompressPacked:
                case ImportKind::Packed: {
                    // The reader gets no file name here; ImportRinexFile hands it the file and
                    // decides by content how to read it.
                    auto r = std::make_unique<TQVX_RinexReader>(std::string(), project_, param_);
                    // Without project properties the alignment is on.
                    r->Alignment = !properties_ || properties_->RoundGPSTime;
                    // The packed contents count against the same budget as the run's archives.
                    r->UnpackBudget = unpackBudget_.get();
                    rinexReader = r.get();
                    reader = r.get();
                    holder = std::move(r);
                    break;
                }
                case ImportKind::Rtcm3: {
                    auto r = std::make_unique<TQVX_QRL_RTCM_StreamReader>(info, project_, param_);
                    r->Alignment = !properties_ || properties_->RoundGPSTime;
                    r->Init();
                    rtcmReader = r.get();
                    reader = r.get();
                    holder = std::move(r);
                    break;
                }
                case ImportKind::Cmr:
                case ImportKind::Ubx: {
                    // The format is chosen once here: Ubx for that kind, Cmr for the only other
                    // kind that reaches this case.
                    auto r = std::make_unique<TQVX_QRL_RTCM_StreamReader>(info, project_, param_,
                                                                          info.FileType == ImportKind::Ubx
                                                                              ? TQVX_QRL_RTCM_StreamReader::Format::Ubx
                                                                              : TQVX_QRL_RTCM_StreamReader::Format::Cmr);
                    r->Alignment = !properties_ || properties_->RoundGPSTime;
                    r->Init();
                    rtcmReader = r.get();
                    reader = r.get();
                    holder = std::move(r);
                    break;
                }
                case ImportKind::PreciseOrbits: {
                    // Precise orbits: the SP3 reader, or the unpack path for a packed file.
                    if (RecogniseGnssFile(info.FileName).Packing != FilePacking::None) {
                        // The plain SP3 reader takes no packed file, so the RINEX reader, which
                        // can unpack, is used for it.
                        auto r = std::make_unique<TQVX_RinexReader>(std::string(), project_, param_);
                        r->UnpackBudget = unpackBudget_.get();
                        rinexReader = r.get();
                        reader = r.get();
                        holder = std::move(r);
                    } else {
                        auto r = std::make_unique<TQVX_Sp3Reader>(std::string(), project_);
                        sp3Reader = r.get();
                        reader = r.get();
                        holder = std::move(r);
                    }
                    break;
                }
                default:
                    break;  // no reader: the entry leaves no rows
            }
            if (!reader) {
                // No rows were written. The transaction is still closed properly, and the file
                // appears among the skipped ones instead of vanishing without a word.
                transaction.Commit();
                NoteSkipped(info.FileName, "no reader for this kind of file");
                return true;
            }
            ShowReaderCaptions = false;
            // The function lives in the reader it points to, so the raw pointer cannot outlast its
            // object. The reader gets false when the user cancels.
            reader->OnProgress = [this, logging, reader](double fraction, const std::string& text) {
                bool cancel = false;
                if (logging)
                    ReaderLogProgress(*reader, text, cancel, progress::Percent(fraction));
                else
                    ReaderProgress(*reader, text, cancel, progress::Percent(fraction));
                return !cancel;
            };
            reader->SetLogSink([this, logging](const std::string& line) {
                // log_ is tested at each line and not once, as the log may be closed while the
                // reader is at work.
                if (logging && log_) log_->AddLine(line);
            });
            if (rinexReader) {
                // plain, compact or packed as the file's content says, whatever its name
                ImportRinexFile(*rinexReader, info.FileName);
                // A number of zero or less means that no file row was made. It becomes -1, the
                // mark the later steps pass over.
                ids[0] = rinexReader->FileID() > 0 ? rinexReader->FileID() : -1;
                stopAndGo = rinexReader->HasOccupations();
                whyNoPositions = rinexReader->Account().WhyNoPositions;
                readKind = rinexReader->Account().Kind;
                // A copy, because the reader is gone when the account is written below.
                rinexAccount = rinexReader->Account();
            } else if (sp3Reader) {
                // Precise orbits make no receiver file: the ids stay at -1, and the merge, the
                // split and the sites below do nothing.
                sp3Reader->Open(info.FileName);
                sp3Reader->Import();
                readKind = RinexContent::PreciseOrbits;
            } else if (logReader) {
                logReader->Import();
                const auto& logIds = logReader->FileIds();
                // A native log can fill several of the five places. The loop stops at the shorter
                // list, and the places without a file keep -1.
                for (size_t i = 0; i < ids.size() && i < logIds.size(); ++i) ids[i] = logIds[i] > 0 ? logIds[i] : -1;
                // One occupation is an ordinary static file; from two on it is split into stops.
                stopAndGo = ids[0] > 0 && HasOccupations(*project_, ids[0], 1);
            } else if (rtcmReader) {
                const int32_t id = rtcmReader->ImportFile();
                ids[0] = id > 0 ? id : -1;
                // The reader's notes are joined with semicolons. They are shown only if the file
                // gave no epochs, as the reason for it.
                for (const std::string& note : rtcmReader->Notes()) whyNoEpochs += (whyNoEpochs.empty() ? "" : "; ") + note;
            }
        }
        // The duplicate test finds a file again by its name and size: the RINEX
        // reader leaves the size to the import.
        if (ids[0] > 0)
            project_->ExecuteBound(
                "UPDATE [RinexFiles] SET OriginalFileSize = ?, OriginalFileName = ?, OriginalFileTime = ? WHERE FileID = ? "
                "AND (OriginalFileSize = 0 OR OriginalFileSize IS NULL)",
                {StoredSize(info.Size), info.ShortName.empty() ? fs::path(info.FileName).filename().string() : info.ShortName,
                 dao::Date{info.FileTime}, ids[0]});
        const int positive = static_cast<int>(std::count_if(ids.begin(), ids.end(), [](int32_t id) { return id > 0; }));
        // With a single file row the keys are back before the merge compares epochs. With several,
        // the rebuild waits until after the split; the call below does nothing when it is already
        // done.
        if (positive == 1) RestoreEpochKeys();
        // A file of an archive keeps the archive's path and its entry, not
        // that of the unpacked copy, which goes with the run.
        std::string fileName = info.FileName;
        // The size update above does not touch the path, so the archive's name is written here,
        // for each row the file made. fileName follows, because the merge excludes files of the
        // same name and the stops are given it.
        if (const std::string entry = InArchive(unpackedFolders_, info.FileName, true); !entry.empty()) {
            for (const int32_t id : ids)
                if (id > 0) project_->ExecuteBound("UPDATE [RinexFiles] SET FileName = ? WHERE FileID = ?", {entry, id});
            fileName = entry;
        }
        // The merge can change both arguments: if the epochs move into an earlier file, ids[0] is
        // that file from here on, and the split works on the joined epochs.
        if (ids[0] > 0) MergeWithEarlierFile(ids[0], fileName);
        // Rows the merge has already noted under this name stay; otherwise the ids that hold a
        // file are entered.
        if (std::vector<int32_t>& rows = fileRows_[info.FileName]; rows.empty())
            for (const int32_t id : ids)
                if (id > 0) rows.push_back(id);
        // Three times the project's limit: with MaxSiteRMS = 5 the value is 15. Without properties
        // it is 0.
        const double maxSite = 3 * (properties_ ? properties_->MaxSiteRMS : 0);
        // Counted after the merge but before the split, since the split can leave epochs out.
        // AccountFile needs the earlier number to tell how many were lost.
        std::array<int32_t, 5> epochCounts{};
        for (size_t k = 0; k < ids.size(); ++k)
            if (ids[k] > 0) epochCounts[k] = QueryInt(*project_, "SELECT Count (*) FROM [Epochs] WHERE FileID = ?", {ids[k]});
        for (int32_t id : ids) {
            if (id <= 0) continue;
            // Record sets must exist before stops or sites can be made, as both refer to them.
            SplitEpochsIntoRecordsets(id, stopAndGo, 0);
            if (stopAndGo) {
                auto rs =
                    project_->OpenRecordsetBound("SELECT RecID, GPSTimeBeg, GPSTimeEnd FROM [Recordset] WHERE FileID = ?", {id});
                // Each record set gets the occupations of its own span, so a file with gaps does
                // not carry stops over from one record set to the next.
                for (; !rs->Eof(); rs->MoveNext())
                    MakeStopsFromOccupations(id, rs->GetInteger("RecID"), fileName, rs->GetInt64("GPSTimeBeg"),
                                             rs->GetInt64("GPSTimeEnd"));
            } else {
                AssignSites(id, nullptr, maxSite);
            }
        }
        DeleteOrphanEpochs();
        // Catches the files with several rows, whose keys were not rebuilt above, before the
        // account counts epochs by file and record set.
        RestoreEpochKeys();
        bool nothing = false;
        if (readKind == RinexContent::PreciseOrbits)
            NoteAccount(shortName + ": precise orbits", false);
        else if (readKind == RinexContent::Meteo)
            NoteAccount(shortName + ": meteo", false);
        else if (readKind == RinexContent::Navigation && rinexAccount)
            NoteAccount(FormatText("%s: navigation, %d records; ionosphere: %s", shortName, rinexAccount->NavigationRecords,
                                   rinexAccount->Ionosphere),
                        false);
        else if (account_.size() == accountMark &&
                 std::none_of(epochCounts.begin(), epochCounts.end(), [](int32_t n) { return n > 0; })) {
            // a file read to its end that gave not one epoch is told, never passed over
            NoteAccount(shortName + ": no record set: no observation epochs" +
                            (whyNoEpochs.empty() ? std::string() : " (" + whyNoEpochs + ")"),
                        true);
            nothing = true;
        } else {
            // Also reached when the merge has written a line of its own. A file whose epochs were
            // all in an earlier one then has a count of 0 and is not told as empty.
            nothing = AccountFile(shortName, ids, epochCounts, whyNoPositions);
        }
        if (rinexAccount)
            for (const std::string& note : rinexAccount->Notes) NoteAccount(shortName + ": " + note, true);
        // The account's queries ran inside the transaction. Nothing after this line can be rolled
        // back, so the counts are changed only now.
        transaction.Commit();
        // a receiver file that became no record set is counted refused (its line says why)
        if (nothing)
            refused_.push_back(shortName + ": no record set");
        else
            ++imported_;
        return true;
    } catch (const ExcCancelledByUser&) {
        transaction.Rollback();
        // The rollback also undoes a rebuild or drop of the keys made inside the transaction, so
        // the flag is read from the database instead of being trusted.
        EpochKeysDropped = !project_->IndexExists("Epochs", "RecID");
        ids.fill(-1);
        fileRows_.erase(info.FileName);
        // The smaller of the two lengths is taken, so resize can only cut and never add empty
        // lines.
        account_.resize(std::min(account_.size(), accountMark));
        notable_.resize(std::min(notable_.size(), notableMark));
        // Files committed earlier in the run stay; false makes ImportFileList leave its loop.
        return false;
    } catch (const std::exception& e) {
        // Everything of this file goes: an earlier file it was merged into keeps its own rows.
        transaction.Rollback();
        EpochKeysDropped = !project_->IndexExists("Epochs", "RecID");
        ids.fill(-1);
        fileRows_.erase(info.FileName);
        // what the account said of the file's merge went with it
        account_.resize(std::min(account_.size(), accountMark));
        notable_.resize(std::min(notable_.size(), notableMark));
        // one message at the end of the run names every refused file, in words
        NoteRefused(info.FileName, DatabaseFailureText(e));
        // True lets the next file follow. The reason has been noted and is told at the end of the
        // run.
        return true;
    }
}

namespace {

// A GPS time as a date, for instance 2024-03-07.
std::string DayText(gnss::models::GpsTime t) {
    const gnss::models::GpsCalendarTime c = gnss::models::DecodeGpsTime(t);
    return FormatText("%04d-%02d-%02d", c.year, c.month, c.day);
}

// Where the project's navigation lies when none is of a file's time: a
// converter that dates an RTCM 3 stream's ephemerides (a week of ten bits)
// by its own clock puts them a whole number of 1024 weeks off.
// Whether the project's navigation covers a file's epochs, within 4 h of
// their first and last (a day's ephemerides reach that far); none without epochs.
std::optional<bool> NavigationCoversFile(TXNV_Database& project, int32_t fileId) {
    // Min and Max without grouping give one row even for a file without epochs, with Null in it.
    // The test for an empty result is therefore not enough, and the Null is asked for separately.
    auto span =
        project.OpenRecordsetBound("SELECT Min (GPSTime) AS B, Max (GPSTime) AS E FROM [Epochs] WHERE FileID = ?", {fileId});
    if (span->Eof()) return std::nullopt;
    bool isNull = false;
    span->Recordset()->GetCurrencyTicks(0, isNull);
    if (isNull) return std::nullopt;
    // Four hours are 14,400 seconds, converted to the ticks in which GPSTime is stored.
    constexpr gnss::models::GpsTime kMargin = 4 * 3600 * gnss::models::kTicksPerSecond;
    const gnss::models::GpsTime b = span->GetInt64("B"), e = span->GetInt64("E");
    span.reset();
    // A file from 10:00 to 12:00 is covered by a navigation record dated between 06:00 and 16:00,
    // and one record is enough. The satellites are not compared, so true does not promise a
    // position.
    return QueryInt(project, "SELECT Count (*) FROM [Navigations] WHERE GPSTime >= ? AND GPSTime <= ?",
                    {dao::Currency{b - kMargin}, dao::Currency{e + kMargin}}) > 0;
}

// Gives the end of a sentence, to be put after "no navigation data for the file's time": the days
// the project's navigation spans, and a hint when it is off by 1024 weeks or a multiple. Empty
// when the project has no navigation.
std::string NavigationElsewhere(TXNV_Database& project, const std::array<int32_t, 5>& ids) {
    auto nav = project.OpenRecordset("SELECT Min (GPSTime) AS B, Max (GPSTime) AS E FROM [Navigations]");
    bool isNull = false;
    if (nav->Eof()) return "";
    nav->Recordset()->GetCurrencyTicks(0, isNull);
    if (isNull) return "";
    const gnss::models::GpsTime b = nav->GetInt64("B"), e = nav->GetInt64("E");
    nav.reset();
    // The second date is left out when the navigation lies within one day.
    std::string text = "; the project's navigation is of " + DayText(b) + (DayText(e) == DayText(b) ? "" : " to " + DayText(e));
    for (const int32_t id : ids) {
        if (id <= 0) continue;
        auto span = project.OpenRecordsetBound("SELECT Min (GPSTime) AS B FROM [Epochs] WHERE FileID = ?", {id});
        if (span->Eof()) continue;
        span->Recordset()->GetCurrencyTicks(0, isNull);
        if (isNull) continue;
        constexpr double kWeek = 604800.0 * gnss::models::kTicksPerSecond;
        // Positive when the navigation is later than the file, negative when it is earlier; the
        // sign goes on into the text.
        const double weeks = static_cast<double>(b - span->GetInt64("B")) / kWeek;
        // At 1024.3 weeks the quotient rounds to 1 and the rest of 0.3 is below 1.5, so the hint
        // is given. At 600 weeks it also rounds to 1, but the rest is 424, and at 300 weeks it
        // rounds to 0; neither gives the hint.
        const long rollovers = std::lround(weeks / 1024);
        if (rollovers != 0 && std::fabs(weeks - 1024.0 * rollovers) < 1.5)
            text += FormatText(
                ", about %ld weeks from the file's: its converter dated the ephemerides' 10-bit week by its "
                "own clock (convert the stream with its observations' date, or use the day's navigation file)",
                1024 * rollovers);
        // The first file with epochs decides; the others came from the same source file.
        break;
    }
    return text;
}

}  // namespace

// Writes what became of a file's epochs: a line for each record set, the epochs left out, and why
// positions are missing. It compares the counts from before the split with those of the record
// sets now. True means that epochs were there but no record set came of them, which the caller
// counts as refused.
bool TQVX_ProcessManager::AccountFile(const std::string& fileName, const std::array<int32_t, 5>& ids,
                                      const std::array<int32_t, 5>& epochsBeforeSplit, const std::string& whyNoPositions) {
    const int32_t minSize = properties_ ? properties_->MinRecordsetSize : 0;
    // a reader that gives no reason: the navigation of the file's time is what epochs most often lack
    std::string why = whyNoPositions;
    // A reason given by the reader wins. Only without one is the navigation checked; comparing
    // with false leaves out files without epochs, for which the answer is neither yes nor no.
    if (why.empty()) {
        for (const int32_t id : ids)
            if (id > 0 && NavigationCoversFile(*project_, id) == false)
                why = "no navigation data for the file's time (import its navigation files with it)";
        if (why.empty()) why = "no solution";
    }
    // The test matches the text set above and a reader's reason that begins alike. If the wording
    // is changed in one place, this line must follow, or the hint about the dates is lost.
    if (why.starts_with("no navigation data for the file's time")) why += NavigationElsewhere(*project_, ids);
    bool anyWithout = false, noneAt = false, anySet = false, anyEmptied = false;
    for (size_t k = 0; k < ids.size(); ++k) {
        if (ids[k] <= 0) continue;
        auto rs = project_->OpenRecordsetBound("SELECT RecID, Name FROM [Recordset] WHERE FileID = ? ORDER BY RecID", {ids[k]});
        bool any = false;
        int32_t covered = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            any = true;
            const int32_t recId = rs->GetInteger("RecID");
            const std::string name = rs->GetString("Name");
            const int32_t epochs = QueryInt(*project_, "SELECT Count (*) FROM [Epochs] WHERE RecID = ?", {recId});
            // A position counts when X is neither Null nor 0, the same test as in
            // TakeBackFilesReadWithoutNavigation.
            const int32_t positioned =
                QueryInt(*project_, "SELECT Count (*) FROM [Epochs] WHERE RecID = ? AND X IS NOT NULL AND X <> 0", {recId});
            NoteAccount(
                FormatText("%s: record set %d (%s), %d epochs, %d with positions", fileName, recId, name, epochs, positioned),
                false);
            // The sum over the record sets is later compared with the count before the split: 1000
            // before and 940 covered give 60 epochs left out.
            covered += epochs;
            if (positioned < epochs) anyWithout = true;
            if (positioned == 0) {
                // One record set entirely without positions makes the closing line notable; a few
                // epochs without them only go to the log.
                noneAt = true;
                // the record set's properties say so too (its comment, unless the user wrote one)
                const std::string comment = "Epochs without positions: " + why;
                // The condition on the comment keeps what a user has written.
                project_->ExecuteBound("UPDATE [Recordset] SET Comment = ? WHERE RecID = ? AND (Comment IS NULL OR Comment = '')",
                                       {comment, recId});
                // The object in memory, if the record set is loaded, gets the same text as its
                // row. During a run it often is not loaded yet, hence the test.
                if (TQVX_Recordset* r = RecordsetByID(recId); r && r->Comment.empty()) r->Comment = comment;
            }
        }
        // spans between gaps too short for a record set of their own
        if (any && epochsBeforeSplit[k] > covered)
            NoteAccount(FormatText("%s: %d of its %d epochs left out: between gaps, in spans too short for a record set "
                                   "(the project's Max epoch gap and Min recordset size)",
                                   fileName, epochsBeforeSplit[k] - covered, epochsBeforeSplit[k]),
                        true);
        anySet = anySet || any;
        // a file a merge emptied was told with the merge
        if (!any && epochsBeforeSplit[k] > 0) {
            anyEmptied = true;
            // Two wordings for two cases. With a minimum of 10, a file of 8 epochs is too small as
            // a whole, while one of 40 epochs failed because none of its spans had more than 10.
            NoteAccount(epochsBeforeSplit[k] <= minSize
                            ? FormatText("%s: no record set: %d epochs, a record set needs more than %d (the project's "
                                         "Min recordset size)",
                                         fileName, epochsBeforeSplit[k], static_cast<int>(minSize))
                            : FormatText("%s: no record set: %d epochs in spans of %d or fewer (the project's Min recordset "
                                         "size)",
                                         fileName, epochsBeforeSplit[k], static_cast<int>(minSize)),
                        true);
        }
    }
    // a record set without any position gets no site and no vector: that reaches the closing message
    if (anyWithout) NoteAccount(fileName + ": epochs without positions: " + why, noneAt);
    // A file without epochs before the split returns false here; the merge or the caller has told
    // of it already.
    return !anySet && anyEmptied;
}

// Finds files read earlier without any position whose navigation is in the project now, deletes
// their record sets and returns the paths to be read again. If a file row is left, ImportOneFile
// finds it without record sets and clears it first.
std::vector<std::string> TQVX_ProcessManager::TakeBackFilesReadWithoutNavigation() {
    std::vector<std::string> paths;
    std::vector<TQVX_Recordset*> leaving;
    std::vector<std::pair<int32_t, std::string>> found;
    {
        // The rows are read into a list first, so this query is closed before others run for each
        // file.
        auto files = project_->OpenRecordset("SELECT FileID, FileName FROM [RinexFiles]");
        for (; !files->Eof(); files->MoveNext()) found.emplace_back(files->GetInteger("FileID"), files->GetString("FileName"));
    }
    for (const auto& [id, path] : found) {
        std::error_code ec;
        // Three conditions keep a file out: it no longer lies at its path, it has positions
        // already, or the navigation does not cover it. A file from an archive has the archive and
        // entry as its path, which is no regular file, so it stays as it is.
        if (!fs::is_regular_file(path, ec) ||
            QueryInt(*project_, "SELECT Count (*) FROM [Epochs] WHERE FileID = ? AND X IS NOT NULL AND X <> 0", {id}) > 0 ||
            NavigationCoversFile(*project_, id) != true)
            continue;
        std::vector<TQVX_Recordset*> own;
        bool held = false;
        for (int i = 0; i < Recordsets().Count(); ++i) {
            auto* r = static_cast<TQVX_Recordset*>(Recordsets().Items(i));
            if (r->FileID != id) continue;
            own.push_back(r);
            // A record set with vectors or solutions has results hanging on it. One such set keeps
            // the whole file from being taken back.
            held = held || !r->Vectors.empty() || !SingleReceiverSolutions(*project_, r->ID).empty();
        }
        if (own.empty() || held) continue;
        ++readAgain_;
        NoteAccount(fs::path(path).filename().string() + ": read again with the navigation now in the project (its " +
                        std::to_string(own.size()) + (own.size() == 1 ? " record set" : " record sets") + " had no positions)",
                    false);
        leaving.insert(leaving.end(), own.begin(), own.end());
        paths.push_back(path);
    }
    // Deleted in one go after the loop, because the loop walks the very list that the deletion
    // changes.
    if (!leaving.empty()) DeleteRecordsets(leaving);
    return paths;
}

// Takes the station from a file name by its form. ABCD00XYZ_R_2024... and abcd0010.24o give their
// first four characters; a name of another form, such as roof.obs, gives what stands before the
// last dot.
std::string TQVX_ProcessManager::StationNameFromFileName(const std::string& fileName) {
    std::string name = fs::path(fileName).filename().string();
    // packed: the name inside
    for (bool again = true; again;) {
        // Repeats while an ending was removed, so a name packed twice is freed of both. The
        // comparison ignores case, and a name that is nothing but the ending is kept, so the
        // result is not empty.
        again = false;
        const std::string lower = text::ToLowerAscii(name);
        for (const char* packed : {".gz", ".z", ".bz2", ".zip"}) {
            const std::string p = packed;
            if (lower.size() > p.size() && lower.compare(lower.size() - p.size(), p.size(), p) == 0) {
                name.resize(name.size() - p.size());
                again = true;
                break;
            }
        }
    }
    // The cast is needed: a character above 127 may be negative as char, and the classification
    // functions are undefined for such values.
    const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // RINEX 3 long names: SSSSMRCCC_K_YYYYDDDHHMM_..., the station its first four
    if (name.size() > 12 && name[9] == '_' && name[11] == '_' && std::all_of(name.begin(), name.begin() + 4, alnum) &&
        digit(name[4]) && digit(name[5]) &&
        std::all_of(name.begin() + 6, name.begin() + 9, [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }))
        return name.substr(0, 4);
    // RINEX 2 short names: ssssdddf.yyt
    if (name.size() == 12 && name[8] == '.' && std::all_of(name.begin(), name.begin() + 4, alnum) && digit(name[4]) &&
        digit(name[5]) && digit(name[6]) && alnum(name[7]) && digit(name[9]) && digit(name[10]) &&
        std::isalpha(static_cast<unsigned char>(name[11])))
        return name.substr(0, 4);
    const std::string stem = fs::path(name).stem().string();
    // A name without a stem is returned whole, so a name that exists does not become empty.
    return stem.empty() ? name : stem;
}

// Decides whether two files come from one receiver and, if not, says why; on true the reason is
// left untouched. The receiver numbers are not compared with each other here, so callers must pass
// files whose numbers already agree.
bool TQVX_ProcessManager::SameReceiverFiles(int32_t fileA, int32_t fileB, std::string& why) {
    struct Facts {
        std::string marker, number;
        double x = 0, y = 0, z = 0;
    };
    const auto facts = [&](int32_t id) {
        Facts f;
        auto rs = project_->OpenRecordsetBound(
            "SELECT RF.MarkerName, RF.ApproxX, RF.ApproxY, RF.ApproxZ, RE.ReceiverNumber FROM [RinexFiles] RF "
            "LEFT JOIN [Receiver] RE ON RF.ReceiverID = RE.ReceiverID WHERE RF.FileID = ?",
            {id});
        // A missing file row leaves empty texts and zero coordinates.
        if (rs->Eof()) return f;
        f.marker = text::Trim(rs->GetString("MarkerName"));
        f.number = text::Trim(rs->GetString("ReceiverNumber"));
        f.x = rs->GetDouble("ApproxX"), f.y = rs->GetDouble("ApproxY"), f.z = rs->GetDouble("ApproxZ");
        return f;
    };
    const Facts a = facts(fileA), b = facts(fileB);
    // This test comes first: under a placeholder, equal numbers prove nothing, and the other tests
    // would only look like agreement.
    if (IsPlaceholderReceiverNumber(a.number) || IsPlaceholderReceiverNumber(b.number)) {
        why = "receiver number '" + a.number + "' tells no receiver apart";
        return false;
    }
    // Upper and lower case make no difference, and the spaces around were trimmed, so "Base 1 "
    // and "BASE 1" agree.
    if (text::ToUpperAscii(a.marker) != text::ToUpperAscii(b.marker)) {
        why = "markers differ ('" + a.marker + "', '" + b.marker + "')";
        return false;
    }
    // approximate positions: both unknown, or both given within 100 m
    const bool knownA = std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z) > 0;
    const bool knownB = std::fabs(b.x) + std::fabs(b.y) + std::fabs(b.z) > 0;
    if (knownA != knownB) {
        why = "one file has no approximate position";
        return false;
    }
    const double apart = DistanceXYZ(Vec3{a.x, a.y, a.z}, Vec3{b.x, b.y, b.z});
    // With both positions unknown the distance is 0 and is not judged. Exactly 100 m still passes.
    if (knownA && apart > 100) {
        why = FormatText("approximate positions %.0f m apart", apart);
        return false;
    }
    return true;
}

// ---- merge, orphans, keys -------------------------------------------------------

namespace {

// The epochs of the new file that share their GPSTime with epochs of other
// files of a receiver of the same number and type (receiver id, new id, new
// name, new id 3 times): files under one placeholder number have receiver
// rows of their own, yet are looked at, to be told apart by name.
// No index has GPSTime first, so the join compares every epoch of the other
// files with every epoch of the new one; the other files' epochs are first
// cut to the new file's span (the same pairs, as equal times lie within it),
// which leaves days of one receiver that do not overlap nothing to compare.
constexpr const char* kCommonEpochs =
    "FROM (SELECT * FROM [Epochs] WHERE FileID IN (SELECT FileID FROM [RinexFiles] WHERE ReceiverID IN (SELECT "
    "R2.ReceiverID FROM [Receiver] R1 INNER JOIN [Receiver] R2 ON R1.ReceiverNumber = R2.ReceiverNumber AND "
    "R1.ReceiverType = R2.ReceiverType WHERE R1.ReceiverID = ?) AND FileID <> ? AND FileName <> ?) AND GPSTime >= (SELECT Min "
    "(GPSTime) FROM [Epochs] WHERE FileID = ?) "
    "AND GPSTime <= (SELECT Max (GPSTime) FROM [Epochs] WHERE FileID = ?)) E1 "
    "INNER JOIN (SELECT * FROM [Epochs] WHERE FileID = ?) E2 ON E1.GPSTime = E2.GPSTime";

}  // namespace

// Before a file's epochs become another file's: its whole-cycle phase
// offsets go with them.
void TQVX_ProcessManager::MoveFilePhaseOffsets(int32_t fromFile, int32_t toFile) {
    // The span is taken from the epochs that still belong to the source file, so this must run
    // before their FileID is changed. Equal ids or a missing table leave nothing to do.
    if (fromFile == toFile || !project_->TableExists("PhaseOffsets")) return;
    auto span = project_->OpenRecordsetBound(
        "SELECT Min (GPSTime) AS GPSTimeBeg, Max (GPSTime) AS GPSTimeEnd FROM [Epochs] WHERE FileID = ?", {fromFile});
    if (span->Eof()) return;
    bool isNull = false;
    span->Recordset()->GetCurrencyTicks(0, isNull);
    // A file without epochs gives Null for its span, and there is nothing to move.
    if (isNull) return;
    MovePhaseOffsets(*project_, fromFile, toFile, span->GetInt64("GPSTimeBeg"), span->GetInt64("GPSTimeEnd"));
}

// Looks for an earlier file of the same receiver with epochs at the same times. The outcome is one
// of four: nothing changes, the one shared epoch is dropped, the new file proves to be a copy, or
// its remaining epochs join the earlier file. In the last case both arguments are set to the
// earlier file, and the caller splits it again.
void TQVX_ProcessManager::MergeWithEarlierFile(int32_t& fileId, std::string& fileName) {
    auto receiver = project_->OpenRecordsetBound("SELECT ReceiverID FROM [RinexFiles] WHERE FileID = ?", {fileId});
    if (receiver->Eof()) return;
    const int32_t receiverId = receiver->GetInteger("ReceiverID");
    receiver.reset();
    // The order follows the six marks in kCommonEpochs: receiver, new file, new name, then the new
    // file three times.
    const std::initializer_list<dao::Variant> keys = {receiverId, fileId, fileName, fileId, fileId, fileId};
    const std::vector<dao::Variant> bound(keys);
    const std::string from = kCommonEpochs;
    const int32_t common = QueryInt(*project_, "SELECT Count (E1.EpochID) AS EpochCount " + from, keys);
    if (common == 0) return;
    const int32_t earlier = QueryInt(*project_, "SELECT DISTINCT E1.FileID " + from, keys);
    const std::string name = AccountName(fileName);
    std::string earlierName;
    {
        auto rs = project_->OpenRecordsetBound("SELECT FileName FROM [RinexFiles] WHERE FileID = ?", {earlier});
        if (!rs->Eof()) earlierName = AccountName(rs->GetString("FileName"));
    }
    // Files that observed at the same time are one receiver's only when a
    // real receiver number, the marker and the approximate position say so:
    // converters and simulators give every file the same placeholder.
    std::string why;
    if (!SameReceiverFiles(fileId, earlier, why)) {
        NoteAccount(FormatText("%s: kept apart from %s, which observed at the same time: %s", name, earlierName, why), false);
        return;
    }
    auto deleteCommon = [&] {
        // The satellite rows go first. They are found through the epochs, and once those are
        // deleted the join would yield nothing. Only the new file's side, E2, is deleted; the
        // earlier file keeps its epochs.
        project_->ExecuteBound("DELETE FROM [SatHeader] WHERE EpochID IN (SELECT E2.EpochID " + from + ")", bound);
        project_->ExecuteBound("DELETE FROM [Epochs] WHERE EpochID IN (SELECT E2.EpochID " + from + ")", bound);
    };
    // A single shared time is mostly the seam between two files in a row, so the files stay
    // separate and just the double epoch goes.
    if (common == 1) {
        deleteCommon();
        NoteAccount(FormatText("%s: its epoch at the time of one in %s (the same receiver) dropped", name, earlierName), true);
        return;
    }
    // Three times the project's limit, as for the sites: with MaxSiteRMS = 5, positions more than
    // 15 m apart at one time keep the files apart.
    const double limit = 3 * (properties_ ? properties_->MaxSiteRMS : 0);
    {
        auto pairs = project_->OpenRecordsetBound(
            "SELECT E1.EpochID, E1.X AS X1, E1.Y AS Y1, E1.Z AS Z1, E2.X AS X2, E2.Y AS Y2, E2.Z AS Z2 " + from, bound);
        for (; !pairs->Eof(); pairs->MoveNext()) {
            const Vec3 a{pairs->GetDouble("X1"), pairs->GetDouble("Y1"), pairs->GetDouble("Z1")};
            const Vec3 b{pairs->GetDouble("X2"), pairs->GetDouble("Y2"), pairs->GetDouble("Z2")};
            // The first pair beyond the limit decides, and nothing has been deleted up to here.
            if (DistanceXYZ(a, b) > limit) {
                NoteAccount(FormatText("%s: kept apart from %s: the same receiver, but their positions at the same "
                                       "time differ by %.1f m",
                                       name, earlierName, DistanceXYZ(a, b)),
                            false);
                return;
            }
        }
    }
    deleteCommon();
    // Nothing is left after the shared epochs went, so the new file was contained in the earlier
    // one. The arguments stay unchanged, and the earlier file's record sets are not touched.
    if (QueryInt(*project_, "SELECT Count (EpochID) AS EpochCount FROM [Epochs] WHERE FileID = ?", {fileId}) == 0) {
        NoteAccount(FormatText("%s: dropped: all its %d epochs are in %s (the same receiver)", name, static_cast<int>(common),
                               earlierName),
                    true);
        // Points the new file's name to the earlier file, which now stands for its data.
        fileRows_[fileName] = {earlier};
        return;
    }
    NoteAccount(FormatText("%s: merged into %s (the same receiver); %d epochs both held dropped", name, earlierName,
                           static_cast<int>(common)),
                true);
    // The order matters: the phase offsets need the epochs' old FileID, and the epochs must have
    // the new one before the rows of the old file are deleted, or they would go with it.
    MoveFilePhaseOffsets(fileId, earlier);
    project_->ExecuteBound("UPDATE [Epochs] SET FileID = ? WHERE FileID = ?", {earlier, fileId});
    DeleteFileData({fileId});
    const std::string q = "SELECT RecID FROM [Recordset] WHERE FileID = ?";
    // The solutions go with what hangs on them (track points, residuals, single points).
    DeleteRecordsetSolutions("SELECT RecID FROM [Recordset] WHERE FileID = " + std::to_string(earlier));
    // Vectors are found through the earlier file's record sets, so they go before those rows do.
    project_->ExecuteBound("DELETE FROM [Vector] WHERE RecID1 IN (" + q + ") OR RecID2 IN (" + q + ")", {earlier, earlier});
    // RecID 0 frees the old epochs as well as the new ones, so the split that follows forms record
    // sets from the joined file.
    project_->ExecuteBound("UPDATE [Epochs] SET RecID = 0 WHERE FileID = ?", {earlier});
    project_->ExecuteBound("DELETE FROM [Recordset] WHERE FileID = ?", {earlier});
    auto earlierRow = project_->OpenRecordsetBound("SELECT FileName FROM [RinexFiles] WHERE FileID = ?", {earlier});
    if (!earlierRow->Eof()) fileName = earlierRow->GetString("FileName");
    // The caller continues with the earlier file; the number passed in has no rows any more.
    fileId = earlier;
}

// Rebuilds the epoch keys if they are dropped and does nothing otherwise, so it can be called at
// several points. After a failure the flag stays set, and the next call tries again.
void TQVX_ProcessManager::RestoreEpochKeys() {
    if (!EpochKeysDropped) return;
    try {
        CreateEpochIndexes(*project_);
        EpochKeysDropped = false;
    } catch (const std::exception& e) {
        host_->ShowError(e.what());
    }
}

// ---- receiver file merge -----------------------------------------------------------

void TQVX_ProcessManager::MergeReceiverFiles() {
    // Joins files of one receiver that follow each other in time. The headers are copied out
    // first, because each merge deletes file rows and reloads the lists.
    struct Header {
        int32_t id;
        std::string receiver;
        gnss::models::GpsTime beg, end;
    };
    std::vector<Header> headers;
    {
        auto rs = project_->OpenRecordset(
            "SELECT RF.FileID, RF.GPSTimeBeg, RF.GPSTimeEnd, RE.ReceiverNumber FROM ([RinexFiles]  RF LEFT JOIN "
            "[Receiver] RE ON RF.ReceiverID = RE.ReceiverID)");
        for (; !rs->Eof(); rs->MoveNext())
            headers.push_back({rs->GetInteger("FileID"), rs->GetString("ReceiverNumber"), rs->GetInt64("GPSTimeBeg"),
                               rs->GetInt64("GPSTimeEnd")});
    }
    // Orders the two by their start and asks whether the later begins before the earlier ends. 10
    // to 12 and 11 to 13 overlap; 10 to 12 and 12 to 14 only touch and may be merged.
    auto overlap = [](const Header& a, const Header& b) {
        const Header& first = a.beg <= b.beg ? a : b;
        const Header& later = a.beg <= b.beg ? b : a;
        return (later.beg >= first.beg && later.end <= first.end) || later.beg < first.end;
    };
    // Each pass takes the first header and pulls out those that fit it, so a file lands in one
    // group and the list shrinks until it is empty.
    while (!headers.empty()) {
        const Header first = headers.front();
        headers.erase(headers.begin());
        std::vector<int32_t> group{first.id};
        std::string why;
        // Walks backwards, so erasing an entry does not shift those still to be visited.
        for (size_t i = headers.size(); i-- > 0;)
            if (headers[i].receiver == first.receiver && !overlap(headers[i], first) &&
                SameReceiverFiles(first.id, headers[i].id, why)) {
                group.push_back(headers[i].id);
                headers.erase(headers.begin() + static_cast<std::ptrdiff_t>(i));
            }
        // A file that found no partner is left as it is.
        if (group.size() > 1) {
            std::string names;
            for (const int32_t id : group) {
                auto rs = project_->OpenRecordsetBound("SELECT FileName FROM [RinexFiles] WHERE FileID = ?", {id});
                if (!rs->Eof()) names += (names.empty() ? "" : ", ") + AccountName(rs->GetString("FileName"));
            }
            NoteAccount(names + ": merged into one file (receiver " + first.receiver + ")", true);
            MergeFileGroup(group);
        }
    }
}

// Joins the files into the first of the list. What depends on the old record sets goes first, then
// the epochs move, the target is split and given sites anew, and its header gets the new span.
// After the commit the lists are loaded again from the database.
void TQVX_ProcessManager::MergeFileGroup(const std::vector<int32_t>& fileIds) {
    if (fileIds.empty()) return;
    const int32_t target = fileIds.front();
    const std::string in = "(" + Marks(fileIds.size()) + ")";
    const std::vector<dao::Variant> ids = Values(fileIds);
    ScopedTransaction transaction(*project_);
    {
        auto rs = project_->OpenRecordsetBound("SELECT RecID FROM [Recordset]  WHERE FileID IN " + in, ids);
        for (; !rs->Eof(); rs->MoveNext()) {
            TQVX_Recordset* r = RecordsetByID(rs->GetInteger("RecID"));
            // Only record sets of type 0 that are loaded and have a site are detached here.
            if (!r || r->RecType != 0) continue;
            TQVX_Site* site = SiteByID(r->SiteID);
            if (!site) continue;
            // A site that rests on this one record set goes with it. Otherwise the record set is
            // only taken out of the site's list, which would else keep a pointer to an object
            // about to vanish.
            if (site->RecordsetCount() == 1 && site->GetRecordset(0) == r) {
                DeleteSite(site);
            } else {
                auto& v = site->Recordsets;
                v.erase(std::remove(v.begin(), v.end(), r), v.end());
            }
        }
    }
    {
        // A vector is affected if either of its ends lies in the group.
        auto rs = project_->OpenRecordsetBound(
            "SELECT VectorID FROM [Vector] V INNER JOIN (SELECT DISTINCT RecID FROM [Recordset] WHERE FileID IN " + in +
                ") R ON V.RecID1 = R.RecID OR V.RecID2 = R.RecID",
            ids);
        for (; !rs->Eof(); rs->MoveNext())
            if (auto* v = static_cast<TQVX_Vector*>(Vectors().FindByID(rs->GetInteger("VectorID")))) DeleteVectorSolutions(v);
    }
    // Two orders of the same values: the target stands first for the SET clause of the epochs, and
    // last for the condition that spares its own file row.
    std::vector<dao::Variant> withTarget{dao::Variant(target)};
    withTarget.insert(withTarget.end(), ids.begin(), ids.end());
    std::vector<dao::Variant> idsThenTarget(ids);
    idsThenTarget.emplace_back(target);
    project_->ExecuteBound("DELETE FROM [Recordset] WHERE FileID IN " + in, ids);
    // Before the epochs are renumbered, since each file's span is read from them. For the target
    // itself the call returns at once.
    for (const int32_t id : fileIds) MoveFilePhaseOffsets(id, target);
    // All epochs now belong to the target and to no record set, which is the state the split
    // starts from.
    project_->ExecuteBound("UPDATE [Epochs] SET FileID = ?, RecID = 0 WHERE FileID IN " + in, withTarget);
    project_->ExecuteBound("DELETE FROM [RinexFiles] WHERE FileID IN " + in + " AND FileID <> ?", idsThenTarget);
    project_->ExecuteBound("DELETE FROM [SatArray] WHERE FileID IN " + in, ids);
    SplitEpochsIntoRecordsets(target, false, 0);
    AssignSites(target, nullptr, 3 * (properties_ ? properties_->MaxSiteRMS : 0));
    {
        auto span = project_->OpenRecordsetBound(
            "SELECT Min (GPSTime) AS GPSTimeBeg, Max (GPSTime) AS GPSTimeEnd FROM [Epochs] WHERE FileID = ?", {target});
        TQVX_FileHeader header(project_, param_);
        // The header still has the span of the first file alone, so beginning and end are taken
        // from the joined epochs. Without a file row nothing is saved.
        if (!span->Eof() && header.LoadByFileID(target)) {
            header.GPSTimeBeg = span->GetInt64("GPSTimeBeg");
            header.GPSTimeEnd = span->GetInt64("GPSTimeEnd");
            header.Save(target, false);
        }
    }
    DeleteOrphanEpochs();
    // The reload below reads the database, so the merge has to be committed first.
    transaction.Commit();
    {
        // the reload belongs to the run that merged, which tells it
        const bool was = oneSummary_;
        oneSummary_ = true;
        // The pending list is empty by now, so no file is read and this only builds the record
        // sets and vectors again. With the flag set it neither starts nor closes a run.
        ImportFileList(true);
        oneSummary_ = was;
    }
    LoadSites();
    LoadEdges();
    LoadLoops();
    LoadSngSolutions();
    LoadStops();
    LoadTriangles();
    host_->RefreshTrees(TQVX_ProcessHost::kSourceTree | TQVX_ProcessHost::kSiteTree | TQVX_ProcessHost::kVectorTree);
    InvalidateLayers(kMaskMerge, true);
}

// ---- reports ----------------------------------------------------------------------

void TQVX_ProcessManager::WriteAutoReports() {
    if (!properties_) return;
    // Each bit switches one kind of report: the mask 5, binary 101, writes kinds 0 and 2.
    const uint32_t mask = properties_->ReportMask();
    auto all = [](const TQVX_ObjectList& l) {
        std::vector<TQVX_Feature*> v;
        for (int i = 0; i < l.Count(); ++i) v.push_back(l.Items(i));
        return v;
    };
    for (int kind = 0; kind < kReportSwitches; ++kind) {
        if (!(mask & (1u << kind))) continue;
        std::vector<TQVX_Feature*> objects;
        switch (kind) {
            case 0:
            case 7:
                objects = all(Recordsets());
                break;
            case 1:
                objects = all(Sites());
                break;
            case 2:
            case 3:
                // One pass serves both kinds. Kind 2 takes the solutions whose VectorType is 0,
                // kind 3 the remaining ones.
                for (TQVX_Feature* f : all(Solutions()))
                    if ((static_cast<TQVX_Solution*>(f)->VectorType == 0) == (kind == 2)) objects.push_back(f);
                break;
            case 4:
                objects = all(Stops());
                break;
            case 5:
                objects = all(Triangles());
                break;
            // Kinds without a list of their own are still written, with no objects passed.
            default:
                break;
        }
        host_->WriteReport(kind, objects);
    }
}

// ---- navigation files -----------------------------------------------------------

void TQVX_ProcessManager::KeepPreciseClocks(const std::string& path) {
    try {
        // Counted as imported only after the file has been kept; a failure is noted as refused,
        // and the run goes on.
        const KeptClockFile k = KeepClockFile(*project_, path);
        ++imported_;
        NoteAccount(
            FormatText("%s: precise clocks of %d satellites every %g s, kept for precise point positioning%s", AccountName(path),
                       k.Satellites, k.Interval, k.Replaced ? " (replacing the file of that name)" : ""),
            false);
    } catch (const std::exception& e) {
        NoteRefused(path, DatabaseFailureText(e));
    }
}

void TQVX_ProcessManager::KeepProcessingProduct(const std::string& path) {
    try {
        // As with the clocks, the file is kept whole and makes no record set, so it does not enter
        // the list of files to be read.
        const KeptProcessingFile k = KeepProcessingFile(*project_, path);
        ++imported_;
        NoteAccount(FormatText("%s: %s, kept for precise point positioning%s", AccountName(path), k.Summary,
                               k.Replaced ? " (replacing the file of that name)" : ""),
                    false);
    } catch (const std::exception& e) {
        NoteRefused(path, e.what());
    }
}

void TQVX_ProcessManager::ImportSinex(const std::string& path) {
    try {
        const SinexImportAccount a = ImportSinexReferencePoints(*project_, path, properties_ ? properties_->MaxSiteRMS : 0);
        NoteAccount(AccountName(path) + ": " + a.Summary(), false);
        // A file that adds no point is told in the account, but it neither counts as imported nor
        // needs a reload.
        if (a.Added == 0) return;
        ++imported_;
        // the receiver files of this run are tied to them as they are read
        LoadReferencePoints(true, nullptr, {});
    } catch (const std::exception& e) {
        NoteRefused(path, DatabaseFailureText(e));
    }
}

// Reads navigation, meteo and packed orbit files with one reader, each file in a transaction of
// its own, so one bad file does not take the others with it. It can run alone or within a larger
// run, which then closes the account.
void TQVX_ProcessManager::ImportNavigationFiles(const std::vector<std::string>& names) {
    ShowProgress(GetStr(393));
    TQVX_RinexReader reader(std::string(), project_, param_);
    ShowReaderCaptions = false;
    reader.OnProgress = [this, &reader](double fraction, const std::string& text) {
        bool cancel = false;
        ReaderProgress(reader, text, cancel, progress::Percent(fraction));
        return !cancel;
    };
    bool anyRead = false;
    if (!oneSummary_) StartImportRun();
    // Set after StartImportRun, which makes a new budget; a pointer taken earlier would refer to
    // the one it replaced.
    reader.UnpackBudget = unpackBudget_.get();
    for (size_t i = 0; i < names.size(); ++i) {
        try {
            ScopedTransaction transaction(*project_);
            // plain or packed as the content says
            ImportRinexFile(reader, names[i]);
            transaction.Commit();
            // Set after the commit, so a run in which no file came in leaves the satellite lists
            // below alone.
            anyRead = true;
            ++imported_;
            const RinexImportAccount& a = reader.Account();
            const std::string name = AccountName(names[i]);
            if (a.Kind == RinexContent::Navigation)
                NoteAccount(FormatText("%s: navigation, %d records; ionosphere: %s", name, a.NavigationRecords, a.Ionosphere),
                            false);
            else
                NoteAccount(name + (a.Kind == RinexContent::Meteo           ? ": meteo"
                                    : a.Kind == RinexContent::PreciseOrbits ? ": precise orbits"
                                                                            : ": read"),
                            false);
        } catch (const ExcCancelledByUser&) {
            // Cancel ends the loop but not the function: the lists below are still cleared for the
            // files that came in before.
            break;
        } catch (const std::exception& e) {
            NoteRefused(names[i], e.what());
        }
        try {
            // The progress step can raise Cancel too, after the file has been committed, and so
            // has its own handler.
            StepProgress(static_cast<double>(i + 1) / static_cast<double>(names.size()));
        } catch (const ExcCancelledByUser&) {
            break;
        }
    }
    // The satellite lists date from before the new navigation, so they are emptied both in the row
    // and in the object. Clearing one alone would leave the two in disagreement.
    if (anyRead) {
        for (int i = 0; i < Recordsets().Count(); ++i) {
            auto* r = static_cast<TQVX_Recordset*>(Recordsets().Items(i));
            // A list already empty needs no update of its row.
            if (r->Satellites->Count() == 0) continue;
            project_->ExecuteBound("UPDATE [Recordset] SET Sats = NULL WHERE RecID = ?", {r->ID});
            r->Satellites->Clear();
        }
        for (int i = 0; i < Vectors().Count(); ++i) {
            auto* v = static_cast<TQVX_Vector*>(Vectors().Items(i));
            if (v->Satellites->Count() == 0) continue;
            project_->ExecuteBound("UPDATE [Vector] SET Sats = NULL WHERE VectorID = ?", {v->ID});
            v->Satellites->Clear();
        }
    }
    HideProgress();
    if (!oneSummary_) FinishImportRun("navigation files");
}

// The name shown to the user: a.zip/b.obs for a file from an archive, the bare file name for
// others.
std::string TQVX_ProcessManager::AccountName(const std::string& path) const {
    const std::string entry = InArchive(unpackedFolders_, path, false);
    return entry.empty() ? fs::path(path).filename().string() : entry;
}

// Unpacks into a fresh temporary folder and returns the files found there, or none when the
// archive is refused. The folder is entered in temps at once, so the caller removes it after a
// failure as well.
std::vector<std::string> TQVX_ProcessManager::UnpackArchive(const std::string& archive, std::vector<std::string>& temps) {
    temps.push_back(CreateTempDir());
    const std::string content = (fs::path(temps.back()) / "x").string();
    // Unpacked within the bounds of any archive from outside (size, ratio,
    // entries); an entry that would leave the folder, a link or a device
    // refuses it whole before anything is written; of two entries of one
    // name the first is kept.
    microzip::Unzipper::Report report;
    microzip::Unzipper::Limits limits = ArchiveLimits;
    // What this archive unpacks is added to what the run already holds.
    limits.held = archivesHeld_.get();
    const int rc = microzip::Unzipper::Unzip(archive, content, 1, limits, &report);
    if (rc != 0) {
        DeleteDirTree(content, true);
        NoteRefused(archive, fs::path(archive).filename().string() + ": refused: " + report.Refused);
        return {};
    }
    // Single entries that were passed over are noted under the archive's name; the rest of it is
    // still used.
    for (const std::string& skipped : report.Skipped) NoteSkipped(archive, skipped);
    NoteAccount(
        FormatText("%s: zip archive, %d %s unpacked", AccountName(archive), report.Files, report.Files == 1 ? "file" : "files"),
        false);
    // From here on InArchive can translate the unpacked paths. It must happen before the caller
    // sorts the files, whose messages would otherwise show the temporary folder.
    unpackedFolders_.emplace_back(content, archive);
    TFileInfoArray found;
    CollectFiles(content, "*", ImportKind::Unknown, found);
    std::vector<std::string> files;
    for (const RFileInfo& f : found) files.push_back(f.FileName);
    return files;
}

// Takes a mixed list of files, sorts them by content and runs them in the order positions need:
// reference points and products during the sorting, navigation next, observations last. One
// account covers it all.
void TQVX_ProcessManager::ImportGnssFiles(const std::vector<std::string>& paths, bool sortByName, bool unpackArchives) {
    StartImportRun();
    std::vector<std::string> temps;
    // the unpacked archives go when the run ends, however it ends
    struct Temps {
        // References to both lists, so the destructor sees the folders added later. The names are
        // cleared with the folders, as they would no longer lead to a file.
        std::vector<std::string>& folders;
        std::vector<std::pair<std::string, std::string>>& named;
        ~Temps() {
            for (const std::string& t : folders) DeleteDirTree(t, true);
            named.clear();
        }
    } cleanup{temps, unpackedFolders_};
    std::vector<std::string> navigation;
    TFileInfoArray others;
    // Each file in its turn: what is not read is told in the account in the
    // order of the files, the files of an archive in the archive's place.
    const std::function<void(const std::string&, bool)> sort = [&](const std::string& path, bool inArchive) {
        // an archive that could harm the machine is refused before anything of it is read, by name
        microzip::Unzipper::Report check;
        microzip::Unzipper::Limits limits = ArchiveLimits;
        limits.held = archivesHeld_.get();
        // Check writes nothing and runs for archives within archives as well. A refused archive is
        // not even recognised by kind.
        if (PackingOfFile(path) == FilePacking::Zip && microzip::Unzipper::Check(path, limits, &check) != 0) {
            NoteRefused(path, fs::path(path).filename().string() + ": refused: " + check.Refused);
            return;
        }
        std::string why;
        const ImportKind type = ImportFileTypeOf(path, &why);
        // Files from an archive come back here with inArchive set, so an archive among them is
        // refused and the recursion ends after one level.
        if (type == ImportKind::Archive && unpackArchives && !inArchive) {
            for (const std::string& file : UnpackArchive(path, temps)) sort(file, true);
        } else if (type == ImportKind::Archive) {
            NoteRefused(path, fs::path(path).filename().string() + ": refused: " + why +
                                  (inArchive ? " inside an archive (archives are unpacked one deep)"
                                             : " (this import unpacks no archives)"));
        } else if (type == ImportKind::Navigation) {
            // Navigation is held back, to be read before the observations whatever its place in
            // the list.
            navigation.push_back(path);
        } else if (type == ImportKind::Clock) {
            KeepPreciseClocks(path);
        } else if (type == ImportKind::Sinex) {
            ImportSinex(path);
        } else if (type == ImportKind::ProcessingFile) {
            KeepProcessingProduct(path);
        } else if (type == ImportKind::Unknown) {
            NoteRefused(path, why);
        } else {
            RFileInfo info;
            info.FileName = path;
            info.ShortName = fs::path(path).filename().string();
            info.FileType = type;
            info.Selected = 1;
            others.push_back(std::move(info));
            // Orbits and meteo are read with the others but come from no receiver, so they are
            // left out of this list.
            if (type != ImportKind::PreciseOrbits && type != ImportKind::Meteo) receiverFiles_.push_back(path);
        }
    };
    for (const std::string& path : paths) sort(path, false);
    // Only navigation is sorted here; ImportFiles sorts the rest by the same switch.
    if (sortByName) std::sort(navigation.begin(), navigation.end());
    // Sets the flag for the steps below, so they add to this account instead of starting their
    // own, and clears it even when an exception leaves the function.
    struct Flag {
        bool& on;
        ~Flag() { on = false; }
    } flag{oneSummary_ = true};
    if (!navigation.empty()) {
        ImportNavigationFiles(navigation);
        // files read earlier without it are read again first, as if imported with it
        std::vector<std::string> again = TakeBackFilesReadWithoutNavigation();
        TFileInfoArray first;
        for (std::string& path : again) {
            // A file the user has given again is already in the list and would be read twice.
            if (std::find(paths.begin(), paths.end(), path) != paths.end()) continue;  // given again anyway
            RFileInfo info;
            info.FileName = path;
            info.ShortName = fs::path(path).filename().string();
            std::string why;
            // The kind is determined anew from the content, since the database row gives only the
            // path.
            info.FileType = ImportFileTypeOf(path, &why);
            info.Selected = 1;
            first.push_back(std::move(info));
        }
        others.insert(others.begin(), std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
    }
    // the file list runs also without files: it reloads what the navigation changed
    ImportFiles(others, sortByName);
    // The run is closed here, once, after both steps have added their lines.
    oneSummary_ = false;
    FinishImportRun("files");
}

}  // namespace qvx
