// The download dialog runs its download when shown, keeps the progress
// lines and closes itself with OK; a download's error reaches the caller.
#include "SiteFTPDlg.h"

#include "core/Exceptions.h"

#include "ReceiversUiTestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::test;


TEST(SiteFTPDialog, RunsWhenShownAndClosesWithOk) {
    App();
    int runs = 0;
    const RStationDownloadResult r = RunSiteDownload([&](const RStationDownloadProgress& p) {
        ++runs;
        p.Line("Loading file abcd0330.15o.Z");
        p.Files(1, 2);
        p.Bytes(50, 100);
        RStationDownloadResult out;
        out.ObsCount = 1;
        out.Files.push_back(RFileInfo{});
        return out;
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.ObsCount, 1);
    EXPECT_EQ(r.Files.size(), 1u);
    try {
        RunSiteDownload([](const RStationDownloadProgress&) -> RStationDownloadResult {
            throw ExceptionQVX("Nothing to do: no obs files found");
        });
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Nothing to do: no obs files found");
    }
    TdlgSiteFTP dlg([](const RStationDownloadProgress& p) {
        p.Line("one");
        p.Files(2, 4);
        return RStationDownloadResult{};
    });
    dlg.Run();
    EXPECT_EQ(dlg.mmLog->toPlainText(), "one");
    EXPECT_EQ(dlg.pbFiles->value(), 2);
    EXPECT_EQ(dlg.pbFiles->maximum(), 4);
}
