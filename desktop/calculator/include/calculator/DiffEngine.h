// Differences between a static base and a rover observed at the same
// epochs: single (rover minus base), double (satellite minus reference
// satellite) and triple (change of the double difference per second)
// differences of the combinations, and the rover position solved over a
// whole run from double differences of code (CLCV) or triple differences of
// the ionosphere-free phase (CLCV3), with per-epoch residuals. Metres.
#pragma once

#include "calculator/SatEngine.h"

#include <array>
#include <memory>

namespace qvx {

class TEC_Diff : public TEC_Engine {
public:
    using TEC_Engine::TEC_Engine;
    void Optimize() override;

    bool Invalid() override;
    double Combination(int type) override;
    double Observation(int item) override;
    bool HasSatellite(int sat) override;
    bool HasItem(int item) override;
    bool LineOfSight(Vec3& out) override;
    double EpochValue() override { return NaN(); }

    virtual void SetBase(int index);
    virtual void SetRover(int index);
    virtual void SetRoverPosition(const Point3D& p);
    virtual void BindArguments() {}
    Point3D RoverPosition() const;

    int Base() const { return base_; }
    int Rover() const { return rover_; }

protected:
    // Creates the engines for the current base and rover.
    virtual void MakeEngines() = 0;
    // Run after the engines are bound (satellite arguments, solutions).
    virtual void AfterPrepare() {}

    int base_ = 0, rover_ = 0;
    Point3D basePosition_, roverPosition_;
    bool static_ = true;
    std::unique_ptr<TEC_Engine> ref_, cur_;
};

class TEC_SingleDif : public TEC_Diff {
public:
    using TEC_Diff::TEC_Diff;
    bool LineOfSight(Vec3& out) override;
    void SetRoverPosition(const Point3D& p) override;
    void SetSatellite(int sat);
    TEC_StandAlone& BaseEngine() const { return static_cast<TEC_StandAlone&>(*ref_); }
    TEC_StandAlone& RoverEngine() const { return static_cast<TEC_StandAlone&>(*cur_); }
    void Bind(int base, int rover);

protected:
    void MakeEngines() override;
};

class TEC_DoubleDif : public TEC_Diff {
public:
    using TEC_Diff::TEC_Diff;
    void SetRoverPosition(const Point3D& p) override;
    void SetReferenceSatellite(int sat);
    void SetSatellite(int sat);
    int ReferenceSatellite() const { return refSat_; }
    int CurrentSatellite() const { return curSat_; }
    TEC_SingleDif& RefDif() const { return static_cast<TEC_SingleDif&>(*ref_); }
    TEC_SingleDif& CurDif() const { return static_cast<TEC_SingleDif&>(*cur_); }

protected:
    void MakeEngines() override;
    int refSat_ = -1, curSat_ = -1;
};

class TEC_DoubleDifSat : public TEC_DoubleDif {
public:
    using TEC_DoubleDif::TEC_DoubleDif;
    void BindSatellites();

protected:
    void AfterPrepare() override { BindSatellites(); }
};

class TEC_TripleDif : public TEC_DoubleDif {
public:
    using TEC_DoubleDif::TEC_DoubleDif;
    double Combination(int type) override;
    bool LineOfSight(Vec3& out) override;
    void BindArguments() override { ResetTables(); }
    void ResetTables();

protected:
    void Check();
    using ValueTable = std::array<std::array<double, 15>, 256>;
    using SightTable = std::array<Vec3, 256>;
    std::unique_ptr<std::array<ValueTable, 2>> values_ = std::make_unique<std::array<ValueTable, 2>>();
    std::unique_ptr<std::array<SightTable, 2>> sights_ = std::make_unique<std::array<SightTable, 2>>();
    int current_ = 0;
    int tableRef_ = -1;
    gnss::models::GpsTime tableTime_ = 0, previousTime_ = 0;
    double factor_ = 0;
};

class TEC_TripleDifSat : public TEC_TripleDif {
public:
    using TEC_TripleDif::TEC_TripleDif;
    void BindSatellites();

protected:
    void AfterPrepare() override { BindSatellites(); }
};

class TEC_Combination2 : public TEC_DoubleDifSat {
public:
    using TEC_DoubleDifSat::TEC_DoubleDifSat;
    double EpochValue() override { return Combination(type_); }

protected:
    void AfterPrepare() override;
    int type_ = 0;
};

class TEC_Combination3 : public TEC_TripleDifSat {
public:
    using TEC_TripleDifSat::TEC_TripleDifSat;
    double EpochValue() override { return Combination(type_); }

protected:
    void AfterPrepare() override;
    int type_ = 0;
};

// The statistics and normal equations of a vector solution.
struct VectorSolver {
    double ElevationMask = 15.0;  // degrees
    gnss::models::SatSet Excluded;
    struct SatStat {
        int Candidates = 0, Outliers = 0;
        double LargestFlagged = 0;
    };
    std::array<SatStat, 256> Stats{};
    double N[3][3]{}, b[3]{};
    double SumR2 = 0, SumWR2 = 0, SumW = 0;
    int Count = 0;
    double Sigma0 = 0;
    double Limit = 30.0;
    void Clear();
};

// Shared by CLCV and CLCV3: the candidates of an epoch and the reference.
template <class Base>
class TEC_VectorBase : public Base {
public:
    using Base::Base;

protected:
    void AfterPrepare() override;
    // The satellites usable at this epoch, the one of greatest elevation first.
    std::vector<int> Candidates(bool useExcluded, bool count);
    virtual void Solve() = 0;
    // One epoch's misclosure of the current satellite; NaN when none.
    virtual double Misclosure(Vec3& a) = 0;
    double EpochRms();
    void RequireStaticRover() const;
    VectorSolver solver_;
};

class TEC_CalcVector : public TEC_VectorBase<TEC_DoubleDif> {
public:
    using TEC_VectorBase<TEC_DoubleDif>::TEC_VectorBase;
    double EpochValue() override { return EpochRms(); }

protected:
    void Solve() override;
    double Misclosure(Vec3& a) override;

private:
    bool Pass(double& sigma0);
    void Exclude();
};

class TEC_CalcVectorTriple : public TEC_VectorBase<TEC_TripleDif> {
public:
    using TEC_VectorBase<TEC_TripleDif>::TEC_VectorBase;
    double EpochValue() override { return EpochRms(); }

protected:
    void Solve() override;
    double Misclosure(Vec3& a) override;

private:
    void Pass();
};

class TEC_CalcDpr : public TEC_Diff {
public:
    using TEC_Diff::TEC_Diff;
    double EpochValue() override;

protected:
    void MakeEngines() override {}
};

class TEC_Sol : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override { column_ = IntArg(0); }
    double Compute() override;

private:
    int column_ = 0;
};

class TEC_Resid : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override { sat_ = SatArg(0); }
    double Compute() override;

private:
    int sat_ = 0;
};

}  // namespace qvx
