/*
 * Serves the program's interface texts by number from one process-wide table. The table starts
 * with the built-in texts, and LoadAll lays the database texts for LangID over them, so an id the
 * database has no text for still shows something. LoadFromSettings takes the language from the
 * database, while SetLanguage stores a new one there; both then reload the table and set the
 * caption flag.
 */
#include "core/ResStrings.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "uitexts/BuiltinUiTexts.h"
#include "utils/GccBugs.h"

#include <array>
#include <atomic>
#include <optional>

namespace qvx {

namespace {

// LoadAll skips ids from here up. It indexes the table after checking against this bound alone, so
// the value must not exceed kUiTextCount.
constexpr int kEndMarkerId = 914;

// A function-local static is built on first use, so the table is ready even when another static
// object asks for it during start-up.
std::array<std::string, kUiTextCount>& Table() {
    static std::array<std::string, kUiTextCount> table;
    return table;
}

// The table writes a line break as the two characters "\n"; a text is shown
// (and formatted, and logged) with the break itself.
std::string WithLineBreaks(std::string text) {
    MZ_GCC_BUG_IGNORE("-Wrestrict")  // GCC bug 105329: a short literal put into a std::string
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) text.replace(at, 2, "\n");
    MZ_GCC_BUG_END
    return text;
}

void FillBuiltIn() {
    auto& t = Table();
    // Clearing first leaves ids without a built-in row empty instead of holding a text from an
    // earlier database load.
    for (auto& s : t) s.clear();
    for (const auto& row : uitexts::BuiltinUiTexts())
        if (row.id >= 0 && row.id < kUiTextCount) t[row.id] = WithLineBreaks(std::string(row.text));
}

std::atomic<bool> g_englishCaptions{true};

}  // namespace

TQVX_ResStrings::TQVX_ResStrings() { FillBuiltIn(); }

TQVX_ResStrings& TQVX_ResStrings::Instance() {
    static TQVX_ResStrings instance;
    return instance;
}

std::string TQVX_ResStrings::GetStr(int id) const {
    if (id < 0 || id >= kUiTextCount) return "StringID not found";
    return Table()[id];
}

// With Database null, LoadAll returns at once and LoadStr gives an empty text, so the built-in
// texts stay until a database is set again.
void TQVX_ResStrings::ResetToBuiltIn() {
    FillBuiltIn();
    LangID = 0;
    Database = nullptr;
}

namespace {
// A text field: none for Null.
std::optional<std::string> TextOf(TXNV_Recordset& rs, int column) {
    dao::Variant v;
    rs.GetVal(column, v);
    if (v.IsNull()) return std::nullopt;
    return v.AsString();
}
}  // namespace

void TQVX_ResStrings::LoadFromSettings() {
    if (!Database) return;
    auto rs = Database->OpenRecordsetFmt("SELECT LangId FROM ProgramSettings WHERE Id = %d", 0);
    if (rs->Eof()) throw ExceptionQVX("No row 0 in table ProgramSettings");
    dao::Variant v;
    rs->GetVal(0, v);
    LangID = v.IsNull() ? 0 : v.AsInt32();
    // The settings recordset is released before LoadAll opens its own.
    rs.reset();
    LoadAll();
    SetEnglishDialogCaptions(LangID != kLangRussian);
}

// Without a database the language and the caption flag still change, but nothing is stored and the
// table keeps its texts.
void TQVX_ResStrings::SetLanguage(int32_t langId) {
    LangID = langId;
    SetEnglishDialogCaptions(langId != kLangRussian);
    if (!Database) return;
    Database->ExecuteFmt("UPDATE [ProgramSettings] SET LangID = %d WHERE ID = 0", langId);
    LoadAll();
}

void TQVX_ResStrings::LoadAll() {
    if (!Database) return;
    // Texts are stored by their id (the last column), so a gap in the ids or
    // a row without any text never shifts the texts that follow it.
    auto rs = Database->OpenRecordsetFmt(
        "SELECT ResStringsLang.TextStr, ResStrings.IDSTR, ResStrings.TextStr, ResStrings.id FROM ResStrings "
        "LEFT JOIN ResStringsLang ON ((ResStrings.id = ResStringsLang.id) AND (ResStringsLang.LangID = %d)) "
        "WHERE (((ResStrings.IDSTR) Is Not Null)) ORDER BY ResStrings.id",
        LangID);
    auto& t = Table();
    for (; !rs->Eof(); rs->MoveNext()) {
        dao::Variant idValue;
        rs->GetVal(3, idValue);
        if (idValue.IsNull()) continue;
        const int64_t id = idValue.AsInt64();
        if (id < 0 || id >= kEndMarkerId) continue;
        auto text = TextOf(*rs, 0);
        // The translation wins, then the text of ResStrings itself; if both are Null the table
        // entry stays as it was.
        if (!text) text = TextOf(*rs, 2);
        if (text) t[static_cast<size_t>(id)] = WithLineBreaks(std::move(*text));
    }
}

// Asks the database directly and bypasses the table, so there is no fallback to a built-in text.
std::string TQVX_ResStrings::LoadStr(int id) const {
    if (!Database) return {};
    auto rs = Database->OpenRecordsetFmt(
        "SELECT ResStrings.id, ResStrings.TextStr, ResStringsLang.TextStr AS LangStr FROM ResStrings "
        "LEFT JOIN ResStringsLang ON ((ResStrings.id = ResStringsLang.id) AND (((ResStringsLang.Langid)=%d))) "
        "WHERE (((ResStrings.id)=%d)) ;",
        LangID, id);
    if (rs->Eof()) return {};
    if (auto lang = TextOf(*rs, 2)) return WithLineBreaks(*lang);
    return WithLineBreaks(TextOf(*rs, 1).value_or(std::string()));
}

std::string GetStr(int id) { return TQVX_ResStrings::Instance().GetStr(id); }

bool EnglishDialogCaptions() { return g_englishCaptions.load(); }
void SetEnglishDialogCaptions(bool english) { g_englishCaptions.store(english); }

}  // namespace qvx
