#include "maps/MapLayers.h"

#include <QPainter>

#include <algorithm>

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

TExtent3D TQVX_ProjectListLayer::GetExtent() const {
    const TBounds b = list_->GetBounds();
    TExtent3D e;
    if (!b.Valid) return e;
    e.Valid = e.Filled = true;
    e.MinX = b.MinLon, e.MaxX = b.MaxLon, e.MinY = b.MinLat, e.MaxY = b.MaxLat;
    return e;
}

int TQVX_MapLayerList::IndexOfLayer(const std::string& name) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Name() == name) return static_cast<int>(i);
    return -1;
}

int TQVX_MapLayerList::IndexOfLayerKind(uint8_t kind, int subKind) const {
    for (size_t i = items_.size(); i-- > 0;)
        if (items_[i]->Kind() == kind && (subKind == 0 || items_[i]->SubKind() == subKind)) return static_cast<int>(i);
    return -1;
}

int TQVX_MapLayerList::IndexOf(const TQVX_MapLayer* layer) const {
    const auto it = std::find(items_.begin(), items_.end(), layer);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

int TQVX_MapLayerList::FirstRasterIndex() const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->IsRaster()) return static_cast<int>(i);
    return static_cast<int>(items_.size());
}

void TQVX_MapLayerList::AddLayer(std::unique_ptr<TQVX_MapLayer> layer, int index, bool makeVisible) {
    if (!layer) return;
    if (makeVisible && layer->Style()) layer->Style()->Visible = true;
    TQVX_MapLayer* raw = layer.get();
    size_t at = items_.size();
    if (index >= 0) at = std::min(static_cast<size_t>(index), items_.size());
    else if (raw->IsRaster()) at = static_cast<size_t>(FirstRasterIndex());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), raw);
    owned_.push_back(std::move(layer));
}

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
    const int at = to > from ? to - 1 : to;
    items_.insert(items_.begin() + at, raw);
    return true;
}

void TQVX_MapLayerList::Clear() {
    items_.clear();
    owned_.clear();
}

}  // namespace qvx
