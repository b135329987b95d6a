// The satellite engine of the calculator: the computed state of one
// satellite seen from one receiver at the current epoch (light-time and
// Earth-rotation corrected position, clock, azimuth and elevation, delays),
// computed at most once per epoch and shared by every function of the run
// that names the pair, and the linear combinations of its dual-frequency
// observations (metres). The satellite functions built on it.
#pragma once

#include "calculator/EpochCalc.h"
#include "gnss/TropoCall.h"

#include <array>
#include <memory>

namespace qvx {

// Combination types 0..14 (P1 ... TM) and their short and long names.
int CombinationIndex(const std::string& text);
bool CombinationListItem(int i, std::string& longName, std::string& shortName);

class TEC_Engine : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    double Compute() override;

    virtual void SetBand1(int band) { Band1 = static_cast<uint8_t>(band); }
    virtual void SetBand2(int band) { Band2 = static_cast<uint8_t>(band); }
    virtual bool Invalid() { return true; }
    bool Valid() { return !Invalid(); }
    virtual double Combination(int type) = 0;
    virtual double Observation(int item) = 0;
    virtual bool HasSatellite(int sat) = 0;
    virtual bool HasItem(int item) = 0;
    // The unit vector from the receiver to the satellite; false without one.
    virtual bool LineOfSight(Vec3& out) = 0;
    virtual double EpochValue() = 0;

    double SatDistance() { return Combination(12); }
    double IonoModel() { return Combination(13); }
    double TropoModel() { return Combination(14); }
    void StoreResidual(int sat, double value) { Calc->StoreResidual(Calc->SatColumnOf(sat), value); }

    uint8_t Band1 = 1, Band2 = 4;
    uint8_t ItemP1 = 1, ItemL1 = 2, ItemP2 = 10, ItemL2 = 11;
};

// One receiver (a record set of the chosen list) and one satellite.
class TEC_StandAlone : public TEC_Engine {
public:
    using TEC_Engine::TEC_Engine;
    void Prepare() override { PrepareModel(); }
    double EpochValue() override { return Valid() ? 0.0 : NaN(); }

    bool Invalid() override;
    double Combination(int type) override;
    double Observation(int item) override;
    bool HasSatellite(int sat) override { return Calc->HasRow(sat); }
    bool HasItem(int item) override { return Calc->ObservationItem(rec_, sat_, item) != nullptr; }
    bool LineOfSight(Vec3& out) override;

    void BindRecordset(int index);
    void BindSatellite(int sat);
    virtual void BindArguments();
    void PrepareModel();
    Point3D ReceiverPosition();
    void SetReceiverPosition(const Point3D& p);

    int Recordset() const { return rec_; }
    int Satellite() const { return sat_; }
    bool IsStatic() const { return static_; }
    const RSatInfo& State() const { return *state_; }
    // The first chosen code of the record set, as the positioning uses it.
    int PositionCode() const { return code_; }

protected:
    struct SatConstants {
        bool Set = false;
        std::array<double, 7> Frequency{};  // bands 1..6
        double A = 0;                       // (f2/f4)^2
    };
    const SatConstants& Constants();

    int rec_ = 0, sat_ = 0, code_ = 0;
    RRecordset recordset_;
    bool static_ = true;
    RSatInfo* state_ = nullptr;
    Point3D receiver_;
    double clock_ = 0;
    int receiverEpoch_ = -1;
    std::array<SatConstants, 256> constants_{};
};

class TEC_SatPosFunc : public TEC_StandAlone {
public:
    using TEC_StandAlone::TEC_StandAlone;
};

#define QVX_SATFUNC(Class)                    \
    class Class : public TEC_SatPosFunc {     \
    public:                                   \
        using TEC_SatPosFunc::TEC_SatPosFunc; \
        double EpochValue() override;         \
    }
QVX_SATFUNC(TEC_Elevation);
QVX_SATFUNC(TEC_Azimuth);
QVX_SATFUNC(TEC_SatDist);
QVX_SATFUNC(TEC_SatHealth);
QVX_SATFUNC(TEC_Tropo);
QVX_SATFUNC(TEC_IonoModel);
QVX_SATFUNC(TEC_Tgd);
QVX_SATFUNC(TEC_SatOffset);
QVX_SATFUNC(TEC_SatBias);
QVX_SATFUNC(TEC_TRel);
#undef QVX_SATFUNC

class TEC_SatPos : public TEC_SatPosFunc {
public:
    using TEC_SatPosFunc::TEC_SatPosFunc;
    void Prepare() override;
    double EpochValue() override;

protected:
    int component_ = 0;
};

class TEC_SatDot : public TEC_SatPos {
public:
    using TEC_SatPos::TEC_SatPos;
    double EpochValue() override;
};

class TEC_DClock : public TEC_SatPosFunc {
public:
    using TEC_SatPosFunc::TEC_SatPosFunc;
    void BindArguments() override;
    double EpochValue() override;
};

class TEC_TropoModel : public TEC_SatPosFunc {
public:
    using TEC_SatPosFunc::TEC_SatPosFunc;
    void Prepare() override;
    double EpochValue() override;

private:
    std::unique_ptr<gnss::models::TQVX_TropoModel> model_;
};

class TEC_Iono : public TEC_SatPosFunc {
public:
    using TEC_SatPosFunc::TEC_SatPosFunc;
    void Prepare() override;
    double EpochValue() override;

private:
    std::unique_ptr<TQVX_Epoch> model_;
};

class TEC_Combination : public TEC_SatPosFunc {
public:
    using TEC_SatPosFunc::TEC_SatPosFunc;
    void Prepare() override;
    double EpochValue() override;

private:
    int type_ = 0;
};

}  // namespace qvx
