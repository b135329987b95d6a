/*
 * Turns calculator text into a tree of nodes and computes its value. Parse runs Normalize and then
 * ParseExpr, which recurses through ParseTop: each text is classed as number, string, call,
 * operator, sign or name, and TEC_Func::Build hands a node's argument text to TEC_ArgList, which
 * calls ParseExpr again for each piece. Operators become ordinary function nodes, so they share
 * that path. The evaluator keeps the quoted strings, nesting depth and root between these steps,
 * so Parse must succeed before Optimize or Evaluate has a tree to work on.
 */
#include "calculator/Evaluator.h"

#include "calculator/Functions.h"
#include "calculator/Macros.h"
#include "core/Format.h"
#include "core/ResStrings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <regex>

namespace qvx {

namespace {

// Deeper nesting than this is no expression a user writes; refusing it keeps
// the recursive parse off the end of the stack.
constexpr int kMaxDepth = 400;

// Matches the placeholder that Normalize leaves for a quoted string, such as !000. The regex is a
// function-local static, so it is compiled once, on first use.
const std::regex& StringIndexPattern() {
    static const std::regex r("^[!]+[0-9]+$");
    return r;
}
// Matches a name directly followed by one group mark, the form SplitGroups gives a call: F(1,2)
// becomes F#000.
const std::regex& CallPattern() {
    static const std::regex r("^[A-Z_]+[A-Z0-9_]*#[0-9]{3}$");
    return r;
}
const std::regex& NamePattern() {
    static const std::regex r("^[A-Z_]+[A-Z0-9_]*$");
    return r;
}
// Signs, digits, decimal points, digits, then optionally E, signs and digits.
const std::regex& NumberPattern() {
    static const std::regex r("^[+-]*[0-9]*[.]*[0-9]*(E+[+-]*[0-9]*)?$");
    return r;
}

// The position of the operator the searched pattern ".{1}[ops]{1}[^ops]+$"
// finds: the last operator of the level when it is neither the first nor the
// last character; npos otherwise.
size_t OperatorPosition(const std::string& top, char a, char b) {
    // Taking the last operator makes a level left-associative: 10-4-3 splits at the second minus
    // into 10-4 and 3, giving 3 and not 9. An operator at position 0 is a sign, which ParseTop
    // handles later.
    size_t p = top.find_last_of(std::string{a, b});
    if (p == std::string::npos || p == 0 || p + 1 >= top.size()) return std::string::npos;
    return p;
}

// Builds a placeholder padded to at least three digits: mark '#' with 0 gives #000, with 12 gives
// #012. CallPattern relies on this width.
std::string Index3(char mark, size_t i) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%c%3.3zu", mark, i);
    return buf;
}

}  // namespace

double TEC_Expression::NaN() { return std::numeric_limits<double>::quiet_NaN(); }

std::string FormatConst(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "1E999" : "-1E999";
    char buf[40];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    // the exponent as the program writes it: 2E-5, 1E300
    const size_t e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-') sign = "-";
        exponent.erase(0, 1);
    }
    // Strips leading zeros but keeps at least one digit, so 2e-05 ends as 2E-5.
    exponent.erase(0, std::min(exponent.find_first_not_of('0'), exponent.size() - 1));
    return mantissa + "E" + sign + exponent;
}

std::string TEC_DConst::AsText() const { return FormatConst(Val); }

// --- argument lists and functions ------------------------------------------

