// The program's numbered UI texts (ids 0 to 914): built-in English from the
// first moment, replaced by the chosen language's texts from the parameter
// database's tables ResStrings and ResStringsLang (language text, else base
// text, else the built-in one), texts keyed by their id.
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace qvx {

constexpr int kUiTextCount = 915;
constexpr int kLangRussian = 1049;

class TQVX_ResStrings {
public:
    // The one instance of the process.
    static TQVX_ResStrings& Instance();

    // The text of Id 0..914; "StringID not found" for any other Id.
    std::string GetStr(int id) const;
    // Reads LangID from ProgramSettings row 0 and loads the texts.
    void LoadFromSettings();
    // Stores the language, writes it to ProgramSettings and loads the texts.
    void SetLanguage(int32_t langId);
    void LoadAll();
    // One text straight from the database (for ids outside the table); empty
    // without a database or a row.
    std::string LoadStr(int id) const;
    // Back to the built-in English texts (program end, tests).
    void ResetToBuiltIn();

    int32_t LangID = 0;
    TXNV_Database* Database = nullptr;

private:
    TQVX_ResStrings();
};

// Shorthand for TQVX_ResStrings::Instance().GetStr(id).
std::string GetStr(int id);

// Whether the message dialogs show their English button captions (every
// language but Russian).
bool EnglishDialogCaptions();
void SetEnglishDialogCaptions(bool english);

}  // namespace qvx
