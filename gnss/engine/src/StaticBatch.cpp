// The static vector: double differences of a whole session in one batch
// least-squares solution, running solutions epoch by epoch, each fixed and
// validated.
#include "EngineModel.h"
#include "Ionosphere.h"

#include <cstdio>
#include <optional>
#include <tuple>

namespace mzb {

using namespace detail;

namespace {

// Bounds on the work of one vector: the normal equations grow with the
// square of the ambiguities, the solutions written with the epochs.
constexpr int kMaxAmbiguities = 500;
constexpr size_t kMaxSolutions = 240;

struct Normal {
    Matrix N;
    std::vector<double> b;
    explicit Normal(int n) : N(n, n), b(n, 0) {}
};

// Adds one epoch: rows of one type and system share the reference
// satellite, so their covariance is diag(var_i) + var_r 1 1^T, inverted by
// Sherman-Morrison.
// The phase rows' weights are multiplied by phaseWeight and the code rows' by
// codeWeight (0 leaves them out).
void Accumulate(const DDEpoch& e, V3 base, V3 rover, Normal& ne, const std::vector<double>* params,
                std::vector<double>* residuals, double phaseWeight = 1, double codeWeight = 1) {
    const int np = ne.N.n;
    std::vector<int> systems;
    for (const auto& r : e.rows)
        if (std::find(systems.begin(), systems.end(), r.system) == systems.end()) systems.push_back(r.system);
    std::sort(systems.begin(), systems.end());
    const int ns = static_cast<int>(systems.size());
    for (int group = 0; group < 4 * ns; ++group) {
        const int type = group / ns, system = systems[group % ns];
        const double weight = type < 2 ? phaseWeight : codeWeight;
        if (weight == 0 && !residuals) continue;
        std::vector<const DDRow*> rows;
        for (const auto& r : e.rows)
            if (r.type == type && r.system == system && !r.off) rows.push_back(&r);
        const int k = static_cast<int>(rows.size());
        if (k == 0) continue;
        if (residuals && params) {
            for (const DDRow* row : rows) {
                double g[3];
                double v = row->obs - Computed(*row, base, rover, g);
                for (int j = 0; j < 3; ++j) v -= g[j] * (*params)[j];
                if (row->amb >= 0) v -= row->lambda * (*params)[row->amb];
                if (row->ion >= 0) v -= row->ionCoef * (*params)[params->size() - e.ionVar.size() + row->ion];
                // Pairs of residual (m) and residual over its standard deviation.
                if (type < 2) residuals->push_back(v), residuals->push_back(v / std::sqrt(row->var + row->varRef));
            }
            continue;
        }
        // A row touches the position, its ambiguity and its ionosphere only:
        // the design matrix is kept on the columns some row of the group
        // touches (cols, ascending), the others' products being zeros.
        std::vector<int> cols{0, 1, 2};
        const int ionBase = np - static_cast<int>(e.ionVar.size());
        for (const DDRow* r : rows) {
            if (r->amb >= 0) cols.push_back(r->amb);
            if (r->ion >= 0) cols.push_back(ionBase + r->ion);
        }
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        const int nc = static_cast<int>(cols.size());
        auto col = [&](int a) { return static_cast<int>(std::lower_bound(cols.begin(), cols.end(), a) - cols.begin()); };
        std::vector<double> y(k), d(k);
        Matrix A(k, nc);
        double sumInv = 0;
        for (int i = 0; i < k; ++i) {
            double g[3];
            y[i] = rows[i]->obs - Computed(*rows[i], base, rover, g);
            for (int j = 0; j < 3; ++j) A(i, j) = g[j];
            if (rows[i]->amb >= 0) A(i, col(rows[i]->amb)) = rows[i]->lambda;
            if (rows[i]->ion >= 0) A(i, col(ionBase + rows[i]->ion)) = rows[i]->ionCoef;
            d[i] = rows[i]->var;
            sumInv += 1 / d[i];
        }
        const double vr = rows[0]->varRef;
        const double f = vr / (1 + vr * sumInv);
        Matrix W(k, k);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j) W(i, j) = weight * ((i == j ? 1 / d[i] : 0) - f / (d[i] * d[j]));
        const Matrix WA = Multiply(W, A);
        for (int i = 0; i < k; ++i)
            for (int a = 0; a < nc; ++a) {
                const double x = A(i, a);
                if (x == 0) continue;
                double* row = &ne.N(cols[a], 0);
                for (int c = 0; c < nc; ++c) row[cols[c]] += x * WA(i, c);
            }
        for (int a = 0; a < nc; ++a) {
            double s = 0;
            for (int i = 0; i < k; ++i) s += WA(i, a) * y[i];
            ne.b[cols[a]] += s;
        }
    }
}

// An epoch's phase rows in the order Accumulate takes them (type, then
// system, then row), each with its computed double difference and gradient
// at fixed ends, for the residuals of many parameter vectors.
// A phase row's part of the residual that stays from fix to fix, and what
// takes the parameters, kept together so that the checks of all the fixes
// run along memory.
struct PhaseRowModel {
    double rest;  // observed minus computed
    double g[3], lambda, ionCoef, sigma;
    int amb, ion;
};
std::vector<PhaseRowModel> PhaseRowModels(const DDEpoch& e, V3 base, V3 rover) {
    std::vector<int> systems;
    for (const auto& r : e.rows)
        if (std::find(systems.begin(), systems.end(), r.system) == systems.end()) systems.push_back(r.system);
    std::sort(systems.begin(), systems.end());
    std::vector<PhaseRowModel> out;
    for (int type = 0; type < 2; ++type)
        for (const int system : systems)
            for (const auto& r : e.rows)
                if (r.type == type && r.system == system && !r.off) {
                    PhaseRowModel m{0, {0, 0, 0}, r.lambda, r.ionCoef, std::sqrt(r.var + r.varRef), r.amb, r.ion};
                    m.rest = r.obs - Computed(r, base, rover, m.g);
                    out.push_back(m);
                }
    return out;
}

// The phase rows' residuals at params, as Accumulate gives them: the
// largest, their sum of squares and count, and the largest over its sigma.
struct PhaseResidualSums {
    double max = 0, squares = 0, normalizedMax = 0;
    size_t count = 0;
};
void PhaseResiduals(const DDEpoch& e, const std::vector<PhaseRowModel>& rows, const std::vector<double>& params,
                    PhaseResidualSums& sums) {
    for (const PhaseRowModel& m : rows) {
        double v = m.rest;
        for (int j = 0; j < 3; ++j) v -= m.g[j] * params[j];
        if (m.amb >= 0) v -= m.lambda * params[m.amb];
        if (m.ion >= 0) v -= m.ionCoef * params[params.size() - e.ionVar.size() + m.ion];
        sums.max = std::max(sums.max, std::fabs(v));
        sums.squares += v * v;
        sums.normalizedMax = std::max(sums.normalizedMax, std::fabs(v / m.sigma));
        ++sums.count;
    }
}

// Accumulate with the epoch's ionosphere parameters, if it has any, added
// with their pseudo-observations and eliminated again (Ionosphere.h); keep
// receives what recovers them.
void AccumulateEpoch(const DDEpoch& e, V3 base, V3 rover, Normal& ne, double phaseWeight, double codeWeight,
                     LocalElimination* keep = nullptr) {
    if (e.ionVar.empty()) {
        Accumulate(e, base, rover, ne, nullptr, nullptr, phaseWeight, codeWeight);
        return;
    }
    const int np = ne.N.n;
    Normal ext(np + static_cast<int>(e.ionVar.size()));
    Accumulate(e, base, rover, ext, nullptr, nullptr, phaseWeight, codeWeight);
    AddIonospherePseudoObservations(ext.N, np, e.ionVar, e.ionVarRef, e.ionSystem);
    EliminateLocal(ext.N, ext.b, np, ne.N, ne.b, keep);
}

// The parameters p followed by the epoch's ionosphere estimated from them.
std::vector<double> WithIonosphere(const DDEpoch& e, const std::vector<double>& p, const LocalElimination& ion) {
    std::vector<double> out = p;
    out.resize(p.size() + e.ionVar.size(), 0.0);
    if (!e.ionVar.empty() && ion.Mb.size() == e.ionVar.size()) ion.Recover(p, out.data() + p.size());
    return out;
}

// The double-difference residuals of every epoch at parameters p, by
// satellite and band, with a zero line for the reference satellite.
void CollectResiduals(const std::vector<DDEpoch>& epochs, V3 base, V3 rover, const std::vector<double>& p0, bool fixed,
                      std::vector<SatelliteResidual>& out, const std::vector<LocalElimination>* ions = nullptr) {
    for (size_t k = 0; k < epochs.size(); ++k) {
        const DDEpoch& e = epochs[k];
        const std::vector<double> p = ions ? WithIonosphere(e, p0, (*ions)[k]) : p0;
        std::map<std::pair<int, int>, SatelliteResidual> rows;
        for (const DDRow& r : e.rows) {
            if (r.off) continue;
            double g[3];
            double v = r.obs - Computed(r, base, rover, g);
            for (int j = 0; j < 3; ++j) v -= g[j] * p[j];
            if (r.amb >= 0) v -= r.lambda * p[r.amb];
            if (r.ion >= 0) v -= r.ionCoef * p[p.size() - e.ionVar.size() + r.ion];
            const int band = r.type % 2 + 1;
            for (const auto& [prn, m] : {std::pair<int, const Meas*>{r.prn, r.ri}, {r.ref, r.rr}}) {
                SatelliteResidual& s = rows[{prn, band}];
                s.Time = e.time, s.Prn = prn, s.Band = band, s.Fixed = fixed;
                s.Azimuth = m->az / kDeg, s.Elevation = m->el / kDeg;
            }
            SatelliteResidual& s = rows[{r.prn, band}];
            (r.type < 2 ? s.Phase : s.Code) = v;
        }
        for (const auto& [key, s] : rows) out.push_back(s);
    }
}

bool SolveSubset(const Normal& ne, const std::vector<int>& used, std::vector<double>& p, Matrix& Q) {
    // used is ascending: all of them is 0..np-1, solved in place.
    const int m = static_cast<int>(used.size());
    const int np = ne.N.n;
    Matrix qi;
    if (m == np) {
        if (!InverseSpd(ne.N, qi)) return false;
    } else {
        Matrix n(m, m);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j) n(i, j) = ne.N(used[i], used[j]);
        if (!InverseSpd(n, qi)) return false;
    }
    p.assign(np, 0);
    if (m == np) {
        for (int i = 0; i < m; ++i) {
            double s = 0;
            for (int j = 0; j < m; ++j) s += qi(i, j) * ne.b[j];
            p[i] = s;
        }
        Q = std::move(qi);
        return true;
    }
    Q = Matrix(np, np);
    for (int i = 0; i < m; ++i) {
        double s = 0;
        for (int j = 0; j < m; ++j) s += qi(i, j) * ne.b[used[j]];
        p[used[i]] = s;
        for (int j = 0; j < m; ++j) Q(used[i], used[j]) = qi(i, j);
    }
    return true;
}

