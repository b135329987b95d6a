#include "microutil/IndentedXmlWriter.h"

#include "microutil/Utf8.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <vector>

namespace fs = std::filesystem;
using microutil::FromUtf8;
using microutil::ToUtf8;
using microutil_test::ReadAll;
using microutil_test::TempDir;
using microutil_test::U;
using microutil_test::WriteAll;

namespace {

TEST(XmlWriter, DocumentPassesXmllint) {
    TempDir dir;
    const fs::path out = dir / "job.xml";
    {
        CXMLWriter w(U(out));
        w.WriteOpenTag(u"Job");
        w.WriteEOL();
        w.WriteComment(u"exported job");
        w.WriteStringTag(u"Name", u"Vermessung M\u00FCller & S\u00F6hne <Nord>", true);
        w.WriteIndent();
        w.Write(u"<Point id=\"P1\" code=\"\u6E2C\u91CF\">");
        w.Write(u"<![CDATA[a < b && c > d]]>");
        w.Write(u"</Point>");
        w.WriteEOL();
        w.WriteIntTag(u"Count", -42, true);
        w.WriteDoubleTag(u"Height", 1.5, true);
        w.WriteCloseTag(u"Job", true, true);
        ASSERT_TRUE(w.IsOK());
    }
    const std::string written = ReadAll(out);
    EXPECT_EQ(written,
              "<?xml version=\"1.0\"?>\n"
              "<Job>\n"
              "    <!-- exported job -->\n"
              "    <Name>Vermessung M\xC3\xBCller &amp; S\xC3\xB6hne &lt;Nord&gt;</Name>\n"
              "    <Point id=\"P1\" code=\"\xE6\xB8\xAC\xE9\x87\x8F\"><![CDATA[a < b && c > d]]></Point>\n"
              "    <Count>-42</Count>\n"
              "    <Height>1.500000</Height>\n"
              "</Job>\n");
    EXPECT_EQ(std::system(("xmllint --noout '" + out.string() + "'").c_str()), 0);
}

TEST(XmlWriter, LayoutAndFailures) {
    TempDir dir;
    const fs::path out = dir / "a.xml";
    {
        CXMLWriter w(U(out));
        w.WriteOpenTag(u"A");
        w.WriteEOL();
        w.WriteStringTag(u"B", u"1", true);
        w.WriteCloseTag(u"A", true, true);
        w.SetIndent(4);
        w.WriteStringTag(u"C", u"2", true);
        w.SetIndent(-3);
        w.WriteIndent();
        // Long texts are written whole.
        w.Write(std::u16string(100001, u'x'));
        w.Write(static_cast<const char16_t*>(nullptr));
        EXPECT_FALSE(w.IsOK());
        w.Write(u"after the failure");
    }
    const std::string text = ReadAll(out);
    const std::string head = "<?xml version=\"1.0\"?>\n<A>\n    <B>1</B>\n</A>\n    <C>2</C>\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.size(), head.size() + 100001u);

    CXMLWriter bad(U(dir / "no" / "x.xml"));
    EXPECT_FALSE(bad.IsOK());
    CXMLWriter none(static_cast<std::FILE*>(nullptr));
    EXPECT_FALSE(none.IsOK());

    std::FILE* full = std::fopen("/dev/full", "w");
    if (full) {
        {
            CXMLWriter w(full);
            w.WriteStringTag(u"A", std::u16string(10000, u'y'), true);
            EXPECT_FALSE(w.IsOK()) << "a write that cannot reach the disk is reported";
        }
        std::fclose(full);
    }
}

}  // namespace
