// The observations of a record set or a vector prepared for the residual,
// single- and double-difference charts: ten chart observables a satellite
// (phases and codes of five channels, metres), reduced by the modelled
// geometry, satellite clock and troposphere (and, for one receiver, the
// common term of each epoch), carrier-phase combination wavelengths per
// satellite, between-receiver single differences with a 300 m median test,
// reference satellites and observation combinations for the chart window.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/Ephemeris.h"
#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "gnss/BroadcastIono.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace gnss::models {
class TQVX_TropoModel;
}  // namespace gnss::models

namespace qvx {

class TQVX_Recordset;
class TQVX_Vector;
class TQVX_SatArrayNew;
class TQVX_PreciseNav;

struct QVX_SE_SatObs {
    double Obs[12];                     // observables 0..9, 10 broadcast iono delay (m), 11 troposphere mapping
    double Azimuth = 0, Elevation = 0;  // radians
    double Pseudorange = NAN;           // metres, for the travel time
    int32_t SatIndex = -1;              // -1 excluded
};

struct QVX_SE_Epoch {
    gnss::models::GpsTime Time = 0;
    double ClockOffset = 0;  // metres
    std::vector<QVX_SE_SatObs> Sats;
};
using QVX_SE_EpochArray = std::vector<QVX_SE_Epoch>;

struct QVX_SE_SD_Epoch {
    uint8_t SatIndex = 0;
    int32_t Phase1Status = -1, Phase2Status = -1;       // -1 none, 0 present
    double Phi1 = NAN, Phi2 = NAN, P1 = NAN, P2 = NAN;  // other minus common receiver, metres
    double Iono = NAN, TropoMapping = NAN;
    double Spare1 = NAN, Spare2 = NAN;
};
using QVX_SE_Session = std::vector<std::vector<QVX_SE_SD_Epoch>>;
using QVX_SE_Multi_Session = std::vector<QVX_SE_Session>;
using SatVector3D = std::array<double, 3>;
using jDoubleArrayOfSatVector3D = std::vector<std::vector<SatVector3D>>;
using SNR_Array = std::vector<std::vector<double>>;
using TArrayOfGPSTime = std::vector<gnss::models::GpsTime>;
// [chart system 1..5][observable 0..9] as array 10 (s - 1) + k, by satellite index.
using SE_CountTable = std::array<std::vector<int32_t>, 50>;
using SE_Totals = std::array<int32_t, 50>;

// What the charts read of the engine settings.
struct RSEChartSettings {
    bool Quendal = false;
    int TropoModel = 0;
    bool UsePreciseNav = false;
    double Pressure = 1013.25, Temperature = 15, Humidity = 50;  // hPa, °C, %
};

// The chart system (1 GPS, 2 QZSS, 3 BeiDou, 4 Galileo, 5 GLONASS) of a system index; 0 for others.
int ChartSystemOf(int satCode);
// The element at n div 2 of the values sorted; 0 for none.
double MedianOf(std::vector<double> values);

class TQVX_SE_Data {
public:
    ~TQVX_SE_Data();
    static std::unique_ptr<TQVX_SE_Data> CreateForRecordset(TXNV_Database* db, TXNV_Database* param,
                                                            const RSEChartSettings* settings, TQVX_Recordset* recordset);
    static std::unique_ptr<TQVX_SE_Data> CreateForVector(TXNV_Database* db, TXNV_Database* param,
                                                         const RSEChartSettings* settings, TQVX_Vector* vector);

    // The SQL condition of the satellite list: empty for an empty list, a
    // false condition when no satellite of the list is usable.
    void BuildExclusionFilter(std::string& filter) const;
    void LoadSatellites(const std::string& filter);
    void LoadEpochs(const std::string& filter, TQVX_Recordset* recordset, QVX_SE_EpochArray& epochs);
    void LoadFrequencies();
    void ComputeWavelengths(const SE_CountTable& counts);
    void CountPerSatelliteAll(const QVX_SE_EpochArray& epochs, SE_CountTable& counts) const;
    void CountObservables(const QVX_SE_EpochArray& epochs, std::array<int32_t, 10>& totals) const;
    void CountCommon(const QVX_SE_EpochArray& common, const QVX_SE_EpochArray& other, SE_CountTable& counts) const;
    void ReduceSingle(const Point3D& position, QVX_SE_EpochArray& epochs);
    void RecheckTroposphere(const Point3D& position, QVX_SE_EpochArray& epochs);
    void ComputeIonosphere(const Point3D& position, QVX_SE_EpochArray& epochs);
    void BlankExcluded(QVX_SE_EpochArray& epochs) const;
    void RemoveEpochMeans(const std::array<int32_t, 10>& totals, QVX_SE_EpochArray& epochs) const;
    void ReduceForVector(const Point3D& position, TQVX_Recordset* recordset, QVX_SE_EpochArray& epochs);
    void BuildSingleDifferences(const QVX_SE_EpochArray& common, const QVX_SE_EpochArray& other, QVX_SE_Session& table,
                                const SE_CountTable& commonCounts, const SE_CountTable& otherOwnCounts,
                                const SE_CountTable& commonOwnCounts);
    void RejectSDOutliers();
    void LoadVectors(const std::vector<TQVX_Vector*>& vectors);
    bool SatPositionAtTransmit(const Point3D& position, int satIndex, gnss::models::SatPosition& sat, gnss::models::GpsTime time,
                               double travelTime);

