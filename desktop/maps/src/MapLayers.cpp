/*
 * Holds the layers of a map in order and links them to the objects they draw and select. Before
 * drawing or selection, a dynamic layer works out screen positions and skips points outside the
 * view; SelectInRect then relies on those positions and rebuilds the shared selection list. The
 * layer list keeps two containers in step: items_ gives the order, owned_ the ownership.
 */
#include "maps/MapLayers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qvx {

void TQVX_ProjectListLayer::Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) {
    QPainter p(&bmp);
    p.setRenderHint(QPainter::Antialiasing);
    list_->DrawPass(clip, p, overlay);
}

void TQVX_ProjectListLayer::DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) {
    QPainter p(&bmp);
    list_->LabelPass(p, overlay);
}

// Longitude goes to X and latitude to Y. Without valid bounds the extent returned is a default
// one.
TExtent3D TQVX_ProjectListLayer::GetExtent() const {
    const TBounds b = list_->GetBounds();
    TExtent3D e;
    if (!b.Valid) return e;
    e.Valid = e.Filled = true;
    e.MinX = b.MinLon, e.MaxX = b.MaxLon, e.MinY = b.MinLat, e.MaxY = b.MaxLat;
    return e;
}

// The box in latitude and longitude around the view, widened by marginPx. An invalid result means
// that no box can be relied on and the caller must not skip anything.
TMapExtent ViewCullBox(const TQVX_MapSurface& s, double marginPx) {
    const QRect r = s.ClientRect();
    TMapExtent box{true, false, 1e308, -1e308, 1e308, -1e308};
    if (r.width() <= 0 || r.height() <= 0) return {};
    const double x0 = -marginPx, y0 = -marginPx, x1 = r.width() + marginPx, y1 = r.height() + marginPx;
    // The edges of the view are curves in latitude and longitude: sample them.
    constexpr int kSteps = 8;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const QPointF edge[4] = {
            {x0 + t * (x1 - x0), y0}, {x0 + t * (x1 - x0), y1}, {x0, y0 + t * (y1 - y0)}, {x1, y0 + t * (y1 - y0)}};
        for (const QPointF& p : edge) {
            // The converted point has latitude in x and longitude in y.
            const QPointF g = s.ScreenToLatLon(p.x(), p.y());
            if (!std::isfinite(g.x()) || !std::isfinite(g.y())) return {};
            box.South = std::min(box.South, g.x()), box.North = std::max(box.North, g.x());
            box.West = std::min(box.West, g.y()), box.East = std::max(box.East, g.y());
        }
    }
    // A view across the 180 degree meridian gives longitudes such as -179 and 179, thus a box 358
    // wide that says nothing about what is visible. Such wide boxes are given up.
    if (box.East - box.West >= 180 || box.North - box.South >= 90) return {};
    return box;
}

void TQVX_DynamicMapLayer::UpdateScreenPositions(TQVX_MapSurface& s) {
    layer_->Map = &s;
    if (!layer_->GetVisible()) return;
    // The margin of 32 pixels lets points just outside the view keep a real position.
    const TMapExtent box = ViewCullBox(s, 32);
    if (!box.Valid) {
        layer_->UpdateScreenPosition(s);
        return;
    }
    layer_->LoadStored();
    TExtent3D e;
    for (TQMV_ID* o : layer_->Children) {
        o->GetBounds(e);
        const bool outside = e.Valid && (e.MaxX < box.West || e.MinX > box.East || e.MaxY < box.South || e.MinY > box.North);
        // Skipping applies to points that have a Coord; lines and other objects are updated even
        // when outside. The point is marked off screen, otherwise SelectInRect would test it at
        // its old position.
        if (outside)
            if (auto* p = dynamic_cast<TQMV_Point*>(o); p && p->Coord) {
                p->Map = &s;
                p->Coord->OnScreen = false;
                continue;
            }
        o->UpdateScreenPosition(s);
    }
}

