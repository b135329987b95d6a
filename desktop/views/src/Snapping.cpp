/*
 * Ties sites and stops to fiducials, puts a point's binding into words, and turns vectors so that
 * they start at a given site. SnapType and SnapID belong together, since the type decides in which
 * list the ID is looked up. A stop measured from a solution is corrected by moving the base site.
 * Otherwise the stops of its record set are shifted together with their stored epochs, inside one
 * transaction.
 */
#include "views/Snapping.h"
#include "utils/Text.h"

#include "core/ProgramDatabase.h"
#include "core/ResStrings.h"
#include "core/Transaction.h"
#include "processing/ProcessManager.h"
#include "processing/ProcessObjects.h"
#include "project/Line.h"
#include "project/ObservationRecordset.h"
#include "project/Stop.h"
#include "project/Vector.h"

#include <cctype>

namespace qvx {

namespace {

bool Russian() { return TQVX_ResStrings::Instance().LangID == 1049; }

const TQVX_Fiducial* FiducialByID(TQVX_ProcessManager& m, int32_t id) {
    return static_cast<const TQVX_Fiducial*>(m.ReferencePoints().FindByID(id));
}

}  // namespace

uint8_t SnapKindOfReferenceType(int type) { return type == 1 ? skFiducialPlane : type == 2 ? skFiducialHeight : skFiducial; }

bool IsFiducialSnap(uint8_t kind) { return kind == skFiducial || kind == skFiducialPlane || kind == skFiducialHeight; }

// The stop's own RMS wins when it lies within 0.001 to 0.07, then the navigation RMS within 0.3 to
// 5.0. Zero or wild values fall through to the previous sigma: stopRMS 0 with navRMS 2.0 gives
// 2.0, and zeros in both give back "previous".
double StopSnapSigma(double stopRMS, double navRMS, double previous) {
    if (stopRMS >= 0.001 && stopRMS <= 0.07) return stopRMS;
    if (navRMS >= 0.3 && navRMS <= 5.0) return navRMS;
    return previous;
}

std::string SnapText(TQVX_ProcessManager& m, const TQVX_Point& point, bool withName) {
    std::string text = withName ? "[" + point.GetName() + "] " : std::string();
    text += GetStr(377) + " ";
    const std::string none = "[None]";
    switch (point.SnapType) {
        case skSolution: {
            const TQVX_Feature* s =
                point.Kind == okSite ? m.Solutions().FindByID(point.SnapID) : m.SngSolutions().FindByID(point.SnapID);
            if (!s) return text + none;
            return text + (Russian() ? "решению [" : text::ToLowerAscii(GetStr(205)) + " [") + s->GetName() + "]";
        }
        case skNetVertex:
            return text + (Russian() ? "узлу сети" : text::ToLowerAscii(GetStr(384)));
        case skManual:
            return text + GetStr(563);
        case skRinex:
            return text + GetStr(633);
        case skFiducial:
        case skFiducialPlane:
        case skFiducialHeight: {
            const TQVX_Fiducial* f = FiducialByID(m, point.SnapID);
            if (!f) return text + none;
            return text + (Russian() ? "опорной точке [" : text::ToLowerAscii(GetStr(549)) + " [") + f->Name + "]";
        }
        default:
            return text + none;
    }
}

// Null frees the point but leaves its coordinates where they are. Otherwise the point takes over
// the fiducial's coordinates, type and ID. Write is not called here, so storing the change is left
// to the caller.
void AssignFiducialToPoint(TQVX_Point& point, const TQVX_Fiducial* fiducial) {
    if (!fiducial) {
        point.SetSnapped(skFree);
        point.SnapID = 0;
        return;
    }
    point.X = fiducial->GetX();
    point.Y = fiducial->GetY();
    point.Z = fiducial->GetZ();
    point.SetSnapped(SnapKindOfReferenceType(fiducial->PointType));
    point.SnapID = fiducial->ID;
    if (point.Kind == okSite) {
        auto& site = static_cast<TQVX_Site&>(point);
        site.FiducialName = fiducial->Name;
        site.FiducialGroupName = fiducial->GroupName;
        site.FiducialCoordSysID = fiducial->CoordSysID;
        site.FiducialDatumID = fiducial->DatumID;
    }
}

RStopShift AssignFiducialToStop(TQVX_ProcessManager& m, TQVX_Stop& stop, const TQVX_Fiducial& fiducial) {
    RStopShift result;
    TXNV_Database& db = *m.ProjectDatabase();
    if (stop.SnapType == skSolution && stop.Solution) {
        // The stop is measured from its solution's base: the base site moves.
        const TQVX_Vector* v = static_cast<const TQVX_Vector*>(m.Vectors().FindByID(stop.Solution->VectorID));
        // Without both ends of the vector there is no base to move, so the call returns before
        // anything has changed.
        if (!v || !v->Rec1 || !v->Rec2) return result;
        TQVX_Recordset* base = v->Rec1->ID == stop.StopRecID ? v->Rec2 : v->Rec1;
        TQVX_Site* site = base->Site ? base->Site : m.SiteByID(base->SiteID);
        if (!site) return result;
        // Taken before Unsnap and ResolveSitePositions, so the shift is measured from the stop's
        // position as it was on entry.
        const double d[3] = {fiducial.GetX() - stop.GetX(), fiducial.GetY() - stop.GetY(), fiducial.GetZ() - stop.GetZ()};
        ScopedTransaction transaction(db);
        site->Unsnap();
        m.ResolveSitePositions();
        site->X += d[0];
        site->Y += d[1];
        site->Z += d[2];
        site->Write();
        transaction.Commit();
        m.Sites().RedrawFeature(site);
        result.Applied = true;
        result.Shift = {d[0], d[1], d[2]};
        return result;
    }
    // Stops with the same StopRecID share one run of epochs, so they move as one body, not the
    // given stop alone.
    std::vector<TQVX_Stop*> stops;
    for (int i = 0; i < m.Stops().Count(); ++i) {
        auto* s = static_cast<TQVX_Stop*>(m.Stops().Items(i));
        if (s->StopRecID == stop.StopRecID) stops.push_back(s);
    }
    // What the stops were, for a failure part way.
    struct Kept {
        TQVX_Stop* s;
        double x, y, z;
        uint8_t kind;
        int32_t id;
    };
    std::vector<Kept> kept;
    for (TQVX_Stop* s : stops) kept.push_back({s, s->X, s->Y, s->Z, s->SnapType, s->SnapID});
    try {
        ScopedTransaction transaction(db);
        // A stop that is already bound keeps its binding; only a free one is tied to the given
        // fiducial.
        if (stop.SnapType == skFree) {
            stop.SnapID = fiducial.ID;
            stop.SetSnapped(SnapKindOfReferenceType(fiducial.PointType));
        }
        // sigma carries over from stop to stop: one without a usable RMS takes the last good
        // value, or 5.0 at the start. A sigma of 5.0 weighs 0.04, one of 0.05 weighs 400.
        double sum[3] = {0, 0, 0}, weights = 0, sigma = 5.0;
        for (const TQVX_Stop* s : stops) {
            if (!IsFiducialSnap(s->SnapType)) continue;
            sigma = StopSnapSigma(s->StopRMS, s->NavRMS, sigma);
            const TQVX_Fiducial* f = s->SnapID == fiducial.ID ? &fiducial : FiducialByID(m, s->SnapID);
            if (!f) continue;
            const double w = 1.0 / (sigma * sigma);
            sum[0] += w * (f->GetX() - s->X);
            sum[1] += w * (f->GetY() - s->Y);
            sum[2] += w * (f->GetZ() - s->Z);
            weights += w;
            ++result.Stops;
        }
        // No stop here is bound to a fiducial that can be found, for example when this one is
        // snapped manually and the others are free. The mean below would divide by zero.
        if (weights <= 0) {
            stop.Write();
            transaction.Commit();
            return result;
        }
        // Weighted mean of the offsets the bound stops ask for. With sigmas 1.0 and 2.0 the
        // weights are 1 and 0.25, so X offsets of 1.0 and 2.0 give 1.5 / 1.25 = 1.2.
        result.Shift = {sum[0] / weights, sum[1] / weights, sum[2] / weights};
        for (TQVX_Stop* s : stops) {
            s->X += result.Shift[0];
            s->Y += result.Shift[1];
            s->Z += result.Shift[2];
            s->Write();
        }
        if (TQVX_Recordset* r = m.RecordsetByID(stop.StopRecID)) {
            // Rows at exactly 0, 0, 0 are left out, or the shift itself would become their
            // position. The count and the update share this condition, so Epochs tells how many
            // rows are moved.
            const std::string where =
                " WHERE (RecID = ?) AND (GPSTime >= ?) AND (GPSTime <= ?) AND (NOT (X = 0 AND Y = 0 AND Z = 0))";
            const std::initializer_list<dao::Variant> span{dao::Variant(r->ID), dao::Variant(dao::Currency{r->GPSTimeBeg}),
                                                           dao::Variant(dao::Currency{r->GPSTimeEnd})};
            dao::Variant n;
            db.QueryValueBound("SELECT Count (*) FROM [Epochs]" + where, span, 0, n);
            result.Epochs = n.IsNull() ? 0 : n.AsInt32();
            db.ExecuteBound(
                "UPDATE [Epochs] SET X = X + ?, Y = Y + ?, Z = Z + ?" + where,
                {dao::Variant(result.Shift[0]), dao::Variant(result.Shift[1]), dao::Variant(result.Shift[2]), dao::Variant(r->ID),
                 dao::Variant(dao::Currency{r->GPSTimeBeg}), dao::Variant(dao::Currency{r->GPSTimeEnd})});
            for (TQVX_Vector* v : r->Vectors) m.Vectors().RedrawFeature(v);
        }
        transaction.Commit();
    } catch (...) {
        // The rows were rolled back; the objects go back to what the rows hold.
        for (const Kept& k : kept) {
            k.s->X = k.x;
            k.s->Y = k.y;
            k.s->Z = k.z;
            k.s->SnapType = k.kind;
            k.s->SnapID = k.id;
        }
        throw;
    }
    result.Applied = true;
    return result;
}

// Swaps the ends of unsolved vectors that run from a free base to this site, so that the site
// becomes Rec1. Returns true when at least one was turned and written.
bool TurnVectorsTowardsSite(TQVX_ProcessManager& m, TQVX_Site& site) {
    bool turned = false;
    for (int i = 0; i < m.Vectors().Count(); ++i) {
        auto* v = static_cast<TQVX_Vector*>(m.Vectors().Items(i));
        // Solved vectors stay as they are: a solution's dX, dY and dZ run from Rec1 to Rec2 and
        // would point the wrong way after a swap.
        if (!v->Rec1 || !v->Rec2 || !v->Solutions.empty()) continue;
        if (v->Rec2->SiteID != site.ID) continue;
        const TQVX_Site* base = v->Rec1->Site ? v->Rec1->Site : m.SiteByID(v->Rec1->SiteID);
        if (!base || base->SnapType != skFree) continue;
        std::swap(v->Rec1, v->Rec2);
        v->Write();
        turned = true;
    }
    return turned;
}

}  // namespace qvx
