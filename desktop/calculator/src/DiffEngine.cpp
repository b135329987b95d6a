/*
 * Forms differences of observations between two record sets and solves the rover's position from
 * them by least squares. An engine returns its current sub-engine minus its reference one; nesting
 * this gives station differences, then satellite differences, and the triple kind adds the change
 * per second between epochs. Optimize builds and binds the engines while Calc is preparing, and
 * the vector solvers run their passes at that same point. The rover position is held in several
 * places, so SetRoverPosition has to update them together.
 */
#include "calculator/DiffEngine.h"

#include "gnss/ModelNumerics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvx {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

// --- differences of two engines ----------------------------------------------------

void TEC_Diff::Optimize() {
    TEC_Func::Optimize();
    // Outside the preparing phase the engines stay as bound. The order below matters: MakeEngines
    // reads base_ and rover_, and AfterPrepare may already solve with the engines.
    if (!Calc->Preparing) return;
    Calc->ClearSolutions();
    SetBase(RecArg(0));
    SetRover(RecArg(1));
    MakeEngines();
    BindArguments();
    AfterPrepare();
}

bool TEC_Diff::Invalid() { return !ref_ || !cur_ || ref_->Invalid() || cur_->Invalid(); }

// With single differences as operands this gives a double difference: base 10 and rover 13 for the
// current satellite, base 20 and rover 22 for the reference, give (13 - 10) - (22 - 20) = 1.
double TEC_Diff::Combination(int type) {
    if (Invalid()) return kNaN;
    return cur_->Combination(type) - ref_->Combination(type);
}

double TEC_Diff::Observation(int item) {
    if (Invalid()) return kNaN;
    return cur_->Observation(item) - ref_->Observation(item);
}

bool TEC_Diff::HasSatellite(int sat) { return ref_ && cur_ && ref_->HasSatellite(sat) && cur_->HasSatellite(sat); }
bool TEC_Diff::HasItem(int item) { return ref_ && cur_ && ref_->HasItem(item) && cur_->HasItem(item); }

bool TEC_Diff::LineOfSight(Vec3& out) {
    Vec3 a, b;
    if (!ref_ || !cur_ || !cur_->LineOfSight(a) || !ref_->LineOfSight(b)) return false;
    out = Sub(a, b);
    return true;
}

void TEC_Diff::SetBase(int index) {
    const RRecordset& r = Calc->Recordsets.at(static_cast<size_t>(index));
    if (r.RecType != 0) throw ExceptionQVX("Base recordset must be static");
    base_ = index;
    basePosition_ = Point3D{r.X, r.Y, r.Z};
}

void TEC_Diff::SetRover(int index) {
    const RRecordset& r = Calc->Recordsets.at(static_cast<size_t>(index));
    rover_ = index;
    static_ = r.RecType == 0;
    if (static_) roverPosition_ = Point3D{r.X, r.Y, r.Z};
}

Point3D TEC_Diff::RoverPosition() const {
    if (static_) return roverPosition_;
    const RVec6* v = Calc->EpochVector(rover_);
    // LoadEpochs stores a null coordinate as 0, so an X of exactly 0 counts as no position at this
    // epoch and the result is NaN.
    if (v && v->X != 0 && !std::isnan(v->X)) return Point3D{v->X, v->Y, v->Z};
    return Point3D{kNaN, kNaN, kNaN};
}

void TEC_Diff::SetRoverPosition(const Point3D& p) {
    if (!static_) {
        Calc->StoreSolution(0, p.X);
        Calc->StoreSolution(1, p.Y);
        Calc->StoreSolution(2, p.Z);
        return;
    }
    roverPosition_ = p;
    RRecordset& r = Calc->Recordsets.at(static_cast<size_t>(rover_));
    r.X = p.X;
    r.Y = p.Y;
    r.Z = p.Z;
    // every state seen from the rover belongs to the old position
    for (int sat : Calc->SatNumbers)
        if (RSatInfo* s = Calc->SatInfoRecord(rover_, sat)) s->AttemptedMark = 0;
}

// --- single differences ----------------------------------------------------------------

void TEC_SingleDif::MakeEngines() { Bind(base_, rover_); }

// Sets static_ itself, since a double difference calls Bind without SetRover. The engines are
// completed as locals first, so an exception leaves the old pair in place.
void TEC_SingleDif::Bind(int base, int rover) {
    base_ = base;
    rover_ = rover;
    static_ = Calc->Recordsets.at(static_cast<size_t>(rover)).RecType == 0;
    auto b = std::make_unique<TEC_StandAlone>(Evaluator);
    b->Name = Name + "_Base";
    b->BindRecordset(base);
    b->PrepareModel();
    auto r = std::make_unique<TEC_StandAlone>(Evaluator);
    r->Name = Name + "_Rover";
    r->BindRecordset(rover);
    r->PrepareModel();
    ref_ = std::move(b);
    cur_ = std::move(r);
}

