// The other exports and imports: KML placement, the handheld database
// (read with sqlite3), text by a template, Carlson lists, picture folders
// and symbol drawings, and the folder operations of the tables.
#include "ClassifierTestSupport.h"
#include "cad/Dwg.h"
#include "mztest/SharedTestdata.h"

#include "classifier/ClassifierExport.h"
#include "classifier/ClassifierImport.h"
#include "gisformats/DrawingConversion.h"
#include "importexport/CoordTemplate.h"
#include "importexport/TextImport.h"

using namespace qvx;
using namespace classifiertest;
namespace fs = std::filesystem;

namespace {

// Fixture for the exports, imports and folder operations. A test seeds rows with the Folder and
// Code helpers or writes input files under dir_, runs the library calls on *db_, and reads the
// result back through SQL, file contents or a shell tool. Folder returns the id that Code and
// nested Folder calls take as their parent, so a folder is made before what it holds. Counts over
// a whole table rely on a test starting without codes or Type 2 groups.
class ExchangeTest : public ClassifierDbTest {};

// Codes of one folder step east by 0.001 degrees: A lies at longitude 37.523328 and B at
// 37.524328, both at latitude 55.799416. Sub-folder S steps 0.001 degrees south, to 55.798416; C
// is looked up by its latitude alone.
TEST_F(ExchangeTest, KmlPlacesCodesEastAndFoldersSouth) {
    const int32_t f = Folder(0, "F");
    Code(f, "A", 1, "");
    // The description table sits in a CDATA section, which a raw "]]>" would end too early. This
    // text checks that its ">" is written as "&gt;".
    Code(f, "B", 2, "b ]]> end");
    const int32_t sub = Folder(f, "S");
    Code(sub, "C", 3, "c");
    const std::string kml = (dir_ / "out.kml").string();
    ExportClassifier(*db_, "F", f, EClassifierExport::Kml, kml, {});
    const std::string text = ReadAll(kml);
    EXPECT_NE(text.find("<coordinates>37.523328,55.799416,0</coordinates>"), std::string::npos) << text;
    EXPECT_NE(text.find("<coordinates>37.524328,55.799416,0</coordinates>"), std::string::npos);
    EXPECT_NE(text.find(",55.798416,0</coordinates>"), std::string::npos);
    EXPECT_NE(text.find("<name>A</name>"), std::string::npos) << "display name falls back to the code";
    // Standard error is joined to the output and the exit code echoed last, so the exact
    // comparison fails on a mere warning as well as on malformed XML.
    EXPECT_EQ(Shell("xmllint --noout '" + kml + "' 2>&1; echo rc=$?"), "rc=0\n");
    EXPECT_NE(text.find("<Style id=\""), std::string::npos);
    // The icon styles and the bare style URLs the classifier's readers take.
    EXPECT_NE(
        text.find(".png</href></Icon><scale>0.5</scale></IconStyle><LabelStyle><scale>0.55</scale></LabelStyle></Style>\r\n"),
        std::string::npos);
    EXPECT_NE(text.find("<TD align=middle>b ]]&gt; end</TD>"), std::string::npos);
    EXPECT_NE(text.find("</TABLE>]]></description><styleUrl>"), std::string::npos);
}

// Three codes go in: two share one style row and have pictures, the third has neither code text
// nor style. The database written is then queried from outside with sqlite3, independently of the
// exporter.
TEST_F(ExchangeTest, HandheldDatabaseBlobsMatchTheirTexts) {
    auto styleRow = [&] {
        db_->Execute(
            "INSERT INTO SymbolProps (FontName, FontSize, FontColor, SymbolChar, FontBold, FontItalic, FontUnderline, "
            "BackColor, FontHalo, FontShadow) VALUES ('Tahoma', 14, 255, 149, True, False, False, 0, False, False)");
        dao::Variant v;
        // The new row is found as the highest id, which holds because nothing else inserts a style
        // between the two statements.
        db_->QueryValueBound("SELECT MAX(SymbolPropsID) FROM SymbolProps", {}, 0, v);
        return static_cast<int32_t>(v.AsInt64());
    };
    const int32_t style = styleRow();
    const int32_t f = Folder(0, "Trees");
    for (const char* c : {"OAK", "ASH"}) {
        const int32_t id = Code(f, c, 1, std::string(c) + " tree", Png(4, 4));
        db_->ExecuteBound("UPDATE ClassifierRecognize SET SymbolPropsID = ? WHERE ID = ?", {style, id});
    }
    Code(Folder(f, "Young"), "", 5, "no code");
    const std::string out = (dir_ / "hh.sqlitedb").string();
    RClassifierExportOptions o;
    o.HandheldTemplate = MZ_CLASSIFIER_DB;
    ExportClassifier(*db_, "Trees", f, EClassifierExport::Handheld, out, o);
    // The SQL goes to the shell in double quotes, so the single quotes of its own text literals
    // pass through unchanged.
    const std::string q = "sqlite3 '" + out + "' ";
    EXPECT_EQ(Shell(q + "\"SELECT COUNT(*) FROM Classifier\""), "3\n");
    // The blob is the GUID in memory order: the text's first three groups reversed byte-wise.
    const std::string check =
        "SELECT COUNT(*) FROM Classifier WHERE length(ID) = 16 AND upper(hex(ID)) = "
        "substr(SID,8,2)||substr(SID,6,2)||substr(SID,4,2)||substr(SID,2,2)||substr(SID,13,2)||substr(SID,11,2)||"
        "substr(SID,18,2)||substr(SID,16,2)||substr(SID,21,4)||substr(SID,26,12)";
    // Character 1 of SID is the opening brace, so the first group spans characters 2 to 9. For
    // {00112233-4455-6677-8899-AABBCCDDEEFF} the expected hex is 33221100, 5544, 7766, then 8899
    // and AABBCCDDEEFF in text order. As hex() gives capitals, SID must be in capitals too.
    EXPECT_EQ(Shell(q + "\"" + check + "\""), "3\n");
    // sqlite3 puts a bar between columns: one style row, although two codes use it, with its
    // colour 255 kept.
    EXPECT_EQ(Shell(q + "\"SELECT COUNT(*), MIN(FontColor) FROM SymbolProps\""), "1|255\n");
    // The subquery can stand for a single value because the line above found exactly one style
    // row. The code in Young has no style and is not counted.
    EXPECT_EQ(Shell(q + "\"SELECT COUNT(*) FROM Classifier WHERE SSymbolPropsID = (SELECT SSymbolPropsID FROM SymbolProps)\""),
              "2\n");
    // The category is the path from the exported folder down, with " / " after every name, the
    // last one included.
    EXPECT_EQ(Shell(q + "\"SELECT Category FROM Classifier WHERE Number = 5\""), "Trees / Young / \n");
    // SQLite prints a true comparison as 1, so this checks that SizeImage is the byte length of
    // the stored picture.
    EXPECT_EQ(Shell(q + "\"SELECT SizeImage = length(Image) FROM Classifier WHERE Code = 'OAK'\""), "1\n");
}

TEST_F(ExchangeTest, TextExportByTemplate) {
    Code(0, "A", 1, "first");
    Code(0, "B", 2, "second");
    TQVX_CoordTemplate t;
    t.Separator = ";";
    // Each entry pairs a column position with a field number. The expected text shows 28 giving
    // the code, 29 the description and 27 the scale, while 0 and 3 leave their columns empty.
    t.Fields = {{1, 24, 0, {}}, {2, 0, 0, {}}, {3, 28, 0, {}}, {4, 29, 0, {}}, {5, 27, 0, {}}, {6, 3, 0, {}}};
    RClassifierExportOptions o;
    o.Template = &t;
    const std::string out = (dir_ / "list.txt").string();
    ExportClassifier(*db_, "Default", 0, EClassifierExport::Text, out, o);
    // Six columns make five separators: the semicolon at the end stands before the empty sixth
    // column and does not close the line. Lines end in CR LF.
    EXPECT_EQ(ReadAll(out), "1;;A;first;500;\r\n2;;B;second;500;\r\n");
    // The file of the first export has to go, or the check below would find it and fail even
    // though the second call wrote nothing.
    fs::remove(out);
    ExportClassifier(*db_, "Default", 0, EClassifierExport::Text, out, {});
    EXPECT_FALSE(fs::exists(out)) << "without a template nothing is written";
}

TEST_F(ExchangeTest, CarlsonList) {
    const int32_t sel = Folder(0, "Sel");
    // With five fields the fourth names a folder, as in TR and MP; with four it is the
    // description, as in BM. A line that stops after the two flags, like XX, gives no code.
    WriteAll(dir_ / "list.fcl", "BM,Y,N,Bench mark\r\nTR,N,Y,Trees,Oak\r\nEL,N,N,Elm\r\nXX,Y,Y\r\nMP,Y,Y,Trees,Maple\r\n");
    RClassifierImportContext c;
    c.Group = sel;
    c.DefaultSymbolID = 7;
    c.CurrentPicture = Png(2, 2);
    ImportCarlsonCodeList(*db_, (dir_ / "list.fcl").string(), c);
    // The two flags show up in the number: Y,N gives 2 here, and Y,Y gives 3 for MP below.
    EXPECT_EQ(Text("SELECT Number FROM ClassifierRecognize WHERE Code = 'BM'"), "2");
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE Code = 'BM'"), "Bench mark");
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Code = 'BM'"), std::to_string(sel));
    // Two lines name Trees, yet the folder is made once and used again.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Name = 'Trees'"), 1);
    const std::string trees = Text("SELECT GroupID FROM Groups WHERE Name = 'Trees'");
    EXPECT_EQ(Text("SELECT ParentGID FROM Groups WHERE Name = 'Trees'"), std::to_string(sel));
    // EL names no folder of its own and lands in Trees, because the folder of the line before
    // stays current. BM comes before any folder is named and so goes into the selected one.
    for (const char* code : {"TR", "EL", "MP"})
        EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Code = ?", {code}), trees);
    EXPECT_EQ(Text("SELECT Number FROM ClassifierRecognize WHERE Code = 'MP'"), "3");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE Code = 'XX'"), 0);
    // The default symbol and current picture of the context reach all four stored codes.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE SymbolPropsID = 7 AND Image IS NOT NULL"), 4);
}

TEST_F(ExchangeTest, TextListByTemplate) {
    TQVX_CoordTemplate t;
    t.Separator = ",";
    t.DecimalSeparator = '.';
    t.Fields = {{1, 28, 0, {}}, {2, 27, 0, {}}, {3, 29, 0, {}}};
    // Four lines for four outcomes: a good one, one whose scale is no number, an empty one, and
    // one with a single column. The newline at the end adds no fifth line to the log.
    WriteAll(dir_ / "list.txt", "OAK,500,Oak tree\nASH,x,Ash\n\nshort\n");
    TImportLog log;
    ImportClassifierText(*db_, t, (dir_ / "list.txt").string(), {}, log);
    EXPECT_EQ(Text("SELECT Scale FROM ClassifierRecognize WHERE Code = 'OAK'"), "500");
    // A scale that can't be read is logged, but the code is still stored, with scale 0.
    EXPECT_EQ(Text("SELECT Scale FROM ClassifierRecognize WHERE Code = 'ASH'"), "0");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 2);
    // The size is asserted, not just expected, because the lines below index into the log and
    // would read past its end if it were shorter.
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_NE(log.Lines()[0].find("String = 2"), std::string::npos);
    EXPECT_EQ(log.Lines()[1], "String = 3 >>  Empty line");
    EXPECT_EQ(log.Lines()[2], "String = 4 >>  Empty line");
}

