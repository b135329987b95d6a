// The program's library of reference points as a read-only map layer: its
// points are drawn and selected beside the project's objects and copied into
// the open project ("Add to Project").
#pragma once

#include "project/ObjectList.h"

#include <string>
#include <vector>

namespace qvx {

class TQVX_Fiducial;
class TQVX_ProcessManager;
class TXNV_Database;

class TQVX_FiducialProgramLayer : public TQVX_ObjectList {
public:
    // The map window holds at most one layer of this kind.
    static constexpr uint8_t kMapLayerKind = 3;

    // Reads the library once: points added to it later show in a layer made later.
    explicit TQVX_FiducialProgramLayer(TXNV_Database* paramDatabase);
    ~TQVX_FiducialProgramLayer() override;

    std::vector<TQVX_Fiducial*> SelectedPoints() const;
    // A copy of point in the project (a new row; its group made there when
    // absent), or null when the project already has a point of that name in
    // that group or no project is open.
    TQVX_Fiducial* AddPointToProject(TQVX_Fiducial& point, TQVX_ProcessManager& manager);
    // Every selected point; the project is refreshed once when any was added. The count added.
    int AddSelectedToProject(TQVX_ProcessManager& manager);
    // The project's reference-point layer redrawn and the site tree rebuilt.
    static void RefreshProject(TQVX_ProcessManager& manager);
};

}  // namespace qvx
