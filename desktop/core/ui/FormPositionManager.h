// The saved position, size, maximized state and two splitter positions of
// one kind of window, kept in table FormProps of the parameter database
// (one row per window class) and written once, when the manager is freed.
#pragma once

#include "core/ProgramDatabase.h"

#include <QList>
#include <QRect>

#include <cstdint>
#include <string>

class QWidget;

namespace qvx {

class TXNV_FormPositionManager {
public:
    TXNV_FormPositionManager(TXNV_Database* Database, std::string FormClassName);
    // Saves, then frees.
    ~TXNV_FormPositionManager();
    TXNV_FormPositionManager(const TXNV_FormPositionManager&) = delete;
    TXNV_FormPositionManager& operator=(const TXNV_FormPositionManager&) = delete;

    // True when a row with a positive width and height was found.
    bool Load();
    // Nothing unless valid; otherwise writes the row (adding it when missing).
    void Save();
    bool GetPosition(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height, bool& Maximized);
    // The window's normal bounds unless it is maximized, and its state.
    void StoreForm(const QWidget& Form);
    bool GetHorzSplitter(int32_t& Pos);
    bool GetVertSplitter(int32_t& Pos);
    void SetHorzSplitter(int32_t Pos) { HorzSplitterPos = Pos; }
    void SetVertSplitter(int32_t Pos) { VertSplitterPos = Pos; }

    TXNV_Database* Database;
    std::string FormClassName;
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t HorzSplitterPos = 0, VertSplitterPos = 0;
    bool Valid = false;
    bool Maximized = false;
};

// Where a window with saved bounds opens. current and the result are the
// frame's top left with the client's size; saved is the row's Left, Top,
// Width and Height. On the screen that holds the saved title bar (the
// primary one when none does), each saved value is applied only where it
// fits, as a field by field rule; then a title bar (titleHeight high) that
// is not wholly on a screen is moved onto the nearest one, or the primary
// one when it is off every screen.
QRect PlaceSavedGeometry(const QRect& current, const QRect& saved, const QList<QRect>& screens, const QRect& primary,
                         int titleHeight);

}  // namespace qvx
