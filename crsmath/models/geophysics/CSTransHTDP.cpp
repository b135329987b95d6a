#include "geophysics/CSTransHTDP.h"

#include <charconv>
#include <cmath>

#include "TransformListReader.h"
#include "geophysics/HtdpModel.h"

namespace SpacialReferencing {

namespace {

bool geodeticSide(double semiMajorAxis) { return !isUndefined(semiMajorAxis) && semiMajorAxis > 0; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// An attribute that is present must be a number (an integer for the frame
// codes); absent or empty ones read as 0.
bool wellFormed(const ElementAttributes& a, std::string_view name, bool integer) {
    if (!a.has(name)) return true;
    const std::string_view text = trimmed(a.text(name));
    if (text.empty()) return true;
    const char* end = text.data() + text.size();
    const char* start = text.data() + (text.front() == '+' ? 1 : 0);
    if (integer) {
        int value = 0;
        const auto r = std::from_chars(start, end, value);
        return r.ec == std::errc() && r.ptr == end;
    }
    double value = 0;
    const auto r = std::from_chars(start, end, value);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

}  // namespace

TransPtr makeHtdpElement(const ElementAttributes& a) {
    const int source = a.integer("PAR_REFERENCE_FRAME_SOURCE"), target = a.integer("PAR_REFERENCE_FRAME_TARGET");
    auto object = std::make_unique<CSTransHTDP>(a.number("PAR_EPOCH_SOURCE"), a.number("PAR_EPOCH_TARGET"),
                                                a.number("PAR_SEMI_MAJOR_AXIS_SOURCE"), a.number("PAR_FLATTENING_SOURCE"),
                                                a.number("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE"),
                                                a.number("PAR_SEMI_MAJOR_AXIS_TARGET"), a.number("PAR_FLATTENING_TARGET"),
                                                a.number("PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET"), source, target);
    bool ok = wellFormed(a, "PAR_REFERENCE_FRAME_SOURCE", true) && wellFormed(a, "PAR_REFERENCE_FRAME_TARGET", true);
    for (const char* name : {"PAR_EPOCH_SOURCE", "PAR_EPOCH_TARGET", "PAR_SEMI_MAJOR_AXIS_SOURCE", "PAR_FLATTENING_SOURCE",
                             "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_SOURCE", "PAR_SEMI_MAJOR_AXIS_TARGET",
                             "PAR_FLATTENING_TARGET", "PAR_PRIME_MERIDIAN_GREENWICH_LONGITUDE_TARGET"})
        ok = ok && wellFormed(a, name, false);
    if (!ok) object->invalidate();
    return object;
}

namespace {

const TransformElementRegistrar kHtdpElement{"MDL_HTDP", makeHtdpElement};

}  // namespace

CSTransHTDP::CSTransHTDP(double sourceEpoch, double targetEpoch, double sourceSemiMajorAxis, double sourceFlattening,
                         double sourcePrimeMeridian, double targetSemiMajorAxis, double targetFlattening,
                         double targetPrimeMeridian, int sourceFrame, int targetFrame)
    : sourceFrame_(sourceFrame),
      sourceEpoch_(sourceEpoch),
      targetFrame_(targetFrame),
      targetEpoch_(targetEpoch),
      sourceSemiMajorAxis_(sourceSemiMajorAxis),
      sourceFlattening_(sourceFlattening),
      sourcePrimeMeridian_(sourcePrimeMeridian),
      targetSemiMajorAxis_(targetSemiMajorAxis),
      targetFlattening_(targetFlattening),
      targetPrimeMeridian_(targetPrimeMeridian),
      sourceGeodetic_(geodeticSide(sourceSemiMajorAxis)),
      targetGeodetic_(geodeticSide(targetSemiMajorAxis)) {
    if (sourceFrame < 0 || sourceFrame > kHtdpFrameCount || targetFrame < 0 || targetFrame > kHtdpFrameCount) valid = false;
}

bool CSTransHTDP::run(bool forwardDirection, double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz,
                      double* epochOut) {
    if (!valid) return false;
    try {
        resolveEpochs(epochIn, epochOut, *this, kTimeMoving, forwardDirection);
        const int from = forwardDirection ? sourceFrame_ : targetFrame_;
        const int to = forwardDirection ? targetFrame_ : sourceFrame_;
        const bool fromGeodetic = forwardDirection ? sourceGeodetic_ : targetGeodetic_;
        const bool toGeodetic = forwardDirection ? targetGeodetic_ : sourceGeodetic_;
        if (htdpTransformPoint(epochIn, from, to, fromGeodetic, x, y, z, toGeodetic, ox, oy, oz, epochOut)) return true;
        // Motion failed (no velocity for the point, outside every model): the
        // call fails, as the HTDP program refuses such a point. A frame change
        // in its place would be a success without the motion asked for. Only
        // epochs of one minute, which the model does not tell apart, fall back
        // to the frame change.
        if (htdpDayMinutes(*epochIn) != htdpDayMinutes(*epochOut)) return false;
        *epochOut = *epochIn;
        return htdpTransformPoint(epochIn, from, to, fromGeodetic, x, y, z, toGeodetic, ox, oy, oz, epochOut);
    } catch (...) {
        return false;
    }
}

bool CSTransHTDP::forward(double x, double y, double z, double* ox, double* oy, double* oz) {
    double in = 0, out = 0;
    return run(true, x, y, z, &in, ox, oy, oz, &out);
}

bool CSTransHTDP::inverse(double x, double y, double z, double* ox, double* oy, double* oz) {
    double in = 0, out = 0;
    return run(false, x, y, z, &in, ox, oy, oz, &out);
}

bool CSTransHTDP::forward_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) {
    return run(true, x, y, z, epochIn, ox, oy, oz, epochOut);
}

bool CSTransHTDP::inverse_t(double x, double y, double z, double* epochIn, double* ox, double* oy, double* oz, double* epochOut) {
    return run(false, x, y, z, epochIn, ox, oy, oz, epochOut);
}

}  // namespace SpacialReferencing
