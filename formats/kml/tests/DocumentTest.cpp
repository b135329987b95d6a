// The KML reader over real and small documents, and the coordinate and
// colour values read from element texts.
#include "kml/Coordinates.h"
#include "kml/Document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream o;
    o << in.rdbuf();
    return o.str();
}

// features.kml is GDAL 3.6.2's "ogr2ogr -f KML" of testdata/gisimport/features.csv
// (testdata/README.md): three points, a line and a polygon in one folder.
TEST(KmlDocument, ReadsTheOgrFile) {
    const kml::Document doc(ReadFile(MZ_TESTDATA_DIR "/gisimport/features.kml"));
    EXPECT_EQ(doc.Root().Name(), "kml");
    const kml::Element folder = doc.Find("FOLDER");
    ASSERT_TRUE(folder);
    std::vector<std::string> names;
    std::vector<size_t> tuples;
    folder.ForChildren([&](const kml::Element& e) {
        if (!e.Is("Placemark")) return;
        names.emplace_back(e.FindDescendant("name").Text());
        tuples.push_back(kml::ParseCoordinates(e.FindDescendant("coordinates").Text()).size());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"Station A", "Station B", "Station C", "Road", "Field"}));
    EXPECT_EQ(tuples, (std::vector<size_t>{1, 1, 1, 3, 5}));
    // The values as the file writes them (features.csv: Station A 37.6173 55.7558 151.25).
    const auto a = kml::ParseCoordinates(doc.Find("coordinates").Text());
    EXPECT_EQ(a[0], (kml::Tuple{37.6173, 55.7558, 151.25}));
    uint32_t colour = 0;
    ASSERT_TRUE(kml::ParseColor(doc.Find("color").Text(), colour));
    EXPECT_EQ(colour, 0x0000FFu);  // ff0000ff: red
}

TEST(KmlDocument, TextsEntitiesAndSource) {
    const std::string text =
        "\xEF\xBB\xBF<kml><Document id=\"YQV\" version=\"1.1\">\r\n"
        "<name>  A&amp;B &lt;x&gt; &quot;q&quot; &apos; &#65;&#x42;&#x1F600; </name>"
        "<d>one<b/>  <![CDATA[ <raw> ]]> two </d>"
        "<datum><![CDATA[first]]><![CDATA[<TRANSFORM_LIST A=\"1\"/>]]></datum>"
        "<datum>x<TRANSFORM_LIST\n\tSOURCE=\"CSG&amp;1\" T='a>b'><TRANSFORM NAME=\"T\"><MDL_NONE /></TRANSFORM>"
        "<!-- </TRANSFORM_LIST> --></TRANSFORM_LIST></datum>"
        "</Document></kml>";
    const kml::Document doc(text);
    const kml::Element d = doc.Find("document");
    EXPECT_EQ(d.Attribute("id"), "YQV");
    EXPECT_EQ(d.Attribute("ID"), "");  // attribute names are exact
    EXPECT_FALSE(d.HasAttribute("guid"));
    EXPECT_EQ(d.AttributeCount(), 2u);
    EXPECT_EQ(d.AttributeValue(1), "1.1");
    EXPECT_EQ(doc.Find("name").Text(), "A&B <x> \"q\" ' AB\xF0\x9F\x98\x80");
    // A stray "&" stays as text, as other programs' files have it.
    EXPECT_EQ(kml::Document("<kml>R&D &bad;</kml>").Root().Text(), "R&D &bad;");
    // Runs of text trimmed, blank runs dropped, CDATA as written.
    EXPECT_EQ(doc.Find("d").Text(), "one <raw> two");
    EXPECT_EQ(doc.Find("datum").LastCData(), "<TRANSFORM_LIST A=\"1\"/>");
    const kml::Element list = doc.Find("transform_list");
    EXPECT_EQ(list.Attribute("SOURCE"), "CSG&1");
    EXPECT_EQ(list.StartTagSource(), "TRANSFORM_LIST\n\tSOURCE=\"CSG&amp;1\" T='a>b'");
    EXPECT_EQ(list.Source(),
              "<TRANSFORM_LIST\n\tSOURCE=\"CSG&amp;1\" T='a>b'><TRANSFORM NAME=\"T\"><MDL_NONE /></TRANSFORM>"
              "<!-- </TRANSFORM_LIST> --></TRANSFORM_LIST>");
    // "<!--->" opens a comment and does not close it: the markup inside
    // belongs to the comment, for the source as for the parser.
    const kml::Document dashes("<kml><a><!---><b>--><c/></a></kml>");
    EXPECT_EQ(dashes.Find("a").Source(), "<a><!---><b>--><c/></a>");
    EXPECT_FALSE(dashes.Find("b"));
    EXPECT_EQ(dashes.Find("c").Source(), "<c/>");
    const kml::Element none = doc.Find("MDL_NONE");
    EXPECT_TRUE(none.IsEmptyTag());
    EXPECT_EQ(none.Source(), "<MDL_NONE />");
    EXPECT_FALSE(list.IsEmptyTag());
    EXPECT_FALSE(doc.Find("nothing"));
    EXPECT_EQ(kml::Element().Text(), "");
}

