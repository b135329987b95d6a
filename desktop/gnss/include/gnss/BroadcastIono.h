// The broadcast ionosphere (Klobuchar) coefficients and the system time
// parameters as receivers decode them (tables Iono and TimeParams), the
// choice of the record nearest to a time, and the Klobuchar slant delay in
// metres on L1 (the model removes about half of the ionospheric delay).
#pragma once

#include "core/BaseObject.h"
#include "gnss/TimeScales.h"
#include "gnss/ModelNumerics.h"

#include <cstdint>
#include <vector>

namespace qvx {

struct IonoData {
    gnss::models::GpsTime Time = 0;
    uint32_t tot = 0;
    uint16_t week = 0;
    float alpha[4] = {0, 0, 0, 0};
    float beta[4] = {0, 0, 0, 0};
};

struct TimeParamsData {
    gnss::models::GpsTime Time = 0;
    uint8_t Sys1 = 0, Sys2 = 0;  // system indexes, 9 for UTC
    double A0 = 0;
    float A1 = 0;
    int32_t tot = 0;
    uint16_t WNt = 0;
    int8_t dtLS = 0;
    uint8_t DN = 0;
    uint16_t WNLSF = 0;
    int8_t dtLSF = 0;
};

class TQVX_Iono : public TQVX_Object {
public:
    TQVX_Iono();
    TQVX_Iono(TXNV_Database* database, TXNV_Database* paramDatabase);
    void Init() override;
    bool Read() override;
    void Write() override;
    IonoData Data;
};

class TQVX_TimeParams : public TQVX_Object {
public:
    TQVX_TimeParams();
    TQVX_TimeParams(TXNV_Database* database, TXNV_Database* paramDatabase);
    void Init() override;
    bool Read() override;
    void Write() override;
    TimeParamsData Data;
};

void ReadTimeParamsRow(TXNV_Recordset& rs, TimeParamsData& d);

class TQVX_IonoArray : public TQVX_DatabasedObject {
public:
    using TQVX_DatabasedObject::TQVX_DatabasedObject;
    // The records from 11 days before start to 11 days after end (an end of
    // 0 is the start); the one nearest the start becomes current.
    bool LoadAround(gnss::models::GpsTime start, gnss::models::GpsTime end);
    int SelectNearest(gnss::models::GpsTime t);
    void Assign(const TQVX_IonoArray& other);
    const IonoData& Current() const { return current_; }
    const std::vector<IonoData>& Records() const { return records_; }
    int Count() const { return static_cast<int>(records_.size()); }

private:
    std::vector<IonoData> records_;
    IonoData current_;
};

// Metres on L1. Azimuth and elevation in radians; daytime is 1 inside the
// cosine window, else 0.
double KlobucharDelay(const Point3D& receiver, double azimuth, double elevation, const IonoData& iono, int& daytime,
                      double secondsOfWeek);
double KlobucharDelayAt(const Point3D& receiver, double azimuth, double elevation, int& daytime, gnss::models::GpsTime t,
                        const IonoData& iono);
// The first at the receiver's geodetic latitude and longitude (radians,
// WGS 84), for a caller that holds them for all its satellites.
double KlobucharDelayGeodetic(double latitude, double longitude, double azimuth, double elevation, const IonoData& iono,
                              int& daytime, double secondsOfWeek);

}  // namespace qvx
