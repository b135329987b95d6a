// Classifier packages both ways: what the writer puts into buf.xml and the
// archive (checked with unzip and xmllint), the loose reading rules of the
// importer, merging a package back into its folder, and refused archives.
#include "ClassifierTestSupport.h"

#include "classifier/ClassifierExport.h"
#include "classifier/ClassifierImport.h"
#include "core/Exceptions.h"

#include <zip.h>

using namespace qvx;
using namespace classifiertest;
namespace fs = std::filesystem;

namespace {

// Fixture for packages: WriteBuf supplies a bare buf.xml for ImportPackageXml, and Zip builds
// whole archives for ImportClassifierPackage. Both write under the test's dir_, and the tests then
// compare table rows, archive listings or extracted files.
class PackageTest : public ClassifierDbTest {
protected:
    // The same path is used on every call, so a later call replaces the earlier buf.xml and an
    // import has to run before the next one is written. The extra "pkg" level lets a test place a
    // file just outside the package folder.
    std::string WriteBuf(const std::string& xml) {
        fs::create_directories(dir_ / "pkg");
        WriteAll(dir_ / "pkg" / "buf.xml", xml);
        return (dir_ / "pkg" / "buf.xml").string();
    }
    std::string Zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
        const std::string path = (dir_ / name).string();
        int err = 0;
        // ZIP_TRUNCATE starts from an empty archive even if the path already exists.
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        // The elements are bound by reference on purpose. With 0 as its last argument
        // zip_source_buffer neither copies nor frees the bytes, and libzip reads them only in
        // zip_close, so they must live until then. A copy made for each turn of the loop would be
        // gone by that time.
        for (const auto& [n, bytes] : members) {
            zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
            zip_file_add(z, n.c_str(), s, ZIP_FL_OVERWRITE);
        }
        zip_close(z);
        return path;
    }
};

TEST_F(PackageTest, ExportWritesBareMembersAndValidEscapedXml) {
    const int32_t trees = Folder(0, "Trees");
    const int32_t oak = Code(trees, "OAK", 1, "Oak <&> \"old\"", Png(8, 8), "DXF-BYTES");
    Code(Folder(trees, "Young"), "ASH", 2, "Ash");
    // The value holds all of "<", "&" and ">", so the xmllint run below also covers the escaping
    // of attributes.
    db_->ExecuteBound("INSERT INTO Attributes (CLID, Type, Name, Value) VALUES (?, 2, 'Height', '<10 & >5')", {oak});
    const std::string qcl = (dir_ / "trees.qcl").string();
    ExportClassifierPackage(*db_, "Trees", trees, qcl, {});
    const std::string listing = Shell("unzip -l '" + qcl + "'");
    const std::string id = std::to_string(oak);
    // unzip -l puts spaces before a member's name, so the two leading blanks and the newline pin
    // the whole name: "x/buf.xml" would not match.
    for (const std::string& m : {std::string("buf.xml"), id + ".png", id + ".dwg"})
        EXPECT_NE(listing.find("  " + m + "\n"), std::string::npos) << listing;
    EXPECT_EQ(listing.find('/'), listing.find("/tmp")) << "no member in a folder";
    fs::create_directories(dir_ / "out");
    Shell("unzip -q -o '" + qcl + "' -d '" + (dir_ / "out").string() + "'");
    EXPECT_EQ(Shell("xmllint --noout '" + (dir_ / "out" / "buf.xml").string() + "' 2>&1; echo rc=$?"), "rc=0\n");
    const std::string buf = ReadAll(dir_ / "out" / "buf.xml");
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this header, CR LF and tabs included.
    EXPECT_EQ(
        buf.rfind(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Document id=\"QCL\">\r\n\t<name>Morvex Zava Classifier</name>\r\n"
            "\t<Classifier version=\"1.0\">\r\n\t\t<Folder>\r\n\t\t\t<name>Trees</name>\r\n\t\t\t<Placemark>\r\n",
            0),
        0u)
        << buf;
    // Besides the values this fixes the order of the elements: picture, drawing, scale, number,
    // code. The member names are built from the code's id.
    EXPECT_NE(buf.find("\t\t\t\t<Png>" + id + ".png</Png>\r\n\t\t\t\t<Dwg>" + id +
                       ".dwg</Dwg>\r\n\t\t\t\t<Scale>500</Scale>\r\n"
                       "\t\t\t\t<Number>1</Number>\r\n\t\t\t\t<Code>OAK</Code>\r\n"),
              std::string::npos)
        << buf;
    EXPECT_NE(buf.find("<Description>Oak &lt;&amp;&gt; &quot;old&quot;</Description>"), std::string::npos);
    EXPECT_NE(buf.find("\t\t\t<Folder>\r\n\t\t\t\t<name>Young</name>\r\n\t\t\t\t<Placemark>"), std::string::npos) << buf;
    // The codes were given no style here, and then the element is left out instead of written
    // empty.
    EXPECT_EQ(buf.find("<SymbolStyle>"), std::string::npos);
    EXPECT_EQ(ReadAll(dir_ / "out" / (id + ".dwg")), "DXF-BYTES");
}

