// The device project list through the main window: the field-device link
// button opens it over an emulated controller, and a GIS layer goes to the
// devices through it with the layer tree's "Export > YQV".
#include "MainFormTestSupport.h"

#include "ActiveSyncConnect.h"
#include "ClassifierRecognize.h"
#include "LayerTree.h"
#include "YQVZavaForm.h"
#include "fieldexchange/DeviceLinks.h"
#include "maps/DinLayers.h"
#include "ProjectLists.h"
#include "processing/ProcessManager.h"

#include <algorithm>
#include <fstream>

#include <platform/Rapi.h>

#include <QAction>
#include <QPushButton>

namespace qvx::test {
namespace {

std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class DeviceProjectList : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        fs::create_directories(root / "device" / "fs");
        device_ = std::make_shared<platform::rapi::FolderDevice>(root / "device");
        device_->RegCreateKey(platform::rapi::RootKey::LocalMachine, u"SOFTWARE\\Apps\\CORVANE\\Quillo");
        platform::rapi::InstallDevice(device_);
        // The recording field-software link; no network road libraries in this folder.
        SetDeviceLinkFolder((fs::path(MZ_BINARY_DIR) / "testlibs" / "fake").string());
    }
    void TearDown() override {
        if (TQVX_YQVZavaForm* list = TQVX_YQVZavaForm::Instance()) list->close();
        WaitFor([] { return TASC::Alive() == 0; }, 5000);
        form.reset();
        platform::rapi::InstallDevice(nullptr);
        SetDeviceLinkFolder("");
        ProgramFixture::TearDown();
    }
    std::shared_ptr<platform::rapi::FolderDevice> device_;
};

TEST_F(DeviceProjectList, LinkButtonOpensTheListWithTheCableDevice) {
    Form({NewProject("Survey")});
    QAction* button = form->Action("tbZava");
    ASSERT_TRUE(button && button->isEnabled());
    button->trigger();
    TQVX_YQVZavaForm* list = TQVX_YQVZavaForm::Instance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), "Project list");
    ASSERT_TRUE(WaitFor([&] { return list->RowCount() == 3; }, 10000)) << list->RowText(0);
    EXPECT_EQ(list->RowText(0), "ActiveSync");
    EXPECT_EQ(list->RowText(1), "North");
    // Without its libraries the network road says why and leaves the cable road alone.
    const std::string expected = "Can't load " + DiscoveryWrapPath();
    EXPECT_TRUE(std::find(dialogs->texts.begin(), dialogs->texts.end(), expected) != dialogs->texts.end());
    // The button again brings the one list forward.
    button->trigger();
    EXPECT_EQ(TQVX_YQVZavaForm::Instance(), list);
}

TEST_F(DeviceProjectList, GisLayerGoesToTheDevicesAsAnExchangeDocument) {
    Form({NewProject("Survey")});
    TQVX_ProcessManager& manager = form->Lists().Manager();
    manager.CreateDinLayers();
    auto* group = dynamic_cast<TQMV_DinLayers*>(manager.DinLayers.get());
    ASSERT_NE(group, nullptr);
    TQVX_ObjectListNew* layer = group->GetLayer("Stakeout", false);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(form->LayerTree->ExportDynamicLayer);
    form->LayerTree->ExportDynamicLayer(*layer, "device");
    TQVX_YQVZavaForm* list = TQVX_YQVZavaForm::Instance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ExchangeFile, list->WorkFolder + "yqv");
    EXPECT_TRUE(fs::is_regular_file(list->ExchangeFile));
    EXPECT_TRUE(list->bImport->isHidden());
    EXPECT_TRUE(list->bOthers->isHidden());
    EXPECT_FALSE(list->ClearFileAfterRun);
}

TEST_F(DeviceProjectList, ClassifierFolderGoesToTheDevicesAsAPackage) {
    Form({NewProject("Survey")});
    QAction* button = form->Action("tbClassificator");
    button->trigger();
    Events();
    TQVX_ClassifierRecognizeForm* w = TQVX_ClassifierRecognizeForm::Instance();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->tvClassificatorTree->currentItem());
    EXPECT_TRUE(w->miExportYQV->isVisible());
    w->miExportYQV->trigger();
    TQVX_YQVZavaForm* list = TQVX_YQVZavaForm::Instance();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ExchangeFile, list->WorkFolder + "buf.zip");
    EXPECT_TRUE(fs::is_regular_file(list->ExchangeFile));
    EXPECT_TRUE(list->bImport->isHidden());
    EXPECT_TRUE(list->bOthers->isHidden());
    EXPECT_TRUE(list->bNewMap->isHidden());
    // The zip holds the package document.
    EXPECT_NE(Bytes(list->ExchangeFile).find("buf.xml"), std::string::npos);
    w->close();
    Events();
}

}  // namespace
}  // namespace qvx::test
