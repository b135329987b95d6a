/*
 * Builds the SQL text for finding and sorting records in a grid, without running anything.
 * BuildFindCondition turns the typed text into a condition that suits the field's type, and
 * BuildFindQuery puts such a condition into the grid's base query. Text and integer conditions
 * hold a ? whose value is in Params, so it must be bound when the query runs; the other types
 * write their number into the SQL itself.
 */
#include "shell/SortAndFind.h"
#include "utils/Text.h"

#include "core/Format.h"
#include "core/VariantConversions.h"

#include <QDateTime>
#include <QString>

#include <cctype>
#include <charconv>

namespace qvx {

namespace {

bool ReadNumber(std::string_view text, double& v) {
    const std::string t = text::Trim(text, text::kCSpace);
    // The dot is tried first, so "1.5" reads the same under any locale; "1,5" is accepted only
    // where the comma is the locale's separator.
    if (TextToFloat(t, '.', v)) return true;
    return TextToFloat(t, DecimalSeparator(), v);
}

// Dates as the user types them: ISO forms or the locale's short forms.
bool ReadDateTime(std::string_view text, double& days) {
    const QString t = QString::fromStdString(text::Trim(text, text::kCSpace));
    // The first form that parses wins. Slashes mean month first, so 3/4/2024 is 4 March, and a
    // date without a time becomes midnight.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) dt = QDateTime::fromString(t, "dd.MM.yyyy hh:mm:ss");
    if (!dt.isValid()) dt = QDateTime::fromString(t, "dd.MM.yyyy");
    if (!dt.isValid()) dt = QDateTime::fromString(t, "M/d/yyyy h:mm:ss");
    if (!dt.isValid()) dt = QDateTime::fromString(t, "M/d/yyyy");
    if (!dt.isValid()) return false;
    const QDate d = dt.date();
    const QTime tm = dt.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), tm.msec(), days);
}

}  // namespace

std::string QualifyFindColumn(std::string_view TableName, std::string_view FieldName) {
    // The table name matches in any case, the two field names only exactly. The prefix needs a
    // query that names its source R.
    if (text::EqualsNoCase(TableName, "Recordset") && (FieldName == "GPSTimeBeg" || FieldName == "GPSTimeEnd"))
        return "R.[" + std::string(FieldName) + "]";
    return "[" + std::string(FieldName) + "]";
}

TFindCondition BuildFindCondition(const TGridField& f, std::string_view Column, std::string_view SearchText) {
    TFindCondition c;
    if (text::Trim(SearchText, text::kCSpace).empty()) {
        c.status = TFindCondition::Status::NoSearch;
        return c;
    }
    const std::string col(Column);
    if (f.IsText() || f.DataType == dao::dbMemo) {
        // The text is bound untrimmed and without added wildcards, so blanks around it count.
        c.Condition = "(" + col + " LIKE ?)";
        c.Params.emplace_back(std::string(SearchText));
    } else if (f.IsInteger()) {
        const std::string t = text::Trim(SearchText, text::kCSpace);
        int64_t v = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars stops at the first character it cannot use: "12a" yields 12 but ends before
        // the a, hence the pointer check.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
            c.status = TFindCondition::Status::BadQuery;
            c.Error = "Data type mismatch in criteria expression: '" + std::string(SearchText) + "' is not an integer.";
            return c;
        }
        c.Condition = "(" + col + " = ?)";
        c.Params.emplace_back(static_cast<long long>(v));
    } else if (f.IsFloat() || f.IsCurrency()) {
        double x = 0;
        if (!ReadNumber(SearchText, x)) {
            c.status = TFindCondition::Status::BadValue;
            return c;
        }
        // A typed 1.5 finds 1.499999 to 1.500001, because stored binary fractions rarely equal the
        // typed decimal exactly.
        c.Condition = "(" + col + " BETWEEN " + FloatToStrDot(x - 0.000001, 10) + " AND " + FloatToStrDot(x + 0.000001, 10) + ")";
    } else if (f.DataType == dao::dbDecimal || f.DataType == dao::dbNumeric) {
        double x = 0;
        if (!ReadNumber(SearchText, x)) {
            c.status = TFindCondition::Status::BadValue;
            return c;
        }
        c.Condition = "(" + col + " = " + FloatToStrDot(x, 10) + ")";
    } else if (f.IsDate()) {
        double days = 0;
        if (!ReadDateTime(SearchText, days)) {
            c.status = TFindCondition::Status::BadValue;
            return c;
        }
        // Equality on the day number means that a date typed alone finds only values at midnight.
        c.Condition = "(CDbl(" + col + ") = " + FloatToStrDot(days, 10) + ")";
    } else {
        c.status = TFindCondition::Status::NoSearch;
    }
    return c;
}

std::string BuildFindQuery(std::string_view BaseSQL, std::string_view TableName, std::string_view Condition) {
    std::string base(BaseSQL);
    if (base.find("SELECT") == std::string::npos) base = "SELECT * FROM [" + std::string(TableName) + "]";
    std::string orderPart;
    const size_t order = base.find("ORDER BY");
    if (order != std::string::npos) {
        orderPart = base.substr(order);
        while (!orderPart.empty() && (orderPart.back() == '\n' || orderPart.back() == '\r')) orderPart.pop_back();
        base = base.substr(0, order);
    }
    const size_t from = base.rfind("FROM");
    const size_t where = base.rfind("WHERE");
    // A WHERE before the last FROM belongs to a subquery in the field list, so the outer query
    // still needs its own.
    const bool hasWhere = where != std::string::npos && (from == std::string::npos || where > from);
    while (!base.empty() && std::isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
    std::string q = base + (hasWhere ? " AND " : " WHERE ") + std::string(Condition);
    if (!orderPart.empty()) q += " " + orderPart;
    return q;
}

// Keys (A, false), (B, true) give "[A], [B] DESC"; no keys give an empty string.
std::string BuildSortText(const std::vector<std::pair<std::string, bool>>& Keys) {
    std::string s;
    for (const auto& [name, desc] : Keys) {
        if (!s.empty()) s += ", ";
        s += "[" + name + "]";
        if (desc) s += " DESC";
    }
    return s;
}

}  // namespace qvx
