/*
 * Keeps the calculator's macros as an in-memory list mirrored by the [Macros] table, and expands a
 * macro call into a parsed expression. Load fills items_; Add, Set and Delete change the table
 * through Evaluator->Database and then refresh the evaluator's menus. Entries are addressed by a
 * Key, either a position or a name, which IndexOfKey turns into an index. Creating from text and
 * editing go through dialog hooks, and do nothing until those are set. On a call, TEC_Macro::Build
 * puts the argument texts into the body with Expand and hands the result to the evaluator's
 * parser.
 */
#include "calculator/Macros.h"

#include "core/ProgramDatabase.h"
#include "core/Format.h"
#include "core/ResStrings.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>

namespace qvx {

namespace {

// A function-local static is built on first use, so the hooks can be set even during static
// initialisation of another unit.
MacroDialogHooks& Hooks() {
    static MacroDialogHooks hooks;
    return hooks;
}

// Every run of CR and LF as one comma.
std::string LinesToCommas(const std::string& text) {
    std::string s;
    // The flag folds CRLF pairs and blank lines: "a\r\n\r\nb" gives "a,b". A break at either end
    // still leaves a comma there.
    bool inBreak = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!inBreak) s += ',';
            inBreak = true;
        } else {
            s += c;
            inBreak = false;
        }
    }
    return s;
}

std::string Text(TXNV_Recordset& rs, const char* name) {
    const dao::Variant v = rs.GetValue(name);
    return v.IsNull() ? std::string() : v.AsString();
}

}  // namespace

void SetMacroDialogHooks(MacroDialogHooks hooks) { Hooks() = std::move(hooks); }

void TMC_Macros::Load() {
    items_.clear();
    TXNV_Database* db = Evaluator->Database;
    if (!db) return;
    std::unique_ptr<TXNV_Recordset> rs = db->OpenRecordsetFmt(
        "SELECT M.*, ResStringsLang.TextStr FROM [Macros] M LEFT JOIN (ResStrings LEFT JOIN ResStringsLang ON "
        "((ResStrings.id = ResStringsLang.id) AND (ResStringsLang.LangId=%d)) ) ON M.idstr = ResStrings.IDSTR",
        TQVX_ResStrings::Instance().LangID);
    for (; !rs->Eof(); rs->MoveNext()) {
        REC_Macro m;
        m.id = rs->GetInteger("ID");
        m.nam = Text(*rs, "nam");
        m.body = Text(*rs, "body");
        // the joined translation is the query's last column
        dao::Variant translated;
        rs->GetVal(rs->Recordset()->FieldCount() - 1, translated);
        // The left joins keep macros that have no translation in the current language; their
        // TextStr is null and the table's own description is used.
        m.description = translated.IsNull() ? Text(*rs, "description") : translated.AsString();
        m.numarg = rs->GetInteger("numarg");
        m.sys = rs->GetBoolean("sys");
        m.idstr = Text(*rs, "idstr");
        m.fields = Text(*rs, "fields");
        m.fieldsDesc = Text(*rs, "fieldsDesc");
        m.typ = static_cast<uint8_t>(rs->GetInteger("typ"));
        items_.push_back(std::move(m));
    }
}

std::string TMC_Macros::Description(int i) const {
    const REC_Macro& m = GetByIndex(i);
    return WideFormatDot("%s (%s)\\n\\n%s", m.nam, LinesToCommas(m.fields), ReplaceEscapes(m.description));
}

RECBaseFunc TMC_Macros::Item(int i) const {
    const REC_Macro& m = GetByIndex(i);
    return RECBaseFunc{m.nam, m.numarg, Description(i), LinesToCommas(m.fields), m.sys, m.typ};
}

RECBaseFunc TMC_Macros::Find(const std::string& name) const {
    const int i = IndexOf(name);
    return i < 0 ? RECBaseFunc{} : Item(i);
}

// Linear, case-sensitive search; the first of equal names wins and -1 means no match.
int TMC_Macros::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].nam == name) return static_cast<int>(i);
    return -1;
}

const REC_Macro& TMC_Macros::GetByIndex(int i) const {
    if (i < 0 || i >= Count())
        throw ExceptionQVX::CreateFmt("TMC_Macros.GetItemByIndex: Invalid Index %d; Must be (%d - %d)", i, 0, Count() - 1);
    return items_[static_cast<size_t>(i)];
}

