#include "core/ResStrings.h"

#include "core/Exceptions.h"
#include "core/Format.h"
#include "uitexts/BuiltinUiTexts.h"

#include <array>
#include <atomic>

namespace qvx {

namespace {

constexpr int kEndMarkerId = 914;

std::array<std::string, kUiTextCount>& Table() {
    static std::array<std::string, kUiTextCount> table;
    return table;
}

void FillBuiltIn() {
    auto& t = Table();
    for (auto& s : t) s.clear();
    for (const auto& row : uitexts::BuiltinUiTexts())
        if (row.id >= 0 && row.id < kUiTextCount) t[row.id] = std::string(row.text);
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

void TQVX_ResStrings::ResetToBuiltIn() {
    FillBuiltIn();
    LangID = 0;
    Database = nullptr;
}

void TQVX_ResStrings::LoadFromSettings() {
    if (!Database) return;
    const auto rows = Database->Query(FormatSQL("SELECT LangId FROM ProgramSettings WHERE Id = %d", 0));
    if (rows.empty() || rows.front().empty()) throw ExceptionQVX("No row 0 in table ProgramSettings");
    LangID = static_cast<int32_t>(DbInteger(rows.front().front()).value_or(0));
    LoadAll();
    SetEnglishDialogCaptions(LangID != kLangRussian);
}

void TQVX_ResStrings::SetLanguage(int32_t langId) {
    LangID = langId;
    SetEnglishDialogCaptions(langId != kLangRussian);
    if (!Database) return;
    Database->Execute(FormatSQL("UPDATE [ProgramSettings] SET LangID = %d WHERE ID = 0", langId));
    LoadAll();
}

void TQVX_ResStrings::LoadAll() {
    if (!Database) return;
    // Texts are stored by their id, so a gap in the ids (or a row without any
    // text) never shifts the texts that follow it.
    const auto rows = Database->Query(FormatSQL(
        "SELECT ResStrings.id, ResStringsLang.TextStr, ResStrings.IDSTR, ResStrings.TextStr FROM ResStrings "
        "LEFT JOIN ResStringsLang ON ((ResStrings.id = ResStringsLang.id) AND (ResStringsLang.LangID = %d)) "
        "WHERE (((ResStrings.IDSTR) Is Not Null)) ORDER BY ResStrings.id",
        LangID));
    auto& t = Table();
    for (const auto& row : rows) {
        if (row.size() < 4) continue;
        const auto id = DbInteger(row[0]);
        if (!id || *id < 0 || *id >= kEndMarkerId) continue;
        auto text = DbText(row[1]);
        if (!text) text = DbText(row[3]);
        if (text) t[static_cast<size_t>(*id)] = std::move(*text);
    }
}

std::string TQVX_ResStrings::LoadStr(int id) const {
    if (!Database) return {};
    const auto rows = Database->Query(FormatSQL(
        "SELECT ResStrings.id, ResStrings.TextStr, ResStringsLang.TextStr AS LangStr FROM ResStrings "
        "LEFT JOIN ResStringsLang ON ((ResStrings.id = ResStringsLang.id) AND (((ResStringsLang.Langid)=%d))) "
        "WHERE (((ResStrings.id)=%d)) ;",
        LangID, id));
    if (rows.empty() || rows.front().size() < 3) return {};
    if (auto lang = DbText(rows.front()[2])) return *lang;
    return DbText(rows.front()[1]).value_or(std::string());
}

std::string GetStr(int id) { return TQVX_ResStrings::Instance().GetStr(id); }

bool EnglishDialogCaptions() { return g_englishCaptions.load(); }
void SetEnglishDialogCaptions(bool english) { g_englishCaptions.store(english); }

}  // namespace qvx
