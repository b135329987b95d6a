#include "storage/CodeDataSets.h"

#include "FieldServices.h"

using namespace storage;

bool CCodeDataSet::GetMapExtents(double& minN, double& minE, double& maxN, double& maxE)
{
    minN = minE = maxN = maxE = 0.0;
    return true;
}

namespace {
void InitSettings(TMapLayerSettings& s, int layer)
{
    s.layer = layer;
    s.titletype = 6;
    s.titletype2 = 0;
    s.signcolor = 0;
    s.fontcolor = 0;
    s.fontsize = 1;
}
}  // namespace

CCurPosDataSet::CCurPosDataSet()
{
    InitSettings(settings_, 16);
    position_.name = services::Tr(u"Current position");
    position_.objecttype = OT_CURPOS;
    position_.coord.ids.cs = CS::kWGS84;
}

bool CCurPosDataSet::GetFirstPoint()
{
    // Every drawing starts with the point still to deliver.
    delivered_ = 0;
    return true;
}

bool CCurPosDataSet::GetNextPoint(TMapPointInfo& info)
{
    if (delivered_ >= 1) {
        delivered_ = 0;
        return false;
    }
    info = position_;
    ++delivered_;
    return true;
}

void CCurPosDataSet::SetCoords(double n, double e, double h)
{
    position_.coord.n = n;
    position_.coord.e = e;
    position_.coord.h = h;
}

CCurPosPathDataSet::CCurPosPathDataSet()
{
    InitSettings(settings_, 32768);
    position_.name = services::Tr(u"Trail of current positions");
    position_.objecttype = OT_CURPOSTRAIL;
    position_.coord.ids.cs = CS::kWGS84;
}

CCurPosPathDataSet::CCurPosPathDataSet(const CCurPosPathDataSet& o)
    : IMapLayer(o), settings_(o.settings_), position_(o.position_), trail_(o.trail_), spare_(o.spare_)
{
    // A copy starts a new iteration of its own.
}

CCurPosPathDataSet& CCurPosPathDataSet::operator=(const CCurPosPathDataSet& o)
{
    if (this != &o) {
        hostvalue = o.hostvalue;
        settings_ = o.settings_;
        position_ = o.position_;
        trail_ = o.trail_;
        spare_ = o.spare_;
        cursor_ = 0;
        iterating_ = false;
    }
    return *this;
}

bool CCurPosPathDataSet::GetFirstPoint()
{
    cursor_ = 0;
    iterating_ = true;
    return true;
}

bool CCurPosPathDataSet::GetNextPoint(TMapPointInfo& info)
{
    if (!iterating_)
        return false;
    if (cursor_ >= trail_.size()) {
        iterating_ = false;
        return false;
    }
    position_ = trail_[cursor_++];
    info = position_;
    return true;
}

void CCurPosPathDataSet::SetCoords(double n, double e, double h)
{
    iterating_ = false;
    position_.coord.n = n;
    position_.coord.e = e;
    position_.coord.h = h;
    trail_.push_back(position_);
    if (trail_.size() > kTrailLength)
        trail_.pop_front();
}
