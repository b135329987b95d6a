/*
 * Checks small utilities against answers reached another way: the system's date command, tables
 * worked out by hand, or the inverse function run on the result. The comparison tests build on
 * each other: random triples show that wcsnatcmpi is a usable ordering, then sort keys are held to
 * the same sign for each pair of names. The file and logger tests write under the temporary
 * directory with the process id in the name, so parallel runs do not meet, and remove what they
 * made at the end.
 */
#include "utils/DbTime.h"
#include "utils/Logger.h"
#include "utils/NatCompare.h"
#include "utils/PathHelpers.h"
#include "utils/Progress.h"
#include "utils/ValueConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <vector>

namespace {

// Days since 1858-11-17 of a UTC date, as `date -u -d DATE +%s` / 86400 + 40587 gives it.
long DateOracleMjd(const char* date) {
    std::string cmd = std::string("date -u -d '") + date + "' +%s";
    FILE* p = popen(cmd.c_str(), "r");
    long long s = 0;
    // ADD_FAILURE records the failure without returning, so s stays 0 and the caller still gets a
    // number, 40587.
    if (!p || fscanf(p, "%lld", &s) != 1) ADD_FAILURE() << "date failed for " << date;
    if (p) pclose(p);
    // 40587 is the day number of 1970-01-01. Dates before 1970 give negative seconds, but midnight
    // UTC is a whole multiple of 86400, so the division is exact: 1858-11-17 gives -40587 + 40587
    // = 0.
    return static_cast<long>(s / 86400 + 40587);
}

TEST(DbTime, ModifiedJulianDaysAgreeWithDate) {
    struct Case {
        int y, m, d;
        const char* text;
    };
    // 1900 is no leap year, so its March 1 follows February 28 (day 15079); 1600-01-01 lies before
    // day 0 and needs a negative result, -94553.
    for (const Case& c : {Case{1858, 11, 17, "1858-11-17"}, Case{2000, 1, 1, "2000-01-01"}, Case{2016, 2, 29, "2016-02-29"},
                          Case{1900, 3, 1, "1900-03-01"}, Case{2099, 12, 31, "2099-12-31"}, Case{1600, 1, 1, "1600-01-01"}})
        EXPECT_EQ(DbTime::grday_to_mjday(c.y, c.m, c.d), DateOracleMjd(c.text)) << c.text;
    // Pins the origin without the date command, so a wrong offset in the oracle cannot hide a
    // matching one in the function.
    EXPECT_EQ(DbTime::grday_to_mjday(1858, 11, 17), 0);
}

TEST(DbTime, DatabaseTimeBackToCalendar) {
    DbTime::CalendarTime t;
    // Day 51544 is 2000-01-01, the half is noon and the rest is 1234 ms, hence 12:00:01.234. A
    // double of this size steps by about 0.6 microseconds, so the conversion cannot count on
    // meeting exactly 1234 ms.
    ASSERT_TRUE(DbTime::time_DBToSYSTEMTIME(51544.5 + 1.0 / 86400000 * 1234, t));
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 1);
    EXPECT_EQ(t.milliseconds, 234);
    // NaN compares false with everything, so a range check that looks for values too low or too
    // high would let it pass.
    EXPECT_FALSE(DbTime::time_DBToSYSTEMTIME(std::nan(""), t));
}

TEST(DbTime, DecimalYear) {
    using namespace std::chrono;
    // 2016 is a leap year: 2016-07-02T00:00Z is 183 of 366 days in.
    EXPECT_DOUBLE_EQ(Gnss::DecimalYear(sys_days{year{2016} / July / 2}), 2016.5);
    EXPECT_DOUBLE_EQ(Gnss::DecimalYear(sys_days{year{2015} / January / 1}), 2015.0);
    const double now = Gnss::GetCurrentDecimalYear();
    EXPECT_GT(now, 2020.0);
}

TEST(NatCompare, NaturalCaseInsensitiveOrder) {
    std::vector<std::u16string> names{u"P10", u"p2", u"P1"};
    // Plain code unit order would give P1, P10, p2; here the digit runs compare as the numbers 1,
    // 2 and 10, and case is ignored.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return wcsnatcmpi(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(names, (std::vector<std::u16string>{u"P1", u"p2", u"P10"}));
    struct Case {
        const char16_t *a, *b;
        int sign;
    };
    // Leading zeros do not count (a2 ties with a02), and a digit run is weighed as a whole: 9 < 10
    // settles x9y against x10 before the y is reached. The result is reduced to -1, 0 or 1 because
    // its size carries no meaning here.
    for (const Case& c : {Case{u"a", u"A", 0}, Case{u"a2", u"a02", 0}, Case{u"a", u"ab", -1}, Case{u"x9y", u"x10", -1},
                          Case{u"Ärger", u"ärger", 0}, Case{u"", u"", 0}, Case{u"1", u"a", -1}, Case{u"~", u"5", 1}})
        EXPECT_EQ((wcsnatcmpi(c.a, c.b) > 0) - (wcsnatcmpi(c.a, c.b) < 0), c.sign)
            << std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a));
}

