/*
 * Turns Jet SQL statements and expressions into SQLite SQL text, and maps column types between the
 * two. The text is cut into tokens, then a recursive-descent parser moves one cursor forward over
 * them; the expression and query methods return the SQLite text of what they consumed, which their
 * callers join into larger text. Queries and row changes come back as SQL in a Statement, while
 * CREATE, DROP and ALTER only fill in its fields. Operators and functions that need Jet's
 * behaviour become calls to jet_ functions, so the connection that runs the text must have these
 * registered. Bad syntax leaves as an exception, with no partial result.
 */
#include "jet/JetSql.h"
#include "utils/Text.h"

#include "jet/Variant.h"
#include "utils/CivilDays.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace dao::jetsql {
namespace {

// Ident is a bare word, which may turn out to be a keyword; Name is a bracketed or backquoted one,
// which the parser does not match against keywords. Keeping the two apart is what lets a field be
// called [Order].
enum class Tok { End, Ident, Name, String, Number, DateLit, Op, Param };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier, name without brackets, string value, number text, operator
    // Set for DateLit alone, as a day number whose fraction is the time of day; the text stays
    // empty for that kind.
    double date = 0;
};

// Bytes from 0x80 up count as letters, so a UTF-8 name stays in one piece although its characters
// are not decoded. Digits and $ may follow but not start a name.
bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80 || c == '$'; }

bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // toupper is undefined for a negative char, hence the casts to unsigned char here and around
    // the other cctype calls.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Being noreturn, it can close a function that returns a value, as in Name() and Primary(), with
// no dummy return after it.
[[noreturn]] void Fail(const std::string& what) { throw SqlSyntaxError("Syntax error in SQL statement: " + what); }

// Cuts the whole text before parsing starts, so an unclosed quote or a bad date is reported ahead
// of any grammar error in front of it. A branch that takes a token must move i past it, or the
// loop would not end.
std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Token t;
        if (IsIdentStart(c)) {
            size_t j = i;
            while (j < n && IsIdentChar(static_cast<unsigned char>(s[j]))) ++j;
            t.kind = Tok::Ident;
            t.text = std::string(s.substr(i, j - i));
            i = j;
        } else if (c == '[' || c == '`') {
            // The name runs to the first closing mark, with no escape for it inside, and is stored
            // without its marks. Spaces, keywords and operators inside are plain text.
            char close = c == '[' ? ']' : '`';
            size_t j = s.find(close, i + 1);
            if (j == std::string_view::npos) Fail("unclosed name");
            t.kind = Tok::Name;
            t.text = std::string(s.substr(i + 1, j - i - 1));
            i = j + 1;
        } else if (c == '\'' || c == '"') {
            // Jet reads a double-quoted text as a string, as a single-quoted one
            char q = static_cast<char>(c);
            std::string v;
            size_t j = i + 1;
            for (;;) {
                if (j >= n) Fail("unclosed string");
                // Two quotes in a row stand for one, and a quote of the other kind is ordinary
                // text: 'O''Brien' gives O'Brien. The look at j + 1 has to come before the closing
                // test takes effect, or that text would end after the O.
                if (s[j] == q) {
                    if (j + 1 < n && s[j + 1] == q) {
                        v += q;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            t.kind = Tok::String;
            t.text = std::move(v);
            i = j + 1;
        } else if (c == '#') {
            size_t j = s.find('#', i + 1);
            if (j == std::string_view::npos) Fail("unclosed date");
            t.kind = Tok::DateLit;
            // The date is turned into its day number here, so that later steps see a plain number
            // and do not depend on how the date was written.
            if (!ParseJetDate(s.substr(i + 1, j - i - 1), t.date))
                Fail("bad date #" + std::string(s.substr(i + 1, j - i - 1)) + "#");
            i = j + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            size_t j = i;
            while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            if (j < n && s[j] == '.') {
                ++j;
                while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            }
            // An exponent is taken only if a digit follows the e and its optional sign; k looks
            // ahead while j stays put. In 1e5 the token is 1e5, whereas 1 east without the space
            // gives the number 1 and the word east.
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < n && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    while (k < n && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
                    j = k;
                }
            }
            t.kind = Tok::Number;
            t.text = std::string(s.substr(i, j - i));
            // Gives numbers a digit on both ends: .5 becomes 0.5 and 5. becomes 5. The branch is
            // entered only on a digit, or on a point followed by one, so the text cannot be empty
            // here.
            if (t.text.front() == '.') t.text.insert(0, "0");
            if (t.text.back() == '.') t.text.pop_back();
            i = j;
        } else if (c == '?') {
            t.kind = Tok::Param;
            t.text = "?";
            ++i;
        } else {
            t.kind = Tok::Op;
            // Two-character operators are tried first; otherwise <= would come out as < and then
            // =, which the comparison grammar refuses. substr shortens itself at the end of the
            // text, so the last character is safe to read this way.
            std::string_view two = s.substr(i, 2);
            if (two == "<=" || two == ">=" || two == "<>" || two == "!=") {
                t.text = two == "!=" ? "<>" : std::string(two);
                i += 2;
            } else if (std::string_view("=<>+-*/\\^&(),.;!").find(static_cast<char>(c)) != std::string_view::npos) {
                // Jet's Table!Field is the same as Table.Field, so both reach the parser as a
                // point. The != spelling has already been taken above and does not get here.
                t.text = c == '!' ? "." : std::string(1, static_cast<char>(c));
                ++i;
            } else {
                Fail(std::string("unexpected character '") + static_cast<char>(c) + "'");
            }
        }
        out.push_back(std::move(t));
    }
    while (!out.empty() && out.back().kind == Tok::Op && out.back().text == ";") out.pop_back();
    // The closing End token is an invariant the parser leans on: Peek stops at the last token,
    // which must therefore exist and match no keyword or operator. It goes in after the trailing
    // semicolons are removed, so a statement may end with them or without.
    out.push_back(Token{});
    return out;
}

// A bare word in this list is refused as a column in an expression and is not taken as an alias.
// That is how FROM T WHERE avoids making WHERE an alias of T. Adding a word means that existing
// SQL must bracket it; PRIMARY, INDEX or CONSTRAINT are absent and can still serve as bare names.
const char* const kReserved[] = {"SELECT", "FROM",    "WHERE",    "GROUP",       "ORDER", "HAVING",    "UNION",     "INNER",
                                 "LEFT",   "RIGHT",   "FULL",     "OUTER",       "JOIN",  "ON",        "AS",        "INTO",
                                 "SET",    "AND",     "OR",       "NOT",         "BY",    "VALUES",    "IN",        "IS",
                                 "LIKE",   "BETWEEN", "DISTINCT", "DISTINCTROW", "TOP",   "WITH",      "UPDATE",    "DELETE",
                                 "INSERT", "XOR",     "MOD",      "EQV",         "IMP",   "ASC",       "DESC",      "NULL",
                                 "TRUE",   "FALSE",   "EXISTS",   "CROSS",       "PIVOT", "TRANSFORM", "PARAMETERS"};

bool IsReserved(std::string_view id) {
    for (const char* r : kReserved)
        if (IEquals(id, r)) return true;
    return false;
}

// Holds the tokens, the cursor p_ and the counters for nesting, SELECT depth and parameters. These
// are not reset between statements, so one Parser serves one text. Methods expect the cursor on
// their first token and leave it just behind their last; the ones that test without consuming
// start with Is or Peek.
class Parser {
public:
    explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

    // Clamped to the last token, so looking ahead near the end gives End instead of reading
    // outside the vector, even after p_ has moved past it.
    const Token& Peek(size_t k = 0) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool AtEnd() const { return Peek().kind == Tok::End; }
    // Only an Ident can match: [Select] or "select" is not the keyword, whatever its case.
    bool IsKw(std::string_view kw, size_t k = 0) const {
        const Token& t = Peek(k);
        return t.kind == Tok::Ident && IEquals(t.text, kw);
    }
    bool IsOp(std::string_view op, size_t k = 0) const {
        const Token& t = Peek(k);
        return t.kind == Tok::Op && t.text == op;
    }
    // Moves the cursor on a match and leaves it alone otherwise, so an optional word can be tried
    // and its result ignored, as with OUTER or ASC.
    bool AcceptKw(std::string_view kw) {
        if (!IsKw(kw)) return false;
        ++p_;
        return true;
    }
    bool AcceptOp(std::string_view op) {
        if (!IsOp(op)) return false;
        ++p_;
        return true;
    }
    void ExpectKw(std::string_view kw) {
        if (!AcceptKw(kw)) Fail("expected " + std::string(kw) + Near());
    }
    void ExpectOp(std::string_view op) {
        if (!AcceptOp(op)) Fail("expected '" + std::string(op) + "'" + Near());
    }
    std::string Near() const {
        if (AtEnd()) return " at end";
        return " near '" + Peek().text + "'";
    }
    void ExpectEnd() {
        if (!AtEnd()) Fail("unexpected" + Near());
    }

