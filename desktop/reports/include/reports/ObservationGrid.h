// The observation grid of a record set's report: its span cut into 70
// columns of equal width (at least one GPS time unit), 256 satellite
// numbers, each cell the set of observation kinds present as the epoch
// slots hold it (kind k in bit k). Columns beyond the grid are clamped to it; column 70 holds the
// last instant and is not shown.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qvx {

class TXNV_Database;

class TObservationGrid {
public:
    static constexpr int kColumns = 71;
    static constexpr uint32_t kL1Mask = (1u << 1) | (1u << 4);   // C1, P1
    static constexpr uint32_t kL2Mask = (1u << 7) | (1u << 10);  // C2, P2

    TObservationGrid(int64_t begin, int64_t end);
    int64_t Width() const { return width_; }
    int Column(int64_t t) const;
    void Mark(int64_t t, int sat, uint32_t present);
    // Columns 0 to 69: "-" where the cell holds a kind of the mask, else a blank.
    std::string RowText(int sat, uint32_t mask) const;
    // The epochs of a record set within the span, in one query.
    void Fill(TXNV_Database& db, TXNV_Database* paramDb, int32_t recId);

private:
    int64_t begin_, end_, width_;
    std::array<std::array<uint32_t, 256>, kColumns> cells_{};
};

}  // namespace qvx
