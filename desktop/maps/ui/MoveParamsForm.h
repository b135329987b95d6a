// The "Move" window: the objects of a dynamic layer, or the selected
// dynamic objects, moved by the vector from a start point to a target
// point, typed as coordinates or as differences or picked on the map. The
// move changes the stored coordinates and the objects in memory together.
#pragma once

#include "MLangForm.h"
#include "maps/MoveObjects.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_MapFreeForm;
class TQVX_YQVCoordinatesForm;
class TQVX_YQVCoordSys;

class TMoveParamsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    TMoveParamsForm(TQVX_MapFreeForm& map, QWidget* owner = nullptr);
    ~TMoveParamsForm() override;

    // The one Move window: shown (made when there is none) with these objects.
    static TMoveParamsForm* OpenMoveTool(TQVX_MapFreeForm& map, QWidget* owner, std::vector<TQMV_ID*> objects,
                                         TQVX_ObjectListNew* layer);
    static TMoveParamsForm* Current();

    // The objects to move (a whole layer is renamed with the move); both
    // points start at the extent's smallest latitude and longitude and
    // largest height.
    void SetObjects(std::vector<TQMV_ID*> objects, TQVX_ObjectListNew* layer);
    // The differences again from the two points.
    void FrameChanged();
    // Leaving a difference edit: empty reads 0, a non-number is refused.
    bool DifferenceEdited(int axis);
    // The map's click while picking (state 3 start, 2 target).
    void OnMapClick(int x, int y, Qt::MouseButton button);
    // The OK button: the move; false when it failed (nothing changed).
    bool MoveObjects();
    void SetStart(double x, double y, double z);
    void SetTarget(double x, double y, double z);
    Vec3 StartXYZ() const;
    Vec3 TargetXYZ() const;

    TQVX_YQVCoordinatesForm *StartFrame, *TargetFrame;
    std::array<QLineEdit*, 3> Differences{};  // edX, edY, edZ
    QLineEdit* edLength;
    std::array<QLabel*, 3> Captions{};  // lbX, lbY, lbZ
    QLabel* lbLength;
    QToolButton *tbGetCoordMap, *tbGetCoordRast, *tbShow;
    uint8_t Picking = 0;
    bool TargetSet = false, DeltasValid = false;

    // What the move needs of the program: a taken layer name, the
    // refresh of the layer tree and menus, and the display projection's recentring.
    std::function<bool(const std::string&)> LayerNameExists;
    std::function<void()> LayersRenamed;
    std::function<void()> Recentre;
    std::function<void(const std::string&)> ShowError;
    // The main map's display coordinate system, which the target frame takes
    // (and the start frame follows); WGS 84 when it gives none.
    std::function<TQVX_YQVCoordSys*()> DisplayCoordSys;
    // Puts both frames into the display system (OpenMoveTool does, after the hooks are set).
    void UseDisplaySystem();

private:
    void UpdateLength();
    // The target frame's system (WGS 84 geographic without one).
    TQVX_YQVCoordSys* System() const;
    bool SystemValues(const Vec3& xyz, double& a, double& b, double& c) const;
    TQVX_MapFreeForm& map_;
    std::unique_ptr<TQVX_YQVCoordSys> system_;
    std::vector<TQMV_ID*> objects_;
    TQVX_ObjectListNew* layer_ = nullptr;
    std::function<void(int, int, Qt::MouseButton)> previousClick_;
    uint16_t previousTool_ = 0;
};

}  // namespace qvx
