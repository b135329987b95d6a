#include "QtMessageDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace qvx {
namespace {

struct ButtonMap {
    MsgDlgBtn button;
    QMessageBox::StandardButton standard;
};

const ButtonMap kButtons[] = {
    {MsgDlgBtn::Yes, QMessageBox::Yes},         {MsgDlgBtn::No, QMessageBox::No},
    {MsgDlgBtn::OK, QMessageBox::Ok},           {MsgDlgBtn::Cancel, QMessageBox::Cancel},
    {MsgDlgBtn::Abort, QMessageBox::Abort},     {MsgDlgBtn::Retry, QMessageBox::Retry},
    {MsgDlgBtn::Ignore, QMessageBox::Ignore},   {MsgDlgBtn::All, QMessageBox::YesToAll},
    {MsgDlgBtn::NoToAll, QMessageBox::NoToAll}, {MsgDlgBtn::YesToAll, QMessageBox::YesToAll},
    {MsgDlgBtn::Help, QMessageBox::Help},
};

QMessageBox::Icon IconOf(MsgDlgType t) {
    switch (t) {
        case MsgDlgType::Warning:
            return QMessageBox::Warning;
        case MsgDlgType::Error:
            return QMessageBox::Critical;
        case MsgDlgType::Information:
            return QMessageBox::Information;
        case MsgDlgType::Confirmation:
            return QMessageBox::Question;
        case MsgDlgType::Custom:
            return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

QString TitleOf(MsgDlgType t) {
    switch (t) {
        case MsgDlgType::Warning:
            return QStringLiteral("Warning");
        case MsgDlgType::Error:
            return QStringLiteral("Error");
        case MsgDlgType::Information:
            return QStringLiteral("Information");
        case MsgDlgType::Confirmation:
            return QStringLiteral("Confirm");
        case MsgDlgType::Custom:
            return QGuiApplication::applicationDisplayName();
    }
    return {};
}

}  // namespace

int QtMessageDialogService::Show(const MessageDialogRequest& r) {
    QMessageBox box(IconOf(r.type), TitleOf(r.type), QString::fromUtf8(r.text.data(), static_cast<int>(r.text.size())));
    std::vector<std::pair<QAbstractButton*, MsgDlgBtn>> made;
    for (const auto& m : kButtons) {
        if (!r.buttons.Has(m.button)) continue;
        QAbstractButton* b;
        if (m.button == MsgDlgBtn::All)
            b = box.addButton(QStringLiteral("&All"), QMessageBox::AcceptRole);
        else
            b = box.addButton(m.standard);
        made.emplace_back(b, m.button);
        if (m.button == r.defaultButton)
            if (auto pb = qobject_cast<QPushButton*>(b)) box.setDefaultButton(pb);
    }
    if (made.empty()) made.emplace_back(box.addButton(QMessageBox::Ok), MsgDlgBtn::OK);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        box.adjustSize();
        box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
    for (const auto& [b, id] : made)
        if (box.clickedButton() == b) return ResultOfButton(id);
    return r.buttons.Has(MsgDlgBtn::Cancel) ? mrCancel : mrNone;
}

void QtMessageDialogService::ShowStandardError(const std::string& text) {
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), QString::fromStdString(text));
}

}  // namespace qvx
