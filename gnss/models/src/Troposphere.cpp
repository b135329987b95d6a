// Troposphere models: zenith delays (m) and mapping functions for the ten
// models listed in Troposphere.h, plus the model table by index and code.
#include "gnss/models/Troposphere.h"

#include "gnss/models/Geodesy.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace gnss::models {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDeg = std::numbers::pi / 180.0;
}  // namespace

// Niell, A. E. (1996), Global mapping functions for the atmosphere delay at
// radio wavelengths, J. Geophys. Res. 101(B2), 3227-3246, Table 3 (a, b, c)
// and the height correction coefficients.
const double NiellTables::HydAvg[3][5] = {{1.2769934e-3, 1.2683230e-3, 1.2465397e-3, 1.2196049e-3, 1.2045996e-3},
                                          {2.9153695e-3, 2.9152299e-3, 2.9288445e-3, 2.9022565e-3, 2.9024912e-3},
                                          {62.610505e-3, 62.837393e-3, 63.721774e-3, 63.824265e-3, 64.258455e-3}};
const double NiellTables::HydAmp[3][5] = {{0.0, 1.2709626e-5, 2.6523662e-5, 3.4000452e-5, 4.1202191e-5},
                                          {0.0, 2.1414979e-5, 3.0160779e-5, 7.2562722e-5, 11.723375e-5},
                                          {0.0, 9.0128400e-5, 4.3497037e-5, 84.795348e-5, 170.37206e-5}};
const double NiellTables::Wet[3][5] = {{5.8021897e-4, 5.6794847e-4, 5.8118019e-4, 5.9727542e-4, 6.1641693e-4},
                                       {1.4275268e-3, 1.5138625e-3, 1.4572752e-3, 1.5007428e-3, 1.7599082e-3},
                                       {4.3472961e-2, 4.6729510e-2, 4.3908931e-2, 4.4626982e-2, 5.4736038e-2}};
const double NiellTables::HeightCorr[3] = {2.53e-5, 5.49e-3, 1.14e-3};  // a_ht, b_ht, c_ht; per km of height

// RTCA DO-229, Minimum Operational Performance Standards for GPS/WAAS
// airborne equipment, Appendix A.4.2.4, Table A-2: P, T, e, beta, lambda.
// Rows are latitudes 15, 30, 45, 60, 75 degrees; columns pressure (mbar),
// temperature (K), water-vapour pressure (mbar), lapse rate beta (K/m) and
// water-vapour lapse rate lambda (dimensionless).
const double MopsTables::Avg[5][5] = {{1013.25, 299.65, 26.31, 6.30e-3, 2.77},
                                      {1017.25, 294.15, 21.79, 6.05e-3, 3.15},
                                      {1015.75, 283.15, 11.66, 5.58e-3, 2.57},
                                      {1011.75, 272.15, 6.78, 5.39e-3, 1.81},
                                      {1013.00, 263.65, 4.11, 4.53e-3, 1.55}};
const double MopsTables::Season[5][5] = {{0.00, 0.00, 0.00, 0.00e-3, 0.00},
                                         {-3.75, 7.00, 8.85, 0.25e-3, 0.33},
                                         {-2.25, 11.00, 7.24, 0.32e-3, 0.46},
                                         {-1.75, 15.00, 5.36, 0.81e-3, 0.74},
                                         {-0.50, 14.50, 3.39, 0.62e-3, 0.30}};

// Marini (1972) continued fraction, normalised to 1 at the zenith (Herring 1992 form).
double MariniMapping(double s, double a, double b, double c) {
    return (1.0 + a / (1.0 + b / (1.0 + c))) / (s + a / (s + b / (s + c)));
}

namespace {

// Linear blend between the 15-degree rows: lower row index and fraction;
// the rows are 15, 30, 45, 60, 75 degrees and the values are held constant outside 15..75.
void LatitudeBlend(double absLat, int& row, double& frac) {
    if (absLat <= 15.0) {
        row = 0;
        frac = 0;
    } else if (absLat >= 75.0) {
        row = 4;
        frac = 0;
    } else {
        const int k = static_cast<int>(absLat / 15.0);
        row = k - 1;
        frac = (absLat - 15.0 * k) / 15.0;
    }
}

double Blend(const double* values, int row, double frac) {
    return frac == 0 ? values[row] : values[row] + (values[row + 1] - values[row]) * frac;
}

// Niell (1996): dm/dh = 1/sin(e) - f(e, a_ht, b_ht, c_ht), per km of height.
double NiellHeightCorrection(double s, double heightM) {
    if (heightM == 0) return 0;  // no correction, also at the horizon
    const double* h = NiellTables::HeightCorr;
    return (1.0 / s - MariniMapping(s, h[0], h[1], h[2])) * heightM / 1000.0;
}

}  // namespace

