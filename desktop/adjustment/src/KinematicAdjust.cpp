#include "adjustment/KinematicAdjust.h"

#include "core/ProgramRecordset.h"
#include "core/Transaction.h"
#include "project/ProjectProperties.h"

#include <jet/JetSql.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace qvx {

namespace {

// An engine insert of one row of columns "?1".."?n" as the same insert of
// rows rows: the row's value list again for each, numbered on.
std::string RepeatValues(const std::string& oneRow, int columns, int rows) {
    const size_t at = oneRow.rfind(" VALUES (");
    const std::string head = oneRow.substr(0, at + 8), tuple = oneRow.substr(at + 8);
    std::string out = head;
    for (int r = 0; r < rows; ++r) {
        if (r > 0) out += ", ";
        for (size_t i = 0; i < tuple.size(); ++i) {
            if (tuple[i] != '?') {
                out += tuple[i];
                continue;
            }
            size_t j = i + 1;
            while (j < tuple.size() && std::isdigit(static_cast<unsigned char>(tuple[j]))) ++j;
            out += '?' + std::to_string(std::stoi(tuple.substr(i + 1, j - i - 1)) + r * columns);
            i = j - 1;
        }
    }
    return out;
}

}  // namespace

std::vector<bool> ChooseCandidates(const std::vector<TKinematicCandidate>& c, bool fixedPriority, bool useFixed, bool useFloat) {
    std::vector<bool> used(c.size(), false);
    bool any = false;
    if (useFixed)
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i].fixed) used[i] = any = true;
    if (fixedPriority) {
        if (!any && useFloat) used.assign(c.size(), true);
    } else if (useFloat) {
        for (size_t i = 0; i < c.size(); ++i)
            if (!c[i].fixed) used[i] = true;
    }
    return used;
}

TKinematicEpoch AdjustEpoch(std::vector<TKinematicCandidate> c, bool fixedPriority, bool useFixed, bool useFloat) {
    TKinematicEpoch out;
    const std::vector<bool> used = ChooseCandidates(c, fixedPriority, useFixed, useFloat);
    double swx[3] = {0, 0, 0}, sw[3] = {0, 0, 0};
    for (size_t i = 0; i < c.size(); ++i) {
        if (!used[i]) continue;
        TKinematicCandidate& k = c[i];
        const double s = k.distance > 1000 ? std::sqrt(k.distance / 1000) : 1;
        double* sig[3] = {&k.SX, &k.SY, &k.SZ};
        for (int a = 0; a < 3; ++a) {
            if (*sig[a] < 1e-9) *sig[a] = 1e-9;
            const double v = (s * *sig[a]) * (s * *sig[a]);
            swx[a] += k.X[a] / v;
            sw[a] += 1 / v;
        }
        out.fixed = out.fixed || k.fixed;
        ++out.used;
    }
    if (out.used == 0) return out;
    for (int a = 0; a < 3; ++a) out.X[a] = swx[a] / sw[a];
    double r = 0;
    for (size_t i = 0; i < c.size(); ++i)
        if (used[i])
            r += std::sqrt((out.X[0] - c[i].X[0]) * (out.X[0] - c[i].X[0]) + (out.X[1] - c[i].X[1]) * (out.X[1] - c[i].X[1]) +
                           (out.X[2] - c[i].X[2]) * (out.X[2] - c[i].X[2]));
    r /= out.used;
    out.residual = r < 1e-9 ? 0 : r;
    // The variance of the mean per axis, summed: more bases give a smaller sigma.
    out.sigma = std::sqrt(1 / sw[0] + 1 / sw[1] + 1 / sw[2]);
    return out;
}

