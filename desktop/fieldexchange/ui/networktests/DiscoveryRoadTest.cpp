// Receivers announced by WS-Discovery reach the project list once, with the
// projects of their listing; a farewell takes them away. Our project-link and
// shared-storage servers answer on loopback, the real discovery wrapper,
// listing tool and shared-storage client do the rest.
#include "DeviceUiTestSupport.h"
#include "Harness.h"
#include "ServiceTestHost.h"
#include "WSDLConnect.h"
#include "YQVZavaForm.h"
#include "fieldexchange/DeviceLinks.h"
#include "mztest/RecordedMessages.h"

namespace qvx {
namespace {

namespace mz = corvane::morvex_zava;
namespace fs = std::filesystem;

void AnswerInfo(const void*, mz::server::IReceiverInfoRequest* r) {
    mz::xMorvexZavaType__xReceiverInfoType info;
    info.Name = "Rover 9";
    r->SetReceiverInfo(info);
}
void AnswerItems(const void*, mz::server::IProjectItemListRequest* r) {
    mz::xMorvexZavaType__xProjectItemListType list;
    mz::xMorvexZavaType__xProjectItemType item;
    item.Name = "Canal";
    list.ProjectItems.push_back(item);
    r->SetProjectItems(list);
}
void AnswerFiles(const void*, mz::server::IProjectFileListRequest* r) {
    mz::xMorvexZavaType__xProjectFileListType list;
    mz::xMorvexZavaType__xProjectFileType file;
    file.FilePath = "Canal/Canal.quillojob";
    file.FileSize = 3;
    list.ProjectFiles.push_back(file);
    r->SetProjectFiles(list);
}

class DiscoveryRoad : public mztest::ExchangeHost {
protected:
    // The order matters. The handlers go onto linkService once the host is set up and before the
    // form opens, so a listing finds its answers. The message service is swapped before the form
    // is shown, so that its messages land in messages_ instead of a dialog.
    void SetUp() override {
        test::UiApp();
        ExchangeHost::SetUp();
        linkService->OnReceiverInfo().Attach(&AnswerInfo, &key_);
        linkService->OnProjectItemList().Attach(&AnswerItems, &key_);
        linkService->OnProjectFileList().Attach(&AnswerFiles, &key_);
        SetDeviceLinkFolder((fs::path(MZ_BINARY_DIR) / "bin").string());
        const std::string projects = (temp.path() / "projects").string();
        // The lambda keeps its own copy of the path, because the program settings outlive this
        // local.
        YQVZavaProgram().ProjectFilesFolder = [projects] { return projects; };
        previous_ = SetMessageDialogService(messages_);
        form_ = TQVX_YQVZavaForm::ShowYQVZavaForm();
    }
    void TearDown() override {
        if (TQVX_YQVZavaForm* f = TQVX_YQVZavaForm::Instance()) f->close();
        // The discovery object has to be gone before the settings, link folder and message service
        // it ran with are reset.
        test::WaitFor([] { return TWSDLC::Instance() == nullptr; });
        // Qt holds back deferred deletions outside a running event loop, so they are delivered
        // here by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        YQVZavaProgram() = {};
        SetDeviceLinkFolder("");
        SetMessageDialogService(previous_);
        ExchangeHost::TearDown();
    }
    // n must be a single digit: it completes the last group of the message UUID to twelve digits.
    static std::string Hello(const std::string& endpoint, const std::string& xaddrs, int n) {
        return wsdtest::Hello("urn:uuid:10000000-0000-4000-8000-00000000000" + std::to_string(n), endpoint, "tns:MorvexZava",
                              nullptr, xaddrs);
    }

    // Only the address is used, as the token under which the three handlers are attached.
    int key_ = 0;
    std::shared_ptr<mztest::RecordedMessages> messages_ = std::make_shared<mztest::RecordedMessages>();
    std::shared_ptr<MessageDialogService> previous_;
    TQVX_YQVZavaForm* form_ = nullptr;
};

TEST_F(DiscoveryRoad, AnnouncedReceiverGetsOneRowWithItsProjects) {
    WSD_REQUIRE_NAMESPACE();
    ASSERT_NE(TWSDLC::StartWSDLZava(*form_), nullptr) << messages_->Texts();
    wsdtest::SendDatagram(3702, Hello("MorvexZava", url, 1));
    // Two rows are the receiver and its project item; the project file of the listing gets no row
    // of its own.
    ASSERT_TRUE(test::WaitFor([&] { return form_->RowCount() == 2; }, 15000)) << form_->RowText(0);
    EXPECT_EQ(form_->RowText(0), "Rover 9");
    EXPECT_EQ(form_->RowText(1), "Canal");
    // Announced again, and another service's announcement: no new row.
    wsdtest::SendDatagram(3702, Hello("MorvexZava", url, 2));
    // Each announcement carries a message number of its own, so it is not merely a repeat of an
    // earlier datagram.
    wsdtest::SendDatagram(3702, Hello("Printer", "http://127.0.0.1:9/", 3));
    // The condition never holds, so events run for the whole 700 ms and a late extra row would
    // have time to appear.
    test::WaitFor([] { return false; }, 700);
    EXPECT_EQ(form_->RowCount(), 2);
}

}  // namespace
}  // namespace qvx
