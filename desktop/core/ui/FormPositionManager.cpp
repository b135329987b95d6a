#include "FormPositionManager.h"

#include "core/FormPositions.h"

#include <QWidget>

#include <algorithm>

namespace qvx {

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
    FormPosition p;
    if (!LoadFormPosition(*Database, FormClassName, p)) return false;
    Left = p.Left;
    Top = p.Top;
    Width = p.Width;
    Height = p.Height;
    HorzSplitterPos = p.HorzSplitterPos;
    VertSplitterPos = p.VertSplitterPos;
    Maximized = p.Maximized;
    return Height > 0 && Width > 0;
}

void TXNV_FormPositionManager::Save() {
    if (!Valid || !Database) return;
    SaveFormPosition(*Database, FormClassName, {Left, Top, Width, Height, HorzSplitterPos, VertSplitterPos, Maximized});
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
    // The normal bounds: the frame's top left (where the window manager puts
    // it back) and the client's size. A maximized window's normal geometry
    // is its last normal one.
    const QRect client = Form.geometry();
    const QRect normal = Maximized ? Form.normalGeometry() : client;
    if (normal.width() > 0 && normal.height() > 0) {
        const QPoint frame = client.topLeft() - Form.pos();
        Left = normal.left() - frame.x();
        Top = normal.top() - frame.y();
        Width = normal.width();
        Height = normal.height();
    }
    Valid = true;
}

QRect PlaceSavedGeometry(const QRect& current, const QRect& saved, const QList<QRect>& screens, const QRect& primary,
                         int titleHeight) {
    const auto titleBar = [titleHeight](const QRect& r) { return QRect(r.left(), r.top(), std::max(1, r.width()), titleHeight); };
    const auto area = [](const QRect& a, const QRect& b) {
        const QRect i = a.intersected(b);
        return i.isEmpty() ? 0LL : static_cast<long long>(i.width()) * i.height();
    };
    const auto holder = [&](const QRect& r) {
        QRect best = primary;
        long long most = 0;
        for (const QRect& s : screens)
            if (const long long a = area(s, titleBar(r)); a > most) most = a, best = s;
        return best;
    };
    const QRect s = holder(saved);
    const int l = saved.left() - s.left(), t = saved.top() - s.top(), w = saved.width(), h = saved.height();
    QRect out = current;
    if (l >= 0 && l + w <= s.width()) out.moveLeft(saved.left());
    if (t >= 0 && t + h <= s.height()) out.moveTop(saved.top());
    if (w > 0 && l + w <= s.width()) out.setWidth(w);
    if (h > 0 && t + h <= s.height()) out.setHeight(h);
    for (const QRect& screen : screens)
        if (screen.contains(titleBar(out))) return out;
    // The whole title bar goes onto a screen, so the window can be moved.
    const QRect target = holder(out);
    const int width = std::min(out.width(), target.width());
    out.moveLeft(std::clamp(out.left(), target.left(), target.left() + target.width() - width));
    out.moveTop(std::clamp(out.top(), target.top(), target.top() + target.height() - titleHeight));
    out.setWidth(width);
    out.setHeight(std::min(out.height(), target.height() - titleHeight));
    return out;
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
