// User macros: named expressions with numbered parameters @0, @1, ... kept
// in table Macros of the parameter database and called like functions.
// A call expands the body with its argument texts and parses the result in
// its place; a macro that reaches itself again is refused.
#pragma once

#include "calculator/Functions.h"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace qvx {

struct REC_Macro {
    int32_t id = -1;  // -1: no macro
    std::string nam;
    std::string body;
    std::string description;
    int32_t numarg = 0;
    bool sys = false;
    std::string idstr;
    std::string fields;      // parameter names, CR LF separated
    std::string fieldsDesc;  // parameter descriptions, CR LF separated
    uint8_t typ = 5;
};

// The macro dialog as the window layer installs it; without it adding from
// a text and editing do nothing.
struct MacroDialogHooks {
    std::function<REC_Macro(TMC_Macros&, const std::string& body)> NewMacro;
    std::function<REC_Macro(TMC_Macros&, const REC_Macro&)> EditMacro;
};
void SetMacroDialogHooks(MacroDialogHooks hooks);

class TMC_Macros : public TMC_MacrosBase {
public:
    using Key = std::variant<int, std::string>;
    using TMC_MacrosBase::TMC_MacrosBase;

    // Reads every row with its description in the current UI language.
    void Load();
    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Description(int i) const override;
    RECBaseFunc Item(int i) const override;
    RECBaseFunc Find(const std::string& name) const override;

    int IndexOf(const std::string& name) const;
    // Raises "TMC_Macros.GetItemByIndex: Invalid Index %d; Must be (%d - %d)".
    const REC_Macro& GetByIndex(int i) const;
    REC_Macro GetByName(const std::string& name) const;
    REC_Macro Get(const Key& key) const;

    // The number of parameters @0 ... @n-1 of a body; a gap raises
    // "Argument %d not found in macro".
    static int CountArguments(const std::string& body);
    void Add(REC_Macro& record);
    void AddFromText(const std::string& body);
    // Writes the macro's row; raises when the row cannot be written.
    void Store(int index);
    // Replaces the macro keeping its id and stores it; when storing fails
    // the old macro is put back and the failure raised.
    void Set(const Key& key, const REC_Macro& record);
    void Delete(const Key& key);
    void Edit(const std::string& name);
    // The body with "(" text ")" for each parameter; empty when the number
    // of texts is not numarg.
    static std::string Expand(const REC_Macro& record, const std::vector<std::string>& texts);

private:
    int IndexOfKey(const Key& key) const;
    std::vector<REC_Macro> items_;
};

// A macro call: the expanded body parsed in its place.
class TEC_Macro : public TEC_Func {
public:
    TEC_Macro(TQVX_Evaluator* e, const REC_Macro& record) : TEC_Func(e), Macro(record) {}
    void Build(int expectedCount, const std::string& argText, const std::string& name) override;
    double Value() override { return Body->Value(); }
    std::string AsText() const override { return Body->AsText(); }
    void Optimize() override { Body->Optimize(); }

    REC_Macro Macro;
    ExprPtr Body;
};

}  // namespace qvx
