/*
 * Opens a project database, brings its schema to the current version and rebuilds the indexes of
 * its epoch tables. ConnectProject hands out a read-only connection, or null once the error has
 * been shown. CheckProjectVersion takes that connection, may copy the file first, swaps the
 * connection for a writable one and runs the upgrade steps. It replaces the caller's shared
 * pointer on the way, so after a false result the pointer can be null. The index functions stand
 * apart from this path: they try to create an index first and delete duplicate rows when that
 * fails.
 */
#include "core/ProjectOpen.h"

#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "core/VariantConversions.h"

#include <filesystem>

namespace qvx {

namespace fs = std::filesystem;

namespace {

template <class Fn>
void IgnoreErrors(Fn&& fn) {
    // Swallows what derives from std::exception; anything else thrown still reaches the caller.
    try {
        fn();
    } catch (const std::exception&) {
    }
}

void DropTable(TXNV_Database& db, const char* table) {
    // A table that is not there raises an error that is dropped here, so callers can clear
    // leftovers before their work without asking whether there are any.
    IgnoreErrors([&] { db.Execute(std::string("DROP TABLE ") + table); });
}

std::string DateTimeText(double t) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(t, y, mo, d, h, mi, s, ms);
    return WideFormatDot("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", y, mo, d, h, mi, s);
}

}  // namespace

