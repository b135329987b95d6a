// What the map windows need of the program around them: the processing
// manager's twelve project object lists and dynamic layers, and the main
// window's tool buttons. The program installs the real ones; tests doubles.
#pragma once

#include "maps/DynamicLayers.h"
#include "project/ObjectList.h"

#include <string>
#include <vector>

namespace qvx {

class TQVX_Recordset;
class TQMV_YQV;

class TQVX_MapProcessManager {
public:
    virtual ~TQVX_MapProcessManager() = default;
    // Kinds 0..11 (0 Site, 1 Stops, 2 ReferencePoint, 3 Recordset, 4 Net,
    // 5 Solution, 6 Vector, 7 Trajectory, 11 Position); null when absent.
    virtual TQVX_ObjectList* ObjectList(int kind) const = 0;
    // The dynamic-layer group's layers in its own order.
    virtual std::vector<TQVX_ObjectListNew*> DynamicLayers() const = 0;
    // The field-object model, when the project has one.
    virtual TQMV_YQV* FieldObjects() const { return nullptr; }
    // Deletes the record sets with their vectors and solutions, then reloads
    // sites, stops, edges and the rest of what depends on them.
    virtual void DeleteRecordsets(const std::vector<TQVX_Recordset*>& recordsets) = 0;
};

class TQVX_MapMainWindow {
public:
    virtual ~TQVX_MapMainWindow() = default;
    // "Next fragment" and "Previous fragment".
    virtual void SetFragmentButtons(bool canForward, bool canBack) = 0;
    // "Multilayer select" is down.
    virtual bool MultilayerSelect() const = 0;
    virtual void SetUnSelectEnabled(bool enabled) = 0;
    // Recentres the display projection on the extent of the map layers.
    virtual void CenterDisplayProjection() {}
    // A yes/no question before something is deleted; true for Yes.
    virtual bool Confirm(const std::string& question) = 0;
};

}  // namespace qvx
