#include "core/FormPositions.h"

namespace qvx {

namespace {
constexpr const char* kSelect = "SELECT * FROM [FormProps] WHERE [FormClassName] = ?";
}

bool LoadFormPosition(TXNV_Database& param, const std::string& formClassName, FormPosition& p) {
    auto rs = param.OpenRecordsetBound(kSelect, {formClassName});
    if (rs->Eof()) return false;
    p.Left = rs->GetInteger("FormLeft");
    p.Top = rs->GetInteger("FormTop");
    p.Width = rs->GetInteger("FormWidth");
    p.Height = rs->GetInteger("FormHeight");
    p.HorzSplitterPos = rs->GetInteger("HorzSplitterPos");
    p.VertSplitterPos = rs->GetInteger("VertSplitterPos");
    p.Maximized = rs->GetBoolean("Maximized");
    return true;
}

void SaveFormPosition(TXNV_Database& param, const std::string& formClassName, const FormPosition& p) {
    auto rs = param.OpenRecordsetBound(kSelect, {formClassName});
    if (rs->Eof()) {
        rs->AddNew();
        rs->SetValue("FormClassName", formClassName);
    } else {
        rs->Edit();
    }
    rs->SetValue("FormLeft", p.Left);
    rs->SetValue("FormTop", p.Top);
    rs->SetValue("FormWidth", p.Width);
    rs->SetValue("FormHeight", p.Height);
    rs->SetValue("HorzSplitterPos", p.HorzSplitterPos);
    rs->SetValue("VertSplitterPos", p.VertSplitterPos);
    rs->SetValue("Maximized", p.Maximized);
    rs->Update();
}

}  // namespace qvx
