// "Time converter": one moment in seven notations at once (GPS seconds,
// GPS week and seconds, GPS and UTC date-time, MJD and seconds of day, GPS
// week and day, year and day of year), one time frame a row; editing a row
// converts it into all the others, whole seconds only.
#pragma once

#include "GPSTimeForm.h"
#include "MLangForm.h"

#include <array>
#include <cstdint>
#include <functional>

namespace qvx {

class TQVX_TimeConverterForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // clock: the current GPS time value (the computer clock taken as UTC, leap seconds added).
    explicit TQVX_TimeConverterForm(std::function<int64_t()> clock = {}, QWidget* parent = nullptr);

    static constexpr int kRows = 7;
    const TQVX_GPSTimeForm::Editors& RowAt(int index) const { return rows_[static_cast<size_t>(index)]->BeginEditors(); }
    // The begin of a row as its editors give it.
    int64_t ReadRow(int index) const { return rows_[static_cast<size_t>(index)]->GetBegin(); }
    // Shows a GPS time value in every row but skip (-1 none).
    void ShowTime(int64_t gpsTime, int skip = -1);
    // A row's editors were changed by the user.
    void RowEdited(int index);

private:
    std::array<TQVX_GPSTimeForm*, kRows> rows_{};
    bool writing_ = false;
};

}  // namespace qvx
