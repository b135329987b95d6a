#include "CodesAndTagsStore.h"

#include "base/FileHelpers.h"
#include "base/BoundedText.h"

#include <sqlbridge/Statement.h>
#include <utils/WindowsGuid.h>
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

int BindIdOrNull(sqlbridge::Statement& s, int i, const boost::uuids::uuid& id) {
    if (id.is_nil()) return s.BindNull(i);
    return s.BindBlob(i, id.data, 16);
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

void CodesAndTagsStore::Finalize(int slot) { statements_[slot].Finalize(); }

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
    statements_[slot].Prepare(db_, sql);
    lastResult_ = statements_[slot].Code();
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
        case Unsupported:
            return 24;
        case Layout20140115:
            return WriteCodeOldLayout(record);
        case Layout20140403:
            return WriteCodeNewLayout(record);
        default:
            return 1;
    }
}

DBRes CodesAndTagsStore::BindCodeRow(ClassifierCodeRecord& record, bool idAsText, const std::string& symbolText) {
    sqlbridge::Statement& s = statements_[CodeStatement];
    if (s.Reset() != SQLITE_OK) return 1;
    bool ok = (idAsText ? s.BindText(1, IdText(record.codeId)) : BindIdOrNull(s, 1, record.codeId)) == SQLITE_OK;
    ok = ok && s.BindText(2, record.code) == SQLITE_OK;
    if (idAsText)
        ok = ok && s.BindText(3, symbolText) == SQLITE_OK;
    else
        ok = ok && s.BindText16(3, record.symbol) == SQLITE_OK;
    ok = ok && s.BindInt64(4, record.number) == SQLITE_OK;
    ok = ok && s.BindText(5, record.description) == SQLITE_OK;
    ok = ok && s.BindText(6, record.groupPath) == SQLITE_OK;
    for (int i = 0; i < 5 && ok; ++i) {
        const bool has = static_cast<size_t>(i) < record.attributes.size();
        ok = s.BindText(7 + i, has ? record.attributes[i].first : std::string()) == SQLITE_OK &&
             s.BindText(12 + i, has ? record.attributes[i].second : std::string()) == SQLITE_OK;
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
    lastResult_ = statements_[CodeStatement].Step();
    statements_[CodeStatement].Reset();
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
        sqlbridge::Statement& s = statements_[SymbolStatement];
        bool ok = s.Reset() == SQLITE_OK && s.BindText(1, symbolText) == SQLITE_OK && s.BindText(2, {}) == SQLITE_OK &&
                  // An empty file is an empty image, never NULL.
                  (picture_.empty() ? s.BindZeroBlob(3, 0) : s.BindBlob(3, picture_.data(), picture_.size())) == SQLITE_OK &&
                  s.BindText(4, {}) == SQLITE_OK;
        if (ok) ok = (lastResult_ = s.Step()) == SQLITE_DONE;
        if (!ok) result = 1;
    }
    if (result == 0 && BindCodeRow(record, true, symbolText) != 0) result = 1;
    if (result == 0 && (lastResult_ = statements_[CodeStatement].Step()) != SQLITE_DONE) result = 1;
    statements_[SymbolStatement].Reset();
    statements_[CodeStatement].Reset();
    if (result == 0 && sqlite3_exec(db_, "COMMIT TRANSACTION", nullptr, nullptr, nullptr) != SQLITE_OK) result = 1;
    if (result != 0) sqlite3_exec(db_, "ROLLBACK TRANSACTION", nullptr, nullptr, nullptr);
    return result;
}

}  // namespace zava
