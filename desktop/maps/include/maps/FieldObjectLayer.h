// The field-object model as the processing manager holds it (its field-object
// layer, made and loaded when a project opens) and as the map window draws
// and selects it: one layer of the window's list, drawn on top of the rest.
#pragma once

#include "maps/FieldObjects.h"
#include "maps/MapLayers.h"

#include <functional>
#include <memory>

namespace qvx {

class TQVX_ProcessManager;

// The model root that is also the manager's field-object layer.
class TQVX_FieldObjects : public TQMV_YQV, public TQVX_Layer {
public:
    TQVX_FieldObjects(TXNV_Database* database, std::unique_ptr<TFieldModelHost> host);
    ~TQVX_FieldObjects() override;
    std::string GetName() const override { return "Field objects"; }
    void GetName(std::string& out) const override { out = "GIS"; }

private:
    std::unique_ptr<TFieldModelHost> ownedHost_;
};

// The map window's layer of the field objects: it finds the model anew at
// every use, so a model made again with a reload is never held stale.
class TQVX_FieldMapLayer : public TQVX_MapLayer {
public:
    explicit TQVX_FieldMapLayer(std::function<TQMV_YQV*()> root) : root_(std::move(root)) {}
    std::string Name() const override { return "Field objects"; }
    TXNV_LayerProps* Style() const override;
    EMapLayerRole Role() const override { return EMapLayerRole::FieldObjects; }
    void UpdateScreenPositions(TQVX_MapSurface& s) override;
    void Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) override;
    void DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) override;
    // Shift keeps what is selected, Ctrl deselects; the model's selection
    // list follows.
    bool SelectInRect(TQVX_MapSurface& s, const QRect& r, bool shift, bool ctrl) override;
    void ClearSelection() override;
    TExtent3D GetExtent() const override;
    TQMV_YQV* Root() const { return root_ ? root_() : nullptr; }

private:
    std::function<TQMV_YQV*()> root_;
    mutable TXNV_LayerProps fallback_;
};

// The manager's services as the model needs them: its style pool (shared
// styles found by their groups), the field-object list's style and its
// progress window.
class TManagerFieldHost : public TFieldModelHost {
public:
    explicit TManagerFieldHost(TQVX_ProcessManager& manager) : manager_(manager) {}
    TXNV_LayerProps* StyleByID(int32_t styleID) override;
    TXNV_LayerProps* FindOrAddStyle(const TXNV_LayerProps& style, const AEEqualType& groups) override;
    TXNV_LayerProps* FieldLayerStyle() override;
    void ShowProgress(const std::string& caption) override;
    void ProgressText(const std::string& text) override;
    void StepProgress(double fraction) override;
    void HideProgress() override;
    TXNV_Database* ParamDatabase() override;
    // The program's style dialog of map objects.
    bool EditStyleDialog(TXNV_LayerProps& working, const AEEqualType& groups) override;
    // libRecognizeSound.so in the program folder, in the program's language.
    bool RecognizerAvailable() override;
    std::string RecognizeSpeech(const std::string& soundFile) override;
    void WaitAfterRecognition() override;

protected:
    TQVX_ProcessManager& manager_;
};

// Has the manager make and load the model when a project opens; the host
// maker gives the model its services (the manager's by default).
void InstallFieldObjects(TQVX_ProcessManager& manager,
                         std::function<std::unique_ptr<TFieldModelHost>(TQVX_ProcessManager&)> makeHost = nullptr);

// The manager's model, when a project has one.
TQMV_YQV* FieldObjectsOf(TQVX_ProcessManager& manager);
// The tree the models made by InstallFieldObjects build their nodes into
// as they load (the main window's GIS tree); null without one.
TFieldTree*& FieldObjectsTree();

}  // namespace qvx
