#include "CodesAndTagsStore.h"

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"

#include <sqlbridge/Statement.h>
#include <utils/Guid.h>
#include <utils/ValueConversion.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace zava {

namespace fs = std::filesystem;

namespace {

std::mutex g_folderMutex;
std::u16string g_defaultFolder;

const char* const kNullIdText = "{00000000-0000-0000-0000-000000000000}";

std::string IdText(const boost::uuids::uuid& id) { return Util::GuidToString(Util::ConvertValueType(id)); }

// A picture is one file of the picture folder: a name with a folder part
// could read any file into the database.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
           name.find(':') == std::string::npos;
}

int BindText(sqlite3_stmt* s, int i, const std::string& text) {
    return sqlite3_bind_text(s, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

int BindIdOrNull(sqlite3_stmt* s, int i, const boost::uuids::uuid& id) {
    if (id.is_nil()) return sqlite3_bind_null(s, i);
    return sqlite3_bind_blob(s, i, id.data, 16, SQLITE_TRANSIENT);
}

}  // namespace

void SetCodesDefaultDataFolder(const std::u16string& folder) {
    std::lock_guard lock(g_folderMutex);
    g_defaultFolder = folder;
}

DBRes CodesAndTagsStore::Open(const char16_t* folder) {
    if (db_) return 2;
    std::u16string dir = folder ? folder : u"";
    if (dir.empty()) {
        std::lock_guard lock(g_folderMutex);
        dir = g_defaultFolder;
    }
    if (dir.empty()) {
        char16_t buffer[260] = {};
        const DBRes r = q7kdatabase::GetKQVDefaultDataDir(buffer, 260);
        if (r != 0) return r;
        dir = buffer;
    }
    if (dir.empty()) return 21;
    const std::string base = Util::Utf16ToUtf8(dir);
    for (const char* name : {"TagsAndCodes/TagsAndCodes.db3", "TagsAndCodes/CodeTag.db3", "CodeTag_v1.db3", "code.db3"}) {
        const std::string path = base + "/" + name;
        if (path.size() > 259) return 14;
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            Close();
            return 5;
        }
        path_ = path;
        ReadVersion();
        return 0;
    }
    return 5;
}

DBRes CodesAndTagsStore::ReadVersion() {
    kind_ = Closed;
    if (!db_) return 3;
    sqlbridge::Statement query(db_, "SELECT Value FROM Version WHERE Name='Version'");
    lastResult_ = query.Code();
    kind_ = Unsupported;
    if (query.Ok()) {
        lastResult_ = query.Step();
        if (lastResult_ == SQLITE_ROW) {
            const std::string_view text = query.TextView(0);
            if (text == "2014_04_03")
                kind_ = Layout20140403;
            else if (text == "2014_01_15")
                kind_ = Layout20140115;
        }
    }
    return 0;
}

void CodesAndTagsStore::Finalize(int slot) {
    if (statements_[slot]) sqlite3_finalize(statements_[slot]);
    statements_[slot] = nullptr;
}

DBRes CodesAndTagsStore::Close() {
    for (int i = 0; i < StatementCount; ++i) Finalize(i);
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    kind_ = Closed;
    path_.clear();
    return 0;
}

DBRes CodesAndTagsStore::Prepare(int slot, const char* table, const char* params) {
    if (statements_[slot]) return 0;
    const std::string sql = std::string("INSERT INTO ") + table + " VALUES " + params;
    if (sql.size() > 255) return 14;
    lastResult_ = sqlbridge::PrepareHandle(db_, sql, &statements_[slot]);
    if (lastResult_ != SQLITE_OK) {
        Finalize(slot);
        return 1;
    }
    return 0;
}

namespace {
const char* const kCodeParams = "(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15,?16)";
}

DBRes CodesAndTagsStore::PrepareStatements() {
    if (!db_) return 3;
    DBRes r = Prepare(SymbolStatement, "Symbol", "(?1,?2,?3,?4)");
    if (r == 0) r = Prepare(CodeStatement, "Code", kCodeParams);
    if (r == 0) r = Prepare(TagStatement, "Tag", "(?1,?2,?3,?4,?5)");
    return r;
}

DBRes CodesAndTagsStore::PrepareOldCodeStatement() {
    if (!db_) return 3;
    Finalize(SymbolStatement);
    const DBRes r = Prepare(CodeStatement, "Code", kCodeParams);
    Finalize(TagStatement);
    return r;
}

DBRes CodesAndTagsStore::WriteCode(ClassifierCodeRecord& record) {
    if (!db_ && Open() != 0) return 3;
    switch (kind_) {
    case Unsupported: return 24;
    case Layout20140115: return WriteCodeOldLayout(record);
    case Layout20140403: return WriteCodeNewLayout(record);
    default: return 1;
    }
}