TEST_F(PackageTest, ReimportIntoItsFolderMergesAndUpdatesInPlace) {
    const int32_t trees = Folder(0, "Trees");
    const int32_t oak = Code(trees, "OAK", 1, "Oak <&", Png(8, 8));
    Code(Folder(trees, "Young"), "ASH", 2, "Ash");
    const std::string qcl = (dir_ / "trees.qcl").string();
    ExportClassifierPackage(*db_, "Trees", trees, qcl, {});
    // The code is both changed and moved out of Trees, so the import has to find it outside its
    // folder and put back the description as well as the place.
    db_->ExecuteBound("UPDATE ClassifierRecognize SET Description = 'changed', [Group] = 0 WHERE ID = ?", {oak});
    // The package's top folder has the same name as the target and is merged into it. Otherwise
    // there would be a second Trees, and the Type 2 count would exceed the two folders Trees and
    // Young.
    ImportClassifierPackage(*db_, trees, qcl);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2 AND Name = 'Trees'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2"), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize"), 2);
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE ID = ?", {oak}), "Oak <&");
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE ID = ?", {oak}), std::to_string(trees));
}

TEST_F(PackageTest, LooseReadingRules) {
    const int32_t target = Folder(0, "Target");
    Code(0, "Code", 7, "already there");
    // One input for many rules: element names in any case, two elements side by side at the top,
    // line breaks inside a text, a decimal comma, an unknown element with a Code of its own, and
    // attribute entries without content.
    const std::string buf = WriteBuf(R"(<?xml version="1.0" encoding="utf-8"?>
<PLACEMARK guid="11111111-2222-3333-4444-555555555555"><code>  bare
   one </code><NUMBER>3</NUMBER><scale>1,5</scale><Other><Code>ignored</Code></Other>
  <symbolstyle><FONT>Tahoma</FONT><size>14</size><color>FF0000FF</color><char>149</char><bold>true</bold>
   <italic>0</italic><underline>2</underline><background><backcolor>FFFFFF</backcolor><halo>0</halo><shadow>1</shadow></background></symbolstyle>
  <attributes><attribute><NAME>h</NAME><value>2</value></attribute><attribute><name></name><Value></Value></attribute><x/></attributes>
</PLACEMARK>
<Document id="x"><name>not used</name><Classifier><Placemark><Code>Code</Code><Number>7</Number><Description><![CDATA[cdata]]>text</Description></Placemark></Classifier></Document>)");
    ImportPackageXml(*db_, target, buf);
    // Surrounding blanks are cut and inner runs, line break included, become one space. The Code
    // inside <Other> does not overwrite the real one.
    EXPECT_EQ(Text("SELECT Code FROM ClassifierRecognize WHERE Number = 3"), "bare one");
    EXPECT_EQ(Text("SELECT Scale FROM ClassifierRecognize WHERE Number = 3"), "1.5");
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Number = 3"), std::to_string(target));
    // The guid is stored in braces, and its opening brace is at index 6, after six other
    // characters.
    EXPECT_EQ(Text("SELECT CodeGuid FROM ClassifierRecognize WHERE Number = 3").find("{11111111-2222-3333-4444-555555555555}"),
              6u);
    EXPECT_EQ(Text("SELECT S.FontColor FROM ClassifierRecognize AS C INNER JOIN SymbolProps AS S ON C.SymbolPropsID = "
                   "S.SymbolPropsID WHERE C.Number = 3"),
              "255");
    // The first two digits of a colour are dropped whatever its length, so the six-digit "FFFFFF"
    // leaves "FFFF", which is 65535 and not full white.
    EXPECT_EQ(Text("SELECT S.BackColor FROM ClassifierRecognize AS C INNER JOIN SymbolProps AS S ON C.SymbolPropsID = "
                   "S.SymbolPropsID WHERE C.Number = 3"),
              std::to_string(0xFFFF));
    // Of the three entries only "h" is kept: the one with empty name and value and the unknown
    // element give no row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Attributes WHERE CLID IN (SELECT ID FROM ClassifierRecognize WHERE Number = 3)"), 1);
    // The existing code "Code" 7 is updated in place, CDATA left out.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE Number = 7"), 1);
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE Number = 7"), "text");
}

