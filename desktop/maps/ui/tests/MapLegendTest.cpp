// The legend: its nine headings in order, one window however often it is
// opened, a new window after closing, and the styles of the project lists.
#include "MapLegend.h"
#include "project/MapServices.h"

#include <gtest/gtest.h>

#include <QApplication>

using namespace qvx;

QApplication& UiApp();

TEST(MapLegend, NineHeadingsInOrderAndOneWindow) {
    UiApp();
    TXNV_LayerProps net("Net");
    int asked = 0;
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
    EXPECT_NE(again, nullptr);
    again->close();
    QApplication::processEvents();
}
