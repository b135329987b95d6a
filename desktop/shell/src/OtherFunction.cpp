/*
 * Collects independent helpers for texts, file sizes, typed formulas and toolbar layout.
 * EvaluateFormula puts the current value into the formula text and hands it to FormulaParser,
 * which computes the result while it reads, without building a tree. The parser reports errors by
 * exceptions, which EvaluateFormula turns into a false result. The other functions keep no state
 * and work on their arguments alone.
 */
#include "shell/OtherFunction.h"

#include "core/Format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace qvx {

// Shortens the text one character at a time until it fits together with the dots. If not even the
// dots fit, the result is still "...".
std::string EllipsizeText(std::string_view Text, int Width, const std::function<int(std::string_view)>& TextWidth) {
    if (TextWidth(Text) <= Width) return std::string(Text);
    std::string t(Text);
    while (!t.empty()) {
        // Cut whole UTF-8 characters.
        size_t cut = t.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
        t.resize(cut);
        if (TextWidth(t + "...") <= Width) break;
    }
    return t + "...";
}

namespace {

const std::string_view kFileNameChars[] = {"\\", "/", ":", "*", "?", "<", ">", "|", ".", ","};
const std::string_view kIdentifierChars[] = {"-", "+", "\xC2\xB0", "'", "\"", "!", "@", "#", "$", "%",
                                             "^", "&", "`",        "~", "{",  "}", "[", "]", "<", ">"};

// The search goes on at the place of the erased piece, so neighbouring matches are all found. An
// empty what would match forever, so callers must pass some text.
void RemoveAll(std::string& s, std::string_view what) {
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

}  // namespace

std::string RemoveFileNameChars(std::string_view Text) {
    std::string s(Text);
    for (auto c : kFileNameChars) RemoveAll(s, c);
    return s;
}

// Spaces become underscores before the other characters are dropped: "Pt 1.5-A" gives "Pt_15A".
std::string MakeIdentifier(std::string_view Text) {
    std::string s(Text);
    for (auto& c : s)
        if (c == ' ') c = '_';
    for (auto c : kFileNameChars) RemoveAll(s, c);
    for (auto c : kIdentifierChars) RemoveAll(s, c);
    return s;
}

// Positions count from 1, and 0 means not found: "a" in "banana" gives 6.
int LastPos(std::string_view Sub, std::string_view Text) {
    if (Sub.empty()) return 0;
    const size_t p = Text.rfind(Sub);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string FormatByteSize(int64_t Bytes) {
    static const char* const kUnits[] = {"bytes", "Kb", "Mb", "Gb", "Tb", "Pb", "Eb", "Zb", "Yb"};
    double v = static_cast<double>(Bytes);
    int steps = 0;
    // The limit of 8 keeps steps inside kUnits. A negative size never enters the loop and is shown
    // in bytes.
    while (v >= 1024 && steps < 8) {
        v /= 1024;
        ++steps;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, steps == 0 ? 0 : 3);
    std::string s(buf, r.ptr);
    // Zeros are cut only behind a decimal point: 1536 goes from "1.500" to "1.5 Kb", while 500
    // stays "500 bytes".
    if (Bytes > 1023 && s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && (s.back() == '.' || s.back() == ',')) s.pop_back();
    }
    return s + " " + kUnits[steps];
}

namespace {

// Recursive descent over + - * / ^ with the usual precedence.
class FormulaParser {
public:
    explicit FormulaParser(std::string_view s) : s_(s) {}
    double Parse() {
        const double v = Sum();
        Skip();
        // Text left over is an error, so "2pi" fails: there is no implied multiplication.
        if (p_ != s_.size()) throw std::runtime_error("syntax");
        // Catches overflow and undefined powers, such as exp(1000) or (-8)^0.5.
        if (!std::isfinite(v)) throw std::runtime_error("range");
        return v;
    }

private:
    void Skip() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    bool Eat(char c) {
        Skip();
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    double Sum() {
        double v = Product();
        for (;;) {
            if (Eat('+'))
                v += Product();
            else if (Eat('-'))
                v -= Product();
            else
                return v;
        }
    }
    double Product() {
        double v = Unary();
        for (;;) {
            if (Eat('*'))
                v *= Unary();
            else if (Eat('/')) {
                const double d = Unary();
                if (d == 0) throw std::runtime_error("division by zero");
                v /= d;
            } else
                return v;
        }
    }
    // A sign binds looser than the power: -2^2 is -4.
    double Unary() {
        if (Eat('-')) return -Unary();
        if (Eat('+')) return Unary();
        return Power();
    }
    double Power() {
        const double base = Primary();
        // Taking the exponent from Unary allows 2^-1 and groups from the right: 2^3^2 is 2^9, or
        // 512.
        if (Eat('^')) return std::pow(base, Unary());
        return base;
    }
    double Primary() {
        // Limits nested parentheses and function calls so that a long run of them cannot exhaust
        // the stack. Guard lowers the count again on every way out.
        if (++depth_ > 200) throw std::runtime_error("too deep");
        struct Guard {
            int& d;
            ~Guard() { --d; }
        } g{depth_};
        Skip();
        if (Eat('(')) {
            const double v = Sum();
            if (!Eat(')')) throw std::runtime_error("syntax");
            return v;
        }
        if (p_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[p_])) || s_[p_] == '.')) {
            double v = 0;
            // from_chars ignores the locale, so the decimal sign is always a point, and it also
            // reads exponents such as 1e3.
            auto r = std::from_chars(s_.data() + p_, s_.data() + s_.size(), v);
            if (r.ec != std::errc()) throw std::runtime_error("number");
            p_ = static_cast<size_t>(r.ptr - s_.data());
            return v;
        }
        std::string name;
        while (p_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[p_])))
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(s_[p_++])));
        if (name.empty()) throw std::runtime_error("syntax");
        // The only name without an argument; any other must be followed by a parenthesis. Names
        // are already in lower case here.
        if (name == "pi") return M_PI;
        if (!Eat('(')) throw std::runtime_error("syntax");
        const double a = Sum();
        if (!Eat(')')) throw std::runtime_error("syntax");
        auto domain = [](bool ok) {
            if (!ok) throw std::runtime_error("domain");
        };
        if (name == "sqrt" || name == "sqr") {  // SQR is the square root, as in BASIC
            domain(a >= 0);
            return std::sqrt(a);
        }
        if (name == "abs") return std::fabs(a);
        if (name == "sin") return std::sin(a);
        if (name == "cos") return std::cos(a);
        if (name == "tan") return std::tan(a);
        if (name == "atan" || name == "arctan") return std::atan(a);
        if (name == "arcsin" || name == "arccos") {
            domain(a >= -1 && a <= 1);
            return name == "arcsin" ? std::asin(a) : std::acos(a);
        }
        if (name == "exp") return std::exp(a);
        if (name == "ln" || name == "log") {
            domain(a > 0);
            // "log" is the decimal logarithm and "ln" the natural one.
            return name == "ln" ? std::log(a) : std::log10(a);
        }
        if (name == "int" || name == "trunc") return std::trunc(a);
        // In the default rounding mode halves go to the even neighbour, so round(2.5) is 2.
        if (name == "round") return std::nearbyint(a);
        if (name == "frac") return a - std::trunc(a);
        throw std::runtime_error("unknown function");
    }
    std::string_view s_;
    size_t p_ = 0;
    int depth_ = 0;
};

}  // namespace

