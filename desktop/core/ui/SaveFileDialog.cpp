#include "SaveFileDialog.h"

#include "core/FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QString>

namespace qvx {

void InstallQtSaveFileDialog() {
    SetSaveFileDialog([](const SaveFileRequest& r) -> std::optional<std::string> {
        QFileDialog dialog(nullptr, QString::fromStdString(r.title));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Filters come as "Text files (*.txt)|*.txt|..." pairs: keep the captions.
        QStringList filters;
        const QStringList parts = QString::fromStdString(r.filter).split('|');
        for (qsizetype i = 0; i < parts.size(); i += 2) filters << parts[i];
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        if (!r.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(r.defaultExt).remove('.'));
        if (!r.initialDir.empty()) dialog.setDirectory(QString::fromStdString(r.initialDir));
        if (!r.fileName.empty()) dialog.selectFile(QString::fromStdString(r.fileName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        QCoreApplication::processEvents();  // let the pending window messages run
        return dialog.selectedFiles().front().toStdString();
    });
}

}  // namespace qvx
