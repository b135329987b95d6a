// The transform-script tree: its printed form, equality, id kinds and the
// three TRANSFORM_LIST queries.
#include "ScriptTestSupport.h"

namespace {

using namespace scripttest;

TEST(ScriptTreePrint, FiveLineExampleIsByteExact) {
    const ScriptElement list =
        Element(u"TRANSFORM_LIST", {}, {Element(u"TRANSFORM", {{u"selected", u"true"}}, {Element(u"MDL_NONE")})});
    EXPECT_EQ(list.ToString(0, 0),
              u"<TRANSFORM_LIST>\n"
              u"\t<TRANSFORM selected=\"true\">\n"
              u"\t\t<MDL_NONE />\n"
              u"\t</TRANSFORM>\n"
              u"</TRANSFORM_LIST>\n");
    EXPECT_EQ(Element(u"MDL_NONE").ToString(), u"<MDL_NONE />\n");
    EXPECT_EQ(Element(u"A").ToString(-3, -1), u"<A />\n");  // no indentation, nothing skipped
}

TEST(ScriptTreePrint, AttributesInCodeUnitOrderAndValuesEscaped) {
    ScriptElement e;
    e.name = u"E";
    e.attributes[u"b"] = u"1";
    e.attributes[u"a"] = u"<&\"x\"'>";
    e.attributes[u"B"] = u"3";
    EXPECT_EQ(e.ToString(), u"<E B=\"3\" a=\"&lt;&amp;&quot;x&quot;&apos;&gt;\" b=\"1\" />\n");
    // Names are never escaped; XmlSafeStr leaves control and non-ASCII units alone.
    EXPECT_EQ(ScriptElement::XmlSafeStr(u"a&b\x01\u00E9"), u"a&amp;b\x01\u00E9");
    EXPECT_EQ(ScriptElement::XmlSafeStr(u""), u"");
}

TEST(ScriptTreePrint, SkipLevels) {
    const ScriptElement root = Element(u"R", {}, {Element(u"A", {}, {Element(u"A1"), Element(u"A2")}), Element(u"B")});
    struct Case {
        int indent, skip;
        std::u16string text;
    } cases[] = {
        {0, 1, u"\t<A>\n\t\t<A1 />\n\t\t<A2 />\n\t</A>\n\t<B />\n"},  // both children whole
        {0, 2, u"\t\t<A1 />\n\t\t<A2 />\n"},                          // the first child's children only
        {0, 3, u""},                                                  // A1 has no children to print
        {1, 2, u"\t\t\t<A1 />\n\t\t\t<A2 />\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(root.ToString(c.indent, c.skip), c.text) << c.indent << "/" << c.skip;
    EXPECT_EQ(Element(u"R").ToString(0, 1), u"");
    EXPECT_EQ(Element(u"R").ToString(0, 2), u"");
}

TEST(ScriptTreePrint, UnprintableCharactersBecomeReplacementAndEveryTextParses) {
    ScriptElement e = Element(u"TRANSFORM_LIST");
    e.attributes[u"ID"] = std::u16string(u"a\x01") + char16_t(0xD800) + u"b\uFFFE\t\n\r" + char16_t(0xDC00) + u"\U0001D11E<&\"";
    const std::u16string text = e.ToString();
    EXPECT_EQ(text, u"<TRANSFORM_LIST ID=\"a\uFFFD\uFFFDb\uFFFD&#9;&#10;&#13;\uFFFD\U0001D11E&lt;&amp;&quot;\" />\n");
    EXPECT_EQ(XmlLintErrors(text), "");
    TransScriptParser parser;
    EXPECT_TRUE(parser.ParseScript(text.c_str()));
}

TEST(ScriptTreeEquality, ByPrintedText) {
    ScriptElement a = Element(u"T", {{u"x", u"1"}, {u"y", u"2"}}, {Element(u"P"), Element(u"Q")});
    ScriptElement b;
    b.name = u"T";
    b.attributes[u"y"] = u"2";
    b.attributes[u"x"] = u"1";
    b.children = {Element(u"P"), Element(u"Q")};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.children.reverse();
    EXPECT_TRUE(a != b);
    ScriptElement c = a;  // deep copy
    c.children.front().attributes[u"z"] = u"3";
    EXPECT_NE(a, c);
    a = a;
    EXPECT_EQ(a.children.size(), 2u);
}

TEST(ScriptTreeIds, KindFromPrefix) {
    struct Case {
        const char16_t* id;
        int type;
    } cases[] = {{u"CSE_WGS_84", 1}, {u"CSG_WGS_84", 2}, {u"CSP_ETRS89", 3}, {u"CSL_SITE", 4},
                 {u"CSV_EGM96", 0},  {u"csg_WGS_84", 0}, {u"XCSG_A", 0},     {u"", 0}};
    for (const auto& c : cases) EXPECT_EQ(ScriptElement::CsIdToType(c.id), c.type) << N(c.id);
}

TEST(ScriptTreeQueries, DefinedLocalizableAndCount) {
    const std::string mp =
        "<MATCHING_PAIRS><MATCHING_PAIR HORIZONTAL_CONTROL=\"1\" VERTICAL_CONTROL=\"1\"/>"
        "<MATCHING_PAIR HORIZONTAL_CONTROL=\"0\" VERTICAL_CONTROL=\"1\"/><MATCHING_PAIR/>"
        "</MATCHING_PAIRS>";
    struct Case {
        const char* what;
        std::string xml;
        bool defined, localizable;
        unsigned count;
    } cases[] = {
        {"selected with a model", "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><MDL_IDENTICAL/></TRANSFORM></TRANSFORM_LIST>",
         true, false, 0},
        {"selected TRUE is not selected",
         "<TRANSFORM_LIST><TRANSFORM selected=\"TRUE\"><MDL_IDENTICAL/></TRANSFORM></TRANSFORM_LIST>", false, false, 0},
        {"selected 1 is not selected", "<TRANSFORM_LIST><TRANSFORM selected=\"1\"/></TRANSFORM_LIST>", false, false, 0},
        {"two selected, one MDL_NONE",
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><MDL_IDENTICAL/></TRANSFORM>"
         "<TRANSFORM selected=\"true\"><MDL_NONE/></TRANSFORM></TRANSFORM_LIST>",
         false, true, 0},
        {"MDL_NONE inside a joint adapter is not seen",
         "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><JOINT_ADAPTER><MDL_NONE/></JOINT_ADAPTER></TRANSFORM>"
         "</TRANSFORM_LIST>",
         true, false, 0},
        {"localization only",
         "<TRANSFORM_LIST><LOCALIZATION_PROJECT VERSION=\"1.0\">" + mp + "</LOCALIZATION_PROJECT></TRANSFORM_LIST>", false, true,
         2},
        {"two pair lists count together",
         "<TRANSFORM_LIST><LOCALIZATION_PROJECT VERSION=\"1.0\">" + mp + mp + "</LOCALIZATION_PROJECT></TRANSFORM_LIST>", false,
         true, 4},
        {"version 1.1 counts nothing",
         "<TRANSFORM_LIST><LOCALIZATION_PROJECT VERSION=\"1.1\">" + mp + "</LOCALIZATION_PROJECT></TRANSFORM_LIST>", false, true,
         0},
        {"version with a trailing blank counts nothing",
         "<TRANSFORM_LIST><LOCALIZATION_PROJECT VERSION=\"1.0 \">" + mp + "</LOCALIZATION_PROJECT></TRANSFORM_LIST>", false, true,
         0},
        {"no version counts nothing", "<TRANSFORM_LIST><LOCALIZATION_PROJECT>" + mp + "</LOCALIZATION_PROJECT></TRANSFORM_LIST>",
         false, true, 0},
        {"MSHIFT root", "<MSHIFT><SESSION/></MSHIFT>", false, false, 0},
    };
    for (const auto& c : cases) {
        const ScriptElement t = Tree(c.xml);
        EXPECT_EQ(t.isTransformationDefined(), c.defined) << c.what;
        EXPECT_EQ(t.isTransformationLocalizable(), c.localizable) << c.what;
        EXPECT_EQ(t.getLocalizationCount(), c.count) << c.what;
    }
    const ScriptElement empty;
    EXPECT_FALSE(empty.isTransformationDefined());
    EXPECT_FALSE(empty.isTransformationLocalizable());
    EXPECT_EQ(empty.getLocalizationCount(), 0u);
}

}  // namespace
