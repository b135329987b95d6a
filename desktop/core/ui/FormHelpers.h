// Small pieces many windows share: text conversions, component names, file filters.
#pragma once

#include <QHBoxLayout>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <string>

namespace qvx::formhelpers {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// A component with its name, as the texts of table Dfm find it.
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// A filter "Text (*.x)|*.x|..." in the form the Qt file dialogs take.
inline QString QtFilter(const std::string& filter) {
    const QStringList parts = Q(filter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) out << parts[i];
    return out.join(";;");
}

// Two buttons centred in a row of their own (the layout of panel, where given).
inline QHBoxLayout* CentredButtons(QPushButton* ok, QPushButton* cancel, QWidget* panel = nullptr) {
    auto* row = panel ? new QHBoxLayout(panel) : new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addSpacing(8);
    row->addWidget(cancel);
    row->addStretch();
    return row;
}

// A dialog's OK and Cancel buttons, centred in a row of their own.
inline QHBoxLayout* OkCancelRow(QPushButton*& ok, QPushButton*& cancel, bool okIsDefault = true) {
    ok = Named(new QPushButton("OK"), "OKBtn");
    ok->setDefault(okIsDefault);
    cancel = Named(new QPushButton("Cancel"), "CancelBtn");
    return CentredButtons(ok, cancel);
}

}  // namespace qvx::formhelpers
