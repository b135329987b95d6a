// The ten troposphere models of the program: slant tropospheric delay in
// metres for a receiver's height (m), latitude (degrees), day of year and
// weather (°C, mbar, %), elevation in radians. Method: Saastamoinen (1972)
// with Niell (1996) mapping, Niell, RTCA MOPS (DO-229), UNB3, Goad and
// Goodman, a simple exponential model, GCAT, Bernese, the program's own ray
// integral and a zero model. Limits: heights -1000 to 20001 m, latitudes
// +-90 degrees, humidity 0 to 100 %; below the horizon NaN. Accuracy: the
// models agree within a few centimetres above 10 degrees.
#pragma once

#include "gnss/models/GpsTime.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gnss::models {

// Bad input to a model: a value out of range, an unknown model, or a delay
// asked before the model has all its inputs.
class TropoError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// A receiver height outside -1000 to 20001 m.
class TropoHeightError : public TropoError {
public:
    using TropoError::TropoError;
};

// Measured weather along the epochs (the desktop's meteo records): moved to
// a time (times must not decrease), it gives the temperature (°C), the
// pressure (mbar) and the humidity (%) there.
class TropoWeather {
public:
    virtual ~TropoWeather() = default;
    virtual void MoveTo(GpsTime t) = 0;
    virtual double TemperatureC() const = 0;
    virtual double Pressure() const = 0;
    virtual double Humidity() const = 0;
};

// Niell (1996) mapping coefficients, latitudes 15, 30, 45, 60, 75 degrees.
struct NiellTables {
    static const double HydAvg[3][5];
    static const double HydAmp[3][5];
    static const double Wet[3][5];
    static const double HeightCorr[3];
};

// RTCA DO-229 meteorological parameters (P mbar, T K, e mbar, beta K/m,
// lambda), averages and seasonal variations at 15, 30, 45, 60, 75 degrees.
struct MopsTables {
    static const double Avg[5][5];
    static const double Season[5][5];
};

double MariniMapping(double sinEl, double a, double b, double c);

class TQVX_TropoModel {
public:
    virtual ~TQVX_TropoModel() = default;
    virtual const char* ClassName() const = 0;

    virtual void Init() {}
    virtual double SlantDelay(double elevation);
    virtual void UpdateValid();
    virtual void CheckValid();
    virtual double DryZenithDelay() = 0;
    virtual double WetZenithDelay() = 0;
    virtual double DryMapping(double elevation) = 0;
    virtual double WetMapping(double elevation) = 0;
    virtual void SetWeather(double temperatureC, double pressure, double humidity);
    virtual void SetWeatherHeights(double hTemperature, double hPressure, double hHumidity);
    virtual void SetReceiverHeight(double h);
    virtual void SetReceiverLatitude(double lat);
    virtual void SetTime(GpsTime t);

    bool Valid = false, WeatherSet = false, HeightSet = false, LatitudeSet = false, TimeSet = false, WeatherHeightsSet = false;
    double Temperature = 0;  // K
    double Pressure = 0;     // mbar
    double Humidity = 0;     // %
    double TemperatureHeight = 0, PressureHeight = 0, HumidityHeight = 0;
    int DayOfYear = 0;
    double Latitude = 0;
    double Height = 0;
    std::string MarkerName;
    // The measured weather SetTime applies, none for the set weather.
    std::unique_ptr<TropoWeather> Meteo;
    GpsTime Time = 0;

protected:
    void PresetAll();
    // Water-vapour pressure from humidity and the sensor heights, bars.
    double SaasVapourPressure() const;
    // Niell hydrostatic mapping with the seasonal term and the height
    // correction, and the wet mapping.
    double NiellHydrostatic(double elevation) const;
    double NiellWet(double elevation) const;
};

// index 0..9; TropoError "Illegal tropo model index %d" outside.
std::unique_ptr<TQVX_TropoModel> CreateTropoModel(int index);
// TropoError "Illegal tropo model " and the text when no code matches.
std::unique_ptr<TQVX_TropoModel> CreateTropoModelByCode(std::string_view code);
bool NextTropoModelName(int& counter, std::string& name, std::string& code);
// The models' codes in their order, for a message: "VORN, ZERO, ... or BRNS".
std::string TropoModelCodes();
double TropoSlantDelay(TQVX_TropoModel& model, double elevation);

}  // namespace gnss::models
