#include "TimeLineForm.h"

#include "ChartSupport.h"
#include "core/ResStrings.h"
#include "gnss/TimeScales.h"
#include "views/EphemChartData.h"

#include <QCategoryAxis>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QChart>
#include <QChartView>
#include <QMouseEvent>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qvx {

namespace {

QColor ColourOf(BarColour c) {
    switch (c) {
        case BarColour::Green:
            return QColor(0, 128, 0);
        case BarColour::Red:
            return QColor(255, 0, 0);
        case BarColour::Blue:
            return QColor(0, 0, 255);
        case BarColour::Orange:
            return QColor(255, 191, 0);
        case BarColour::Silver:
            return QColor(192, 192, 192);
    }
    return Qt::black;
}

}  // namespace

TQVX_TimeLineForm::TQVX_TimeLineForm(QWidget* parent) : QWidget(parent) {
    setObjectName("QVX_TimeLineForm");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AChart = new QChartView(new QChart, this);
    AChart->setObjectName("AChart");
    AChart->viewport()->installEventFilter(this);
    layout->addWidget(AChart);
}

void TQVX_TimeLineForm::SetData(TQVX_SatArrayNew* sats, const RTimeLineInput& input, int64_t interval, int timeMode) {
    sats_ = sats;
    input_ = input;
    interval_ = interval;
    mode_ = timeMode;
    Draw();
}

void TQVX_TimeLineForm::Draw() {
    QChart* chart = AChart->chart();
    ClearChart(*chart);
    chart->legend()->hide();
    if (!sats_) return;
    bars_ = TimeLineBars(*sats_, input_);
    // The time axis of the time mode: GPS seconds or seconds of the week
    // (modes 0, 1), else the wall-clock time of the mode's scale.
    QAbstractAxis* x = MakeTimeAxis(mode_);
    x->setParent(chart);
    x->setTitleText(QString::fromStdString(TimeAxisTitle(mode_)));
    const double x0 = ChartX(input_.DataBegin), x1 = std::max(ChartX(input_.DataEnd), x0 + (mode_ >= 2 ? 1000 : 1));
    if (auto* vx = qobject_cast<QValueAxis*>(x))
        vx->setRange(x0, x1);
    else
        x->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(x0))),
                    QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(x1))));
    auto* y = new QCategoryAxis(chart);
    y->setReverse(true);
    y->setTruncateLabels(false);
    y->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    y->append(QString::fromStdString(GetStr(446)), -1);
    for (int i = 0; i < sats_->Count(); ++i)
        y->append(QString::fromStdString(SatRowLabel(static_cast<gnss::models::SatNumber>(sats_->Items(i).Number))), i);
    y->setRange(-2, sats_->Count());
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (const RTimeLineBar& b : bars_) AddGanttBar(*chart, *x, *y, ChartX(b.Begin), ChartX(b.End), b.Row, ColourOf(b.Colour));
}

double TQVX_TimeLineForm::ChartX(int64_t t) const { return ChartTimeX(mode_, t); }

double TQVX_TimeLineForm::SecondsOfChartX(double x) const {
    // The axis runs linearly from the data's start: seconds, or milliseconds on a date axis.
    const double perSecond = mode_ >= 2 ? 1000.0 : 1.0;
    return static_cast<double>(input_.DataBegin) / gnss::models::kTicksPerSecond + (x - ChartX(input_.DataBegin)) / perSecond;
}

bool TQVX_TimeLineForm::ChartClick(double x, double y, bool right, bool ctrl) {
    if (!sats_) return false;
    const auto click = SnapTimeLineClick(x, y, interval_, sats_->Count());
    if (!click) return false;
    if (click->Row == -1) {
        (right ? input_.WindowEnd : input_.WindowBegin) = click->Time;
        if (OnWindowChanged) OnWindowChanged(input_.WindowBegin, input_.WindowEnd);
    } else {
        TQVX_SatNew& sat = sats_->Items(click->Row);
        const int set = right ? (ctrl ? 3 : 1) : (ctrl ? 2 : 0);
        const int other = set ^ 1;
        sat.SetCutTime(set, click->Time);
        if (sat.GetCutTime(other) == 0) sat.SetCutTime(other, right ? input_.DataBegin : input_.DataEnd);
        if (OnCutChanged) OnCutChanged(sat);
    }
    Draw();
    return true;
}

bool TQVX_TimeLineForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == AChart->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF value = AChart->chart()->mapToValue(AChart->mapToScene(e->position().toPoint()));
        ChartClick(SecondsOfChartX(value.x()), value.y(), e->button() == Qt::RightButton, e->modifiers() & Qt::ControlModifier);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qvx