    // A name: an identifier that is not a reserved word, or a bracketed name.
    bool IsNameToken(size_t k = 0) const {
        const Token& t = Peek(k);
        return t.kind == Tok::Name || (t.kind == Tok::Ident && !IsReserved(t.text));
    }
    // Unlike IsNameToken, this takes a reserved word too. It is called where the grammar leaves
    // room for nothing but a name, such as after AS, so there is no keyword to confuse it with.
    std::string Name() {
        const Token& t = Peek();
        if (t.kind == Tok::Name || t.kind == Tok::Ident) {
            ++p_;
            return t.text;
        }
        Fail("expected a name" + Near());
    }

    // ---- expressions, Jet's precedence from loosest to tightest ----
    // Nesting is bounded, so that no text can exhaust the stack.
    struct Nest {
        int& d;
        explicit Nest(int& depth) : d(depth) {
            // Expr, Condition, Not, Unary and TablePrimary each hold one count while they run. A
            // pair of parentheses costs two, one in Not and one in Unary, so an Expr takes 98
            // nested pairs (1 + 2 * 99 = 199) and fails on the 99th (201). The destructor gives
            // the count back, so long flat expressions are not limited by it.
            if (++d > 200) Fail("expression nested too deeply");
        }
        ~Nest() { --d; }
    };
    int nest_ = 0;