// --- base rules -----------------------------------------------------------

void TQVX_TropoModel::PresetAll() { WeatherSet = HeightSet = LatitudeSet = TimeSet = WeatherHeightsSet = true; }

double TQVX_TropoModel::SlantDelay(double elevation) {
    CheckValid();
    if (!(elevation >= 0)) return kNaN;
    return DryZenithDelay() * DryMapping(elevation) + WetZenithDelay() * WetMapping(elevation);
}

void TQVX_TropoModel::UpdateValid() { Valid = WeatherSet && HeightSet && LatitudeSet && TimeSet && WeatherHeightsSet; }

void TQVX_TropoModel::CheckValid() {
    if (Valid || (WeatherSet && HeightSet && LatitudeSet && TimeSet && WeatherHeightsSet)) return;
    const char* missing = !WeatherSet    ? "Weather"
                          : !HeightSet   ? "Height"
                          : !LatitudeSet ? "Latitude"
                          : !TimeSet     ? "Time"
                                         : "Weather heights";
    throw TropoError(std::string("Invalid ") + ClassName() + " trop model: " + missing);
}

void TQVX_TropoModel::SetWeather(double temperatureC, double pressure, double humidity) {
    // kelvin; pressure in mbar, humidity in percent
    Temperature = temperatureC + 273.15;
    Pressure = pressure;
    Humidity = humidity;
    WeatherSet = false;
    Valid = false;
    if (!(Temperature >= 0)) throw TropoError("Invalid temperature parameter.");
    if (!(pressure >= 0)) throw TropoError("Invalid pressure parameter.");
    if (!(humidity >= 0 && humidity <= 100)) throw TropoError("Invalid humidity parameter.");
    WeatherSet = true;
    UpdateValid();
}

void TQVX_TropoModel::SetWeatherHeights(double hTemperature, double hPressure, double hHumidity) {
    TemperatureHeight = hTemperature;
    PressureHeight = hPressure;
    HumidityHeight = hHumidity;
    WeatherHeightsSet = true;
    UpdateValid();
}

void TQVX_TropoModel::SetReceiverHeight(double h) {
    HeightSet = false;
    Valid = false;
    if (!(h >= -1000 && h <= 20001)) throw TropoHeightError("Invalid height parameter");
    Height = h;
    HeightSet = true;
    if (!WeatherHeightsSet) {
        TemperatureHeight = PressureHeight = HumidityHeight = h;
        WeatherHeightsSet = true;
    }
    UpdateValid();
}

void TQVX_TropoModel::SetReceiverLatitude(double lat) {
    LatitudeSet = false;
    Valid = false;
    if (!(lat >= -90 && lat <= 90)) throw TropoError("Invalid latitude parameter");
    Latitude = lat;
    LatitudeSet = true;
    UpdateValid();
}

void TQVX_TropoModel::SetTime(GpsTime t) {
    Time = t;
    DayOfYear = GpsTimeDayOfYear(t);
    TimeSet = true;
    UpdateValid();
    if (Meteo) {
        Meteo->MoveTo(t);
        SetWeather(Meteo->TemperatureC(), Meteo->Pressure(), Meteo->Humidity());
    }
}

// Magnus-Tetens saturation pressure (6.11 mbar at 0 degC) times relative humidity, with the
// temperature carried to the humidity sensor's height at 6.5 K/km; the result is in bar (mbar / 1000).
double TQVX_TropoModel::SaasVapourPressure() const {
    const double tc = Temperature - 273.15 - (HumidityHeight - TemperatureHeight) * 0.0065;
    return 6.11e-5 * Humidity * std::pow(10.0, 7.5 * tc / (tc + 237.3));
}