void TEC_SingleDif::SetSatellite(int sat) {
    BaseEngine().BindSatellite(sat);
    RoverEngine().BindSatellite(sat);
}

// Takes the rover's sight alone: the base stays fixed, and just the rover's position is solved
// for.
bool TEC_SingleDif::LineOfSight(Vec3& out) { return cur_ && cur_->LineOfSight(out); }

void TEC_SingleDif::SetRoverPosition(const Point3D& p) {
    TEC_Diff::SetRoverPosition(p);
    if (static_) RoverEngine().SetReceiverPosition(p);
}

// --- double differences -----------------------------------------------------------------

void TEC_DoubleDif::MakeEngines() {
    // Two single differences, thus four station engines, let the current satellite change while
    // the reference satellite stays bound.
    auto r = std::make_unique<TEC_SingleDif>(Evaluator);
    r->Name = Name + "_Ref";
    r->Bind(base_, rover_);
    auto c = std::make_unique<TEC_SingleDif>(Evaluator);
    c->Name = Name + "_Cur";
    c->Bind(base_, rover_);
    ref_ = std::move(r);
    cur_ = std::move(c);
}

void TEC_DoubleDif::SetReferenceSatellite(int sat) {
    refSat_ = sat;
    RefDif().SetSatellite(sat);
}

void TEC_DoubleDif::SetSatellite(int sat) {
    curSat_ = sat;
    CurDif().SetSatellite(sat);
}

// The two single differences have separate rover engines. Moving one alone would difference sights
// taken from two positions.
void TEC_DoubleDif::SetRoverPosition(const Point3D& p) {
    TEC_Diff::SetRoverPosition(p);
    if (!static_) return;
    RefDif().RoverEngine().SetReceiverPosition(p);
    CurDif().RoverEngine().SetReceiverPosition(p);
}

void TEC_DoubleDifSat::BindSatellites() {
    SetReferenceSatellite(SatArg(2));
    SetSatellite(SatArg(3));
}

void TEC_Combination2::AfterPrepare() {
    BindSatellites();
    type_ = CombinationIndex(StringArg(4));
}

// --- triple differences -------------------------------------------------------------------

void TEC_TripleDif::ResetTables() {
    for (ValueTable& t : *values_)
        for (auto& row : t) row.fill(kNaN);
    for (SightTable& t : *sights_)
        for (Vec3& v : t) v.fill(kNaN);
    // Notes what the tables now belong to, for Check to compare against. With both tables NaN, the
    // first epoch after a reset yields NaN and not a false rate.
    tableRef_ = refSat_;
    tableTime_ = Calc->CurrentTime;
    previousTime_ = tableTime_;
    factor_ = 0;
}

void TEC_TripleDif::Check() {
    if (Calc->FirstEpoch && tableTime_ != Calc->CurrentTime) ResetTables();
    // Stored values were formed against another reference satellite, or lie in the future after a
    // rewind; neither may be differenced with new ones.
    if (refSat_ != tableRef_ || Calc->CurrentTime < tableTime_) {
        ResetTables();
        return;
    }
    if (Calc->CurrentTime == tableTime_) return;
    // The tables swap roles, so the current one becomes the previous. Clearing the new current
    // table makes a value not computed in this epoch read as NaN in the next.
    current_ = 1 - current_;
    for (auto& row : (*values_)[static_cast<size_t>(current_)]) row.fill(kNaN);
    for (Vec3& v : (*sights_)[static_cast<size_t>(current_)]) v.fill(kNaN);
    previousTime_ = tableTime_;
    tableTime_ = Calc->CurrentTime;
    // Times are ticks of 0.1 ms, so this is one over the step in seconds: 30 s is 300000 ticks and
    // gives 10000 / 300000 = 0.0333.
    factor_ = tableTime_ != previousTime_ ? 10000.0 / static_cast<double>(tableTime_ - previousTime_) : 0.0;
}

double TEC_TripleDif::Combination(int type) {
    Check();
    if (type < 0 || type > 14 || curSat_ < 0) return kNaN;
    const double v = TEC_DoubleDif::Combination(type);
    (*values_)[static_cast<size_t>(current_)][static_cast<size_t>(curSat_)][static_cast<size_t>(type)] = v;
    const double previous =
        (*values_)[static_cast<size_t>(1 - current_)][static_cast<size_t>(curSat_)][static_cast<size_t>(type)];
    return (v - previous) * factor_;
}