using MeasByEpoch = std::map<long long, EpochMeas>;

// Every measurement's slant troposphere and the antennas' phase-centre
// ranges at both ends; false with the error.
bool ModelEnds(const Site& bs, const Site& rs, double t0, const BaselineOptions& o, MeasByEpoch& bm, MeasByEpoch& rm,
               std::string& error) {
    try {
        Tropo tb(bs, t0, o.TropoModel), tr(rs, t0, o.TropoModel);
        for (auto* pr : {&bm, &rm}) {
            Tropo& t = pr == &bm ? tb : tr;
            const AntennaModel& ant = pr == &bm ? o.BaseAntenna : o.RoverAntenna;
            for (auto& [k, em] : *pr)
                for (auto& [prn, m] : em) {
                    m.tropo = o.Troposphere && m.el > 0 ? t.Slant(m.el) : 0;
                    for (int b = 0; b < 2; ++b) m.antenna[b] = ant.Range(b, m.az, m.el);
                }
        }
    } catch (const std::exception& e) {
        error = std::string("troposphere model: ") + e.what();
        return false;
    }
    return true;
}

// The reference satellite of each system: the one above the mask at both
// receivers in the most common epochs (then the highest); one for the
// session keeps the double-difference ambiguities constant over it. One a
// system, because double differences between systems would carry the
// receivers' inter-system biases (and GLONASS's differ by frequency), those
// within one system do not. Of equally many epochs, the satellite with
// band 2 in more of them (a system on both bands: its band-2 double
// differences need the reference's band 2).
std::map<int, int> ChooseReferences(const MeasByEpoch& bm, const MeasByEpoch& rm, const Bands& bands, double mask,
                                    bool weightedIono, double maxAge) {
    struct Seen {
        int epochs = 0, two = 0;
        double el = 0;
        auto Key() const { return std::tuple{epochs, two, el}; }
    };
    std::map<int, Seen> seen;
    for (const auto& [k, er] : rm) {
        auto it = BaseEpochFor(bm, k, maxAge);
        if (it == bm.end()) continue;
        for (const auto& [prn, m] : it->second) {
            auto jt = er.find(prn);
            if (jt == er.end() || !Joins(bands, prn, m, jt->second, mask, weightedIono)) continue;
            // Epochs of an unresolved half cycle leave every ambiguity against it float.
            if (m.half[0] || jt->second.half[0]) continue;
            Seen& c = seen[prn];
            ++c.epochs;
            c.two += OneBandOnly(bands, prn, m, jt->second) ? 0 : 1;
            c.el += m.el;
        }
    }
    std::map<int, int> refs;  // system -> reference satellite
    for (const auto& [prn, c] : seen) {
        int& ref = refs[SystemOf(prn)];
        if (ref == 0 || c.Key() > seen[ref].Key()) ref = prn;
    }
    return refs;
}

