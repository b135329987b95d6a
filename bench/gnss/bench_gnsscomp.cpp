// The broadcast position is computed once per satellite and epoch of every
// processed file; the reference is the bare IS-GPS-200 position formula
// (no velocity, no clock, unbounded Kepler loop), what the full
// computation is to be measured against.
#include "gnss/Ephemeris.h"
#include "gnss/models/Constants.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// G01 of 2010-07-01 00:00 (brdc1820.10n).
gnss::models::EphemData Gps() {
    gnss::models::EphemData e;
    e.SatCode = 1;
    e.Svprn = 1;
    e.af0 = -0.136290676892e-03;
    e.af1 = -0.397903932026e-11;
    e.crs = -0.897500000000e+02;
    e.deltan = 0.468055210664e-08;
    e.mo = -0.307674634178e+01;
    e.cuc = -0.476092100143e-05;
    e.ecc = 0.483528291807e-02;
    e.cus = 0.545941293240e-05;
    e.roota = 0.515480139732e+04;
    // 345600 s is four days into the GPS week (4 * 86400); the time loops below start and end one
    // hour either side of it.
    e.toe = e.toc = 345600;
    e.cic = 0.558793544769e-08;
    e.Omega0 = 0.292603518708e+01;
    e.cis = -0.931322574615e-07;
    e.io = 0.965451250348e+00;
    e.crc = 0.278437500000e+03;
    e.omega = 0.884778937154e+00;
    e.Omegadot = -0.813998192006e-08;
    e.idot = -0.171792870148e-09;
    return e;
}

gnss::models::EphemData Glonass() {
    gnss::models::EphemData e;
    e.SatCode = 2;
    e.Svprn = 40;
    e.toc = 345600;
    // Position and velocity are in kilometres, as GLONASS broadcasts them: these three coordinates
    // give an orbit radius of about 25,500 km.
    e.pos[0] = 9364.73925781;
    e.vel[0] = -0.267867088318;
    e.pos[1] = -15908.7973633;
    e.vel[1] = 2.39853191376;
    e.acc[1] = 1.86264514923e-09;
    e.pos[2] = -17614.3896484;
    e.vel[2] = -2.30765628815;
    e.acc[2] = 1.86264514923e-09;
    return e;
}

// The time difference is not wrapped at the week boundary, so t and e.toe must lie in the same
// week, as they do for the caller here.
void TextbookPosition(const gnss::models::EphemData& e, double t, double& x, double& y, double& z) {
    const double A = e.roota * e.roota, tk = t - e.toe;
    const double M = e.mo + (std::sqrt(gnss::kGpsGM / (A * A * A)) + e.deltan) * tk;
    // Fixed-point iteration from E = M. Each pass shrinks the change by at least the factor ecc,
    // so with 0.0048 about seven passes reach 1e-14.
    double E = M, E0;
    do {
        E0 = E;
        E = M + e.ecc * std::sin(E);
    } while (std::fabs(E - E0) > 1e-14);
    // atan2 keeps the quadrant, which a plain arctangent of the ratio would lose.
    const double v = std::atan2(std::sqrt(1 - e.ecc * e.ecc) * std::sin(E), std::cos(E) - e.ecc);
    const double phi = v + e.omega, s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
    const double u = phi + e.cus * s2 + e.cuc * c2;
    const double r = A * (1 - e.ecc * std::cos(E)) + e.crs * s2 + e.crc * c2;
    const double i = e.io + e.idot * tk + e.cis * s2 + e.cic * c2;
    // Omega0 refers to the start of the week, so the Earth's turn up to toe is taken off as well
    // as the turn during tk. The result is in Earth-fixed axes.
    const double O = e.Omega0 + (e.Omegadot - gnss::kGpsEarthRotation) * tk - gnss::kGpsEarthRotation * e.toe;
    const double xp = r * std::cos(u), yp = r * std::sin(u);
    x = xp * std::cos(O) - yp * std::cos(i) * std::sin(O);
    y = xp * std::sin(O) + yp * std::cos(i) * std::cos(O);
    z = yp * std::sin(i);
}

void BM_KeplerPositionVelocityClock(benchmark::State& state) {
    const gnss::models::EphemData e = Gps();
    gnss::models::SatPosition p;
    double t = 345600 - 3600;
    for (auto _ : state) {
        gnss::models::EphemSatPosition(e, p, t);
        benchmark::DoNotOptimize(p);
        // The time moves on so that successive calls get different input; a sweep of 7200 s in
        // steps of 0.37 s is 19460 calls before it starts over.
        t += 0.37;
        if (t > 345600 + 3600) t = 345600 - 3600;
    }
}
BENCHMARK(BM_KeplerPositionVelocityClock);

void BM_TextbookKeplerPosition(benchmark::State& state) {
    const gnss::models::EphemData e = Gps();
    double t = 345600 - 3600, x, y, z;
    for (auto _ : state) {
        TextbookPosition(e, t, x, y, z);
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(z);
        // Same start, step and wrap as the full computation above, so the two averages cover the
        // same times.
        t += 0.37;
        if (t > 345600 + 3600) t = 345600 - 3600;
    }
}
BENCHMARK(BM_TextbookKeplerPosition);

// 900 s from the reference time: four Runge-Kutta steps.
void BM_GlonassIntegration900s(benchmark::State& state) {
    const gnss::models::EphemData e = Glonass();
    gnss::models::SatPosition p;
    for (auto _ : state) {
        // The time stays fixed here, so each iteration integrates over the same interval.
        gnss::models::EphemSatPosition(e, p, 345600 + 900);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_GlonassIntegration900s);

}  // namespace
BENCHMARK_MAIN();