bool TEC_TripleDif::LineOfSight(Vec3& out) {
    Check();
    if (curSat_ < 0) return false;
    Vec3 v;
    if (!TEC_DoubleDif::LineOfSight(v)) v.fill(kNaN);
    (*sights_)[static_cast<size_t>(current_)][static_cast<size_t>(curSat_)] = v;
    const Vec3& p = (*sights_)[static_cast<size_t>(1 - current_)][static_cast<size_t>(curSat_)];
    out = Sub(v, p);
    if (factor_ != 0)
        for (double& x : out) x *= factor_;
    return !std::isnan(out[0]);
}

void TEC_TripleDifSat::BindSatellites() {
    SetReferenceSatellite(SatArg(2));
    SetSatellite(SatArg(3));
    ResetTables();
}

void TEC_Combination3::AfterPrepare() {
    BindSatellites();
    type_ = CombinationIndex(StringArg(4));
}

// --- vector solutions -------------------------------------------------------------------

void VectorSolver::Clear() {
    // Resets what a single pass adds up. Excluded, Limit and ElevationMask are left alone, because
    // they must outlive a pass.
    for (auto& row : N)
        for (double& x : row) x = 0;
    for (double& x : b) x = 0;
    SumR2 = SumWR2 = SumW = 0;
    Count = 0;
    for (SatStat& s : Stats) s = SatStat{};
}

template <class Base>
void TEC_VectorBase<Base>::RequireStaticRover() const {
    // one position is solved over the whole run: a moving rover has none
    if (!this->static_) throw ExceptionQVX::CreateFmt("%s: the rover recordset must be static", this->CallText());
}

// Runs inside TQVX_EpochCalc::Prepare. Solve walks Calc through the epochs, and Prepare's closing
// Rewind brings it back to the start for the evaluation.
template <class Base>
void TEC_VectorBase<Base>::AfterPrepare() {
    RequireStaticRover();
    Solve();
}

// Puts the highest satellite first, as the reference, and keeps the rest in selection order:
// elevations 30, 70, 50 come out as 70, 30, 50. Fewer than two give an empty list. SetSatellite is
// called along the way, so callers must bind their satellite again.
template <class Base>
std::vector<int> TEC_VectorBase<Base>::Candidates(bool useExcluded, bool count) {
    std::vector<std::pair<double, int>> c;
    TQVX_EpochCalc& calc = *this->Calc;
    for (int sat : calc.SelectedSats) {
        if (sat <= 0 || sat > 255 || !calc.HasRow(sat)) continue;
        if (useExcluded && solver_.Excluded.test(static_cast<size_t>(sat))) continue;
        TEC_StandAlone& base = this->CurDif().BaseEngine();
        if (calc.SatInfoRecord(base.Recordset(), sat) == nullptr) continue;
        this->SetSatellite(sat);
        if (!base.Valid()) continue;
        const double el = base.State().State.Elevation * kRadToDeg;
        // Written as a negated comparison so that a NaN elevation is rejected too.
        if (!(el >= solver_.ElevationMask)) continue;
        if (count) ++solver_.Stats[static_cast<size_t>(sat)].Candidates;
        c.emplace_back(el, sat);
    }
    std::vector<int> out;
    if (c.size() < 2) return out;
    size_t best = 0;
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i].first > c[best].first) best = i;
    out.push_back(c[best].second);
    for (size_t i = 0; i < c.size(); ++i)
        if (i != best) out.push_back(c[i].second);
    return out;
}

// Root mean square of the current epoch's misclosures, excluded satellites included. Residuals 3
// and 4 give sqrt(25 / 2) = 3.54; a NaN residual makes the result NaN.
template <class Base>
double TEC_VectorBase<Base>::EpochRms() {
    const std::vector<int> c = Candidates(false, false);
    if (c.size() < 2) return 0;
    this->SetReferenceSatellite(c[0]);
    double sum = 0;
    int n = 0;
    bool missing = false;
    for (size_t i = 1; i < c.size(); ++i) {
        this->SetSatellite(c[i]);
        if (!this->Valid()) continue;
        Vec3 a;
        const double r = Misclosure(a);
        this->StoreResidual(c[i], r);
        if (std::isnan(r)) missing = true;
        sum += r * r;
        ++n;
    }
    if (n == 0) this->FloatError(0);  // 0/0: no satellite but the reference
    return missing ? kNaN : std::sqrt(sum / n);
}

template class TEC_VectorBase<TEC_DoubleDif>;
template class TEC_VectorBase<TEC_TripleDif>;

