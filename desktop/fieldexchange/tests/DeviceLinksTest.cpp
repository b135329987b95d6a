#include "fieldexchange/DeviceLinks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace qvx;

namespace {

struct FolderScope {
    explicit FolderScope(const std::string& folder) { SetDeviceLinkFolder(folder); }
    ~FolderScope() {
        FreeQ7KZava();
        FreeQuilloZava();
        FreeZavaLocalImport();
        SetDeviceLinkFolder("");
    }
};

}  // namespace

TEST(DeviceLinks, SearchPathEntriesAreWhole) {
    const struct {
        const char *path, *folder, *added, *removed;
    } cases[] = {
        {"/usr/bin:/bin", "/opt/zava", "/usr/bin:/bin:/opt/zava", "/usr/bin:/bin"},
        {"/usr/bin:", "/opt/zava", "/usr/bin:/opt/zava", "/usr/bin:"},
        {"", "/opt/zava", "", ""},
        {"/bin", "", "/bin", "/bin"},
        // Already there: left as it stands; removal takes the entry with its separator.
        {"/opt/zava:/bin", "/opt/zava", "/opt/zava:/bin", "/bin"},
        // A longer folder holding the text is another entry.
        {"/opt/zava2:/bin", "/opt/zava", "/opt/zava2:/bin:/opt/zava", "/opt/zava2:/bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddToPath(c.path, c.folder), c.added) << c.path;
        EXPECT_EQ(RemoveFromPath(c.path, c.folder), c.removed) << c.path;
    }
}

TEST(DeviceLinks, RealLibrariesBindEveryName) {
    FolderScope scope(MZ_LINK_FOLDER);
    EXPECT_EQ(Q7KZavaPath(), std::string(MZ_LINK_FOLDER) + "/Ferrow/libQ7KZava.so");
    ASSERT_TRUE(LoadQ7KZava()) << DeviceLinkError(1);
    ASSERT_TRUE(LoadQuilloZava()) << DeviceLinkError(2);
    EXPECT_TRUE(LoadQ7KZava());
    // Other kinds call nothing; the classifier goes to the handheld link only.
    int count = 7;
    EXPECT_EQ(ZavaGetMapsCount(3, count), -1);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(ZavaExportClassifierXML(2, u"/tmp/none.xml"), -1);
    EXPECT_EQ(ZavaConnect(0), -1);
    FreeQuilloZava();
    EXPECT_EQ(DisconnectQuilloZava(), 0);
    EXPECT_EQ(ZavaImportMap(2, u"job"), -1);
    // Job files on the desktop: the link is reached and its failure reported as 100 + code.
    QTemporaryDir dir;
    EXPECT_EQ(ImportLocalJobFile(""), 3);
    EXPECT_GT(ImportLocalJobFile(dir.filePath("missing.DB").toStdString()), 100);
    EXPECT_GT(ImportLocalJobFile(dir.filePath("missing.quillojob").toStdString()), 100);
    EXPECT_TRUE(LoadZavaLocalImport(0));
    EXPECT_FALSE(LoadZavaLocalImport(2));
}

TEST(DeviceLinks, MissingLibraryOrNameLeavesNoBinding) {
    {
        FolderScope scope(MZ_PARTIAL_LINK_FOLDER);
        EXPECT_FALSE(LoadQuilloZava());
        EXPECT_NE(DeviceLinkError(2).find(": no LocalImport"), std::string::npos) << DeviceLinkError(2);
        // Not kept half-bound: a second load fails as well and no call goes through.
        EXPECT_FALSE(LoadQuilloZava());
        EXPECT_EQ(ZavaConnect(2), -1);
        EXPECT_FALSE(LoadZavaLocalImport(1));
        EXPECT_EQ(ImportLocalJobFile("/tmp/x.qmtjob"), 5);
        // No handheld library in that folder.
        EXPECT_FALSE(LoadQ7KZava());
        EXPECT_EQ(ImportLocalJobFile("/tmp/x.db"), 4);
    }
}
