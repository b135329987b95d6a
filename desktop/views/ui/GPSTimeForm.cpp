/*
 * Edits a begin time and an optional end time as text or date fields and converts them to and from
 * one integer time through the notation of the chosen mode. A finished edit goes through
 * EditorLeft to Read and then SetBegin or SetEnd, which limit the value and write it back with
 * Show. While Show writes, writing_ keeps the date editors from taking the write-back for another
 * edit. The second class maps five radio buttons to modes 0 to 4.
 */
#include "GPSTimeForm.h"

#include "views/TimeNotation.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

// Day zero of the day numbers used with the date editors, held in UTC so that no daylight-saving
// change shifts the sum. Day 1.5 is 1899-12-31 12:00.
const QDateTime kDateBase(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);

}  // namespace

TQVX_GPSTimeForm::TQVX_GPSTimeForm(int mode, QWidget* parent, bool beginOnly, const char* label) : QWidget(parent), mode_(mode) {
    setObjectName("QVX_GPSTimeForm");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    begin_ = MakeRow(0, label);
    // Modes 5 to 8 show no end.
    if (mode_ <= 4 && !beginOnly) end_ = MakeRow(1, "End time");
}

TQVX_GPSTimeForm::Editors TQVX_GPSTimeForm::MakeRow(int row, const char* label) {
    // The cast relies on the constructor having installed the grid before the first row is made.
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->addWidget(new QLabel(label, this), row, 0);
    Editors e;
    const bool isBegin = row == 0;
    if (mode_ >= 2 && mode_ <= 4) {
        e.DateTime = new QDateTimeEdit(this);
        e.DateTime->setTimeSpec(Qt::UTC);
        e.DateTime->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
        e.DateTime->setObjectName(isBegin ? "edDateBeg" : "edDateEnd");
        grid->addWidget(e.DateTime, row, 1, 1, 2);
        connect(e.DateTime, &QDateTimeEdit::dateTimeChanged, this, [this, isBegin] {
            // dateTimeChanged is emitted for changes from code too, so without this test Show
            // would re-enter SetBegin or SetEnd.
            if (writing_) return;
            EditorLeft(isBegin);
            if (OnChange) OnChange(*this);
        });
        return e;
    }
    e.First = new QLineEdit(this);
    e.First->setObjectName(isBegin ? "edWeekBeg" : "edWeekEnd");
    grid->addWidget(e.First, row, 1, 1, mode_ == 0 ? 2 : 1);
    if (mode_ != 0) {
        e.Second = new QLineEdit(this);
        e.Second->setObjectName(isBegin ? "edSecBeg" : "edSecEnd");
        grid->addWidget(e.Second, row, 2);
    }
    for (QLineEdit* edit : {e.First, e.Second}) {
        if (!edit) continue;
        // textEdited reports typing but not setText, so no writing_ test is needed. The limits
        // wait for editingFinished, or they would rewrite a half-typed number.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (OnChange) OnChange(*this);
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, isBegin] { EditorLeft(isBegin); });
    }
    return e;
}

int64_t TQVX_GPSTimeForm::Read(const Editors& e) const {
    RTimeNotation n;
    if (e.DateTime) {
        n.First = static_cast<double>(kDateBase.msecsTo(e.DateTime->dateTime())) / 86400000.0;
    } else if (e.First) {
        // Blanks typed as group separators are dropped; text that is no number reads as 0.
        n.First = e.First->text().remove(' ').toDouble();
        if (e.Second) n.Second = e.Second->text().remove(' ').toDouble();
    }
    return FromTimeNotation(mode_, n);
}

int64_t TQVX_GPSTimeForm::Limited(int64_t t) const {
    if (!Limiting) return t;
    if (LowerLimit != 0 && t < LowerLimit) t = LowerLimit;
    if (UpperLimit != 0 && t > UpperLimit) t = UpperLimit;
    return t;
}

int64_t TQVX_GPSTimeForm::GetBegin() const { return Limited(Read(begin_)); }
// Without end editors the end is the value last given to SetEnd.
int64_t TQVX_GPSTimeForm::GetEnd() const { return end_.First || end_.DateTime ? Limited(Read(end_)) : endValue_; }

void TQVX_GPSTimeForm::Show(const Editors& e, int64_t t) {
    writing_ = true;
    const RTimeNotation n = ToTimeNotation(mode_, t);
    if (e.DateTime) {
        // Rounds to the nearest millisecond, because a day fraction is rarely exact in a double
        // and truncating could show the previous second.
        e.DateTime->setDateTime(kDateBase.addMSecs(std::llround(n.First * 86400000.0)));
    } else if (e.First) {
        const bool whole = mode_ >= 5;
        e.First->setText(QString::number(n.First, 'f', mode_ == 0 ? 3 : 0));
        if (e.Second) e.Second->setText(QString::number(n.Second, 'f', whole ? 0 : 3));
    }
    writing_ = false;
}

void TQVX_GPSTimeForm::SetBegin(int64_t t) {
    t = Limited(t);
    // A begin past the end is pulled back to it: with end 500, begin 700 becomes 500. An end of 0
    // counts as not set.
    if (Limiting && endValue_ != 0 && t > endValue_) t = endValue_;
    beginValue_ = t;
    Show(begin_, t);
}

void TQVX_GPSTimeForm::SetEnd(int64_t t) {
    t = Limited(t);
    if (Limiting && beginValue_ != 0 && t < beginValue_) t = beginValue_;
    endValue_ = t;
    Show(end_, t);
}

void TQVX_GPSTimeForm::EditorLeft(bool isBegin) {
    if (isBegin)
        SetBegin(Read(begin_));
    else
        SetEnd(Read(end_));
}

void TQVX_GPSTimeForm::SetControlsEnabled(bool enabled) {
    for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(enabled);
}

TQVX_TimeForm::TQVX_TimeForm(QWidget* parent) : QWidget(parent) {
    setObjectName("QVX_TimeForm");
    auto* l = new QVBoxLayout(this);
    rbSeconds = new QRadioButton("GPS time (sec)", this);
    rbWeek = new QRadioButton("GPS time (week/sec)", this);
    rbDateTime = new QRadioButton("GPS time (date/time)", this);
    rbUtc = new QRadioButton("UTC time", this);
    rbLocal = new QRadioButton("Local time", this);
    for (QRadioButton* b : {rbSeconds, rbWeek, rbDateTime, rbUtc, rbLocal}) l->addWidget(b);
    rbSeconds->setChecked(true);
}

int TQVX_TimeForm::GetTimeMode() const {
    if (rbDateTime->isChecked()) return 2;
    if (rbSeconds->isChecked()) return 0;
    if (rbUtc->isChecked()) return 3;
    if (rbLocal->isChecked()) return 4;
    return 1;
}

void TQVX_TimeForm::SetTimeMode(int mode) {
    QRadioButton* buttons[] = {rbSeconds, rbWeek, rbDateTime, rbUtc, rbLocal};
    // A mode outside 0 to 4 leaves the current choice as it is.
    if (mode >= 0 && mode < 5) buttons[mode]->setChecked(true);
}

}  // namespace qvx