TEST(KmlDocument, EntitiesOfRawTextAreDecoded) {
    const struct {
        const char *in, *out;
    } cases[] = {{"A&amp;B &lt;x&gt; &quot;q&quot; &apos;", "A&B <x> \"q\" '"},
                 {"&#65;&#x42;&#x1F600;", "AB\xF0\x9F\x98\x80"},
                 {"&unknown; & &#xD800; &#0; &#x110000; &#12x;", "&unknown; & &#xD800; &#0; &#x110000; &#12x;"}};
    for (const auto& c : cases) EXPECT_EQ(kml::DecodeEntities(c.in), c.out) << c.in;
}

// The events a tag state machine gets: document order, no end for an
// empty-element tag, texts untrimmed; any depth without recursion.
TEST(KmlDocument, StreamsTagsAndTexts) {
    struct Log : kml::Element::Visitor {
        std::string out;
        void OnStart(const kml::Element& e) override { out += "<" + std::string(e.StartTagSource()) + ">"; }
        void OnEnd(const kml::Element& e) override { out += "</" + std::string(e.Name()) + ">"; }
        void OnText(std::string_view t) override { out += "[" + std::string(t) + "]"; }
        void OnCData(std::string_view t) override { out += "{" + std::string(t) + "}"; }
    };
    Log log;
    kml::Document("<a x=\"1\"> t&amp;1 <b/><c><![CDATA[<d>]]></c><e></e>u</a>").Root().Stream(log);
    EXPECT_EQ(log.out, "<a x=\"1\">[ t&1 ]<b/><c>{<d>}</c><e></e>[u]</a>");

    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "<f>";
    deep += "x";
    for (int i = 0; i < 20000; ++i) deep += "</f>";
    Log big;
    kml::Document(deep, kml::kAnyDepth).Root().Stream(big);
    EXPECT_EQ(big.out.size(), 20000u * 3 + 3 + 20000u * 4);
    EXPECT_EQ(big.out.substr(20000 * 3, 3), "[x]");
}