TEST_F(ExchangeTest, PictureFolderTree) {
    const fs::path root = dir_ / "pics";
    fs::create_directories(root / "X" / "Y");
    WriteAll(root / "top_1.png", Png(3, 3).toStdString());
    WriteAll(root / "X" / "oak_big.png", Png(3, 3).toStdString());
    WriteAll(root / "X" / "Y" / "elm.png", Png(3, 3).toStdString());
    WriteAll(root / "X" / "notes.txt", "x");
    const int32_t sel = Folder(0, "Sel");
    // The root itself gives no folder, so top_1.png lands directly in the selected one; X and Y
    // become a chain beneath it.
    ImportPictureFolder(*db_, sel, root.string());
    const std::string x = Text("SELECT GroupID FROM Groups WHERE Name = 'X'");
    EXPECT_EQ(Text("SELECT ParentGID FROM Groups WHERE Name = 'X'"), std::to_string(sel));
    EXPECT_EQ(Text("SELECT ParentGID FROM Groups WHERE Name = 'Y'"), x);
    // The description is the file name up to the underscore, without the extension: oak_big.png
    // becomes "oak" and top_1.png becomes "top".
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Description = 'oak'"), x);
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Description = 'top'"), std::to_string(sel));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE Description = 'elm'"), 1);
    // Three pictures give three codes; notes.txt is passed over.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 3);
}

