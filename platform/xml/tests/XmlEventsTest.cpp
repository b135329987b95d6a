#include "xml/XmlEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One line per event: kind, name or value, and the source text of its span.
std::vector<std::string> Describe(const xml::EventReader& r) {
    std::vector<std::string> out;
    for (const auto& e : r.Events()) {
        const std::string span(r.Source().substr(e.start, e.end - e.start));
        switch (e.kind) {
            case xml::Event::Start:
                out.push_back(std::string(e.empty ? "S/ " : "S ") + e.Name() + " " + span);
                break;
            case xml::Event::End:
                out.push_back(std::string("E ") + e.Name() + " " + span);
                break;
            case xml::Event::Text:
                out.push_back(std::string("T ") + e.Value() + "|" + span);
                break;
            case xml::Event::CData:
                out.push_back(std::string("C ") + e.Value() + "|" + span);
                break;
        }
    }
    return out;
}

TEST(XmlEvents, PartsInOrderWithTheirSpans) {
    xml::EventReader r;
    ASSERT_TRUE(
        r.Load("<?xml version=\"1.0\"?>\n<!-- c -->\n<a k='1 &amp; 2'>x &lt;y&gt;<b/><!--in--><?pi z?>"
               "<![CDATA[<raw>]]></a >\n"))
        << r.Error();
    const std::vector<std::string> want = {
        "S a <a k='1 &amp; 2'>", "T x <y>|x &lt;y&gt;", "S/ b <b/>", "E b ", "C <raw>|<![CDATA[<raw>]]>", "E a </a >"};
    EXPECT_EQ(Describe(r), want);
    EXPECT_STREQ(r.Events()[0].node.attribute("k").value(), "1 & 2");
}

TEST(XmlEvents, RefusesWhatIsNotWellFormed) {
    // Each verdict as xmllint --noout gives it on the same text (libxml2 2.9).
    struct Case {
        const char* what;
        std::string text;
        size_t errorOffset;
        size_t eventsBefore;  // parts complete before the error
    } cases[] = {
        {"empty", "", 0, 0},
        {"unclosed root", "<a><b/>", 7, 3},
        {"mismatched end tag", "<a><b></a>", 8, 2},
        {"undefined entity in text", "<a>x &nope; y</a>", 5, 1},
        {"undefined entity in an attribute", "<a><b k=\"&nope;\"/></a>", 9, 1},
        {"invalid character reference", "<a>&#0;</a>", 3, 1},
        {"'<' in an attribute value", "<a k=\"<\"/>", 6, 0},
        {"attribute given twice", "<a><b k=\"1\" k=\"2\"/></a>", 3, 1},
        {"second root", "<a/><b/>", 4, 2},
        {"text after the root", "<a/>junk", 4, 2},
        {"text before the root", "junk<a/>", 0, 0},
        {"CDATA outside the root", "<![CDATA[x]]><a/>", 0, 0},
        {"invalid UTF-8", "<a>\xC3(</a>", 3, 1},
        {"control character", "<a>\x01</a>", 3, 1},
        {"syntax error after a complete element", "<a><b>1</b><<<", 11, 4},
    };
    for (const auto& c : cases) {
        xml::EventReader r;
        EXPECT_FALSE(r.Load(c.text)) << c.what;
        EXPECT_FALSE(r.Error().empty()) << c.what;
        EXPECT_LE(r.ErrorOffset(), c.errorOffset + 1) << c.what;
        EXPECT_EQ(r.Events().size(), c.eventsBefore) << c.what << ": " << r.Error();
        EXPECT_EQ(r.ErrorLine(), 1) << c.what;
    }
    // A declaration that runs to the "?>" of a damaged tag further on: the
    // parser and the source then disagree on the tags, and the walk ends with
    // an element open. That is refused, with no part past the error.
    xml::EventReader r;
    EXPECT_FALSE(r.Load("<?xml versio0.=\"1n\"/>\n<a>p\xFF 2\"><b?></a>\n", xml::Encoding::Latin1));
    EXPECT_FALSE(r.Error().empty());
    for (const xml::Event& e : r.Events()) EXPECT_LE(e.end, r.ErrorOffset());
}

TEST(XmlEvents, EncodingsAndEntities) {
    xml::EventReader r;
    // ISO-8859-1 bytes: E9 is U+00E9, read as such when asked or when the bytes are not UTF-8.
    for (auto enc : {xml::Encoding::Latin1, xml::Encoding::Auto}) {
        ASSERT_TRUE(r.Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"Caf\xE9\"/>", enc)) << r.Error();
        EXPECT_STREQ(r.Events()[0].node.attribute("n").value(), "Caf\xC3\xA9");
    }
    // UTF-8 is read as it stands whatever the declaration names.
    ASSERT_TRUE(r.Load("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a n=\"Caf\xC3\xA9\"/>"));
    EXPECT_STREQ(r.Events()[0].node.attribute("n").value(), "Caf\xC3\xA9");
    // Character references and a byte order mark.
    ASSERT_TRUE(r.Load("\xEF\xBB\xBF<a>&#x41;&#66;&quot;&apos;</a>")) << r.Error();
    EXPECT_STREQ(r.Events()[1].Value(), "AB\"'");
    // An external entity is never fetched nor expanded: its reference is refused.
    const bool ok = r.Load("<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>");
    EXPECT_FALSE(ok);
    for (const auto& e : r.Events()) {
        if (e.kind != xml::Event::Text) continue;
        EXPECT_EQ(std::string(e.Value()).find("root:"), std::string::npos);
    }
    // Line ends in text are normalised; a line count names the error's line.
    ASSERT_TRUE(r.Load("<a>1\r\n2</a>"));
    EXPECT_STREQ(r.Events()[1].Value(), "1\n2");
    EXPECT_FALSE(r.Load("<a>\n\n<b></a>"));
    EXPECT_EQ(r.ErrorLine(), 3);
}

TEST(XmlEvents, Limits) {
    xml::EventReader r;
    std::string deep;
    for (int i = 0; i < 5; ++i) deep += "<a>";
    for (int i = 0; i < 5; ++i) deep += "</a>";
    EXPECT_TRUE(r.Load(deep, xml::Encoding::Utf8, {5, 100}));
    EXPECT_FALSE(r.Load(deep, xml::Encoding::Utf8, {4, 100}));
    EXPECT_TRUE(r.LimitExceeded());
    EXPECT_EQ(r.Events().size(), 4u);
    EXPECT_FALSE(r.Load(deep, xml::Encoding::Utf8, {10, 6}));
    EXPECT_TRUE(r.LimitExceeded());
    EXPECT_EQ(r.Events().size(), 6u);
}

}  // namespace
