// The cable road: connection, folders and job list of an emulated
// controller, copies with their progress messages, and the plain-copy exports.
#include "Support.h"

#include "microutil/TimerThread.h"

#include <sys/stat.h>

using namespace fieldlinktest;
using fieldlink::CQuilloImplementation;
using platform::rapi::InitOutcome;

namespace {

// Stands in for the window that receives progress messages. It accepts 77 as the only window
// handle and keeps the percentages in the order they were posted.
class RecordingSink : public ITimerMessageSink {
public:
    bool IsWindow(HWND w) override { return w == 77; }
    bool PostMessage(HWND, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        // A wrong message number or wParam fails the test that posted it, though the percentage is
        // recorded all the same.
        EXPECT_EQ(message, 1124u);
        EXPECT_EQ(wParam, 0u);
        posted.push_back(static_cast<int>(lParam));
        return true;
    }
    std::vector<int> posted;
};

// Sorted, so that expected lists can be written without regard to the listing order.
std::vector<std::u16string> Names(const std::vector<fieldlink::JobFileInfo>& jobs) {
    std::vector<std::u16string> out;
    for (const auto& j : jobs) out.push_back(j.name);
    std::sort(out.begin(), out.end());
    return out;
}

using CableTest = LinkTest;

// Of the four files put on the device, two are jobs. Their sizes and times are checked against the
// host files behind the emulated device, not against fixed numbers.
TEST_F(CableTest, JobsUnderJobsAreListedAtAnyDepthWithTheirSizesAndTimes) {
    controller.Put("Storage/Quillo_RTK Data/Jobs/site/site.quillojob", "abc");
    controller.Put("Storage/Quillo_RTK Data/Jobs/a/b/site.2.quillojob", "12345");
    controller.Put("Storage/Quillo_RTK Data/Jobs/x.txt", "x");
    controller.Put("Storage/Quillo_RTK Data/Jobs/quillojob.quillojob", "x");  // "quillojob" first ends nothing
    ASSERT_EQ(link->ConnectToDevice(), 0);
    EXPECT_EQ(link->DataDir(), u"\\Storage\\Quillo");
    EXPECT_EQ(link->RtkDataDir(), u"\\Storage\\Quillo_RTK Data");
    EXPECT_EQ(Names(link->Jobs()), (std::vector<std::u16string>{u"site", u"site.2"}));

    // Starts at -1 so that a call which leaves the output untouched cannot pass for a count.
    int count = -1;
    ASSERT_EQ(link->GetMapsCount(&count), 0);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < count; ++i) {
        const auto& j = link->Jobs()[static_cast<std::size_t>(i)];
        struct stat st {};
        // Takes off the leading backslash, which leaves a path relative to the controller's root.
        const std::string rel = U8(j.path).substr(1);
        ASSERT_EQ(::stat(controller.Host(rel).c_str(), &st), 0) << U8(j.path);
        uint32_t size = 0;
        FILETIME written;
        ASSERT_EQ(link->GetMapInfo(i, &size, nullptr, nullptr, &written), 0);
        EXPECT_EQ(size, static_cast<uint32_t>(st.st_size));
        // The host's modification time, seconds and nanoseconds, is converted the same way as a
        // device time and compared in both 32-bit halves.
        const auto expected = platform::rapi::UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        EXPECT_EQ(written.dwLowDateTime, expected.low);
        EXPECT_EQ(written.dwHighDateTime, expected.high);
    }