// A link back up the tree is walked once: the import ends, each picture once.
TEST_F(ExchangeTest, PictureFolderLinkLoop) {
    const fs::path root = dir_ / "loop";
    fs::create_directories(root / "A");
    WriteAll(root / "A" / "oak.png", Png(3, 3).toStdString());
    fs::create_directory_symlink(root, root / "A" / "up");
    // "again" is a second way into A beside the loop through "up", so the tree holds both a cycle
    // and a duplicate path to the same picture.
    fs::create_directory_symlink(root / "A", root / "again");
    ImportPictureFolder(*db_, 0, root.string());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE Description = 'oak'"), 1);
    // Folders are counted and not looked up by name, since A and "again" lead to the same
    // directory.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2"), 1);
}

TEST_F(ExchangeTest, SymbolDrawingTakesItsPictureAndBytes) {
    // The explicit length 14 (6 + 1 + 7) keeps the zero byte and what follows; built from the
    // literal alone, the string would stop after "AC1015". The bytes need not be a real drawing,
    // as they are stored unchanged.
    WriteAll(dir_ / "valve.dwg", std::string("AC1015\0drawing", 14));
    QImage bmp(6, 4, QImage::Format_RGB32);
    bmp.fill(Qt::blue);
    // The picture is found by having the drawing's name with another extension, in the same
    // folder. It goes in as BMP and is stored as PNG.
    bmp.save(QString::fromStdString((dir_ / "valve.bmp").string()), "BMP");
    RClassifierImportContext c;
    c.DefaultSymbolID = 3;
    const int32_t id = ImportSymbolDrawing(*db_, (dir_ / "valve.dwg").string(), c);
    EXPECT_EQ(Text("SELECT Code FROM ClassifierRecognize WHERE ID = ?", {id}), "valve");
    EXPECT_EQ(Text("SELECT Number FROM ClassifierRecognize WHERE ID = ?", {id}), "0");
    auto rs = db_->OpenRecordsetBound("SELECT * FROM ClassifierRecognize WHERE ID = ?", {id});
    TArrayOfByte dwg, png;
    rs->GetBytes("DWGSymbol", dwg);
    rs->GetBytes("Image", png);
    EXPECT_EQ(std::string(dwg.begin(), dwg.end()), std::string("AC1015\0drawing", 14));
    QImage img;
    ASSERT_TRUE(img.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    EXPECT_EQ(img.size(), QSize(6, 4));
    // PNG is lossless, so the pixel can be compared exactly.
    EXPECT_EQ(QColor(img.pixel(2, 2)), QColor(Qt::blue));
}

TEST_F(ExchangeTest, FolderOperations) {
    EXPECT_EQ(NextFolderName({}), "New folder");
    EXPECT_EQ(NextFolderName({"New folder"}), "New folder 1");
    EXPECT_EQ(NextFolderName({"New folder", "New folder 1"}), "New folder 2");
    EXPECT_EQ(NextFolderName({"new folder"}), "New folder") << "exact comparison";
    EXPECT_EQ(CleanCodeText("A.B_C/1"), "ABC1");
    // The characters dropped are those between the letters, the comma and the tab among them; the
    // letters keep their order and case.
    EXPECT_EQ(CleanCodeText("a\\b:c*d?e<f>g|h,i\tj"), "abcdefghij");
    double s = 7;
    // Text that is no number is refused and leaves the old value 7 in place. Empty text is
    // accepted as 0, and a decimal comma is read as a point.
    EXPECT_FALSE(EditedScale("abc", s));
    EXPECT_EQ(s, 7);
    EXPECT_TRUE(EditedScale("", s));
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(EditedScale("2,5", s));
    EXPECT_EQ(s, 2.5);

    const int32_t a = Folder(0, "A");
    const int32_t b = Folder(a, "B");
    const int32_t deep = Folder(b, "C");
    Code(deep, "X", 1, "x");
    Code(0, "D", 1, "d");
    Code(-1, "N", 1, "none");
    // Deleting A takes B, C and the code X three levels down with it. D in folder 0 and N in
    // folder -1 stay, hence 2 codes left.
    DeleteClassifierFolder(*db_, a);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 2);
    // 0 and -1 are special folder ids without a Type 2 row: deleting one removes just the codes
    // filed under it, so D goes first and N after.
    DeleteClassifierFolder(*db_, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 1);
    DeleteClassifierFolder(*db_, -1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 0);
}

}  // namespace