// The notes on the systems left out and on the references chosen.
void NoteReferences(const std::map<int, int>& refs, const Bands& bands, const BaselineOptions& o, bool ionosphere,
                    BaselineResult& res) {
    std::set<int> used;
    for (const auto& [system, ref] : refs) used.insert(system);
    NoteSystemsNotUsed(used, bands, o, ionosphere, res.Notes);
    if (refs.size() > 1) {
        std::string names;
        for (const auto& [system, ref] : refs)
            names += " " + gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(ref));
        res.Notes.push_back("reference satellites" + names);
    }
}

// The session's double differences with one ambiguity per pair of arcs and
// band (parameters 3 on, after the rover's position).
struct DoubleDifferences {
    std::vector<DDEpoch> epochs;
    // By ambiguity: GLONASS's, and those of a phase of either satellite
    // flagged half-cycle ambiguous, left float.
    std::vector<char> floatOnly;
    int np = 3;
    int unmatched = 0;             // rover epochs with no base epoch within the age limit
    std::deque<EpochMeas> copies;  // base epochs on their rovers' ephemerides (SameEphemerides)
};

// GLONASS fixed: each reference arc's single-difference ambiguity
// (cycles), the mean of its phase less its code over the arc, by
// satellite, arcs at both ends and band.
using ReferenceAmbiguities = std::map<std::tuple<int, int, int, int>, std::pair<double, int>>;

ReferenceAmbiguities GlonassReferenceAmbiguities(const MeasByEpoch& bm, const MeasByEpoch& rm, const std::map<int, int>& refs,
                                                 const BaselineOptions& o) {
    ReferenceAmbiguities refAmbiguity;
    for (const auto& [k, er] : rm) {
        const auto it = BaseEpochFor(bm, k, o.MaxAge);
        if (it == bm.end()) continue;
        const auto ref = refs.find(2);
        if (ref == refs.end()) break;
        const auto b = it->second.find(ref->second), r = er.find(ref->second);
        if (b == it->second.end() || r == er.end()) continue;
        for (int band = 0; band < 2; ++band) {
            if (band == 1 && !(b->second.two && r->second.two)) continue;
            const double sd = band == 0 ? (r->second.L1 - b->second.L1) - (r->second.P1 - b->second.P1)
                                        : (r->second.L2 - b->second.L2) - (r->second.P2 - b->second.P2);
            auto& [sum, n] = refAmbiguity[{ref->second, b->second.arc, r->second.arc, band}];
            sum += sd / r->second.lambda[band], ++n;
        }
    }
    return refAmbiguity;
}

// The ambiguity parameters by satellite, arcs at both ends and band: their
// integer start values and GLONASS's offsets.
struct AmbiguityParameters {
    std::map<std::tuple<int, int, int, int, int, int>, int> index;
    std::vector<double> start, offset;
};

