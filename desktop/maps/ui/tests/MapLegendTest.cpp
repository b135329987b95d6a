// The legend: its nine headings in order, one window however often it is
// opened, a new window after closing, the styles of the project lists, and
// headings in the language chosen later.
#include "MapLegend.h"
#include "project/MapServices.h"
#include "core/ProgramDatabase.h"
#include "core/ResStrings.h"
#include "mztest/ProjectCopy.h"
#include "MapRows.h"

#include <platform/WindowMessages.h>

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <unistd.h>

using namespace qvx;

// Opens the legend with a lookup function that gives a style for a list kind, and checks the
// entries built from it against the window's list box. The program shares one current legend,
// which ShowLegend hands out again until it is closed; both tests therefore close theirs and run
// the pending events before they end. The language test also lends its database to the shared text
// table and must take it back while that database still exists.
QApplication& UiApp();

TEST(MapLegend, NineHeadingsInOrderAndOneWindow) {
    UiApp();
    TXNV_LayerProps net("Net");
    int asked = 0;
    // Kind 4 alone has a style, so the entries have to cope with null for the rest. The lookup
    // refers to locals, so the legend must be closed before the test returns.
    auto styles = [&](int kind) -> const TXNV_LayerProps* {
        ++asked;
        return kind == 4 ? &net : nullptr;
    };
    TMapLegend* legend = TMapLegend::ShowLegend(nullptr, styles);
    ASSERT_TRUE(legend);
    EXPECT_EQ(TMapLegend::ShowLegend(nullptr, styles), legend);
    std::vector<std::string> headings;
    for (const auto& e : legend->Entries())
        if (e.Heading()) headings.push_back(e.Text);
    EXPECT_EQ(headings, (std::vector<std::string>{"Site :", "Stop :", "Reference point :", "Recordsets :", "Adjustment :",
                                                  "Solution :", "Static vector :", "GNSS Stations :", "Events :"}));
    EXPECT_GT(asked, 0);
    // "Net ribs" carries the network's style; the unknown recordset type its first word.
    bool netRibs = false, unknown = false;
    for (const auto& e : legend->Entries()) {
        netRibs |= e.Text == "Net ribs" && e.Style == &net;
        unknown |= e.Text == "Unknown ";
    }
    EXPECT_TRUE(netRibs);
    EXPECT_TRUE(unknown);
    EXPECT_EQ(legend->lbVectors->count(), static_cast<int>(legend->Entries().size()));
    bool closed = false;
    legend->Closed = [&] { closed = true; };
    legend->close();
    QApplication::processEvents();
    EXPECT_TRUE(closed);
    EXPECT_EQ(TMapLegend::Current(), nullptr);
    TMapLegend* again = TMapLegend::ShowLegend(nullptr, styles);
    // The new window is not compared with the old pointer, since the freed address may be handed
    // out again.
    EXPECT_NE(again, nullptr);
    again->close();
    QApplication::processEvents();
}

// A language change (message 20307) brings the headings in the new texts.
TEST(MapLegend, HeadingsFollowTheLanguage) {
    UiApp();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("legend_" + std::to_string(::getpid()) + ".zqd");
    mztest::CopyParams(file);
    {
        auto db = TXNV_Database::Create(file.string(), "");
        maprows::SetText(*db, 203, "Site");
        maprows::AddTranslation(*db, 1049, 203, "Station");
        TQVX_ResStrings& texts = TQVX_ResStrings::Instance();
        texts.Database = db.get();
        // No lookup is given here; the headings do not depend on one.
        TMapLegend* legend = TMapLegend::ShowLegend(nullptr, {});
        EXPECT_EQ(legend->Entries().front().Text, "Site :");
        texts.SetLanguage(1049);
        // The message is delivered by a direct call, so the new headings can be read on the next
        // line.
        legend->WndProc({20307, 0, 0});
        EXPECT_EQ(legend->Entries().front().Text, "Station :");
        EXPECT_EQ(legend->lbVectors->item(0)->text(), "Station :");
        legend->close();
        QApplication::processEvents();
        // The text table holds a plain pointer to db, which dies with this block. The language and
        // the built-in texts are put back too, because later tests read the same instance.
        texts.Database = nullptr;
        texts.LangID = 0;
        texts.ResetToBuiltIn();
        SetEnglishDialogCaptions(true);
    }
    std::filesystem::remove(file);
}