namespace {

TEST_F(ExchangeTest, GridRowsOfTheImportWindow) {
    TQVX_CoordTemplate t;
    t.DecimalSeparator = '.';
    // Two columns feed the code and two the description. Of the codes the later filled one wins,
    // so "OAK" replaces "A" and "B" replaces "X"; the descriptions are joined with a space into
    // "Old oak".
    t.Fields = {{1, 28, 0, {}}, {2, 27, 0, {}}, {3, 29, 0, {}}, {4, 29, 0, {}}, {5, 28, 0, {}}};
    const std::vector<std::vector<std::string>> rows = {
        {"A", "250", "Old", "oak", "OAK"}, {"", "x", "", "", ""}, {"", "", "", "", ""}, {"X", "", "", "", "B"}};
    TImportLog log;
    RClassifierImportContext c;
    c.Group = Folder(0, "F");
    // The result counts stored rows: the first and the fourth. The heading list runs parallel to
    // the template's columns.
    EXPECT_EQ(ImportClassifierRows(*db_, rows, t, {"Code", "Scale", "D1", "D2", "Code"}, c, log), 2);
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE Code = 'OAK'"), "Old oak");
    EXPECT_EQ(Text("SELECT Scale FROM ClassifierRecognize WHERE Code = 'OAK'"), "250");
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Code = 'B'"), std::to_string(c.Group));
    const std::vector<std::string> expected = {"String = 2 >> Scale : x -> Not correct", "String = 2 >>  Empty line",
                                               "String = 3 >>  Empty line"};
    // Row 2 is logged twice, first for its bad scale and then as empty, since a scale alone makes
    // no code. Row 4 has an empty scale and logs nothing.
    EXPECT_EQ(log.Lines(), expected);
}

}  // namespace

