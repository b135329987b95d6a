/*
 * Lets a user rename, add and remove list rows in place, with one line edit laid over the current
 * row. The event filter passes key presses from both widgets to the two key handlers, which start
 * an edit through starter_ or end it by giving the focus back to the list. Losing the focus is
 * what commits: the filter then calls CommitEdit, which writes the name into the current item. So
 * the current row must not change before the focus has left the editor.
 */
#include "CheckEditListBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace qvx {

namespace {

QString NameOf(const QString& text) {
    const int tab = text.indexOf('\t');
    return tab < 0 ? text : text.left(tab);
}

}  // namespace

TCheckEditListBox::TCheckEditListBox(QWidget* Owner) : TQVX_MLang_Form(Owner, true) {
    setWindowTitle("CheckEditListBox");
    auto* l = new QVBoxLayout(this);
    CheckListBox = new QListWidget(this);
    CheckListBox->setObjectName("CheckListBox");
    l->addWidget(CheckListBox);
    // A child of the viewport, so the rectangles from visualItemRect fit its geometry unchanged.
    Edit = new QLineEdit(CheckListBox->viewport());
    Edit->setObjectName("Edit");
    Edit->setFrame(false);
    Edit->hide();
    Edit->installEventFilter(this);
    CheckListBox->installEventFilter(this);
    connect(CheckListBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (starter_) starter_();
    });
    SetEditStarter([this] { CheckListBoxDblClick(); });
    FormCreated();
}

// Replaces what double click, F2, new rows and arrow moves run; an empty function turns starting
// off, as the callers test it first.
void TCheckEditListBox::SetEditStarter(std::function<void()> Starter) { starter_ = std::move(Starter); }

void TCheckEditListBox::CheckListBoxDblClick() {
    QListWidgetItem* item = CheckListBox->currentItem();
    if (!item) return;
    Edit->setText(NameOf(item->text()));
    Edit->setFont(CheckListBox->font());
    const QRect r = CheckListBox->visualItemRect(item);
    Edit->setGeometry(r.left(), r.top() - 2, r.width(), r.height() + 4);
    Edit->show();
    Edit->setFocus();
    Edit->selectAll();
}

void TCheckEditListBox::CommitEdit() {
    Edit->hide();
    QListWidgetItem* item = CheckListBox->currentItem();
    if (!item) return;
    const QString name = NameOf(Edit->text());
    // The item itself is skipped, so it may keep its name. The parts before a tab are compared:
    // "Hill" clashes with "Hill\t7", and on a clash the item keeps its old text.
    for (int i = 0; i < CheckListBox->count(); ++i) {
        QListWidgetItem* other = CheckListBox->item(i);
        if (other != item && NameOf(other->text()) == name) throw ExceptionQVX("Map name exists");
    }
    item->setText(name);
    if (OnItemEdited) OnItemEdited(Edit);
}

bool TCheckEditListBox::HandleEditKey(int Key) {
    const int row = CheckListBox->currentRow();
    switch (Key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CheckListBox->setFocus();
            return true;
        case Qt::Key_Escape:
            // The old text goes back first, because the focus change below commits whatever the
            // editor holds.
            if (auto* item = CheckListBox->currentItem()) Edit->setText(item->text());
            CheckListBox->setFocus();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Commits the row while it is still current; moving first would write the name into
            // the neighbour.
            CheckListBox->setFocus();
            const int next = row + (Key == Qt::Key_Up ? -1 : 1);
            if (next >= 0 && next < CheckListBox->count()) {
                CheckListBox->setCurrentRow(next);
                if (starter_) starter_();
            }
            return true;
        }
        default:
            return false;
    }
}

bool TCheckEditListBox::HandleListKey(int Key) {
    auto addAndEdit = [this](int row) {
        auto* item = new QListWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        CheckListBox->insertItem(row, item);
        // CheckListBoxDblClick edits the current item, so the new one must be current before the
        // start.
        CheckListBox->setCurrentItem(item);
        if (starter_) starter_();
    };
    const int count = CheckListBox->count();
    switch (Key) {
        case Qt::Key_PageUp:
            addAndEdit(0);
            return true;
        case Qt::Key_PageDown:
            addAndEdit(count);
            return true;
        case Qt::Key_Insert: {
            if (count == 0) {
                addAndEdit(0);
                return true;
            }
            int row = CheckListBox->currentRow();
            if (row < 0) row = 0;
            addAndEdit(row);
            return true;
        }
        case Qt::Key_Delete: {
            const int row = CheckListBox->currentRow();
            if (row < 0) {
                if (count) CheckListBox->setCurrentRow(0);
                return true;
            }
            delete CheckListBox->takeItem(row);
            // Stays on the same row, or on the new last one: deleting row 4 of rows 0 to 4 selects
            // row 3.
            if (CheckListBox->count()) CheckListBox->setCurrentRow(std::min(row, CheckListBox->count() - 1));
            return true;
        }
        case Qt::Key_F2:
            if (starter_) starter_();
            return true;
        default:
            return false;
    }
}

bool TCheckEditListBox::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (watched == Edit && HandleEditKey(key)) return true;
        if (watched == CheckListBox && HandleListKey(key)) return true;
    }
    // The flag keeps a focus change during the commit, such as one from the message box, from
    // starting a second commit.
    if (watched == Edit && e->type() == QEvent::FocusOut && Edit->isVisible() && !committing_) {
        committing_ = true;
        try {
            CommitEdit();
        } catch (const ExceptionWide& ex) {
            ex.ShowMessage();
        }
        committing_ = false;
    }
    return TQVX_MLang_Form::eventFilter(watched, e);
}

}  // namespace qvx