// A phase row's ambiguity parameter, new where its arcs have none, and the
// observation less its start value. GLONASS: in cycles of satellite i's
// wavelength, with the reference's single-difference ambiguity times the
// two wavelengths' difference folded into it (a constant over the arcs, so
// a float parameter holds it).
void PhaseAmbiguity(DDRow& r, int band, bool glonassIntegers, const ReferenceAmbiguities& refAmbiguity, AmbiguityParameters& ap,
                    DoubleDifferences& out) {
    const Meas &mb = *r.bi, &mr = *r.ri, &br = *r.br, &rr = *r.rr;
    const double dd = r.obs;
    r.lambda = mr.lambda[band];
    const auto key = std::make_tuple(r.prn, mb.arc, mr.arc, br.arc, rr.arc, band);
    auto ai = ap.index.find(key);
    if (ai == ap.index.end()) {
        // An integer start value from phase minus code keeps the
        // estimated parameter small (same integer problem).
        const double dcode = band == 0 ? (mr.P1 - mb.P1) - (rr.P1 - br.P1) : (mr.P2 - mb.P2) - (rr.P2 - br.P2);
        // GLONASS fixed: the start and the parameter as
        // integers, the part that is none (GlonassOffset) taken
        // off the observations.
        double offset = 0;
        const bool glonass = SystemOf(r.prn) == 2;
        if (glonass && glonassIntegers) {
            const auto ra = refAmbiguity.find({r.ref, br.arc, rr.arc, band});
            if (ra != refAmbiguity.end()) offset = GlonassOffset(r.lambda, rr.lambda[band], ra->second.first / ra->second.second);
        }
        ap.start.push_back(std::round((dd - dcode) / r.lambda - offset));
        ap.offset.push_back(offset);
        out.floatOnly.push_back((glonass && !glonassIntegers) || mb.half[band] || mr.half[band] || br.half[band] ||
                                rr.half[band]);
        ai = ap.index.emplace(key, out.np++).first;
    }
    r.amb = ai->second;
    r.obs = dd - (ap.start[r.amb - 3] + ap.offset[r.amb - 3]) * r.lambda;
}

DoubleDifferences FormDoubleDifferences(const MeasByEpoch& bm, const MeasByEpoch& rm, const Site& bs,
                                        const std::map<int, int>& refs, const Bands& bands, const BaselineOptions& o, double mask,
                                        bool weightedIono, double length, bool glonassIntegers) {
    DoubleDifferences out;
    AmbiguityParameters ap;
    const ReferenceAmbiguities refAmbiguity =
        glonassIntegers ? GlonassReferenceAmbiguities(bm, rm, refs, o) : ReferenceAmbiguities{};
    std::vector<DDEpoch>& epochs = out.epochs;
    for (const auto& [k, er] : rm) {
        double age = 0;
        const EpochMeas* base = BaseFor(bm, k, er, o.MaxAge, bs, out.copies, age);
        if (!base) {
            ++out.unmatched;
            continue;
        }
        const EpochMeas& em = *base;
        // The systems whose reference is above the mask at both receivers.
        std::map<int, std::pair<EpochMeas::const_iterator, EpochMeas::const_iterator>> present;
        for (const auto& [system, ref] : refs) {
            auto b0 = em.find(ref);
            auto r0 = er.find(ref);
            if (b0 == em.end() || r0 == er.end() || !Joins(bands, ref, b0->second, r0->second, mask, weightedIono)) continue;
            present[system] = {b0, r0};
        }
        if (present.empty()) continue;
        DDEpoch de;
        de.time = k / 10.0;
        de.age = age;
        std::set<int> counted;
        for (const auto& [prn, mb] : em) {
            const auto pr = present.find(SystemOf(prn));
            if (pr == present.end()) continue;
            const auto b0 = pr->second.first, r0 = pr->second.second;
            const int ref = b0->first;
            if (prn == ref) continue;
            auto jt = er.find(prn);
            if (jt == er.end() || !Joins(bands, prn, mb, jt->second, mask, weightedIono)) continue;
            const Meas& mr = jt->second;
            ++de.sats;
            if (counted.insert(pr->first).second) ++de.refs;
            if (weightedIono) {
                de.ionVar.push_back(IonosphereVariance(o.IonosphereSigmaPerKm, length, 0.5 * (mb.el + mr.el)));
                de.ionVarRef.push_back(IonosphereVariance(o.IonosphereSigmaPerKm, length, 0.5 * (b0->second.el + r0->second.el)));
                de.ionSystem.push_back(pr->first);
            }
            // Band 2 where the satellite and the reference hold it at both ends.
            const bool dual = bands(prn) && mb.two && mr.two && b0->second.two && r0->second.two;
            for (int type = 0; type < 4; ++type) {
                const int band = type % 2;
                const bool phase = type < 2;
                if (band == 1 && !dual) continue;
                DDRow r;
                r.type = phase ? band : 2 + band;
                r.prn = prn;
                r.ref = ref;
                r.system = pr->first;
                r.bi = &mb, r.ri = &mr, r.br = &b0->second, r.rr = &r0->second;
                auto pick = [&](const Meas& m) { return phase ? (band == 0 ? m.L1 : m.L2) : (band == 0 ? m.P1 : m.P2); };
                const double dd = (pick(mr) - pick(mb)) - (pick(r0->second) - pick(b0->second));
                const double a = phase ? o.PhaseSigma : o.CodeSigma;
                r.var = SdVariance(a, 0.5 * (mb.el + mr.el)) + AgeVariance(age);
                r.varRef = SdVariance(a, 0.5 * (b0->second.el + r0->second.el)) + AgeVariance(age);
                r.obs = dd;
                if (weightedIono) {
                    r.ion = static_cast<int>(de.ionVar.size()) - 1;
                    // The delay at satellite i's frequency; a GLONASS reference's
                    // differs from it by under 1 % (a few channels apart).
                    r.ionCoef = (phase ? -1 : 1) * IonosphereFactor(mr.lambda[band]);
                }
                if (phase) PhaseAmbiguity(r, band, glonassIntegers, refAmbiguity, ap, out);
                de.rows.push_back(r);
            }
        }
        if (de.sats > 0) epochs.push_back(std::move(de));
    }
    return out;
}