TEST(KmlDocument, RefusesDamagedOrHugeDocuments) {
    std::string deep;
    for (int i = 0; i < kml::kMaxDepth + 1; ++i) deep += "<f>";
    for (int i = 0; i < kml::kMaxDepth + 1; ++i) deep += "</f>";
    // A NUL byte inside the document, which the parser took for its end (a fuzzer's case: "<kml/" then a NUL).
    const std::string nul = std::string("<kml/") + '\0' + "mlns=\"x\"><placemark><name>B</name></placemark></kml>";
    const std::string cases[] = {"", "   ", "<kml><Document></kml>", "<a></a><b></b>", "not xml", deep, nul};
    for (const std::string& c : cases) EXPECT_THROW(kml::Document{c}, kml::Error) << c.substr(0, 40);
    // NUL padding after the document, as some writers leave it, is no part of it.
    EXPECT_EQ(kml::Document(std::string("<kml><name>A</name></kml>") + std::string(3, '\0')).Root().Source(),
              "<kml><name>A</name></kml>");
    EXPECT_NO_THROW(kml::Document{deep.substr(3, deep.size() - 7)});  // at the limit
    EXPECT_THROW(kml::Document(std::string_view("<a/>", kml::kMaxDocumentBytes + 1)), kml::Error);
}

TEST(KmlValues, CoordinatesTriplesAndColours) {
    const auto c = kml::ParseCoordinates(" 37.5,55.7 \n 1,2,3\t");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], (kml::Tuple{37.5, 55.7, 0}));
    EXPECT_EQ(c[1], (kml::Tuple{1, 2, 3}));
    EXPECT_EQ(kml::ParseCoordinates("1,2,3,4 5,6,").size(), 2u);  // a fourth value and a trailing comma
    EXPECT_EQ(kml::ParseCoordinates("+1,-2e1").at(0), (kml::Tuple{1, -20, 0}));
    for (const char* bad : {"1,,2", "37.5", "37.5,abc", "inf,1", "1,nan", "1e999,1", "++1,2"})
        EXPECT_THROW(kml::ParseCoordinates(bad), kml::Error) << bad;
    // One point past the bound of a coordinates element (set low here).
    std::string track;
    for (int i = 0; i < 1001; ++i) track += "1,2 ";
    EXPECT_THROW(kml::ParseCoordinates(track, 1000), kml::Error);
    track.resize(track.size() - 4);
    EXPECT_EQ(kml::ParseCoordinates(track, 1000).size(), 1000u);

    // The field software's reading: the first triple, scanf-like.
    struct {
        const char* text;
        bool ok;
        kml::Tuple v;
    } triples[] = {{"10.5,50.25,100", true, {10.5, 50.25, 100}},
                   {" 1, 2, 3 trailing", true, {1, 2, 3}},
                   {"1,2,3 4,5,6", true, {1, 2, 3}},
                   {"+1,2,3", true, {1, 2, 3}},
                   {"10.5,north,100", false, {}},
                   {"1,2", false, {}},
                   {"1 ,2,3", false, {}},
                   {"", false, {}}};
    for (const auto& t : triples) {
        kml::Tuple v{-1, -1, -1};
        EXPECT_EQ(kml::ParseTriple(t.text, v), t.ok) << t.text;
        const kml::Tuple expected = t.ok ? t.v : kml::Tuple{-1, -1, -1};
        EXPECT_EQ(v, expected) << t.text;
    }

    // Colours: aabbggrr, alpha dropped, bbggrr taken as it stands.
    struct {
        const char* text;
        bool ok;
        uint32_t colour;
    } colours[] = {{"ff0000ff", true, 0x0000FF},   {"7f00ff00", true, 0x00FF00}, {"FFABCDEF", true, 0xABCDEF},
                   {" ff123456 ", true, 0x123456}, {"ff00ff", false, 0},         {"ffzz0000", false, 0}};
    for (const auto& c : colours) {
        uint32_t v = 0;
        EXPECT_EQ(kml::ParseColor(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.colour) << c.text;
        }
    }
}

