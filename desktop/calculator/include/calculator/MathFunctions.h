// Operators, mathematical functions and constants of the calculator, and
// the signal functions over the series of a value through a run: jump and
// bounce removal, derivative and integral per second, moving and overall
// means, scalar Kalman smoothing, recursive IIR filtering and a smoothing
// spline over the epoch index. Invalid operations, division by zero and
// overflow raise; POWER and IF give NaN instead.
#pragma once

#include "calculator/EpochCalc.h"
#include "gnss/ModelNumerics.h"

#include <vector>

namespace qvx {

// One argument through a function, NaN passed on, the result checked.
class TEC_Unary : public TEC_Func {
public:
    using TEC_Func::TEC_Func;
    // Takes the single argument, hands it to the subclass's Compute and passes the outcome through
    // Checked. Subclasses therefore supply just the formula.
    double Value() override;
    // Gets a real number, since NaN is caught before or by the check. A NaN result from a real
    // argument counts as an error: the arc cosine of 2 raises an invalid operation, while the arc
    // cosine of NaN is quietly NaN.
    virtual double Compute(double x) const = 0;
};

// Declares a class whose one member of its own is Compute, so each name listed below needs a
// Compute definition. The semicolon comes from the place of use.
#define QVX_UNARY(Class)                         \
    class Class : public TEC_Unary {             \
    public:                                      \
        using TEC_Unary::TEC_Unary;              \
        double Compute(double x) const override; \
    }
QVX_UNARY(TEC_NEG);
QVX_UNARY(TEC_Cos);
QVX_UNARY(TEC_Sin);
QVX_UNARY(TEC_Ln);
QVX_UNARY(TEC_Log10);
QVX_UNARY(TEC_ArcCos);
QVX_UNARY(TEC_ArcSin);
QVX_UNARY(TEC_ArcSinh);
QVX_UNARY(TEC_ArcCosh);
QVX_UNARY(TEC_ArcTanh);
QVX_UNARY(TEC_Sinh);
QVX_UNARY(TEC_Cosh);
QVX_UNARY(TEC_Tanh);
QVX_UNARY(TEC_Exp);
QVX_UNARY(TEC_Round);
#undef QVX_UNARY

class TEC_Binary : public TEC_Func {
public:
    using TEC_Func::TEC_Func;
    double Value() override;
    virtual double Compute(double x, double y) const = 0;
};

#define QVX_BINARY(Class)                                  \
    class Class : public TEC_Binary {                      \
    public:                                                \
        using TEC_Binary::TEC_Binary;                      \
        double Compute(double x, double y) const override; \
    }
QVX_BINARY(TEC_ADD);
QVX_BINARY(TEC_SUB);
QVX_BINARY(TEC_MUL);
// A finite non-zero number over zero gives infinity, which Checked alone would treat as an
// overflow. Naming it a division by zero takes FloatError(1).
QVX_BINARY(TEC_DIV);
QVX_BINARY(TEC_MOD);
QVX_BINARY(TEC_ArcTan2);
#undef QVX_BINARY

// Stays outside TEC_Binary because that base raises on an invalid or overflowing result, where
// this function has to give NaN.
class TEC_Power : public TEC_Func {
public:
    using TEC_Func::TEC_Func;
    double Value() override;
};

class TEC_If : public TEC_Func {
public:
    using TEC_Func::TEC_Func;
    double Value() override;
};

class TEC_Pi : public TEC_Func {
public:
    using TEC_Func::TEC_Func;
    double Value() override { return 3.141592653589793; }
};

// Needs no Value of its own: the one inherited from TEC_Expression already returns NaN.
class TEC_Nan : public TEC_Func {
public:
    using TEC_Func::TEC_Func;
};

// --- signal functions ----------------------------------------------------------

class TEC_AntiSlip : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    double Compute() override;

protected:
    // The one step in which TEC_AntiCicle differs. Compute and the state below are shared, so a
    // change to either affects both functions.
    virtual double Removed(double d, double delta) const;
    // The inherited Restart is empty and does not clear this state, so a new run has to be
    // recognised in Compute.
    int count_ = 0;
    double previous_ = 0, correction_ = 0;
};

class TEC_AntiCicle : public TEC_AntiSlip {
public:
    using TEC_AntiSlip::TEC_AntiSlip;

protected:
    double Removed(double d, double delta) const override;
};

class TEC_AntiBounce : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    double Compute() override;

private:
    int count_ = 0;
    double previous_ = 0;
};

class TEC_Dt : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Restart() override;
    double Compute() override;

private:
    std::vector<double> values_;
    // Times are ticks of 0.1 ms, so a rate per second must scale by 10000: a difference of 300000
    // ticks is 30 s.
    std::vector<gnss::models::GpsTime> times_;
    int index_ = 0, count_ = 0, n_ = 0;
};

class TEC_Intg : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Restart() override;
    double Compute() override;

private:
    // Carried from epoch to epoch, so the result depends on the epochs being visited in time
    // order.
    double integral_ = 0, previous_ = 0;
    gnss::models::GpsTime previousTime_ = 0;
};

class TEC_MovingAverage : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Restart() override;
    double Compute() override;

private:
    std::vector<double> ring_;
    int index_ = 0, count_ = 0, num_ = 0;
    // Has to match the values held in ring_, so the two must be reset together.
    double sum_ = 0;
};

class TEC_Kalman : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override;
    // Only raises the flag; the estimate and variance of the last run stay in place until Compute
    // acts on it.
    void Restart() override { first_ = true; }
    double Compute() override;

private:
    bool first_ = true;
    double q_ = 0, r_ = 0, estimate_ = 0, variance_ = 0, previousTime_ = 0;
};

class TEC_Filtr : public TEC_QRLRuntime {
public:
    using TEC_QRLRuntime::TEC_QRLRuntime;
    void Prepare() override;
    void Restart() override { restart_ = true; }
    double Compute() override;

private:
    int flags_ = 0, order_ = 0, m_ = 0;
    double alfa1_ = 0, alfa2_ = 0, gain_ = 1;
    std::vector<double> num_, den_, xv_, yv_;
    // Starts true, so the first run begins the same way as one after Restart.
    bool restart_ = true;
};

class TEC_Average : public TEC_QRL2Path {
public:
    using TEC_QRL2Path::TEC_QRL2Path;
    void BeginPass() override;
    void Accumulate() override;
    void EndPass() override;
    // Returns the same mean at every epoch. With the values 2, 4 and 9 the pass sums 15 over 3
    // values and each epoch gets 5.
    double Compute() override { return mean_; }

private:
    // Until a pass has set it, mean_ gives 0 and not NaN, so the pass must come before the first
    // Compute.
    double sum_ = 0, mean_ = 0;
    int64_t count_ = 0;
};

class TEC_Spline : public TEC_QRL2Path {
public:
    using TEC_QRL2Path::TEC_QRL2Path;
    void Prepare() override;
    void BeginPass() override;
    // A smoothing spline depends on the whole series, so the points are gathered in a pass of
    // their own before any epoch gets its value.
    void Accumulate() override;
    void EndPass() override;
    double Compute() override;

private:
    std::vector<double> x_, y_, w_;
    SplineCoefficients coefficients_;
    double smoothing_ = 0;
    int derivative_ = 0;
};

}  // namespace qvx