double TQVX_TropoModel::NiellHydrostatic(double elevation) const {
    const double absLat = std::fabs(Latitude);
    int row;
    double frac;
    LatitudeBlend(absLat, row, frac);
    // Seasonal phase from day 28 (Niell 1996); the southern hemisphere is half a year (182.625 d) later.
    double t = DayOfYear - 28.0;
    if (Latitude < 0) t += 182.625;
    const double season =
        absLat < 15.0 ? 0.0 : std::cos(2 * std::numbers::pi * t / 365.25);  // the amplitude at 15 degrees is zero, so none below
    double abc[3];
    for (int i = 0; i < 3; ++i)
        abc[i] = Blend(NiellTables::HydAvg[i], row, frac) - Blend(NiellTables::HydAmp[i], row, frac) * season;
    const double s = std::sin(elevation);
    return MariniMapping(s, abc[0], abc[1], abc[2]) + NiellHeightCorrection(s, Height);
}

double TQVX_TropoModel::NiellWet(double elevation) const {
    int row;
    double frac;
    LatitudeBlend(std::fabs(Latitude), row, frac);
    return MariniMapping(std::sin(elevation), Blend(NiellTables::Wet[0], row, frac), Blend(NiellTables::Wet[1], row, frac),
                         Blend(NiellTables::Wet[2], row, frac));
}