    // A missing buffer is reported before a bad index: -1 without a buffer gives 4, with one it
    // gives 2. With two jobs, index 2 is the first one out of range.
    struct Case {
        int index;
        bool buffer;
        int result;
    } cases[] = {{0, false, 4}, {-1, false, 4}, {-1, true, 2}, {2, true, 2}, {1, true, 0}};
    for (const Case& c : cases) {
        char16_t buf[16] = {};
        EXPECT_EQ(link->GetMapName(c.index, c.buffer ? buf : nullptr, 16), c.result) << c.index;
    }
    // All outputs may be left out; the index is still checked, as the next line shows.
    EXPECT_EQ(link->GetMapInfo(0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(link->GetMapInfo(2, nullptr, nullptr, nullptr, nullptr), 2);
    // Five characters hold four and the terminator, so "crs.db3" comes back cut to "crs." with a
    // result of 0.
    char16_t small[5];
    ASSERT_EQ(link->GetCoordinateSystemDBName(small, 5), 0);
    EXPECT_EQ(std::u16string(small), u"crs.");
    EXPECT_EQ(link->CreateMap(u""), 2);
    EXPECT_EQ(link->CreateMap(u"x"), 3);
    EXPECT_EQ(link->Disconnect(), 0);
    // Disconnecting again without a connection is no error.
    EXPECT_EQ(link->Disconnect(), 0);
}

// With a registry value, the data folder is that value without its last part, and the RTK folder
// stands beside the data folder: \A\B\C gives \A\B and \A\Quillo_RTK Data. A value without a
// backslash is used as it is for both.
TEST_F(CableTest, DataFoldersComeFromTheDeviceRegistryOrTheFixedPlaces) {
    struct Case {
        std::optional<std::u16string> rtk;  // nothing: no value
        bool keyExists;
        bool mounted;
        std::u16string data, jobs;
        int result;
    } cases[] = {
        {u"\\A\\B\\C", true, false, u"\\A\\B", u"\\A\\Quillo_RTK Data", 1},
        {u"NoSlash", true, false, u"NoSlash", u"NoSlash", 1},
        {std::nullopt, true, false, u"\\Storage\\Quillo", u"\\Storage\\Quillo_RTK Data", 0},
        {std::nullopt, true, true, u"\\Mounted Volume\\Quillo", u"\\Mounted Volume\\Quillo_RTK Data", 1},
        {std::nullopt, false, false, u"\\Storage\\Quillo", u"\\Storage\\Quillo_RTK Data", 1},
    };
    // The only job lies in the fixed RTK folder. So the connection gives 0 just where that folder
    // is chosen and the registry key exists; without the key the folders are the same but the
    // result is 1.
    controller.Put("Storage/Quillo_RTK Data/Jobs/j/j.quillojob", "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.data));
        // Each case starts without the registry entries of the one before.
        std::filesystem::remove(controller.root / "registry.ini");
        if (c.rtk) controller.SetRtkValue(*c.rtk);
        // Makes the key but no value, which is a different case from no key at all.
        if (!c.rtk && c.keyExists)
            controller.device->RegCreateKey(platform::rapi::RootKey::LocalMachine, u"Software\\Apps\\Corvane\\Quillo");
        // A new object for each case, so that no folder or connection is carried over from the
        // previous one.
        CQuilloImplementation l(controller.device);
        l.SetUsesMountedVolume(c.mounted);
        EXPECT_EQ(l.ConnectToDevice(), c.result);
        EXPECT_EQ(l.DataDir(), c.data);
        EXPECT_EQ(l.RtkDataDir(), c.jobs);
    }
}

// First three ways in which connecting fails, then one link connected three times: without a job,
// with a job, and again after a successful listing.
TEST_F(CableTest, AFailedConnectionIsTriedAgainAndAKeptOneIsNotListedTwice) {
    struct Case {
        InitOutcome outcome;
        bool attached;
        int result;
    } refused[] = {{InitOutcome::Refused, true, 1}, {InitOutcome::Silent, true, 1}, {InitOutcome::Ok, false, 1}};
    for (const Case& c : refused) {
        controller.device->SetInitOutcome(c.outcome);
        // The device is reported as gone before the object is built, so it begins without one; the
        // notice at the end of the loop brings the device back for the next case.
        if (!c.attached) controller.device->InjectNotice(platform::rapi::Notice::Disconnected);
        CQuilloImplementation l(controller.device);
        EXPECT_EQ(l.ConnectToDevice(), c.result);
        controller.device->InjectNotice(platform::rapi::Notice::Connected);
    }
    controller.device->SetInitOutcome(InitOutcome::Ok);

    // No job yet: the connection stays open, and the next call lists again.
    std::filesystem::create_directories(controller.Host("Storage/Quillo_RTK Data/Jobs"));
    controller.Put("Storage/Quillo/Geoids/g1.gff", "g");
    // The result is 1 because there is no job, yet the geoid list can be read, so the connection
    // itself was made.
    EXPECT_EQ(link->ConnectToDevice(), 1);
    int count = -1;
    EXPECT_EQ(link->GetGeoidFileCount(&count), 0);
    EXPECT_EQ(count, 1);
    controller.Put("Storage/Quillo_RTK Data/Jobs/j/j.quillojob", "x");
    controller.Put("Storage/Quillo/Geoids/deep/g2.gff", "g");
    EXPECT_EQ(link->ConnectToDevice(), 0);
    EXPECT_EQ(link->GetMapsCount(&count), 0);
    EXPECT_EQ(count, 1);
    // The geoid list belongs to the connection that listed it.
    EXPECT_EQ(link->GetGeoidFileCount(&count), 0);
    // The second call has listed the geoids again and found the one added in between, in a
    // subfolder.
    EXPECT_EQ(count, 2);
    // A folder's contents stand at the folder's place in name order.
    char16_t name[32];
    ASSERT_EQ(link->GetGeoidFileName(0, name, 32), 0);
    // "deep" sorts before "g1.gff", so the file inside that folder has index 0 although its own
    // name sorts last.
    EXPECT_EQ(std::u16string(name), u"g2.gff");
    // Once jobs are listed, another connect call neither initialises the device again nor looks
    // for new files: job k is added, but the count stays at 1.
    const int inits = controller.device->InitCount();
    controller.Put("Storage/Quillo_RTK Data/Jobs/k/k.quillojob", "x");
    EXPECT_EQ(link->ConnectToDevice(), 0);
    EXPECT_EQ(controller.device->InitCount(), inits);
    EXPECT_EQ(link->GetMapsCount(&count), 0);
    EXPECT_EQ(count, 1);
}

// Runs ImportMapWithoutParsing through its outcomes and compares both the result and the exact
// list of progress messages.
TEST_F(CableTest, CopiesFromTheDevicePostProgressAndNeverWriteFromAFailedRead) {
    auto sink = std::make_shared<RecordingSink>();
    SetTimerMessageSink(sink);
    link->SetInformationWndHandle(77);
    // Three times the 1 MiB chunk, so the copy needs more than one read.
    controller.Put("Storage/Quillo_RTK Data/Jobs/full/full.quillojob", std::string(3 << 20, 'j'));
    controller.Put("Storage/Quillo_RTK Data/Jobs/empty/empty.quillojob", "");
    controller.Put("Storage/Quillo_RTK Data/Jobs/stop/stop.quillojob", "s");
    ASSERT_EQ(link->ConnectToDevice(), 0);
    // The lists show how far each copy got. A cancelled or missing job stops after 0; an empty one
    // fails but still runs to the closing 100; an empty name and ".." are refused before the copy
    // starts and post nothing.
    struct Case {
        const char16_t* job;
        bool cancel;
        int result;
        std::vector<int> posted;
    } cases[] = {
        {u"full", false, 0, {0, 80, 100}},
        {u"empty", false, 1, {0, 100}},
        {u"stop", true, 1, {0}},
        {u"missing", false, 1, {0}},
        {u"", false, 4, {}},
        {u"..", false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(U8(c.job));
        // The sink serves all cases, so the messages of the previous one must go.
        sink->posted.clear();
        // The callback holds a reference to the loop's case, so it may be used only during this
        // round; it is cleared after the loop.
        link->SetCopyCancelled([&] { return c.cancel; });
        EXPECT_EQ(link->ImportMapWithoutParsing(c.job), c.result);
        EXPECT_EQ(sink->posted, c.posted);
        const auto local = work / U8(c.job) / (U8(c.job) + ".quillojob");
        // A local file may exist only after success: a failed or cancelled copy must leave none
        // under the final name.
        EXPECT_EQ(std::filesystem::exists(local), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(std::filesystem::file_size(local), 3u << 20);
        }
    }
    link->SetCopyCancelled({});
    // The sink is set through a free function, not on the link, so it is taken out again before
    // other tests run.
    SetTimerMessageSink(nullptr);
}

// Checks where each export puts its file on the device, then that refused names and failed copies
// change nothing there.
TEST_F(CableTest, PlainCopiesReachTheirDeviceFolders) {
    controller.Put("Storage/Quillo_RTK Data/Jobs/j/j.quillojob", "x");
    controller.Put("Storage/Quillo/Geoids/world.gff", "geoid");
    controller.Put("Storage/Quillo/crs.db3", "crs");
    ASSERT_EQ(link->ConnectToDevice(), 0);
    const auto local = work / "in";
    WriteFile(local / "site.quillojob", "job");
    WriteFile(local / "codes.xml", "<codes/>");

    // ExportMap makes only the job's own folder under Jobs.
    EXPECT_EQ(link->ExportMap(U16((local / "site.quillojob").string()).c_str()), 0);
    EXPECT_EQ(ReadFile(controller.Host("Storage/Quillo_RTK Data/Jobs/site/site.quillojob")), "job");
    // No Codes folder was set up, so this also shows that the export makes it.
    EXPECT_EQ(link->ExportClassifierXML(U16((local / "codes.xml").string()).c_str()), 0);
    EXPECT_EQ(ReadFile(controller.Host("Storage/Quillo_RTK Data/Codes/codes.xml")), "<codes/>");
    EXPECT_EQ(link->ImportCoordSystemsDB(U16((local / "crs.db3").string()).c_str()), 0);
    EXPECT_EQ(ReadFile(local / "crs.db3"), "crs");
    WriteFile(local / "mine.db3", "new crs");
    // The local name is mine.db3, but the content must arrive in crs.db3.
    EXPECT_EQ(link->ExportCoordSystemsDB(U16((local / "mine.db3").string()).c_str()), 0);
    EXPECT_EQ(ReadFile(controller.Host("Storage/Quillo/crs.db3")), "new crs");

    // The folder is given with and without a trailing separator; both must lead to the same file.
    for (const std::string& folder : {local.string(), local.string() + "/"}) {
        // Removed each time, so that a file left from the first round cannot make the second one
        // pass.
        std::filesystem::remove(local / "world.gff");
        EXPECT_EQ(link->GetGeoid(u"world.gff", U16(folder).c_str()), 0);
        EXPECT_EQ(ReadFile(local / "world.gff"), "geoid");
    }
    EXPECT_EQ(link->GetGeoid(u"", U16(local.string()).c_str()), 4);
    // A name that leads out of the geoid folder gives 1, not the 4 of a missing argument.
    EXPECT_EQ(link->GetGeoid(u"..\\..\\crs.db3", U16(local.string()).c_str()), 1);
    WriteFile(local / "egm.gff", "egm");
    EXPECT_EQ(link->CopyGeoidToDevice(u"egm.gff", U16(local.string()).c_str()), 0);
    EXPECT_EQ(ReadFile(controller.Host("Storage/Quillo/Geoids/egm.gff")), "egm");

    // Without a Jobs folder the job's folder cannot be made one level deep.
    std::filesystem::remove_all(controller.Host("Storage/Quillo_RTK Data/Jobs"));
    EXPECT_EQ(link->ExportMap(U16((local / "site.quillojob").string()).c_str()), 1);
    // A failed write leaves the device file as it was.
    WriteFile(local / "empty.db3", "");
    EXPECT_EQ(link->ExportCoordSystemsDB(U16((local / "empty.db3").string()).c_str()), 1);
    // Still the content of the earlier export: an empty source is refused before the device is
    // touched.
    EXPECT_EQ(ReadFile(controller.Host("Storage/Quillo/crs.db3")), "new crs");
}

TEST_F(CableTest, UserCoordinateSystemsGoToUserCS) {
    // Without a job, connecting returns 1 and the assertion below would end the test.
    controller.Put("Storage/Quillo_RTK Data/Jobs/j/j.quillojob", "x");
    ASSERT_EQ(link->ConnectToDevice(), 0);
    const auto local = work / "cs";
    const std::string localization =
        "<TRANSFORM_LIST><TRANSFORM NAME=\"L\" selected=\"true\"><name>Site A</name>"
        "<MDL_GRID_PLANE_AND_VERTICAL_LOCALIZATION/></TRANSFORM></TRANSFORM_LIST>";
    WriteFile(local / "loc.xml", localization);
    // The export does not make the UserCS folder; it fails until the folder is created on the next
    // line.
    EXPECT_EQ(link->ExportCoordSystemsQCS(U16((local / "loc.xml").string()).c_str()), 1);  // no UserCS yet
    std::filesystem::create_directories(controller.Host("Storage/Quillo_RTK Data/UserCS"));
    EXPECT_EQ(link->ExportCoordSystemsQCS(U16((local / "loc.xml").string()).c_str()), 0);
    // The name is the one inside the document, not loc.xml, and the content is compared byte for
    // byte because this road does not rewrite it.
    EXPECT_EQ(ReadFile(controller.Host("Storage/Quillo_RTK Data/UserCS/Site A.qcs")), localization);

    // Without forward="false" the datum shifts are written inverted; the
    // flattening 1/298.257223563 gives the WGS 84 ellipsoid.
    const std::string grid =
        "<TRANSFORM_LIST TARGET_COORDINATE_SYSTEM_ID=\"CSP_MY\" TARGET_COORDINATE_SYSTEM_NAME=\"My grid\">"
        "<TRANSFORM NAME=\"First\" selected=\"true\" PAR_X_AXIS_TRANSLATION=\"12.5\" PAR_Y_AXIS_TRANSLATION=\"-3\" "
        "PAR_Z_AXIS_TRANSLATION=\"0\" PAR_X_AXIS_ROTATION=\"-0.3\" PAR_Y_AXIS_ROTATION=\"\" "
        "PAR_Z_AXIS_ROTATION=\"1\" PAR_SCALE_DIFFERENCE=\"2.5\"/>"
        "<TRANSFORM NAME=\"Second\"/><X PAR_SEMI_MAJOR_AXIS_TARGET=\"6378137.0\" "
        "PAR_FLATTENING_TARGET=\"0.0033528106647\"/></TRANSFORM_LIST>";
    WriteFile(local / "grid.xml", grid);
    ASSERT_EQ(link->ExportCoordSystemsQCS(U16((local / "grid.xml").string()).c_str()), 0);
    EXPECT_EQ(
        ReadFile(controller.Host("Storage/Quillo_RTK Data/UserCS/CSG_WGS_84___-to-CSP_USER_DEFINED_ZNA_USER_DEFINED__.xml")),
        grid);
    // Named after grid.xml, while the copy of the document itself has the fixed name above.
    const std::string cs = ReadFile(controller.Host("Storage/Quillo_RTK Data/UserCS/grid.cs"));
    // The signs show the inversion: 12.5 becomes -12.5, -3 becomes 3, 0 becomes -0, and the empty
    // rotation stays empty. Name is First, from the selected element, not Second. No projection
    // lines follow because the document names no transverse Mercator projection.
    EXPECT_EQ(cs,
              "[Transformation_0]\r\nID=TRN_CSP_MY_TO_CSG_WGS_84_\r\nName=First\r\nCS1=CSG_USER_DEFINED$\r\n"
              "CS2=CSG_WGS_84$|$\r\nAreaID=\r\nXT=-12.5\r\nYT=3\r\nZT=-0\r\nXR=0.3\r\nYR=\r\nZR=-1\r\nScale=2.5\r\n"
              "\r\n[CS]\r\nName=My grid\r\nRemark=\r\nRevision=\r\nGroup=\r\nArea=\r\n"
              "ID=CSP_USER_DEFINED$ZNA_USER_DEFINED\r\nBaseCS_ID=CSG_USER_DEFINED$\r\nType=2\r\n"
              "EllipsoidID=ELL_WGS_84\r\nEllipsoidA=6378137.0\r\nEllipsoidRF=298.257224\r\n");
    // Nothing is left behind in the current folder.
    EXPECT_FALSE(std::filesystem::exists("grid.cs"));
}

}  // namespace
