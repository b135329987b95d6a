// A DOM written through the one writer gives the bytes pugixml's own save
// gives: the reference is pugixml itself, on documents with every node kind
// and every character that needs escaping.
#include "xml/DomWriter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The expected bytes. Without format_no_declaration, pugixml's save puts a default declaration in
// front of a document that has no declaration node, so the flags decide that part of the text as
// well as the layout.
std::string PugiSave(const pugi::xml_document& doc, const char* indent, unsigned flags) {
    std::ostringstream out;
    doc.save(out, indent, flags, pugi::encoding_utf8);
    return out.str();
}

TEST(DomWriter, BytesOfPugixmlsSaveInEveryFormat) {
    // Each text stresses a different part of the writer. In the fourth, the CDATA splits into two
    // nodes, "one ]]" and "> two", because a single section cannot hold its own end mark.
    // References such as &#1; become raw control characters in the DOM, which the writer has to
    // escape again.
    const char* const documents[] = {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><Document id=\"YQV\" version=\"1.2\"><Name>x</Name><Empty/></Document>",
        "<r k=\"a&amp;b &lt;c&gt; &quot;q&quot; 'apos' tab&#9;lf&#10;cr&#13;\">t &amp; &lt; &gt; \" ' end</r>",
        "<r><![CDATA[one ]]]]><![CDATA[> two]]><b>x</b>tail<c/></r>",
        "<!DOCTYPE r><!--note--><?pi data?><r><?empty?><!-- inner --><s><t>deep</t></s></r>",
        "<r>\n  <kept>  spaces  </kept>\n</r>",
        "<r a=\"\xC3\xA9\" b=\"&#1;\">\xD0\x96&#2;</r>",
        "<TRANSFORM_LIST SOURCE_COORDINATE_SYSTEM_ID=\"CSG_WGS_84\"><TRANSFORM NAME=\"t\" selected=\"true\">"
        "<MDL_IDENTICAL/><JOINT_ADAPTER forward=\"true\"><MDL_GEODETIC PAR_SEMI_MAJOR_AXIS=\"6378137\"/>"
        "</JOINT_ADAPTER></TRANSFORM></TRANSFORM_LIST>",
    };
    // Each row states one format twice, as pugixml's arguments and as a DomFormat of indent, raw
    // and declaration, so the two sides of a row must change together. Raw output with a tab as
    // indent shows that raw wins: no tab may appear.
    const struct {
        const char* name;
        const char* indent;
        unsigned flags;
        xml::DomFormat format;
    } formats[] = {
        {"raw, no declaration", "", pugi::format_raw | pugi::format_no_declaration, {"", true, false}},
        {"raw, declaration", "\t", pugi::format_raw, {"\t", true, true}},
        {"indented by two", "  ", pugi::format_default, {"  ", false, true}},
        {"indented by four", "    ", pugi::format_default, {"    ", false, true}},
        {"indented, no declaration", "\t", pugi::format_default | pugi::format_no_declaration, {"\t", false, false}},
    };
    for (const char* text : documents) {
        pugi::xml_document doc;
        // The default parse drops declarations, doctypes, comments and processing instructions;
        // the added flags keep them as nodes to be written. Whitespace-only text is still dropped,
        // while the spaces inside <kept> stay.
        ASSERT_TRUE(doc.load_string(
            text, pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype | pugi::parse_comments | pugi::parse_pi))
            << text;
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(f.name) + ": " + text);
            EXPECT_EQ(xml::DomText(doc, f.format), PugiSave(doc, f.indent, f.flags));
        }
    }
}

// A document built node by node (as the typed documents build theirs), with
// characters no parse would give back.
TEST(DomWriter, BuiltDocumentsWithControlCharacters) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node root = doc.append_child("Root");
    // Set directly, these values reach the DOM unaltered, whereas a default parse would turn a
    // literal tab in an attribute into a space and a literal carriage return in text into a line
    // feed.
    root.append_attribute("a") = "x\ty\x01z";
    root.append_child("Text").text() = "line\nbreak\rreturn\x1f";
    root.append_child("Empty");
    // Text next to elements makes the content mixed, where any added indentation would become part
    // of the text.
    root.append_child(pugi::node_pcdata).set_value("mixed");
    for (const bool raw : {true, false}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(xml::DomText(doc, {"    ", raw, true}), PugiSave(doc, "    ", raw ? pugi::format_raw : pugi::format_default));
    }
}

}  // namespace