namespace {

TEST_F(ExchangeTest, DrawingBlocksBecomeCodes) {
    // The import converts the drawing through an external program, so its path is set before the
    // first call.
    SetConverterProgram(CADCONV_EXE);
    RClassifierImportContext c;
    c.Group = Folder(0, "Blocks");
    std::vector<std::string> messages;
    EXPECT_TRUE(ImportDrawingBlocks(*db_, std::string(MZ_TESTDATA_DIR) + "/classifier/blocks.dxf", c,
                                    [&](const std::string& m) { messages.push_back(m); }));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages.empty()) << messages.front();
    auto rs = db_->OpenRecordset("SELECT Code, [Group], Number, Image, DWGSymbol FROM ClassifierRecognize ORDER BY Code");
    std::vector<std::string> codes;
    for (; !rs->Eof(); rs->MoveNext()) {
        codes.push_back(rs->GetString("Code"));
        EXPECT_EQ(rs->GetInteger("Group"), c.Group);
        EXPECT_EQ(rs->GetInteger("Number"), 0);
        TArrayOfByte dwg, png;
        rs->GetBytes("DWGSymbol", dwg);
        rs->GetBytes("Image", png);
        // No DWG writer here: the symbol stays a DXF drawing, its preview the picture.
        EXPECT_NE(std::string(dwg.begin(), dwg.end()).find("LINE"), std::string::npos);
        QImage img;
        EXPECT_TRUE(img.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"HYDRANT", "VALVE"}));
    // A drawing that isn't there makes the call return false and report one text through the
    // callback; the two codes stored before remain.
    EXPECT_FALSE(
        ImportDrawingBlocks(*db_, (dir_ / "none.dwg").string(), c, [&](const std::string& m) { messages.push_back(m); }));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Dwg file can't convert");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 2);
}

}  // namespace

