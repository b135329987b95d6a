// Photos and sounds of points: their rows, the job's media folder and new
// media file names.
#include "storage/JobDB.h"

#include "Sql.h"
#include "Utf16Text.h"
#include "FieldServices.h"

#include <filesystem>

using namespace storage;
namespace fs = std::filesystem;

namespace {

// Every reader here uses SELECT *, so values are taken by position in the table's own column
// order: id, pntid, pnttype, filename, filetype, flag. The exact count of six guards that mapping.
// If a column is added to tab_MediaFiles, this returns false before writing anything to m, until
// the function is changed as well.
bool ReadMedia(sqlite3_stmt* s, TMedia& m) {
    if (Columns(s) != 6) return false;
    m.id = ColInt(s, 0);
    m.pntid = ColInt(s, 1);
    m.pnttype = ColInt(s, 2);
    m.filename = ColText(s, 3);
    m.filetype = ColInt(s, 4);
    m.flag = ColInt(s, 5);
    return true;
}

}  // namespace

// Returns false both when the job is closed and when no row has the id. In either case media keeps
// what it held before the call.
bool CJobDB::GetMedia(int id, TMedia& media) {
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT * FROM tab_MediaFiles WHERE id=?");
    return st.Bind({int64_t(id)}) && st.Row() && ReadMedia(st.Get(), media);
}

// A point is named by id and type together, because the point tables number their rows separately
// and the same id can occur in several of them. The list is emptied first, so old entries never
// survive a failure. A point without media gives true and an empty list.
bool CJobDB::GetMediasForPoint(int pointId, int pointType, std::vector<TMedia>& list) {
    list.clear();
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT * FROM tab_MediaFiles WHERE pntid=? AND pnttype=?");
    if (!st.Bind({int64_t(pointId), int64_t(pointType)})) return false;
    // One TMedia is reused for all rows. That works because ReadMedia overwrites the six fields on
    // success, and a row it refuses is not added.
    for (TMedia m; st.Row();)
        if (ReadMedia(st.Get(), m)) list.push_back(m);
    return true;
}

bool CJobDB::GetAllMedias(std::vector<TMedia>& list) {
    list.clear();
    if (!IsOpen()) return false;
    Stmt st(db_, "SELECT * FROM tab_MediaFiles");
    if (!st.Ok()) return false;
    for (TMedia m; st.Row();)
        if (ReadMedia(st.Get(), m)) list.push_back(m);
    return true;
}

// m.id is not used: the database assigns the id, and the result of ExecuteInsertSQL is handed back
// for the caller to check. The values must be appended in the order of the column list.
int CJobDB::AddMedia(const TMedia& m) {
    SqlCommand cmd{"INSERT INTO tab_MediaFiles (pntid, pnttype, filename, filetype, flag) VALUES (?, ?, ?, ?, ?);", {}};
    cmd.Int(m.pntid).Int(m.pnttype).Text(m.filename).Int(m.filetype).Int(m.flag);
    return ExecuteInsertSQL(cmd);
}

// The row is chosen by the id argument, not by m.id. It is bound last because its placeholder
// stands in the WHERE part, after the five SET values. The file that the old row named stays on
// disk.
bool CJobDB::ReplaceMedia(int id, const TMedia& m) {
    return ExecuteSQL("UPDATE tab_MediaFiles SET pntid=?, pnttype=?, filename=?, filetype=?, flag=? WHERE id=?;", u"",
                      {int64_t(m.pntid), int64_t(m.pnttype), m.filename, int64_t(m.filetype), int64_t(m.flag), int64_t(id)});
}

