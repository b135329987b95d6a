#include "TimeConverterForm.h"

#include "gnss/TimeScales.h"
#include "views/TimeNotation.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

TQVX_TimeConverterForm::TQVX_TimeConverterForm(std::function<int64_t()> clock, QWidget* parent) : TQVX_MLang_Form(parent) {
    setObjectName("QVX_TimeConverterForm");
    setWindowTitle("Time converter");
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < kRows; ++i) {
        auto* row = new TQVX_GPSTimeForm(kConverterRows[i].Mode, this, true, kConverterRows[i].Label);
        row->Limiting = false;
        row->OnChange = [this, i](TQVX_GPSTimeForm&) { RowEdited(i); };
        rows_[static_cast<size_t>(i)] = row;
        layout->addWidget(row);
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
    ShowTime(now - now % gnss::models::kTicksPerSecond);
    FormCreated();
}

void TQVX_TimeConverterForm::ShowTime(int64_t t, int skip) {
    writing_ = true;
    for (int i = 0; i < kRows; ++i)
        if (i != skip) rows_[static_cast<size_t>(i)]->SetBegin(t);
    writing_ = false;
}

void TQVX_TimeConverterForm::RowEdited(int index) {
    if (writing_) return;
    int64_t t = ReadRow(index);
    t -= ((t % gnss::models::kTicksPerSecond) + gnss::models::kTicksPerSecond) % gnss::models::kTicksPerSecond;
    ShowTime(t, index);
}

}  // namespace qvx