namespace {

// The blocks of a DWG (LibreDWG's 2000_entities-2d.dwg of ../shared): each
// named block becomes a code with its symbol drawing and preview, BLOCK1's
// with its line (BLOCK2 holds only an attribute definition); the
// dimension's anonymous block does not.
TEST_F(ExchangeTest, DwgBlocksBecomeCodes) {
    const std::filesystem::path dwg = mztest::SharedTestdata() / "dwg" / "2000_entities-2d.dwg";
    if (!std::filesystem::is_regular_file(dwg))
        GTEST_SKIP() << dwg << " is absent (LibreDWG's test drawings stay outside the repository)";
    // Skipping leaves the test body at once, so the checks below run only where the drawing,
    // Node.js and the library are all present.
    if (cad::NodeProgram().empty() || !std::filesystem::exists(std::filesystem::path(cad::DwgConverterScript()).parent_path() /
                                                               "node_modules/@mlightcad/libredwg-web"))
        GTEST_SKIP() << "no Node.js or no DWG library here (scripts/deps installs both)";
    SetConverterProgram(CADCONV_EXE);
    RClassifierImportContext c;
    c.Group = Folder(0, "Dwg blocks");
    std::vector<std::string> messages;
    EXPECT_TRUE(ImportDrawingBlocks(*db_, dwg.string(), c, [&](const std::string& m) { messages.push_back(m); }));
    EXPECT_TRUE(messages.empty()) << messages.front();
    std::vector<std::string> codes;
    for (auto rs = db_->OpenRecordset("SELECT Code, Image, DWGSymbol FROM ClassifierRecognize ORDER BY Code"); !rs->Eof();
         rs->MoveNext()) {
        codes.push_back(rs->GetString("Code"));
        TArrayOfByte symbol, png;
        rs->GetBytes("DWGSymbol", symbol);
        rs->GetBytes("Image", png);
        const std::string text(symbol.begin(), symbol.end());
        // A DXF text ends with EOF, so finding it shows that the symbol was stored to its end.
        EXPECT_NE(text.find("EOF"), std::string::npos) << codes.back();
        // The newline in front ties the match to the start of a line, so POLYLINE does not count
        // as a LINE.
        if (codes.back() == "BLOCK1") EXPECT_NE(text.find("\nLINE"), std::string::npos);
        QImage img;
        EXPECT_TRUE(img.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    }
    EXPECT_EQ(codes, (std::vector<std::string>{"BLOCK1", "BLOCK2"}));
}

// Here a whole file becomes one code named after the file. The copies of blocks.dxf would give
// HYDRANT and VALVE if imported by block, but give "pump" and "gate" instead.
TEST_F(ExchangeTest, DrawingFolderTreeGivesOneCodeADrawingInOneFolder) {
    SetConverterProgram(CADCONV_EXE);
    const fs::path root = dir_ / "drawings";
    fs::create_directories(root / "sub");
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/classifier/blocks.dxf", root / "pump.dxf");
    fs::copy_file(std::string(MZ_TESTDATA_DIR) + "/classifier/blocks.dxf", root / "sub" / "gate.dxf");
    WriteAll(root / "notes.txt", "x");
    // The text breaks off after a group code without its value, so it can't be converted. That
    // gives one message and does not stop the import of the other drawings.
    WriteAll(root / "sub" / "broken.dxf", "  0\nSECTION\n  2");
    RClassifierImportContext c;
    c.Group = Folder(0, "Drawings");
    std::vector<std::string> messages;
    ImportDrawingFolder(*db_, root.string(), c, [&](const std::string& m) { messages.push_back(m); });
    std::vector<std::string> codes;
    for (auto rs = db_->OpenRecordsetBound("SELECT Code FROM ClassifierRecognize WHERE [Group] = ? ORDER BY Code", {c.Group});
         !rs->Eof(); rs->MoveNext())
        codes.push_back(rs->GetString("Code"));
    EXPECT_EQ(codes, (std::vector<std::string>{"gate", "pump"}));
    EXPECT_EQ(messages, (std::vector<std::string>{"Dwg file can't convert"})) << "the broken drawing is skipped";
    // The one folder counted is "Drawings", made above; gate.dxf from "sub" was filed straight
    // into it.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2"), 1) << "sub-folders give no folders";
}

}  // namespace
