// "Time converter": one moment in seven notations at once (GPS seconds,
// GPS week and seconds, GPS and UTC date-time, MJD and seconds of day, GPS
// week and day, year and day of year); editing a row converts it into all
// the others, whole seconds only.
#pragma once

#include "MLangForm.h"

#include <array>
#include <cstdint>
#include <functional>

class QDateTimeEdit;
class QLineEdit;

namespace qvx {

class TQVX_TimeConverterForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    // clock: the current GPS time value (the computer clock taken as UTC, leap seconds added).
    explicit TQVX_TimeConverterForm(std::function<int64_t()> clock = {}, QWidget* parent = nullptr);

    static constexpr int kRows = 7;
    struct Row {
        int Mode = 0;
        QLineEdit* First = nullptr;
        QLineEdit* Second = nullptr;
        QDateTimeEdit* DateTime = nullptr;
    };
    const Row& RowAt(int index) const { return rows_[static_cast<size_t>(index)]; }
    // The begin of a row as its editors give it.
    int64_t ReadRow(int index) const;
    // Shows a GPS time value in every row but skip (-1 none).
    void ShowTime(int64_t gpsTime, int skip = -1);
    // A row's editors were changed by the user.
    void RowEdited(int index);

private:
    void ShowRow(int index, int64_t gpsTime);
    std::array<Row, kRows> rows_;
    bool writing_ = false;
};

}  // namespace qvx
