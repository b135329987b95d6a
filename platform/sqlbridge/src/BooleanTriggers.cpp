/*
 * Writes the SQL of triggers that turn the values of chosen columns into 0 or -1, and recognises
 * such triggers from their name and text. Recognition reads the column names back out of the WHEN
 * clause, builds the trigger again from them and compares the two texts. The two halves must
 * therefore change together: after a change to the generated text, a trigger stored with the
 * earlier text is no longer recognised.
 */
#include "sqlbridge/BooleanTriggers.h"

namespace sqlbridge {

std::string QuotedName(std::string_view name) {
    std::string s = "\"";
    for (const char c : name) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

std::string BooleanTriggerName(std::string_view table, int k) { return "bool:" + std::string(table) + ":" + std::to_string(k); }

std::string BooleanTriggerSql(std::string_view table, const std::vector<std::string>& columns, int k) {
    if (columns.empty() || (k != 1 && k != 2)) return {};
    const std::string t = QuotedName(table);
    std::string when, set, of;
    for (const std::string& c : columns) {
        const std::string n = QuotedName(c);
        when += (when.empty() ? "" : " OR ") + ("NEW." + n) + " NOT IN (0, -1)";
        // The inner comparison gives 1 or 0, so 5 becomes -1, while 0 and -1 are kept. NULL stays
        // NULL, and in the WHEN clause it does not fire the trigger.
        set += (set.empty() ? "" : ", ") + n + " = CASE WHEN " + n + " IN (0, -1) THEN " + n + " ELSE -(" + n + " <> 0) END";
        of += (of.empty() ? "" : ", ") + n;
    }
    const std::string body = " WHEN " + when + " BEGIN UPDATE " + t + " SET " + set + " WHERE rowid = NEW.rowid; END";
    const std::string event = k == 1 ? " AFTER INSERT ON " : " AFTER UPDATE OF " + of + " ON ";
    return "CREATE TRIGGER " + QuotedName(BooleanTriggerName(table, k)) + event + t + body;
}

namespace {

// The quoted name at sql[at] ("" inside for a quote); false when none.
bool ReadQuoted(std::string_view sql, size_t& at, std::string& name) {
    if (at >= sql.size() || sql[at] != '"') return false;
    name.clear();
    for (size_t i = at + 1; i < sql.size(); ++i) {
        if (sql[i] != '"') {
            name += sql[i];
            continue;
        }
        if (i + 1 < sql.size() && sql[i + 1] == '"') {
            name += '"';
            ++i;
            continue;
        }
        at = i + 1;
        return true;
    }
    return false;
}

}  // namespace

bool IsBooleanTrigger(std::string_view name, std::string_view sql, std::vector<std::string>* columns) {
    // The shortest name has 8 characters, "bool:" plus one for the table plus ":1". For
    // "bool:T1:2" the table is the 9 - 7 = 2 characters from position 5, "T1". Counting from both
    // ends lets a table name hold colons itself.
    if (name.substr(0, 5) != "bool:" || name.size() < 8 || name[name.size() - 2] != ':') return false;
    const char kc = name.back();
    if (kc != '1' && kc != '2') return false;
    const std::string_view table = name.substr(5, name.size() - 7);
    // The columns, in order, from the WHEN clause; the text is then
    // rebuilt from them and must be the same to the byte.
    const size_t when = sql.find(" WHEN NEW.");
    if (when == std::string_view::npos) return false;
    std::vector<std::string> found;
    // " WHEN NEW." is 10 characters long, so at lands on the opening quote of the first column.
    size_t at = when + 10;
    for (std::string column;;) {
        if (!ReadQuoted(sql, at, column)) return false;
        found.push_back(column);
        constexpr std::string_view kNext = " NOT IN (0, -1) OR NEW.", kLast = " NOT IN (0, -1) BEGIN ";
        if (sql.substr(at, kNext.size()) == kNext) {
            at += kNext.size();
            continue;
        }
        if (sql.substr(at, kLast.size()) == kLast) break;
        return false;
    }
    // The loop reads only the WHEN clause; this comparison covers the rest, such as the table, the
    // event and the SET list.
    if (BooleanTriggerSql(table, found, kc - '0') != sql) return false;
    if (columns) *columns = std::move(found);
    return true;
}

}  // namespace sqlbridge
