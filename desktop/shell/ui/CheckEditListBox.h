// An editable check list of names (a name may be followed by a tab and more
// text): double click or F2 edits a name in place, Page Up, Page Down and
// Insert add empty names and edit them, Delete removes one; two items may
// not carry the same name ("Map name exists").
#pragma once

#include "MLangForm.h"

#include <functional>

class QLineEdit;
class QListWidget;

namespace qvx {

class TCheckEditListBox : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TCheckEditListBox(QWidget* Owner = nullptr);
    void SetEditStarter(std::function<void()> Starter);
    void CheckListBoxDblClick();
    // Raises ExceptionQVX "Map name exists" when another item has the name.
    void CommitEdit();
    bool HandleListKey(int Key);
    bool HandleEditKey(int Key);

    QListWidget* CheckListBox;
    QLineEdit* Edit;
    std::function<void(QLineEdit*)> OnItemEdited;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::function<void()> starter_;
    bool committing_ = false;
};

}  // namespace qvx
