// The progress report's answer and its share and percent helpers.
#include "utils/Progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The -2 matches neither of the fractions sent below, 0.25 and -1, so it shows that no call
// arrived.
struct Heard {
    double fraction = -2;
    std::string text;
};

TEST(ProgressReport, AnswersAsItsCallerSays) {
    Heard heard;
    // Calling an empty std::function throws bad_function_call, so a Report built from one has to
    // notice the emptiness and count as unset.
    const std::function<void(double, const std::string&)> emptyVoid;
    const std::function<bool(double, const std::string&)> emptyBool;
    bool (*nullPointer)(double, const std::string&) = nullptr;
    struct Case {
        const char* name;
        progress::Report report;
        bool isSet;    // operator bool
        bool goesOn;   // the answer
        bool heardIt;  // the caller saw the fraction and text
    } cases[] = {
        {"default", progress::Report(), false, true, false},
        {"null", progress::Report(nullptr), false, true, false},
        {"empty void function", progress::Report(emptyVoid), false, true, false},
        {"empty bool function", progress::Report(emptyBool), false, true, false},
        {"null pointer", progress::Report(nullPointer), false, true, false},
        {"listener without answer", progress::Report([&](double f, const std::string& t) {
             // This lambda returns nothing, which must read as going on; a stop takes an explicit
             // false.
             heard = {f, t};
         }),
         true, true, true},
        {"caller going on", progress::Report([&](double f, const std::string& t) {
             heard = {f, t};
             return true;
         }),
         true, true, true},
        {"caller stopping", progress::Report([&](double f, const std::string& t) {
             heard = {f, t};
             return false;
         }),
         true, false, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that what an earlier listener heard cannot satisfy a later
        // one.
        heard = {};
        EXPECT_EQ(static_cast<bool>(c.report), c.isSet) << c.name;
        EXPECT_EQ(c.report(0.25, "Reading epochs"), c.goesOn) << c.name;
        if (c.heardIt) {
            EXPECT_DOUBLE_EQ(heard.fraction, 0.25) << c.name;
            EXPECT_EQ(heard.text, "Reading epochs") << c.name;
        } else {
            // An unset report may be called without a check first: it answers true and reaches
            // nobody.
            EXPECT_EQ(heard.fraction, -2) << c.name;
        }
        // A copy answers the same and tells the same caller.
        const progress::Report copy = c.report;
        // The -1 must arrive as it is, not clamped to 0, since it goes with a text that has no
        // fraction.
        EXPECT_EQ(copy(-1, "text alone"), c.goesOn) << c.name;
        if (c.heardIt) {
            EXPECT_EQ(heard.fraction, -1) << c.name;
            EXPECT_EQ(heard.text, "text alone") << c.name;
        }
    }
}

TEST(ProgressReport, ACallerThatThrowsStopsTheJobThroughIt) {
    // The exception has to leave the report unchanged in type; a report that swallowed it would
    // let the job run on.
    const progress::Report report = [](double, const std::string&) { throw std::runtime_error("cancelled"); };
    EXPECT_THROW(report(0.5, ""), std::runtime_error);
}

TEST(ProgressReport, ShareAndPercentOfCounts) {
    // Expected percents are the integer percent at * 100 / total, rounded
    // down, that gauges fed with counts show.
    const struct {
        int64_t at, total;
        double share;
        int percent;
    } cases[] = {
        {0, 0, 0, 0},
        {5, 0, 0, 0},
        {3, -1, 0, 0},
        {0, 100, 0, 0},
        {29, 100, 0.29, 29},
        {57, 100, 0.57, 57},
        {1, 3, 1.0 / 3, 33},
        {2, 3, 2.0 / 3, 66},
        {199, 200, 0.995, 99},
        {100, 100, 1, 100},
        {150, 100, 1, 100},
        {-4, 100, 0, 0},
        {123456789, 987654321, 123456789.0 / 987654321, 12},
    };
    // A total of zero or less gives share 0 instead of a division, and counts outside 0..total are
    // clamped: 150 of 100 gives 1, -4 of 100 gives 0.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(progress::Share(c.at, c.total), c.share) << c.at << "/" << c.total;
        // Cutting the product off is not enough: in doubles 0.29 * 100 comes out just below 29 and
        // would show 28. Rounding to nearest fails too, as 199 of 200 is 99.5 and must show 99.
        EXPECT_EQ(progress::Percent(progress::Share(c.at, c.total)), c.percent) << c.at << "/" << c.total;
        // Checks the table itself against integer arithmetic, leaving out the rows that would
        // divide by zero or are clamped.
        if (c.total > 0 && c.at >= 0 && c.at <= c.total) EXPECT_EQ(c.percent, c.at * 100 / c.total) << c.at << "/" << c.total;
    }
    for (int at = 0; at <= 1000; ++at)  // every count of a thousand, as the integer gauge showed it
        ASSERT_EQ(progress::Percent(progress::Share(at, 1000)), at / 10) << at;
    EXPECT_EQ(progress::Percent(-0.5), 0);
    EXPECT_EQ(progress::Percent(2.0), 100);
    // Converting NaN to an integer is undefined behaviour, so it has to be caught before the
    // conversion.
    EXPECT_EQ(progress::Percent(std::nan("")), 0);
}

}  // namespace