// An unknown name yields a default record, whereas GetByIndex throws on a bad index; Get inherits
// both behaviours.
REC_Macro TMC_Macros::GetByName(const std::string& name) const {
    const int i = IndexOf(name);
    return i < 0 ? REC_Macro{} : items_[static_cast<size_t>(i)];
}

REC_Macro TMC_Macros::Get(const Key& key) const {
    if (const int* i = std::get_if<int>(&key)) return GetByIndex(*i);
    return GetByName(std::get<std::string>(key));
}

// A position passes through unchecked, so the callers test its range: Set through GetByIndex,
// Delete by its own comparison.
int TMC_Macros::IndexOfKey(const Key& key) const {
    if (const int* i = std::get_if<int>(&key)) return *i;
    return IndexOf(std::get<std::string>(key));
}

// Returns how many arguments a body takes and requires them to be numbered from 0 without gaps.
// Repeats count once: "@0*@0+@1" gives 2, while "@0+@2" throws for argument 1.
int TMC_Macros::CountArguments(const std::string& body) {
    static const std::regex placeholder("@{1}([0-9]+)");
    std::set<int> numbers;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), placeholder); it != std::sregex_iterator(); ++it) {
        const std::string digits = (*it)[1].str();
        // Longer digit runs are skipped before stoi, which throws on a number too large for int.
        // Numbers above 255 do not count as arguments either.
        if (digits.size() > 3) continue;
        const int n = std::stoi(digits);
        if (n <= 255) numbers.insert(n);
    }
    int count = 0;
    while (!numbers.empty()) {
        if (!numbers.erase(count)) throw ExceptionQVX::CreateFmt("Argument %d not found in macro", count);
        ++count;
    }
    return count;
}

// A record with id -1 is dropped without an error. The name and argument checks run before the
// insert, so a rejected macro leaves table and list as they were. On success the caller's record
// carries its numarg and id.
void TMC_Macros::Add(REC_Macro& record) {
    if (record.id == -1) return;
    if (IndexOf(record.nam) >= 0) throw ExceptionQVX::CreateFmt("Macro %s already exists in database", record.nam);
    if (Evaluator->FunctionList().IndexOf(record.nam) >= 0)
        throw ExceptionQVX::CreateFmt("Macro %s has the same name as system function", record.nam);
    record.numarg = CountArguments(record.body);
    TXNV_Database* db = Evaluator->Database;
    if (!db) throw ExceptionQVX("No parameter database for macros");
    std::unique_ptr<TXNV_Recordset> rs = db->OpenRecordset("SELECT * FROM [Macros] WHERE ID = -1");
    rs->AddNew();
    rs->SetValue("nam", record.nam);
    rs->SetValue("body", record.body);
    rs->SetValue("description", record.description);
    rs->SetValue("numarg", record.numarg);
    rs->SetValue("sys", record.sys);
    rs->SetValue("fields", record.fields);
    rs->SetValue("fieldsDesc", record.fieldsDesc);
    rs->SetValue("typ", static_cast<int32_t>(record.typ));
    // Under DAO rules the new row is not the current one after Update, so its ID is read while the
    // edit is still open.
    record.id = rs->GetInteger("ID");
    rs->Update();
    items_.push_back(record);
    Evaluator->RefreshMenus();
}

void TMC_Macros::AddFromText(const std::string& body) {
    if (!Hooks().NewMacro) return;
    REC_Macro m = Hooks().NewMacro(*this, body);
    Add(m);
}

// Writes the list entry at index to its row, found by id so that a renamed macro still reaches it.
// The entry must hold the new values beforehand.
void TMC_Macros::Store(int index) {
    const REC_Macro& m = GetByIndex(index);
    TXNV_Database* db = Evaluator->Database;
    if (!db) throw ExceptionQVX("No parameter database for macros");
    std::unique_ptr<TXNV_Recordset> rs = db->OpenRecordsetFmt("SELECT * FROM [Macros] WHERE id = %d", m.id);
    if (rs->Eof()) throw ExceptionQVX::CreateFmt("Macro %s is not in the database", m.nam);
    rs->Edit();
    rs->SetValue("nam", m.nam);
    rs->SetValue("body", m.body);
    rs->SetValue("description", m.description);
    rs->SetValue("numarg", m.numarg);
    rs->SetValue("sys", m.sys);
    rs->SetValue("fields", m.fields);
    rs->SetValue("fieldsDesc", m.fieldsDesc);
    rs->SetValue("typ", static_cast<int32_t>(m.typ));
    rs->Update();
    Evaluator->RefreshMenus();
}