DBRes CodesAndTagsStore::BindCodeRow(ClassifierCodeRecord& record, bool idAsText, const std::string& symbolText) {
    sqlite3_stmt* s = statements_[CodeStatement];
    if (sqlite3_reset(s) != SQLITE_OK) return 1;
    bool ok = (idAsText ? BindText(s, 1, IdText(record.codeId)) : BindIdOrNull(s, 1, record.codeId)) == SQLITE_OK;
    ok = ok && BindText(s, 2, record.code) == SQLITE_OK;
    if (idAsText)
        ok = ok && BindText(s, 3, symbolText) == SQLITE_OK;
    else
        ok = ok && sqlite3_bind_text16(s, 3, record.symbol.c_str(), static_cast<int>(record.symbol.size() * 2),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
    ok = ok && sqlite3_bind_int(s, 4, record.number) == SQLITE_OK;
    ok = ok && BindText(s, 5, record.description) == SQLITE_OK;
    ok = ok && BindText(s, 6, record.groupPath) == SQLITE_OK;
    for (int i = 0; i < 5 && ok; ++i) {
        const bool has = static_cast<size_t>(i) < record.attributes.size();
        ok = BindText(s, 7 + i, has ? record.attributes[i].first : std::string()) == SQLITE_OK &&
             BindText(s, 12 + i, has ? record.attributes[i].second : std::string()) == SQLITE_OK;
    }
    return ok ? 0 : 1;
}

DBRes CodesAndTagsStore::WriteCodeOldLayout(ClassifierCodeRecord& record) {
    if (!statements_[CodeStatement]) {
        const DBRes r = PrepareOldCodeStatement();
        if (r != 0) return r;
    }
    if (record.codeId.is_nil()) record.codeId = Util::RandomUuid();
    if (BindCodeRow(record, false, {}) != 0) return 1;
    lastResult_ = sqlite3_step(statements_[CodeStatement]);
    sqlite3_reset(statements_[CodeStatement]);
    return lastResult_ == SQLITE_DONE ? 0 : 1;
}

DBRes CodesAndTagsStore::ReadPicture(const std::string& name) {
    if (!IsPlainFileName(name)) return 13;
    const std::string path = Util::Utf16ToUtf8(pictureFolder_) + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 5;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return 1;
    in.seekg(0);
    picture_.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(picture_.data()), size)) return 1;
    return 0;
}

DBRes CodesAndTagsStore::WriteCodeNewLayout(ClassifierCodeRecord& record) {
    if (!db_ && Open() != 0) return 3;
    if (!statements_[SymbolStatement] || !statements_[CodeStatement] || !statements_[TagStatement]) {
        const DBRes r = PrepareStatements();
        if (r != 0) return r;
    }
    std::string symbolText = kNullIdText;
    const bool withPicture = !record.pictureName.empty();
    if (withPicture) {
        const DBRes r = ReadPicture(record.pictureName);
        if (r != 0) return r;
        if (record.symbolId.is_nil()) record.symbolId = Util::RandomUuid();
        symbolText = IdText(record.symbolId);
    }
    if (record.codeId.is_nil()) record.codeId = Util::RandomUuid();
    // The Symbol and Code rows of one code go in together or not at all.
    if (sqlite3_exec(db_, "BEGIN TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    DBRes result = 0;
    if (withPicture) {
        sqlite3_stmt* s = statements_[SymbolStatement];
        bool ok = sqlite3_reset(s) == SQLITE_OK && BindText(s, 1, symbolText) == SQLITE_OK &&
                  BindText(s, 2, {}) == SQLITE_OK &&
                  // An empty file is an empty image, never NULL.
                  (picture_.empty() ? sqlite3_bind_zeroblob(s, 3, 0)
                                    : sqlite3_bind_blob(s, 3, picture_.data(), static_cast<int>(picture_.size()),
                                                        SQLITE_TRANSIENT)) == SQLITE_OK &&
                  BindText(s, 4, {}) == SQLITE_OK;
        if (ok) ok = (lastResult_ = sqlite3_step(s)) == SQLITE_DONE;
        if (!ok) result = 1;
    }
    if (result == 0 && BindCodeRow(record, true, symbolText) != 0) result = 1;
    if (result == 0 && (lastResult_ = sqlite3_step(statements_[CodeStatement])) != SQLITE_DONE) result = 1;
    sqlite3_reset(statements_[SymbolStatement]);
    sqlite3_reset(statements_[CodeStatement]);
    if (result == 0 && sqlite3_exec(db_, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) result = 1;
    if (result != 0) sqlite3_exec(db_, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    return result;
}

}  // namespace zava