namespace {

void ShowConnectionFailure(const std::string& path, const std::exception& e) {
    const std::string message = ExceptionWide::GetMessage(e);
    // A wrong password needs no more than the message itself. For other errors the reason follows
    // on a line of its own, after the "\r".
    const std::string detail = message == "Not a valid password" ? std::string() : "\r" + message;
    MessageBoxFmt(GetStr(101), {path, detail}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

// A file of this program: it has the Version table, or at least the
// catalogue this program's databases keep (a project without version).
bool IsProjectFile(dao::Database& db) {
    auto q = db.Prepare(
        "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name IN ('Version', '__dao_fields') "
        "COLLATE NOCASE");
    return db.Run(*q, {}).has_value();
}

bool ReadOnly(const dao::Database& db) { return db.IsReadOnly(); }

// The connection of a project the user agreed to change.
bool MakeWritable(std::shared_ptr<dao::Database>& connection) {
    if (!ReadOnly(*connection)) return true;
    // The name is copied first, for the connection it comes from is released next.
    const std::string path = connection->Name();
    // The read-only connection goes before the writable one is opened. If that opening fails the
    // caller's pointer stays null, so it must not be used after false.
    connection.reset();
    try {
        connection = TXNV_Database::Create(path, TXNV_Database::DatabasesPassword())->SharedDatabase();
        return true;
    } catch (const std::exception& e) {
        ShowConnectionFailure(path, e);
        return false;
    }
}

}  // namespace

// The file is read, not changed, until CheckProjectVersion knows it may
// change it: a file that is not a project, or a question answered Cancel,
// leaves it as it was.
std::shared_ptr<dao::Database> ConnectProject(const std::string& path) {
    try {
        dao::Database::OpenOptions options;
        options.readOnly = true;
        options.connect = ";UID=admin;PWD=" + TXNV_Database::DatabasesPassword() + ";";
        std::shared_ptr<dao::Database> db = dao::Database::Open(path, options);
        // Thrown inside the try, so a foreign file is reported and answered with null in the same
        // way as one that can't be opened.
        if (!IsProjectFile(*db)) throw dao::DaoError("Unrecognized database format '" + path + "'.");
        return db;
    } catch (const std::exception& e) {
        ShowConnectionFailure(path, e);
        return nullptr;
    }
}

std::string ProjectBackupName(const std::string& path, double localDateTime) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(localDateTime, y, mo, d, h, mi, s, ms);
    const fs::path p(path);
    // The stamp goes down to the minute: "site.wqa" saved on 5 March 2024 at 14:07 gives
    // "site_backup_24.03.05_1407.wqa", in the folder of the original. The extension is .wqa
    // whatever the original had.
    const std::string stamp = WideFormatDot("%.2d.%.2d.%.2d_%.2d%.2d", y % 100, mo, d, h, mi);
    return (p.parent_path() / (p.stem().string() + "_backup_" + stamp + ".wqa")).string();
}

bool CheckProjectVersion(std::shared_ptr<dao::Database>& connection, bool allowUpgrade, bool askBackup,
                         const progress::Report& progress) {
    const std::string path = connection->Name();
    const double start = NowLocalDateTime();
    auto db = TXNV_Database::CreateFromDatabase(connection);
    auto vc = std::make_unique<TQVX_VersionControl>(db.get(), nullptr);
    const int version = vc->GetProjectVersion();
    // Compared for inequality, so a project with a version above the number of steps gets the
    // question too, not just an older one.
    if (allowUpgrade && askBackup && version != vc->StepCount) {
        const int answer = MessageBoxFmt("Project is out of date. Save backup copy?", {}, MsgDlgType::Confirmation,
                                         {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::Cancel});
        if (answer == mrCancel) return false;
        if (answer == mrYes) {
            // Released from the user to the used: vc works on the raw pointer to db, and db was
            // made from the connection. All three let go before the file is copied.
            vc.reset();
            db.reset();
            connection.reset();
            try {
                CopyFileBuffered(path, ProjectBackupName(path, NowLocalDateTime()));
            } catch (const std::exception&) {
                MessageBoxFmt("Can't copy backup project file", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
                return false;
            }
            // Back to a read-only connection, so the file is still unchanged up to the writable
            // reopening below.
            connection = ConnectProject(path);
            if (!connection) return false;
            db = TXNV_Database::CreateFromDatabase(connection);
            vc = std::make_unique<TQVX_VersionControl>(db.get(), nullptr);
        }
    }
    if (!allowUpgrade && version != vc->StepCount) {
        MessageBoxFmt(GetStr(617), {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return false;
    }
    // Reached by projects of the current version as well, since ConnectProject opens read-only.
    // The objects built on the old connection must be gone before it is replaced, and are built
    // anew on the new one.
    if (ReadOnly(*connection)) {
        vc.reset();
        db.reset();
        if (!MakeWritable(connection)) return false;
        db = TXNV_Database::CreateFromDatabase(connection);
        vc = std::make_unique<TQVX_VersionControl>(db.get(), nullptr);
    }
    if (progress) vc->OnProgress = progress;
    vc->SetLogFile(path + ".updatelog.txt");
    bool ok = true;
    try {
        vc->Execute();
        // Checked after the steps but inside the try, so such a project ends in the error handling
        // below and the result is false.
        if (db->FieldExists("SatHeader", "ObsOffset")) throw ExceptionQVX("You try to load the project for external obs file");
    } catch (const ExceptionWide& e) {
        ok = false;
        if (!vc->GetLogText().empty()) VersionLog("%s Updating %s\n", DateTimeText(start), path);
        e.ShowMessage();
    } catch (const std::exception& e) {
        ok = false;
        if (!vc->GetLogText().empty()) VersionLog("%s Updating %s\n", DateTimeText(start), path);
        MessageBoxFmt("%s", {std::string(e.what())}, MsgDlgType::Error, {MsgDlgBtn::OK});
    }
    // The entry bears the time the check began, not the time it ended, and is left out when the
    // steps logged nothing.
    if (ok && !vc->GetLogText().empty()) VersionLog("%s Updating %s\n", DateTimeText(start), path);
    vc->SetLogFile({});
    vc.reset();
    return ok;
}

void RemoveDuplicateEpochs(TXNV_Database& db) {
    // A pass removes just the highest EpochID of each repeated (GPSTime, RecID). With IDs 5, 8 and
    // 9 for one epoch the first pass deletes 9, the second 8, and the third finds nothing and
    // leaves; 5 stays. The limit keeps the loop finite.
    for (int pass = 0; pass <= 100; ++pass) {
        DropTable(db, "tempde");
        db.ExecuteFmt(
            "SELECT GPSTime, RecID, Max(EpochID) As EID INTO tempde FROM [%s] GROUP BY GPSTime, RecID "
            "HAVING Count (EpochID) > 1 ",
            "Epochs");
        dao::Variant n;
        db.QueryValue("SELECT Count(GPSTime) FROM tempde", {}, 0, n);
        if (n.IsNull() || n.AsInt64() == 0) break;
        db.Execute("CREATE UNIQUE INDEX tempdei ON tempde (EID) WITH PRIMARY");
        db.Execute("DELETE Epochs.* FROM Epochs INNER JOIN tempde ON Epochs.EpochID = tempde.EID");
        // The satellite rows of a deleted epoch go by the same list, before the next pass drops
        // and refills it.
        db.Execute("DELETE SatHeader.* FROM SatHeader INNER JOIN tempde ON SatHeader.EpochID = tempde.EID");
    }
    DropTable(db, "tempde");
}

void RemoveDuplicateSatHeaders(TXNV_Database& db) {
    DropTable(db, "tmp_dblsats");
    db.Execute(
        "SELECT EpochID, SatNum  INTO tmp_dblsats FROM [SatHeader] GROUP BY EpochID, SatNum HAVING Count "
        "(EpochID) > 1");
    dao::Variant n;
    db.QueryValue("SELECT count(*) from tmp_dblsats", {}, 0, n);
    if (!n.IsNull() && n.AsInt64() > 0) {
        DropTable(db, "tmp_dblsatsmax");
        DropTable(db, "tmp_dblsats1");
        db.Execute("CREATE UNIQUE INDEX tmp_dblsats_idx ON tmp_dblsats (EpochID, SatNum)");
        db.Execute(
            "SELECT SatHeader.* INTO tmp_dblsats1 FROM SatHeader INNER JOIN tmp_dblsats ON (SatHeader.SatNum "
            "= tmp_dblsats.SatNum) AND (SatHeader.EpochID = tmp_dblsats.EpochID)");
        // Repeated rows share EpochID and SatNum, so a number is added to tell them apart. Of two
        // copies numbered 1 and 2 both are deleted from SatHeader and number 2 is written back:
        // the last one numbered stays, where RemoveDuplicateEpochs keeps the lowest.
        db.Execute("ALTER TABLE tmp_dblsats1 ADD COLUMN id AUTOINCREMENT");
        db.Execute(
            "SELECT Max(tmp_dblsats1.id) AS MaxOfid INTO tmp_dblsatsmax FROM tmp_dblsats1 GROUP BY "
            "tmp_dblsats1.EpochID, tmp_dblsats1.SatNum");
        db.Execute(
            "DELETE SatHeader.* FROM SatHeader INNER JOIN tmp_dblsats ON (SatHeader.SatNum = "
            "tmp_dblsats.SatNum) AND (SatHeader.EpochID = tmp_dblsats.EpochID)");
        // Just the columns named here survive the round trip; one added to SatHeader has to be
        // added to both lists.
        db.Execute(
            "INSERT INTO SatHeader ( EpochID, SatNum, SatCode, Elevation, Azimuth, Obs )  SELECT "
            "tmp_dblsats1.EpochID, tmp_dblsats1.SatNum, tmp_dblsats1.SatCode, tmp_dblsats1.Elevation, "
            "tmp_dblsats1.Azimuth, tmp_dblsats1.Obs  FROM tmp_dblsats1  INNER JOIN tmp_dblsatsmax ON "
            "tmp_dblsats1.id = tmp_dblsatsmax.MaxOfid");
        DropTable(db, "tmp_dblsatsmax");
        DropTable(db, "tmp_dblsats1");
    }
    DropTable(db, "tmp_dblsats");
}

void CreateEpochIndexes(TXNV_Database& db) {
    IgnoreErrors([&] { db.AddPrimaryKey("PrimaryKey", "Epochs", "EpochID"); });
    bool first = true;
    try {
        db.Execute("ALTER TABLE Epochs ADD CONSTRAINT RecID UNIQUE (RecID, GPSTime)");
    } catch (const std::exception&) {
        // The constraint fails while an epoch is repeated. The second attempt stands outside the
        // try, so its failure goes to the caller.
        first = false;
        RemoveDuplicateEpochs(db);
        db.Execute("ALTER TABLE Epochs ADD CONSTRAINT RecID UNIQUE (RecID, GPSTime)");
    }
    if (first) IgnoreErrors([&] { db.Execute("CREATE INDEX FileID ON Epochs (FileID ASC)"); });
}

void CreateSatHeaderIndexes(TXNV_Database& db) {
    auto add = [&] {
        db.Execute("ALTER TABLE SatHeader ADD CONSTRAINT PrimaryKey PRIMARY KEY (EpochID, SatNum)");
        db.Execute("CREATE INDEX SatNum ON SatHeader (SatNum)");
    };
    try {
        add();
    } catch (const std::exception&) {
        RemoveDuplicateSatHeaders(db);
        // The first attempt may have made one index before failing on the other, so both names are
        // freed before trying again.
        IgnoreErrors([&] { db.DropIndex("SatHeader", "PrimaryKey"); });
        IgnoreErrors([&] { db.DropIndex("SatHeader", "SatNum"); });
        add();
    }
}

void EnsureProjectIndexes(TXNV_Database& db) {
    if (!db.IndexExists("Epochs", "PrimaryKey") || !db.IndexExists("Epochs", "RecID") || !db.IndexExists("Epochs", "FileID")) {
        // One missing index is enough to rebuild the table's whole set, as the create function
        // makes them together. Errors are ignored here, so a project still opens when its indexes
        // can't be made.
        for (const char* ix : {"PrimaryKey", "RecID", "FileID"}) IgnoreErrors([&] { db.DropIndex("Epochs", ix); });
        IgnoreErrors([&] { CreateEpochIndexes(db); });
    }
    if (!db.IndexExists("SatHeader", "PrimaryKey") || !db.IndexExists("SatHeader", "SatNum")) {
        for (const char* ix : {"PrimaryKey", "SatNum"}) IgnoreErrors([&] { db.DropIndex("SatHeader", ix); });
        IgnoreErrors([&] { CreateSatHeaderIndexes(db); });
    }
}

}  // namespace qvx