// Replaces an entry but keeps its id. A bad position throws, while an unknown name returns
// quietly.
void TMC_Macros::Set(const Key& key, const REC_Macro& record) {
    int i = IndexOfKey(key);
    if (std::holds_alternative<int>(key)) GetByIndex(i);  // raises the index error
    if (i < 0) return;
    const REC_Macro old = items_[static_cast<size_t>(i)];
    REC_Macro next = record;
    next.id = old.id;
    items_[static_cast<size_t>(i)] = next;
    // The list is changed first because Store reads from it; a failed write puts the old entry
    // back so that list and table agree.
    try {
        Store(i);
    } catch (const std::exception& e) {
        items_[static_cast<size_t>(i)] = old;
        throw ExceptionQVX::CreateFmt("Macro %s could not be stored: %s", old.nam, std::string(e.what()));
    }
}

// Unknown keys and macros flagged sys are ignored quietly. The reference m points into items_, so
// its id has to be used before the erase.
void TMC_Macros::Delete(const Key& key) {
    const int i = IndexOfKey(key);
    if (i < 0 || i >= Count()) return;
    const REC_Macro& m = items_[static_cast<size_t>(i)];
    if (m.sys) return;
    if (TXNV_Database* db = Evaluator->Database) db->ExecuteFmt("DELETE * FROM [Macros] WHERE id = %d", m.id);
    items_.erase(items_.begin() + i);
    Evaluator->RefreshMenus();
}

void TMC_Macros::Edit(const std::string& name) {
    const int i = IndexOf(name);
    if (i < 0 || !Hooks().EditMacro) return;
    const REC_Macro m = Hooks().EditMacro(*this, items_[static_cast<size_t>(i)]);
    // A positive id marks the hook's result as accepted; Set then keeps the stored id whatever the
    // hook returned.
    if (m.id > 0) Set(i, m);
}

// Parentheses keep each argument one operand: "@0*@1" with "a+b" and "2" becomes "(a+b)*(2)". A
// wrong number of texts yields an empty string.
std::string TMC_Macros::Expand(const REC_Macro& record, const std::vector<std::string>& texts) {
    if (static_cast<int>(texts.size()) != record.numarg) return {};
    std::string s = record.body;
    for (int i = 0; i < record.numarg; ++i) {
        const std::string mark = "@" + std::to_string(i);
        const std::string with = "(" + texts[static_cast<size_t>(i)] + ")";
        size_t p = 0;
        while ((p = s.find(mark, p)) != std::string::npos) {
            const size_t after = p + mark.size();
            if (after < s.size() && std::isdigit(static_cast<unsigned char>(s[after]))) {
                p = after;  // @10 while replacing @1
                continue;
            }
            s.replace(p, mark.size(), with);
            // Going on behind the inserted text keeps a mark inside the argument from being
            // replaced by itself without end.
            p += with.size();
        }
    }
    return s;
}

void TEC_Macro::Build(int expectedCount, const std::string& argText, const std::string& name) {
    TEC_Func::Build(expectedCount, argText, name);
    std::string text;
    if (Macro.numarg == 0) {
        text = Macro.body;
    } else {
        Args->Optimize();
        std::vector<std::string> texts;
        for (int i = 0; i < Args->Count(); ++i) texts.push_back(Args->Arg(i).AsText());
        Args.reset();
        text = TMC_Macros::Expand(Macro, texts);
    }
    TQVX_Evaluator& e = *Evaluator;
    // MacroStack names the macros now being expanded, so one reached again through others, as in A
    // to B to A, is caught before the recursion runs on.
    if (std::find(e.MacroStack.begin(), e.MacroStack.end(), Macro.nam) != e.MacroStack.end())
        throw ExceptionQVX::CreateFmt("macro %s calls itself", Macro.nam);
    // the string constants of the text around the call stay for the rest of it
    std::vector<std::string> outer = e.Strings;
    e.MacroStack.push_back(Macro.nam);
    // Both exits must pop the name and restore Strings. Otherwise a later call of this macro would
    // look recursive, and the outer text would lose its constants.
    try {
        Body = e.ParseExpr(e.Normalize(text));
    } catch (...) {
        e.MacroStack.pop_back();
        e.Strings = std::move(outer);
        throw;
    }
    e.MacroStack.pop_back();
    e.Strings = std::move(outer);
}

}  // namespace qvx
