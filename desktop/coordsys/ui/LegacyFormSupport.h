// Small pieces the legacy coordinate windows share.
#pragma once

#include "shell/RecordsetGridModel.h"
#include "FormHelpers.h"

#include <QComboBox>
#include <QString>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qvx::legacyforms {

using formhelpers::Q;
using formhelpers::S;

using formhelpers::Named;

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
