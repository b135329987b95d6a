// The application, an answering message service and screenshots for the
// coordinate-system window tests, over the engine fixture (the build's
// coordinate library, the generated CRS database, fresh template copies).
#pragma once

#include "CoordSysTestSupport.h"

#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "mztest/RecordedMessages.h"

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace qvx::test {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_coordsys_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // The registry store of the settings: a file of this test run only.
        static const std::string file =
            (std::filesystem::temp_directory_path() / ("coordsys-ui-registry-" + std::to_string(getpid()) + ".ini")).string();
        setenv("MZ_REGISTRY_FILE", file.c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

using Messages = mztest::RecordedMessages;

inline void Shot(QWidget& w, const char* file) {
    const auto dir = std::filesystem::path(MZ_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    w.show();
    QApplication::processEvents();
    w.grab().save(QString::fromStdString((dir / file).string()));
}

class UiFixture : public CoordSysFixture {
protected:
    void SetUp() override {
        App();
        CoordSysFixture::SetUp();
        messages_ = std::make_shared<Messages>();
        SetMessageDialogService(messages_);
    }
    void TearDown() override {
        SetMessageDialogService(nullptr);
        CoordSysFixture::TearDown();
    }
    int Count(const std::string& sql) {
        auto rs = param_->OpenRecordset(sql);
        int n = 0;
        for (; !rs->Eof(); rs->MoveNext()) ++n;
        return n;
    }
    std::shared_ptr<Messages> messages_;
};

}  // namespace qvx::test
