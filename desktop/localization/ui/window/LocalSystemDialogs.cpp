/*
 * Runs small modal dialogs that each return one choice, plus a helper that reads a file into a
 * string. Cancelling comes back as an empty optional or a null pointer, so callers test the result
 * before using it. Texts are held as std::string and converted to and from QString at the dialog's
 * edge.
 */
#include "LocalSystemDialogs.h"
#include "utils/Text.h"

#include "FormHelpers.h"
#include "core/ProgramDatabase.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QStringList>
#include <QVBoxLayout>

#include <fstream>
#include <iterator>

namespace qvx {

using formhelpers::Q;
using formhelpers::S;

// The query must supply the columns Name, Datum and GroupID; Datum fills Definition. An empty
// `keep` accepts every row.
std::optional<TFavoriteChoice> ChooseFavoriteSystem(QWidget* owner, TXNV_Database& db, const std::string& query,
                                                    const std::function<bool(const std::string&)>& keep) {
    std::vector<TFavoriteChoice> rows;
    for (auto rs = db.OpenRecordset(query); !rs->Eof(); rs->MoveNext()) {
        TFavoriteChoice row{rs->GetString("Name"), rs->GetString("Datum"), rs->GetInteger("GroupID")};
        if (!keep || keep(row.Definition)) rows.push_back(std::move(row));
    }
    QDialog dlg(owner);
    dlg.setWindowTitle("Open Localization");
    auto* l = new QVBoxLayout(&dlg);
    auto* list = new QListWidget(&dlg);
    list->setObjectName("OpenList");
    l->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    l->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // List items are added in the order of `rows` and the list is not sorted, so the current row
    // number is also the index of the record returned below.
    for (const auto& row : rows) list->addItem(Q(row.Name));
    if (list->count()) list->setCurrentRow(0);
    // With no rows the dialog still opens, but the current row is -1, so OK gives the same empty
    // result as Cancel.
    if (dlg.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
    return rows[static_cast<size_t>(list->currentRow())];
}

std::optional<std::string> AskTemplateName(QWidget* owner, const std::string& current) {
    bool ok = false;
    const QString name = QInputDialog::getText(owner, "Save localization template", "Name", QLineEdit::Normal, Q(current), &ok);
    if (!ok || name.trimmed().isEmpty()) return std::nullopt;
    return S(name.trimmed());
}

// The result points into `found`, so the caller must keep that vector alive and unchanged while
// using it. An empty vector gives null without a dialog, just as cancelling does.
const std::pair<std::string, std::string>* ChooseNamedText(QWidget* owner,
                                                           const std::vector<std::pair<std::string, std::string>>& found,
                                                           const QString& label) {
    if (found.empty()) return nullptr;
    if (found.size() == 1) return &found.front();
    QStringList names;
    for (const auto& f : found) names << Q(f.first);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(owner, "Import", label, names, 0, false, &ok);
    if (!ok) return nullptr;
    // The dialog returns the chosen text, not its position, so the index is looked up again among
    // the names.
    const int at = static_cast<int>(names.indexOf(chosen));
    return at < 0 ? nullptr : &found[static_cast<size_t>(at)];
}

// The reader's error text is dropped here, so an empty result does not tell an empty file from a
// failed read.
std::string ReadWholeFile(const std::string& path) {
    std::string content, error;
    text::ReadWholeFile(path, content, error);
    return content;
}

}  // namespace qvx
