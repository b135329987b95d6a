// The casters window sends a record set of the project to a caster's mount
// point as its NTRIP server: a caster of the test's own on loopback takes
// the source request and every byte of the stream the window wrote (0759's
// record set as MSM4 with 1005, 1013, 1019 and 1033); a refused password is
// shown with the caster's answer.
#include "NTRIPServersForm.h"

#include "LoopbackPeers.h"
#include "ReceiversUiTestSupport.h"
#include "RinexWriterTestSupport.h"
#include "gnss/files/RtcmBits.h"
#include "receivers/Socket.h"
#include "receivers/SourceTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

using namespace qvx;
using qvx::test::SourceCaster;

namespace {

template <class F>
bool Pump(F done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

TEST(CastersWindowSend, RecordSetSentToTheMountPoint) {
    // the window's map view starts Chromium, which under root needs its sandbox off
    PrepareWebView();
    qvx::test::App();
    GnssTestDb db;
    rinexwriter::ImportRecordset(db, gnsstest::TestData("rinex/07590920.05o"), gnsstest::TestData("rinex/07590920.05n"));
    struct Case {
        const char* answer;
        const char* state;
    } cases[] = {{"ICY 200 OK\r\n", "Sent: 120 epochs"},
                 {"ERROR - Bad Password\r\n", "Sending failed: Error: ERROR - Bad Password"}};
    for (const auto& c : cases) {
        SourceCaster caster(c.answer);
        auto* w = new TfrmNTRIP_servers;
        w->Project = [&] { return db.project.get(); };
        w->Param = [&] { return db.param.get(); };
        w->FillRecordsets();
        ASSERT_EQ(w->cbRecordset->count(), 1);
        w->cbHost->setEditText("127.0.0.1");
        w->edPort->setText(QString::number(caster.listener.Port()));
        w->edSendMountPoint->setText("BASE");
        w->edSendPassword->setText("s3cret");
        w->cbMsm->setCurrentText("MSM4");
        w->cbSendFast->setChecked(true);
        w->btSend->click();
        EXPECT_FALSE(w->btSend->isEnabled());
        ASSERT_TRUE(Pump([&] { return w->btSend->isEnabled(); }, 60000)) << w->lbSendState->text().toStdString();
        caster.thread.join();
        EXPECT_EQ(w->lbSendState->text().toStdString().rfind(c.state, 0), 0u) << w->lbSendState->text().toStdString();
        EXPECT_EQ(caster.request.substr(0, caster.request.find("\r\n")), "SOURCE s3cret /BASE");
        if (std::string(c.answer).rfind("ICY", 0) == 0) {
            std::set<int> numbers;
            rtcm::ForEachFrame(reinterpret_cast<const uint8_t*>(caster.received.data()), caster.received.size(),
                               [&](std::span<const uint8_t> p) { numbers.insert(rtcm::MessageNumber(p)); });
            EXPECT_EQ(numbers, (std::set<int>{1005, 1013, 1019, 1033, 1074}));
            std::ifstream f(w->TempFolder() + "send.rtcm3", std::ios::binary);
            EXPECT_EQ(caster.received, std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        }
        delete w;
    }
}
