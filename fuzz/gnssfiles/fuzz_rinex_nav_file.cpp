// A RINEX navigation text as the GNSS layer's one reader takes it: whole
// (the engine's way) and line by line with every value asked for (the
// import's way), ionosphere lines and RINEX 4 records included.
#include "gnss/files/RinexNav.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace {

void Finite(double v) {
    if (!std::isfinite(v)) __builtin_trap();
}

void Stream(const std::string& text) {
    std::istringstream in(text);
    gnss::files::RinexNavReader reader([&](std::string& l) { return static_cast<bool>(std::getline(in, l)); });
    gnss::files::NavHeader h;
    std::string error;
    if (!reader.ReadHeader(h, {}, error)) {
        if (error.empty()) __builtin_trap();
        return;
    }
    for (const auto& t : h.TimeCorrections) Finite(t.A0), Finite(t.A1), Finite(t.Reference);
    (void)h.Iono.Describe();
    for (int guard = 0; guard < 1000000; ++guard) {
        gnss::files::NavRecord r;
        const auto step = reader.Next(r);
        if (step == gnss::files::RinexNavReader::Step::End) break;
        if (step == gnss::files::RinexNavReader::Step::Problem) {
            // a refusal says why
            if (reader.Problem().What == gnss::files::NavProblem::None) __builtin_trap();
            continue;
        }
        if (step != gnss::files::RinexNavReader::Step::Record) continue;
        // a number out of its system's range is the caller's to judge
        if (!reader.Epoch(r)) continue;
        Finite(r.Second);
        std::array<double, 3> a{};
        if (!reader.FirstValues(a)) continue;
        for (double v : a) Finite(v);
        bool ok = true;
        for (int l = 0; ok && l < reader.OrbitLines(r.System); ++l) {
            std::array<double, 4> v{};
            unsigned blank = 0;
            ok = reader.OrbitLine(v, blank);
            for (double x : v) Finite(x);
            if (blank > 15) __builtin_trap();
        }
        if (ok) reader.EndRecord(r);
    }
    (void)reader.Ionosphere().Describe();
    for (const auto& t : reader.TimeCorrections()) Finite(t.A0), Finite(t.A1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    gnss::files::NavHeader header;
    std::string error;
    const bool ok = gnss::files::ReadRinexNav(
        text, header, {}, {},
        [](const gnss::files::NavRecord& r) {
            if (r.Damaged) return true;  // its values are the caller's to drop
            // What is handed on has a number, month and day in range and finite values.
            if (r.Number < 1 || r.Month < 1 || r.Month > 12 || r.Day < 1 || r.Day > 31) __builtin_trap();
            for (double v : r.Values)
                if (!std::isfinite(v)) __builtin_trap();
            return true;
        },
        error);
    if (!ok && error.empty()) __builtin_trap();
    Stream(std::string(text));
    return 0;
}
