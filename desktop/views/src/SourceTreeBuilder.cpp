/*
 * Builds the tree of record sets, grouped by observation day or by receiver, with stops below them
 * in the stop-and-go view. BuildSourceTree makes the root and passes the record sets one by one to
 * AddRecordsetNode, which finds or creates the group and may take the new node out again. Nodes
 * hold plain pointers to project objects, so those objects must outlive the tree.
 */
#include "views/SourceTreeBuilder.h"

#include "gnss/TimeScales.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "project/ObservationRecordset.h"
#include "project/Scenario.h"
#include "project/Stop.h"

#include <cmath>
#include <cstdio>

namespace qvx {

// The whole part of a date-time counts days. floor, unlike a plain cast, also keeps times before
// day zero in the right day: -0.25 belongs to day -1, not 0.
int64_t DayNumberInMode(int timeMode, int64_t gpsTime) {
    return static_cast<int64_t>(std::floor(TQVX_Scenario::ToDateTime(timeMode, gpsTime)));
}

int64_t ObservationDay(int64_t gpsTime) { return static_cast<int64_t>(std::floor(gnss::models::GpsTimeToDateTime(gpsTime))); }

int64_t ObservationDayStart(int64_t dayNumber) { return gnss::models::DateTimeToGpsTime(static_cast<double>(dayNumber)); }

std::string DayCaption(int64_t dayNumber) {
    const gnss::models::GpsCalendarTime c =
        gnss::models::DecodeGpsTime(gnss::models::DateTimeToGpsTime(static_cast<double>(dayNumber)));
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", static_cast<unsigned>(c.year), static_cast<unsigned>(c.month),
                  static_cast<unsigned>(c.day));
    return text;
}

// An X of exactly 0 is taken as "no position yet" and gets its own picture, whatever the record
// type.
int RecordsetImage(const TQVX_Recordset& r) {
    if (r.X == 0) return 20;
    return SolutionTypeImage(r.RecType, r.Antenna && r.Antenna->TypeNotFound);
}

// Relies on the root's children being in ascending order of Data and keeps them so. With days 10
// and 12 present, day 11 stops at index 1 and is inserted there; a day later than the rest goes to
// the end.
TQVX_TreeNode& DayGroupNode(TQVX_TreeNode& root, int64_t day) {
    size_t at = root.Count();
    for (size_t i = 0; i < root.Count(); ++i) {
        TQVX_TreeNode& child = *root.Children[i];
        if (child.Data == day) return child;
        if (child.Data >= day) {
            at = i;
            break;
        }
    }
    TQVX_TreeNode& group = root.Insert(at, DayCaption(day), 14, NodeRole::DayGroup);
    group.Data = day;
    return group;
}

namespace {

std::string ReceiverCaption(const TQVX_FileHeader* header) {
    std::string type = header ? header->Receiver.ReceiverType : std::string();
    if (type.size() > 60) type.resize(60);
    return type.empty() ? "Unknown" : type;
}

// One group a Receiver row: the rover command of a group marks exactly the
// files it shows (files under one placeholder number are receivers apart).
TQVX_TreeNode& ReceiverGroup(TQVX_TreeNode& root, const TQVX_FileHeader* header) {
    // A record set without a header counts as receiver 0 and shares the group of headers whose
    // ReceiverID is 0.
    const int32_t id = header ? header->Receiver.ReceiverID : 0;
    for (auto& child : root.Children)
        if (child->Role == NodeRole::ReceiverGroup && (child->Header ? child->Header->Receiver.ReceiverID : 0) == id)
            return *child;
    TQVX_TreeNode& group = root.Add(ReceiverCaption(header), 14, NodeRole::ReceiverGroup);
    group.Header = header;
    return group;
}

}  // namespace

// With a parent given, the node goes straight under it and no group is looked up. Returns null
// when the options leave the record set out.
TQVX_TreeNode* AddRecordsetNode(TQVX_TreeNode& root, TQVX_Recordset& r, const TQVX_ObjectList& stops,
                                const RSourceTreeOptions& options, TQVX_TreeNode* parent) {
    if (options.StopAndGoOnly && r.RecType != 2) return nullptr;
    TQVX_TreeNode* group = parent;
    if (!group)
        group =
            options.Grouping == 1 ? &ReceiverGroup(root, r.FileHeader.get()) : &DayGroupNode(root, ObservationDay(r.GPSTimeBeg));
    TQVX_TreeNode& node = group->Add(r.Name, RecordsetImage(r), NodeRole::Recordset);
    node.Object = &r;
    node.NoPosition = !r.HasMapPosition();
    if (options.StopAndGoOnly) {
        for (int i = 0; i < stops.Count(); ++i) {
            auto* stop = static_cast<TQVX_Stop*>(stops.Items(i));
            if (stop->StopRecID != r.ID) continue;
            TQVX_TreeNode& s = node.Add(stop->StopName, StopTypeImageIndex(stop->SnapType), NodeRole::Stop);
            s.Object = stop;
        }
        // A record set without stops is not shown in this view. Its group goes too if that leaves
        // it empty, but a parent passed in by the caller is left alone, as the caller still holds
        // it.
        if (node.Count() == 0) {
            group->Remove(&node);
            if (!parent && group->Count() == 0) root.Remove(group);
            return nullptr;
        }
    }
    node.SortChildren();
    node.Expanded = false;
    return &node;
}

std::unique_ptr<TQVX_TreeNode> BuildSourceTree(const TQVX_ProcessManager& manager, const RSourceTreeOptions& options) {
    const TQVX_ProjectProperties* properties = manager.Properties();
    if (!properties || properties->ProjectName.empty()) return nullptr;
    auto root = std::make_unique<TQVX_TreeNode>();
    root->Caption = options.Caption.empty() ? properties->ProjectName : options.Caption;
    root->Image = 5;
    root->Data = kSourceTreeMarker;
    root->Role = NodeRole::Root;
    const TQVX_ObjectList& list = manager.Recordsets();
    for (int i = 0; i < list.Count(); ++i)
        AddRecordsetNode(*root, *static_cast<TQVX_Recordset*>(list.Items(i)), manager.Stops(), options, nullptr);
    // Sorts inside the groups only; the groups themselves keep their order, which for days is by
    // date.
    for (auto& group : root->Children)
        if (group->Count() > 1) group->SortChildren();
    root->Expanded = true;
    return root;
}

}  // namespace qvx
