// The embeddable begin/end time frame: each time entered in one of nine
// notations (GPS seconds, week and seconds, GPS/UTC/local date and time,
// MJD, week and day, year and day of year), optionally limited to a range,
// the begin never after the end; and the five-button time-mode selector.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class QDateTimeEdit;
class QLineEdit;
class QRadioButton;

namespace qvx {

class TQVX_GPSTimeForm : public QWidget {
    Q_OBJECT
public:
    // beginOnly: one row of editors (the time converter's rows).
    explicit TQVX_GPSTimeForm(int mode, QWidget* parent = nullptr, bool beginOnly = false, const char* label = "Begin time");

    int Mode() const { return mode_; }
    int64_t GetBegin() const;
    int64_t GetEnd() const;
    void SetBegin(int64_t t);
    void SetEnd(int64_t t);
    void SetControlsEnabled(bool enabled);
    // 0 = no limit.
    int64_t LowerLimit = 0, UpperLimit = 0;
    bool Limiting = true;
    std::function<void(TQVX_GPSTimeForm& sender)> OnChange;

    struct Editors {
        QLineEdit* First = nullptr;
        QLineEdit* Second = nullptr;
        QDateTimeEdit* DateTime = nullptr;
    };
    const Editors& BeginEditors() const { return begin_; }
    const Editors& EndEditors() const { return end_; }

private:
    int64_t Read(const Editors& e) const;
    void Show(const Editors& e, int64_t t);
    int64_t Limited(int64_t t) const;
    Editors MakeRow(int row, const char* label);
    void EditorLeft(bool isBegin);
    int mode_;
    Editors begin_, end_;
    int64_t beginValue_ = 0, endValue_ = 0;
    bool writing_ = false;
};

// Five radio buttons choosing the project's time display mode.
class TQVX_TimeForm : public QWidget {
    Q_OBJECT
public:
    explicit TQVX_TimeForm(QWidget* parent = nullptr);
    int GetTimeMode() const;
    void SetTimeMode(int mode);
    QRadioButton *rbSeconds, *rbWeek, *rbDateTime, *rbUtc, *rbLocal;
};

}  // namespace qvx
