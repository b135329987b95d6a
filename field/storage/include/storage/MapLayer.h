// The map-layer interfaces through which the field software draws a job's
// data sets: extents, a point iterator and the layer's display settings.
#pragma once

#include "storage/DBPoint.h"
#include "storage/MapLayerSettings.h"

#include <string>
#include <vector>

// Lets drawing code read a data set without knowing its table. A caller asks for the extents,
// requests an iterator for a window of north and east, rewinds it with GetFirstPoint and then
// calls GetNextPoint once per point. IMapLayer joins this with the display settings, so one object
// answers for where its points lie, what they are and how they look.
struct TMapPointInfo {
    CS::TCoordinate coord;
    std::u16string name;
    std::u16string comment;
    std::u16string code;
    std::u16string speccode;
    std::u16string extratext;
    int32_t id = -1;
    EObjectType objecttype = OT_NONE;
    int32_t extra1 = -1;
    int32_t extra2 = -1;
    bool listed = true;
    bool incomplexobject = false;
};

class IMapPointIterator;

class IMapPointIteratorWithExtents {
public:
    virtual bool GetMapExtents(double& minN, double& minE, double& maxN, double& maxE) = 0;
    // CPointDataSet returns itself here and ignores the window, so points outside it must be
    // expected. The iterator is then the layer's own cursor, and deleting it would destroy the
    // layer.
    virtual IMapPointIterator* GetMapPoints(double minN, double minE, double maxN, double maxE) = 0;

protected:
    ~IMapPointIteratorWithExtents() = default;
};

class IMapPointIterator {
public:
    virtual ~IMapPointIterator() = default;
    virtual bool GetFirstPoint() = 0;
    virtual bool GetNextPoint(TMapPointInfo& info) = 0;
    virtual bool GetNextPoint(CS::TCoordinate* coord, std::vector<std::u16string>* texts) = 0;
    virtual int GetPointCount() const = 0;
    virtual std::u16string GetFileName() const = 0;
};

class IMapLayerSettings {
public:
    virtual ~IMapLayerSettings() = default;
    virtual bool GetLayerSettings(TMapLayerSettings& settings) = 0;
    virtual bool SetLayerSettings(const TMapLayerSettings& settings) = 0;
    virtual bool IsLayerVisible() const = 0;
};

class IMapLayer : public IMapPointIteratorWithExtents, public IMapPointIterator, public IMapLayerSettings {
public:
    virtual bool SavePlotCacheFile() = 0;
    virtual bool ResetTransaction() = 0;
    int32_t hostvalue = 0;
};
