/*
 * Bounds-checked storage of doubles addressed from one: reads and writes pass through CheckIndex
 * before the index is shifted down into zero-based vectors, so a bad index raises
 * std::out_of_range instead of touching memory.
 */
#include "processing/ApArrays.h"

#include <stdexcept>
#include <string>

namespace qvx {

namespace {
void CheckIndex(int i, size_t n, const char* what) {
    // The test for i < 1 comes first, so a negative index is not cast to a huge size_t.
    if (i < 1 || static_cast<size_t>(i) > n)
        throw std::out_of_range(std::string(what) + " index " + std::to_string(i) + " outside 1.." + std::to_string(n));
}
}  // namespace

void TReal1DArray::SetLength(int n) { v_.resize(n > 0 ? static_cast<size_t>(n) : 0, 0.0); }

double TReal1DArray::Get(int i) const {
    CheckIndex(i, v_.size(), "TReal1DArray");
    return v_[static_cast<size_t>(i - 1)];
}

void TReal1DArray::Set(int i, double value) {
    CheckIndex(i, v_.size(), "TReal1DArray");
    v_[static_cast<size_t>(i - 1)] = value;
}

void TReal2DArrayMod::SetLength(int rows, int columns) {
    columns_ = columns > 0 ? columns : 0;
    v_.resize(rows > 0 ? static_cast<size_t>(rows) : 0);
    // Cells that remain keep their values; new ones are 0.0, and a negative size counts as zero.
    for (auto& r : v_) r.resize(static_cast<size_t>(columns_), 0.0);
}

double TReal2DArrayMod::Get(int row, int column) const {
    CheckIndex(row, v_.size(), "TReal2DArrayMod row");
    CheckIndex(column, static_cast<size_t>(columns_), "TReal2DArrayMod column");
    return v_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)];
}

void TReal2DArrayMod::Set(int row, int column, double value) {
    CheckIndex(row, v_.size(), "TReal2DArrayMod row");
    CheckIndex(column, static_cast<size_t>(columns_), "TReal2DArrayMod column");
    v_[static_cast<size_t>(row - 1)][static_cast<size_t>(column - 1)] = value;
}

}  // namespace qvx