    // A comparison, Not, And, Or, Like, Between, In or Is Null comes back
    // marked as a truth: a condition takes it as it is (so that indexes
    // serve it), a value takes it as Jet's -1 or 0.
    static constexpr char kTruth = '\x01';
    // No other text built here starts with this byte, since names open with a double quote and
    // texts with a single one. The mark is internal: a result must go through Cond or Val before
    // it is joined into larger text, or the control byte ends up in the SQL.
    static bool IsTruth(const std::string& s) { return !s.empty() && s[0] == kTruth; }
    static std::string Truth(const std::string& s) { return kTruth + s; }
    // For places that want a condition: the mark is dropped and the comparison stays bare, so a =
    // 1 in a WHERE becomes ("a" = 1).
    static std::string Cond(const std::string& s) { return IsTruth(s) ? s.substr(1) : s; }
    // For places that want a value: SQLite's comparison gives 1 or 0, and the minus turns the 1
    // into Jet's -1 while 0 and NULL stay as they are. In a select list a = 1 becomes (-("a" =
    // 1)).
    static std::string Val(const std::string& s) { return IsTruth(s) ? "(-" + s.substr(1) + ")" : s; }
    // A bare (possibly qualified) column: a comparison then takes the column's collation.
    static bool IsColumn(const std::string& s) {
        // Reads the text in the form QuoteName writes it: quoted parts joined by points, a doubled
        // quote being part of the name. "T"."a b" is a column; "T".* is not, as no quote follows
        // the point, and neither is anything with an operator behind the name. A change in
        // QuoteName has to be followed here.
        size_t i = 0;
        for (;;) {
            if (i >= s.size() || s[i] != '"') return false;
            for (++i;; ++i) {
                if (i >= s.size()) return false;
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"')
                        ++i;
                    else
                        break;
                }
            }
            if (++i == s.size()) return true;
            if (s[i] != '.') return false;
            ++i;
        }
    }
    static bool IsNumber(const std::string& s) {
        if (s.empty()) return false;
        double v = 0;
        return TextToDouble(s, v);
    }
    // Texts compare without case, as Jet's. A column brings its own collation
    // (a text column is declared NOCASE), and a number compares alike under
    // any collation: an added COLLATE there would only cost the index, as it
    // does on an integer key.
    static std::string NoCase(const std::string& l, const std::string& r) {
        // Only the right operand needs the COLLATE, as SQLite honours an explicit one on either
        // side. For a column compared with 'x' the text stays 'x'; for a function result compared
        // with it, it becomes 'x' COLLATE NOCASE.
        return IsColumn(l) || IsColumn(r) || IsNumber(l) || IsNumber(r) ? r : r + " COLLATE NOCASE";
    }

    // Entry for an expression whose value is used: select items, arguments, assigned values, sort
    // keys. No truth mark leaves it.
    std::string Expr() {
        Nest n(nest_);
        return Val(Imp());
    }
    // Entry for WHERE, HAVING and ON, where a comparison is kept bare.
    std::string Condition() {
        Nest n(nest_);
        return Cond(Imp());
    }

    // Loosest level of the expression ladder. Each level reads its operands from the next tighter
    // one and loops over its own operator, which groups equal operators from the left. So a OR b
    // AND c comes out as (a OR (b AND c)) without any precedence table: Or reads And, and And
    // swallows b AND c whole. A new operator goes in at the level that matches its binding.
    std::string Imp() {
        std::string l = Eqv();
        while (AcceptKw("IMP")) l = Truth("((NOT (" + Cond(l) + ")) OR (" + Cond(Eqv()) + "))");
        return l;
    }
    // Both sides are reduced to zero or nonzero before they are compared, so that 5 EQV -1 is true
    // although the numbers differ. Xor does the same with the opposite test.
    std::string Eqv() {
        std::string l = Xor();
        while (AcceptKw("EQV")) l = Truth("(((" + Val(l) + ") <> 0) = ((" + Val(Xor()) + ") <> 0))");
        return l;
    }
    std::string Xor() {
        std::string l = Or();
        while (AcceptKw("XOR")) l = Truth("(((" + Val(l) + ") <> 0) <> ((" + Val(Or()) + ") <> 0))");
        return l;
    }
    std::string Or() {
        std::string l = And();
        while (AcceptKw("OR")) l = Truth("(" + Cond(l) + " OR " + Cond(And()) + ")");
        return l;
    }
    std::string And() {
        std::string l = Not();
        while (AcceptKw("AND")) l = Truth("(" + Cond(l) + " AND " + Cond(Not()) + ")");
        return l;
    }
    std::string Not() {
        Nest n(nest_);
        // Not sits above Compare, so NOT a = 1 negates the whole comparison and not just a. It
        // calls itself to allow NOT NOT, which is why it counts as nesting.
        if (AcceptKw("NOT")) return Truth("(NOT " + Cond(Not()) + ")");
        return Compare();
    }
    // Loops, so that tests can follow one another. The result of the first becomes the left
    // operand of the next, taken through Val as -1 or 0: a = 1 = b compares b with (-("a" = 1)).
    std::string Compare() {
        std::string l = Concat();
        for (;;) {
            const Token& t = Peek();
            if (t.kind == Tok::Op &&
                (t.text == "=" || t.text == "<>" || t.text == "<" || t.text == ">" || t.text == "<=" || t.text == ">=")) {
                std::string op = t.text;
                ++p_;
                const std::string a = Val(l), b = Val(Concat());
                l = Truth("(" + a + " " + op + " " + NoCase(a, b) + ")");
                continue;
            }
            bool negate = false;
            // NOT behind an operand belongs to LIKE, BETWEEN or IN, so the word after it is
            // checked before it is consumed. Any other NOT stays where it is and ends the
            // comparison.
            if (IsKw("NOT") && (IsKw("LIKE", 1) || IsKw("BETWEEN", 1) || IsKw("IN", 1))) {
                negate = true;
                ++p_;
            }
            if (AcceptKw("LIKE")) {
                // SQLite's own LIKE has other wildcards than Jet's * and ?, so the match is left
                // to a function that gets the value first and the pattern second.
                l = Truth(std::string(negate ? "(NOT " : "(") + "jet_like(" + Val(l) + ", " + Val(Concat()) + "))");
            } else if (AcceptKw("BETWEEN")) {
                // The token positions tell whether a bound is a single number literal. The test is
                // on tokens and not on the text, so a signed number such as -5, being two tokens,
                // goes the general way below.
                size_t loPos = p_;
                std::string lo = Val(Concat());
                bool loNum = p_ == loPos + 1 && t_[loPos].kind == Tok::Number;
                ExpectKw("AND");
                size_t hiPos = p_;
                std::string hi = Val(Concat());
                bool hiNum = p_ == hiPos + 1 && t_[hiPos].kind == Tok::Number;
                // Jet takes the bounds in either order
                std::string range;
                const std::string v = Val(l);
                if (loNum && hiNum) {
                    // With two literals the order is settled now: BETWEEN 10 AND 1 swaps to 1 AND
                    // 10. The plain range keeps the bounds constant, without function calls in the
                    // SQL.
                    double a = 0, b = 0;
                    TextToDouble(lo, a);
                    TextToDouble(hi, b);
                    if (a > b) std::swap(lo, hi);
                    range = lo + " AND " + hi;
                } else {
                    // the bounds ordered as the comparison will compare them
                    const std::string first = lo + " COLLATE NOCASE";
                    range = "min(" + first + ", " + hi + ") AND max(" + first + ", " + hi + ")";
                }
                l = Truth("(" + (IsColumn(v) ? v : v + " COLLATE NOCASE") + (negate ? " NOT" : "") + " BETWEEN " + range + ")");
            } else if (AcceptKw("IN")) {
                ExpectOp("(");
                std::string list;
                if (IsKw("SELECT")) {
                    // A subquery passes nullptr, which makes an INTO inside it an error.
                    list = Select(nullptr);
                } else {
                    // a number alone is its own text: a list of many thousand ids
                    // does not go down every level of the expression grammar
                    const auto item = [&] {
                        // The look at the next token matters: in IN (1 + 2) the 1 is not the whole
                        // item, and must go through Expr to be read with what follows.
                        if (Peek().kind == Tok::Number && (IsOp(",", 1) || IsOp(")", 1))) return t_[p_++].text;
                        return Expr();
                    };
                    list = item();
                    while (AcceptOp(",")) list += ", " + item();
                }
                ExpectOp(")");
                l = Truth("(" + Val(l) + (negate ? " NOT IN (" : " IN (") + list + "))");
            } else if (negate) {
                Fail("unexpected NOT");
            } else if (AcceptKw("IS")) {
                bool isNot = AcceptKw("NOT");
                ExpectKw("NULL");
                l = Truth("(" + Val(l) + (isNot ? " IS NOT NULL)" : " IS NULL)"));
            } else {
                break;
            }
        }
        return l;
    }
    // Binds looser than + and tighter than a comparison, so a & b = c compares the joined text
    // with c.
    std::string Concat() {
        std::string l = Add();
        while (AcceptOp("&")) l = "jet_concat(" + Val(l) + ", " + Val(Add()) + ")";
        return l;
    }
    static bool IsNumberText(const std::string& s) {
        double d = 0;
        return TextToDouble(s, d);
    }
    std::string Add() {
        std::string l = Mod();
        for (;;) {
            if (AcceptOp("+")) {
                // + joins two texts; with a number literal on either side it is a plain sum
                const std::string a = Val(l), b = Val(Mod());
                // The choice is made on the translated text: a + 1 becomes ("a" + 1), while a + b
                // becomes jet_add("a", "b"), which decides at run time from the values it gets.
                l = IsNumberText(a) || IsNumberText(b) ? "(" + a + " + " + b + ")" : "jet_add(" + a + ", " + b + ")";
            } else if (AcceptOp("-")) {
                l = "(" + Val(l) + " - " + Val(Mod()) + ")";
            } else {
                return l;
            }
        }
    }
    // Mod, integer division, then * and / bind in that order from loose to tight, each with its
    // own level. 7 MOD 4 * 2 is therefore 7 MOD 8, which is 7, and not 3 * 2.
    std::string Mod() {
        std::string l = IntDiv();
        while (AcceptKw("MOD")) l = "jet_mod(" + Val(l) + ", " + Val(IntDiv()) + ")";
        return l;
    }
    std::string IntDiv() {
        std::string l = Mul();
        while (AcceptOp("\\")) l = "jet_idiv(" + Val(l) + ", " + Val(Mul()) + ")";
        return l;
    }
    std::string Mul() {
        std::string l = Unary();
        for (;;) {
            if (AcceptOp("*"))
                l = "(" + Val(l) + " * " + Val(Unary()) + ")";
            else if (AcceptOp("/"))
                l = "(" + Val(l) + " * 1.0 / " + Val(Unary()) + ")";  // always a real division
            else
                return l;
        }
    }
    // The sign is looser than ^, as its operand is read through Pow: -2 ^ 2 becomes (-jet_pow(2,
    // 2)), which is -4. A leading plus is dropped.
    std::string Unary() {
        Nest n(nest_);
        if (AcceptOp("-")) return "(-" + Val(Unary()) + ")";
        if (AcceptOp("+")) return Unary();
        return Pow();
    }
    // Groups from the left: 2 ^ 3 ^ 2 becomes jet_pow(jet_pow(2, 3), 2), that is 64 and not 512.
    std::string Pow() {
        std::string l = Primary();
        while (AcceptOp("^")) l = "jet_pow(" + Val(l) + ", " + Val(Primary()) + ")";
        return l;
    }

    // Reads the argument list with both parentheses; an empty one gives an empty vector. DISTINCT
    // is kept as part of the first argument's text, and a lone * is passed on for COUNT(*). The
    // arguments are values, so a comparison among them is already -1 or 0.
    std::vector<std::string> Args() {
        std::vector<std::string> a;
        ExpectOp("(");
        if (AcceptOp(")")) return a;
        if (AcceptKw("DISTINCT")) {
            a.push_back("DISTINCT " + Expr());
        } else if (IsOp("*")) {
            ++p_;
            a.push_back("*");
        } else {
            a.push_back(Expr());
        }
        while (AcceptOp(",")) a.push_back(Expr());
        ExpectOp(")");
        return a;
    }

    static std::string Join(const std::vector<std::string>& a) {
        std::string s;
        for (size_t i = 0; i < a.size(); ++i) s += (i ? ", " : "") + a[i];
        return s;
    }

    // Builds the SQLite call from arguments already translated. Names are matched in upper case:
    // first those that need a text of their own, then the ones SQLite shares, then the table of
    // jet_ functions. The argument count is checked before an argument is indexed, so a[0] and the
    // like always exist.
    std::string Function(const std::string& name, std::vector<std::string> a) {
        const std::string u = text::ToUpperAscii(name);
        auto need = [&](size_t lo, size_t hi) {
            if (a.size() < lo || a.size() > hi) Fail("wrong number of arguments to " + name);
        };
        if (u == "IIF") {
            need(3, 3);
            // The condition arrives as a value, and CASE WHEN takes any nonzero number as true, so
            // -1 works as well as 1. NULL takes the ELSE branch. Only the chosen branch is
            // evaluated.
            return "(CASE WHEN " + a[0] + " THEN " + a[1] + " ELSE " + a[2] + " END)";
        }
        if (u == "CHOOSE") {
            // the index rounded as Jet rounds it; Null outside the choices
            if (a.size() < 2) Fail("wrong number of arguments to " + name);
            // Choose(2, "a", "b") becomes (CASE jet_round(2) WHEN 1 THEN 'a' WHEN 2 THEN 'b' END).
            // Choices count from 1, and without an ELSE the CASE gives NULL for another index.
            std::string c = "(CASE jet_round(" + a[0] + ")";
            for (size_t i = 1; i < a.size(); ++i) c += " WHEN " + std::to_string(i) + " THEN " + a[i];
            return c + " END)";
        }
        if (u == "ISNULL") {
            need(1, 1);
            // Written out as -1 or 0 and not marked as a truth, so in a condition it is tested as
            // a number.
            return "(CASE WHEN " + a[0] + " IS NULL THEN -1 ELSE 0 END)";
        }
        if (u == "NZ") {
            need(1, 2);
            // Without a second argument NULL becomes the number 0, also for a text column.
            return "coalesce(" + a[0] + ", " + (a.size() == 2 ? a[1] : "0") + ")";
        }
        // Names Jet and SQLite share with the same meaning.
        static const char* const same[] = {"COUNT", "SUM", "AVG", "MIN", "MAX", "ABS", "TRIM", "LTRIM", "RTRIM"};
        for (const char* s : same)
            if (u == s) {
                if (u == "ABS" || u == "TRIM" || u == "LTRIM" || u == "RTRIM") need(1, 1);
                return std::string(s) + "(" + Join(a) + ")";
            }
        // Jet name, function to call, and the fewest and most arguments allowed, both inclusive. A
        // new function needs a line here and a matching registration with SQLite; CDbl and CSng
        // share one function.
        struct Map {
            const char* jet;
            const char* sqlite;
            size_t lo, hi;
        };
        static const Map maps[] = {
            {"INT", "jet_int", 1, 1},       {"FIX", "jet_fix", 1, 1},     {"SQR", "jet_sqr", 1, 1},
            {"SGN", "jet_sgn", 1, 1},       {"LEN", "jet_len", 1, 1},     {"LEFT", "jet_left", 2, 2},
            {"RIGHT", "jet_right", 2, 2},   {"MID", "jet_mid", 2, 3},     {"INSTR", "jet_instr", 2, 3},
            {"UCASE", "jet_ucase", 1, 1},   {"LCASE", "jet_lcase", 1, 1}, {"CLNG", "jet_clng", 1, 1},
            {"CINT", "jet_cint", 1, 1},     {"CDBL", "jet_cdbl", 1, 1},   {"CSNG", "jet_cdbl", 1, 1},
            {"CSTR", "jet_cstr", 1, 1},     {"CBOOL", "jet_cbool", 1, 1}, {"VAL", "jet_val", 1, 1},
            {"FORMAT", "jet_format", 1, 2}, {"ROUND", "jet_round", 1, 2}, {"STDEV", "jet_stdev", 1, 1},
            {"STDEVP", "jet_stdevp", 1, 1}, {"VAR", "jet_var", 1, 1},     {"VARP", "jet_varp", 1, 1},
            {"FIRST", "jet_first", 1, 1},   {"LAST", "jet_last", 1, 1},   {"EXP", "jet_exp", 1, 1},
            {"LOG", "jet_log", 1, 1},       {"SIN", "jet_sin", 1, 1},     {"COS", "jet_cos", 1, 1},
            {"TAN", "jet_tan", 1, 1},       {"ATN", "jet_atn", 1, 1},     {"NOW", "jet_now", 0, 0},
            {"YEAR", "jet_year", 1, 1},     {"MONTH", "jet_month", 1, 1}, {"DAY", "jet_day", 1, 1},
        };
        for (const Map& m : maps)
            if (u == m.jet) {
                need(m.lo, m.hi);
                return std::string(m.sqlite) + "(" + Join(a) + ")";
            }
        // Unknown names are refused here, so a spelling error shows up as a syntax error before
        // SQLite sees the text.
        Fail("undefined function '" + name + "' in expression");
    }

    // Qualified name: a, a.b, a.*, with brackets anywhere.
    std::string QualifiedRest(std::string first) {
        // The first part has already been consumed by the caller; this adds the rest. Parts are
        // quoted one by one, since quoting T.a as a whole would make it a single name with a point
        // in it.
        std::string out = QuoteName(first);
        while (IsOp(".")) {
            ++p_;
            // A star closes the name, so nothing may follow it: T.* is returned at once.
            if (AcceptOp("*")) return out + ".*";
            out += "." + QuoteName(Name());
        }
        return out;
    }

    // Tightest level: literals, parameters, names, calls, EXISTS, subqueries and parentheses.
    // TRUE, FALSE, NULL and EXISTS are reserved words and must be picked out before the
    // reserved-word test below, which would refuse them.
    std::string Primary() {
        const Token t = Peek();
        switch (t.kind) {
            case Tok::Number:
                ++p_;
                return t.text;
            case Tok::String:
                ++p_;
                return QuoteText(t.text);
            case Tok::DateLit:
                ++p_;
                // Dates are stored and compared as day numbers, so the literal goes into the SQL
                // as a bare number without quotes.
                return DoubleToText(t.date);
            // numbered, so that a marker the translation repeats (BETWEEN with
            // bounds in either order) still takes its own value
            case Tok::Param:
                ++p_;
                return "?" + std::to_string(++params_);
            case Tok::Name:
                ++p_;
                return QualifiedRest(t.text);
            case Tok::Ident: {
                const std::string u = text::ToUpperAscii(t.text);
                if (u == "TRUE") {
                    ++p_;
                    return "-1";
                }
                if (u == "FALSE") {
                    ++p_;
                    return "0";
                }
                if (u == "NULL") {
                    ++p_;
                    return "NULL";
                }
                if (u == "EXISTS") {
                    ++p_;
                    ExpectOp("(");
                    std::string q = Select(nullptr);
                    ExpectOp(")");
                    return Truth("(EXISTS (" + q + "))");
                }
                // Tested before the reserved words, because LEFT and RIGHT are both join keywords
                // and functions. Left(a, 2) is a call thanks to the parenthesis; a bare LEFT falls
                // through to the error.
                if (IsOp("(", 1)) {
                    ++p_;
                    return Function(t.text, Args());
                }
                if (IsReserved(t.text)) Fail("unexpected" + Near());
                ++p_;
                return QualifiedRest(t.text);
            }
            case Tok::Op:
                if (t.text == "(") {
                    ++p_;
                    // Imp and not Expr, so that the truth mark survives the parentheses. In WHERE
                    // (a = 1) AND b = 2 the first test stays (("a" = 1)); through Expr it would
                    // become a negated number and could no longer be served by an index. The mark
                    // is moved to the front of the new text for the same reason.
                    std::string inner = IsKw("SELECT") ? Select(nullptr) : Imp();
                    ExpectOp(")");
                    // a column in parentheses stays a column, with its collation
                    if (IsColumn(inner)) return inner;
                    return IsTruth(inner) ? Truth("(" + inner.substr(1) + ")") : "(" + inner + ")";
                }
                if (t.text == "*") {
                    ++p_;
                    // Reached for the star of SELECT *. A multiplication sign is consumed in Mul
                    // before an operand is read, so it does not arrive here.
                    return "*";
                }
                Fail("unexpected" + Near());
            case Tok::End:
                Fail("unexpected end of statement");
        }
        Fail("unexpected" + Near());
    }

    // ---- tables and joins ----
    // Jet writes a derived table also as [SELECT ...]. AS alias.
    std::string TablePrimary() {
        // Counted as nesting, because parenthesised joins and derived tables lead back into this
        // method.
        Nest n(nest_);
        std::string out;
        if (AcceptOp("(")) {
            if (IsKw("SELECT")) {
                out = "(" + Select(nullptr) + ")";
            } else {
                out = "(" + JoinedTables() + ")";
                ExpectOp(")");
                return out;  // a parenthesised join carries no alias
            }
            ExpectOp(")");
        } else if (Peek().kind == Tok::Name && text::ToUpperAscii(Peek().text).rfind("SELECT", 0) == 0 &&
                   Peek().text.size() > 6 && std::isspace(static_cast<unsigned char>(Peek().text[6]))) {
            // The brackets made the whole query one Name token, so its text is tokenized and
            // parsed on its own and must be a complete statement. White space has to follow the
            // SELECT, which keeps a table called [Selection] an ordinary name.
            std::string inner = Peek().text;
            ++p_;
            AcceptOp(".");
            out = "(" + Translate(inner).sql + ")";
        } else {
            std::string name = Name();
            out = QuoteName(name);
            // One qualifier may stand before the table name. The token after the point is checked
            // so that the point is consumed only when a name really follows.
            if (IsOp(".") && (Peek(1).kind == Tok::Name || Peek(1).kind == Tok::Ident)) {
                ++p_;
                out += "." + QuoteName(Name());
            }
        }
        if (AcceptKw("AS")) {
            out += " AS " + QuoteName(Name());
        } else if (IsNameToken()) {
            // An alias without AS is taken only if it is not a reserved word; otherwise the LEFT
            // of T LEFT JOIN U would become the alias of T.
            out += " AS " + QuoteName(Name());
        }
        return out;
    }

    // Reads joins from left to right, the text so far being the left side of the next one. A bare
    // JOIN counts as INNER, and ON is required for each. Right sides are single tables or
    // parenthesised joins, so Jet's nesting with parentheses is kept as written.
    std::string JoinedTables() {
        std::string l = TablePrimary();
        for (;;) {
            std::string kind;
            if (AcceptKw("INNER"))
                kind = "INNER JOIN";
            else if (AcceptKw("LEFT")) {
                AcceptKw("OUTER");
                kind = "LEFT JOIN";
            } else if (AcceptKw("RIGHT")) {
                AcceptKw("OUTER");
                kind = "RIGHT JOIN";
            } else if (IsKw("JOIN"))
                kind = "INNER JOIN";
            else
                return l;
            ExpectKw("JOIN");
            std::string r = TablePrimary();
            ExpectKw("ON");
            l = l + " " + kind + " " + r + " ON " + Condition();
        }
    }

    std::string FromList() {
        std::string s = JoinedTables();
        while (AcceptOp(",")) s += ", " + JoinedTables();
        return s;
    }

    std::string OrderList() {
        std::string s;
        do {
            if (!s.empty()) s += ", ";
            s += Expr();
            if (AcceptKw("DESC"))
                s += " DESC";
            else
                AcceptKw("ASC");
        } while (AcceptOp(","));
        return s;
    }

    // SELECT; the INTO target, if any, goes to *into (refused where none is allowed).
    std::string Select(std::string* into) {
        // Returns the query without parentheses; callers add them where they need them. Clauses
        // are read in SQL order and written as they come, except TOP, which is held back to become
        // the LIMIT.
        ExpectKw("SELECT");
        // Depth 1 is the outermost SELECT. Only that one may set baseTable_ and rowidSql_; without
        // the test, a subquery in a WHERE would leave its own table there.
        const bool top = ++depth_ == 1;
        // Lowers the depth on every way out, an exception included. It must be declared after the
        // increment, as it undoes exactly that one.
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth_};
        // Stays true while a result row still stands for one row of one table. DISTINCT, GROUP BY,
        // UNION and aggregates turn it off, and then no rowid query is offered.
        bool simple = true;
        std::string out = "SELECT ";
        size_t itemsStart = p_;
        if (AcceptKw("DISTINCT")) {
            out += "DISTINCT ";
            simple = false;
        } else if (!AcceptKw("DISTINCTROW"))
            AcceptKw("ALL");  // DISTINCTROW over whole rows changes nothing here
        std::string limit;
        if (AcceptKw("TOP")) {
            if (Peek().kind != Tok::Number) Fail("expected a number after TOP");
            // Kept as text and written after ORDER BY, where SQLite expects its LIMIT. TOP 5
            // therefore ends the query as LIMIT 5.
            limit = Peek().text;
            ++p_;
            if (IsKw("PERCENT")) Fail("TOP n PERCENT is not supported");
        }
        std::string items;
        do {
            if (!items.empty()) items += ", ";
            std::string e = Expr();
            if (AcceptKw("AS")) e += " AS " + QuoteName(Name());
            items += e;
        } while (AcceptOp(","));
        out += items;
        if (AcceptKw("INTO")) {
            if (!into) Fail("INTO is not allowed here");
            *into = Name();
        }
        // aggregates make the rows read-only
        static const char* const aggregates[] = {"COUNT", "SUM",   "AVG",    "MIN", "MAX", "FIRST",
                                                 "LAST",  "STDEV", "STDEVP", "VAR", "VARP"};
        // Looks at the tokens already read instead of the translated text, where the names have
        // changed. It finds an aggregate at any depth of an item, as in 1 + Sum(a), and also
        // inside a subquery, which makes the rows read-only too.
        for (size_t k = itemsStart; k + 1 < p_; ++k)
            if (t_[k].kind == Tok::Ident && t_[k + 1].kind == Tok::Op && t_[k + 1].text == "(")
                for (const char* a : aggregates)
                    if (IEquals(t_[k].text, a)) simple = false;
        std::string base, alias;
        if (AcceptKw("FROM")) {
            size_t fromStart = p_;
            out += " FROM " + FromList();
            // The number of tokens in the FROM clause tells whether it is a single table: one for
            // T, two for T x, three for T AS x. Joins, lists and parentheses have more tokens or
            // start with something other than a name, and leave base empty.
            size_t n = p_ - fromStart;
            const Token& first = t_[fromStart];
            bool named = first.kind == Tok::Name || (first.kind == Tok::Ident && !IsReserved(first.text));
            // A bracketed derived table is one Name token as well, but has no rowid of its own to
            // offer.
            if (named && first.kind == Tok::Name && text::ToUpperAscii(first.text).rfind("SELECT", 0) == 0) named = false;
            if (named && (n == 1 || (n == 2 && IsNameTok(t_[fromStart + 1])) ||
                          (n == 3 && t_[fromStart + 1].kind == Tok::Ident && IEquals(t_[fromStart + 1].text, "AS")))) {
                base = first.text;
                // The last token is the alias in both longer forms. Once a table has an alias, its
                // columns can only be reached through it, so the rowid query must use that name.
                alias = n == 1 ? first.text : t_[fromStart + n - 1].text;
            }
        }
        if (AcceptKw("WHERE")) out += " WHERE " + Condition();
        if (AcceptKw("GROUP")) {
            simple = false;
            ExpectKw("BY");
            std::string g = Expr();
            while (AcceptOp(",")) g += ", " + Expr();
            out += " GROUP BY " + g;
        }
        if (AcceptKw("HAVING")) out += " HAVING " + Condition();
        while (AcceptKw("UNION")) {
            simple = false;
            out += AcceptKw("ALL") ? " UNION ALL " : " UNION ";
            // Parentheses around a part of the UNION are consumed but not written, as SQLite does
            // not accept them there. The call to Select reads everything that follows, further
            // UNIONs and a final ORDER BY included, so this loop mostly runs once.
            bool paren = AcceptOp("(");
            out += Select(nullptr);
            if (paren) ExpectOp(")");
        }
        if (AcceptKw("ORDER")) {
            ExpectKw("BY");
            out += " ORDER BY " + OrderList();
        }
        if (!limit.empty()) out += " LIMIT " + limit;
        if (top && simple && !base.empty()) {
            baseTable_ = base;
            // The 7 is the length of "SELECT ", so the rowid slips in as the first column: SELECT
            // "a" FROM "T" becomes SELECT "T".rowid AS "__rowid", "a" FROM "T". The text must
            // therefore still start with exactly those seven characters.
            rowidSql_ = "SELECT " + QuoteName(alias) + ".rowid AS \"__rowid\", " + out.substr(7);
        }
        return out;
    }

    static bool IsNameTok(const Token& t) { return t.kind == Tok::Name || (t.kind == Tok::Ident && !IsReserved(t.text)); }
    // Both stay empty unless the outermost SELECT reads one plain table, so an empty value means
    // that rows cannot be traced back to a table.
    std::string baseTable_, rowidSql_;

    // ---- row-changing statements ----
    std::string Insert() {
        ExpectKw("INSERT");
        std::string out = "INSERT ";
        // OR IGNORE and OR REPLACE are SQLite's forms, passed through for callers who write them.
        if (AcceptKw("OR")) {
            if (AcceptKw("IGNORE"))
                out += "OR IGNORE ";
            else if (AcceptKw("REPLACE"))
                out += "OR REPLACE ";
            else
                Fail("expected IGNORE or REPLACE" + Near());
        }
        ExpectKw("INTO");
        out += "INTO " + QuoteName(Name());
        // A parenthesis here opens either the column list or a SELECT; the token behind it
        // decides. INSERT INTO T (a) SELECT ... has a list, INSERT INTO T (SELECT ...) has none.
        if (IsOp("(") && !IsKw("SELECT", 1)) {
            ++p_;
            std::string cols = QuoteName(ColumnName());
            while (AcceptOp(",")) cols += ", " + QuoteName(ColumnName());
            ExpectOp(")");
            out += " (" + cols + ")";
        }
        if (AcceptKw("VALUES")) {
            ExpectOp("(");
            std::string v = Expr();
            while (AcceptOp(",")) v += ", " + Expr();
            ExpectOp(")");
            out += " VALUES (" + v + ")";
        } else {
            bool paren = AcceptOp("(");
            out += " " + Select(nullptr);
            if (paren) ExpectOp(")");
        }
        return out;
    }

    // A column in an insert list or SET: a qualifier is dropped.
    std::string ColumnName() {
        // T.a gives a, since SQLite takes bare names in these lists. Each further point replaces
        // the name read so far.
        std::string n = Name();
        while (AcceptOp(".")) n = Name();
        return n;
    }

    // The first table of a join text, with its alias: the target of a Jet
    // UPDATE or DELETE whose columns are not qualified.
    struct TableRef {
        std::string table, alias;
    };
    std::vector<TableRef> refs_;

    // Jet allows a join between UPDATE and SET. Without one the statement keeps its shape; with
    // one it is rebuilt around rowids, because SQLite's UPDATE names a single target table.
    std::string Update() {
        ExpectKw("UPDATE");
        size_t fromStart = p_;
        std::string from = JoinedTables();
        bool joined = false;
        // Searches the tokens and not the text, so a table or field named [Join] does not count.
        for (size_t k = fromStart; k < p_; ++k)
            if (t_[k].kind == Tok::Ident && IEquals(t_[k].text, "JOIN")) joined = true;
        ExpectKw("SET");
        struct Assign {
            std::string qualifier, column, value;
        };
        std::vector<Assign> sets;
        do {
            Assign a;
            std::string n1 = Name();
            if (AcceptOp(".")) {
                a.qualifier = n1;
                a.column = Name();
            } else {
                a.column = n1;
            }
            ExpectOp("=");
            a.value = Expr();
            sets.push_back(std::move(a));
        } while (AcceptOp(","));
        std::string where;
        if (AcceptKw("WHERE")) where = Condition();
        std::string setText;
        // The qualifier is left out here too: SET T.a = 1 becomes SET "a" = 1.
        for (const Assign& a : sets) setText += (setText.empty() ? "" : ", ") + QuoteName(a.column) + " = " + a.value;
        if (!joined) {
            return "UPDATE " + from + " SET " + setText + (where.empty() ? "" : " WHERE " + where);
        }
        // The target is the table the SET columns name (else the first one).
        // Each target row takes its values from its row of the Jet join; in
        // the subqueries unqualified names resolve in the join, as in Jet.
        std::string target = sets.front().qualifier;
        TableRef ref = FindRef(fromStart, target);
        std::string cols, values;
        for (const Assign& a : sets) {
            cols += (cols.empty() ? "" : ", ") + QuoteName(a.column);
            values += (values.empty() ? "" : ", ") + a.value;
        }
        // For UPDATE A INNER JOIN B ON ... SET A.x = B.y, the result is UPDATE "A" AS "__target"
        // SET ("x") = (SELECT "B"."y" FROM the join WHERE "A".rowid = "__target".rowid LIMIT 1).
        // The separate alias is needed because the join inside names the same table, and the two
        // must be told apart.
        const std::string match = QuoteName(ref.alias) + ".rowid = \"__target\".rowid";
        const std::string cond = where.empty() ? "" : " AND (" + where + ")";
        // LIMIT 1 picks a single row where the join matches a target row more than once. The outer
        // IN keeps rows without a match out of the update; their subquery would give NULL and wipe
        // the columns. The join and the condition appear twice in the text, which works with
        // parameters because they are numbered.
        return "UPDATE " + QuoteName(ref.table) + " AS \"__target\" SET (" + cols + ") = (SELECT " + values + " FROM " + from +
               " WHERE " + match + cond + " LIMIT 1) WHERE \"__target\".rowid IN (SELECT " + QuoteName(ref.alias) +
               ".rowid FROM " + from + (where.empty() ? "" : " WHERE " + where) + ")";
    }

    // Table and alias named `qualifier` (or the first table) in the tokens of a join.
    TableRef FindRef(size_t from, const std::string& qualifier) {
        // Kept as the answer for an empty qualifier, where Jet's target is the first table. If a
        // qualifier is given, the scan goes on until a table or alias matches it without regard to
        // case, and fails if none does.
        std::optional<TableRef> first;
        for (size_t k = from; k < p_; ++k) {
            const Token& t = t_[k];
            if (!(t.kind == Tok::Name || (t.kind == Tok::Ident && !IsReserved(t.text)))) continue;
            // a table name follows the start, "(", "JOIN" or ","
            bool tablePos = k == from || (t_[k - 1].kind == Tok::Op && (t_[k - 1].text == "(" || t_[k - 1].text == ",")) ||
                            (t_[k - 1].kind == Tok::Ident && IEquals(t_[k - 1].text, "JOIN"));
            if (!tablePos) continue;
            // A name before a point is a qualifier and not a table: in ON (A.id = B.id) the A
            // follows a parenthesis but belongs to a column.
            if (k + 1 < t_.size() && t_[k + 1].kind == Tok::Op && t_[k + 1].text == ".") continue;
            // Without an alias the table name doubles as one, so callers can qualify with alias in
            // either case.
            TableRef r{t.text, t.text};
            size_t a = k + 1;
            if (a < t_.size() && t_[a].kind == Tok::Ident && IEquals(t_[a].text, "AS")) ++a;
            // The reserved-word test keeps INNER, ON or SET behind the table from being read as
            // its alias.
            if (a < p_ && (t_[a].kind == Tok::Name || (t_[a].kind == Tok::Ident && !IsReserved(t_[a].text))))
                r.alias = t_[a].text;
            if (!first) first = r;
            if (!qualifier.empty() && (IEquals(r.alias, qualifier) || IEquals(r.table, qualifier))) return r;
        }
        if (!first) Fail("no table to change");
        if (!qualifier.empty()) Fail("unknown table '" + qualifier + "'");
        return *first;
    }

    std::string Delete() {
        ExpectKw("DELETE");
        AcceptKw("DISTINCTROW");
        // Jet names what to delete before FROM: *, T.*, or columns of the target
        std::string target;
        bool listed = false;
        // Each turn consumes at least one token or fails, so the loop ends. Only T.* names a
        // target: in DELETE A.* FROM A INNER JOIN B the target is A, while listed columns are read
        // and dropped.
        while (!IsKw("FROM") && !AtEnd()) {
            listed = true;
            if (AcceptOp("*") || AcceptOp(",")) continue;
            std::string n = Name();
            if (AcceptOp(".")) {
                if (AcceptOp("*"))
                    target = n;
                else
                    Name();
            }
        }
        (void)listed;
        ExpectKw("FROM");
        size_t fromStart = p_;
        std::string from = FromList();
        bool joined = false;
        // A comma between tables makes a join just as the keyword does. Either way SQLite's DELETE
        // cannot take the list directly.
        for (size_t k = fromStart; k < p_; ++k)
            if ((t_[k].kind == Tok::Ident && IEquals(t_[k].text, "JOIN")) || (t_[k].kind == Tok::Op && t_[k].text == ","))
                joined = true;
        std::string where;
        if (AcceptKw("WHERE")) where = Condition();
        if (!joined) return "DELETE FROM " + from + (where.empty() ? "" : " WHERE " + where);
        TableRef ref = FindRef(fromStart, target);
        // The join runs in the subquery and yields the rowids to delete: DELETE FROM "A" WHERE
        // rowid IN (SELECT "A".rowid FROM ...). The table is named outside, its alias inside,
        // where the alias is the only valid name.
        return "DELETE FROM " + QuoteName(ref.table) + " WHERE rowid IN (SELECT " + QuoteName(ref.alias) + ".rowid FROM " + from +
               (where.empty() ? "" : " WHERE " + where) + ")";
    }

    // ---- definition statements ----
    void TypeSpec(ColumnDef& c) {
        // Reads a type name with its optional size and sets type, counter and size. An unknown
        // name is an error here, whereas TypeFromSqlite falls back to a type.
        std::string tn = text::ToUpperAscii(Name());
        if (tn == "DOUBLE" && IsKw("PRECISION")) ++p_;
        bool counter = false;
        if (!TypeFromName(tn, c.type, counter)) Fail("unknown field type '" + tn + "'");
        c.counter = counter;
        if (AcceptOp("(")) {
            if (Peek().kind != Tok::Number) Fail("expected a size");
            int sz = 0;
            std::from_chars(Peek().text.data(), Peek().text.data() + Peek().text.size(), sz);
            ++p_;
            while (AcceptOp(",")) ++p_;  // precision, scale or counter seed and step
            ExpectOp(")");
            // Only text and binary fields keep the number in parentheses. For the others, as in
            // COUNTER(1, 1) or DECIMAL(10, 2), it is read and dropped.
            if (c.type == dbText || c.type == dbBinary) c.size = sz;
        }
        // The default has to come before the range test, which refuses 0. TEXT and TEXT(0) both
        // end up as 255, TEXT(50) as 50, and TEXT(300) is an error.
        if (c.type == dbText && c.size == 0) c.size = 255;
        if (c.type == dbText && (c.size < 1 || c.size > 255)) Fail("text size out of range");
    }

    std::vector<IndexField> FieldList() {
        std::vector<IndexField> f;
        ExpectOp("(");
        do {
            IndexField x;
            x.name = Name();
            if (AcceptKw("DESC"))
                x.descending = true;
            else
                AcceptKw("ASC");
            f.push_back(x);
        } while (AcceptOp(","));
        ExpectOp(")");
        return f;
    }

    // CONSTRAINT name PRIMARY KEY (...) | UNIQUE (...) | FOREIGN KEY (...) REFERENCES t (...)
    void TableConstraint(Statement& st, std::string name) {
        if (AcceptKw("PRIMARY")) {
            ExpectKw("KEY");
            // The flags are given by position, so their order has to follow the fields of
            // IndexDef. A primary key sets the same ones as WITH PRIMARY does in CREATE INDEX.
            IndexDef ix{name, FieldList(), true, true, true, false};
            st.indexes.push_back(ix);
        } else if (AcceptKw("UNIQUE")) {
            IndexDef ix{name, FieldList(), false, true, false, false};
            st.indexes.push_back(ix);
        } else if (AcceptKw("FOREIGN")) {
            ExpectKw("KEY");
            ForeignKeyDef fk;
            fk.name = name;
            // Foreign keys share the field-list reader with indexes, but keep the names only; a
            // sort direction is dropped.
            for (auto& f : FieldList()) fk.fields.push_back(f.name);
            ExpectKw("REFERENCES");
            fk.refTable = Name();
            // The referenced fields may be left out; refFields then stays empty, and the reader of
            // the definition has to allow for that.
            if (IsOp("("))
                for (auto& f : FieldList()) fk.refFields.push_back(f.name);
            // Takes ON UPDATE CASCADE and ON DELETE CASCADE in either order. CASCADE is the only
            // action accepted.
            while (AcceptKw("ON")) {
                bool upd = AcceptKw("UPDATE");
                if (!upd) ExpectKw("DELETE");
                ExpectKw("CASCADE");
                (upd ? fk.cascadeUpdate : fk.cascadeDelete) = true;
            }
            st.foreignKeys.push_back(fk);
        } else {
            Fail("expected PRIMARY KEY, UNIQUE or FOREIGN KEY" + Near());
        }
    }

    // Reads one column up to the first token that is not one of its options, normally the comma or
    // the closing parenthesis. Options may come in any order. PRIMARY KEY and UNIQUE set flags on
    // the column here, while the table-level forms go to st.indexes.
    ColumnDef Column() {
        ColumnDef c;
        c.name = Name();
        TypeSpec(c);
        for (;;) {
            if (AcceptKw("NOT")) {
                ExpectKw("NULL");
                c.notNull = true;
            } else if (AcceptKw("NULL")) {
            } else if (AcceptKw("DEFAULT")) {
                // Primary is called to check the default and move the cursor; its SQLite text is
                // ignored. What gets stored is the Jet text, rebuilt from the tokens between the
                // two positions, so it is not translated yet.
                size_t s = p_;
                Primary();
                c.defaultValue = TokenText(s, p_);
            } else if (AcceptKw("CONSTRAINT")) {
                c.constraintName = Name();
                if (AcceptKw("PRIMARY")) {
                    ExpectKw("KEY");
                    c.primary = true;
                } else if (AcceptKw("UNIQUE"))
                    c.unique = true;
                else
                    Fail("expected PRIMARY KEY or UNIQUE" + Near());
            } else if (AcceptKw("PRIMARY")) {
                ExpectKw("KEY");
                c.primary = true;
            } else if (AcceptKw("UNIQUE")) {
                c.unique = true;
            } else {
                return c;
            }
        }
    }

    // Joins the tokens from a up to but not including b with single spaces and puts the brackets
    // or quotes back that Tokenize removed: Now() gives Now ( ). Dates come out as their day
    // number.
    std::string TokenText(size_t a, size_t b) const {
        std::string s;
        for (size_t k = a; k < b; ++k) {
            const Token& t = t_[k];
            if (!s.empty()) s += ' ';
            if (t.kind == Tok::String)
                s += "\"" + t.text + "\"";
            else if (t.kind == Tok::Name)
                s += "[" + t.text + "]";
            else if (t.kind == Tok::DateLit)
                s += DoubleToText(t.date);
            else
                s += t.text;
        }
        return s;
    }

    Statement Create() {
        ExpectKw("CREATE");
        Statement st;
        if (AcceptKw("TABLE")) {
            st.kind = Statement::Kind::CreateTable;
            st.table = Name();
            ExpectOp("(");
            do {
                // CONSTRAINT, PRIMARY, UNIQUE or FOREIGN at the start of an entry means a table
                // constraint; anything else is a column. A column with one of these names has to
                // be bracketed.
                if (AcceptKw("CONSTRAINT")) {
                    std::string n = Name();
                    TableConstraint(st, n);
                } else if (IsKw("PRIMARY") || IsKw("UNIQUE") || IsKw("FOREIGN")) {
                    TableConstraint(st, "");
                } else {
                    st.columns.push_back(Column());
                }
            } while (AcceptOp(","));
            ExpectOp(")");
            return st;
        }
        // UNIQUE can only belong to an index here, as the TABLE case has already returned.
        bool unique = AcceptKw("UNIQUE");
        ExpectKw("INDEX");
        st.kind = Statement::Kind::CreateIndex;
        IndexDef ix;
        ix.name = Name();
        ix.unique = unique;
        ExpectKw("ON");
        st.table = Name();
        ix.fields = FieldList();
        if (AcceptKw("WITH")) {
            do {
                if (AcceptKw("PRIMARY")) {
                    // A primary key index implies the other two flags, even if CREATE INDEX was
                    // written without UNIQUE.
                    ix.primary = true;
                    ix.unique = true;
                    ix.required = true;
                } else if (AcceptKw("DISALLOW")) {
                    ExpectKw("NULL");
                    ix.required = true;
                } else if (AcceptKw("IGNORE")) {
                    ExpectKw("NULL");
                    ix.ignoreNulls = true;
                } else
                    Fail("expected PRIMARY, DISALLOW NULL or IGNORE NULL" + Near());
            } while (!AtEnd());
        }
        st.indexes.push_back(ix);
        return st;
    }

    // An index is found by its own name and its table, so both are required for DROP INDEX; for a
    // table, st.table is enough.
    Statement Drop() {
        ExpectKw("DROP");
        Statement st;
        if (AcceptKw("TABLE")) {
            st.kind = Statement::Kind::DropTable;
            st.table = Name();
            return st;
        }
        ExpectKw("INDEX");
        st.kind = Statement::Kind::DropIndex;
        st.name = Name();
        ExpectKw("ON");
        st.table = Name();
        return st;
    }

    // Fills the definition for one change to one table. The word COLUMN is optional in the three
    // column forms, and st.name holds the column or constraint concerned.
    Statement Alter() {
        ExpectKw("ALTER");
        ExpectKw("TABLE");
        Statement st;
        st.table = Name();
        if (AcceptKw("ADD")) {
            if (AcceptKw("CONSTRAINT")) {
                st.kind = Statement::Kind::AddConstraint;
                st.name = Name();
                // The name goes both into st.name and into the index or foreign key that
                // TableConstraint adds, so that either can be used to find it.
                TableConstraint(st, st.name);
                return st;
            }
            AcceptKw("COLUMN");
            st.kind = Statement::Kind::AddColumn;
            st.columns.push_back(Column());
            st.name = st.columns.back().name;
            return st;
        }
        if (AcceptKw("DROP")) {
            if (AcceptKw("CONSTRAINT")) {
                st.kind = Statement::Kind::DropConstraint;
                st.name = Name();
                return st;
            }
            AcceptKw("COLUMN");
            st.kind = Statement::Kind::DropColumn;
            st.name = Name();
            return st;
        }
        ExpectKw("ALTER");
        AcceptKw("COLUMN");
        st.kind = Statement::Kind::AlterColumn;
        // ALTER COLUMN carries a full column definition with its type, read just as for ADD, and
        // not only the part that changes.
        st.columns.push_back(Column());
        st.name = st.columns.back().name;
        return st;
    }

    // Picks the statement by its first word and requires that it uses up the text. Queries and row
    // changes fill st.sql; the definition statements replace st with a description and leave the
    // SQL to whoever carries it out.
    Statement Statement_() {
        Statement st;
        if (IsKw("SELECT") || (IsOp("(") && IsKw("SELECT", 1))) {
            std::string into;
            bool paren = AcceptOp("(");
            // Only this call passes a place for the INTO target. A SELECT without INTO leaves
            // st.kind at its default.
            st.sql = Select(&into);
            if (paren) ExpectOp(")");
            st.baseTable = baseTable_;
            st.rowidSql = rowidSql_;
            if (!into.empty()) {
                st.kind = Statement::Kind::SelectInto;
                st.table = into;
            }
        } else if (IsKw("INSERT")) {
            st.kind = Statement::Kind::Action;
            st.sql = Insert();
        } else if (IsKw("UPDATE")) {
            st.kind = Statement::Kind::Action;
            st.sql = Update();
        } else if (IsKw("DELETE")) {
            st.kind = Statement::Kind::Action;
            st.sql = Delete();
        } else if (IsKw("CREATE")) {
            st = Create();
        } else if (IsKw("DROP")) {
            st = Drop();
        } else if (IsKw("ALTER")) {
            st = Alter();
        } else {
            Fail("expected SELECT, INSERT, UPDATE, DELETE, CREATE, DROP or ALTER" + Near());
        }
        // Without this, words left over after a complete statement would be silently ignored.
        ExpectEnd();
        return st;
    }