// Gauss-Newton on the rover position; the ambiguities enter linearly.
// Then code double differences beyond 5 sigma (multipath, a bad range)
// are left out and the solution is computed again, once.
// The rover's troposphere and elevations were taken at its approximate
// position; once the float solution has moved it (a header position tens
// of metres off; 1.5 m is already 1 mm of height at a 10° mask through the
// troposphere's vertical gradient), they are taken again at the solution
// and the iteration repeats. False with the error.
bool FloatSolution(std::vector<DDEpoch>& epochs, int np, V3 bpos, V3& rpos, Site& rs, MeasByEpoch& rm, double t0,
                   double codeWeight, const BaselineOptions& o, BaselineResult& res) {
    std::vector<int> all(np);
    for (int i = 0; i < np; ++i) all[i] = i;
    std::vector<double> p;
    Matrix Q;
    for (int round = 0; round < 2; ++round) {
        for (int pass = 0; pass < 2; ++pass) {
            for (int iter = 0; iter < 10; ++iter) {
                Normal ne(np);
                for (const auto& e : epochs) AccumulateEpoch(e, bpos, rpos, ne, 1, codeWeight);
                if (!SolveSubset(ne, all, p, Q)) {
                    res.Error = "the float solution is singular (too few satellites or epochs)";
                    return false;
                }
                rpos = {rpos.x + p[0], rpos.y + p[1], rpos.z + p[2]};
                if (std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) < 1e-5) break;
            }
            int rejected = 0;
            for (auto& e : epochs)
                for (auto& r : e.rows) {
                    if (r.amb >= 0 || r.off) continue;
                    double g[3];
                    const double v = r.obs - Computed(r, bpos, rpos, g);
                    if (std::fabs(v) > 5 * std::sqrt(r.var + r.varRef)) r.off = true, ++rejected;
                }
            if (rejected == 0) break;
            res.CodeOutliers += rejected;
        }
        if (round > 0 || Len(Sub(rpos, rs.pos)) < 0.01) break;
        rs = MakeSite(rpos);
        try {
            Tropo tr(rs, t0, o.TropoModel);
            for (auto& [k, em] : rm)
                for (auto& [prn, m] : em) {
                    m.el = Elevation(rs, m.sat), m.az = Azimuth(rs, m.sat);
                    m.tropo = o.Troposphere && m.el > 0 ? tr.Slant(m.el) : 0;
                    for (int b = 0; b < 2; ++b) m.antenna[b] = o.RoverAntenna.Range(b, m.az, m.el);
                }
        } catch (const std::exception& e) {
            res.Error = std::string("troposphere model: ") + e.what();
            return false;
        }
    }
    return true;
}

// The fixed phases' double-difference residuals over epochs 0..k: the
// largest in metres, their root mean square and the largest over its own
// sigma. Each epoch's phase model is computed once, for all the fixes.
struct PhaseCheck {
    double max = 0, rms = 0, normalizedMax = 0;
};

PhaseCheck CheckFixedPhases(const std::vector<DDEpoch>& epochs, size_t k, const std::vector<double>& p,
                            const std::vector<LocalElimination>* ions, V3 bpos, V3 rpos,
                            std::vector<std::vector<PhaseRowModel>>& phaseModels) {
    PhaseResidualSums sums;
    for (size_t j = 0; j <= k; ++j) {
        if (phaseModels.size() <= j) phaseModels.push_back(PhaseRowModels(epochs[j], bpos, rpos));
        if (ions) {
            const std::vector<double> pj = WithIonosphere(epochs[j], p, (*ions)[j]);
            PhaseResiduals(epochs[j], phaseModels[j], pj, sums);
        } else {
            PhaseResiduals(epochs[j], phaseModels[j], p, sums);
        }
    }
    PhaseCheck c;
    c.max = sums.max;
    c.rms = sums.count == 0 ? 0 : std::sqrt(sums.squares / sums.count);
    c.normalizedMax = sums.normalizedMax;
    return c;
}

// Why the last solution is not fixed.
std::string NotFixedNote(size_t ambiguities, const FixOutcome& f, const BaselineOptions& o) {
    char why[160];
    if (ambiguities < 2)
        std::snprintf(why, sizeof why, "not fixed: %zu ambiguities, fixing needs 2", ambiguities);
    else if (f.ratio < f.critical)
        std::snprintf(why, sizeof why, "not fixed: ratio %.2f below its critical value %.2f", f.ratio, f.critical);
    else
        std::snprintf(why, sizeof why, "not fixed: success rate %.4f below %.4f", f.success,
                      ambiguities < 4 ? std::max(kFewSuccessRate, o.MinSuccessRate) : o.MinSuccessRate);
    return why;
}

