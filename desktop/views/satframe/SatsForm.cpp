#include "SatsForm.h"

#include "core/Params.h"

#include <algorithm>

#include <QGroupBox>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qvx {

namespace {

// The six status pictures: not observed, used, unhealthy, not used, excluded, forbidden.
QIcon StatusIcon(int index) {
    static const QColor colours[] = {QColor(200, 200, 200), QColor(0, 128, 0), QColor(255, 191, 0),
                                     QColor(0, 0, 255),     QColor(255, 0, 0), QColor(0, 0, 0)};
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setBrush(colours[index]);
    painter.setPen(colours[index].darker());
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(p);
}

}  // namespace

TQVX_SatsForm::TQVX_SatsForm(QWidget* parent) : QWidget(parent) {
    setObjectName("QVX_SatsForm");
    // The program settings' systems (Options > Satellites): before, the
    // built-in ones whatever the settings said, so a new project's list
    // processed GPS and GLONASS alone.
    ImportSystems = ImportSystemsMask(), SatCalcTypes = ProcessingSystemsMask();
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
}

void TQVX_SatsForm::LoadSatellites(const TQVX_SatArrayNew& sats) {
    record_.LoadSatellites(sats, SatCalcTypes);
    Rebuild();
}

void TQVX_SatsForm::LoadDefaults() {
    record_.LoadDefaults(ImportSystems, SatCalcTypes);
    Rebuild();
}

void TQVX_SatsForm::LoadObserved(uint16_t systems, const gnss::models::SatSet& sats) {
    RSatSelection r;
    r.Systems = systems;
    r.Shown = sats;
    for (int n = 1; n < 256; ++n)
        if (sats[static_cast<size_t>(n)] && IsShownSatNumber(n)) r.Status[static_cast<size_t>(n)] = ssObserved | ssUsed;
    LoadRecord(r);
}

void TQVX_SatsForm::LoadRecord(const RSatSelection& record) {
    record_ = record;
    Rebuild();
}

QToolButton* TQVX_SatsForm::SatIcon(int number) const {
    return number > 0 && number < 256 ? icons_[static_cast<size_t>(number)] : nullptr;
}

void TQVX_SatsForm::Rebuild() {
    hide();
    for (QGroupBox* b : boxes_) delete b;
    boxes_.clear();
    std::fill(icons_.begin(), icons_.end(), nullptr);
    // A cell holds the status picture and a two-digit number whole; the
    // "All" buttons hold their text.
    const auto hint = [this](const QString& text) {
        QToolButton probe;
        probe.setFont(font());
        probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        probe.setAutoRaise(true);
        probe.setIcon(StatusIcon(1));
        probe.setText(text);
        return probe.sizeHint();
    };
    const QSize number = hint("00"), allHint = hint("All");
    const int cell = std::max(30, number.width());
    const int allWidth = std::max(40, allHint.width());
    const int rowHeight = std::max({16, number.height(), allHint.height()});
    for (int system : record_.VisibleSystems()) {
        auto* box = new QGroupBox(QString::fromStdString(SystemIndexToName(system)), this);
        box->setProperty("system", system);
        int column = 0, row = 0;
        int first = 0, last = 0, count = 0;
        gnss::models::SatIterationRange(system, first, last, count);
        // in the order of their numbers within the system (BeiDou's are in two runs)
        for (int inSystem = 1; inSystem <= count; ++inSystem) {
            const int n = gnss::models::MakeSatNumber(inSystem, system);
            if (n == 0 || !record_.Shown[static_cast<size_t>(n)]) continue;
            auto* icon = new QToolButton(box);
            icon->setObjectName(QString("sat%1").arg(n));
            icon->setText(QString::number(inSystem));
            icon->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            icon->setAutoRaise(true);
            icon->setGeometry(2 + column * cell, 15 + row * rowHeight, cell, rowHeight);
            icon->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(icon, &QToolButton::clicked, this, [this, n] { SatClick(n); });
            connect(icon, &QToolButton::customContextMenuRequested, this, [this, n, icon](const QPoint& at) {
                const uint8_t s = record_.Status[static_cast<size_t>(n)];
                if (!(s & ssObserved) || (s & ssExcluded)) return;
                QMenu menu;
                QAction* forbidden = menu.addAction("Forbidden");
                forbidden->setCheckable(true);
                forbidden->setChecked(s & ssForbidden);
                if (menu.exec(icon->mapToGlobal(at)) == forbidden) ToggleForbidden(n);
            });
            icons_[static_cast<size_t>(n)] = icon;
            Redraw(n);
            if (++column == RowCount) {
                column = 0;
                ++row;
            }
        }
        for (bool include : {true, false}) {
            auto* all = new QToolButton(box);
            all->setText("All");
            all->setIcon(StatusIcon(include ? 1 : 4));
            all->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            all->setAutoRaise(true);
            all->setGeometry(RowCount * cell + 2, include ? 15 : 15 + rowHeight, allWidth, rowHeight);
            connect(all, &QToolButton::clicked, this, [this, system, include] { AllClick(system, include); });
        }
        // A last row that is not full still needs its height.
        const int rows = row + (column > 0 ? 1 : 0);
        box->setMinimumHeight(std::max(15 + rows * rowHeight, 15 + 2 * rowHeight) + 8);
        box->setMinimumWidth(RowCount * cell + allWidth + 8);
        layout()->addWidget(box);
        boxes_.push_back(box);
    }
    show();
}

void TQVX_SatsForm::Redraw(int number) {
    if (QToolButton* icon = SatIcon(number))
        icon->setIcon(StatusIcon(SatStatusIcon(record_.Status[static_cast<size_t>(number)])));
}

void TQVX_SatsForm::SatClick(int number) {
    const uint8_t status = record_.ToggleExcluded(number);
    Redraw(number);
    if (OnChange) OnChange(*this, number, status);
}

void TQVX_SatsForm::AllClick(int system, bool include) {
    for (int n = 1; n < 256; ++n) {
        if (gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n)) != system) continue;
        uint8_t& s = record_.Status[static_cast<size_t>(n)];
        s = include ? static_cast<uint8_t>(s & ~ssExcluded) : static_cast<uint8_t>((s | ssExcluded) & ~ssForbidden);
    }
    Rebuild();
    if (OnChange) OnChange(*this, 0, 0);
}

void TQVX_SatsForm::ToggleForbidden(int number) {
    if (!record_.ToggleForbidden(number)) return;
    Redraw(number);
    if (OnChange) OnChange(*this, 0, 0);
}

}  // namespace qvx
