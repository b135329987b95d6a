// The snap tree: the target a field point (or the base it was measured
// from), or a fan or ray of the fans layer, is re-referenced to, chosen
// among typed coordinates, reference points and sites. "Snap to..." writes the snap (modal result 1), "Free..."
// restores the measured position (3), "Cancel" writes nothing (2).
#pragma once

#include "MLangForm.h"
#include "core/GeoRoutines.h"

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPushButton;

namespace qvx {

class TQMV_Fan;
class TQMV_ID;
class TQMV_Ray;
class TQMV_YQV;
class TQVX_YQVCoordinatesForm;
class TQVX_YQVCoordSys;
class TXNV_Database;

class TQVX_YQVTreeForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // Data codes of the three roots.
    enum RootCode { kFiducialRoot = 1, kManualRoot = 4, kSitesRoot = 6 };
    enum Role { kCodeRole = Qt::UserRole + 1, kTargetRole, kPositionRole };

    // The model gives the map window's selection and reloads snapped points;
    // the system is the map window's (none: WGS 84 of the frame).
    TQVX_YQVTreeForm(TXNV_Database& project, TQMV_YQV* model, TQVX_YQVCoordSys* mapSystem, QWidget* owner = nullptr);
    ~TQVX_YQVTreeForm() override;

    // A field point, polyline or polygon, a fan or a ray, or none (or
    // anything else): the map window's selection; base mode moves the
    // points' bases.
    void CreateForObject(TQMV_ID* object, bool baseMode);
    // The object the window works on: the fan after a ray's snap.
    TQMV_ID* BoundObject() const { return object_; }

    // The handlers of the buttons and the tree.
    void OKBtnClick();
    void btnFreeClick();
    void ATreeViewChange();
    // The first node, in tree order, of the data code (roots) or none.
    QTreeWidgetItem* RootOf(int code) const;

    // Sets the position typed in the frame (as the user does).
    void SetManualPosition(double x, double y, double z);

    int SnapKind = 0;
    int32_t SnapTarget = 0;
    bool BaseMode = false;
    // The id of the loaded point (0 without one).
    int32_t PointID() const { return pointID_; }
    Vec3 Position() const { return xyz_; }
    // Messages the window shows (replaceable for tests).
    std::function<void(const std::string&)> ShowWarning;

    QTreeWidget* ATreeView;
    QWidget* pCoordinates;
    QPushButton *btnFree, *OKBtn, *CancelBtn;
    TQVX_YQVCoordinatesForm* Frame = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LoadPoint(int32_t id);
    // A fan's or ray's snap, position and caption.
    void LoadObjectSnap(int32_t id, bool ray);
    bool ApplyObjectSnap(int32_t target, int kind);
    void LoadSelection();
    void FillTree();
    QTreeWidgetItem* AddChild(QTreeWidgetItem* root, const std::string& caption, int32_t target, const Vec3& at);
    // The points a write acts on: the bound point, else the selection.
    std::vector<int32_t> ScopeIDs() const;
    // The snap written and the points reloaded; false (nothing written) when there is no point.
    bool ApplySnap(int32_t target, int kind);
    void ReloadPoints(const std::vector<int32_t>& ids);
    bool Snap();
    void LayoutButtons();

    TXNV_Database& project_;
    TQMV_YQV* model_;
    TQVX_YQVCoordSys* system_;
    TQMV_ID* object_ = nullptr;
    TQMV_Fan* fan_ = nullptr;
    TQMV_Ray* ray_ = nullptr;
    int32_t pointID_ = 0;
    Vec3 xyz_{}, base_{};
    std::vector<Vec3> manual_;
    bool manualOnShow_ = false;
};

// Stores X, Y, Z (Earth-centred, metres) as the object's typed coordinates
// (a fan's or ray's kind 8, a field point's manual coordinate) through the
// window without showing it; false when nothing was written.
bool SnapObjectManual(TXNV_Database& project, TQMV_ID* object, double x, double y, double z);

}  // namespace qvx
