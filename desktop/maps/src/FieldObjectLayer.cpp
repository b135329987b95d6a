#include "maps/FieldObjectLayer.h"
#include "utils/Text.h"

#include "core/ResStrings.h"
#include "core/TextRoutines.h"
#include "maps/DinLayers.h"
#include "maps/LibraryBindings.h"
#include "processing/ProcessManager.h"

#include <chrono>
#include <thread>

namespace qvx {

TQVX_FieldObjects::TQVX_FieldObjects(TXNV_Database* database, std::unique_ptr<TFieldModelHost> host)
    : TQMV_YQV(database, host.get()), TQVX_Layer("Field objects"), ownedHost_(std::move(host)) {}

// The model goes before its host.
TQVX_FieldObjects::~TQVX_FieldObjects() = default;

TXNV_LayerProps* TQVX_FieldMapLayer::Style() const {
    if (auto* f = dynamic_cast<TQVX_FieldObjects*>(Root())) return f->TQVX_Layer::Style.get();
    return &fallback_;
}

void TQVX_FieldMapLayer::UpdateScreenPositions(TQVX_MapSurface& s) {
    if (TQMV_YQV* r = Root()) r->UpdateScreenPosition(s);
}

void TQVX_FieldMapLayer::Draw(TQVX_MapSurface&, const QRect& clip, QImage& bmp, bool overlay) {
    if (TQMV_YQV* r = Root()) r->Draw(clip, bmp, overlay);
}

void TQVX_FieldMapLayer::DrawLabels(TQVX_MapSurface&, QImage& bmp, bool overlay) {
    if (TQMV_YQV* r = Root()) r->DrawLabels(bmp, overlay);
}

bool TQVX_FieldMapLayer::SelectInRect(TQVX_MapSurface&, const QRect& r, bool shift, bool ctrl) {
    TQMV_YQV* root = Root();
    if (!root || !root->GetVisible()) return false;
    // A fresh selection (the window emptied its lists) starts from no flags.
    if (!shift && !ctrl) {
        root->SetSelected(false);
        root->Selection().Clear();
    }
    const size_t before = root->Selection().Count();
    root->SelectInRect(nullptr, r, ctrl, shift);
    return root->Selection().Count() != before || before > 0;
}

void TQVX_FieldMapLayer::ClearSelection() {
    if (TQMV_YQV* r = Root()) {
        for (TQMV_ID* o : r->Selection()) o->Selected = false;
        r->Selection().Clear();
    }
}

TExtent3D TQVX_FieldMapLayer::GetExtent() const {
    TQMV_YQV* r = Root();
    return r ? r->Extent : TExtent3D{};
}

// ---- The manager's services ----

TXNV_LayerProps* TManagerFieldHost::StyleByID(int32_t styleID) { return manager_.LayerPropsByID(styleID); }

TXNV_LayerProps* TManagerFieldHost::FindOrAddStyle(const TXNV_LayerProps& style, const AEEqualType& groups) {
    for (const auto& cached : manager_.LayerPropsCache)
        if (SameStyleIn(*cached, style, groups)) return cached.get();
    auto copy = std::make_unique<TXNV_LayerProps>(style);
    copy->StyleID = 0;
    manager_.LayerPropsCache.push_back(std::move(copy));
    return manager_.LayerPropsCache.back().get();
}

TXNV_LayerProps* TManagerFieldHost::FieldLayerStyle() { return manager_.FieldObjectList().Style.get(); }

void TManagerFieldHost::ShowProgress(const std::string& caption) { manager_.ShowProgress(caption); }
void TManagerFieldHost::ProgressText(const std::string& text) { manager_.ShowProgressItems(text); }
void TManagerFieldHost::StepProgress(double fraction) { manager_.StepProgress(fraction); }
void TManagerFieldHost::HideProgress() { manager_.HideProgress(); }
TXNV_Database* TManagerFieldHost::ParamDatabase() { return manager_.ParamDatabase(); }

bool TManagerFieldHost::EditStyleDialog(TXNV_LayerProps& working, const AEEqualType& groups) {
    TLayerStyleDialog* dialog = LayerStyleDialog();
    bool useLayerStyle = false;
    return dialog && dialog->Execute("Layer style", 1, working, groups, useLayerStyle);
}

bool TManagerFieldHost::RecognizerAvailable() {
    const bool ok = LoadSpeechLibrary();
    FreeSpeechLibrary();
    return ok;
}

std::string TManagerFieldHost::RecognizeSpeech(const std::string& soundFile) {
    const std::u16string locale = SpeechLocaleOfLanguage(TQVX_ResStrings::Instance().LangID);
    return text::Utf16ToUtf8(qvx::RecognizeSpeech(text::Utf8ToUtf16(soundFile), locale.empty() ? u"en-US" : locale));
}

// The recognition service takes one note a second.
void TManagerFieldHost::WaitAfterRecognition() { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); }

void InstallFieldObjects(TQVX_ProcessManager& manager,
                         std::function<std::unique_ptr<TFieldModelHost>(TQVX_ProcessManager&)> makeHost) {
    TQVX_ProcessManager* m = &manager;
    manager.Hooks.MakeFieldObjectLayer = [m, makeHost](TXNV_Database& project) -> std::shared_ptr<TQVX_Layer> {
        std::unique_ptr<TFieldModelHost> host = makeHost ? makeHost(*m) : std::make_unique<TManagerFieldHost>(*m);
        auto model = std::make_shared<TQVX_FieldObjects>(&project, std::move(host));
        *model->TQVX_Layer::Style = *m->FieldObjectList().Style;
        model->Tree = FieldObjectsTree();
        model->Load();
        return model;
    };
}

TFieldTree*& FieldObjectsTree() {
    static TFieldTree* tree = nullptr;
    return tree;
}

TQMV_YQV* FieldObjectsOf(TQVX_ProcessManager& manager) {
    return dynamic_cast<TQVX_FieldObjects*>(manager.FieldObjectLayer.get());
}

}  // namespace qvx