// The skeleton of a document: each run of placemarks side by side one
// element "#F-L", each placemark's span its whole element in the bytes
// given, markup inside them (CDATA, comments, '>' in attribute values) no
// end of theirs; an empty-element placemark, text or a folder ends a run.
TEST(KmlSkeleton, PlacemarksLeftOutAndFoundAgain) {
    const struct {
        const char* what;
        std::string in;
        std::string skeleton;
        std::vector<std::string> parts;  // the placemarks' bytes
        std::vector<int> levels;
    } cases[] = {
        {"a run",
         "<kml><Document><Placemark><name>a</name></Placemark>\n <!-- c -->"
         "<placemark>b</placemark></Document></kml>",
         "<kml><Document><Placemark>#0-1</Placemark></Document></kml>",
         {"<Placemark><name>a</name></Placemark>", "<placemark>b</placemark>"},
         {3, 3}},
        {"folders, text and empty tags end runs",
         "\xEF\xBB\xBF<kml><Placemark>a</Placemark><Folder><Placemark g='>'>b</Placemark></Folder>t<Placemark>c</Placemark>"
         "<Placemark type='Point'/><Placemark>d</Placemark></kml>",
         "<kml><Placemark>#0-0</Placemark><Folder><Placemark>#1-1</Placemark></Folder>t<Placemark>#2-2</Placemark>"
         "<Placemark type='Point'/><Placemark>#3-3</Placemark></kml>",
         {"<Placemark>a</Placemark>", "<Placemark g='>'>b</Placemark>", "<Placemark>c</Placemark>", "<Placemark>d</Placemark>"},
         {2, 3, 2, 2}},
        {"markup inside a placemark",
         "<!DOCTYPE kml [<!ENTITY e 'x>'>]><kml><Placemark><d><![CDATA[</Placemark>]]></d><!-- </Placemark> -->"
         "<Point><coordinates>1,2</coordinates></Point></Placemark></kml>",
         "<!DOCTYPE kml [<!ENTITY e 'x>'>]><kml><Placemark>#0-0</Placemark></kml>",
         {"<Placemark><d><![CDATA[</Placemark>]]></d><!-- </Placemark> "
          "--><Point><coordinates>1,2</coordinates></Point></Placemark>"},
         {2}},
        {"a comment opened by <!--->",
         "<kml><Placemark><!---></Placemark>--><name>a</name></Placemark><!---><Placemark>-->x</kml>",
         "<kml><Placemark>#0-0</Placemark><!---><Placemark>-->x</kml>",
         {"<Placemark><!---></Placemark>--><name>a</name></Placemark>"},
         {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kml::Skeleton k = kml::MakeSkeleton(c.in);
        EXPECT_EQ(k.text, c.skeleton);
        ASSERT_EQ(k.placemarks.size(), c.parts.size());
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const auto& p = k.placemarks[i];
            EXPECT_EQ(c.in.substr(p.begin, p.end - p.begin), c.parts[i]) << i;
            EXPECT_EQ(p.level, c.levels[i]) << i;
        }
        EXPECT_NO_THROW(kml::Document{k.text});
    }
    // Markup left open, inside a placemark or outside.
    for (const char* open : {"<kml><Placemark><name>x</name>", "<kml><!-- no end", "<kml><Placemark><a href='x>",
                             "<kml><Placemark><![CDATA[x</Placemark></kml>"}) {
        EXPECT_THROW(kml::MakeSkeleton(open), kml::Error) << open;
    }
    // Stray end tags before a placemark: its level stays at the root's (the
    // outline itself is refused when parsed).
    const kml::Skeleton stray = kml::MakeSkeleton("</x></y><Placemark>a</Placemark>");
    ASSERT_EQ(stray.placemarks.size(), 1u);
    EXPECT_EQ(stray.placemarks[0].level, 1);
    EXPECT_THROW(kml::Document{stray.text}, kml::Error);
    // A million placemarks side by side make a skeleton of one element.
    std::string many = "<kml><Document>";
    for (int i = 0; i < 1000000; ++i) many += "<Placemark>p</Placemark>";
    many += "</Document></kml>";
    const kml::Skeleton k = kml::MakeSkeleton(many);
    EXPECT_EQ(k.placemarks.size(), 1000000u);
    EXPECT_EQ(k.text, "<kml><Document><Placemark>#0-999999</Placemark></Document></kml>");
}

}  // namespace
