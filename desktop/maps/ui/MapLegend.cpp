#include "MapLegend.h"

#include "ThemeIcons.h"
#include "core/ResStrings.h"
#include "maps/MapDrawing.h"
#include "maps/Styles.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qvx {

namespace {

constexpr uint32_t kMsgLanguageChanged = 20307;

QPointer<TMapLegend>& Instance() {
    static QPointer<TMapLegend> legend;
    return legend;
}

QImage Picture(int image) {
    const QIcon icon = CommandIcon(image);
    return icon.isNull() ? QImage() : icon.pixmap(16, 16).toImage();
}

// A narrow picture as a curved track of six copies; a wider one once.
QImage EntryImage(const TMapLegend::Entry& e) {
    QImage out(24, 24, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    if (e.Style) {
        QRect square(0, 0, 16, 16);
        if (!e.Style->Symbol.isNull()) {
            QPainter(&out).drawImage(square, e.Style->Symbol);
        } else {
            DrawStyledPath(square, out, {QPointF(2, 14), QPointF(8, 6), QPointF(14, 2)}, false, false, *e.Style);
        }
        return out;
    }
    QPainter p(&out);
    if (e.Picture.width() < 11) {
        for (const QPoint at : {QPoint(4, 4), QPoint(8, 4), QPoint(12, 6), QPoint(14, 10), QPoint(14, 14), QPoint(12, 18)})
            p.drawImage(at, e.Picture);
    } else {
        p.drawImage(QPoint(2, 0), e.Picture);
    }
    return out;
}

}  // namespace

TMapLegend* TMapLegend::Current() { return Instance(); }

TMapLegend* TMapLegend::ShowLegend(QWidget* owner, StyleOfKind styles) {
    if (!Instance()) Instance() = new TMapLegend(owner, std::move(styles));
    Instance()->show();
    Instance()->raise();
    return Instance();
}

TMapLegend::TMapLegend(QWidget* owner, StyleOfKind styles) : TQVX_MLang_Form(owner, true), styles_(std::move(styles)) {
    setObjectName("MapLegend");
    setWindowTitle("Legend");
    setWindowFlags(Qt::Tool);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lbVectors = new QListWidget(this);
    lbVectors->setObjectName("lbVectors");
    lbVectors->setIconSize(QSize(24, 24));
    lbVectors->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addWidget(lbVectors);
    resize(330, 520);
    BuildEntries();
}

TMapLegend::~TMapLegend() {
    if (Instance() == this) Instance() = nullptr;
}

void TMapLegend::BuildEntries() {
    entries_.clear();
    auto heading = [this](int text) { entries_.push_back({GetStr(text) + " :", {}, nullptr, true}); };
    auto picture = [this](const std::string& text, int image) { entries_.push_back({text, Picture(image), nullptr}); };
    auto style = [this](const std::string& text, int kind) { entries_.push_back({text, {}, styles_ ? styles_(kind) : nullptr}); };
    // A style's picture alone: its symbol.
    auto stylePicture = [this](const std::string& text, int kind) {
        const TXNV_LayerProps* s = styles_ ? styles_(kind) : nullptr;
        entries_.push_back(
            {text, s && !s->Symbol.isNull() ? s->Symbol.scaled(16, 16) : QImage(), s && s->Symbol.isNull() ? s : nullptr});
    };
    const std::pair<int, int> siteKinds[] = {{735, 25}, {740, 73}, {743, 48},  {744, 23},
                                             {745, 71}, {746, 75}, {741, 105}, {742, 106}};
    heading(203);
    for (const auto& [text, image] : siteKinds) picture(GetStr(text), image);
    heading(514);
    const int stopImages[] = {67, 109, 47, 110, 109, 0, 109, 109};
    for (int k = 0; k < 8; ++k)
        if (k != 5) picture(GetStr(siteKinds[k].first), stopImages[k]);
    heading(172);
    picture(GetStr(747), 9), picture(GetStr(748), 108), picture(GetStr(738), 107);
    heading(246);
    picture(GetStr(238), 0), picture(GetStr(234), 16), picture(GetStr(239), 41);
    std::string unknown = GetStr(84);
    if (const size_t blank = unknown.find(' '); blank != std::string::npos) unknown = unknown.substr(0, blank + 1);
    picture(unknown, 7);
    picture(GetStr(749), 20);
    stylePicture(GetStr(750), 3);
    heading(210);
    style(GetStr(383), 4);
    stylePicture(GetStr(533), 7);
    heading(205);
    stylePicture(GetStr(234), 5);
    style(GetStr(238), 5);
    heading(204);
    stylePicture(GetStr(234), 6);
    style(GetStr(238), 6);
    heading(724);
    picture(GetStr(768), 103);
    picture("Scripps Orbit and Permanent Array Center(SOPAC)", 104);
    heading(275);
    picture(GetStr(302), 69);

    lbVectors->clear();
    for (const Entry& e : entries_) {
        auto* item = new QListWidgetItem(QString::fromStdString(e.Text), lbVectors);
        if (e.Heading()) {
            QFont f = item->font();
            f.setBold(true);
            item->setFont(f);
        } else {
            item->setIcon(QIcon(QPixmap::fromImage(EntryImage(e))));
        }
    }
}

void TMapLegend::showEvent(QShowEvent* e) {
    BuildEntries();
    TQVX_MLang_Form::showEvent(e);
}

void TMapLegend::closeEvent(QCloseEvent* e) {
    if (Closed) Closed();
    if (Instance() == this) Instance() = nullptr;
    TQVX_MLang_Form::closeEvent(e);
}

void TMapLegend::WndProc(const platform::WindowMessage& message) {
    if (message.id == kMsgLanguageChanged) BuildEntries();
    TQVX_MLang_Form::WndProc(message);
}

}  // namespace qvx