namespace {

// N⁻¹·b when N can be inverted at the threshold; false otherwise.
bool SolveNormal(const double N[3][3], const double b[3], double threshold, Vec3& x) {
    T2dimDouble m(3, TArrayOfDouble(3));
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) m[i][j] = N[i][j];
    if (!MatInvert2D(m, threshold)) return false;
    for (size_t i = 0; i < 3; ++i) {
        x[i] = m[i][0] * b[0] + m[i][1] * b[1] + m[i][2] * b[2];
        if (std::fabs(x[i]) < threshold) x[i] = 0;
    }
    return true;
}

// The weight enters squared, as if the row and its residual were both multiplied by w: a = (1, 0,
// 0), r = 2, w = 3 adds 9 to N[0][0] and 18 to b[0].
void AddRow(VectorSolver& s, const Vec3& a, double r, double w) {
    for (size_t i = 0; i < 3; ++i) {
        for (size_t j = 0; j < 3; ++j) s.N[i][j] += w * w * a[i] * a[j];
        s.b[i] += w * w * a[i] * r;
    }
}

double Change(const Point3D& a, const Point3D& b) {
    return std::sqrt((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) + (a.Z - b.Z) * (a.Z - b.Z));
}

}  // namespace

double TEC_CalcVector::Misclosure(Vec3& a) {
    if (!LineOfSight(a)) return kNaN;
    return Combination(12) - Combination(0) + Combination(14) + Combination(13);
}

// One least-squares step: sums the rows over the run, then shifts the rover. sigma0 comes from
// residuals taken before that shift, so it fits the new position when the shift is negligible.
bool TEC_CalcVector::Pass(double& sigma0) {
    solver_.Clear();
    TQVX_EpochCalc& c = *Calc;
    for (c.Rewind(); !c.AtEnd(); c.SkipEpoch()) {
        const std::vector<int> cand = Candidates(true, true);
        if (cand.size() < 2) continue;
        SetReferenceSatellite(cand[0]);
        std::vector<std::pair<double, int>> maxima;  // running maximum of |r|
        for (size_t i = 1; i < cand.size(); ++i) {
            SetSatellite(cand[i]);
            if (!Valid()) continue;
            Vec3 a;
            const double r = Misclosure(a);
            if (std::isnan(r)) continue;
            solver_.SumR2 += r * r;
            ++solver_.Count;
            AddRow(solver_, a, r, 1.0);
            if (maxima.empty() || std::fabs(r) > maxima.back().first) maxima.emplace_back(std::fabs(r), cand[i]);
        }
        // maxima holds the growing peaks in satellite order, so its last two entries are the
        // largest residual and the peak it replaced. Residuals 0.2, 2.0, 1.0 leave 0.2 and 2.0;
        // 2.0 exceeds both 1.5 and 3 * 0.2 and is flagged.
        if (maxima.size() >= 2) {
            const auto& top = maxima.back();
            const auto& before = maxima[maxima.size() - 2];
            if (top.first > 1.5 && top.first > 3 * before.first) {
                VectorSolver::SatStat& s = solver_.Stats[static_cast<size_t>(top.second)];
                ++s.Outliers;
                s.LargestFlagged = std::max(s.LargestFlagged, top.first);
            }
        }
    }
    Vec3 dx{0, 0, 0};
    if (SolveNormal(solver_.N, solver_.b, 1e-16, dx)) {
        const Point3D p = RoverPosition();
        SetRoverPosition(Point3D{p.X + dx[0], p.Y + dx[1], p.Z + dx[2]});
    }
    if (solver_.Count <= 3) FloatError(solver_.Count == 3 ? 1 : 0);
    sigma0 = std::sqrt(solver_.SumR2 / (solver_.Count - 3));
    return true;
}

// Reads the Stats of the latest pass, so it has to run before the next Clear. Satellites excluded
// earlier have no candidates there and are passed over.
void TEC_CalcVector::Exclude() {
    std::vector<std::pair<double, int>> maxima;
    for (int sat : Calc->SelectedSats) {
        if (sat <= 0 || sat > 255) continue;
        const VectorSolver::SatStat& s = solver_.Stats[static_cast<size_t>(sat)];
        if (s.Candidates <= 0) continue;
        if (maxima.empty() || s.LargestFlagged > maxima.back().first) maxima.emplace_back(s.LargestFlagged, sat);
    }
    if (maxima.size() >= 2 && maxima.back().first > 5 * maxima[maxima.size() - 2].first) {
        solver_.Excluded.set(static_cast<size_t>(maxima.back().second));
        return;
    }
    bool any = false;
    for (int sat : Calc->SelectedSats) {
        if (sat <= 0 || sat > 255) continue;
        const VectorSolver::SatStat& s = solver_.Stats[static_cast<size_t>(sat)];
        // The share allowed is a tenth of the epochs in which the satellite was a candidate: of
        // 20, 3 outliers exclude it and 2 do not.
        if (s.Candidates > 0 && s.Outliers > 0.1 * s.Candidates) {
            solver_.Excluded.set(static_cast<size_t>(sat));
            any = true;
        }
    }
    // With no satellite over that share, the one with the largest flagged residual goes, so the
    // next pass works on different data.
    if (!any && !maxima.empty()) solver_.Excluded.set(static_cast<size_t>(maxima.back().second));
}

