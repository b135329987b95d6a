#include "FormPositionManager.h"

#include <QWidget>

namespace qvx {

namespace {
constexpr const char* kSelect = "SELECT * FROM [FormProps] WHERE [FormClassName] = ?";
}

TXNV_FormPositionManager::TXNV_FormPositionManager(TXNV_Database* Database, std::string FormClassName)
    : Database(Database), FormClassName(std::move(FormClassName)) {}

TXNV_FormPositionManager::~TXNV_FormPositionManager() {
    try {
        Save();
    } catch (const std::exception&) {
        // A destructor cannot report; the window keeps its last saved place.
    }
}

bool TXNV_FormPositionManager::Load() {
    if (!Database) return false;
    auto rs = Database->OpenRecordsetBound(kSelect, {FormClassName});
    if (rs->Eof()) return false;
    Left = rs->GetInteger("FormLeft");
    Top = rs->GetInteger("FormTop");
    Width = rs->GetInteger("FormWidth");
    Height = rs->GetInteger("FormHeight");
    HorzSplitterPos = rs->GetInteger("HorzSplitterPos");
    VertSplitterPos = rs->GetInteger("VertSplitterPos");
    Maximized = rs->GetBoolean("Maximized");
    return Height > 0 && Width > 0;
}

void TXNV_FormPositionManager::Save() {
    if (!Valid || !Database) return;
    auto rs = Database->OpenRecordsetBound(kSelect, {FormClassName});
    if (rs->Eof()) {
        rs->AddNew();
        rs->SetValue("FormClassName", FormClassName);
    } else {
        rs->Edit();
    }
    rs->SetValue("FormLeft", Left);
    rs->SetValue("FormTop", Top);
    rs->SetValue("FormWidth", Width);
    rs->SetValue("FormHeight", Height);
    rs->SetValue("HorzSplitterPos", HorzSplitterPos);
    rs->SetValue("VertSplitterPos", VertSplitterPos);
    rs->SetValue("Maximized", Maximized);
    rs->Update();
}

bool TXNV_FormPositionManager::GetPosition(int32_t& L, int32_t& T, int32_t& W, int32_t& H, bool& M) {
    if (!Valid) Valid = Load();
    if (!Valid) return false;
    L = Left;
    T = Top;
    W = Width;
    H = Height;
    M = Maximized;
    return true;
}

void TXNV_FormPositionManager::StoreForm(const QWidget& Form) {
    Maximized = Form.isMaximized();
    if (!Maximized) {
        const QRect r = Form.geometry();
        const QPoint p = Form.pos();
        Left = p.x();
        Top = p.y();
        Width = r.width();
        Height = r.height();
    }
    Valid = true;
}

bool TXNV_FormPositionManager::GetHorzSplitter(int32_t& Pos) {
    if (!Valid) Valid = Load();
    if (!Valid) return false;
    Pos = HorzSplitterPos;
    return true;
}

bool TXNV_FormPositionManager::GetVertSplitter(int32_t& Pos) {
    if (!Valid) Valid = Load();
    if (!Valid) return false;
    Pos = VertSplitterPos;
    return true;
}

}  // namespace qvx
