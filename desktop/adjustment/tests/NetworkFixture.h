// A network of six sites about 5 km apart near 48 N 11.5 E: ten static
// solutions of the true differences plus about 2 mm of noise with their
// covariance, in a project made from the template. Site 1 can be snapped
// to a reference point. The approximate site positions are a few
// centimetres off, so that the adjustment moves them.
#pragma once

#include "ManagerFixture.h"

#include "adjustment/NetworkLsq.h"
#include "core/GeoRoutines.h"
#include "core/ProgramRecordset.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace nettest {

using qvx::adj::Vec3;

// Box-Muller over a small linear congruential generator: the same noise everywhere.
class Noise {
public:
    explicit Noise(uint32_t seed = 12345) : state_(seed) {}
    double Next() {
        if (has_) {
            has_ = false;
            return spare_;
        }
        const double u1 = (Draw() + 0.5) / 4294967296.0, u2 = (Draw() + 0.5) / 4294967296.0;
        const double r = std::sqrt(-2 * std::log(u1)), t = 2 * 3.14159265358979323846 * u2;
        spare_ = r * std::sin(t);
        has_ = true;
        return r * std::cos(t);
    }

private:
    uint32_t Draw() { return state_ = state_ * 1664525u + 1013904223u; }
    uint32_t state_;
    double spare_ = 0;
    bool has_ = false;
};

struct Pair {
    int from, to;
};
// Ten vectors over six sites: five independent loops.
inline const std::vector<Pair> kPairs = {{1, 2}, {2, 3}, {4, 5}, {5, 6}, {1, 4}, {2, 5}, {3, 6}, {1, 5}, {2, 6}, {4, 2}};

// Where the sites stand: east, north (m) from an origin, and heights.
struct Layout {
    double lat0, lon0;
    std::vector<double> east, north, height;
};
inline const Layout kSixSites = {
    48.1, 11.5, {0, 5000, 10000, 0, 5000, 10000}, {0, 0, 0, 5000, 5000, 5000}, {520, 548.2, 611.9, 497.3, 530.5, 577.1}};
// Eight sites near 46.95 N 7.45 E and 18 vectors of 4 to 15 km between them
// (eleven independent loops).
inline const Layout kEightSites = {46.95,
                                   7.45,
                                   {0, 6000, 12500, 800, 7200, 13100, 2500, 9800},
                                   {0, 900, -300, 6800, 6100, 7400, 12900, 12300},
                                   {540.2, 575.8, 603.1, 512.6, 558.4, 620.7, 688.3, 645.9}};
inline const std::vector<Pair> kEightPairs = {{1, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 6}, {4, 5}, {5, 6}, {4, 7}, {5, 8},
                                              {6, 8}, {7, 8}, {1, 5}, {2, 6}, {2, 4}, {5, 7}, {3, 5}, {4, 8}, {1, 3}};

// The eight sites and a ninth reached only through the vectors 2 to 9 and
// 9 to 3 (solutions 19 and 20): every loop through one runs through the other.
inline const Layout kNineSites = {46.95,
                                  7.45,
                                  {0, 6000, 12500, 800, 7200, 13100, 2500, 9800, 9300},
                                  {0, 900, -300, 6800, 6100, 7400, 12900, 12300, -3500},
                                  {540.2, 575.8, 603.1, 512.6, 558.4, 620.7, 688.3, 645.9, 590.4}};
inline std::vector<Pair> NinePairs() {
    std::vector<Pair> pairs = kEightPairs;
    pairs.push_back({2, 9});
    pairs.push_back({9, 3});
    return pairs;
}