void TEC_CalcVector::Solve() {
    (void)FloatArg(2);  // the weight type is read and has no other effect
    solver_.Excluded.reset();
    for (int pass = 0; pass < 10; ++pass) {
        const Point3D before = RoverPosition();
        double sigma0 = 0;
        Pass(sigma0);
        solver_.Sigma0 = sigma0;
        // Residuals are judged after the position has settled, when sigma0 fits it. Exclusion
        // continues from there and draws on the same ten passes.
        if (Change(RoverPosition(), before) < 0.0001) {
            if (sigma0 < 3.0) return;
            Exclude();
        }
    }
    throw ExceptionQVX("No solution");
}

double TEC_CalcVectorTriple::Misclosure(Vec3& a) {
    // Does not return early: the Combination calls must still store this epoch's values, or the
    // next epoch would have nothing to difference against.
    if (!LineOfSight(a)) a.fill(kNaN);
    return Combination(12) - Combination(4) + Combination(14);
}

void TEC_CalcVectorTriple::Pass() {
    const double limit = solver_.Limit;
    solver_.Clear();
    solver_.Limit = limit;
    TQVX_EpochCalc& c = *Calc;
    ResetTables();
    for (c.Rewind(); !c.AtEnd(); c.SkipEpoch()) {
        const std::vector<int> cand = Candidates(false, true);
        if (cand.size() < 2) continue;
        // When another satellite becomes the highest, Check clears the tables, and that epoch adds
        // no rows.
        SetReferenceSatellite(cand[0]);
        for (size_t i = 1; i < cand.size(); ++i) {
            SetSatellite(cand[i]);
            if (!TEC_DoubleDif::Valid()) continue;
            Vec3 a;
            const double r = Misclosure(a);
            // Large residuals are dropped one by one here, in place of excluding whole satellites.
            if (std::isnan(r) || std::isnan(a[0]) || !(std::fabs(r) < solver_.Limit)) continue;
            const double w = 1.0;
            solver_.SumWR2 += (w * r) * (w * r);
            solver_.SumR2 += r * r;
            solver_.SumW += w;
            ++solver_.Count;
            AddRow(solver_, a, r, w);
        }
    }
    Vec3 dx{0, 0, 0};
    if (SolveNormal(solver_.N, solver_.b, 1e-100, dx)) {
        const Point3D p = RoverPosition();
        SetRoverPosition(Point3D{p.X + dx[0], p.Y + dx[1], p.Z + dx[2]});
    }
    if (solver_.Count <= 3) FloatError(solver_.Count == 3 ? 1 : 0);
    solver_.Sigma0 = std::sqrt(solver_.SumWR2 / (solver_.SumW - 3));
    const double unweighted = std::sqrt(solver_.SumR2 / (solver_.Count - 3));
    // Sets the gate for the next pass, with a floor: an rms of 0.002 gives 0.006, while 0.0001
    // would give 0.0003 and is raised to 0.0015.
    solver_.Limit = std::max(3 * unweighted, 0.0015);
}

void TEC_CalcVectorTriple::Solve() {
    solver_.Excluded.reset();
    solver_.Limit = 30.0;
    for (int pass = 0; pass < 10; ++pass) {
        const Point3D before = RoverPosition();
        Pass();
        if (Change(RoverPosition(), before) < 0.0001) {
            // The tables still hold epochs of the last pass, which must not mix with the
            // evaluation that follows.
            ResetTables();
            return;
        }
    }
    throw ExceptionQVX("No solution");
}

double TEC_CalcDpr::EpochValue() { throw ExceptionQVX::CreateFmt("%s has no value", Name); }

// NaN when no solution was stored for the current epoch.
double TEC_Sol::Compute() {
    TEC_QRLRuntime::Compute();
    return Calc->GetSolution(column_);
}

double TEC_Resid::Compute() {
    TEC_QRLRuntime::Compute();
    return Calc->GetResidual(Calc->SatColumnOf(sat_));
}

}  // namespace qvx
