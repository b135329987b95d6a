// Dialogs the two control-point windows share: a stored system chosen from the
// favourites, the name a template is saved under, and one localization out of
// the several a .qcs file may hold.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace qvx {

class TXNV_Database;

struct TFavoriteChoice {
    std::string Name;
    std::string Definition;
    int GroupId = 0;
};

// The favourites `query` returns whose definition `keep` accepts, in an
// "Open Localization" list; nothing when the user cancels. Database errors
// are thrown before the dialog shows.
std::optional<TFavoriteChoice> ChooseFavoriteSystem(QWidget* owner, TXNV_Database& db, const std::string& query,
                                                    const std::function<bool(const std::string&)>& keep);

// The trimmed name for "Save localization template"; nothing when cancelled or blank.
std::optional<std::string> AskTemplateName(QWidget* owner, const std::string& current);

// One of the named texts: the only one without asking, otherwise the user's
// pick under `label`; null when the user cancels.
const std::pair<std::string, std::string>* ChooseNamedText(QWidget* owner,
                                                           const std::vector<std::pair<std::string, std::string>>& found,
                                                           const QString& label);

// The whole file as bytes (empty when it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace qvx
