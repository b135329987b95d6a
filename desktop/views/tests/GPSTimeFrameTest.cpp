// The begin/end time frame: limits, the begin kept before the end and the
// end after the begin, reading what the editors show in each notation, and
// the time-mode selector's order of preference.
#include "ViewsTestSupport.h"
#include "GPSTimeForm.h"
#include "gnss/TimeScales.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace qvx;
using viewstest::App;
using viewstest::Shot;

namespace {

constexpr int64_t kDay92 = 796435200LL * gnss::models::kTicksPerSecond;  // 2005-04-02 00:00:00 GPS

TEST(GPSTimeFrame, LimitsAndOrderOfBeginAndEnd) {
    App();
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        TQVX_GPSTimeForm f(mode);
        f.SetEnd(kDay92 + 3600 * gnss::models::kTicksPerSecond);
        f.SetBegin(kDay92 + 7200 * gnss::models::kTicksPerSecond);  // after the end: lowered to it
        EXPECT_EQ(f.GetBegin(), kDay92 + 3600 * gnss::models::kTicksPerSecond);
        f.SetBegin(kDay92);
        f.SetEnd(kDay92 - gnss::models::kTicksPerSecond);  // before the begin: raised to it
        EXPECT_EQ(f.GetEnd(), kDay92);
        f.LowerLimit = kDay92 + 60 * gnss::models::kTicksPerSecond;
        f.UpperLimit = kDay92 + 120 * gnss::models::kTicksPerSecond;
        f.SetEnd(kDay92 + 600 * gnss::models::kTicksPerSecond);
        EXPECT_EQ(f.GetEnd(), f.UpperLimit);
        f.Limiting = false;
        f.SetBegin(kDay92);
        EXPECT_EQ(f.GetBegin(), kDay92);
    }
    // Notations without an end show the begin only; MJD and day numbers are whole.
    TQVX_GPSTimeForm mjd(5);
    EXPECT_FALSE(mjd.EndEditors().First);
    mjd.SetBegin(kDay92);
    EXPECT_EQ(mjd.BeginEditors().First->text().toStdString(), "53461");
    EXPECT_EQ(mjd.BeginEditors().Second->text().toStdString(), "86387");
    EXPECT_EQ(mjd.GetBegin(), kDay92);
    TQVX_GPSTimeForm doy(7);
    doy.BeginEditors().First->setText("2005");
    doy.BeginEditors().Second->setText("91.7");  // truncated to day 91, 00:00 UTC
    EXPECT_EQ(doy.GetBegin(), EncodeGpsTime(2005, 4, 1, 0, 0, 13));
}

TEST(TimeModeSelector, PreferenceAndSetting) {
    App();
    TQVX_TimeForm f;
    EXPECT_EQ(f.GetTimeMode(), 0);  // "GPS time (sec)" at start
    for (int mode = 0; mode < 5; ++mode) {
        f.SetTimeMode(mode);
        EXPECT_EQ(f.GetTimeMode(), mode);
    }
}

}  // namespace
