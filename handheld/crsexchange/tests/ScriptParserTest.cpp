// The transform-script parser: which elements are kept, the partial tree of
// a failed parse, encodings and entities, limits; the same table through the
// 8-bit build of the same source.
#include "ScriptTestSupport.h"

namespace {

using namespace scripttest;

using Narrow = CoordinateSystemCommunication::BasicTransScriptParser<char, SpacialReferencing::DatumInfo>;

// One row feeds both parser tests: the wide test converts text with W first, the 8-bit test passes
// the same bytes straight in, so a row must hold for both builds.
struct ParseCase {
    const char* what;
    std::string text;  // UTF-8
    bool ok;
    // An empty string stands for a default ScriptElement in the wide test and for an empty
    // printout in the 8-bit test.
    std::string tree;  // ToString of the tree; empty for the empty tree
};

// Success and tree are judged apart, and neither follows from the other. The DOC row parses with
// ok true yet leaves an empty tree, while the row with text after the root fails and still keeps
// "<TRANSFORM_LIST />".
std::vector<ParseCase> Cases() {
    return {
        {"only TRANSFORM and LOCALIZATION_PROJECT children kept",
         "<TRANSFORM_LIST A=\"1\"><TRANSFORM selected=\"true\"><MDL_X p=\"2\"/></TRANSFORM>"
         "<OTHER><TRANSFORM/></OTHER><transform/><TRANSFORMS/><SESSION/><x:TRANSFORM xmlns:x=\"u\"/>"
         "<LOCALIZATION_PROJECT VERSION=\"1.0\"><M/></LOCALIZATION_PROJECT></TRANSFORM_LIST>",
         true,
         "<TRANSFORM_LIST A=\"1\">\n\t<TRANSFORM selected=\"true\">\n\t\t<MDL_X p=\"2\" />\n\t</TRANSFORM>\n"
         "\t<LOCALIZATION_PROJECT VERSION=\"1.0\">\n\t\t<M />\n\t</LOCALIZATION_PROJECT>\n</TRANSFORM_LIST>\n"},
        {"MSHIFT keeps SESSION, drops TRANSFORM", "<MSHIFT><TRANSFORM/><SESSION n=\"1\"><A><B/></A></SESSION></MSHIFT>", true,
         "<MSHIFT>\n\t<SESSION n=\"1\">\n\t\t<A>\n\t\t\t<B />\n\t\t</A>\n\t</SESSION>\n</MSHIFT>\n"},
        {"TRANSFORM_LIST nested inside a TRANSFORM is an ordinary descendant",
         "<TRANSFORM_LIST><TRANSFORM><TRANSFORM_LIST/></TRANSFORM></TRANSFORM_LIST>", true,
         "<TRANSFORM_LIST>\n\t<TRANSFORM>\n\t\t<TRANSFORM_LIST />\n\t</TRANSFORM>\n</TRANSFORM_LIST>\n"},
        {"character data, comments and instructions dropped",
         "<?xml version=\"1.0\"?><!-- c --><TRANSFORM_LIST>text<?pi x?><TRANSFORM>more</TRANSFORM></TRANSFORM_LIST>", true,
         "<TRANSFORM_LIST>\n\t<TRANSFORM />\n</TRANSFORM_LIST>\n"},
        {"unclosed TRANSFORM: false and a childless root", "<TRANSFORM_LIST><TRANSFORM selected=\"true\"><MDL_NONE/>", false,
         "<TRANSFORM_LIST />\n"},
        {"closed children before the error stay",
         "<TRANSFORM_LIST><TRANSFORM a=\"1\"></TRANSFORM><LOCALIZATION_PROJECT><X/></LOCALIZATION_PROJECT>"
         "<TRANSFORM b=\"2\"><Y></Z></TRANSFORM></TRANSFORM_LIST>",
         false,
         "<TRANSFORM_LIST>\n\t<TRANSFORM a=\"1\" />\n\t<LOCALIZATION_PROJECT>\n\t\t<X />\n"
         "\t</LOCALIZATION_PROJECT>\n</TRANSFORM_LIST>\n"},
        {"text after the root", "<TRANSFORM_LIST/><TRANSFORM_LIST/>", false, "<TRANSFORM_LIST />\n"},
        {"duplicate attribute", "<TRANSFORM_LIST a=\"1\" a=\"2\"/>", false, ""},
        {"undefined entity", "<TRANSFORM_LIST a=\"&nope;\"/>", false, ""},
        {"empty TRANSFORM_LIST", "<TRANSFORM_LIST/>", true, "<TRANSFORM_LIST />\n"},
        {"CDATA dropped", "<TRANSFORM_LIST><![CDATA[<TRANSFORM/>]]></TRANSFORM_LIST>", true, "<TRANSFORM_LIST />\n"},
        // xmllint: "Unescaped '<' not allowed in attributes values".
        {"'<' in an attribute value", "<TRANSFORM_LIST><TRANSFORM a=\"<\"/></TRANSFORM_LIST>", false, "<TRANSFORM_LIST />\n"},
        {"TRANSFORM_LIST under another root", "<DOC><TRANSFORM_LIST/></DOC>", true, ""},
        {"empty text", "", false, ""},
        {"UTF-8 declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TRANSFORM_LIST/>", true, "<TRANSFORM_LIST />\n"},
        {"UTF-16 declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><TRANSFORM_LIST/>", true, "<TRANSFORM_LIST />\n"},
        {"entities resolved, then escaped again on printing", "<TRANSFORM_LIST N=\"A&amp;B &#x41;&lt;\"/>", true,
         "<TRANSFORM_LIST N=\"A&amp;B A&lt;\" />\n"},
        {"non-ASCII names and values",
         "<TRANSFORM_LIST N=\"Z\xC3\xBCrich \xE2\x98\x83 \xF0\x9D\x84\x9E\"><TRANSFORM \xC3\xA9=\"1\"/></TRANSFORM_LIST>", true,
         "<TRANSFORM_LIST N=\"Z\xC3\xBCrich \xE2\x98\x83 \xF0\x9D\x84\x9E\">\n\t<TRANSFORM \xC3\xA9=\"1\" />\n"
         "</TRANSFORM_LIST>\n"},
        {"nesting past the depth limit",
         "<TRANSFORM_LIST><TRANSFORM>" +
             [] {
                 std::string s;
                 // The 300 nested A elements sit under TRANSFORM_LIST and TRANSFORM, which makes
                 // 302 levels. The closing tags match, so the text is well formed and depth alone
                 // is the reason for refusal. The TRANSFORM is never completed, hence the
                 // childless root in the expected tree.
                 for (int i = 0; i < 300; ++i) s += "<A>";
                 for (int i = 0; i < 300; ++i) s += "</A>";
                 return s + "</TRANSFORM></TRANSFORM_LIST>";
             }(),
         false, "<TRANSFORM_LIST />\n"},
    };
}

TEST(ScriptParser, RetainingRulesAndPartialTrees) {
    for (const auto& c : Cases()) {
        // A fresh parser for each row keeps the partial tree of one failed case from showing up in
        // the next.
        TransScriptParser parser;
        const std::u16string text = W(c.text);
        EXPECT_EQ(parser.ParseScript(text.c_str()), c.ok) << c.what;
        // The empty tree is compared as an object, because its printout is an empty string and
        // could not be told from a tree that the printer refuses.
        if (c.tree.empty())
            EXPECT_EQ(parser.GetScriptTree(), ScriptElement()) << c.what;
        else {
            EXPECT_EQ(N(parser.GetScriptTree().ToString()), c.tree) << c.what;
            // The printout of a partial tree must itself be well-formed XML, so rows with ok false
            // pass through xmllint too.
            EXPECT_EQ(XmlLintErrors(parser.GetScriptTree().ToString()), "") << c.what;
        }
        EXPECT_EQ(parser.GetScriptTree(), parser.GetScriptTree()) << c.what;  // reading changes nothing
    }
}

TEST(ScriptParser, EightBitBuildGivesTheSameTrees) {
    for (const auto& c : Cases()) {
        Narrow parser;
        EXPECT_EQ(parser.ParseScript(c.text.c_str()), c.ok) << c.what;
        // A text refused before its first element prints as nothing, never as "< />".
        EXPECT_EQ(parser.GetScriptTree().ToString(), c.tree) << c.what;
    }
}

TEST(ScriptParser, LineBreaksAndTabsInValuesSurvivePrintAndParse) {
    // A parser turns raw tab, LF and CR in an attribute value into spaces
    // (XML 1.0, attribute-value normalisation); the printer writes them as
    // character references, which come back as themselves.
    const std::u16string values[] = {u"line 1\nline 2", u"a\tb", u"x\r\ny", u"\t\n\r", u" lead and trail ", u"&#10; as text"};
    for (const auto& v : values) {
        ScriptElement e = Element(u"TRANSFORM_LIST", {{u"REMARKS", v}});
        // The element has one attribute and no children, so the printout is a single line whose
        // last character is a line feed.
        const std::u16string text = e.ToString();
        // find_first_of gives the lowest position, so equality with size() - 1 proves that no raw
        // tab, LF or CR stands anywhere earlier in the text.
        EXPECT_EQ(text.find_first_of(u"\t\n\r"), text.size() - 1) << N(text);  // only the closing line feed
        EXPECT_EQ(XmlLintErrors(text), "");
        TransScriptParser parser;
        ASSERT_TRUE(parser.ParseScript(text.c_str()));
        // The value "&#10; as text" is the counter-check: its ampersand has to be escaped on
        // printing, otherwise it would come back as a line feed instead of five literal
        // characters.
        EXPECT_EQ(parser.GetScriptTree().attributes.at(u"REMARKS"), v) << N(text);
        Narrow narrow;
        ASSERT_TRUE(narrow.ParseScript(N(text).c_str()));
        // The 8-bit side is checked by printing again, which shows that parse and print are
        // inverse there as well.
        EXPECT_EQ(narrow.GetScriptTree().ToString(), N(text));
    }
    EXPECT_EQ(N(Element(u"A", {{u"v", u"1\n2\t3\r"}}).ToString()), "<A v=\"1&#10;2&#9;3&#13;\" />\n");
}

TEST(ScriptParser, PrinterAndParserShareTheDepthLimit) {
    // A chain of n nested elements, the root included.
    auto chain = [](size_t n) {
        // The second level has to be a TRANSFORM, since other children of the list are dropped by
        // the parser and the round trip would lose the chain. From the third level on the name is
        // free. With n = 1 the loop does not run and the root stands alone.
        ScriptElement root = Element(u"TRANSFORM_LIST");
        ScriptElement* at = &root;
        for (size_t i = 1; i < n; ++i) {
            at->children.push_back(Element(i == 1 ? u"TRANSFORM" : u"JOINT_ADAPTER"));
            // Each children vector receives a single push_back, so the pointer into it stays valid
            // while the next level is added.
            at = &at->children.back();
        }
        return root;
    };
    const size_t limit = ScriptElement::kDepthLimit;
    EXPECT_EQ(TransScriptParser::kDefaultDepthLimit, limit);
    const std::u16string deepest = chain(limit).ToString();
    // A tree that is too deep prints as an empty string, so this stops the test before the
    // comparisons below could run on nothing.
    ASSERT_FALSE(deepest.empty());
    TransScriptParser parser;
    EXPECT_TRUE(parser.ParseScript(deepest.c_str()));
    EXPECT_EQ(parser.GetScriptTree().ToString(), deepest);
    // One level more is neither printed nor, written by hand, parsed.
    EXPECT_EQ(chain(limit + 1).ToString(), u"");
    // The wrapper adds one level to a text that was just accepted. X is not a root the parser
    // keeps, so the refusal also shows that depth is counted for elements that never enter the
    // tree.
    std::u16string deeper = u"<X>" + deepest + u"</X>";
    EXPECT_FALSE(parser.ParseScript(deeper.c_str()));
}

TEST(ScriptParser, AmpersandArrivesPlain) {
    const ScriptElement t = Tree("<TRANSFORM_LIST N=\"A&amp;B\"/>");
    EXPECT_EQ(t.attributes.at(u"N"), u"A&B");
}

TEST(ScriptParser, RefusedTextsLeaveNothing) {
    TransScriptParser parser;
    const std::u16string first = u"<TRANSFORM_LIST><TRANSFORM/></TRANSFORM_LIST>";
    // The parser has to hold a tree before a refused text is given to it; only then does the empty
    // tree afterwards prove that the old one was cleared.
    ASSERT_TRUE(parser.ParseScript(first.c_str()));

    std::u16string lone = u"<TRANSFORM_LIST N=\"a";
    // A high surrogate without its partner cannot be written as a universal character name in a
    // literal, so it is appended as a bare code unit. The closing quote after it is no low
    // surrogate, which makes the text invalid UTF-16.
    lone += char16_t(0xD800);
    lone += u"\"/>";
    EXPECT_FALSE(parser.ParseScript(lone.c_str()));
    EXPECT_EQ(parser.GetScriptTree(), ScriptElement());

    // Refills the tree, so that the null pointer is seen to clear it as well.
    ASSERT_TRUE(parser.ParseScript(first.c_str()));
    EXPECT_FALSE(parser.ParseScript(nullptr));
    EXPECT_EQ(parser.GetScriptTree(), ScriptElement());

    // Over the size limit: refused unread, also by a copy of the parser.
    parser.SetSizeLimit(2 * first.size() - 2);
    TransScriptParser copy = parser;
    // The limit counts bytes, two per char16_t. The text has 45 units, thus 90 bytes: a limit of
    // 88 refuses it, and the limit travels with the copy.
    EXPECT_FALSE(copy.ParseScript(first.c_str()));
    EXPECT_EQ(copy.GetScriptTree(), ScriptElement());
    // The limit is inclusive: 90 bytes pass under a limit of 90.
    parser.SetSizeLimit(2 * first.size());
    EXPECT_TRUE(parser.ParseScript(first.c_str()));
    EXPECT_EQ(TransScriptParser().GetSizeLimit(), size_t{16} << 20);
}

TEST(ScriptParser, SecondParseKeepsNothingOfTheFirst) {
    TransScriptParser parser;
    const std::u16string a = u"<TRANSFORM_LIST X=\"1\"><TRANSFORM/></TRANSFORM_LIST>";
    const std::u16string b = u"<MSHIFT><SESSION/></MSHIFT>";
    // The two scripts differ in root name, attributes and child kind, so a leftover of any of them
    // would show in the printout of the second.
    ASSERT_TRUE(parser.ParseScript(a.c_str()));
    ASSERT_TRUE(parser.ParseScript(b.c_str()));
    EXPECT_EQ(parser.GetScriptTree().ToString(), u"<MSHIFT>\n\t<SESSION />\n</MSHIFT>\n");
    EXPECT_EQ(TransScriptParser().GetScriptTree(), ScriptElement());
}

}  // namespace