// Solutions from the data up to each epoch (every stride epochs in long
// sessions, and the last), linearised at the final position, each fixed
// and validated; the last gives the vector's figures and residuals.
void RunningSolutions(std::vector<DDEpoch>& epochs, const std::vector<char>& floatOnly, int np, V3 bpos, V3 rpos, V3 roff,
                      bool weightedIono, double codeWeight, const BaselineOptions& o, BaselineResult& res) {
    if (o.Backward) std::reverse(epochs.begin(), epochs.end());
    // The phase and the code are summed apart, so that each running solution
    // weights the code by the factor of its own number of epochs.
    Normal nePhase(np), neCode(np), ne(np);
    std::vector<char> used(np, 0);
    used[0] = used[1] = used[2] = 1;
    // With the weighted ionosphere an epoch's reduced equations depend on
    // the code's weight, so every running solution takes the session's
    // (codeWeight); the last one is the same either way.
    std::vector<LocalElimination> ions(weightedIono ? epochs.size() : 0);
    // The ends stay where they are from here on: each epoch's phase model is
    // computed once for the residual checks of all the fixes.
    std::vector<std::vector<PhaseRowModel>> phaseModels;
    for (size_t k = 0; k < epochs.size(); ++k) {
        if (weightedIono) {
            AccumulateEpoch(epochs[k], bpos, rpos, nePhase, 1, codeWeight, &ions[k]);
        } else {
            Accumulate(epochs[k], bpos, rpos, nePhase, nullptr, nullptr, 1, 0);
            Accumulate(epochs[k], bpos, rpos, neCode, nullptr, nullptr, 0, 1);
        }
        for (const auto& r : epochs[k].rows)
            if (r.amb >= 0) used[r.amb] = 1;
        std::vector<int> idx, amb;
        for (int i = 0; i < np; ++i)
            if (used[i]) idx.push_back(i);
        for (int i : idx)
            if (i >= 3 && !floatOnly[i - 3]) amb.push_back(i);
        const bool last = k + 1 == epochs.size();
        // Long sessions: a solution every stride epochs and the last.
        const size_t stride = (epochs.size() + kMaxSolutions - 1) / kMaxSolutions;
        if (!last && (k + 1) % stride != 0) continue;
        const double cw = weightedIono ? 0 : 1 / CodeVarianceFactor(o.CodeCorrelation, k + 1);
        for (size_t i = 0; i < ne.N.v.size(); ++i) ne.N.v[i] = nePhase.N.v[i] + cw * neCode.N.v[i];
        for (int i = 0; i < np; ++i) ne.b[i] = nePhase.b[i] + cw * neCode.b[i];
        Solution s;
        s.Time = epochs[k].time;
        s.Age = epochs[k].age;
        s.Satellites = epochs[k].sats + epochs[k].refs;
        std::vector<double> pk;
        Matrix Qk;
        if (!SolveSubset(ne, idx, pk, Qk)) continue;
        FixOutcome f = o.FixAmbiguities ? Fix(pk, Qk, amb, o) : FixOutcome{false, pk, Qk, 0, 0, 0, 0, {}};
        s.Ratio = f.ratio;
        if (last) {
            res.FloatSigma = std::sqrt(std::max(0.0, Qk(0, 0) + Qk(1, 1) + Qk(2, 2)));
            res.CriticalRatio = f.critical;
            res.SuccessRate = f.success;
        }
        const std::vector<double>* chosen = &pk;
        const Matrix* qc = &Qk;
        s.Quality = 2;
        if (f.fixed) {
            const PhaseCheck c = CheckFixedPhases(epochs, k, f.p, weightedIono ? &ions : nullptr, bpos, rpos, phaseModels);
            const double wmax = c.normalizedMax;
            if (last) {
                res.PhaseMax = c.max;
                res.PhaseRms = c.rms;
                res.NormalizedMax = wmax;
            }
            // A wrong integer shows as residuals of a good part of a cycle;
            // the test is on residuals over their own sigma, so that a low
            // satellite's centimetres pass while a wrong fix does not (a
            // Baarda-style test at 4 sigma; Teunissen 2000, Testing theory).
            // A fix whose position is itself uncertain by more than the
            // limit (poor geometry: few satellites, minutes of data) does not
            // give the centimetre a fix stands for, whatever the integers.
            const double fixedSigma = std::sqrt(std::max(0.0, f.Q(0, 0) + f.Q(1, 1) + f.Q(2, 2)));
            if (wmax <= o.MaxNormalizedResidual && fixedSigma > o.MaxFixedSigma) {
                if (last)
                    res.Notes.push_back("fix rejected: the fixed position's formal sigma is " + std::to_string(fixedSigma) +
                                        " m");
            } else if (wmax <= o.MaxNormalizedResidual) {
                chosen = &f.p;
                qc = &f.Q;
                // A fix of fewer than half of the ambiguities leaves the
                // position on the float rest, which no residual checks (3 of
                // 19 of a u-blox pair at 30 degrees lay 48 mm off): its
                // position is the solution's, but it counts as partial, and
                // so as float. A short arc's ambiguity left float beside
                // the others fixed (a satellite risen at the end) is no such.
                const bool partial = f.nfix < o.LeastFixedShare * static_cast<double>(amb.size());
                s.Quality = partial ? 2 : 1;
                if (last) {
                    res.FixedAmbiguities = f.nfix, res.SuccessRate = f.success;
                    res.Partial = partial;
                    if (partial)
                        res.Notes.push_back("partial fix: " + std::to_string(f.nfix) + " of " + std::to_string(amb.size()) +
                                            " ambiguities fixed, fewer than half: the solution written as float");
                }
            } else if (last) {
                res.Notes.push_back("fix rejected: a double-difference phase residual of " + std::to_string(wmax) + " sigma");
            }
        } else if (last && o.FixAmbiguities) {
            res.Notes.push_back(NotFixedNote(amb.size(), f, o));
        }
        s.X = rpos.x + (*chosen)[0] - roff.x, s.Y = rpos.y + (*chosen)[1] - roff.y, s.Z = rpos.z + (*chosen)[2] - roff.z;
        if (last) CollectResiduals(epochs, bpos, rpos, *chosen, s.Quality == 1, res.Residuals, weightedIono ? &ions : nullptr);
        s.Qxx = (*qc)(0, 0), s.Qyy = (*qc)(1, 1), s.Qzz = (*qc)(2, 2);
        s.Qxy = (*qc)(0, 1), s.Qyz = (*qc)(1, 2), s.Qzx = (*qc)(2, 0);
        res.Epochs.push_back(s);
    }
}