TEC_ArgList::TEC_ArgList(TQVX_Evaluator* e, const std::string& text) : TEC_Expression(e) {
    // Groups are folded into marks before the comma search, so commas inside nested parentheses do
    // not split: F(1,2),3 is searched as F#000,3 and gives two arguments.
    TQVX_Evaluator::Groups g = e->SplitGroups(text);
    size_t start = 0;
    for (;;) {
        size_t comma = g.Top.find(',', start);
        std::string piece = g.Top.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Each piece gets its parentheses back because ParseExpr splits groups afresh and knows
        // nothing of these marks.
        Args.push_back(e->ParseExpr(TQVX_Evaluator::RestoreGroups(piece, g.Items)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

std::string TEC_ArgList::AsText() const {
    std::string s;
    for (size_t i = 0; i < Args.size(); ++i) {
        if (i) s += ',';
        s += Args[i]->AsText();
    }
    return s;
}

// Replaces each argument that already has a value by a constant; NaN means not known yet, so that
// argument stays and is optimized inside. With X yielding NaN, F(2*3,X) becomes F(6,X). A node
// whose value may change between runs must yield NaN here, or its present value is frozen into the
// tree.
void TEC_ArgList::Optimize() {
    for (ExprPtr& a : Args) {
        const double v = a->Value();
        if (!std::isnan(v)) {
            if (!dynamic_cast<TEC_DConst*>(a.get())) a = std::make_unique<TEC_DConst>(Evaluator, v);
        } else {
            a->Optimize();
        }
    }
}

// Init runs once the count, text and name are set, but before the arguments are parsed here. Empty
// text creates no list, so F and F() build alike. The count is checked last, so an error inside an
// argument surfaces before a wrong count.
void TEC_Func::Build(int expectedCount, const std::string& argText, const std::string& name) {
    ExpectedCount = expectedCount;
    ArgText = argText;
    Name = name;
    Init();
    if (!argText.empty()) Args = std::make_unique<TEC_ArgList>(Evaluator, argText);
    if (ArgCount() != expectedCount)
        throw ExceptionQVX::CreateFmt("%s: Illegal number of arguments: %d/%d", CallText(), expectedCount, ArgCount());
}

// Shows the arguments as they were passed to Build, so it works for messages even when Args was
// never built; AsText prints the parsed tree instead.
std::string TEC_Func::CallText() const { return Name + "(" + ArgText + ")"; }

std::string TEC_Func::AsText() const { return Args ? Name + "(" + Args->AsText() + ")" : Name; }

void TEC_Func::Optimize() {
    if (Args) Args->Optimize();
}

// Reports a wrong count through message and the return value where Build throws; message is left
// untouched on success.
bool TEC_Func::CheckArgs(std::string& message) {
    if (ArgCount() == ExpectedCount) return true;
    message = FormatText("%s:\nIllegal number of arguments in %s: %d/%d", Name, CallText(), ExpectedCount, ArgCount());
    return false;
}

// kind indexes texts and must be 0, 1 or 2.
void TEC_Func::FloatError(int kind) const {
    static const char* const texts[] = {"Invalid floating point operation", "Floating point division by zero",
                                        "Floating point overflow"};
    throw ExceptionQVXFloat::CreateFmt("%s in %s", texts[kind], AsText());
}

// Filters a result r computed from x. The NaN test on x comes first, so an unknown input passes
// through quietly and only a NaN born in the calculation is an error. An infinite r counts as
// overflow just when x was finite: an exponential of 1000 raises it, one of infinity does not.
double TEC_Func::Checked(double r, double x) const {
    if (std::isnan(x)) return NaN();
    if (std::isnan(r)) FloatError(0);
    if (std::isinf(r) && std::isfinite(x)) FloatError(2);
    return r;
}

double TEC_Func::Checked(double r, double x, double y) const {
    if (std::isnan(x) || std::isnan(y)) return NaN();
    if (std::isnan(r)) FloatError(0);
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) FloatError(2);
    return r;
}

// --- the evaluator -----------------------------------------------------------

TQVX_Evaluator::TQVX_Evaluator(TQVX_EpochCalc* calc) : Calc(calc), Functions(std::make_unique<TMC_AllFunctions>(this)) {}

TQVX_Evaluator::~TQVX_Evaluator() = default;

// A null database is stored too, but then the macro list is left as it is.
void TQVX_Evaluator::SetDatabase(TXNV_Database* database) {
    Database = database;
    if (Database) MacroList().Load();
}

TMC_Functions& TQVX_Evaluator::FunctionList() const { return Functions->Functions(); }
TMC_Macros& TQVX_Evaluator::MacroList() const { return Functions->Macros(); }

void TQVX_Evaluator::RefreshMenus() {
    if (OnFunctionsChanged) OnFunctionsChanged();
}

bool TQVX_Evaluator::Parse(const std::string& text) {
    // Dropped before anything can throw, so a failed parse leaves no tree and Evaluate then
    // returns NaN. Blank text ends the same way, with false as the result.
    Root.reset();
    const std::string normal = Normalize(text);
    if (normal.empty()) return false;
    depth_ = 0;
    MacroStack.clear();
    Root = ParseExpr(normal);
    return true;
}

// Moves quoted strings into Strings and leaves marks in their place, then removes whitespace and
// uppercases ASCII letters. Strings go first so their spaces and case survive: a + "x y" becomes
// A+!000 with x y stored at index 0.
std::string TQVX_Evaluator::Normalize(const std::string& text) {
    Strings.clear();
    std::string s;
    s.reserve(text.size());
    size_t pos = 0;
    for (;;) {
        size_t open = text.find('"', pos);
        if (open == std::string::npos) {
            s.append(text, pos, std::string::npos);
            break;
        }
        size_t close = text.find('"', open + 1);
        if (close == std::string::npos) throw ExceptionQVX::CreateFmt("Unterminated string: %s", text.substr(open));
        s.append(text, pos, open - pos);
        Strings.push_back(text.substr(open + 1, close - open - 1));
        s += Index3('!', Strings.size() - 1);
        pos = close + 1;
    }
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Replaces each outermost parenthesis group by a mark and stores its inner text under that index:
// A*(B+(C)) gives A*#000 with item 0 holding B+(C). Operators and commas left in Top therefore
// belong to the current level.
TQVX_Evaluator::Groups TQVX_Evaluator::SplitGroups(const std::string& text) const {
    Groups g;
    std::string work = text;
    for (;;) {
        g.Items.clear();
        std::string top;
        top.reserve(work.size());
        int depth = 0;
        size_t open = 0;
        for (size_t i = 0; i < work.size(); ++i) {
            const char c = work[i];
            if (c == '(') {
                if (depth == 0) open = i;
                ++depth;
            } else if (c == ')') {
                if (depth == 0) throw ExceptionQVX("Unmached parantheses");
                if (--depth == 0) {
                    g.Items.push_back(work.substr(open + 1, i - open - 1));
                    top += Index3('#', g.Items.size() - 1);
                }
                continue;
            }
            if (depth == 0) top += c;
        }
        if (depth > 0) top += work.substr(open);  // an unclosed group stays as text
        // The whole text was one group, so its parentheses are peeled and the scan restarts;
        // ((A+B)) ends as A+B with no items.
        if (top == "#000" && g.Items.size() == 1) {
            work = g.Items[0];
            continue;
        }
        g.Top = std::move(top);
        return g;
    }
}

// Undoes SplitGroups for a piece of Top. The piece may hold just some of the marks, so those not
// found are skipped: G#001 becomes G(2) when group 1 is 2.
std::string TQVX_Evaluator::RestoreGroups(const std::string& text, const std::vector<std::string>& groups) {
    std::string s = text;
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::string mark = Index3('#', i);
        size_t p = s.find(mark);
        if (p != std::string::npos) s.replace(p, mark.size(), "(" + groups[i] + ")");
    }
    return s;
}

// Counts nesting for the whole recursion. A left operand is parsed one level deeper, so a chain
// deepens with its length: 1+1+1 reaches level 3.
ExprPtr TQVX_Evaluator::ParseExpr(const std::string& text) {
    if (++depth_ > kMaxDepth) {
        // The outer Leave guards still run while the exception unwinds; their test for d > 0 keeps
        // the counter at zero.
        depth_ = 0;
        throw ExceptionQVX::CreateFmt("Expression nested too deeply: %s", text.substr(0, 80));
    }
    struct Leave {
        int& d;
        ~Leave() {
            if (d > 0) --d;
        }
    } leave{depth_};
    return ParseTop(text);
}

namespace {

// Looks the name up among functions first, then macros, so a function hides a macro of the same
// name. An unknown name throws when it was written as a call; otherwise null tells ParseTop to
// treat it as a variable.
std::unique_ptr<TEC_Func> MakeFunction(TQVX_Evaluator* e, const std::string& name, const std::string& argText, bool withArgs) {
    TMC_Functions& f = e->FunctionList();
    const int i = f.IndexOf(name);
    if (i >= 0) {
        const RECFunc& row = f.GetByIndex(i);
        std::unique_ptr<TEC_Func> node = row.Class(e);
        node->Build(row.ArgCount, argText, name);
        return node;
    }
    TMC_Macros& m = e->MacroList();
    const int k = m.IndexOf(name);
    if (k >= 0) {
        const REC_Macro& rec = m.GetByIndex(k);
        auto node = std::make_unique<TEC_Macro>(e, rec);
        node->Build(rec.numarg, argText, name);
        return node;
    }
    if (withArgs) throw ExceptionQVX::CreateFmt(GetStr(437), name);
    return nullptr;
}

}  // namespace

ExprPtr TQVX_Evaluator::ParseTop(const std::string& text) {
    Groups g = SplitGroups(text);
    const std::string& top = g.Top;
    // Numbers are tested before operators, or 2E-3 would be split at its minus. The pattern also
    // matches empty text, so an empty operand is settled here and the top[0] tests below have a
    // character to read.
    if (std::regex_match(top, NumberPattern())) {
        double v = 0;
        if (!TextToFloat(top, '.', v)) throw ExceptionQVX::CreateFmt("'%s' is not a valid floating point value", top);
        return std::make_unique<TEC_DConst>(this, v);
    }
    if (std::regex_match(top, StringIndexPattern())) {
        size_t digits = top.find_first_not_of('!');
        size_t index = 0;
        const auto r = std::from_chars(top.data() + digits, top.data() + top.size(), index);
        // On overflow from_chars leaves index at 0, which would pass as the first string if ec
        // were not checked.
        if (r.ec != std::errc() || index >= Strings.size())
            throw ExceptionQVX::CreateFmt("Invalid string index %d", static_cast<int64_t>(index));
        return std::make_unique<TEC_String>(this, Strings[index]);
    }
    if (std::regex_match(top, CallPattern())) {
        const size_t hash = top.find('#');
        const size_t group = static_cast<size_t>(std::stoi(top.substr(hash + 1)));
        // a '#' the user typed is no group of this text
        if (group != 0 || g.Items.empty()) throw ExceptionQVX::CreateFmt("Syntax error: %s", top);
        return MakeFunction(this, top.substr(0, hash), g.Items[0], true);
    }
    struct Op {
        char a, b;
        const char* names[2];
    };
    // The loosest level comes first because the operator split first becomes the root: A+B*C gives
    // ADD with A and B*C. The four names must be in the function list; macros are not consulted
    // for operators.
    static const Op levels[] = {{'+', '-', {"ADD", "SUB"}}, {'*', '/', {"MUL", "DIV"}}};
    for (const Op& op : levels) {
        const size_t p = OperatorPosition(top, op.a, op.b);
        if (p == std::string::npos) continue;
        const std::string name = op.names[top[p] == op.a ? 0 : 1];
        const std::string args = RestoreGroups(top.substr(0, p), g.Items) + "," + RestoreGroups(top.substr(p + 1), g.Items);
        const RECFunc& row = FunctionList().GetByIndex(FunctionList().IndexOf(name));
        std::unique_ptr<TEC_Func> node = row.Class(this);
        node->Build(2, args, name);
        return node;
    }
    // A leading minus is reached after the binary split, so -A*B is a MUL whose left side becomes
    // NEG(A). A leading plus is simply dropped.
    if (top[0] == '-') return ParseExpr("NEG(" + RestoreGroups(top.substr(1), g.Items) + ")");
    if (top[0] == '+') return ParseExpr(RestoreGroups(top.substr(1), g.Items));
    if (std::regex_match(top, NamePattern())) {
        if (ExprPtr f = MakeFunction(this, top, std::string(), false)) return f;
        return std::make_unique<TEC_Var>(this, top);
    }
    throw ExceptionQVX::CreateFmt("Syntax error: %s", top);
}

void TQVX_Evaluator::Optimize() {
    if (!Root) return;
    Root->Optimize();
    // The root itself is never folded; evaluating it once makes an error of
    // a constant expression (1/0) surface while the run is prepared.
    (void)Root->Value();
}

double TQVX_Evaluator::Evaluate() { return Root ? Root->Value() : TEC_Expression::NaN(); }

std::string TQVX_Evaluator::ExpressionText() const { return Root ? Root->AsText() : std::string(); }

}  // namespace qvx
