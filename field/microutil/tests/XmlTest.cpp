#include "microutil/XmlReader.h"
#include "microutil/XmlWriter.h"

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

// Records every piece; kind -1 marks a text.
class RecordingReader : public CXMLReader {
public:
    struct Piece {
        int kind;
        std::string text;
        bool operator==(const Piece&) const = default;
    };
    void OnTag(int kind, const std::u16string& tag) override { pieces.push_back({kind, ToUtf8(tag)}); }
    void OnText(const std::u16string& text) override { pieces.push_back({-1, ToUtf8(text)}); }
    bool ReadFile(const fs::path& p) { return Read(U(p)); }
    void ReadText(std::string_view s) { ReadBuffer(s); }
    std::vector<Piece> pieces;
};

std::ostream& operator<<(std::ostream& os, const RecordingReader::Piece& p) {
    return os << "{" << p.kind << ", \"" << p.text << "\"}";
}

TEST(XmlReader, TagKindsAndTexts) {
    RecordingReader r;
    r.ReadText("<?xml version=\"1.0\"?>\n<a x=\"1\">hi</a><b/>"
               "<![CDATA[if (a > b) x]]><!--x--><!-- long comment > here -->"
               "<!DOCTYPE job>tail");
    using P = RecordingReader::Piece;
    const std::vector<P> expected = {
        {3, "?xml version=\"1.0\"?"}, {-1, "\n"}, {0, "a x=\"1\""}, {-1, "hi"}, {1, "a"}, {0, "b/"},
        {2, "DATA[if (a > b) x]"}, {0, "!--x--"}, {2, " long comment > here -"}, {2, "CTYPE jo"},
    };
    EXPECT_EQ(r.pieces, expected);

    RecordingReader none;
    none.ReadText("no tags at all");
    EXPECT_TRUE(none.pieces.empty());
    RecordingReader cut;
    cut.ReadText("<a>text<b");
    EXPECT_EQ(cut.pieces, (std::vector<P>{{0, "a"}, {-1, "text"}}));
    RecordingReader ff;
    ff.ReadText("<a>\xFF<b>");
    EXPECT_EQ(ff.pieces, (std::vector<P>{{0, "a"}}));

    TempDir dir;
    EXPECT_FALSE(r.ReadFile(dir / "missing.xml"));
    WriteAll(dir / "empty.xml", "");
    EXPECT_TRUE(r.ReadFile(dir / "empty.xml"));
}

// Writes back every piece the reader delivers, tags through the writer's raw
// Write, so that the document comes out as it went in.
class CopyingReader : public CXMLReader {
public:
    explicit CopyingReader(CXMLWriter& w) : w_(w) {}
    void OnTag(int kind, const std::u16string& tag) override {
        if (kind == TAG_INSTRUCTION && tag.rfind(u"?xml ", 0) == 0) return;  // the writer has its own
        // A special tag arrives without its first four and last two characters.
        if (kind == TAG_SPECIAL) {
            const bool cdata = tag.rfind(u"DATA[", 0) == 0;
            w_.Write(u"<!" + std::u16string(cdata ? u"[C" : u"--") + tag + (cdata ? u"]>" : u"->"));
            return;
        }
        w_.Write(kind == TAG_CLOSE ? u"</" + tag + u">" : u"<" + tag + u">");
    }
    void OnText(const std::u16string& text) override {
        if (!skippedFirstLineFeed_ && text == u"\n") {
            skippedFirstLineFeed_ = true;
            return;
        }
        w_.Write(text);
    }
    bool ReadFile(const fs::path& p) { return Read(U(p)); }

private:
    CXMLWriter& w_;
    bool skippedFirstLineFeed_ = false;
};

TEST(XmlReaderWriter, RoundTripPassesXmllint) {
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

    const fs::path copy = dir / "copy.xml";
    {
        CXMLWriter w(U(copy));
        CopyingReader r(w);
        ASSERT_TRUE(r.ReadFile(out));
        w.WriteEOL();  // text after the last tag is never delivered
        ASSERT_TRUE(w.IsOK());
    }
    EXPECT_EQ(ReadAll(copy), written);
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
