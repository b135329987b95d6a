// The casters window against RTKLIB's str2str as caster (in a network
// namespace of the test's own): its mount points in the grid, a stream page
// whose epoch counts rise while the caster sends testglo.rtcm3, and the map
// page read back by html.parser and node (a stand-in of the map service
// records the markers): '.' numbers under a comma locale, and a name that
// tries to end the script stays a marker title.
#include "NTRIPMountPointForm.h"
#include "NTRIPServersForm.h"
#include "RcvrsForm.h"

#include "GnssTestDb.h"
#include "LoopbackPeers.h"
#include "mztest/IsolatedFolder.h"
#include "receivers/CastersMapPage.h"
#include "receivers/MainThreadQueue.h"
#include "receivers/NtripClient.h"

#include "ReceiversUiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <memory>

using namespace qvx;
using namespace qvx::test;

namespace {

std::string ReadPage(const std::string& path) {
    return RunShell("/usr/bin/python3 '" MZ_SOURCE_DIR "/desktop/receivers/ui/tests/scripts/map_page_titles.py' '" + path +
                    "' 2>&1");
}

constexpr const char* kStrRest =
    "Frankfurt;RTCM 3.1;1004(1),1005(10),1012(1),1019,1020;2;GPS+GLO;NET;DEU;50.09;8.66;0;1;RX;none;B;N;9600;";

}  // namespace

TEST(CastersWindow, Str2strMountPointStreamedAndMapPage) {
    // The namespace first: it cannot be entered once the process has threads.
    if (!PrivateNetwork()) GTEST_SKIP() << "no user and network namespaces here";
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox", 1);
    App();
    GnssTestDb db;
    setenv("MZ_SECRET_KEY_FILE", db.File("secret.key").c_str(), 1);
    TQVX_MainThreadQueue::Instance().SetMainThread(std::this_thread::get_id());
    const int port = FreePort(), input = FreePort();
    Process caster({"str2str", "-in", "tcpsvr://:" + std::to_string(input), "-out",
                    "ntripc://u:p@:" + std::to_string(port) + "/MNT:" + kStrRest});
    ASSERT_TRUE(WaitForListener(port, &caster));

    auto* w = new TfrmNTRIP_servers;
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<TfrmNTRIP_servers> owner(w);
    w->Project = [&] { return db.project.get(); };
    w->Param = [&] { return db.param.get(); };
    w->cbHost->setEditText("127.0.0.1");
    w->edPort->setText(QString::number(port));
    w->edUser->setText("u");
    w->edPassword->setText("p");
    w->Connect();
    ASSERT_EQ(w->grMountPoints->rowCount(), 1);
    EXPECT_EQ(w->grMountPoints->item(0, 1)->text(), "MNT");
    EXPECT_EQ(w->grMountPoints->item(0, 2)->text(), "RTCM 3.1");
    EXPECT_EQ(w->grMountPoints->item(0, 5)->text(), "GPS+GLO");
    EXPECT_EQ(w->grMountPoints->item(0, 7)->text(), "50.09");
    EXPECT_EQ(w->windowTitle(), "NTRIP 127.0.0.1");

    // The map page under a comma locale: '.' numbers, one marker at the mount point.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const std::string path = w->ShowMap();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(ReadPage(path), "1\n50.09 8.66 \"MNT\"\n");

    // A stream page: Start, the caster sends, the epoch counts rise.
    TfrmNTRIPmpoint* page = w->OpenStreamPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w->pcMain->count(), 2);
    EXPECT_EQ(w->pcMain->tabText(1), "MNT");
    EXPECT_TRUE(page->pnChooser->isHidden());
    page->Start();
    EXPECT_FALSE(page->acStart->isEnabled());
    ASSERT_TRUE(PumpUntil([&] { return w->Client()->MountPoint(0)->Connected(); }, 5000));
    std::ifstream f(std::string(MZ_TESTDATA_DIR) + "/rtcm3/testglo.rtcm3", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    TcpSocket feed = TcpSocket::Connect("127.0.0.1", std::to_string(input), 2000);
    ASSERT_TRUE(feed.SendText(bytes.substr(0, bytes.size() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return page->Value("Epoch total").toInt() >= 2; }, 15000))
        << page->Value("Epoch total").toStdString();
    const int first = page->Value("Epoch total").toInt();
    ASSERT_TRUE(feed.SendText(bytes.substr(bytes.size() / 2)));
    ASSERT_TRUE(PumpUntil([&] { return page->Value("Epoch total").toInt() > first; }, 15000));
    EXPECT_TRUE(page->Value("Recordset name").startsWith("MNT")) << page->Value("Recordset name").toStdString();
    EXPECT_FALSE(page->mmARP->toPlainText().isEmpty());
    page->Stop();
    EXPECT_TRUE(page->acStart->isEnabled());
    EXPECT_EQ(w->Client()->MountPointCount(), 0);
    const std::string folder = w->TempFolder();
    owner.reset();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(CastersWindow, MapPageEscapesNamesAndRebuildsMarkersOnce) {
    // A name that would end the script, and another with a quote and a line separator.
    RNTRIPSourceData a, b;
    a.Mountpoint = "a\"b</script>";
    a.Lat = 48.1234;
    a.Lon = -11.5;
    b.Mountpoint = "x'y\xE2\x80\xA8z&";
    b.Lat = -33.869;
    b.Lon = 151.209;
    const std::string markers = MapMarkerBlock(a, 0) + MapMarkerBlock(b, 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    const std::string page = CastersMapPage(a, markers, "https://maps.example.org/", "k&y");
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(page.find("src=\"https://maps.example.org/maps/api/js?sensor=false&amp;key=k%26y\""), std::string::npos);
    EXPECT_EQ(page.find("</script>\");"), std::string::npos);
    EXPECT_NE(page.find("new google.maps.LatLng(48.12, -11.50)"), std::string::npos);
    mztest::IsolatedFolder dir("mappage-");
    const std::string path = (dir.Path() / "test.html").string();
    std::ofstream(path, std::ios::binary) << page;
    EXPECT_EQ(ReadPage(path), "2\n48.12 -11.5 \"a\\\"b</script>\"\n-33.87 151.21 \"x'y\xE2\x80\xA8z&\"\n");
    // A setting that is no http(s) address, or that could leave the attribute, loads no script.
    for (const char* bad : {"javascript:alert(1)", "https://x\" onload=\"y", "file:///etc"})
        EXPECT_EQ(CastersMapPage(a, markers, bad, "").find("<script type=\"text/javascript\" src="), std::string::npos) << bad;
}

TEST(ReceiversWindow, AlwaysOneDisconnectedPage) {
    App();
    GnssTestDb db;
    TRcvrsForm w;
    w.Dispatcher = [] { return nullptr; };
    EXPECT_NE(w.AddReceiverPage(true), nullptr);
    EXPECT_EQ(w.AddReceiverPage(true), nullptr);
    EXPECT_EQ(w.pgMain->count(), 1);
    EXPECT_EQ(w.pgMain->tabText(0), "Disconnected");
}
