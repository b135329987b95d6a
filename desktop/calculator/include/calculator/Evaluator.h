// The calculator's expression language: a text such as
// "ELEVATION(0,5)*PI/180" becomes a tree of nodes that is folded once
// (constant sub-trees become numbers, data nodes prepare their run) and
// evaluated at every epoch. Every value is a double; NaN means "no value at
// this epoch" and passes through every function. Numbers are read and
// written with '.' whatever the user's locale.
#pragma once

#include "core/Exceptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

class TXNV_Database;
class TQVX_EpochCalc;
class TQVX_Evaluator;
class TMC_AllFunctions;
class TMC_Functions;
class TMC_Macros;

// The floating-point errors of the language (invalid operation, division
// by zero, overflow), raised by explicit checks of each result.
QVX_DECLARE_EXCEPTION(ExceptionQVXFloat, ExceptionQVX);

class TEC_Expression {
public:
    explicit TEC_Expression(TQVX_Evaluator* evaluator) : Evaluator(evaluator) {}
    virtual ~TEC_Expression() = default;
    TEC_Expression(const TEC_Expression&) = delete;
    TEC_Expression& operator=(const TEC_Expression&) = delete;

    virtual double Value() { return NaN(); }
    virtual std::string AsText() const = 0;
    virtual void SetText(const std::string&) {}
    virtual void Optimize() {}
    virtual bool CheckArgs(std::string&) { return true; }

    static double NaN();
    TQVX_Evaluator* Evaluator;
};

using ExprPtr = std::unique_ptr<TEC_Expression>;

class TEC_DConst : public TEC_Expression {
public:
    TEC_DConst(TQVX_Evaluator* e, double v) : TEC_Expression(e), Val(v) {}
    double Value() override { return Val; }
    std::string AsText() const override;
    double Val;
};

class TEC_Var : public TEC_Expression {
public:
    TEC_Var(TQVX_Evaluator* e, std::string name) : TEC_Expression(e), Name(std::move(name)) {}
    std::string AsText() const override { return Name; }
    std::string Name;
};

class TEC_String : public TEC_Expression {
public:
    TEC_String(TQVX_Evaluator* e, std::string text) : TEC_Expression(e), Text(std::move(text)) {}
    std::string AsText() const override { return "\"" + Text + "\""; }
    std::string Text;
};

class TEC_ArgList : public TEC_Expression {
public:
    TEC_ArgList(TQVX_Evaluator* e, const std::string& text);
    std::string AsText() const override;
    void Optimize() override;
    int Count() const { return static_cast<int>(Args.size()); }
    TEC_Expression& Arg(int i) const { return *Args.at(static_cast<size_t>(i)); }
    double ArgValue(int i) const { return Args.at(static_cast<size_t>(i))->Value(); }
    std::vector<ExprPtr> Args;
};

// A function call. The parser makes it through the function table's factory
// and then runs Build, which calls Init, parses the argument text and checks
// the count ("%s: Illegal number of arguments: %d/%d").
class TEC_Func : public TEC_Expression {
public:
    explicit TEC_Func(TQVX_Evaluator* e) : TEC_Expression(e) {}
    std::string AsText() const override;
    void Optimize() override;
    bool CheckArgs(std::string& message) override;
    virtual void Init() {}
    virtual void Build(int expectedCount, const std::string& argText, const std::string& name);

    int ArgCount() const { return Args ? Args->Count() : 0; }
    double ArgValue(int i) const { return Args->ArgValue(i); }
    // "NAME(args)" as written, for messages.
    std::string CallText() const;

    std::unique_ptr<TEC_ArgList> Args;
    int ExpectedCount = 0;
    std::string ArgText;
    std::string Name;

protected:
    // Raises the floating-point error of kind 0 invalid operation,
    // 1 division by zero, 2 overflow, naming this call.
    [[noreturn]] void FloatError(int kind) const;
    // NaN when x is; r checked for an invalid result or an overflow of a
    // finite argument.
    double Checked(double r, double x) const;
    double Checked(double r, double x, double y) const;
};

using FuncFactory = std::unique_ptr<TEC_Func> (*)(TQVX_Evaluator*);

class TQVX_Evaluator {
public:
    explicit TQVX_Evaluator(TQVX_EpochCalc* calc);
    ~TQVX_Evaluator();
    TQVX_Evaluator(const TQVX_Evaluator&) = delete;
    TQVX_Evaluator& operator=(const TQVX_Evaluator&) = delete;

    // Loads the macros of the parameter database at once.
    void SetDatabase(TXNV_Database* database);
    // True when the text held an expression; errors are raised.
    bool Parse(const std::string& text);
    std::string Normalize(const std::string& text);
    ExprPtr ParseExpr(const std::string& text);
    struct Groups {
        std::string Top;
        std::vector<std::string> Items;
    };
    Groups SplitGroups(const std::string& text) const;
    static std::string RestoreGroups(const std::string& text, const std::vector<std::string>& groups);
    void Optimize();
    double Evaluate();
    std::string ExpressionText() const;
    void FreeTree() { Root.reset(); }

    TMC_Functions& FunctionList() const;
    TMC_Macros& MacroList() const;
    TMC_AllFunctions& AllFunctions() const { return *Functions; }

    // The catalogue changed (macros added, edited or deleted).
    void RefreshMenus();
    void SetChosenText(const std::string& text) { ChosenText = text; }

    TQVX_EpochCalc* Calc;
    TXNV_Database* Database = nullptr;
    ExprPtr Root;
    std::vector<std::string> Strings;
    std::unique_ptr<TMC_AllFunctions> Functions;
    std::string ChosenText;
    std::function<void()> OnFunctionsChanged;

    // Macro calls being expanded, innermost last (a call that reaches its
    // own name again is refused).
    std::vector<std::string> MacroStack;

private:
    ExprPtr ParseTop(const std::string& text);
    int depth_ = 0;
};

// The shortest text that reads back to the same double, '.' separated.
std::string FormatConst(double value);

}  // namespace qvx
