/*
 * Cuts fixed-form Fortran text into statements, joining continuation lines, then parses the ones
 * that begin with DATA and collects their numbers in a single map. A cursor-style scanner walks
 * each statement's text, and its reading calls skip leading blanks first, so spacing between
 * tokens does not matter. Errors travel back as false plus a message carrying the line where the
 * statement starts. The first error ends the whole read, so a caller gets either a complete map or
 * nothing.
 */
#include "FortranData.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace htdpdata {

namespace {

struct Statement {
  std::string text;  // columns 7 onward of the first line and its continuations
  int line = 0;
};

// Every physical line is counted, comments and blank lines included, so the stored number matches
// what an editor shows, starting at 1.
std::vector<Statement> statements(std::string_view text) {
  std::vector<Statement> out;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const char first = line[0];
    if (first == 'C' || first == 'c' || first == '*' || first == '!') continue;
    // Column 6 (index 5) marks a continuation when it holds anything but a blank or '0', and
    // columns 1 to 5 must be blank, so a labelled line starts a new statement.
    const bool continuation = line.size() > 5 && line[5] != ' ' && line[5] != '0' &&
                              line.substr(0, 5).find_first_not_of(' ') == std::string_view::npos;
    const std::string_view body = line.size() > 6 ? line.substr(6) : std::string_view();
    // Free text after '!' is a comment.
    const std::string_view code = body.substr(0, body.find('!'));
    if (continuation && !out.empty()) {
      // The added space keeps the last token of one line from running into the first token of the
      // next.
      out.back().text.append(" ").append(code);
    } else if (code.find_first_not_of(' ') != std::string_view::npos) {
      out.push_back({std::string(code), number});
    }
  }
  return out;
}

// Holds only a view, so the scanned string must outlive the scanner. A failed read moves past
// blanks at most, which lets the caller try something else at the same place.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}
  void blanks() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool atEnd() {
    blanks();
    return i_ >= s_.size();
  }
  bool take(char c) {
    blanks();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  std::string name() {
    blanks();
    std::string out;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(s_[i_++])));
    return out;
  }
  bool integer(long& value) {
    blanks();
    const auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + s_.size(), value);
    if (ec != std::errc()) return false;
    i_ = end - s_.data();
    return true;
  }
  // A Fortran real: optional sign, digits with an optional point (".5" too),
  // an optional exponent with E or D.
  bool real(double& value) {
    blanks();
    // The number is rebuilt in a form std::from_chars accepts: D becomes e and a leading plus is
    // dropped. "+1.5D+02" turns into "1.5e+02" and yields 150.
    std::string digits;
    std::size_t j = i_;
    if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) digits += s_[j++];
    bool any = false;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) digits += s_[j++], any = true;
    if (j < s_.size() && s_[j] == '.') {
      digits += s_[j++];
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) digits += s_[j++], any = true;
    }
    if (!any) return false;
    if (j < s_.size() && (s_[j] == 'E' || s_[j] == 'e' || s_[j] == 'D' || s_[j] == 'd')) {
      std::size_t k = j + 1;
      std::string exponent = "e";
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) exponent += s_[k++];
      bool expDigits = false;
      while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) exponent += s_[k++], expDigits = true;
      // An exponent letter without digits rejects the whole number instead of reading just the
      // part before it.
      if (!expDigits) return false;
      digits += exponent;
      j = k;
    }
    if (digits.front() == '+') digits.erase(0, 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) return false;
    i_ = j;
    return true;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

bool fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Reads groups such as "X(1), X(2) /1.5, 2.5/, N /3/", giving X(1)=1.5, X(2)=2.5 and N=3 under
// index 0. Repeat counts like "3*0.0" are not understood: the '*' fails the check for the closing
// slash.
bool readStatement(const Statement& st, DataValues& values, std::string* error) {
  Scanner in(st.text);
  if (in.name() != "DATA") return true;  // not a DATA statement
  while (!in.atEnd()) {
    std::vector<std::pair<std::string, long>> names;
    do {
      std::string name = in.name();
      long index = 0;  // a scalar
      if (name.empty() || (in.take('(') && !(in.integer(index) && in.take(')'))))
        return fail(error, st.line, "expected NAME or NAME(index) in a DATA statement");
      names.emplace_back(std::move(name), index);
    } while (in.take(','));
    if (!in.take('/')) return fail(error, st.line, "expected '/' before the values");
    std::size_t count = 0;
    do {
      double value = 0;
      if (!in.real(value)) return fail(error, st.line, "expected a number in the value list");
      // This test must come before names[count] is used below.
      if (count >= names.size()) return fail(error, st.line, "more values than names");
      // The map is shared by all statements of the text, so a repeat is also caught across two
      // statements.
      if (!values.emplace(names[count], value).second)
        return fail(error, st.line, names[count].first + "(" + std::to_string(names[count].second) + ") given twice");
      ++count;
    } while (in.take(','));
    if (!in.take('/')) return fail(error, st.line, "expected '/' after the values");
    if (count != names.size()) return fail(error, st.line, "fewer values than names");
    // The comma between two groups is optional.
    in.take(',');
  }
  return true;
}

}  // namespace

std::optional<DataValues> readFortranData(std::string_view text, std::string* error) {
  DataValues values;
  for (const Statement& st : statements(text))
    if (!readStatement(st, values, error)) return std::nullopt;
  return values;
}

}  // namespace htdpdata