    void AzimuthElevation(const Point3D& station, double& azimuth, double& elevation, const Point3D& sat) const;
    static Point3D RotateAboutZ(double angle, const Point3D& p);
    static double Distance(const Point3D& a, const Point3D& b);
    double PseudorangeFor(const QVX_SE_SatObs& s) const;
    static double StdTemperature(double height) { return 288 - 0.0065 * height - 273; }
    bool IsShortSpan(gnss::models::GpsTime t1, gnss::models::GpsTime t2, double length) const;

    double ObsCombination(const QVX_SE_SD_Epoch& sd, int type) const;
    bool IsValidFor(int type, const QVX_SE_SD_Epoch& sd) const;
    int BestReferenceSat(int system, int type, const std::vector<QVX_SE_SD_Epoch>& sds, int epochIndex) const;

    // What the chart window reads.
    int32_t EpochCount = 0;
    int32_t SatCount = 0;
    int32_t SDTotal = 0;
    double PositionSpread = 0;
    std::vector<int32_t> SatNumbers;
    std::vector<uint8_t> SatCodes, ChartSystems;
    std::vector<std::array<double, 5>> Frequencies;
    std::vector<std::array<double, 10>> Wavelengths;
    std::vector<int32_t> GlonassChannels;
    std::array<int32_t, 6> SatsPerSystem{};
    std::array<int32_t, 6> Band1Counts{}, Band2Counts{};
    std::array<bool, 10> ObsPresent{};
    TArrayOfGPSTime Times;
    jDoubleArrayOfSatVector3D SatPositions;
    QVX_SE_Multi_Session Sessions;
    std::vector<Point3D> VectorPositions;
    std::array<SNR_Array, 4> Snr;  // observables 5, 6, 8, 9
    QVX_SE_EpochArray CommonEpochs, OtherEpochs;
    SE_Totals CommonTotals{}, OtherTotals{};
    Point3D CommonPosition, OtherPosition;
    bool PreciseLoaded = false;
    std::string PreciseError;
    double ElevationMask = 0.0;

private:
    TQVX_SE_Data(TXNV_Database* db, TXNV_Database* param, const RSEChartSettings* settings);
    int IndexOf(int satNumber) const { return satNumber >= 0 && satNumber < 1000 ? index_[static_cast<size_t>(satNumber)] : -1; }
    bool Excluded(const QVX_SE_SatObs& s) const;
    void CountTotals(const QVX_SE_EpochArray& epochs, SE_Totals& totals) const;
    // R1 and S2's reduction: vectorMode excludes a satellite without
    // ephemeris instead of raising, takes the standard temperature and adds
    // the antenna correction.
    void Reduce(const Point3D& position, QVX_SE_EpochArray& epochs, bool vectorMode, TQVX_Recordset* recordset);
    std::unique_ptr<gnss::models::TQVX_TropoModel> SetUpTroposphere(const Point3D& position, const QVX_SE_EpochArray& epochs,
                                                                    bool standardTemperature) const;

    TXNV_Database* db_;
    TXNV_Database* param_;
    const RSEChartSettings* settings_;
    TQVX_Vector* vector_ = nullptr;
    TQVX_Recordset* recordset_ = nullptr;
    std::unique_ptr<TQVX_SatArrayNew> satList_;
    std::unique_ptr<TQVX_PreciseNav> precise_;
    std::unique_ptr<TQVX_EphemArray> ephem_;
    std::unique_ptr<TQVX_IonoArray> iono_;
    std::vector<bool> flag20_;
    gnss::models::GpsTime windowBeg_ = 0, windowEnd_ = 0;
    int32_t windowRecID_ = 0;
    std::array<int32_t, 1000> index_{};
    std::array<std::array<int32_t, 4>, 6> sdCounters_{};
    bool moreThanOneVector_ = false;
};

}  // namespace qvx