namespace {

// --- the models -------------------------------------------------------------

class TQVX_ZeroTropModel : public TQVX_TropoModel {
public:
    const char* ClassName() const override { return "TQVX_ZeroTropModel"; }
    void Init() override { PresetAll(); }
    double SlantDelay(double) override { return 0; }
    double DryZenithDelay() override { return 0; }
    double WetZenithDelay() override { return 0; }
    double DryMapping(double) override { return 0; }
    double WetMapping(double) override { return 0; }
    void SetWeather(double, double, double) override {}
    void SetWeatherHeights(double, double, double) override {}
    void SetReceiverHeight(double) override {}
    void SetReceiverLatitude(double) override {}
    void SetTime(GpsTime) override {}
};

class TQVX_SimpleTropModel : public TQVX_TropoModel {
public:
    const char* ClassName() const override { return "TQVX_SimpleTropModel"; }
    void Init() override {
        PresetAll();
        // Nominal weather: 20 degC, 980 mbar, 50 % humidity.
        SetWeather(20, 980, 50);
    }
    void SetWeather(double tC, double p, double h) override {
        TQVX_TropoModel::SetWeather(tC, p, h);
        // Black (1978) model as in the GPS Toolkit's simple model: dry zenith delay 2.343 m scaled by
        // pressure and temperature, wet delay from the saturation pressure exp(-37.2465 + 0.213166 T
        // - 0.000256908 T^2) (mbar, T in K), mapping layer heights 0.15 * 148.98 (T - 3.96) m and 0.15 * 12 km.
        const double T = Temperature;
        dry_ = 2.343 * (Pressure / 1013.25) * (T - 3.96) / T;
        wet_ = 8.952 / (T * T) * Humidity * std::exp(-37.2465 + 0.213166 * T - 0.000256908 * T * T);
        dryMap_ = 1 + 22.347 * (T - 3.96) / kWgs84SemiMajorAxis;
        wetMap_ = 1.0002822140697196;
    }
    double DryZenithDelay() override {
        CheckValid();
        return dry_;
    }
    double WetZenithDelay() override {
        CheckValid();
        return wet_;
    }
    double DryMapping(double el) override { return Map(el, dryMap_); }
    double WetMapping(double el) override { return Map(el, wetMap_); }

protected:
    double Map(double el, double c) {
        CheckValid();
        if (el < 0) return 0;
        // Black (1978) mapping: 1 / sqrt(1 - (cos e / (1 + k h / R))^2).
        const double r = std::cos(el) / c;
        return 1.0 / std::sqrt(1.0 - r * r);
    }
    double dry_ = 0, wet_ = 0, dryMap_ = 0, wetMap_ = 0;
};

class TQVX_GGTropModel : public TQVX_SimpleTropModel {
public:
    const char* ClassName() const override { return "TQVX_GGTropModel"; }
    void SetWeather(double tC, double p, double h) override {
        // Goad and Goodman (1974) modified Hopfield model: quartic refractivity profile over a dry
        // and a wet layer, integrated along the straight ray.
        TQVX_SimpleTropModel::SetWeather(tC, p, h);
        const double T = Temperature;
        const double tks = 300.0 / T;
        // Water-vapour partial pressure (mbar) from relative humidity (%) and temperature (K).
        const double e = 2.409e9 * Humidity * std::pow(tks, 4) * std::exp(-22.64 * tks);
        // Surface dry and wet refractivities (N * 1e-6), k1 = 77.624 K/mbar.
        dry_ = 7.7624e-5 * Pressure / T;
        wet_ = (371900.0 / T - 12.92) * 1e-6 * e / T;
        // Layer heights (m): h = 5 * 0.002277 * P / N, so that N * h / 5 equals Saastamoinen's zenith delay;
        // the wet one takes 1255 / T + 0.5 where Saastamoinen has 0.05.
        dryMap_ = 0.011385 * Pressure / dry_;
        wetMap_ = (0.011385 / wet_) * (1255.0 / T + 0.5) * e;
    }
    double DryZenithDelay() override {
        CheckValid();
        return dry_ * kDryScale;
    }
    double WetZenithDelay() override {
        CheckValid();
        return wet_ * kWetScale;
    }
    double DryMapping(double el) override { return Layer(el, dryMap_, kDryScale); }
    double WetMapping(double el) override { return Layer(el, wetMap_, kWetScale); }

private:
    // h / 5, the zenith integral of ((h - r) / h)^4, for nominal dry and wet layer heights of
    // 42 973.89 m and 12 700.21 m: the zenith delays scale N by these and the mappings divide by them.
    static constexpr double kDryScale = 8594.77738843657;
    static constexpr double kWetScale = 2540.042008403691;
    double Layer(double el, double h, double scale) {
        CheckValid();
        if (el < 0) return 0;
        const double R = kWgs84SemiMajorAxis;
        const double ce = std::cos(el), se = std::sin(el);
        const double a = -se / h, b = -ce * ce / (2 * R * h);
        // rn: straight-ray length (m) from the antenna to the top of the layer of height h.
        const double rn = std::sqrt((R + h) * (R + h) - R * R * ce * ce) - R * se;
        // Coefficients of (1 + a r + b r^2)^4, the quartic profile along the ray (Goad and Goodman 1974).
        const double A[10] = {0,
                              1,
                              4 * a,
                              6 * a * a + 4 * b,
                              4 * a * (a * a + 3 * b),
                              std::pow(a, 4) + 12 * a * a * b + 6 * b * b,
                              4 * a * b * (a * a + 3 * b),
                              b * b * (6 * a * a + 4 * b),
                              4 * a * b * b * b,
                              std::pow(b, 4)};
        double sum = 0;
        // Horner sum of A[n] rn^n / n, the integral of the profile from 0 to rn.
        for (int n = 9; n >= 1; --n) sum = (sum + A[n] / n) * rn;
        return sum / scale;
    }
};

// GCAT (UPC's GPS Code Analysis Tool) model: nominal zenith delays and the Black and
// Eisner (1984) mapping used by RTCA DO-229; no weather input, below 5 degrees undefined.
class TQVX_GCATTropoModel : public TQVX_TropoModel {
public:
    const char* ClassName() const override { return "TQVX_GCATTropoModel"; }
    void Init() override { PresetAll(); }
    void CheckValid() override {}
    double SlantDelay(double el) override {
        if (!(el >= 5 * kDeg)) return kNaN;
        return Map(el) * (DryZenithDelay() + WetZenithDelay());
    }
    double DryZenithDelay() override {
        return 2.29951 * std::exp(-0.000116 * Height);
    }                                                 // 2.29951 m at sea level, scale height 1 / 0.000116 = 8620 m
    double WetZenithDelay() override { return 0.1; }  // nominal wet zenith delay, m
    double DryMapping(double el) override { return Map(el); }
    double WetMapping(double el) override { return Map(el); }

protected:
    static double Map(double el) {
        if (!(el >= 5 * kDeg)) return 0;
        const double s = std::sin(el);
        return 1.001 / std::sqrt(0.002001 + s * s);
    }
};

// RTCA DO-229 A.4.2.4: weather from the latitude/season table, delays at the receiver height.
class TQVX_MOPSTropModel : public TQVX_GCATTropoModel {
public:
    const char* ClassName() const override { return "TQVX_MOPSTropModel"; }
    void Init() override { WeatherHeightsSet = true; }
    void CheckValid() override { TQVX_TropoModel::CheckValid(); }
    void UpdateValid() override {
        if (HeightSet && LatitudeSet && TimeSet) {
            // Day of minimum weather: 28 in the north, 211 in the south.
            const double dmin = Latitude >= 0 ? 28.0 : 211.0;
            const double c = (DayOfYear - dmin) * 2 * std::numbers::pi / 365.25;
            int row;
            double frac;
            LatitudeBlend(std::fabs(Latitude), row, frac);
            double p[5];
            for (int i = 0; i < 5; ++i) {
                const double avg = frac == 0
                                       ? MopsTables::Avg[row][i]
                                       : MopsTables::Avg[row][i] + (MopsTables::Avg[row + 1][i] - MopsTables::Avg[row][i]) * frac;
                const double sea =
                    frac == 0 ? MopsTables::Season[row][i]
                              : MopsTables::Season[row][i] + (MopsTables::Season[row + 1][i] - MopsTables::Season[row][i]) * frac;
                p[i] = avg - sea * std::cos(c);
            }
            Pressure = p[0];
            Temperature = p[1];
            e_ = p[2];
            beta_ = p[3];
            lambda_ = p[4];
            WeatherSet = true;
        } else {
            WeatherSet = false;
        }
        TQVX_TropoModel::UpdateValid();
    }
    double DryZenithDelay() override {
        CheckValid();
        // 1e-6 * k1 * Rd = 1e-6 * 77.604 K/mbar * 287.054 J/(kg K); gm = 9.784 m/s^2;
        // exponent g / (Rd beta) with g = 9.80665 m/s^2.
        return (0.022276538616 * Pressure / 9.784) * std::pow(1 - beta_ * Height / Temperature, 0.034163084297727953625 / beta_);
    }
    double WetZenithDelay() override {
        CheckValid();
        const double l = lambda_ + 1;
        // 1e-6 * k2' * Rd with k2' = 382 000 K^2/mbar; height factor exponent (lambda + 1) g / (Rd beta) - 1.
        return 109.654628 / (9.784 * l - 287.054 * beta_) * e_ / Temperature *
               std::pow(1 - beta_ * Height / Temperature, l * 9.80665 / 287.054 / beta_ - 1);
    }

private:
    double e_ = 0, beta_ = 0, lambda_ = 0;
};

// UNB3 (Collins and Langley 1997): weather from the MOPS table, delays with a latitude and
// height dependent gravity, and the Niell mappings.
class TQVX_NBTropModel : public TQVX_TropoModel {
public:
    const char* ClassName() const override { return "TQVX_NBTropModel"; }
    void Init() override {
        WeatherHeightsSet = true;
        fromTables_ = true;
    }
    void UpdateValid() override {
        TQVX_TropoModel::UpdateValid();
        if (!fromTables_) return;
        if (LatitudeSet && TimeSet) {
            Temperature = Lookup(2);
            Pressure = Lookup(1);
            e_ = Lookup(3);
            // Relative humidity back from the tabled water-vapour pressure, inverse of the same vapour-pressure formula.
            const double tks = 300.0 / Temperature;
            Humidity = e_ / (2.409e9 * std::pow(tks, 4) * std::exp(-22.64 * tks));
            WeatherSet = true;
        } else {
            WeatherSet = false;
        }
    }
    void SetWeather(double tC, double p, double h) override {
        if (!Meteo) {
            UpdateValid();
            return;
        }
        fromTables_ = false;
        try {
            TQVX_TropoModel::SetWeather(tC, p, h);
        } catch (...) {
            fromTables_ = true;
            throw;
        }
        // Measured weather: the table's height reduction (fd, fw) is then not applied.
        const double tks = 300.0 / Temperature;
        e_ = 2.409e9 * std::pow(tks, 4) * std::exp(-22.64 * tks) * Humidity;
    }
    double DryZenithDelay() override {
        CheckValid();
        const double beta = Lookup(4);
        const double fd = fromTables_ ? std::pow(1 - beta * Height / Temperature, 9.80665 / (287.054 * beta)) : 1.0;
        return 0.022276538616 * Pressure / Gm() * fd;
    }
    double WetZenithDelay() override {
        CheckValid();
        const double beta = Lookup(4);
        const double l = Lookup(5) + 1;
        const double fw = fromTables_ ? std::pow(1 - beta * Height / Temperature, l * 9.80665 / (287.054 * beta) - 1) : 1.0;
        return e_ * 109.654628 / (l * Gm() - 287.054 * beta) * fw / Temperature;
    }
    double DryMapping(double el) override {
        if (el < 0) return 0;
        const double s = std::sin(el);
        // Keeps the height correction finite at the horizon, where sin(e) = 0.
        const double sh = std::fabs(el) <= 0.001 ? 0.001 : s;
        return MariniMapping(s, Lookup(6), Lookup(7), Lookup(8)) + NiellHeightCorrection(sh, Height);
    }
    double WetMapping(double el) override {
        if (el < 0) return 0;
        return MariniMapping(std::sin(el), Lookup(9), Lookup(10), Lookup(11));
    }

private:
    // Mean gravity at the centroid of the column (m/s^2), Saastamoinen (1972), height in m.
    double Gm() const { return 9.784 * (1 - 0.00266 * std::cos(2 * Latitude * kDeg) - 2.8e-7 * Height); }
    // Rows 1..5: MOPS P, T, e, beta, lambda; rows 6..8: Niell hydrostatic a, b, c (with seasonal
    // amplitude); rows 9..11: Niell wet a, b, c (no seasonal term).
    // Rows 1..11 of the UNB3 table at the receiver's latitude and day.
    double Lookup(int row) const {
        double avg[5], amp[5];
        bool hasAmp = true;
        for (int k = 0; k < 5; ++k) {
            if (row <= 5) {
                avg[k] = MopsTables::Avg[k][row - 1];
                amp[k] = MopsTables::Season[k][row - 1];
            } else if (row <= 8) {
                avg[k] = NiellTables::HydAvg[row - 6][k];
                amp[k] = NiellTables::HydAmp[row - 6][k];
            } else {
                avg[k] = NiellTables::Wet[row - 9][k];
                amp[k] = 0;
                hasAmp = false;
            }
        }
        // Latitude interpolation as in LatitudeBlend, written out for the transposed MOPS table.
        const double absLat = std::fabs(Latitude);
        const int k = static_cast<int>(absLat / 15.0) - 1;
        double v, a;
        if (k < 0) {
            v = avg[0];
            a = amp[0];
        } else if (k > 3) {
            v = avg[4];
            a = amp[4];
        } else {
            const double f = (absLat - 15.0 * (k + 1)) / 15.0;
            v = avg[k] + (avg[k + 1] - avg[k]) * f;
            a = amp[k] + (amp[k + 1] - amp[k]) * f;
        }
        // Seasonal phase from day 28 in both hemispheres: UNB3 here has no southern half-year shift.
        if (hasAmp) v -= a * std::cos((DayOfYear - 28) * 2 * std::numbers::pi / 365.25);
        return v;
    }
    bool fromTables_ = true;
    double e_ = 0;
};

// Saastamoinen (1972) zenith delays with Niell (1996) mappings.
class TQVX_SaasTropModel : public TQVX_TropoModel {
public:
    const char* ClassName() const override { return "TQVX_SaasTropModel"; }
    void Init() override { WeatherHeightsSet = true; }
    double DryZenithDelay() override {
        CheckValid();
        // Zenith hydrostatic delay 0.0022768 m/mbar * P / f(lat, h) (Davis et al. 1985), pressure carried
        // to the receiver's height at a 4.5 K/km lapse with g / Rd = 0.0341 K/m.
        return 0.0022768 * Pressure * std::pow((Temperature - 0.0045 * Height) / Temperature, 0.0341 / 0.0045) / Gravity();
    }
    double WetZenithDelay() override {
        CheckValid();
        // Saastamoinen wet term 0.0022768 * 1255 / T * e (e in mbar), without the 0.05 term.
        return 0.0022768 * (1000 * SaasVapourPressure()) * 1255.0 / Temperature / Gravity();
    }
    double DryMapping(double el) override { return el < 0 ? 0 : NiellHydrostatic(el); }
    double WetMapping(double el) override {
        if (el < 0) return 0;
        CheckValid();
        return NiellWet(el);
    }

protected:
    // Gravity ratio f(lat, h) = 1 - 0.00266 cos(2 lat) - 0.00028 h[km] (Saastamoinen 1972).
    double Gravity() const { return 1 - 0.00266 * std::cos(2 * Latitude * kDeg) - 0.00028 * Height / 1000; }
};

// Niell mappings over the GCAT nominal zenith delays; no weather input; below 3 degrees undefined.
class TQVX_NiellTropModel : public TQVX_SaasTropModel {
public:
    const char* ClassName() const override { return "TQVX_NiellTropModel"; }
    void Init() override { WeatherSet = WeatherHeightsSet = true; }
    double SlantDelay(double el) override {
        if (!(el >= 3 * kDeg)) return kNaN;
        return TQVX_TropoModel::SlantDelay(el);
    }
    double DryZenithDelay() override {
        CheckValid();
        return 2.29951 * std::exp(-0.000116 * Height);
    }
    double WetZenithDelay() override {
        CheckValid();
        return 0.1;
    }
    double DryMapping(double el) override { return el >= 3 * kDeg ? TQVX_SaasTropModel::DryMapping(el) : 0; }
    double WetMapping(double el) override { return el >= 3 * kDeg ? TQVX_SaasTropModel::WetMapping(el) : 0; }
};

// Bernese GPS Software form of Saastamoinen (1973): the whole slant delay is returned by
// DryMapping (zenith delay 1), wet part included.
class TQVX_BerneseTropModel : public TQVX_TropoModel {
public:
    const char* ClassName() const override { return "TQVX_BerneseTropModel"; }
    void Init() override { PresetAll(); }
    double DryZenithDelay() override { return 1; }
    double WetZenithDelay() override { return 0; }
    double WetMapping(double) override { return 0; }
    double DryMapping(double el) override {
        if (el < 3 * kDeg) return 0;
        // Saastamoinen's correction term B (mbar) at 0..5 km station height, interpolated per km.
        static const double B[6] = {1.156, 1.006, 0.874, 0.757, 0.654, 0.563};
        const double hk = std::clamp(Height / 1000.0, 0.0, 5.0);
        const int i = std::min(static_cast<int>(hk), 4);
        const double b = B[i] + (B[i + 1] - B[i]) * (hk - i);
        const double z = std::numbers::pi / 2 - el;
        const double T = Temperature;
        // Water-vapour pressure (mbar): saturation pressure (T in K) times relative humidity.
        const double ew = std::exp(-37.2465 + 0.213166 * T - 0.000256908 * T * T) * Humidity / 100.0;
        const double tz = std::tan(z);
        // delay (m) = 0.002277 / cos z * (P + (1225 / T + 0.05) e - B tan^2 z), 1225 where Saastamoinen has 1255.
        return 0.002277 / std::cos(z) * (Pressure + (1225.0 / T + 0.05) * ew - b * tz * tz);
    }
};

// The program's own model: Hopfield quartic profiles integrated along the ray from the
// antenna height up to the top of each layer; each mapping returns the slant delay in metres.
class TQVX_PonderaTropModel : public TQVX_TropoModel {
public:
    const char* ClassName() const override { return "TQVX_PonderaTropModel"; }
    void Init() override { PresetAll(); }
    double DryZenithDelay() override { return 1; }
    double WetZenithDelay() override { return 1; }
    double DryMapping(double el) override {
        const double T = Temperature;
        // Dry layer top 42.974 km at 293 K, scaled with temperature; N0 = 77.624e-6 P / T.
        return Ray(el, 0.14666855611666494899 * T, 7.7624e-5 * Pressure / T);
    }
    double WetMapping(double el) override {
        const double T = Temperature;
        // Wet refractivity per mbar of vapour pressure, (0.3719 / T - 1.292e-5) / T.
        const double nw = (0.3719 / T - 1.292e-5) / T;
        // Vapour pressure (mbar) by a Magnus form divided by T in kelvin, not by tc + 237.3.
        const double e = 0.0611 * Humidity * std::pow(10.0, 7.5 * (T - 273.15) / T);
        // Wet layer top (km) chosen so the zenith delay equals Saastamoinen's 0.002277 (1255 / T + 0.05) e.
        const double htop = (1255.0 / T + 0.05) * 1.1385e-5 / nw;
        return Ray(el, htop, nw * e);
    }

private:
    // Lengths in km; R is the WGS 84 semi-major axis.
    double Ray(double el, double htop, double n0) const {
        const double R = 6378.137;
        const double hk = Height / 1000.0;
        const double d = htop - hk;
        // d: layer thickness above the antenna (km).
        const double r0 = R + hk, rt = r0 + d;
        const double s = std::sin(el), c2 = 1 - s * s;
        // L: straight-ray length to the layer top.
        const double L = std::sqrt(rt * rt - r0 * r0 * c2) - r0 * s;
        const double q = L * c2 / r0;
        // x: one Newton step so the quadratic height model x s + x^2 cos^2 / (2 r0), used by the series,
        // reaches the layer top.
        const double x = L + (d - L * (s + 0.5 * q)) / (s + q);
        // Profile (1 + a x + b x^2)^4 along the ray; -7.8392797e-5 = -1 / (2 R) per km.
        const double a = -s / d, b = -7.8392797e-5 * c2 / d;
        const double a2 = a * a, b2 = b * b, ab = a * b;
        // Horner form of the integral of the profile from 0 to x; the b^2 term is dropped where it underflows.
        double t = 0;
        if (b2 >= 1e-35) t = (b2 / 9 * x + 0.5 * ab) * x;
        t = (0.8571428571428571 * a2 + 0.5714285714285714 * b + t) * x * b2;
        t = (2 * ab * (a2 / 3 + b) + t) * x;
        t = (0.2 * a2 * a2 + 2.4 * a2 * b + 1.2 * b2 + t) * x;
        t = ((3 * b + a2) * a + t) * x;
        t = (2 * a2 + 1.3333333333333333 * b + t) * x;
        t = (2 * a + t) * x;
        // (d / htop)^4 carries the surface refractivity n0 up to the antenna height; * 1000 gives metres.
        const double g = (d / htop) * (d / htop);
        return (t * x + x) * n0 * g * g * 1000;
    }
};

struct ModelEntry {
    const char* name;
    const char* code;
    std::unique_ptr<TQVX_TropoModel> (*make)();
};

template <class M>
std::unique_ptr<TQVX_TropoModel> Make() {
    return std::make_unique<M>();
}

// Index order is the stored model number in projects and settings; do not reorder.
const ModelEntry kModels[10] = {
    {"Morvex", "VORN", Make<TQVX_PonderaTropModel>}, {"Zero", "ZERO", Make<TQVX_ZeroTropModel>},
    {"Simple", "SMPL", Make<TQVX_SimpleTropModel>},  {"GCAT", "GCAT", Make<TQVX_GCATTropoModel>},
    {"MOPS", "MOPS", Make<TQVX_MOPSTropModel>},      {"GoadandGoodman", "GDGN", Make<TQVX_GGTropModel>},
    {"NB", "NWBR", Make<TQVX_NBTropModel>},          {"Saastamoinen", "SAAS", Make<TQVX_SaasTropModel>},
    {"Niell", "NEIL", Make<TQVX_NiellTropModel>},    {"Bernese", "BRNS", Make<TQVX_BerneseTropModel>},
};

}  // namespace

std::unique_ptr<TQVX_TropoModel> CreateTropoModel(int index) {
    if (index < 0 || index > 9) throw TropoError("Illegal tropo model index " + std::to_string(index));
    auto m = kModels[index].make();
    m->Init();
    m->UpdateValid();
    return m;
}

std::unique_ptr<TQVX_TropoModel> CreateTropoModelByCode(std::string_view code) {
    std::string key(code);
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t") + 1);
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (int i = 0; i < 10; ++i)
        if (key == kModels[i].code) return CreateTropoModel(i);
    throw TropoError("Illegal tropo model " + std::string(code));
}

bool NextTropoModelName(int& counter, std::string& name, std::string& code) {
    if (counter < 0 || counter > 9) return false;
    name = kModels[counter].name;
    code = kModels[counter].code;
    ++counter;
    return true;
}

std::string TropoModelCodes() {
    std::string list, name, code;
    for (int i = 0; NextTropoModelName(i, name, code);) list += (list.empty() ? "" : i == 10 ? " or " : ", ") + code;
    return list;
}

double TropoSlantDelay(TQVX_TropoModel& model, double elevation) { return model.SlantDelay(elevation); }

}  // namespace gnss::models