// A random network: 9 to 12 sites in a 16 km square near 46.95 N 7.45 E,
// each tied by vectors to its three nearest sites (and the parts so formed
// joined by their shortest tie), drawn from the seed.
struct RandomNet {
    Layout layout;
    std::vector<Pair> pairs;
};
inline RandomNet RandomNetwork(uint32_t seed) {
    uint32_t state = seed * 2654435761u + 12345u;
    auto uniform = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    };
    RandomNet net;
    net.layout.lat0 = 46.95, net.layout.lon0 = 7.45;
    const int n = 9 + static_cast<int>(uniform() * 4);
    for (int i = 0; i < n; ++i) {
        net.layout.east.push_back(16000 * uniform());
        net.layout.north.push_back(16000 * uniform());
        net.layout.height.push_back(450 + 300 * uniform());
    }
    auto dist = [&](int a, int b) {
        return std::hypot(net.layout.east[a] - net.layout.east[b], net.layout.north[a] - net.layout.north[b]);
    };
    std::vector<std::vector<bool>> tied(n, std::vector<bool>(n, false));
    auto tie = [&](int a, int b) {
        if (tied[a][b]) return;
        tied[a][b] = tied[b][a] = true;
        net.pairs.push_back({a + 1, b + 1});
    };
    for (int a = 0; a < n; ++a) {
        std::vector<int> others;
        for (int b = 0; b < n; ++b)
            if (b != a) others.push_back(b);
        std::sort(others.begin(), others.end(), [&](int x, int y) { return dist(a, x) < dist(a, y); });
        for (int k = 0; k < 3; ++k) tie(a, others[k]);
    }
    for (;;) {
        std::vector<int> part(n, -1);
        std::vector<int> stack{0};
        part[0] = 0;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (int w = 0; w < n; ++w)
                if (tied[v][w] && part[w] < 0) part[w] = 0, stack.push_back(w);
        }
        int ba = -1, bb = -1;
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                if (part[a] == 0 && part[b] < 0 && (ba < 0 || dist(a, b) < dist(ba, bb))) ba = a, bb = b;
        if (ba < 0) break;
        tie(ba, bb);
    }
    return net;
}

// Blunders drawn for a network of `vectors` solutions: `count` distinct
// solutions, each with an error of `lo` to `hi` metres in a random direction.
struct Blunder {
    int id;
    Vec3 error;
    double size;
};
inline std::vector<Blunder> DrawBlunders(uint32_t seed, int vectors, int count, double lo, double hi) {
    uint32_t state = seed * 40503u + 977u;
    auto uniform = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    };
    std::vector<Blunder> out;
    while (static_cast<int>(out.size()) < count) {
        const int id = 1 + static_cast<int>(uniform() * vectors);
        if (std::any_of(out.begin(), out.end(), [&](const Blunder& b) { return b.id == id; })) continue;
        const double size = lo + (hi - lo) * uniform();
        const double z = 2 * uniform() - 1, t = 2 * 3.14159265358979323846 * uniform(), r = std::sqrt(1 - z * z);
        out.push_back({id, {size * r * std::cos(t), size * r * std::sin(t), size * z}, size});
    }
    return out;
}

struct Network {
    managertest::Fixture f;
    std::map<int, Vec3> truth;
    qvx::TXNV_Database& db() { return *f.db.project; }

