// What the camera-event windows share: the file filters of their dialogs,
// the tree item roles, small edit and button builders, the error message
// and the session's import folder.
#pragma once

#include "FormHelpers.h"
#include "core/Exceptions.h"
#include "core/MessageDialog.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <exception>
#include <filesystem>
#include <string>

namespace qvx::eventforms {

using namespace formhelpers;

inline constexpr const char* kImageFilter =
    "Bitmap images (*.bmp)|*.bmp|JPEG images (*.jpg, *.jpeg)|*.jpg;*.jpeg|PNG images (*.png)|*.png|TIFF images "
    "(*.tif)|*.tif|GIF images (*.gif)|*.gif";
inline constexpr const char* kEventFilter = "Event files (*.EV?)|*.EV?|XA files (*.dat)|*.dat";
inline constexpr const char* kXAFilter = "XA files (*.dat)|*.dat";

// Tree item roles.
inline constexpr int kFileRole = Qt::UserRole + 1;      // FileID on every node below the dates
inline constexpr int kSolutionRole = Qt::UserRole + 2;  // -1 navigation, a solution's id, 0 none
inline constexpr int kObjectRole = Qt::UserRole + 3;    // the solution object of a level-4 node
inline constexpr int kHeaderRole = Qt::UserRole + 4;    // the file has an events header

inline QDoubleSpinBox* Number(const char* name, int decimals) {
    auto* e = Named(new QDoubleSpinBox, name);
    e->setRange(-1e9, 1e9);
    e->setDecimals(decimals);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

inline QLineEdit* ReadOnlyEdit(const char* name) {
    auto* e = Named(new QLineEdit, name);
    e->setReadOnly(true);
    return e;
}

// OK and Cancel 4 pixels left and right of the panel's centre.
inline QHBoxLayout* ButtonPanel(QPushButton* ok, QPushButton* cancel) {
    auto* l = new QHBoxLayout;
    l->addStretch();
    l->addWidget(ok);
    l->addSpacing(8);
    l->addWidget(cancel);
    l->addStretch();
    return l;
}

inline void ShowExceptionMessage(const std::exception& e) {
    MessageBoxFmt("%s", {ExceptionWide::GetMessage(e)}, MsgDlgType::Error, {MsgDlgBtn::OK});
}

inline std::string Folder(const std::string& file) { return std::filesystem::path(file).parent_path().string(); }

// The remembered import folder of this session.
inline std::string& ImportFolder() {
    static std::string folder;
    return folder;
}

}  // namespace qvx::eventforms
