// The "Points" page: each field point beside the project site of the same
// GUID, with both positions, their difference (north, east and up under a
// plane system) and its length; rows and map selection kept in step.
#pragma once

#include "YQVTableForm.h"

namespace qvx {

class TQVX_PointsTableForm : public TQVX_MemoryTableForm {
    Q_OBJECT
public:
    TQVX_PointsTableForm(TQVX_ProcessManager& manager, RProjectTableLinks links, RYQVTableLinks yqv,
                         QWidget* parent = nullptr);

    // The grid's selected field points become the map's selection.
    void SelectionChanged();
    void FollowMapSelection();
    // Site and point columns captioned by the map system's axes.
    void UpdateAxisCaptions();
    void WndProc(const platform::WindowMessage& message) override;

protected:
    std::vector<TFieldLayoutEntry> DefaultLayout() const override;
    std::string DefaultCaption(const TFieldLayoutEntry& field) const override;
    std::string SourceQuery() const override;
    std::string OrderFor(const std::string& upperField, bool ascending) const override;
    void FillRow(TXNV_Recordset& source, std::vector<std::pair<std::string, std::string>>& row) override;
    void RowsLoaded() override;

private:
    RYQVTableLinks yqv_;
    bool following_ = false;
};

}  // namespace qvx
