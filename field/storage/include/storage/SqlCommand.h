// One SQL statement with the values bound to its "?" parameters: the form in
// which the data sets hand their INSERT and UPDATE statements to the job.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct SqlNull {};
using SqlValue = std::variant<SqlNull, int64_t, double, std::u16string, std::vector<uint8_t>>;

struct SqlCommand {
    std::string text;              // ASCII SQL with "?" placeholders
    std::vector<SqlValue> values;  // one per placeholder, in order

    SqlCommand& Int(int64_t v) {
        values.emplace_back(v);
        return *this;
    }
    SqlCommand& Real(double v) {
        values.emplace_back(v);
        return *this;
    }
    // A number as it would be written with 'decimals' places, the precision the
    // job file format keeps for it.
    SqlCommand& Real(double v, int decimals);
    SqlCommand& Text(const std::u16string& v) {
        values.emplace_back(v);
        return *this;
    }
    SqlCommand& Null() {
        values.emplace_back(SqlNull{});
        return *this;
    }
};

// Rounds as printing with a fixed number of decimals and reading back does.
double RoundDecimals(double v, int decimals);
