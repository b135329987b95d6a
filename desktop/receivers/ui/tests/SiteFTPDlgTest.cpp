// The download dialog runs its download when shown, keeps the progress
// lines and closes itself with OK; a download's error reaches the caller.
#include "SiteFTPDlg.h"

#include "core/Exceptions.h"

#include "ReceiversUiTestSupport.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qvx;
using namespace qvx::test;

// Nothing here clicks a button, so the call returns only because the dialog closes itself; the
// counter shows that the job ran exactly once.
TEST(SiteFTPDialog, RunsWhenShownAndClosesWithOk) {
    App();
    int runs = 0;
    const RStationDownloadResult r = RunSiteDownload([&](const RStationDownloadProgress& p) {
        ++runs;
        p.Line("Loading file abcd0330.15o.Z");
        p.Files(0.5, "File 1 from 2");
        p.Bytes(0.5, "50 bytes");
        RStationDownloadResult out;
        out.ObsCount = 1;
        out.Files.push_back(RFileInfo{});
        return out;
    });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(r.ObsCount, 1);
    EXPECT_EQ(r.Files.size(), 1u);
    try {
        // The return type is spelled out because a lambda that only throws would otherwise be
        // deduced to return void.
        RunSiteDownload([](const RStationDownloadProgress&) -> RStationDownloadResult {
            throw ExceptionQVX("Nothing to do: no obs files found");
        });
        ADD_FAILURE();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Nothing to do: no obs files found");
    }
    // Built directly instead of through RunSiteDownload, so that its widgets can still be read
    // after Run() has returned.
    TdlgSiteFTP dlg([](const RStationDownloadProgress& p) {
        p.Line("one");
        p.Files(0.5, "File 2 from 4");
        p.Bytes(0.29, "29 bytes");
        return RStationDownloadResult{};
    });
    dlg.Run();
    EXPECT_EQ(dlg.mmLog->toPlainText(), "one");
    EXPECT_EQ(dlg.pbFiles->value(), 50);  // 2 of 4 files
    EXPECT_EQ(dlg.lbFiles->text().toStdString(), "File 2 from 4");
    // 0.29 * 100 is slightly below 29 in double arithmetic, so cutting off the fraction would show
    // 28; the value has to be rounded.
    EXPECT_EQ(dlg.pbBytes->value(), 29);
    EXPECT_EQ(dlg.lbBytes->text().toStdString(), "29 bytes");
}

TEST(SiteFTPDialog, CancelStopsTheJobAtItsNextFile) {
    App();
    TdlgSiteFTP* self = nullptr;
    int fetched = 0;
    TdlgSiteFTP dlg([&](const RStationDownloadProgress& p) {
        RStationDownloadResult out;
        for (int i = 1; i <= 5; ++i) {
            if (!p.Files(-1, {})) break;  // asking leaves the bar as it is
            p.Files(i / 5.0, "File " + std::to_string(i) + " from 5");
            ++fetched;
            out.Files.push_back(RFileInfo{});
            // The click is handled at once, inside the job, but does not interrupt it: file 2 is
            // still returned, and the question at the start of the third turn gets false and ends
            // the loop.
            if (i == 2) self->CancelBtn->click();
        }
        return out;
    });
    // Must be set before Run(), since the job clicks the button through this pointer.
    self = &dlg;
    dlg.Run();
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(dlg.Result.Files.size(), 2u);  // the job's files so far reach the caller
    // 2 of 5 files is 0.4, and the refused question leaves the bar there.
    EXPECT_EQ(dlg.pbFiles->value(), 40);
    EXPECT_EQ(dlg.lbFiles->text().toStdString(), "File 2 from 5");
}
