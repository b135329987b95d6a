// The installed classifier data file through its binding: the drawing of a
// code by the walk order, matching in any case, lists that skip foreign
// elements and getters that create a missing child.
#include "classifier/QclDocument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

// The folder name holds the process ID and the test name, so tests running at the same time do not
// share files.
class QclTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qcl_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& text) {
        // The name is fixed, so a second Write in a test replaces the first file and both returned
        // paths lead to the new text.
        const std::string p = (dir_ / "data.qcl").string();
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the path is returned.
        std::ofstream(p) << text;
        return p;
    }
    fs::path dir_;
};

TEST_F(QclTest, DrawingsFollowTheWalkOrder) {
    const std::string file = Write(R"(<?xml version="1.0" encoding="utf-8"?>
<Document id="QCL" name="n" version="1" vendor="v">
  <Classifier version="1.0">
    <Placemark code="TOP" dwg="top-root.dwg"/>
    <Placemark code="BOTH" dwg="root.dwg"/>
    <Folder name="A">
      <Placemark code="BOTH" dwg="a.dwg"/>
      <Placemark code="SUB" dwg="a-parent.dwg"/>
      <Folder name="A1"><Placemark code="SUB" dwg="a1-child.dwg"/></Folder>
      <Placemark code="TREE" dwg="tree.dwg"/>
    </Folder>
    <Folder name="B"><Placemark code="both" dwg="b.dwg"/></Folder>
  </Classifier>
</Document>)");
    // "Both" stands at the top, in A and in B, and B comes last, so b.dwg wins. "SUB" stands in A
    // and in its sub-folder A1; the parent's a-parent.dwg wins although A1 follows it in the file.
    // The unknown code gives an empty text at its own index.
    const std::vector<std::string> codes = {"TOP", "Both", "SUB", "Tree", "none"};
    std::vector<std::string> d;
    qcl::GetClassifierDrawings(codes, d, file);
    // A later folder wins, a folder wins over the top, a sub-folder precedes its parent.
    const std::vector<std::string> expected = {"top-root.dwg", "b.dwg", "a-parent.dwg", "tree.dwg", ""};
    EXPECT_EQ(d, expected);
}

TEST_F(QclTest, MissingOrBrokenFiles) {
    // The old entry shows that the output list is replaced and gets one item per code.
    std::vector<std::string> d = {"stale"};
    qcl::GetClassifierDrawings({"A", "B"}, d, (dir_ / "none.qcl").string());
    EXPECT_EQ(d, (std::vector<std::string>{"", ""}));
    static std::string shown;
    shown.clear();
    // The elements are never closed, so parsing fails, and the message must arrive through the
    // callback.
    const std::string file =
        Write(R"(<Document><Classifier><Placemark code="A" dwg="a.dwg"/><Folder><Placemark code="B" dwg="b.dwg"/>)");
    qcl::GetClassifierDrawings({"A", "B"}, d, file, [](const std::string& m) { shown = m; });
    EXPECT_FALSE(shown.empty());
    // Well-formed XML, but the root is not Document; the message has to name the element expected.
    const std::string wrongRoot = Write("<Classifier/>");
    shown.clear();
    qcl::GetClassifierDrawings({"A"}, d, wrongRoot, [](const std::string& m) { shown = m; });
    EXPECT_NE(shown.find("Document"), std::string::npos);
}

TEST_F(QclTest, BindingListsAndChildren) {
    const std::string file = Write(
        R"(<Document><Classifier><Folder name="F"><Placemark code="1"/><Other/><Folder name="G"/><Placemark code="2" scale="2.5" number="x" /></Folder></Classifier>
<Commands><Type name="t"><Command code="c" polyline="True" polygon="0"/></Type></Commands></Document>)");
    qcl::TXMLDocument doc = qcl::LoadClassifierDocument(file);
    qcl::TXMLFolder f = doc.Classifier().Folder()[0];
    EXPECT_EQ(f.Get_name(), "F");
    // The Folder and Other elements between the placemarks are not counted, so index 1 is the
    // placemark with code "2".
    EXPECT_EQ(f.Placemark().Count(), 2);
    EXPECT_EQ(f.Folder().Count(), 1);
    EXPECT_EQ(f.Placemark()[1].Get_code(), "2");
    EXPECT_DOUBLE_EQ(f.Placemark()[1].Get_scale(), 2.5);
    // The text "x" is no number and reads as 0 without an exception.
    EXPECT_EQ(f.Placemark()[1].Get_number(), 0);
    qcl::TXMLCommand c = doc.Commands()[0][0];
    // "True" is accepted in this spelling, and "0" reads as false.
    EXPECT_TRUE(c.Get_polyline());
    EXPECT_FALSE(c.Get_polygon());
    // A missing child is made on reading; Add and Insert keep document order.
    qcl::TXMLPlacemark p = f.Placemark()[0];
    // Merely reading the colour creates both SymbolStyle and Background in the document, which the
    // next line checks on the node itself.
    EXPECT_EQ(p.SymbolStyle().Background().Get_backcolor(), "");
    EXPECT_TRUE(p.Node().child("SymbolStyle").child("Background"));
    qcl::TXMLAttributes a = p.Attributes();
    a.Add().Set_name("second");
    // Insert(0) goes before the item added earlier, so "first" ends up at index 0.
    a.Insert(0).Set_name("first");
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a[0].Get_name(), "first");
    p.Set_scale(0.5);
    // The number is written in its shortest form, not as 0.500000.
    EXPECT_STREQ(p.Node().attribute("scale").value(), "0.5");
    // Markup characters in a value have to come back unchanged.
    p.Set_description("<&\"");
    EXPECT_EQ(p.Get_description(), "<&\"");
}

}  // namespace