// One static solution of the vector with the options' satellites and arcs.
BaselineResult SolveStatic(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const BaselineOptions& options) {
    BaselineResult res;
    BaselineOptions o = options;
    V3 bmark = o.HaveBase ? V3{o.BaseX, o.BaseY, o.BaseZ} : V3{base.ApproxX, base.ApproxY, base.ApproxZ};
    V3 rpos{rover.ApproxX, rover.ApproxY, rover.ApproxZ};
    if (o.HaveBase && Len(bmark) < 6.0e6) {
        res.Error = "the base position given is not on the Earth";
        return res;
    }
    if (!StartPosition(base, nav, o, "base", o.HaveBase, bmark, res)) return res;
    if (!StartPosition(rover, nav, o, "rover", false, rpos, res)) return res;
    // the bands by the ionosphere the approximate length calls for
    const Bands bands = ChooseBands(rover, base, o, WeightedIonosphere(o, rpos, bmark), res.Notes);
    Ends ends;
    if (!PrepareEnds(rover, base, nav, bmark, rpos, bands, o, res, ends)) return res;
    const V3 bpos = ends.bpos, roff = ends.roff;
    const Site bs = ends.bs;
    Site rs = ends.rs;
    rpos = ends.rpos;
    auto& bm = ends.bm;
    auto& rm = ends.rm;
    const double t0 = bm.begin()->first / 10.0;
    o.CodeSigma = ends.codeSigma;
    const double length = Len(Sub(rpos, bpos));
    const bool weightedIono = WeightedIonosphere(o, rpos, bpos);
    if (weightedIono) res.Notes.push_back("ionosphere: weighted parameters");
    if (!ModelEnds(bs, rs, t0, o, bm, rm, res.Error)) return res;
    const double mask = o.ElevationMask * kDeg;
    const std::map<int, int> refs = ChooseReferences(bm, rm, bands, mask, weightedIono, o.MaxAge);
    if (refs.empty()) {
        res.Error = "no satellite common to both receivers above the elevation mask" + BothBandsClause(bands, o, weightedIono);
        return res;
    }
    res.ReferencePrn = refs.begin()->second;
    NoteReferences(refs, bands, o, weightedIono, res);
    const bool glonassIntegers = GlonassIntegers(rover, base, o, res.Notes);
    DoubleDifferences dd = FormDoubleDifferences(bm, rm, bs, refs, bands, o, mask, weightedIono, length, glonassIntegers);
    if (const std::string note = UnmatchedEpochsNote(dd.unmatched, static_cast<int>(rm.size()), o.MaxAge); !note.empty())
        res.Notes.push_back(note);
    if (dd.epochs.size() < 2) {
        res.Error = "fewer than two epochs with double differences";
        return res;
    }
    if (dd.np - 3 > kMaxAmbiguities) {
        res.Error = "more than " + std::to_string(kMaxAmbiguities) + " ambiguities (cycle slips in most epochs?)";
        return res;
    }
    res.Ambiguities = dd.np - 3;
    const double codeWeight = 1 / CodeVarianceFactor(o.CodeCorrelation, dd.epochs.size());
    if (!FloatSolution(dd.epochs, dd.np, bpos, rpos, rs, rm, t0, codeWeight, o, res)) return res;
    RunningSolutions(dd.epochs, dd.floatOnly, dd.np, bpos, rpos, roff, weightedIono, codeWeight, o, res);
    if (res.Epochs.empty()) {
        res.Error = "no epoch gave a solution";
        return res;
    }
    res.Ok = true;
    return res;
}

