// The group menu's commands of the main map window: what happens to all
// selected objects of one type (zoom, delete, tracks, invert, free,
// adjustment flags), the type being the group item's tag.
#include "MapFreeForm.h"
#include "WaitCursor.h"

#include "core/MessageDialog.h"
#include "core/ResStrings.h"
#include "project/ObservationRecordset.h"
#include "project/Vector.h"

#include <QAction>
#include <QGuiApplication>

namespace qvx {

namespace {

enum : int { kSite = 0, kFiducial = 2, kRecordset = 3, kSolution = 5, kStaticVector = 6, kPosition = 11 };

}  // namespace

void TQVX_MapFreeForm::BuildGroupCommands() {
    struct Item {
        const char* name;
        const char* caption;
        void (TQVX_MapFreeForm::*handler)();
    };
    const Item items[] = {
        {"miProcessAll", "Process all...", nullptr},
        {"miZoomTo", "Zoom to...", &TQVX_MapFreeForm::GroupZoomTo},
        {"miInvert", "Invert", &TQVX_MapFreeForm::GroupInvert},
        {"miProperties", "Properties", nullptr},
        {"miDelete", "Delete", &TQVX_MapFreeForm::GroupDelete},
        {"miDeleteSolutions", "Delete solutions", &TQVX_MapFreeForm::GroupDeleteSolutions},
        {"miFreeSites", "Free...", &TQVX_MapFreeForm::GroupFree},
        {"miShowTrack", "Show track", &TQVX_MapFreeForm::GroupShowTrack},
        {"miRemoveTrack", "Remove track", &TQVX_MapFreeForm::GroupRemoveTrack},
        {"miEnableForAdjustment", "Enabled in adjustment", &TQVX_MapFreeForm::GroupEnable},
        {"miDisableForAdjustment", "Disabled in adjustment", &TQVX_MapFreeForm::GroupDisable},
    };
    for (const Item& i : items) {
        QAction* a = pmGroup->addAction(i.caption);
        a->setObjectName(i.name);
        if (i.handler) {
            const auto handler = i.handler;
            connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        }
    }
}

void TQVX_MapFreeForm::SetGroupCommands(int type) {
    auto show = [this](const char* name, bool visible) {
        if (QAction* a = pmGroup->findChild<QAction*>(name)) a->setVisible(visible);
    };
    show("miProcessAll", false);
    show("miZoomTo", true);
    show("miInvert", type == kStaticVector);
    show("miProperties", type == kSolution);
    show("miDelete", type == kFiducial || type == kRecordset || type == kSolution || type == kPosition);
    show("miDeleteSolutions", type == kStaticVector);
    show("miFreeSites", type == kSite);
    show("miShowTrack", type == kRecordset);
    show("miRemoveTrack", type == kRecordset);
    show("miEnableForAdjustment", type == kSolution);
    show("miDisableForAdjustment", type == kSolution);
}

std::vector<TQVX_Feature*> TQVX_MapFreeForm::CommandGroup() const {
    if (GroupCommandType < 0 || GroupCommandType >= 12) return {};
    return Groups[static_cast<size_t>(GroupCommandType)];
}

void TQVX_MapFreeForm::GroupZoomTo() {
    TExtent3D e;
    for (TQVX_Feature* f : CommandGroup()) {
        const TBounds b = f->GetBounds();
        if (!b.Valid) continue;
        e.Valid = true;
        e.MinX = std::min(e.MinX, b.MinLon), e.MaxX = std::max(e.MaxX, b.MaxLon);
        e.MinY = std::min(e.MinY, b.MinLat), e.MaxY = std::max(e.MaxY, b.MaxLat);
    }
    if (e.Valid) ZoomWithMargin({true, true, e.MinX, e.MaxX, e.MinY, e.MaxY});
}

void TQVX_MapFreeForm::GroupDelete() { DeleteGroup(GroupCommandType); }

void TQVX_MapFreeForm::DeleteGroup(int type) {
    const std::vector<TQVX_Feature*> group =
        type >= 0 && type < 12 ? Groups[static_cast<size_t>(type)] : std::vector<TQVX_Feature*>{};
    if (group.empty()) return;
    if (type == kRecordset) {
        std::vector<TQVX_Recordset*> marked;
        bool all = false;
        for (size_t i = 0; i < group.size(); ++i) {
            auto* r = dynamic_cast<TQVX_Recordset*>(group[i]);
            if (!r) continue;
            if (all) {
                marked.push_back(r);
                continue;
            }
            const int answer = MessageBoxFmt(GetStr(131), {r->GetName()}, MsgDlgType::Confirmation,
                                             {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::NoToAll, MsgDlgBtn::YesToAll});
            if (answer == mrNoToAll) break;
            if (answer == mrYes || answer == mrYesToAll) marked.push_back(r);
            all = answer == mrYesToAll;
        }
        if (marked.empty() || !Manager) return;
        // The main window comes back also when a step fails.
        if (QWidget* main = window()) main->setEnabled(false);
        try {
            Manager->DeleteRecordsets(marked);
        } catch (...) {
            if (QWidget* main = window()) main->setEnabled(true);
            Redraw();
            throw;
        }
        if (QWidget* main = window()) main->setEnabled(true);
        Groups[kRecordset].clear();
        Redraw();
    } else if (type == kFiducial) {
        // Reference points go with their snapped sites' positions: ask first.
        if (!GroupHooks.DeleteReferencePoints) return;
        if (MessageBoxFmt("Delete %s reference points?", {std::to_string(group.size())}, MsgDlgType::Confirmation,
                          {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
            return;
        GroupHooks.DeleteReferencePoints(group);
        Groups[kFiducial].clear();
        Redraw();
    } else if (type == kSolution) {
        if (!GroupHooks.DeleteSolutions) return;
        if (MessageBoxFmt("Delete solutions?", {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
        GroupHooks.DeleteSolutions(group);
        Groups[kSolution].clear();
        Redraw();
    }
    // Positions and every other type: nothing.
}

void TQVX_MapFreeForm::GroupDeleteSolutions() {
    if (GroupHooks.DeleteVectorSolutions) GroupHooks.DeleteVectorSolutions(CommandGroup());
    Redraw();
}

void TQVX_MapFreeForm::GroupInvert() {
    const std::vector<TQVX_Feature*> group = CommandGroup();
    if (group.empty() || !GroupHooks.InvertVectors) return;
    bool solutions = false;
    for (TQVX_Feature* f : group)
        if (auto* v = dynamic_cast<TQVX_Vector*>(f); v && !v->Solutions.empty()) solutions = true;
    // Inverted ends make the solutions wrong: they go, once the user agrees.
    if (solutions && MessageBoxFmt(GetStr(114), {}, MsgDlgType::Warning, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    {
        WaitCursor wait;
        GroupHooks.InvertVectors(group, solutions);
    }
    Redraw();
}

void TQVX_MapFreeForm::GroupFree() {
    if (GroupHooks.FreeSites) GroupHooks.FreeSites(CommandGroup());
    Redraw();
}

void TQVX_MapFreeForm::GroupShowTrack() {
    TExtent3D e;
    for (TQVX_Feature* f : CommandGroup()) {
        auto* r = dynamic_cast<TQVX_Recordset*>(f);
        if (!r) continue;
        r->SetTrackLoaded(true);
        const TBounds b = r->GetBounds();
        if (!b.Valid) continue;
        e.Valid = true;
        e.MinX = std::min(e.MinX, b.MinLon), e.MaxX = std::max(e.MaxX, b.MaxLon);
        e.MinY = std::min(e.MinY, b.MinLat), e.MaxY = std::max(e.MaxY, b.MaxLat);
    }
    if (e.Valid) SetGeoExtent({true, false, e.MinX, e.MaxX, e.MinY, e.MaxY});
}

void TQVX_MapFreeForm::GroupRemoveTrack() {
    bool any = false;
    for (TQVX_Feature* f : CommandGroup())
        if (auto* r = dynamic_cast<TQVX_Recordset*>(f); r && r->TrackLoaded) r->SetTrackLoaded(false), any = true;
    if (any) Redraw();
}

void TQVX_MapFreeForm::GroupEnable() {
    if (GroupHooks.SetAdjustment) GroupHooks.SetAdjustment(CommandGroup(), true);
    Redraw();
}

void TQVX_MapFreeForm::GroupDisable() {
    if (GroupHooks.SetAdjustment) GroupHooks.SetAdjustment(CommandGroup(), false);
    Redraw();
}

}  // namespace qvx
