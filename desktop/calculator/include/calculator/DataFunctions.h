// The calculator's data access functions: observations and signal strength
// of the loaded record sets, epoch positions, clocks and pdop, stored and
// solved receiver positions and velocities, the selected satellites, carrier
// wavelengths and the values of a text file by epoch time. Arguments are
// read once when the run is prepared; values at every epoch.
#pragma once

#include "calculator/EpochCalc.h"

#include <fstream>

namespace qvx {

class TEC_Obs : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    double Compute() override;

protected:
    int rec_ = 0, sat_ = 0, item_ = 0;
    bool strength_ = false;  // the quality byte of the item, not its value
};

class TEC_ObsC : public TEC_Obs {
public:
    using TEC_Obs::TEC_Obs;
    void Prepare() override;
};

class TEC_Energy : public TEC_Obs {
public:
    using TEC_Obs::TEC_Obs;
    void Prepare() override;
};

// One column of the record set's epoch vector (X, Y, Z, TOffset, Talt, pdop).
class TEC_EpData : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override;
    double Compute() override;

protected:
    virtual int Column() const = 0;
    int rec_ = 0;
};

class TEC_TOffset : public TEC_EpData {
public:
    using TEC_EpData::TEC_EpData;

protected:
    int Column() const override { return 3; }
};
class TEC_TOffsetGLO : public TEC_EpData {
public:
    using TEC_EpData::TEC_EpData;

protected:
    int Column() const override { return 4; }
};
class TEC_PDOP : public TEC_EpData {
public:
    using TEC_EpData::TEC_EpData;

protected:
    int Column() const override { return 5; }
};
class TEC_Pos : public TEC_EpData {
public:
    using TEC_EpData::TEC_EpData;
    void Prepare() override;

protected:
    int Column() const override { return column_; }
    int column_ = 0;
};
class TEC_PosS : public TEC_Pos {
public:
    using TEC_Pos::TEC_Pos;
    void Prepare() override;
    double Compute() override;

private:
    RRecordset recordset_;
};
class TEC_BLH : public TEC_EpData {
public:
    using TEC_EpData::TEC_EpData;
    void Prepare() override;
    double Compute() override;

protected:
    int Column() const override { return 0; }

private:
    int component_ = 0;
};

class TEC_RcvrPos : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override;
    double Compute() override;

protected:
    int rec_ = 0, component_ = 0;
    bool blh_ = false;
};
class TEC_RcvrBLH : public TEC_RcvrPos {
public:
    using TEC_RcvrPos::TEC_RcvrPos;
    void Prepare() override;
};

class TEC_Velocity : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override;
    double Compute() override;

private:
    int rec_ = 0, type_ = 1, component_ = 0;
};

class TEC_NumSat : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    double Compute() override;
};

class TEC_Sat : public TEC_QRLFunc {
public:
    using TEC_QRLFunc::TEC_QRLFunc;
    double Value() override;
};

class TEC_TWvLen : public TEC_QRLFunc {
public:
    using TEC_QRLFunc::TEC_QRLFunc;
    double Value() override;
};

// FILEDATA(file, col): column col of a text file whose first column is the
// GPS time in seconds. Opens, read-only, the regular file the string
// constant names and nothing else.
class TEC_FileData : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override;
    void Restart() override;
    double Compute() override;

private:
    void Open();
    bool ReadLine();
    std::string file_;
    int column_ = 1;
    std::ifstream in_;
    int lineNumber_ = 0;
    bool hasLine_ = false;
    gnss::models::GpsTime lineTime_ = 0;
    double lineValue_ = 0;
};

// The component index 0..2 of the first letter of a coordinate argument
// (X/Y/Z or B/L/H); any other letter gives 0.
int CoordinateComponent(const std::string& text, const char* letters);

}  // namespace qvx