// Ctrl takes the points in the rectangle out of the selection, shift keeps those already selected,
// and with neither the rectangle alone decides. Points that are off screen lose their selection,
// also with shift. The result is also true when a visible point was selected before, even if it
// stays selected.
bool TQVX_DynamicMapLayer::SelectInRect(TQVX_MapSurface& s, const QRect& r, bool shift, bool ctrl) {
    if (!Visible() || !layer_->GetVisible()) return false;
    layer_->LoadStored();
    // The window renders again after a change, so points are not drawn one
    // by one as their own hit test would; other objects test themselves.
    const bool deselect = ctrl, keep = shift;
    bool changed = false;
    for (TQMV_ID* o : layer_->Children) {
        auto* p = dynamic_cast<TQMV_Point*>(o);
        if (!p) {
            changed |= o->SelectInRect(nullptr, r, deselect, keep);
            continue;
        }
        if (!p->Coord || !p->GetVisible()) continue;
        const bool before = p->Selected;
        if (!p->Coord->OnScreen) {
            p->Selected = false;
        } else if (!(keep && before)) {
            const float x = p->Coord->ScreenX, y = p->Coord->ScreenY;
            // Left and top belong to the rectangle, right and bottom don't: left 10 with width 5
            // takes x from 10 up to but not including 15.
            const bool inside = r.left() <= x && x < r.left() + r.width() && r.top() <= y && y < r.top() + r.height();
            if (!deselect)
                p->Selected = inside;
            else if (inside)
                p->Selected = false;
        }
        changed |= before || p->Selected != before;
    }
    // One pass instead of a search of the list for every object.
    TQMV_IDList& list = s.SelectionList();
    // Objects of other layers keep their place and order in the selection; the selected objects of
    // this layer follow them.
    std::vector<TQMV_ID*> others;
    others.reserve(list.Count());
    for (TQMV_ID* o : list)
        if (o->Owner != layer_) others.push_back(o);
    list.Clear();
    for (TQMV_ID* o : others) list.Add(o);
    for (TQMV_ID* o : layer_->Children)
        if (o->Selected) list.Add(o);
    return changed;
}

// Searches from the end, so of several layers with one name the last is found.
int TQVX_MapLayerList::IndexOfLayer(const std::string& name) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Name() == name) return static_cast<int>(i);
    return -1;
}

// A subKind of 0 matches any sub kind. This search too returns the last match.
int TQVX_MapLayerList::IndexOfLayerKind(uint8_t kind, int subKind) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Kind() == kind && (subKind == 0 || items_[i]->SubKind() == subKind)) return static_cast<int>(i);
    return -1;
}

int TQVX_MapLayerList::IndexOf(const TQVX_MapLayer* layer) const {
    const auto it = std::find(items_.begin(), items_.end(), layer);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Without a raster layer this is the size of the list, which AddLayer can use directly as the
// place to insert.
int TQVX_MapLayerList::FirstRasterIndex() const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->IsRaster()) return static_cast<int>(i);
    return static_cast<int>(items_.size());
}

// An index of 0 or more is used, cut to the end of the list. With a negative one a raster goes in
// front of the first raster and any other layer to the end.
void TQVX_MapLayerList::AddLayer(std::unique_ptr<TQVX_MapLayer> layer, int index, bool makeVisible) {
    if (!layer) return;
    if (makeVisible && layer->Style()) layer->Style()->Visible = true;
    TQVX_MapLayer* raw = layer.get();
    size_t at = items_.size();
    if (index >= 0)
        at = std::min(static_cast<size_t>(index), items_.size());
    else if (raw->IsRaster())
        at = static_cast<size_t>(FirstRasterIndex());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), raw);
    owned_.push_back(std::move(layer));
}

// Hands the layer to the caller and forgets it in both containers. An index out of range throws
// before anything changes. The search in owned_ counts on every pointer in items_ having its owner
// there.
std::unique_ptr<TQVX_MapLayer> TQVX_MapLayerList::Detach(size_t index) {
    TQVX_MapLayer* raw = items_.at(index);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    const auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == raw; });
    std::unique_ptr<TQVX_MapLayer> out = std::move(*it);
    owned_.erase(it);
    return out;
}

bool TQVX_MapLayerList::MoveLayer(const std::string& name, const std::string& beforeName) {
    const int from = IndexOfLayer(name), to = IndexOfLayer(beforeName);
    if (from < 0 || to < 0 || from == to) return false;
    TQVX_MapLayer* raw = items_[static_cast<size_t>(from)];
    items_.erase(items_.begin() + from);
    // Taking the layer out moves everything behind it down by one. In A, B, C, D, moving A before
    // D has from 0 and to 3; after the erase D is at 2, so A goes in there: B, C, A, D.
    const int at = to > from ? to - 1 : to;
    items_.insert(items_.begin() + at, raw);
    return true;
}

void TQVX_MapLayerList::Clear() {
    // The raw pointers go first, so items_ holds none to a destroyed layer.
    items_.clear();
    owned_.clear();
}

}  // namespace qvx
