#include "TimeConverterForm.h"

#include "gnss/GpsTime.h"
#include "views/TimeNotation.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace qvx {

namespace {

// Date-time values count days from 1899-12-30.
QDateTime DateTimeOfValue(double value) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return base.addMSecs(std::llround(value * 86400000.0));
}

double ValueOfDateTime(const QDateTime& dt) {
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return static_cast<double>(base.msecsTo(dt)) / 86400000.0;
}

QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

TQVX_TimeConverterForm::TQVX_TimeConverterForm(std::function<int64_t()> clock, QWidget* parent)
    : TQVX_MLang_Form(parent) {
    setObjectName("QVX_TimeConverterForm");
    setWindowTitle("Time converter");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    for (int i = 0; i < kRows; ++i) {
        Row& row = rows_[static_cast<size_t>(i)];
        row.Mode = kConverterRows[i].Mode;
        grid->addWidget(new QLabel(kConverterRows[i].Label, this), i, 0);
        if (row.Mode == 2 || row.Mode == 3) {
            row.DateTime = new QDateTimeEdit(this);
            row.DateTime->setTimeSpec(Qt::UTC);
            row.DateTime->setDisplayFormat("dd/MM/yyyy HH:mm:ss");
            row.DateTime->setObjectName(QString("edDateTime%1").arg(i));
            grid->addWidget(row.DateTime, i, 1, 1, 2);
            connect(row.DateTime, &QDateTimeEdit::dateTimeChanged, this, [this, i] { RowEdited(i); });
            continue;
        }
        row.First = new QLineEdit(this);
        row.First->setObjectName(QString("edFirst%1").arg(i));
        grid->addWidget(row.First, i, 1, 1, row.Mode == 0 ? 2 : 1);
        connect(row.First, &QLineEdit::editingFinished, this, [this, i] { RowEdited(i); });
        if (row.Mode != 0) {
            row.Second = new QLineEdit(this);
            row.Second->setObjectName(QString("edSecond%1").arg(i));
            grid->addWidget(row.Second, i, 2);
            connect(row.Second, &QLineEdit::editingFinished, this, [this, i] { RowEdited(i); });
        }
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("Close", this);
    ok->setObjectName("OKBtn");
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    const int64_t now = clock ? clock() : CurrentGpsTime();
    ShowTime(now - now % kTicksPerSecond);
    FormCreated();
}

int64_t TQVX_TimeConverterForm::ReadRow(int index) const {
    const Row& row = rows_[static_cast<size_t>(index)];
    if (row.DateTime) return FromTimeNotation(row.Mode, {ValueOfDateTime(row.DateTime->dateTime()), 0});
    RTimeNotation n;
    n.First = row.First->text().remove(' ').toDouble();
    if (row.Second) n.Second = row.Second->text().remove(' ').toDouble();
    return FromTimeNotation(row.Mode, n);
}

void TQVX_TimeConverterForm::ShowRow(int index, int64_t t) {
    const Row& row = rows_[static_cast<size_t>(index)];
    const RTimeNotation n = ToTimeNotation(row.Mode, t);
    if (row.DateTime) {
        row.DateTime->setDateTime(DateTimeOfValue(n.First));
        return;
    }
    const bool wholeSeconds = row.Mode >= 5;
    row.First->setText(Number(n.First, row.Mode == 0 ? 3 : 0));
    if (row.Second) row.Second->setText(Number(n.Second, wholeSeconds ? 0 : 3));
}

void TQVX_TimeConverterForm::ShowTime(int64_t t, int skip) {
    writing_ = true;
    for (int i = 0; i < kRows; ++i)
        if (i != skip) ShowRow(i, t);
    writing_ = false;
}

void TQVX_TimeConverterForm::RowEdited(int index) {
    if (writing_) return;
    int64_t t = ReadRow(index);
    t -= ((t % kTicksPerSecond) + kTicksPerSecond) % kTicksPerSecond;
    ShowTime(t, index);
}

}  // namespace qvx
