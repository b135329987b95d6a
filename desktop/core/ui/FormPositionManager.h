// The saved position, size, maximized state and two splitter positions of
// one kind of window, kept in table FormProps of the parameter database
// (one row per window class) and written once, when the manager is freed.
#pragma once

#include "core/Database.h"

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

}  // namespace qvx