// std::sort has undefined behaviour with a comparator that is not a strict weak order, so the
// rules are tried on all 120 * 120 * 120 triples. The fixed seed makes the names the same on each
// run.
TEST(NatCompare, StrictWeakOrderOnRandomNames) {
    std::mt19937 rng(7);
    const std::u16string alphabet = u"aAbB0123456789 _.-Zz";
    std::vector<std::u16string> names;
    for (int i = 0; i < 120; ++i) {
        std::u16string s;
        // The loop counts down to 0 inclusive, so a name has 1 to 6 characters.
        for (int n = rng() % 6; n >= 0; --n) s += alphabet[rng() % alphabet.size()];
        names.push_back(s);
    }
    auto lt = [](const std::u16string& a, const std::u16string& b) { return wcsnatcmpi(a.c_str(), b.c_str()) < 0; };
    auto eq = [&](const std::u16string& a, const std::u16string& b) { return !lt(a, b) && !lt(b, a); };
    for (const auto& a : names) {
        EXPECT_FALSE(lt(a, a));
        for (const auto& b : names) {
            EXPECT_EQ(wcsnatcmpi(a.c_str(), b.c_str()) < 0, wcsnatcmpi(b.c_str(), a.c_str()) > 0);
            for (const auto& c : names) {
                if (lt(a, b) && lt(b, c)) {
                    EXPECT_TRUE(lt(a, c));
                }
                // Ties must carry over as well: if a ties with b and b with c, then a ties with c.
                // Ignored case and leading zeros are what make different names tie.
                if (eq(a, b) && eq(b, c)) {
                    EXPECT_TRUE(eq(a, c));
                }
            }
        }
    }
}

// The sort key orders every pair as the comparison does, ties included: the
// table above, names of letters, digit runs (with leading zeros, and one
// longer than a key's one-unit length) and folded Latin, Greek and Cyrillic.
TEST(NatCompare, SortKeyOrdersAsTheComparison) {
    std::mt19937 rng(11);
    // The escaped letters come as upper and lower case pairs. U+0410 and U+0430 lie 0x20 apart but
    // U+0401 and U+0451 lie 0x50 apart, so a single offset cannot fold both.
    const std::u16string alphabet = u"aAbB0009123 _.-Zz~\u00C4\u00E4\u0391\u03B1\u0410\u0430\u0401\u0451";
    std::vector<std::u16string> names{u"a", u"A", u"a2", u"a02", u"ab", u"x9y", u"x10", u"",    u"1",
                                      u"~", u"5", u"0",  u"00",  u"0a", u"P1",  u"p2",  u"P10", u"P0010x"};
    for (int i = 0; i < 400; ++i) {
        std::u16string s;
        for (int n = rng() % 8; n >= 0; --n) s += alphabet[rng() % alphabet.size()];
        names.push_back(s);
    }
    // Lengths on both sides of 65535, the largest value one char16_t holds. The third name of each
    // group has as many digits as the first and differs in the last one, so the order hangs on the
    // end of the run.
    for (const std::u16string& digits : {std::u16string(70000, u'7'), std::u16string(65534, u'7'), std::u16string(65535, u'7')}) {
        names.push_back(u"r" + digits);
        names.push_back(u"r" + digits + u"a");
        names.push_back(u"r" + digits.substr(1) + u"8");
    }
    std::vector<std::u16string> keys;
    for (const auto& n : names) {
        std::u16string key;
        // The function appends, so each name needs a fresh key string.
        Util::AppendNatSortKey(n.c_str(), key);
        keys.push_back(key);
    }
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = 0; j < names.size(); ++j) {
            const int want = wcsnatcmpi(names[i].c_str(), names[j].c_str());
            // Compares code unit by code unit as unsigned values, with no locale or folding; all
            // of that has to be in the key already.
            const int got = keys[i].compare(keys[j]);
            ASSERT_EQ((want > 0) - (want < 0), (got > 0) - (got < 0)) << i << " " << j;
        }
}

