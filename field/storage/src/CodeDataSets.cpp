/*
 * Feeds the map with the current position and with the trail of earlier ones, both held in memory.
 * The layer base class keeps the drawing settings and one prepared point, and SetCoords moves that
 * point. A drawing calls GetFirstPoint and then GetNextPoint until it returns false.
 */
#include "storage/CodeDataSets.h"

#include "FieldServices.h"

using namespace storage;

bool CCodeDataSet::GetMapExtents(double& minN, double& minE, double& maxN, double& maxE) {
    minN = minE = maxN = maxE = 0.0;
    return true;
}

CCurPosLayer::CCurPosLayer(int layer, const char16_t* nameId, EObjectType type) {
    settings_.layer = layer;
    settings_.titletype = 6;
    settings_.titletype2 = 0;
    settings_.signcolor = 0;
    settings_.fontcolor = 0;
    settings_.fontsize = 1;
    position_.name = services::Tr(nameId);
    position_.objecttype = type;
    position_.coord.ids.cs = CS::kWGS84;
}

void CCurPosLayer::MoveTo(double n, double e, double h) {
    position_.coord.n = n;
    position_.coord.e = e;
    position_.coord.h = h;
}

CCurPosDataSet::CCurPosDataSet() : CCurPosLayer(16, u"Current position", OT_CURPOS) {}

bool CCurPosDataSet::GetFirstPoint() {
    // Every drawing starts with the point still to deliver.
    delivered_ = 0;
    return true;
}

// Delivers the single position once, then returns false and resets the counter, so the next round
// works even without GetFirstPoint.
bool CCurPosDataSet::GetNextPoint(TMapPointInfo& info) {
    if (delivered_ >= 1) {
        delivered_ = 0;
        return false;
    }
    info = position_;
    ++delivered_;
    return true;
}

void CCurPosDataSet::SetCoords(double n, double e, double h) { MoveTo(n, e, h); }

CCurPosPathDataSet::CCurPosPathDataSet() : CCurPosLayer(32768, u"Trail of current positions", OT_CURPOSTRAIL) {}

CCurPosPathDataSet::CCurPosPathDataSet(const CCurPosPathDataSet& o) : CCurPosLayer(o), trail_(o.trail_), spare_(o.spare_) {
    // A copy starts a new iteration of its own.
}

CCurPosPathDataSet& CCurPosPathDataSet::operator=(const CCurPosPathDataSet& o) {
    if (this != &o) {
        CCurPosLayer::operator=(o);
        trail_ = o.trail_;
        spare_ = o.spare_;
        cursor_ = 0;
        iterating_ = false;
    }
    return *this;
}

bool CCurPosPathDataSet::GetFirstPoint() {
    cursor_ = 0;
    iterating_ = true;
    return true;
}

bool CCurPosPathDataSet::GetNextPoint(TMapPointInfo& info) {
    if (!iterating_) return false;
    if (cursor_ >= trail_.size()) {
        iterating_ = false;
        return false;
    }
    position_ = trail_[cursor_++];
    info = position_;
    return true;
}

// Adding or dropping a position shifts the entries under cursor_, so a running iteration is ended
// first; GetNextPoint then returns false until GetFirstPoint is called again.
void CCurPosPathDataSet::SetCoords(double n, double e, double h) {
    iterating_ = false;
    MoveTo(n, e, h);
    trail_.push_back(position_);
    // The oldest position goes first, which keeps the trail at kTrailLength entries or fewer.
    if (trail_.size() > kTrailLength) trail_.pop_front();
}
