#include "utils/XmlWriter.h"

#include "mztest/TestFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace {

// The standard output of a command, and its exit status.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buf{};
    for (size_t n; (n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0;) out.append(buf.data(), n);
    const int rc = pclose(pipe.release());
    if (status) *status = rc;
    return out;
}

const xml::Layout kFlat{};
const xml::Layout kTabs{"\t", "\n", true};
const xml::Layout kCrLf{"  ", "\r\n", true, xml::EmptyElement::Pair};
const xml::Layout kSpaced{"", "\n", false, xml::EmptyElement::ShortSpaced};

TEST(XmlWriter, Documents) {
    struct Case {
        const char* what;
        xml::Layout layout;
        std::function<void(xml::Writer&)> write;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"empty elements, flat", kFlat,
         [](xml::Writer& w) { w.Declaration().Start("a").Start("b").End().Start("c").Attribute("k", "v").End().End(); },
         R"(<?xml version="1.0" encoding="utf-8"?><a><b/><c k="v"/></a>)"},
        {"empty elements as pairs and spaced", kSpaced, [](xml::Writer& w) { w.Start("a").Start("b").End().End(); },
         "<a><b /></a>"},
        {"nesting and indentation", kTabs,
         [](xml::Writer& w) {
             w.Declaration("").Start("kml").Start("Folder").Element("name", "n").Start("Placemark").End().End();
             w.Comment("c").EndAll();
         },
         "<?xml version=\"1.0\"?>\n<kml>\n\t<Folder>\n\t\t<name>n</name>\n\t\t<Placemark/>\n\t</Folder>\n\t<!--c-->\n</kml>"},
        {"standalone declaration", kFlat, [](xml::Writer& w) { w.Declaration("utf-8", true).Start("a").End(); },
         R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?><a/>)"},
        {"CR LF, empty pairs", kCrLf,
         [](xml::Writer& w) { w.Declaration().Start("a").Start("b").Start("c").End().End().Element("d", "x").End().Break(); },
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>\r\n  <b>\r\n    <c></c>\r\n  </b>\r\n  <d>x</d>\r\n</a>\r\n"},
        // No white space is added inside an element that holds text.
        {"mixed content", kTabs, [](xml::Writer& w) { w.Start("p").Text("a ").Element("b", "c").Text(" d").End(); },
         "<p>a <b>c</b> d</p>"},
        {"explicit layout", xml::Layout{"\t", "\r\n"},
         [](xml::Writer& w) { w.Start("a").Break(1).Element("b", "1").Break(0).End(); }, "<a>\r\n\t<b>1</b>\r\n</a>"},
        {"escaping in text and attributes", kFlat,
         [](xml::Writer& w) { w.Start("e").Attribute("v", "&<>\"'\t\n\r").Text("&<>\"'\t\n\r").End(); },
         "<e v=\"&amp;&lt;&gt;&quot;&apos;&#9;&#10;&#13;\">&amp;&lt;&gt;&quot;&apos;\t\n\r</e>"},
        {"control characters", kFlat,
         [](xml::Writer& w) { w.Start("e").Attribute("v", std::string_view("a\0b", 3)).Text("\x01\x1f\x7f").End(); },
         "<e v=\"a b\">  \x7f</e>"},
        // Ill-formed UTF-8 (a stray continuation byte, a truncated sequence) as
        // U+FFFD, as Python's "replace" error handler gives it:
        // b"a\x80b\xe2\x82".decode("utf-8", "replace") == "a\ufffdb\ufffd".
        {"ill-formed UTF-8", kFlat,
         [](xml::Writer& w) {
             w.Start("e")
                 .Attribute("v",
                            "a\x80"
                            "b\xe2\x82")
                 .Text("\xff")
                 .CData("\xc3")
                 .End();
         },
         "<e v=\"a\xef\xbf\xbd"
         "b\xef\xbf\xbd\">\xef\xbf\xbd<![CDATA[\xef\xbf\xbd]]></e>"},
        // A CDATA section or a comment escapes nothing: its controls become blanks
        // too, and the two non-characters U+FFFE and U+FFFF become U+FFFD everywhere.
        {"controls in CDATA and comments", kFlat,
         [](xml::Writer& w) {
             w.Start("d")
                 .CData(
                     "a\x1b[2J\x07"
                     "b\t\n")
                 .Text("\xef\xbf\xbe")
                 .End()
                 .Comment(
                     "\x01"
                     "c\xef\xbf\xbf");
         },
         "<d><![CDATA[a [2J b\t\n]]>\xef\xbf\xbd</d><!-- c\xef\xbf\xbd-->"},
        {"CDATA split at its end marker", kFlat, [](xml::Writer& w) { w.Start("d").CData("a]]>b<&").End(); },
         "<d><![CDATA[a]]]]><![CDATA[>b<&]]></d>"},
        {"comment dashes", kFlat, [](xml::Writer& w) { w.Comment("a--b-"); }, "<!--a- -b- -->"},
        // A frame left open: the bytes end with the start tag.
        {"frame", kFlat, [](xml::Writer& w) { w.Start("kml").Attribute("x", "1").Flush().End(); }, "<kml x=\"1\"></kml>"},
        {"raw markup kept", kFlat, [](xml::Writer& w) { w.Start("a").Raw("<T x='1'>&amp;</T>").End(); },
         "<a><T x='1'>&amp;</T></a>"},
    };
    const mztest::TempFolder dir("xmlwriter-");
    for (const Case& c : cases) {
        std::string out;
        xml::Writer w(out, c.layout);
        c.write(w);
        EXPECT_EQ(w.Depth(), 0) << c.what;
        EXPECT_EQ(out, c.bytes) << c.what;
        // Every output must be well-formed to a conforming parser (a
        // fragment inside an element of its own).
        int status = -1;
        const std::string doc = out.rfind("<?xml", 0) == 0 ? out : "<w>" + out + "</w>";
        Shell("xmllint --noout '" + dir.Write("doc.xml", doc) + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << c.what;
    }
}

// xmllint reads back the texts written: what a parser sees is the value given
// (control characters as blanks, line breaks in attributes kept).
TEST(XmlWriter, ValuesComeBackFromAParser) {
    const std::string value = "A&B <x> \"q\" 'a'\tb\nc";
    std::string out;
    xml::Writer(out, kTabs)
        .Declaration()
        .Start("r")
        .Attribute("v", value)
        .Start("t")
        .Text(value)
        .End()
        .Start("c")
        .CData(value + "]]>")
        .End()
        .End();
    const mztest::TempFolder dir("xmlwriter-");
    const std::string file = dir.Write("values.xml", out);
    EXPECT_EQ(Shell("xmllint --xpath 'string(/r/@v)' '" + file + "'"), value + "\n");
    EXPECT_EQ(Shell("xmllint --xpath 'string(/r/t)' '" + file + "'"), value + "\n");
    EXPECT_EQ(Shell("xmllint --xpath 'string(/r/c)' '" + file + "'"), value + "]]>\n");
}

TEST(XmlWriter, StreamAndString) {
    std::ostringstream stream;
    std::string text;
    for (auto* w : {new xml::Writer(stream, kCrLf), new xml::Writer(text, kCrLf)}) {
        w->Declaration().Start("a").Element("b", "\xc3\xa9").EndAll();
        EXPECT_TRUE(w->Good());
        delete w;
    }
    EXPECT_EQ(stream.str(), text);
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a>\r\n  <b>\xc3\xa9</b>\r\n</a>");
}

// A stored form with one attribute a line (the coordinate library's
// listings): the white space before each attribute and before the end of the
// start tag is the caller's; anything but white space there is refused.
TEST(XmlWriter, WhiteSpaceInsideAStartTag) {
    std::string out;
    xml::Writer w(out);
    w.Start("LIST");
    for (const char* name : {"A", "B"}) w.Attribute(name, "v<", " \n\t");
    w.Flush(" \n").Break().Raw("\t").Start("ITEM").Attribute("NAME", "n").Attribute("selected", "true", " \n\t");
    w.Flush().Break().Raw("\t").End().Break().End();
    EXPECT_EQ(out, "<LIST \n\tA=\"v&lt;\" \n\tB=\"v&lt;\" \n>\n\t<ITEM NAME=\"n\" \n\tselected=\"true\">\n\t</ITEM>\n</LIST>");
    std::string refused;
    xml::Writer r(refused);
    r.Start("x");
    for (const char* lead : {"", "x", " a", "\v"}) EXPECT_THROW(r.Attribute("a", "b", lead), std::invalid_argument) << lead;
    EXPECT_THROW(r.Flush("/"), std::invalid_argument);
    r.Flush(" ").End();
    EXPECT_EQ(refused, "<x ></x>");
    // Minimal escaping as a layout's choice.
    std::string minimal;
    xml::Writer m(minimal, {"", "\n", false, xml::EmptyElement::Short, xml::Escaping::Minimal});
    m.Start("x").Attribute("a", "'>\"").Text("\"'>").End();
    EXPECT_EQ(minimal, "<x a=\"'>&quot;\">\"'&gt;</x>");
}

TEST(XmlWriter, MisuseIsRefused) {
    std::string out;
    xml::Writer w(out);
    EXPECT_THROW(w.End(), std::logic_error);
    EXPECT_THROW(w.Attribute("a", "b"), std::logic_error);
    for (const char* name : {"", "1a", "a b", "a>", "a\"", "-a", "a/b"})
        EXPECT_THROW(w.Start(name), std::invalid_argument) << name;
    w.Start("x:y-z.1_\xc3\xa9").Text("t");
    EXPECT_THROW(w.Attribute("a", "b"), std::logic_error);
    EXPECT_THROW(w.Declaration(), std::logic_error);
    w.End();
    EXPECT_EQ(out, "<x:y-z.1_\xc3\xa9>t</x:y-z.1_\xc3\xa9>");
}

}  // namespace