TEST(ValueConversion, UuidAndGuidAreInverse) {
    const auto u = Util::RandomUuid();
    EXPECT_NE(u, Util::RandomUuid());
    EXPECT_EQ(u.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(Util::ConvertValueType(Util::ConvertValueType(u)), u);
    std::string narrow;
    // The clef lies beyond U+FFFF: two UTF-16 units, a surrogate pair, must become one four-byte
    // UTF-8 sequence and return as the same pair.
    Util::ConvertValueType(std::u16string(u"Zürich 𝄞"), narrow);
    EXPECT_EQ(narrow, "Z\xC3\xBCrich \xF0\x9D\x84\x9E");
    std::u16string wide;
    Util::ConvertValueType(narrow, wide);
    EXPECT_EQ(wide, u"Zürich 𝄞");
}

TEST(PathHelpers, RelativeAndCombineAreInverse) {
    struct Case {
        std::u16string path, base, relative;
    };
    for (const Case& c : {Case{u"/data/maps/Site/pic.jpg", u"/data/maps/Site", u"pic.jpg"},
                          Case{u"C:\\Data\\Maps\\Site\\x.bmp", u"C:\\Data\\Maps\\Site\\", u"x.bmp"},
                          Case{u"/data/other/x.bmp", u"/data/maps", u"../other/x.bmp"}, Case{u"/data/maps", u"/data/maps", u"."},
                          Case{u"rel/a", u"/abs", u"rel/a"}}) {
        const auto rel = System::GetRelativePath(c.path, c.base);
        EXPECT_EQ(rel, c.relative);
        // A relative path comes back unchanged, so joining it to /abs could not restore it; that
        // case is left out of the way back.
        if (c.relative != u"rel/a") {
            auto back = Path::Combine(c.base, rel);
            // Separators may differ between the input and the joined path, so both sides are
            // compared with forward slashes. The "../other/x.bmp" case also needs Combine to
            // resolve the two dots.
            std::replace(back.begin(), back.end(), u'\\', u'/');
            std::u16string expect = c.path;
            std::replace(expect.begin(), expect.end(), u'\\', u'/');
            EXPECT_EQ(back, expect);
        }
    }
    EXPECT_EQ(Path::Combine(u"/base", u"/abs/x"), u"/abs/x");
    EXPECT_EQ(IncludeTrailingBackSlash(u"/a/b\\\\"), u"/a/b/");
    EXPECT_EQ(IncludeTrailingBackSlash(u"/a/b"), u"/a/b/");
}

TEST(PathHelpers, FilesReadAndReplacedWhole) {
    const auto dir = std::filesystem::temp_directory_path() / ("mzutils" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::u16string file = Util::Utf8ToUtf16((dir / "notes.txt").string());
    EXPECT_TRUE(System::IsDirExist(Util::Utf8ToUtf16(dir.string())));
    EXPECT_FALSE(System::IsDirExist(file));
    ASSERT_TRUE(Util::WriteStringToFile(file, "first", false));
    ASSERT_TRUE(Util::WriteStringToFile(file, "second", false));
    ASSERT_TRUE(Util::WriteStringToFile(file, "+", true));
    std::string text;
    size_t count = 0;
    ASSERT_TRUE(Util::ReadFileToString(file, text, 65536, &count));
    EXPECT_EQ(text, "second+");
    EXPECT_EQ(count, 7u);
    // The file holds 7 bytes and the limit is 6: the read fails and empties text, which still held
    // the earlier content, instead of returning a cut-off part.
    EXPECT_FALSE(Util::ReadFileToString(file, text, 6));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(Util::ReadFileToString(file + u"x", text, 10));
    // Only the file itself is left: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

TEST(Logger, OffUnlessTheVariableNamesAFile) {
    const std::string file = std::filesystem::temp_directory_path() / ("mzlog" + std::to_string(getpid()));
    unsetenv("MZ_UTILS_LOG");
    EXPECT_FALSE(Util::Logger::IsLoggerEnabled());
    // The answer must change within one process, so a result remembered from the first call would
    // fail here.
    setenv("MZ_UTILS_LOG", file.c_str(), 1);
    ASSERT_TRUE(Util::Logger::IsLoggerEnabled());
    std::ostringstream line;
    Util::Logger::AddThreadId(line);
    Util::Logger::AddArg(line, "open ");
    Util::Logger::AddArg(line, std::u16string_view(u"Zürich"));
    Util::Logger::AddLineEnd(line, false);
    Util::Logger::WriteDebugOutput(line, 24);
    unsetenv("MZ_UTILS_LOG");
    std::string text;
    ASSERT_TRUE(Util::ReadFileToString(Util::Utf8ToUtf16(file), text, 4096));
    EXPECT_EQ(text.substr(0, 4), "24 [");
    EXPECT_NE(text.find("] open Z\xC3\xBCrich\n"), std::string::npos);
    std::filesystem::remove(file);
}

TEST(Progress, SubProgressMapsOntoItsShare) {
    // Declared ahead of sub, which holds its address, and so destroyed after it. The -1 lies
    // outside the range of positions, so a call that never came would show.
    struct Recorder : ProgressWindow::IProgressCB {
        double last = -1;
        void SetStepCount(unsigned) override {}
        void Step() override {}
        void SetShareSize(double) override {}
        void SetPosition(double f) override { last = f; }
    } parent;
    ProgressWindow::SubProgressCB sub(&parent, 50.0, 100.0, 100.0, 100, 0);
    sub.SetStepCount(4);
    // One step of four is 0.25 of the share from 50 to 100: 50 + 0.25 * 50 = 62.5 of 100, or 0.625
    // at the parent.
    sub.Step();
    EXPECT_DOUBLE_EQ(parent.last, 0.625);
    EXPECT_FALSE(sub.SetCurCount(5));
    ProgressWindow::SubProgressCB orphan(nullptr, 0, 1);
    EXPECT_TRUE(orphan.SetCurCount(3));
}

}  // namespace
