// A 24-hour mission plan at 60 s with 32 GPS almanacs and two points:
// satellite positions, azimuths and elevations and DOP over both points,
// beside the bare almanac positions of the same 1441 x 32 epochs. Times
// itself (best of five) and prints the ratio; the target is at most 3x and
// under 100 ms.
#include "calculator/MissionPlan.h"
#include "mztest/ProjectCopy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace qvx;

namespace {

// A Walker-like constellation of 32 almanacs: 6 planes, 55 degrees.
void AddAlmanacs(TXNV_Database& db, TQVX_MissionPoints& plan, gnss::models::GpsTime toa) {
    // A single record object writes all 32 almanacs, with its fields overwritten before each
    // Write. The plan loads them from the database only after EndWrite.
    TQVX_Almanac w(&db, nullptr);
    w.PrepareForWrite();
    for (int i = 0; i < 32; ++i) {
        TQVX_Almanac* a = &w;
        a->SatNum = i + 1;
        a->SatCode = 1;
        a->GPSTime = toa;
        auto& k = a->Kepler;
        k.sv = static_cast<uint8_t>(i + 1);
        k.toa = static_cast<int32_t>(gnss::models::GpsTimeOfWeek(toa) / gnss::models::kTicksPerSecond);
        // The week is kept modulo 1024, as in the broadcast almanac: 1 July 2010 is in GPS week
        // 1590, stored as 566, with a toa of 345600 s.
        k.wna = static_cast<int16_t>(gnss::models::GpsTimeToWeek(toa) % 1024);
        k.rootA = 5153.6f;
        k.ecc = 0.01f;
        // Angles are in semicircles, and the inclination is an offset from 0.3: 55 / 180 - 0.3 is
        // about 0.0056.
        k.deli = static_cast<float>(55.0 / 180 - 0.3);
        k.omega0 = static_cast<float>((i % 6) / 3.0 - 1);
        // The integer division is intended: i % 6 picks the plane, 60 degrees apart, and i / 6 the
        // place within it. For i = 31 that is plane 1, place 5, so omega0 is about -0.667 and m0
        // is 0.85.
        k.m0 = static_cast<float>((i / 6) * 0.37 - 1);
        k.omegaDot = -2.6e-9f;
        a->Write();
    }
    w.EndWrite();
    plan.Satellites.LoadFromAlmanacs(db, toa);
}

// The minimum of five runs is the least disturbed by other load on the machine.
double BestMs(const std::function<void()>& f) {
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main() {
    const std::string dir = std::filesystem::temp_directory_path() / "bench-mission-plan.wqa";
    auto db = mztest::OpenProjectCopy(dir);
    TQVX_MissionPoints plan(db.get(), false);
    plan.SetCount(2);
    plan.Items(0)->Lat = 35.16, plan.Items(0)->Lon = 139.61;
    plan.Items(1)->Lat = 35.26, plan.Items(1)->Lon = 139.71;
    plan.SetAllPoints(true);
    plan.CutOffAngle = 10;
    plan.GPSTimeBeg = EncodeGpsTime(2010, 7, 1, 0, 0, 0);
    // Both ends count: a day at 60 s has 1440 steps and so 1441 epochs, the number the bare loop
    // below uses.
    plan.GPSTimeEnd = plan.GPSTimeBeg + gnss::models::kTicksPerDay;
    plan.TimeStep = 600000;
    AddAlmanacs(*db, plan, plan.GPSTimeBeg);

    double sink = 0;
    const double bare = BestMs([&] {
        for (int e = 0; e < 1441; ++e)
            for (int s = 0; s < 32; ++s) {
                Xyz p;
                plan.Satellites.Almanacs(s).SatPosition(plan.GPSTimeBeg + e * plan.TimeStep, p);
                // Summing a coordinate and printing the checksum keeps the compiler from dropping
                // the loop. The sum grows over all five runs.
                sink += p.X;
            }
    });
    // The order matters: directions follow from the positions, and DOP from the directions.
    const double full = BestMs([&] {
        plan.ComputeSatellitePositions();
        plan.ComputeAzEl();
        plan.ComputeDOP();
    });
    int used = 0;
    for (const auto& e : plan.Epochs) used += e.Used;
    std::printf("epochs %zu, mean satellites used %.1f (checksum %.0f)\n", plan.Epochs.size(),
                static_cast<double>(used) / static_cast<double>(plan.Epochs.size()), std::fmod(sink, 1e3));
    std::printf("bare almanac positions: %.1f ms\nplan (positions, az/el, DOP of 2 points): %.1f ms\nratio: %.2f\n", bare, full,
                full / bare);
    plan.Satellites.Clear();
    db.reset();
    std::filesystem::remove(dir);
    return 0;
}
