// The calculator's function catalogue: the 73 built-in functions with their
// argument names, categories and descriptions (UI texts, so they follow the
// user's language), and the joint list of functions and user macros that
// the parser searches and the windows show as trees and menus.
#pragma once

#include "calculator/Evaluator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

struct RECFunc {
    const char* Name = "";
    FuncFactory Class = nullptr;
    int32_t ArgCount = 0;
    int32_t DescriptionId = 0;
    const char* ArgNames = "";
    uint8_t Category = 0;
};

struct RECBaseFunc {
    std::string Name;
    int32_t ArgCount = 0;
    std::string Description;
    std::string ArgNames;
    bool System = false;
    uint8_t Category = 255;  // 255: not found
};

constexpr int kFunctionCount = 73;
constexpr int kCategoryCount = 7;

class TMC_MacrosBase {
public:
    explicit TMC_MacrosBase(TQVX_Evaluator* evaluator);
    virtual ~TMC_MacrosBase() = default;

    virtual int Count() const = 0;
    virtual std::string Description(int i) const = 0;
    virtual RECBaseFunc Item(int i) const = 0;
    virtual RECBaseFunc Find(const std::string& name) const = 0;
    virtual std::string Syntax(const std::string& name) const;

    static std::string CategoryName(int category);
    static std::string CategoryNames(const std::string& separator);
    std::vector<RECBaseFunc> GetAll() const;
    static void Sort(std::vector<RECBaseFunc>& list);
    // Category ascending, then name in byte order.
    static int Compare(const RECBaseFunc& a, const RECBaseFunc& b);

    TQVX_Evaluator* Evaluator;
};

class TMC_Functions : public TMC_MacrosBase {
public:
    using TMC_MacrosBase::TMC_MacrosBase;
    int Count() const override { return kFunctionCount; }
    std::string Description(int i) const override;
    RECBaseFunc Item(int i) const override;
    RECBaseFunc Find(const std::string& name) const override;

    // Raises "TMC_Functions.GetItemByIndex: Invalid Index %d; Must be (%d - %d)".
    const RECFunc& GetByIndex(int i) const;
    // Exact, case-sensitive; -1 when none.
    int IndexOf(const std::string& name) const;
    // An empty row (no class) when none.
    RECFunc GetByName(const std::string& name) const;
};

class TMC_AllFunctions : public TMC_MacrosBase {
public:
    explicit TMC_AllFunctions(TQVX_Evaluator* evaluator);
    ~TMC_AllFunctions() override;
    int Count() const override;
    std::string Description(int i) const override;
    RECBaseFunc Item(int i) const override;
    RECBaseFunc Find(const std::string& name) const override;
    // Every entry but the operators, sorted.
    std::vector<RECBaseFunc> SortedList() const;

    TMC_Functions& Functions() const { return *functions_; }
    TMC_Macros& Macros() const { return *macros_; }

private:
    std::unique_ptr<TMC_Functions> functions_;
    std::unique_ptr<TMC_Macros> macros_;
};

// The built-in table in its order.
const RECFunc* FunctionTable();

}  // namespace qvx
