/*
 * Draws the record sets of one day or one receiver as horizontal bars over time. Two creators
 * choose the group, set the title and call Load, which reads the bars from the project database
 * and rebuilds the chart from nothing. Cutting idle record sets is left to a callback, after which
 * the same Load shows what remains.
 */
#include "RecGraphForm.h"

#include "ChartSupport.h"
#include "core/MessageDialog.h"
#include "processing/ProcessManager.h"
#include "project/ProjectProperties.h"
#include "views/EphemChartData.h"
#include "views/SourceTreeBuilder.h"

#include <QChart>
#include <QChartView>
#include <QToolBar>
#include <QValueAxis>
#include <QVBoxLayout>

namespace qvx {

TQVX_RecGraphForm::TQVX_RecGraphForm(TQVX_ProcessManager& manager, QWidget* parent) : TQVX_MLang_Form(parent), manager_(manager) {
    setObjectName("QVX_RecGraphForm");
    setMinimumSize(770, 512);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->addAction("Print", this, [this] { tbPrintClick(); });
    bar->addAction("Cut", this, [this] { tbCutClick(); });
    layout->addWidget(bar);
    AChart = new QChartView(new QChart, this);
    AChart->setObjectName("AChart");
    layout->addWidget(AChart);
    FormCreated();
}

std::unique_ptr<TQVX_RecGraphForm> TQVX_RecGraphForm::CreateForDay(TQVX_ProcessManager& m, int64_t day, QWidget* parent) {
    auto f = std::make_unique<TQVX_RecGraphForm>(m, parent);
    f->byDay_ = true;
    f->day_ = day;
    f->setWindowTitle(QString("Source: ") + QString::fromStdString(DayCaption(day)));
    // The group and the window title have to be set before this call, as Load picks its query by
    // byDay_ and copies the title onto the chart.
    f->Load();
    return f;
}

std::unique_ptr<TQVX_RecGraphForm> TQVX_RecGraphForm::CreateForReceiver(TQVX_ProcessManager& m, int32_t receiver,
                                                                        const std::string& name, QWidget* parent) {
    auto f = std::make_unique<TQVX_RecGraphForm>(m, parent);
    f->byDay_ = false;
    f->receiver_ = receiver;
    f->setWindowTitle(QString("Source: ") + QString::fromStdString(name));
    f->Load();
    return f;
}

void TQVX_RecGraphForm::Load() {
    // Time mode 0 is used when no project properties are loaded. The same mode goes to the bars
    // and to the axis title, so the two agree.
    const int mode = manager_.Properties() ? manager_.Properties()->TimeMode : 0;
    TXNV_Database& db = *manager_.ProjectDatabase();
    bars_ = byDay_ ? RecGraphForDay(db, mode, day_) : RecGraphForReceiver(db, mode, receiver_);
    QChart* chart = AChart->chart();
    ClearChart(*chart);
    chart->legend()->hide();
    chart->setTitle(windowTitle());
    auto* x = new QValueAxis(chart);
    x->setTitleText(QString::fromStdString(TimeAxisTitle(mode)));
    auto* y = new QValueAxis(chart);
    y->setTitleText("Recordset");
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // An empty group keeps its bare axes; front() below needs at least one bar.
    if (bars_.empty()) return;
    double lo = bars_.front().Begin, hi = bars_.front().End;
    for (const RRecGraphBar& b : bars_) {
        AddGanttBar(*chart, *x, *y, b.Begin, b.End, b.Row, QColor::fromRgb(b.Rgb));
        lo = std::min(lo, b.Begin);
        hi = std::max(hi, b.End);
    }
    // When all bars begin and end at one moment the axis still gets a width of 1: 10 to 10 becomes
    // 10 to 11.
    x->setRange(lo, hi > lo ? hi : lo + 1);
    // One free row is left below and above. Three bars give the range 0 to 4 with 5 ticks, so
    // ticks fall on whole numbers and the integer label format fits.
    y->setRange(0, static_cast<double>(bars_.size()) + 1);
    y->setTickCount(static_cast<int>(bars_.size()) + 2);
    y->setLabelFormat("%d");
}

void TQVX_RecGraphForm::tbSaveClick(const QString& path) { SaveChartImage(*AChart, path); }

void TQVX_RecGraphForm::tbPrintClick() { PrintChart(*AChart, this); }

void TQVX_RecGraphForm::tbCutClick() {
    if (MessageBoxFmt("Cut idle recodsets from project?", {}, MsgDlgType::Warning, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    // The callback's result is not looked at: the graph is read again either way, and also when no
    // callback is set.
    if (DeleteIdleRecordsets) DeleteIdleRecordsets();
    Load();
}

}  // namespace qvx
