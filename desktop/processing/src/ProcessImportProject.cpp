// Whole files copied out of another project: the other file is checked on
// a read-only, defensive connection (integrity, version, the tables the copy
// reads) before its tables are linked; then each chosen file comes over with
// its receiver, observer, record sets, epochs, satellite headers, free
// events and navigation data, and is merged and given sites like an import.
#include "processing/ProcessManager.h"

#include "ProcessSql.h"

#include "core/Exceptions.h"
#include "core/ProjectOpen.h"
#include "core/ReceiverNumbers.h"
#include "core/ResStrings.h"
#include "core/VersionControl.h"
#include "gnss/FileHeader.h"
#include "project/ProjectProperties.h"

#include <jet/Database.h>
#include <sqlbridge/ReadOnlyFile.h>
#include <sqlbridge/Statement.h>
#include <sqlite3.h>

#include <filesystem>

namespace qvx {

using processsql::QueryInt;
using processsql::QueryText;

namespace {

// These names do three jobs: the other file is checked for them, each is linked under its name
// plus "_Ex", and the same loop drops the links again. A table that CopyFileRows reads as "_Ex"
// must stand here, or its link would not exist.
constexpr const char* kLinkedTables[] = {"RinexFiles", "Recordset",   "Receiver", "Observer",
                                         "FreeEvents", "Navigations", "Epochs",   "SatHeader"};

// The version of a project read on a connection that trusts nothing in the
// file: read-only, defensive, no functions from its schema. Raises with a
// clear text for a file that is damaged or not a project with the tables
// the copy reads.
int CheckedProjectVersion(const std::string& path) {
    const sqlbridge::ReadOnlyFile file(path, sqlbridge::ReadOnlyFile::Origin::Outside);
    if (!file) throw ExceptionQVX::CreateFmt("%s: %s", path, file.Error());
    sqlite3* db = file.Handle();
    // Gives the first column of the first row. With no row it returns false and leaves out as it
    // was, so callers test the return value before the text.
    auto single = [&](const std::string& sql, std::string& out) {
        sqlbridge::Statement st(db, sql);
        const bool ok = st.Row();
        if (ok) out = st.Text(0);
        return ok;
    };
    std::string result;
    // SQLite answers with the single row "ok" for a sound file and with descriptions of the
    // problems otherwise, so the first row settles it. This runs before the table and version
    // queries.
    if (!single("PRAGMA integrity_check", result) || result != "ok")
        throw ExceptionQVX::CreateFmt("%s is damaged and cannot be imported from", path);
    // The names come from the constant list above, not from the file. NOCASE lets a table stored
    // as "rinexfiles" pass for RinexFiles, while the test on type turns away a view of that name.
    for (const char* table : kLinkedTables)
        if (!single(std::string("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '") + table + "' COLLATE NOCASE",
                    result))
            throw ExceptionQVX::CreateFmt("%s is not a project: it has no table %s", path, std::string(table));
    // An empty Version table gives the same text as a version that differs from this project's.
    if (!single("SELECT num FROM Version LIMIT 1", result)) throw ExceptionQVX(GetStr(617));
    return std::atoi(result.c_str());
}

// The rows of another project's file (linked as the "_Ex" tables) copied
// into this one: its receiver (a placeholder number brings one of its own)
// and observer matched or added, the file, its record sets, epochs and
// satellite headers, the navigation records about it not here already and
// its events. The new file's number.
int32_t CopyFileRows(TXNV_Database& project, int32_t oldId) {
    // Looks for the local row that matches the other file's, adds it if there is none, then looks
    // again through the same join to learn its new number. An ID of 0 means not found; if the
    // second look still gives 0 the copy raises, which keeps a file from being stored without its
    // receiver or observer.
    auto localId = [&](const char* find, const char* insert, const char* failure) {
        int32_t id = QueryInt(project, find, {oldId});
        if (id == 0) {
            project.ExecuteBound(insert, {oldId});
            id = QueryInt(project, find, {oldId});
        }
        if (id == 0) throw ExceptionQVX(failure);
        return id;
    };
    // Both ways of bringing a receiver use this insert. The other project's ReceiverID is left out
    // because numbers are given anew here.
    static const char* kInsertReceiver =
        "INSERT INTO Receiver ( ReceiverNumber, ReceiverType, SerialNumber, ReceiverFirmwareVersion ) SELECT "
        "Receiver_Ex.ReceiverNumber, Receiver_Ex.ReceiverType, Receiver_Ex.SerialNumber, "
        "Receiver_Ex.ReceiverFirmwareVersion FROM RinexFiles_Ex RE INNER JOIN Receiver_Ex ON RE.ReceiverID = "
        "Receiver_Ex.ReceiverID WHERE RE.FileID = ?";
    int32_t receiver = 0;
    if (IsPlaceholderReceiverNumber(QueryText(project,
                                              "SELECT Receiver_Ex.ReceiverNumber FROM RinexFiles_Ex INNER JOIN "
                                              "Receiver_Ex ON RinexFiles_Ex.ReceiverID = Receiver_Ex.ReceiverID "
                                              "WHERE RinexFiles_Ex.FileID = ?",
                                              {oldId}))) {
        // a placeholder number tells no receiver apart: the file brings a receiver of its own
        const int32_t before = QueryInt(project, "SELECT Max (ReceiverID) FROM Receiver", {});
        project.ExecuteBound(kInsertReceiver, {oldId});
        receiver = QueryInt(project, "SELECT Max (ReceiverID) FROM Receiver", {});
        // The highest number must have risen, as new rows are expected to get a higher ReceiverID.
        // If it was 12 before and is 12 after, the insert selected nothing; 13 would be the new
        // receiver.
        if (receiver == before) throw ExceptionQVX("Rcvr problem");
    } else {
        // Number, type and firmware version must all agree for a receiver to count as the same
        // one. The serial number is copied but not compared.
        receiver = localId(
            "SELECT Receiver.ReceiverID FROM Receiver INNER JOIN (RinexFiles_Ex INNER JOIN Receiver_Ex ON "
            "RinexFiles_Ex.ReceiverID = Receiver_Ex.ReceiverID) ON (Receiver.ReceiverFirmwareVersion = "
            "Receiver_Ex.ReceiverFirmwareVersion) AND (Receiver.ReceiverType = Receiver_Ex.ReceiverType) AND "
            "(Receiver.ReceiverNumber = Receiver_Ex.ReceiverNumber) WHERE RinexFiles_Ex.FileID = ?",
            kInsertReceiver, "Rcvr problem");
    }
    const int32_t observer = localId(
        "SELECT Observer.ObserverID FROM Observer INNER JOIN (RinexFiles_Ex RE INNER JOIN Observer_Ex ON "
        "RE.ObserverID = Observer_Ex.ObserverID) ON (Observer.ObserverName = Observer_Ex.ObserverName) AND "
        "(Observer.ObserverAgency = Observer_Ex.ObserverAgency) WHERE RE.FileID = ?",
        "INSERT INTO Observer ( ObserverName, ObserverAgency) SELECT Observer_Ex.ObserverName, "
        "Observer_Ex.ObserverAgency FROM RinexFiles_Ex RE INNER JOIN Observer_Ex ON RE.ObserverID = "
        "Observer_Ex.ObserverID WHERE RE.FileID = ?",
        "Obsr problem");
    // One list feeds both the INSERT and the SELECT, so the two column orders cannot drift apart.
    // ReceiverID and ObserverID are missing on purpose: their old values mean nothing in this
    // project.
    static const char* kFileColumns =
        "MarkerName, MarkerNumber, AntennaNumber, AntennaType, AntennaDeltaH, AntennaDeltaE, AntennaDeltaN, "
        "AntennaHeight, AntennaSlant, AntennaARP, ApproxX, ApproxY, ApproxZ, DefWaveLenFactorL1, "
        "DefWaveLenFactorL2, NumWaveLenPRN, NumWaveLenRecords, NumObsTypes, ObsInterval, GPSTimeBeg, GPSTimeEnd, "
        "FirstObsGPSWeek, FirstObsSecsOfWeek, LastObsGPSWeek, LastObsSecsOfWeek, NumberLeapSec, "
        "RcvrClockApplied, NumberOfSat, NextSat, NumberObsEpochs, NumberObsFiles, ObsPresents, OrigFileTyp, "
        "StopAndGo";
    // The marks are filled in order: the local receiver and observer go in as constants of the
    // SELECT, and the old file number picks the row.
    project.ExecuteBound(std::string("INSERT INTO [RinexFiles] (FileName, ReceiverID, ObserverID, ") + kFileColumns +
                             ") SELECT FileName, ?, ?, " + kFileColumns + " FROM [RinexFiles_Ex] WHERE FileID = ?",
                         {receiver, observer, oldId});
    // The row just inserted is taken to be the one with the highest FileID, so no other insert
    // into RinexFiles may come between these two statements.
    const int32_t newId = QueryInt(project, "SELECT Max(RinexFiles.FileID) AS FileID FROM RinexFiles", {});
    if (newId == 0) throw ExceptionQVX("New FileId problem");
    // SiteID comes over with the other project's numbering. It is not a valid link here until
    // ImportFromProject has given the file its sites.
    static const char* kRecordsetColumns =
        "Name, Comment, EntireFile, GPSTimeBeg, GPSTimeEnd, TimeInterval, Kinematic, RMS, X, Y, Z, SiteID, "
        "OFile, RecType, Sats, AntennaNumber, AntennaType, AntennaDeltaH, AntennaDeltaE, AntennaDeltaN, "
        "AntennaHeight, AntennaSlant, AntennaARP, UseReceiverCoord";
    project.ExecuteBound(std::string("INSERT INTO [Recordset] (FileID, ") + kRecordsetColumns + ") SELECT ?, " +
                             kRecordsetColumns + " FROM [Recordset_Ex] WHERE FileID = ?",
                         {newId, oldId});
    // Epochs through the record-set map (matched by start time), satellite
    // headers through the epoch map (same record set and time).
    project.ExecuteBound(
        "INSERT INTO [Epochs] (FileID, RecID, GPSTime, NumSat, X, Y, Z, TOffset, RMS, pdop, EpochFlag, talt, "
        "Enabled) SELECT ?, R.RecID, E.GPSTime, E.NumSat, E.X, E.Y, E.Z, E.TOffset, E.RMS, E.pdop, E.EpochFlag, "
        "E.talt, E.Enabled FROM ([Epochs_Ex] E INNER JOIN [Recordset_Ex] RX ON E.RecID = RX.RecID) INNER JOIN "
        "[Recordset] R ON R.GPSTimeBeg = RX.GPSTimeBeg WHERE E.FileID = ? AND R.FileID = ? AND RX.FileID = ?",
        {newId, oldId, newId, oldId});
    // This has to follow the epoch insert, since it reads the EpochIDs given there. Matching on
    // record set start as well as epoch time keeps apart two record sets of a file that hold an
    // epoch at the same moment.
    project.ExecuteBound(
        "INSERT INTO SatHeader ( EpochID, SatNum, SatCode, Elevation, Azimuth, Obs ) SELECT E.EpochID, S.SatNum, "
        "S.SatCode, S.Elevation, S.Azimuth, S.Obs FROM (([SatHeader_Ex] S INNER JOIN [Epochs_Ex] EX ON S.EpochID "
        "= EX.EpochID) INNER JOIN [Recordset_Ex] RX ON EX.RecID = RX.RecID) INNER JOIN ([Epochs] E INNER JOIN "
        "[Recordset] R ON E.RecID = R.RecID) ON (R.GPSTimeBeg = RX.GPSTimeBeg) AND (E.GPSTime = EX.GPSTime) "
        "WHERE EX.FileID = ? AND E.FileID = ?",
        {oldId, newId});
    // Records already here are kept, as Jet skips rows that repeat a key.
    project.ExecuteBound(
        "INSERT INTO Navigations SELECT Navigations_Ex.* FROM Navigations_Ex INNER JOIN RinexFiles_Ex ON "
        "(Navigations_Ex.GPSTime BETWEEN  RinexFiles_Ex.GPSTimeBeg-14400 and  RinexFiles_Ex.GPSTimeEnd+14400) "
        "WHERE RinexFiles_Ex.FileID=? AND NOT EXISTS (SELECT * FROM Navigations N WHERE N.GPSTime = "
        "Navigations_Ex.GPSTime AND N.Svprn = Navigations_Ex.Svprn)",
        {oldId});
    // Events hang on the file alone, so the new file number is all that has to be exchanged.
    project.ExecuteBound(
        "INSERT INTO FreeEvents ( FileID, GPSTime, ev, evstr, Param ) SELECT ?, GPSTime, ev, "
        "evstr, Param FROM FreeEvents_Ex WHERE FileID = ?",
        {newId, oldId});
    return newId;
}

}  // namespace

// Runs in stages: check, link, let the user choose, copy file by file, unlink, reload. Failures in
// checking, linking and copying are shown through the host and not raised to the caller.
void TQVX_ProcessManager::ImportFromProject(const std::string& path) {
    try {
        const int other = CheckedProjectVersion(path);
        TQVX_VersionControl own(project_, param_);
        // The versions must be equal; a newer project is refused just as an older one is, because
        // the copy names its columns outright.
        if (other != own.GetProjectVersion()) {
            host_->ShowError(GetStr(617));
            return;
        }
    } catch (const std::exception& e) {
        host_->ShowError(e.what());
        return;
    }
    dao::Database& dao = project_->Database();
    // Each table has its own try, so one link that cannot be dropped does not keep the others from
    // being dropped.
    auto unlink = [&] {
        for (const char* table : kLinkedTables) try {
                if (dao.GetTableDef(std::string(table) + "_Ex")) dao.DeleteTableDef(std::string(table) + "_Ex");
            } catch (const std::exception&) {
            }
    };
    // Links left from an earlier run would hold the names needed below.
    unlink();
    try {
        for (const char* table : kLinkedTables) {
            dao::TableDef link;
            link.name = std::string(table) + "_Ex";
            link.connect = ";DATABASE=" + path;
            link.sourceTableName = table;
            dao.AppendTableDef(link);
        }
    } catch (const std::exception& e) {
        // Linking may have stopped halfway, for example after three of the tables; those made so
        // far are taken away again.
        unlink();
        host_->ShowError(e.what());
        return;
    }
    const std::optional<std::vector<int32_t>> chosen = host_->ChooseFilesToImport("_Ex", GetStr(534));
    // A cancelled choice and an empty one are treated alike. Nothing but the links has been made
    // by now, so dropping them is enough.
    if (!chosen || chosen->empty()) {
        unlink();
        return;
    }
    if (host_->HasMainWindow()) host_->EnableMainWindows(false);
    ShowProgress(GetStr(534));
    // StepProgress raises once Cancel has been pressed, which would break off the copying loop, so
    // the button is switched off.
    if (progress_) progress_->SetCancelEnabled(false);
    int copied = 0;
    try {
        for (size_t index = 0; index < chosen->size(); ++index) {
            const int32_t oldId = (*chosen)[index];
            // A file of the same name is here already.
            if (QueryInt(*project_,
                         "SELECT Count (*) FROM [RinexFiles] F INNER JOIN [RinexFiles_Ex] FE ON F.FileName = FE.FileName "
                         "WHERE FE.FileID = ?",
                         {oldId}) > 0)
                continue;
            // One transaction for each file: when a file fails, those committed before it stay in
            // the project.
            processsql::ScopedTransaction transaction(*project_);
            {
                const int32_t newId = CopyFileRows(*project_, oldId);
                auto file =
                    project_->OpenRecordsetBound("SELECT FileName, StopAndGo FROM [RinexFiles] WHERE FileID = ?", {newId});
                std::string fileName = file->GetString("FileName");
                const bool stopAndGo = file->GetBoolean("StopAndGo");
                // The record set on RinexFiles is let go before the merge works on that same file.
                file.reset();
                // The merge gets this variable and not newId, and every step after it uses id,
                // since the file may by then be part of an earlier one.
                int32_t id = newId;
                MergeWithEarlierFile(id, fileName);
                if (stopAndGo) {
                    auto rs = project_->OpenRecordsetBound(
                        "SELECT RecID, GPSTimeBeg, GPSTimeEnd FROM [Recordset] WHERE FileID = ?", {id});
                    for (; !rs->Eof(); rs->MoveNext())
                        MakeStopsFromOccupations(id, rs->GetInteger("RecID"), fileName, rs->GetInt64("GPSTimeBeg"),
                                                 rs->GetInt64("GPSTimeEnd"));
                } else {
                    // The copied site numbers belong to the other project and could hit unrelated
                    // sites here, so they are wiped before sites are assigned.
                    project_->ExecuteBound("UPDATE [Recordset] SET SiteID = 0 WHERE FileID = ?", {id});
                    // The limit is three times the project's MaxSiteRMS: a setting of 0.5 gives
                    // 1.5. Without properties it is 0.
                    AssignSites(id, nullptr, 3 * (properties_ ? properties_->MaxSiteRMS : 0));
                }
                TQVX_FileHeader header(project_, param_);
                if (header.LoadByFileID(id)) header.Save(id, false);
                transaction.Commit();
                ++copied;
            }
            StepProgress(static_cast<double>(index + 1) / static_cast<double>(chosen->size()));
        }
    } catch (const std::exception& e) {
        // The first failure ends the loop, but the code below still runs: the links go, files
        // already committed are loaded, and the windows are enabled again.
        host_->ShowError(e.what());
    }
    progress_.reset();
    unlink();
    if (copied > 0) {
        // The order matters where one load looks up another's objects: LoadStops finds its
        // solutions in the list LoadSngSolutions fills, so that one runs first.
        ImportFileList(true);
        LoadSites();
        LoadSngSolutions();
        LoadEdges();
        LoadStops();
        LoadTriangles();
        InvalidateLayers(kMaskNetwork, true);
        host_->RefreshTrees(TQVX_ProcessHost::kSourceTree | TQVX_ProcessHost::kSiteTree | TQVX_ProcessHost::kVectorTree);
    }
    if (host_->HasMainWindow()) host_->EnableMainWindows(true);
}

}  // namespace qvx
