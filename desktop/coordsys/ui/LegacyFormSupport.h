// Small pieces the legacy coordinate windows share.
#pragma once

#include "shell/RecordsetGridModel.h"

#include <QComboBox>
#include <QString>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qvx::legacyforms {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// A component with its name, as the texts of table Dfm find it.
template <class W>
W* Named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// Shows only these fields, in this order, with these titles.
inline void ShowOnly(TRecordsetGridModel& model, std::initializer_list<std::pair<const char*, std::string>> fields) {
    for (int i = 0; i < model.FieldCount(); ++i) model.Field(i).Visible = false;
    int position = 0;
    for (const auto& [name, title] : fields)
        if (TGridField* f = model.FindField(name)) {
            f->Visible = true;
            f->Tag = 1;
            f->DisplayLabel = title;
            model.MoveField(name, position++);
        }
}

inline std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (s.empty() ? "\"" : ", \"") + n + "\"";
    return s;
}

// The item carrying that id, none when absent.
inline void SelectData(QComboBox* c, int id) { c->setCurrentIndex(c->findData(id)); }
inline int DataOf(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : c->currentData().toInt(); }

}  // namespace qvx::legacyforms
