// The RTK++ monitor's live track on the main map: the rover's positions as
// they are solved, joined in time order, each coloured by its solution
// (fixed green, float orange, other red), the newest drawn larger. Keeps
// the newest kMaxPoints (a day at 1 Hz); older ones leave the track.
#pragma once

#include "maps/MapLayers.h"

#include <QPointF>

#include <deque>
#include <memory>
#include <string>

namespace qvx {

struct RRtkTrackPoint {
    double Latitude = 0, Longitude = 0;  // degrees
    int Quality = 5;                     // 1 fixed, 2 float
};

class TQVX_RtkTrackLayer : public TQVX_MapLayer {
public:
    static constexpr size_t kMaxPoints = 86400;

    explicit TQVX_RtkTrackLayer(std::string name);
    ~TQVX_RtkTrackLayer() override;

    std::string Name() const override { return name_; }
    TXNV_LayerProps* Style() const override { return style_.get(); }
    EMapLayerRole Role() const override { return EMapLayerRole::Special; }
    void UpdateScreenPositions(TQVX_MapSurface& s) override;
    void Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) override;
    TExtent3D GetExtent() const override;

    void Append(const RRtkTrackPoint& p);
    void Clear();
    const std::deque<RRtkTrackPoint>& Points() const { return points_; }

private:
    std::string name_;
    std::unique_ptr<TXNV_LayerProps> style_;
    std::deque<RRtkTrackPoint> points_;
    std::deque<QPointF> screen_;
};

}  // namespace qvx