    explicit Network(const std::vector<Pair>& pairs = kPairs, double blunderDY = 0, int blunderIndex = 6,
                     const Layout& layout = kSixSites, uint32_t seed = 12345) {
        f.props.AdjustmentStiffMode = 0;  // the template's own choice aside: inner unless a test says otherwise
        const double lat0 = layout.lat0, lon0 = layout.lon0;
        const std::vector<double>&east = layout.east, &north = layout.north, &height = layout.height;
        Noise noise(seed);
        for (int s = 1; s <= static_cast<int>(east.size()); ++s) {
            double x, y, z;
            const double lat = lat0 + north[s - 1] / 111200.0,
                         lon = lon0 + east[s - 1] / (111300.0 * std::cos(lat0 * 3.14159265358979 / 180));
            qvx::BLHToXYZ(lat, lon, height[s - 1], &qvx::kWGS84, x, y, z);
            truth[s] = {x, y, z};
            const double off = s == 1 ? 0 : 0.01 * s;
            db().ExecuteBound("INSERT INTO Site (SiteID, SiteName, X, Y, Z, SnapedObjType, SnapID) VALUES (?, ?, ?, ?, ?, 0, 0)",
                              {s, "S" + std::to_string(s), x + off, y - off, z + 0.5 * off});
        }
        int id = 1;
        for (const Pair& p : pairs) {
            const double k = 1 + 0.1 * (id % 4);
            const double sx = 0.002 * k, sy = 0.0025 * k, sz = 0.003 * k, cxy = 0.3, cxz = -0.2, cyz = 0.4;
            // Correlated noise with that covariance (Cholesky factor of it).
            const qvx::adj::Mat3 c = qvx::adj::CovarianceFromSigmas(sx, sy, sz, cxy, cxz, cyz);
            const double l00 = std::sqrt(c[0][0]), l10 = c[1][0] / l00, l20 = c[2][0] / l00;
            const double l11 = std::sqrt(c[1][1] - l10 * l10), l21 = (c[2][1] - l20 * l10) / l11;
            const double l22 = std::sqrt(c[2][2] - l20 * l20 - l21 * l21);
            const double n0 = noise.Next(), n1 = noise.Next(), n2 = noise.Next();
            Vec3 d;
            for (int a = 0; a < 3; ++a) d[a] = truth[p.to][a] - truth[p.from][a];
            d[0] += l00 * n0;
            d[1] += l10 * n0 + l11 * n1 + (id == blunderIndex ? blunderDY : 0);
            d[2] += l20 * n0 + l21 * n1 + l22 * n2;
            db().ExecuteBound(
                "INSERT INTO Solution (SolutionID, VectorID, BegSiteID, EndSiteID, dX, dY, dZ, SX, SY, SZ, CXY, CXZ, "
                "CYZ, EnableForAdjust, VectorType, ProcessDateTime) VALUES (?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "TRUE, 0, 45000)",
                {id, p.from, p.to, d[0], d[1], d[2], sx, sy, sz, cxy, cxz, cyz});
            ++id;
        }
    }

    // Site 1 snapped to reference point 1 (plane and height), by default with
    // sigmas of 5, 5, 8 mm; the reference point stores covariances (m²).
    void SnapSiteOne(double sx = 0.005, double sy = 0.005, double sz = 0.008, double sxy = 0, double sxz = 0, double syz = 0) {
        SnapSite(1, {0, 0, 0}, sx, sy, sz, sxy, sxz, syz);
    }
    // Site s snapped to reference point s at its true position plus off.
    void SnapSite(int s, const Vec3& off, double sx, double sy, double sz, double sxy, double sxz, double syz) {
        const Vec3& t = truth[s];
        db().ExecuteBound(
            "INSERT INTO ReferencePoint (PointID, Name, X, Y, Z, SX, SY, SZ, SXY, SXZ, SYZ) VALUES (?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?)",
            {s, "R" + std::to_string(s), t[0] + off[0], t[1] + off[1], t[2] + off[2], sx, sy, sz, sxy, sxz, syz});
        db().ExecuteBound("UPDATE Site SET SnapedObjType = 1, SnapID = ?, X = ?, Y = ?, Z = ? WHERE SiteID = ?",
                          {s, t[0] + off[0], t[1] + off[1], t[2] + off[2], s});
    }

    // Writes the network as the numpy script reads it and runs the script.
    struct Reference {
        std::map<int, Vec3> X, SX;  // by site id
        std::map<int, Vec3> v, sd;  // by solution id
        std::map<int, double> redundancy;
        double sigma0 = 0, vtpv = 0;
        int dof = 0;
    };
    // The network in the lines of the numpy scripts (D, P, V); the solutions' ids in file order.
    std::vector<int> WriteNetwork(const std::string& in, int datum, const std::vector<int>& inactive = {}) {
        std::ofstream o(in);
        o.precision(17);
        o << "D " << datum << "\n";
        std::map<int, int> index;
        std::vector<int> ids;
        {
            auto rs = db().OpenRecordset("SELECT * FROM Site ORDER BY SiteID");
            while (!rs->Eof()) {
                const int id = rs->GetInteger("SiteID");
                index[id] = static_cast<int>(ids.size());
                ids.push_back(id);
                const bool held = rs->GetInteger("SnapedObjType") == 1;
                // The held position's covariance straight from the reference point's stored values.
                double c[6] = {0, 0, 0, 0, 0, 0};
                if (held) {
                    auto ref =
                        db().OpenRecordsetBound("SELECT * FROM ReferencePoint WHERE PointID = ?", {rs->GetInteger("SnapID")});
                    const double sx = ref->GetDouble("SX"), sy = ref->GetDouble("SY"), sz = ref->GetDouble("SZ");
                    const double cc[6] = {sx * sx, ref->GetDouble("SXY"), ref->GetDouble("SXZ"),
                                          sy * sy, ref->GetDouble("SYZ"), sz * sz};
                    std::copy(cc, cc + 6, c);
                }
                o << "P " << rs->GetDouble("X") << " " << rs->GetDouble("Y") << " " << rs->GetDouble("Z") << " " << held;
                for (double x : c) o << " " << x;
                o << "\n";
                rs->MoveNext();
            }
        }
        std::vector<int> solutions;
        {
            auto rs = db().OpenRecordset("SELECT * FROM Solution ORDER BY SolutionID");
            while (!rs->Eof()) {
                const int id = rs->GetInteger("SolutionID");
                solutions.push_back(id);
                const auto c = qvx::adj::CovarianceFromSigmas(rs->GetDouble("SX"), rs->GetDouble("SY"), rs->GetDouble("SZ"),
                                                              rs->GetDouble("CXY"), rs->GetDouble("CXZ"), rs->GetDouble("CYZ"));
                bool on = rs->GetBoolean("EnableForAdjust");
                for (int x : inactive) on = on && x != id;
                o << "V " << index[rs->GetInteger("BegSiteID")] << " " << index[rs->GetInteger("EndSiteID")] << " "
                  << rs->GetDouble("dX") << " " << rs->GetDouble("dY") << " " << rs->GetDouble("dZ") << " " << c[0][0] << " "
                  << c[0][1] << " " << c[0][2] << " " << c[1][1] << " " << c[1][2] << " " << c[2][2] << " " << on << "\n";
                rs->MoveNext();
            }
        }
        return solutions;
    }

    // Adds an error to solution id's vector (m, earth-centred).
    void AddBlunder(int id, const Vec3& b) {
        db().ExecuteBound("UPDATE Solution SET dX = dX + ?, dY = dY + ?, dZ = dZ + ? WHERE SolutionID = ?",
                          {b[0], b[1], b[2], id});
    }

    // Iterative data snooping of the enabled solutions by numpy: the blunders
    // taken out (solution ids, in order) and the groups it cannot tell apart.
    struct Snooping {
        std::vector<int> blunders;
        std::vector<std::vector<int>> groups;
    };
    Snooping NumpySnooping() {
        const std::string in = f.db.File("snoop.txt");
        const std::vector<int> solutions = WriteNetwork(in, 0);
        Snooping r;
        const std::string cmd = "/usr/bin/python3 " + std::string(MZ_ADJUSTMENT_TESTS_DIR) + "/snooping_reference.py " + in;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char line[512];
        while (fgets(line, sizeof line, p)) {
            std::istringstream s(line);
            std::string tag;
            s >> tag;
            std::vector<int> ids;
            for (int k; s >> k;) ids.push_back(solutions.at(static_cast<size_t>(k)));
            if (tag == "B" && ids.size() == 1) r.blunders.push_back(ids[0]);
            if (tag == "G") r.groups.push_back(ids);
        }
        pclose(p);
        return r;
    }

    Reference Numpy(int datum, const std::vector<int>& inactive = {}) {
        const std::string in = f.db.File("net.txt");
        const std::vector<int> solutions = WriteNetwork(in, datum, inactive);
        std::vector<int> ids;
        {
            auto rs = db().OpenRecordset("SELECT SiteID FROM Site ORDER BY SiteID");
            for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->GetInteger("SiteID"));
        }
        Reference r;
        const std::string cmd = "/usr/bin/python3 " + std::string(MZ_ADJUSTMENT_TESTS_DIR) + "/network_reference.py " + in;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char line[512];
        while (fgets(line, sizeof line, p)) {
            std::istringstream s(line);
            std::string tag;
            s >> tag;
            if (tag == "X") {
                int i;
                Vec3 x, sx;
                s >> i >> x[0] >> x[1] >> x[2] >> sx[0] >> sx[1] >> sx[2];
                r.X[ids[i]] = x;
                r.SX[ids[i]] = sx;
            } else if (tag == "E") {
                int k;
                Vec3 v, sd;
                double red;
                s >> k >> v[0] >> v[1] >> v[2] >> red >> sd[0] >> sd[1] >> sd[2];
                r.v[solutions[k]] = v;
                r.sd[solutions[k]] = sd;
                r.redundancy[solutions[k]] = red;
            } else if (tag == "S") {
                s >> r.sigma0 >> r.dof >> r.vtpv;
            }
        }
        pclose(p);
        return r;
    }
};

}  // namespace nettest
