// Map layers without a table: the layer of one feature code, the current
// position, and the trail of the last 30 current positions.
#pragma once

#include "storage/MapLayer.h"

#include <deque>

class CCodeDataSet : public IMapLayer {
public:
    bool GetMapExtents(double& minN, double& minE, double& maxN, double& maxE) override;
    IMapPointIterator* GetMapPoints(double, double, double, double) override { return nullptr; }
    bool SavePlotCacheFile() override { return true; }
    bool ResetTransaction() override { return true; }
    bool GetFirstPoint() override { return false; }
    bool GetNextPoint(TMapPointInfo&) override { return false; }
    bool GetNextPoint(CS::TCoordinate*, std::vector<std::u16string>*) override { return false; }
    int GetPointCount() const override { return -1; }
    std::u16string GetFileName() const override { return {}; }
    bool GetLayerSettings(TMapLayerSettings& s) override {
        s = settings_;
        return true;
    }
    bool SetLayerSettings(const TMapLayerSettings& s) override {
        settings_ = s;
        return true;
    }
    bool IsLayerVisible() const override { return settings_.visible.Get() == 1; }

private:
    TMapLayerSettings settings_;
};

// What the two current-position layers share: display settings, the
// position as a map point, and the answers of a layer without extents, file
// or coordinate list.
class CCurPosLayer : public IMapLayer {
public:
    bool GetMapExtents(double&, double&, double&, double&) override { return true; }
    IMapPointIterator* GetMapPoints(double, double, double, double) override { return nullptr; }
    bool SavePlotCacheFile() override { return true; }
    bool GetNextPoint(CS::TCoordinate*, std::vector<std::u16string>*) override { return false; }
    using IMapPointIterator::GetNextPoint;
    std::u16string GetFileName() const override { return {}; }
    bool GetLayerSettings(TMapLayerSettings& s) override {
        s = settings_;
        return true;
    }
    bool SetLayerSettings(const TMapLayerSettings& s) override {
        settings_ = s;
        return true;
    }
    bool IsLayerVisible() const override { return true; }

    CS::TCoordinate GetCoords() const { return position_.coord; }
    void SetVisible(EMapLayerVisible v) { settings_.visible.Set(v); }

protected:
    // The layer number, the translated name and the type of the position point.
    CCurPosLayer(int layer, const char16_t* nameId, EObjectType type);
    void MoveTo(double n, double e, double h);

    TMapLayerSettings settings_;
    TMapPointInfo position_;
};

class CCurPosDataSet : public CCurPosLayer {
public:
    CCurPosDataSet();
    bool ResetTransaction() override { return true; }
    bool GetFirstPoint() override;
    bool GetNextPoint(TMapPointInfo& info) override;
    using CCurPosLayer::GetNextPoint;
    int GetPointCount() const override { return -1; }

    void SetCoords(double n, double e, double h);

private:
    int delivered_ = 0;
};

class CCurPosPathDataSet : public CCurPosLayer {
public:
    static constexpr size_t kTrailLength = 30;

    CCurPosPathDataSet();
    CCurPosPathDataSet(const CCurPosPathDataSet& o);
    CCurPosPathDataSet& operator=(const CCurPosPathDataSet& o);

    bool ResetTransaction() override { return GetFirstPoint(); }
    bool GetFirstPoint() override;
    bool GetNextPoint(TMapPointInfo& info) override;
    using CCurPosLayer::GetNextPoint;
    int GetPointCount() const override { return static_cast<int>(trail_.size()); }

    void SetCoords(double n, double e, double h);

private:
    std::deque<TMapPointInfo> trail_;
    size_t cursor_ = 0;
    bool iterating_ = false;
    int32_t spare_ = 0;
};
