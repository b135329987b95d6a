// How the map-data import reads a document's texts and prints a stored
// definition: the reading its documents have always had (blank runs
// condensed, the five entities and character references decoded, other
// references left as written).
#include "MapDataXmlImporter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MapDataXmlText, TextsAsTheImportSeesThem) {
    struct Case {
        const char* what;
        std::string xml;
        const char* text;  // of the root; nullptr: none
    } cases[] = {
        {"blank runs condensed, ends trimmed", "<a>  x \r\n\t y  </a>", "x y"},
        {"CDATA as written", "<a><![CDATA[  <raw>  ]]></a>", "  <raw>  "},
        {"references", "<a>&lt;&#x41;&#66;&amp;&unknown;</a>", "<AB&&unknown;"},
        {"a comment first: no text", "<a><!--c-->t</a>", nullptr},
        {"an element first: no text", "<a><b/>t</a>", nullptr},
        {"byte order mark", "\xEF\xBB\xBF<a>t</a>", "t"},
        {"declaration naming another encoding: read as UTF-8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Caf\xC3\xA9</a>", "Caf\xC3\xA9"},
    };
    for (const auto& c : cases) {
        pugi::xml_document doc;
        ASSERT_TRUE(zava::LoadMapDataXml(doc, c.xml)) << c.what;
        const char* text = zava::GetText(doc.document_element());
        if (!c.text)
            EXPECT_EQ(text, nullptr) << c.what;
        else
            EXPECT_STREQ(text, c.text) << c.what;
    }
    for (const char* bad : {"", "<a><b></a>", "<a>", "text only"}) {
        pugi::xml_document doc;
        EXPECT_FALSE(zava::LoadMapDataXml(doc, bad)) << bad;
    }
}

TEST(MapDataXmlText, DefinitionsPrintOnOneLine) {
    pugi::xml_document doc;
    ASSERT_TRUE(
        zava::LoadMapDataXml(doc,
                             "<datum>\n  <TRANSFORM_LIST A=\"1 &amp; 2\" B='say \"x\"'>\n    <!-- c -->\n    <TRANSFORM/>\n"
                             "    <T>a  &lt;b&gt;\n c</T><![CDATA[d]]>\n  </TRANSFORM_LIST>\n</datum>"));
    EXPECT_EQ(zava::PrintElement(doc.document_element().child("TRANSFORM_LIST")),
              "<TRANSFORM_LIST A=\"1 &amp; 2\" B='say &quot;x&quot;'><!-- c --><TRANSFORM />"
              "<T>a &lt;b&gt; c</T><![CDATA[d]]></TRANSFORM_LIST>");
    // What is printed reads back to the same print.
    pugi::xml_document again;
    ASSERT_TRUE(zava::LoadMapDataXml(again, zava::PrintElement(doc.document_element().child("TRANSFORM_LIST"))));
    EXPECT_EQ(zava::PrintElement(again.document_element()), zava::PrintElement(doc.document_element().child("TRANSFORM_LIST")));
}

}  // namespace