private:
    std::vector<Token> t_;
    size_t p_ = 0;
    int depth_ = 0;
    int params_ = 0;
};

}  // namespace

// Makes a fresh Parser for each call, so no state passes between statements. TablePrimary also
// calls it for derived tables in brackets.
Statement Translate(std::string_view jet) {
    Parser p(Tokenize(jet));
    return p.Statement_();
}

// For an expression that stands alone, with nothing behind it. The result is a value: a = 1 gives
// (-("a" = 1)), so as a filter it still works, being nonzero when true.
std::string TranslateExpression(std::string_view jet) {
    Parser p(Tokenize(jet));
    std::string e = p.Expr();
    p.ExpectEnd();
    return e;
}

// Doubles quotes inside the name, so a"b becomes "a""b" and cannot end the name early. IsColumn
// reads this form back.
std::string QuoteName(std::string_view name) {
    std::string s = "\"";
    for (char c : name) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

// The same for text values with single quotes: O'Brien becomes 'O''Brien'. In SQLite double quotes
// are for names, so the two functions must not be swapped.
std::string QuoteText(std::string_view text) {
    std::string s = "'";
    for (char c : text) {
        if (c == '\'') s += '\'';
        s += c;
    }
    return s + "'";
}

// Collects up to six numbers in the order written, checks the separators on the way, and sorts out
// year, month and day at the end. days is written only on success. A date needs three numbers; the
// time parts stay 0 if they are missing.
bool ParseJetDate(std::string_view text, double& days) {
    int v[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    bool iso = false;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    while (i < text.size() && count < 6) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // At most four digits a number, which also means that from_chars cannot overflow the int.
        if (j - i > 4) return false;
        std::from_chars(text.data() + i, text.data() + j, v[count]);
        ++count;
        i = j;
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        char sep = text[i];
        if (count <= 3 && (sep == '/' || sep == '-')) {
            // A dash after the first number means year first: 2024-01-31. With a slash the order
            // is month, day, year whatever the locale: 1/31/2024.
            if (count == 1 && sep == '-') iso = true;
            ++i;
        } else if (count >= 3 && sep == ':') {
            // Colons are allowed only once the date is complete, so a time alone is refused.
            // Between date and time there is just a blank, already skipped, which is why a digit
            // is accepted as the next character after the third number.
            ++i;
        } else if (count == 3 && std::isdigit(static_cast<unsigned char>(sep))) {
        } else {
            return false;
        }
    }
    // Text left over after six numbers makes the whole date invalid.
    if (i < text.size() || count < 3) return false;
    int y = iso ? v[0] : v[2], m = iso ? v[1] : v[0], d = iso ? v[2] : v[1];
    // Two-digit years turn over at 30: 29 is 2029 and 30 is 1930.
    if (y < 100) y += y < 30 ? 2000 : 1900;
    if (m < 1 || m > 12 || d < 1 || d > 31 || v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
    // The whole part counts days, shifted from the Unix epoch to Jet's day zero; the fraction is
    // the time. 18:00:00 gives 64800 / 86400.0 = 0.75, and the divisor has to be a double, or the
    // division would give 0.
    days = static_cast<double>(civil::DaysFromCivil(y, m, d) + civil::kUnixEpochDateValue) +
           (v[3] * 3600 + v[4] * 60 + v[5]) / 86400.0;
    return true;
}

// Looks up an exact name in any case, without a size behind it. counter is reset on every call,
// but type is left untouched when the name is unknown, so callers must test the result.
bool TypeFromName(std::string_view name, int& type, bool& counter) {
    const std::string u = text::ToUpperAscii(name);
    counter = false;
    struct Entry {
        const char* name;
        int type;
    };
    static const Entry entries[] = {
        {"BIT", dbBoolean},
        {"YESNO", dbBoolean},
        {"LOGICAL", dbBoolean},
        {"LOGICAL1", dbBoolean},
        {"BOOLEAN", dbBoolean},
        {"BYTE", dbByte},
        {"TINYINT", dbByte},
        {"INTEGER1", dbByte},
        {"SHORT", dbInteger},
        {"SMALLINT", dbInteger},
        {"INTEGER2", dbInteger},
        {"LONG", dbLong},
        {"INT", dbLong},
        {"INTEGER", dbLong},
        {"INTEGER4", dbLong},
        {"CURRENCY", dbCurrency},
        {"MONEY", dbCurrency},
        {"SINGLE", dbSingle},
        {"REAL", dbSingle},
        {"FLOAT4", dbSingle},
        {"IEEESINGLE", dbSingle},
        {"DOUBLE", dbDouble},
        {"FLOAT", dbDouble},
        {"FLOAT8", dbDouble},
        {"NUMBER", dbDouble},
        {"IEEEDOUBLE", dbDouble},
        {"DATETIME", dbDate},
        {"DATE", dbDate},
        {"TIME", dbDate},
        {"TIMESTAMP", dbDate},
        {"BINARY", dbBinary},
        {"VARBINARY", dbBinary},
        {"TEXT", dbText},
        {"VARCHAR", dbText},
        {"CHAR", dbText},
        {"CHARACTER", dbText},
        {"STRING", dbText},
        {"ALPHANUMERIC", dbText},
        {"NCHAR", dbText},
        {"NVARCHAR", dbText},
        {"LONGBINARY", dbLongBinary},
        {"OLEOBJECT", dbLongBinary},
        {"GENERAL", dbLongBinary},
        {"IMAGE", dbLongBinary},
        {"LONGBLOB", dbLongBinary},
        {"MEMO", dbMemo},
        {"LONGTEXT", dbMemo},
        {"LONGCHAR", dbMemo},
        {"NOTE", dbMemo},
        {"NTEXT", dbMemo},
        {"GUID", dbGUID},
        {"UNIQUEIDENTIFIER", dbGUID},
        {"BIGINT", dbBigInt},
        {"NUMERIC", dbNumeric},
        {"DECIMAL", dbDecimal},
        {"DEC", dbDecimal},
        {"DOUBLEFLOAT", dbFloat},
    };
    // Counters are Long fields with the extra flag. They are handled apart from the table, whose
    // entries have no place for it.
    if (u == "COUNTER" || u == "AUTOINCREMENT" || u == "IDENTITY") {
        type = dbLong;
        counter = true;
        return true;
    }
    for (const Entry& e : entries)
        if (u == e.name) {
            type = e.type;
            return true;
        }
    return false;
}

// The type to declare in SQLite. Each name returned for a known type is one that TypeFromName maps
// back to the same type, so the Jet type survives in the schema; a name changed here must keep
// that. Text and binary also carry their size, 255 if none is given.
std::string SqliteTypeName(int type, int size) {
    switch (type) {
        case dbBoolean:
            return "BIT";
        case dbByte:
            return "BYTE";
        case dbInteger:
            return "SMALLINT";
        case dbLong:
            return "INTEGER";
        case dbCurrency:
            return "CURRENCY";
        case dbSingle:
            return "REAL";
        case dbDouble:
            return "DOUBLE";
        case dbDate:
            return "DATETIME";
        case dbBinary:
            return "VARBINARY(" + std::to_string(size > 0 ? size : 255) + ")";
        case dbText:
            return "VARCHAR(" + std::to_string(size > 0 ? size : 255) + ")";
        case dbLongBinary:
            return "LONGBLOB";
        case dbMemo:
            return "LONGTEXT";
        case dbGUID:
            return "GUID";
        case dbBigInt:
            return "BIGINT";
        case dbNumeric:
            return "NUMERIC";
        case dbDecimal:
            return "DECIMAL";
        case dbFloat:
            return "DOUBLEFLOAT";
        default:
            return "DOUBLE";
    }
}

namespace {

// Declared ahead because TypeFromSqlite calls it before its definition further down.
void ReadSqliteType(std::string_view declared, int& type, int& size);

}  // namespace

void TypeFromSqlite(std::string_view declared, int& type, int& size) {
    // Every recordset opened reads the declared types of its columns: the
    // few texts a project declares are read once a thread.
    thread_local std::unordered_map<std::string, std::pair<int, int>> known;
    // The lookup needs a std::string; reusing one buffer saves building a new string for each
    // column. Since it and the map belong to the thread, no lock is needed.
    thread_local std::string key;
    key.assign(declared);
    if (auto it = known.find(key); it != known.end()) {
        type = it->second.first;
        size = it->second.second;
        return;
    }
    ReadSqliteType(declared, type, size);
    // Keeps the map from growing without limit if a thread meets many different declarations.
    // Emptying it loses nothing but time, as entries are simply read again.
    if (known.size() >= 512) known.clear();
    known.emplace(key, std::pair{type, size});
}

namespace {

// Turns a declared type into a Jet type and a size, and finds an answer for any text, even an
// empty one. VARCHAR(50) gives text of 50.
void ReadSqliteType(std::string_view declared, int& type, int& size) {
    std::string u = text::ToUpperAscii(declared);
    size = 0;
    size_t paren = u.find('(');
    if (paren != std::string::npos) {
        // Reads the digits right after the parenthesis and stops at the first other character, so
        // DECIMAL(10,2) gives 10. If no digit stands there, size keeps its 0.
        std::from_chars(u.data() + paren + 1, u.data() + u.size(), size);
        u.resize(paren);
    }
    while (!u.empty() && u.back() == ' ') u.pop_back();
    bool counter = false;
    // Exact names go first; otherwise BIGINT would match the INT test below and lose its own type.
    // The looser tests follow the order of SQLite's affinity rules, so LONG VARCHAR contains CHAR
    // and becomes a memo.
    if (TypeFromName(u, type, counter)) {
        if (type == dbText && size == 0) size = 255;
    } else if (u.find("INT") != std::string::npos) {
        type = dbLong;
    } else if (u.find("CHAR") != std::string::npos || u.find("CLOB") != std::string::npos ||
               u.find("TEXT") != std::string::npos) {
        type = dbMemo;
    } else if (u.find("BLOB") != std::string::npos) {
        type = dbLongBinary;
    } else {
        type = dbDouble;  // REAL, NUM and the untyped columns of computed values
    }
    // Types of fixed width report their bytes, whatever size was declared, and the two long types
    // report 0. Text, binary, numeric and decimal fall to the default and keep the size read
    // above.
    switch (type) {
        case dbBoolean:
        case dbByte:
            size = 1;
            break;
        case dbInteger:
            size = 2;
            break;
        case dbLong:
        case dbSingle:
            size = 4;
            break;
        case dbCurrency:
        case dbDouble:
        case dbDate:
        case dbBigInt:
        case dbFloat:
            size = 8;
            break;
        case dbGUID:
            size = 16;
            break;
        case dbLongBinary:
        case dbMemo:
            size = 0;
            break;
        default:
            break;
    }
}

}  // namespace

}  // namespace dao::jetsql
