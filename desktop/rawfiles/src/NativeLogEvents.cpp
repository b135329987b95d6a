// Events of native logs in the epoch pass: the receiver's free-event texts
// (site, antenna, dynamic mode, camera shots), which also drive the log's
// occupation, and the event markers XA and XB of the receiver's event
// inputs, which become camera events under the log's events header.
#include "rawfiles/NativeLogReader.h"

#include "gnss/files/QrlLog.h"
#include "core/Format.h"
#include "core/LeapSecondsDatabase.h"
#include "gnss/EventFiles.h"
#include "project/CameraEvents.h"
#include "project/Occupation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvx {

using qrl::Get;

namespace {

constexpr gnss::models::GpsTime kEventMargin = 100 * gnss::models::kTicksPerSecond;
constexpr gnss::models::GpsTime kHalfDay = 432000000;

gnss::models::GpsTime WholeSecondBelow(gnss::models::GpsTime t) {
    return t - ((t % gnss::models::kTicksPerSecond) + gnss::models::kTicksPerSecond) % gnss::models::kTicksPerSecond;
}

double SecondsOfDay(double t) { return t - 86400.0 * std::floor(t / 86400.0); }

}  // namespace

void TQVX_QRL_MsgReader::AddCameraEvent(gnss::models::GpsTime t, double fraction, const std::string& name) {
    TQVX_Event& e = *cameraEvent_;
    e.GPSTime = t;
    e.EventTime = static_cast<double>((t - eventsHeader_->GPSTimeBeg) / gnss::models::kTicksPerSecond) + fraction;
    e.EventName = name;
    e.Insert(*eventRows_);
}

// "==" of kind 0: a free event at a time of day of the receiver date.
void TQVX_QRL_MsgReader::OnEventText(const uint8_t* b, int n) {
    if (n < 7 || b[4] != 0 || !freeEvent_) return;
    const uint32_t ms = Get<uint32_t>(b);
    gnss::models::GpsTime t = int64_t{ms} * 10 + dateBase_;
    // A text written just after midnight, read before the day rolled over.
    if (CurrentTime - t > kHalfDay) t += gnss::models::kTicksPerDay;
    TQVX_FreeEvent& ev = *freeEvent_;
    ev.ParseText(std::string_view(reinterpret_cast<const char*>(b + 5), static_cast<size_t>(n - 6)));
    ev.Time = t;
    try {
        if (occupation_) occupation_->AddEvent(ev);
    } catch (const std::exception& e) {
        // A text the occupation cannot take is still kept as a free event.
        Log(e.what());
    }
    ev.Write();
    if (ev.Kind != 9 || !eventsHeader_) return;
    TQVX_EventsHeader& h = *eventsHeader_;
    h.GPSTimeBeg = WholeSecondBelow(std::min(t - kEventMargin, h.GPSTimeBeg));
    h.GPSTimeEnd = WholeSecondBelow(std::max(t + kEventMargin, h.GPSTimeEnd));
    // The shot's name is the text after "_EVT="; a bare "_EVT" keeps that name.
    AddCameraEvent(t, (ms % 1000) / 1000.0, ev.Param.empty() ? ev.EventName : ev.Param);
}

// XA, XB: the instant of an event input, on the time scale it names.
void TQVX_QRL_MsgReader::OnEventMarker(const uint8_t* b, int n) {
    if (n < 10 || !freeEvent_ || !eventsHeader_) return;
    const bool a = index_ == IdIndex("XA");
    const int count = ++markerCount_[a ? 0 : 1];
    const double t = Get<int32_t>(b) / 1000.0 + Get<int32_t>(b + 4) * 1e-9;
    const int scale = b[8];
    const auto ticks = [](double seconds) {
        return static_cast<gnss::models::GpsTime>(std::llround(seconds * gnss::models::kTicksPerSecond));
    };
    gnss::models::GpsTime absolute = dateBase_ + ticks(t);
    // GPS - UTC at an instant: the broadcast UTC parameters of the log when
    // it carried them, else the leap seconds of the date. Parameters that
    // put UTC more than 10 s from the leap seconds are no broadcast's (its
    // A0 is under 2 s and its A1 under 1e-8): the leap seconds serve.
    const auto gpsMinusUtc = [this](gnss::models::GpsTime gps) {
        const double leap = static_cast<double>(gnss::models::LeapSecondsAt(gps));
        if (!haveGpsUtc_) return leap;
        const double broadcast = gnss::models::UtcOffsetAt(gpsUtc_, gps);
        return std::fabs(broadcast - leap) <= 10.0 ? broadcast : leap;
    };
    double first = t, second = 0;
    switch (scale) {
        case 0:
            second = SecondsOfDay(t - gpsMinusUtc(absolute));
            break;
        case 1:
        case 3: {
            const double offset = gpsMinusUtc(absolute);
            first = SecondsOfDay(t + offset);
            second = t;
            absolute += ticks(offset);
            break;
        }
        case 2: {
            // Moscow time is UTC + 3 h.
            const double utc = t - 10800.0;
            const double offset = gpsMinusUtc(absolute - ticks(10800.0));
            first = SecondsOfDay(utc + offset);
            second = t;
            absolute += ticks(offset - 10800.0);
            break;
        }
        default:
            break;
    }
    TQVX_FreeEvent& ev = *freeEvent_;
    ev.ParseText(FormatText("_%s=%20.9f,%20.9f", a ? "XA" : "XB", first, second));
    ev.Time = absolute;
    ev.Write();
    TQVX_EventsHeader& h = *eventsHeader_;
    if (h.GPSTimeBeg == std::numeric_limits<gnss::models::GpsTime>::max())
        h.GPSTimeBeg = WholeSecondBelow(absolute - kEventMargin);
    h.GPSTimeEnd = WholeSecondBelow(std::max(absolute + kEventMargin, h.GPSTimeEnd));
    AddCameraEvent(absolute, first - std::floor(first), FormatText("%s%5.5d", a ? "A" : "B", count));
}

}  // namespace qvx
