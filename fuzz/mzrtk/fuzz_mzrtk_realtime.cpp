// A stream's epochs through the real-time engine, as mzrtk's server hands
// them on: the bytes decoded as RTCM 3, UBX and the native log, and each
// stream's epochs given as both the base's and the rover's (every system,
// both bands, a signal-strength mask), with its ephemerides and its
// station message, else a mark of its own.
#include "Realtime.h"
#include "StreamDecode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// At most this many epochs a stream: the filter's cost grows with them,
// what they can reach does not.
constexpr size_t kEpochs = 60;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const double streamTime = mzb::GpsSecondsOf(2020, 6, 25, 0, 30, 0);
    for (const auto f : {mzrtk::StreamFormat::Rtcm3, mzrtk::StreamFormat::Ubx, mzrtk::StreamFormat::Qrl}) {
        const mzrtk::DecodedStream d = mzrtk::DecodeStream(bytes, streamTime, f);
        if (d.Obs.Epochs.empty()) continue;
        mzb::RealtimeOptions o;
        o.Engine.Systems = "GREC";
        o.Engine.Frequencies = 2;
        o.Engine.SnrMask = 30;
        mzb::RealtimeEngine rt(o);
        for (const auto& e : d.Nav.Ephemerides) rt.AddEphemeris(e);
        // a station message off the Earth sets no mark: then the fuzzer's own
        if (d.HaveStation && std::hypot(d.Station.X, d.Station.Y, d.Station.Z) > 6.0e6)
            rt.SetBase(d.Station.X, d.Station.Y, d.Station.Z, d.Station.Id);
        else
            rt.SetBase(3582104.6025, 532589.8714, 5232755.4409, 0);
        for (size_t i = 0; i < d.Obs.Epochs.size() && i < kEpochs; ++i) {
            (void)rt.AddBase(d.Obs.Epochs[i]);
            (void)rt.AddRover(d.Obs.Epochs[i]);
        }
        (void)rt.TakeNotes();
    }
    return 0;
}
