// The rows of table FormProps in the parameter database: the saved
// position, size, maximized state and two splitter positions of one kind of
// window (one row per window class).
#pragma once

#include "core/ProgramDatabase.h"

#include <cstdint>
#include <string>

namespace qvx {

struct FormPosition {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    int32_t HorzSplitterPos = 0, VertSplitterPos = 0;
    bool Maximized = false;
};

// False when the class has no row; the position is then unchanged.
bool LoadFormPosition(TXNV_Database& param, const std::string& formClassName, FormPosition& position);
// Writes the class's row, adding it when missing.
void SaveFormPosition(TXNV_Database& param, const std::string& formClassName, const FormPosition& position);

}  // namespace qvx
