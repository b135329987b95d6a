/*
 * Answers the map window's requests by passing them on: object lists, GIS layers, field objects
 * and record-set deletion go through lists_ to the processing manager, while button states go to
 * actions looked up by name on each call. An action the lookup does not find is skipped, or reads
 * as not checked. ProjectMapExtent stands apart from the class and merges the bounds of the
 * visible lists with those of the field objects.
 */
#include "MainMapLink.h"

#include "CrdInfoForm.h"

#include "ProjectLists.h"

#include "core/MessageDialog.h"
#include "maps/DinLayers.h"
#include "maps/FieldObjectLayer.h"
#include "processing/ProcessManager.h"

#include <QAction>

namespace qvx {

// The lists are held by reference, so they must outlive this link.
TQVX_MainMapLink::TQVX_MainMapLink(TQVX_ProjectLists& lists, std::function<QAction*(const char*)> action)
    : lists_(lists), action_(std::move(action)) {}

TQVX_ObjectList* TQVX_MainMapLink::ObjectList(int kind) const { return lists_.List(kind); }

std::vector<TQVX_ObjectListNew*> TQVX_MainMapLink::DynamicLayers() const {
    // Without a layer group the result can still hold the clipboard's temporary layer; with
    // neither it is empty.
    std::vector<TQVX_ObjectListNew*> out;
    if (const TQMV_DinLayers* group = Group())
        for (size_t i = 0; i < group->LayerCount(); ++i) out.push_back(group->Layer(i));
    // The coordinates clipboard's picks, until they are saved as a layer.
    if (TfrmCrdInfo* clipboard = TfrmCrdInfo::Instance())
        if (TQVX_ObjectListNew* layer = clipboard->TemporaryLayer()) out.push_back(layer);
    return out;
}

TQMV_YQV* TQVX_MainMapLink::FieldObjects() const { return FieldObjectsOf(lists_.Manager()); }

TQMV_DinLayers* TQVX_MainMapLink::Group() const { return dynamic_cast<TQMV_DinLayers*>(lists_.Manager().DinLayers.get()); }

void TQVX_MainMapLink::DeleteRecordsets(const std::vector<TQVX_Recordset*>& recordsets) {
    lists_.Manager().DeleteRecordsets(recordsets);
}

void TQVX_MainMapLink::SetFragmentButtons(bool canForward, bool canBack) {
    if (QAction* a = action_("tbNextFragment")) a->setEnabled(canForward);
    if (QAction* a = action_("tbPrevFragment")) a->setEnabled(canBack);
}

bool TQVX_MainMapLink::MultilayerSelect() const {
    QAction* a = action_("tbMultiLayer");
    return a && a->isChecked();
}

void TQVX_MainMapLink::SetUnSelectEnabled(bool enabled) {
    if (QAction* a = action_("tbUnSelect")) a->setEnabled(enabled);
}

bool TQVX_MainMapLink::Confirm(const std::string& question) {
    return MessageBoxFmt(question, {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes;
}

TMapExtent ProjectMapExtent(const TQVX_ProjectLists& lists) {
    TMapExtent e;
    TBounds b = lists.VisibleBounds();
    // The field objects count as the project's too.
    if (const TQMV_YQV* field = FieldObjectsOf(lists.Manager()); field && field->Extent.Valid) {
        const TExtent3D& f = field->Extent;
        // With no valid list bounds the field objects' extent is taken as it is; otherwise the two
        // are joined, so longitudes 10 to 20 and 15 to 30 give 10 to 30.
        if (!b.Valid)
            b = {true, f.MinX, f.MaxX, f.MinY, f.MaxY};
        else
            b = {true, std::min(b.MinLon, f.MinX), std::max(b.MaxLon, f.MaxX), std::min(b.MinLat, f.MinY),
                 std::max(b.MaxLat, f.MaxY)};
    }
    if (!b.Valid) return e;
    e.Valid = true;
    e.Margin = true;
    e.West = b.MinLon;
    e.East = b.MaxLon;
    e.South = b.MinLat;
    e.North = b.MaxLat;
    return e;
}

}  // namespace qvx
