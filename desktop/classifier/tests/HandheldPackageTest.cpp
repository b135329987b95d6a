// A package written by the classifier export read by the handheld's own
// import of project documents: its codes and descriptions arrive in the
// field software's codes database.
#include "ClassifierTestSupport.h"

#include "classifier/ClassifierExport.h"

#include "CodesAndTagsStore.h"
#include "MapDataXmlImporter.h"
#include "MapTestSupport.h"

#include <utils/ValueConversion.h>

using namespace qvx;
using namespace classifiertest;
namespace fs = std::filesystem;

namespace {

// Takes a nested folder tree through the whole path: export to a .qcl package, import into a fresh
// map vault, then a look at the codes database with plain SQL.
TEST_F(ClassifierDbTest, HandheldImportTakesTheExportedCodes) {
    ASSERT_FALSE(mvtest::ProcessFolders::Path().empty());
    const int32_t trees = Folder(0, "Trees");
    // The description holds XML markup characters, so it survives only when it is escaped on
    // writing and unescaped on reading.
    Code(trees, "OAK", 1, "Oak <&", Png(4, 4));
    Code(Folder(trees, "Young"), "ASH", 2, "Ash");
    const std::string qcl = (dir_ / "trees.qcl").string();
    ExportClassifierPackage(*db_, "Trees", trees, qcl, {});

    const std::string maps = (dir_ / "Maps").string(), data = (dir_ / "data").string();
    fs::create_directories(maps);
    fs::create_directories(data);
    q7kdatabase::Maps vault;
    // The maps folder must exist before this call; 0 means success, as it does for Import below.
    ASSERT_EQ(vault.SetMapsDir(Util::Utf8ToUtf16(maps).c_str()), 0);
    zava::SetCodesDefaultDataFolder(Util::Utf8ToUtf16(data));
    const std::string codes = data + "/CodeTag_v1.db3";
    // Attr1 to Attr5 and Value1 to Value5 are appended to six fixed columns, which makes 16.
    std::string code = "CREATE TABLE Code (Id, Code, Symbol, Number, Description, GroupPath";
    for (int i = 1; i <= 5; ++i) code += ", Attr" + std::to_string(i);
    for (int i = 1; i <= 5; ++i) code += ", Value" + std::to_string(i);
    mvtest::Sqlite3(codes,
                    "CREATE TABLE Version (Name, Value); INSERT INTO Version VALUES ('Version', '2014_04_03'); "
                    "CREATE TABLE Symbol (Id, Name, Image, Notes); CREATE TABLE Tag (a, b, c, d, e); " +
                        code + ");");
    zava::MapDataXmlImporter importer;
    importer.SetMaps(&vault);
    importer.SetMapName(u"Site");
    EXPECT_EQ(importer.Import(Util::Utf8ToUtf16(qcl).c_str()), 0);
    // The folder is set through a free function and not on the importer, so it is reset here for
    // whatever runs next.
    zava::SetCodesDefaultDataFolder(u"");
    // Sorting by Code puts ASH before OAK whatever the order of insertion. The nested folder
    // arrives as one path joined by a backslash.
    EXPECT_EQ(mvtest::Trim(mvtest::Sqlite3(codes, "SELECT GroupPath, Number, Code, Description FROM Code ORDER BY Code")),
              "Trees\\Young|2|ASH|Ash\nTrees|1|OAK|Oak <&");
}

}  // namespace