TEST_F(PackageTest, CodeTextsAreBoundNotSpliced) {
    Code(0, "Code", 1, "one");
    // Both codes have number 1, so only the code text can tell them apart. One text is also a
    // column's name and the other holds quotes and an OR; read as SQL instead of as plain values,
    // they could match rows they should not.
    Code(0, "x\"\" OR \"\"1\"=\"1", 1, "two");
    ImportPackageXml(*db_, 0,
                     WriteBuf("<Placemark><Code>Code</Code><Number>1</Number><Description>new</Description></Placemark>"));
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE Code = 'Code'"), "new");
    EXPECT_EQ(Text("SELECT Description FROM ClassifierRecognize WHERE Code <> 'Code'"), "two");
    // A code without code text matches the one of the same number without code.
    Code(0, "", 9, "no code");
    ImportPackageXml(*db_, 0, WriteBuf("<Placemark><Number>9</Number><Description>still none</Description></Placemark>"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE Number = 9"), 1);
}

TEST_F(PackageTest, RefusedPackagesStoreNothing) {
    // Codes and folders are added up, so a refused package that left only a folder behind would
    // show as well.
    const auto rows = [&] { return Count("SELECT COUNT(*) FROM ClassifierRecognize") + Count("SELECT COUNT(*) FROM Groups"); };
    const int before = rows();
    WriteAll(dir_ / "plain.qcl", "not a zip");
    const std::string buf = "<Placemark><Code>A</Code><Png>a.png</Png></Placemark>";
    // Four different reasons for refusal: no zip at all, no buf.xml inside, a member whose path
    // leads out of the package folder, and XML that ends before its element is closed.
    const std::vector<std::string> bad = {(dir_ / "plain.qcl").string(), Zip("nobuf.qcl", {{"a.png", Png(2, 2).toStdString()}}),
                                          Zip("slip.qcl", {{"buf.xml", buf}, {"../x.png", Png(2, 2).toStdString()}}),
                                          Zip("broken.qcl", {{"buf.xml", "<Placemark><Code>A</Code>"}})};
    for (const std::string& f : bad) {
        EXPECT_THROW(ImportClassifierPackage(*db_, 0, f), ExceptionQVX) << f;
        EXPECT_EQ(rows(), before) << f;
    }
    // The member "../x.png" must not have been unpacked either; the row counts alone would not
    // show that.
    EXPECT_FALSE(fs::exists(dir_ / "x.png"));
    // A Png that names a file outside the package is not read.
    WriteAll(dir_ / "secret.png", Png(2, 2).toStdString());
    EXPECT_THROW(ImportPackageXml(*db_, 0, WriteBuf("<Placemark><Code>A</Code><Png>../secret.png</Png></Placemark>")),
                 ExceptionQVX);
    // A Dwg of a missing file is ignored; no Png keeps the code's picture.
    const int32_t id = Code(0, "K", 4, "keep", Png(3, 3));
    ImportPackageXml(*db_, 0, WriteBuf("<Placemark><Code>K</Code><Number>4</Number><Dwg>none.dwg</Dwg></Placemark>"));
    // Text gives "<null>" for a null column, so this tells a kept picture from one that the import
    // cleared.
    EXPECT_NE(Text("SELECT Image FROM ClassifierRecognize WHERE ID = ?", {id}), "<null>");
    EXPECT_EQ(Text("SELECT DWGSymbol FROM ClassifierRecognize WHERE ID = ?", {id}), "<null>");
}

// Nesting: folders (and wrappers) past 256 levels are refused before anything
// is stored, whatever the depth (a 1,179-byte package of 30,000 folders
// once overflowed the stack); up to the bound they import as a chain.
TEST_F(PackageTest, DeepNestingIsRefusedWhole) {
    const auto rows = [&] { return Count("SELECT COUNT(*) FROM ClassifierRecognize") + Count("SELECT COUNT(*) FROM Groups"); };
    // Puts n opening tags before the inner text and n closing tags after it, so the depth is
    // exactly n plus whatever the inner text adds.
    const auto nested = [](const std::string& open, const std::string& close, int n, const std::string& inside) {
        std::string s;
        for (int i = 0; i < n; ++i) s += open;
        s += inside;
        for (int i = 0; i < n; ++i) s += close;
        return s;
    };
    const std::string code = "<Placemark><Code>DEEP</Code><Number>1</Number></Placemark>";
    // The limit is tried from both sides: 257 empty folders are one level too many, while 254
    // folders plus the two levels of a code inside make exactly 256. The folders have no names,
    // and each still gets its own row, so 254 are expected.
    const struct {
        const char* what;
        std::string xml;
        int folders;  // made; -1 refused
    } cases[] = {
        {"30,000 folders", nested("<Folder>", "</Folder>", 30000, code), -1},
        {"20,000 folders", nested("<Folder>", "</Folder>", 20000, ""), -1},
        {"30,000 wrappers", nested("<Document>", "</Document>", 30000, code), -1},
        {"257 levels", nested("<Folder>", "</Folder>", 257, ""), -1},
        {"254 folders and a code in them: 256 levels", nested("<Folder>", "</Folder>", 254, code), 254},
        {"wrappers add no level",
         "<Document><Classifier>" + nested("<Folder>", "</Folder>", 3, code) + "</Classifier></Document>", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both counts are taken anew for every case, since the result is judged by the difference
        // and not by the total.
        const int before = rows();
        const int groupsBefore = Count("SELECT COUNT(*) FROM Groups WHERE Type = 2");
        if (c.folders < 0) {
            // A plain try block is used because the message matters too. An import that passes
            // reaches ADD_FAILURE, and an exception of another type is not caught here.
            try {
                ImportPackageXml(*db_, 0, WriteBuf(c.xml));
                ADD_FAILURE() << "imported";
            } catch (const ExceptionQVX& e) {
                EXPECT_NE(std::string(e.what()).find("deeper than 256 levels; nothing was imported"), std::string::npos)
                    << e.what();
            }
            EXPECT_EQ(rows(), before);
            continue;
        }
        ImportPackageXml(*db_, 0, WriteBuf(c.xml));
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2") - groupsBefore, c.folders);
        // The code sits in the innermost folder: the one without sub-folders.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM ClassifierRecognize WHERE Code = 'DEEP' AND [Group] NOT IN "
                        "(SELECT ParentGID FROM Groups WHERE Type = 2)"),
                  1);
        // Without this the DEEP left by the 254-folder case would be updated by the next one
        // instead of created, as code and number are the same.
        db_->Execute("DELETE FROM ClassifierRecognize");
        db_->Execute("DELETE FROM Groups WHERE Type = 2");
    }
}

// A folder named after one of its own sub-folders (named first) keeps its
// own row: merging into the sub-folder would make that folder its own parent.
TEST_F(PackageTest, NamesakeSubfolderMakesNoCycle) {
    // The outer folder's name comes after its sub-folder, so an inner B already exists by the time
    // the outer one turns out to be called B as well.
    ImportPackageXml(*db_, 0,
                     WriteBuf("<Folder><Folder><name>B</name><Placemark><Code>IN</Code></Placemark></Folder>"
                              "<name>B</name><Placemark><Code>OUT</Code></Placemark></Folder>"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2 AND ParentGID = GroupID"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Groups WHERE Type = 2 AND Name = 'B'"), 2);
    // The codes IN and OUT mark the two folders, which can't be told apart by name: the folder of
    // IN must have the folder of OUT as its parent, and that one must lie at the top.
    const std::string outer = Text("SELECT [Group] FROM ClassifierRecognize WHERE Code = 'OUT'");
    EXPECT_EQ(Text("SELECT ParentGID FROM Groups WHERE GroupID = (SELECT [Group] FROM ClassifierRecognize WHERE Code = 'IN')"),
              outer);
    EXPECT_EQ(Text("SELECT ParentGID FROM Groups WHERE GroupID = " + outer), "0");
    // A package merging into an existing folder of the same name still does.
    const int32_t trees = Folder(0, "Trees");
    ImportPackageXml(*db_, 0, WriteBuf("<Folder><name>Trees</name><Placemark><Code>OAK</Code></Placemark></Folder>"));
    EXPECT_EQ(Text("SELECT [Group] FROM ClassifierRecognize WHERE Code = 'OAK'"), std::to_string(trees));
}

TEST_F(PackageTest, DeviceArchiveHoldsOnlyTheFreshPackage) {
    const int32_t id = Code(0, "A", 1, "a", Png(4, 4));
    const fs::path work = dir_ / "device";
    fs::create_directories(work);
    // Both leftovers are there before the export: the old text must not get into the archive, and
    // the old buf.zip must be replaced and not added to.
    WriteAll(work / "stale.txt", "old file of the work folder");
    WriteAll(work / "buf.zip", "old archive");
    const std::string zip = ExportClassifierForDevice(*db_, "Default", 0, work.string(), {});
    EXPECT_EQ(zip, (work / "buf.zip").string());
    const std::string listing = Shell("unzip -Z1 '" + zip + "'");
    // unzip -Z1 prints one name per line and nothing else, so the exact comparison rules out
    // further members and also fixes their order, picture first.
    EXPECT_EQ(listing, std::to_string(id) + ".png\nbuf.xml\n") << listing;
    // The export leaves files that are not its own in the work folder.
    EXPECT_TRUE(fs::exists(work / "stale.txt"));
}

TEST_F(PackageTest, ColourTexts) {
    // Writing puts "FF" before six hex digits, so 0x123456 becomes "FF123456"; reading drops the
    // first two characters and gets the same number back.
    const std::pair<int64_t, const char*> rows[] = {
        {255, "FF0000FF"}, {0, "FF000000"}, {0xFFFFFF, "FFFFFFFF"}, {0x123456, "FF123456"}};
    for (const auto& [v, t] : rows) {
        EXPECT_EQ(PackageColorText(v), t);
        EXPECT_EQ(PackageColorValue(t), v);
    }
    // Short texts follow the same rule: "FFF" leaves "F", which is 15, and "FF" leaves nothing,
    // which counts as 0.
    EXPECT_EQ(PackageColorValue("FFF"), 15);
    EXPECT_EQ(PackageColorValue("FF"), 0);
}

}  // namespace
