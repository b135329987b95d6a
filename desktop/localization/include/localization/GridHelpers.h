// Helpers of the grids that show coordinates: the caption of a coordinate
// column for the shown system, the caption groups of the control-point
// grid's header, the text of a shown coordinate cell, a grid written as a
// text table, and the tint of a cell by its blunder state.
#pragma once

#include "localization/ControlPointTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_YQVCoordSys;

// The caption of a column kind of the text-import templates (0 to 44) for a
// system (null: the plain captions).
std::string GetAxisCaption(const TQVX_YQVCoordSys* system, int kind);

// The group of a visible column position: its first position, caption and span.
struct TLocColumnGroup {
    int Start = 0;
    std::string Caption;
    int Span = 3;
};
TLocColumnGroup GetColumnGroup(const std::vector<int>& visibleColumns, int position);

// The shown text of EX, EY or EZ: 2 from X, Y, Z converted into the system
// ("None" when that fails), 1 from the entered value of a row entered in the
// system, 0 (text unchanged) for a row entered elsewhere.
int GetCoordFieldText(const TQVX_YQVCoordSys& system, const TControlPointTable& table, int row, int column, std::string& text);

// The visible columns as a text table: aligned (a group header between
// rules, captions, right-aligned numbers) or plain; with rule, a rule under
// the captions.
std::vector<std::string> WriteTableText(const TControlPointTable& table, const std::vector<int>& columns,
                                        const std::string& separator,
                                        const std::function<std::string(int row, int column)>& cellText,
                                        const std::function<std::string(int column)>& caption, bool aligned, bool rule);

// The brush of a cell in state 0 or 1 (blunder) or 2 (accepted) over its
// background (0xRRGGBB); other states keep it.
uint32_t CellStateTint(uint32_t background, uint32_t windowColor, int state);

}  // namespace qvx