// A GPS time as its time of day, hh:mm:ss GPS time.
std::string TimeOfDay(double t) {
    const long long s = std::llround(t - 86400.0 * std::floor(t / 86400.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld GPS time", s / 3600 % 24, s / 60 % 60, s % 60);
    return text;
}

// What the screening of a vector whose fix fails puts right: a satellite
// left out, or one of its arcs cut at an epoch.
struct Suspect {
    int sat = 0;
    long long cutAt = -1;  // EpochKey of the cut; -1: the satellite left out
    std::string note;
};

// The satellite whose double-difference phase residuals stand out from the
// others' (each residual over its elevation model's sigma, the RMS by
// satellite): where one satellite's RMS is 1.5 times the median of the
// others' and over 1, that satellite; where none stands out, the
// reference satellite of the system whose residuals are largest, whose
// errors every double difference of its system shares. A satellite's
// residuals that step once by a third of a cycle or more, and lie within
// half their RMS on either side of the step, hold a slip no test saw: its
// arc is cut there; else the satellite is left out.
std::optional<Suspect> FindSuspect(const BaselineResult& r, const BaselineOptions& o) {
    // The reference of each epoch and system: its line of zeros.
    std::map<std::pair<long long, int>, double> refElevation;
    std::map<std::pair<long long, int>, int> refOf;
    for (const auto& l : r.Residuals)
        if (l.Phase == 0 && l.Code == 0) {
            const std::pair<long long, int> key{EpochKey(l.Time), SystemOf(l.Prn)};
            refElevation[key] = l.Elevation * kDeg, refOf[key] = l.Prn;
        }
    struct Series {
        std::vector<std::pair<double, double>> v[2];  // by band: time, residual (m)
        double sumZ2 = 0;
        int n = 0;
    };
    std::map<int, Series> bySat;
    std::map<int, std::pair<double, int>> bySystem;  // sum z², count
    for (const auto& l : r.Residuals) {
        if (l.Phase == 0 && l.Code == 0) continue;
        const auto key = std::pair{EpochKey(l.Time), SystemOf(l.Prn)};
        const auto re = refElevation.find(key);
        if (re == refElevation.end()) continue;
        const double sigma = std::sqrt(SdVariance(o.PhaseSigma, l.Elevation * kDeg) + SdVariance(o.PhaseSigma, re->second));
        const double z = l.Phase / sigma;
        Series& s = bySat[l.Prn];
        s.v[std::clamp(l.Band, 1, 2) - 1].push_back({l.Time, l.Phase});
        s.sumZ2 += z * z, ++s.n;
        bySystem[SystemOf(l.Prn)].first += z * z, ++bySystem[SystemOf(l.Prn)].second;
    }
    if (bySat.size() < 2) return std::nullopt;
    std::vector<std::pair<double, int>> rms;  // RMS, satellite
    for (const auto& [sat, s] : bySat) rms.push_back({std::sqrt(s.sumZ2 / s.n), sat});
    std::sort(rms.rbegin(), rms.rend());
    std::vector<double> others;
    for (size_t i = 1; i < rms.size(); ++i) others.push_back(rms[i].first);
    std::nth_element(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(others.size() / 2), others.end());
    const double median = others[others.size() / 2];
    auto name = [](int sat) { return gnss::models::SatNumberToText(static_cast<gnss::models::SatNumber>(sat)); };
    char text[300];
    if (!(rms[0].first > 1 && rms[0].first >= 1.5 * median)) {
        // No satellite stands out: the reference of the worst system.
        int worst = 0;
        double worstRms = 0;
        for (const auto& [system, sum] : bySystem)
            if (sum.second > 0 && std::sqrt(sum.first / sum.second) > worstRms)
                worst = system, worstRms = std::sqrt(sum.first / sum.second);
        if (worstRms <= 1) return std::nullopt;
        std::map<int, int> count;
        for (const auto& [key, prn] : refOf)
            if (key.second == worst) ++count[prn];
        if (count.empty()) return std::nullopt;
        const int ref = std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        std::snprintf(text, sizeof text,
                      "%s left out: the reference satellite of a system whose double-difference phase residuals all "
                      "stood out (RMS %.1f sigma)",
                      name(ref).c_str(), worstRms);
        return Suspect{ref, -1, text};
    }
    const int sat = rms[0].second;
    const Series& s = bySat.at(sat);
    // One step in a band's series: the split with the largest difference of
    // means weighted by its sizes.
    for (int band = 0; band < 2; ++band) {
        auto v = s.v[band];
        if (v.size() < 6) continue;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        std::vector<double> prefix(n + 1, 0);
        for (size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + v[i].second;
        size_t best = 0;
        double bestScore = 0;
        for (size_t k = 2; k + 2 <= n; ++k) {
            const double m1 = prefix[k] / k, m2 = (prefix[n] - prefix[k]) / (n - k);
            const double score = std::fabs(m1 - m2) * std::sqrt(static_cast<double>(k) * (n - k) / n);
            if (score > bestScore) bestScore = score, best = k;
        }
        if (best == 0) continue;
        const double m1 = prefix[best] / best, m2 = (prefix[n] - prefix[best]) / (n - best);
        double all = 0, split = 0;
        for (size_t i = 0; i < n; ++i) {
            all += v[i].second * v[i].second;
            const double d = v[i].second - (i < best ? m1 : m2);
            split += d * d;
        }
        const double lambda = band == 0 ? kLam1 : kLam2;
        if (std::fabs(m1 - m2) >= lambda / 3 && split <= 0.25 * all) {
            std::snprintf(text, sizeof text,
                          "%s's arc cut at %s: its double-difference phase residuals stepped by %.3f m there (a slip no "
                          "test saw)",
                          name(sat).c_str(), TimeOfDay(v[best].first).c_str(), m2 - m1);
            return Suspect{sat, EpochKey(v[best].first), text};
        }
    }
    double worst = 0;
    for (const auto& band : s.v)
        for (const auto& [t, x] : band) worst = std::max(worst, std::fabs(x));
    std::snprintf(text, sizeof text,
                  "%s left out: its double-difference phase residuals stood out (RMS %.1f sigma, up to %.3f m, where "
                  "the other satellites' were %.1f sigma)",
                  name(sat).c_str(), rms[0].first, worst, median);
    return Suspect{sat, -1, text};
}

bool FixedVector(const BaselineResult& r) { return r.Ok && !r.Epochs.empty() && r.Epochs.back().Quality == 1; }

}  // namespace

// A vector whose fix fails is screened before it is given up: what
// FindSuspect finds is put right and the vector solved again, up to three
// times; the first screening that fixes it is the vector, its steps in the
// notes. One that does not leaves the vector as the data gave it, with what
// was tried told.
BaselineResult ProcessStatic(const ObsFile& rover, const ObsFile& base, const NavFile& nav, const BaselineOptions& options) {
    BaselineResult first = SolveStatic(rover, base, nav, options);
    if (!options.Screen || !options.FixAmbiguities || !first.Ok || FixedVector(first)) return first;
    constexpr int kRounds = 3;
    BaselineOptions o = options;
    const BaselineResult* last = &first;
    BaselineResult tried;
    std::vector<std::string> steps;
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<Suspect> s = FindSuspect(*last, o);
        if (!s) break;
        if (s->cutAt >= 0) {
            if (!o.CutArcs.insert({s->sat, s->cutAt}).second) break;
        } else if (!o.Excluded.insert(s->sat).second) {
            break;
        }
        steps.push_back(s->note);
        tried = SolveStatic(rover, base, nav, o);
        if (!tried.Ok) break;
        if (FixedVector(tried)) {
            for (const std::string& n : steps) tried.Notes.push_back("screened: " + n);
            return tried;
        }
        last = &tried;
    }
    if (!steps.empty()) {
        std::string told = "screened, still not fixed:";
        for (const std::string& n : steps) told += " " + n + ";";
        told.back() = '.';
        first.Notes.push_back(told);
    }
    return first;
}

}  // namespace mzb
