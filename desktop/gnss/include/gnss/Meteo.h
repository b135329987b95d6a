// Meteorological records of one source (a RINEX meteo file or the weather
// sentences of a receiver log) in the project tables MeteoHeader, MeteoObs,
// MeteoData, MeteoPos and MeteoSensors: writing them, reading them back in
// time order with the record nearest to a time, and parsing the NMEA
// sentences $WIXDR and $PASHS. Pressure in mbar, temperature in °C,
// humidity in percent.
#pragma once

#include "core/BaseObject.h"
#include "gnss/TimeScales.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvx {

enum MeteoType { mtPR = 1, mtTD, mtHR, mtZW, mtZD, mtZT, mtWD, mtWS, mtRI, mtHI };

// The values of one NMEA weather sentence, by type 1..10 (NaN absent), with
// the transducer ids.
struct MeteoSentence {
    std::array<float, 11> values;
    std::array<std::string, 11> sensorTypes;
};
// False for a text that is no "$WIXDR" or "$PASHS" sentence; EConvertError
// for a value that is no number.
bool ParseMeteoSentence(std::string_view text, MeteoSentence& out);

class TQVX_Meteo : public TQVX_Object {
public:
    using Values = std::array<float, 11>;  // by type 1..10; NaN absent

    explicit TQVX_Meteo(TXNV_Database* database);
    void Init() override;
    void Clear();
    void ClearValues();
    void SetCurrentTime(gnss::models::GpsTime t);
    // 1..10 for "PR" .. "HI" (trimmed, case-sensitive), 0 otherwise.
    static int MeteoTypeIndex(std::string_view code);
    int FindMeteoID(int fileID);
    void LoadHeader(int meteoID);
    void SaveHeader();
    void Write() override;
    bool Read() override { return ReadNext(); }
    // The next observation of the attached recordset (GPSTime, Type, Data in
    // time order); true at the end.
    bool ReadNext();
    // The nearer of the stored observations around t becomes current; times
    // must not decrease.
    void MoveTo(gnss::models::GpsTime t);
    void ParseSentence(std::string_view text, gnss::models::GpsTime t);

    int MeteoID = 0;
    int FileID = 0;
    std::string MarkerName, MarkerNumber;
    uint16_t ObsTypes = 0;
    gnss::models::GpsTime Beg = 0, End = 0;
    int ObsID = 0;
    gnss::models::GpsTime CurrentTime = 0;
    Values Current{};
    struct Sensor {
        double X, Y, Z;  // X NaN: no position
        float H;
        std::string Model, SensorType;
        float Accuracy;  // NaN: no sensor
    };
    std::array<Sensor, 11> Sensors{};
    uint16_t WrittenTypes = 0;

private:
    gnss::models::GpsTime earlierTime_ = 0, laterTime_ = 0;
    Values earlier_{}, later_{};
};

}  // namespace qvx
