// The small shared operations of the link, as tables of cases.
#include "Support.h"

#include "CompositeIds.h"
#include "ExchangeIds.h"
#include "InputLines.h"
#include "KMLReader.h"

#include <regex>

using namespace fieldlinktest;
using namespace fieldlink;

namespace {

// The use code is the eighth field and may be absent, which reads as 0. Converting 1e300 straight
// to int would be undefined, so the range has to be checked before the cast. The coordinates use a
// decimal comma: 50,1 is read as 50.1.
TEST(InputLines, LocalizationUseCodes) {
    // The use code is an integer flag; anything outside int's range reads as 0.
    const std::pair<const char16_t*, int> cases[] = {
        {u"P1;50,1;10,2;100;5000;31;0", 0},
        {u"P1;50,1;10,2;100;5000;31;0;2", 2},
        {u"P1;50,1;10,2;100;5000;31;0;1e300", 0},
        {u"P1;50,1;10,2;100;5000;31;0;-1e300", 0},
    };
    for (const auto& [line, code] : cases) {
        LocalizationPair p;
        ASSERT_TRUE(ParseLocalizationLine(line, p));
        EXPECT_EQ(p.useCode, code);
        EXPECT_DOUBLE_EQ(p.wgs[0], 50.1);
    }
}

TEST(CompositeIds, SplitJoinAndCompare) {
    // An empty zone adds no $, while an empty id with a zone keeps it, as in $Z.
    struct Make {
        std::u16string id, zone, composite;
    } makes[] = {{u"CSG_WGS_84", u"", u"CSG_WGS_84"}, {u"", u"", u""}, {u"", u"Z", u"$Z"}, {u"CSP_UTM", u"32N", u"CSP_UTM$32N"}};
    for (const Make& m : makes) EXPECT_EQ(MakeCompositeId(m.id, m.zone), m.composite);
    // The first $ divides the id, so A$B$C has base A and zone B$C. A lone $ has neither part and
    // counts as empty.
    struct Split {
        std::u16string composite, base, zone;
        bool empty;
    } splits[] = {{u"CSP_UTM$32N", u"CSP_UTM", u"32N", false},
                  {u"A$B$C", u"A", u"B$C", false},
                  {u"CSL_LOCAL", u"CSL_LOCAL", u"", false},
                  {u"$", u"", u"", true},
                  {u"", u"", u"", true}};
    for (const Split& s : splits) {
        EXPECT_EQ(CompositeIdBase(s.composite), s.base);
        EXPECT_EQ(CompositeIdZone(s.composite), s.zone);
        EXPECT_EQ(IsEmptyCompositeId(s.composite), s.empty);
    }
    // A trailing $ means no zone and makes no difference, but a real zone and letter case do.
    EXPECT_TRUE(SameCompositeId(u"CSG_WGS_84$", u"CSG_WGS_84"));
    EXPECT_FALSE(SameCompositeId(u"CSP_UTM$32N", u"CSP_UTM"));
    EXPECT_FALSE(SameCompositeId(u"csg_wgs_84", u"CSG_WGS_84"));
}

TEST(ExchangeIds, PairsTypesAndTransformLists) {
    // The vertical id doesn't stop a pair from being WGS 84. A second id of just $ is empty, so no
    // | is added.
    EXPECT_TRUE(IsWgs84Pair({u"CSG_WGS_84$", u"CSV_EGM"}));
    EXPECT_EQ(JoinCsPair({u"CSP_A$Z", u"$"}), u"CSP_A$Z");
    EXPECT_EQ(JoinCsPair({u"CSP_A$Z", u"CSV_H"}), u"CSP_A$Z|CSV_H");
    // The marker may stand anywhere in the id, as XCSL_Y shows. CSV_CSG_ holds two markers and
    // must come out GEODETIC, so the order of the tests matters; an id with none falls back to
    // GRID.
    struct Type {
        std::u16string id, word;
    } types[] = {{u"CSG_X", u"GEODETIC"}, {u"XCSL_Y", u"LOCAL"}, {u"CSE_X", u"ECEF"},       {u"CSP_X", u"GRID"},
                 {u"CSV_X", u"VERTICAL"}, {u"OTHER", u"GRID"},   {u"CSV_CSG_", u"GEODETIC"}};
    for (const Type& t : types) EXPECT_EQ(CsTypeWord(t.id), t.word) << U8(t.id);
    // The cut runs from the first opening marker to the last closing one, so the y between two
    // closing tags stays. Without a pair in that order the result is false and the text is left
    // untouched.
    struct Cut {
        std::u16string in, out;
        bool ok;
    } cuts[] = {{u"x<TRANSFORM_LIST a><T/></TRANSFORM_LIST>y</TRANSFORM_LIST>z",
                 u"<TRANSFORM_LIST a><T/></TRANSFORM_LIST>y</TRANSFORM_LIST>", true},
                {u"no markers", u"no markers", false},
                {u"</TRANSFORM_LIST><TRANSFORM_LIST", u"</TRANSFORM_LIST><TRANSFORM_LIST", false}};
    for (const Cut& c : cuts) {
        std::u16string t = c.in;
        EXPECT_EQ(CutTransformList(t), c.ok);
        EXPECT_EQ(t, c.out);
    }
}

TEST(ExchangeIds, GuidTextsAreWellFormedStablePerObjectAndApartAcrossJobs) {
    // The fixed 4 and the 8, 9, A or B are the version and variant digits of a random UUID;
    // letters are upper case and there are no braces.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    // Two default-made keys must differ, or the last inequality below fails.
    GuidKey key, other;
    const std::u16string a = KeyedGuidText(key, u"/jobs/a.quillojob", 1, 5);
    EXPECT_TRUE(std::regex_match(U8(a), form)) << U8(a);
    EXPECT_TRUE(std::regex_match(U8(NewGuidText()), form));
    EXPECT_EQ(KeyedGuidText(key, u"/jobs/a.quillojob", 1, 5), a);
    EXPECT_NE(KeyedGuidText(key, u"/jobs/b.quillojob", 1, 5), a);
    EXPECT_NE(KeyedGuidText(key, u"/jobs/a.quillojob", 2, 5), a);
    EXPECT_NE(KeyedGuidText(key, u"/jobs/a.quillojob", 1, 6), a);
    EXPECT_NE(KeyedGuidText(other, u"/jobs/a.quillojob", 1, 5), a);  // another process
    // The form that appends to a UTF-8 line takes a job hash in place of the path, and must yield
    // the same text as KeyedGuidText.
    std::string line;
    AppendKeyedGuid(line, key, JobHash(u"/jobs/a.quillojob"), 1, 5);
    EXPECT_EQ(line, U8(a));
}

}  // namespace
