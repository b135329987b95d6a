#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

namespace qvx {

void ClipboardSetTextW(std::string_view text) {
    if (text.empty()) return;
    if (QClipboard* c = QGuiApplication::clipboard())
        c->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string ClipboardGetTextW() {
    if (QClipboard* c = QGuiApplication::clipboard()) return c->text().toStdString();
    return {};
}

}  // namespace qvx
