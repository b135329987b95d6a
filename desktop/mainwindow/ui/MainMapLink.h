// What the main map window needs of the main window: the processing
// manager's object lists and record-set deletion, and the main window's
// fragment, selection and question buttons.
#pragma once

#include "maps/MapHost.h"
#include "maps/MapViewState.h"

#include <functional>

class QAction;

namespace qvx {

class TQMV_DinLayers;
class TQVX_ProjectLists;

class TQVX_MainMapLink : public TQVX_MapProcessManager, public TQVX_MapMainWindow {
public:
    // action finds one of the main window's commands by its name (or none).
    TQVX_MainMapLink(TQVX_ProjectLists& lists, std::function<QAction*(const char*)> action);

    TQVX_ObjectList* ObjectList(int kind) const override;
    std::vector<TQVX_ObjectListNew*> DynamicLayers() const override;
    TQMV_YQV* FieldObjects() const override;
    void DeleteRecordsets(const std::vector<TQVX_Recordset*>& recordsets) override;

    void SetFragmentButtons(bool canForward, bool canBack) override;
    bool MultilayerSelect() const override;
    void SetUnSelectEnabled(bool enabled) override;
    bool Confirm(const std::string& question) override;

    // The manager's group of the user's GIS layers, when the project has one.
    TQMV_DinLayers* Group() const;

private:
    TQVX_ProjectLists& lists_;
    std::function<QAction*(const char*)> action_;
};

// The extent of the project's visible lists as the map's view record;
// invalid when the project shows nothing.
TMapExtent ProjectMapExtent(const TQVX_ProjectLists& lists);

}  // namespace qvx
