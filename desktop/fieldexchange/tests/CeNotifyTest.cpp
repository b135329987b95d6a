/*
 * Injects notices through a folder device and compares what the OnNotice callback of a THICeNotify
 * receives, from before the subscription until after it ends.
 */
#include "fieldexchange/CeNotify.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <vector>

using namespace qvx;
using platform::rapi::Notice;

TEST(CeNotify, NoticesFollowTheConnection) {
    QTemporaryDir dir;
    platform::rapi::FolderDevice device(dir.path().toStdString());
    // The first octet sits in the lowest byte, so these four parts give 192.168.1.2.
    device.SetDeviceAddress(192u | 168u << 8 | 1u << 16 | 2u << 24);
    THICeNotify notify(device);
    std::vector<std::pair<int, std::string>> got;
    notify.OnNotice = [&](const TNoticeData& d) {
        EXPECT_EQ(d.Kind, 1);
        EXPECT_EQ(d.Reserved, 0);
        got.emplace_back(d.Code, d.Address);
    };
    // Nothing arrives before subscribing; a second Subscribe changes nothing.
    device.InjectNotice(Notice::Connected);
    EXPECT_TRUE(got.empty());
    notify.Subscribe();
    notify.Subscribe();
    EXPECT_TRUE(notify.Advised());
    // A disconnect before any connect sends nothing; an error is always sent.
    device.InjectNotice(Notice::Disconnected);
    device.InjectNotice(Notice::Error);
    device.InjectNotice(Notice::Connected);
    device.InjectNotice(Notice::Error);
    EXPECT_TRUE(notify.Connected());
    device.InjectNotice(Notice::Disconnected);
    device.InjectNotice(Notice::Disconnected);
    // Code 7 is an error, 1 a connect and 0 a disconnect. The first error has an empty address
    // because no connect was reported before it; later entries carry the address, the disconnect
    // included. The repeated disconnect adds no entry.
    const std::vector<std::pair<int, std::string>> expected = {
        {7, ""}, {1, "192.168.1.2"}, {7, "192.168.1.2"}, {0, "192.168.1.2"}};
    EXPECT_EQ(got, expected);
    notify.Unsubscribe();
    EXPECT_FALSE(notify.Advised());
    device.InjectNotice(Notice::Connected);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(THICeNotify::AddressText(0x0102A8C0u), "192.168.2.1");
}