bool CJobDB::DeleteMediaFile(const std::u16string& name) {
    // Only files inside this job's media folder are deleted, whatever name a
    // job file from a device carries.
    const std::u16string folder = GetJobMediaFolder();
    if (folder.empty() || name.empty()) return false;
    std::error_code ec;
    // Both paths are brought to canonical form, with links and ".." resolved, because the later
    // comparison works on path components alone. The weak variant also accepts a path whose last
    // parts do not exist.
    const fs::path base = fs::weakly_canonical(fs::path(ToUtf8(folder)), ec);
    if (ec) return false;
    fs::path candidate(ToUtf8(name));
    // A bare file name is looked up in the media folder. An absolute name is kept as it is and has
    // to pass the same test below.
    if (candidate.is_relative()) candidate = base / candidate;
    const fs::path full = fs::weakly_canonical(candidate, ec);
    if (ec) return false;
    // With base /jobs/A/Media, the name "a.jpg" gives "a.jpg" and is accepted, while "../b.jpg"
    // resolves to /jobs/A/b.jpg, gives "../b.jpg" and is refused. A name that resolves to the
    // folder itself gets past this test but is stopped by the regular file check.
    const auto rel = full.lexically_relative(base);
    if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return false;
    if (!fs::is_regular_file(full, ec)) return false;
    return fs::remove(full, ec);
}

// The file name is known only from the row, so the row must be read before it is deleted. The
// outcome of the file deletion is ignored: a photo already gone from disk does not keep its row
// alive. The result is that of the DELETE statement.
bool CJobDB::DeleteMedia(int id, bool deleteFile) {
    if (!IsOpen()) return false;
    if (deleteFile) {
        TMedia m;
        if (GetMedia(id, m)) DeleteMediaFile(m.filename);
    }
    return ExecuteSQL("DELETE FROM tab_MediaFiles WHERE id=?;", u"", {int64_t(id)});
}

bool CJobDB::DeleteAllMediasForPoint(int pointId, int pointType, bool deleteFiles) {
    if (!IsOpen()) return false;
    if (deleteFiles) {
        std::vector<TMedia> list;
        // The names are collected before the rows go, since afterwards nothing would tell which
        // files belonged to the point.
        GetMediasForPoint(pointId, pointType, list);
        for (const auto& m : list) DeleteMediaFile(m.filename);
    }
    return ExecuteSQL("DELETE FROM tab_MediaFiles WHERE pntid=? AND pnttype=?;", u"", {int64_t(pointId), int64_t(pointType)});
}

// An error while creating the folder is dropped and the path is returned anyway, so a caller that
// needs the folder to exist must check, as GetJobMediaFolder does.
std::u16string CJobDB::GetJobFolder() {
    const std::u16string folder = services::JobsFolder() + u"/" + GetJobName();
    std::error_code ec;
    fs::create_directories(fs::path(ToUtf8(folder)), ec);
    return folder;
}

std::u16string CJobDB::GetJobMediaFolder() {
    // With an empty name the job folder would be the common jobs folder itself, and a Media folder
    // would be created there. An empty result means that there is no usable folder, and the
    // callers here test for it.
    if (GetJobName().empty()) return {};
    const std::u16string job = GetJobFolder();
    std::error_code ec;
    if (!fs::is_directory(fs::path(ToUtf8(job)), ec)) return {};
    const std::u16string media = job + u"/Media";
    fs::create_directories(fs::path(ToUtf8(media)), ec);
    // The directory is tested rather than the result of create_directories, which is also false
    // when the folder already exists.
    if (!fs::is_directory(fs::path(ToUtf8(media)), ec)) return {};
    return media;
}

std::u16string CJobDB::GenerateMediaFileName(const std::u16string& base, const std::u16string& extension) {
    const std::u16string folder = GetJobMediaFolder();
    if (folder.empty()) return {};  // never a name outside the media folder
    // For base "P1" and extension ".jpg" the names tried are P1.jpg, P1_2.jpg and so on up to
    // P1_999.jpg; when all are taken the result is empty. The extension is appended as given, so
    // it must bring its own dot. The file is not created here, so a second call before the caller
    // writes it returns the same name.
    for (int n = 1; n <= 999; ++n) {
        const std::u16string candidate = folder + u"/" + base + (n == 1 ? std::u16string() : u"_" + IntW(n)) + extension;
        std::error_code ec;
        if (!fs::exists(fs::path(ToUtf8(candidate)), ec)) return candidate;
    }
    return {};
}