TQVX_AdjustKinematicManager::Outcome TQVX_AdjustKinematicManager::Run(int32_t triangleID, int32_t roverRecID,
                                                                      const TQVX_AdjustKinematicParams& params, bool useFixed,
                                                                      const std::function<bool(double)>& progress) {
    Error.clear();
    EpochsWritten = 0;
    try {
        // A receiver positioned alone (kinematic PPP) has no base: its track
        // is already its position every epoch, with nothing to combine it with.
        dao::Variant baselines, own;
        db_->QueryValueBound(
            "SELECT Count (*) FROM [Solution] SO INNER JOIN [Vector] V ON SO.VectorID = V.VectorID "
            "WHERE V.RecID2 = ? AND SO.VectorType <> 0",
            {roverRecID}, 0, baselines);
        db_->QueryValueBound("SELECT Count (*) FROM [Solution] WHERE RecID = ? AND VectorID = 0 AND VectorType = 1", {roverRecID},
                             0, own);
        if (baselines.AsInt64() == 0 && own.AsInt64() > 0) {
            Error =
                "the rover is positioned alone by kinematic PPP: its track has no base, and the kinematic "
                "adjustment combines a rover's tracks from two or more bases";
            return Outcome::Failed;
        }
        ScopedTransaction tx(*db_);
        db_->ExecuteBound("DELETE FROM [RTK_Adjust] WHERE TriangleID = ?", {triangleID});
        auto rs = db_->OpenRecordsetBound(
            "SELECT RR.GPSTime, RR.dX, RR.dY, RR.dZ, RR.sXX, RR.sYY, RR.sZZ, RR.fix, S.X, S.Y, S.Z, V.VectorID, "
            "SO.ProcessDateTime FROM (((([Solution] SO INNER JOIN [Vector] V ON SO.VectorID = V.VectorID) INNER JOIN "
            "[RTK_Results] RR ON SO.SolutionID = RR.SolutionID) INNER JOIN [Recordset] R ON V.RecID1 = R.RecID) INNER "
            "JOIN [Site] S ON S.SiteID = R.SiteID) WHERE V.RecID2 = ? AND RR.Enabled = TRUE AND SO.EnableForAdjust = "
            "TRUE ORDER BY RR.GPSTime ASC, V.VectorID ASC, SO.ProcessDateTime DESC",
            {roverRecID});
        // Progress by the epoch's place in the rover's span: a row count would need a second pass.
        double spanBeg = 0, spanEnd = 0;
        {
            auto span = db_->OpenRecordsetBound("SELECT GPSTimeBeg, GPSTimeEnd FROM [Recordset] WHERE RecID = ?", {roverRecID});
            if (!span->Eof()) {
                spanBeg = span->GetDouble("GPSTimeBeg");
                spanEnd = span->GetDouble("GPSTimeEnd");
            }
        }
        // Columns in the order of the select list.
        constexpr int iTime = 0, idX = 1, idY = 2, idZ = 3, iXX = 4, iYY = 5, iZZ = 6, iFix = 7, iX = 8, iY = 9, iZ = 10,
                      iVec = 11;
        // A day of 1 s epochs is 86,400 rows: they go in by one prepared
        // statement that adds kBatch rows at a time, the rest one by one.
        dao::Database& jet = db_->Database();
        constexpr int kColumns = 9, kBatch = 64;
        const std::string one = dao::jetsql::Translate(
                                    "INSERT INTO [RTK_Adjust] (GPSTime, X, Y, Z, Sigma, Fixed, Residual, RecID, "
                                    "TriangleID, Enabled) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, TRUE)")
                                    .sql;
        const auto single = jet.Prepare(one);
        const auto batch = jet.Prepare(RepeatValues(one, kColumns, kBatch));
        std::vector<dao::Variant> pending;
        pending.reserve(kColumns * kBatch);
        auto writePending = [&]() {
            const int rows = static_cast<int>(pending.size()) / kColumns;
            if (rows == kBatch)
                jet.Run(*batch, pending);
            else
                for (int r = 0; r < rows; ++r) jet.Run(*single, dao::Params(pending.data() + r * kColumns, kColumns));
            pending.clear();
        };
        std::vector<TKinematicCandidate> cands;
        int64_t key = INT64_MIN;
        int32_t currentVector = 0;
        auto flush = [&]() {
            if (cands.empty()) return;
            const TKinematicEpoch e = AdjustEpoch(cands, params.FixedPriority, useFixed, params.UseFloat);
            cands.clear();
            if (e.used == 0) return;
            for (const dao::Variant& v : {dao::Variant(dao::Currency{key}), dao::Variant(e.X[0]), dao::Variant(e.X[1]),
                                          dao::Variant(e.X[2]), dao::Variant(e.sigma), dao::Variant(e.fixed),
                                          dao::Variant(e.residual), dao::Variant(roverRecID), dao::Variant(triangleID)})
                pending.push_back(v);
            if (pending.size() == static_cast<size_t>(kColumns * kBatch)) writePending();
            ++EpochsWritten;
        };
        int done = 0;
        while (!rs->Eof()) {
            const int64_t k = std::llround(rs->GetDoubleByIndex(iTime) * 10000);
            if (k != key) {
                flush();
                key = k;
                currentVector = 0;
            }
            dao::Variant vv;
            rs->GetVal(iVec, vv);
            const int32_t vector = static_cast<int32_t>(vv.AsInt64());
            if (vector != currentVector) {
                currentVector = vector;
                const double dx = rs->GetDoubleByIndex(idX), dy = rs->GetDoubleByIndex(idY), dz = rs->GetDoubleByIndex(idZ);
                const double L = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (params.MaxDist > L / 1000) {
                    TKinematicCandidate c;
                    c.X = {rs->GetDoubleByIndex(iX) + dx, rs->GetDoubleByIndex(iY) + dy, rs->GetDoubleByIndex(iZ) + dz};
                    c.distance = L;
                    rs->GetVal(iFix, vv);
                    c.fixed = !vv.IsNull() && vv.AsInt64() == 1;
                    c.SX = std::sqrt(std::max(0.0, rs->GetDoubleByIndex(iXX)));
                    c.SY = std::sqrt(std::max(0.0, rs->GetDoubleByIndex(iYY)));
                    c.SZ = std::sqrt(std::max(0.0, rs->GetDoubleByIndex(iZZ)));
                    cands.push_back(c);
                }
            }
            ++done;
            if (progress && done % 256 == 1) {
                const double t = static_cast<double>(k) / 10000;
                const double f = spanEnd > spanBeg ? std::clamp((t - spanBeg) / (spanEnd - spanBeg), 0.0, 1.0) : 0.0;
                if (!progress(f)) return Outcome::Cancelled;  // the transaction rolls back: the earlier rows stay
            }
            rs->MoveNext();
        }
        flush();
        writePending();
        rs.reset();
        tx.Commit();
        return Outcome::Done;
    } catch (const std::exception& e) {
        Error = e.what();
        EpochsWritten = 0;
        return Outcome::Failed;
    }
}

}  // namespace qvx
