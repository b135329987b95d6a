// Small pieces many windows share: text conversions, component names, file filters.
#pragma once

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

}  // namespace qvx::formhelpers