bool EvaluateFormula(std::string_view Formula, double& Value, std::string_view Replacement) {
    try {
        std::string repl(Replacement);
        // This line break is a marker, not text to insert: it asks for the incoming Value to be
        // used.
        if (Replacement == "\r\n") {
            // The value as a number the parser reads back exactly.
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, Value);
            repl.assign(buf, r.ptr);
            // The parentheses keep a negative value whole: with -2, "V^2" becomes "(-2)^2" and
            // gives 4 instead of -4.
            repl = "(" + repl + ")";
        }
        std::string f(Formula);
        // Every letter v is replaced, even inside a word, so no function name of the parser may
        // contain one.
        for (char v : {'V', 'v'})
            for (size_t p = f.find(v); p != std::string::npos; p = f.find(v, p + repl.size())) f.replace(p, 1, repl);
        // The assignment happens only after a complete parse, so Value keeps its old content when
        // the formula fails.
        Value = FormulaParser(f).Parse();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Places the bars from left to right and wraps to a new row when the next one does not fit. The
// first bar stays where the caller put it, and the others follow from their predecessor.
void ArrangeToolBars(std::vector<TToolBarPlace>& Bars, int RowSize, int Width) {
    if (Bars.empty()) return;
    int running = Bars[0].Width;
    for (size_t i = 1; i < Bars.size(); ++i) {
        const TToolBarPlace& prev = Bars[i - 1];
        TToolBarPlace& bar = Bars[i];
        // The 15 counts towards the row's length but not towards Left. With a Width of 300 and
        // three bars of 100, running goes from 100 to 215 and then 330, so the third bar wraps.
        running += bar.Width + 15;
        if (running < Width) {
            bar.Left = prev.Left + prev.Width;
            bar.Top = prev.Top;
        } else {
            bar.Top = prev.Top + RowSize;
            bar.Left = 0;
            // A new row starts with its first bar's own length, so a bar wider than Width still
            // gets a row.
            running = bar.Width + 15;
        }
    }
}

}  // namespace qvx
