/*
 * Shows the parameters of a coordinate transformation in a read-only window. A definition string
 * is parsed into a sheet of columns, and each column becomes a framed group of captions and
 * values, with nested groups for its children. The sheet is kept so that the same columns can be
 * built again as tab pages when the view is switched. The chosen view is stored in the registry
 * and picked up by the next window that opens.
 */
#include "TransformParamsForm.h"

#include "coordsys/CoordinateSystemDB.h"
#include "core/MessageDialog.h"
#include "core/RegistryValues.h"
#include "FormHelpers.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qvx {

namespace {

using formhelpers::Q;

}  // namespace

TfrmCoordSystemParams::TfrmCoordSystemParams(QWidget* owner) : TQVX_WinMenu_Form(owner) {
    setObjectName("frmCoordSystemParams");
    setWindowTitle("Info");
    resize(538, 437);
    auto* outer = new QVBoxLayout(this);
    pNameTop = new QWidget(this);
    pNameTop->setObjectName("pNameTop");
    auto* nl = new QHBoxLayout(pNameTop);
    nl->setContentsMargins(4, 4, 4, 4);
    edFullNameSource = new QLineEdit(pNameTop);
    edFullNameSource->setObjectName("edFullNameSource");
    edFullNameSource->setReadOnly(true);
    auto* arrow = new QLabel(QString::fromUtf8("\u2192"), pNameTop);
    arrow->setObjectName("sbRight");
    edFullNameTarget = new QLineEdit(pNameTop);
    edFullNameTarget->setObjectName("edFullNameTarget");
    edFullNameTarget->setReadOnly(true);
    pEpoch = new QWidget(pNameTop);
    pEpoch->setObjectName("pEpoch");
    auto* el = new QHBoxLayout(pEpoch);
    el->setContentsMargins(20, 0, 0, 0);
    auto* lbEpoch = new QLabel("Epoch", pEpoch);
    lbEpoch->setObjectName("lbEpoch");
    edEpoch = new QLineEdit(pEpoch);
    edEpoch->setObjectName("edEpoch");
    edEpoch->setReadOnly(true);
    el->addWidget(lbEpoch);
    el->addWidget(edEpoch);
    // Stays hidden until ShowDefinition finds an epoch in the sheet.
    pEpoch->hide();
    nl->addWidget(edFullNameSource, 1);
    nl->addWidget(arrow);
    nl->addWidget(edFullNameTarget, 1);
    nl->addWidget(pEpoch);
    outer->addWidget(pNameTop);
    // The name strip has no handler of its own; eventFilter watches it for the click that switches
    // the view.
    pNameTop->installEventFilter(this);

    sbParametrs = new QScrollArea(this);
    sbParametrs->setObjectName("sbParametrs");
    sbParametrs->setWidgetResizable(true);
    pParametrs = new QWidget;
    pParametrs->setObjectName("pParametrs");
    // The layout attaches itself to pParametrs. ShowDefinition casts that layout to QHBoxLayout
    // without a check, so its type must not change here alone.
    new QHBoxLayout(pParametrs);
    sbParametrs->setWidget(pParametrs);
    outer->addWidget(sbParametrs, 1);
    pcParametrs = new QTabWidget(this);
    pcParametrs->setObjectName("pcParametrs");
    pcParametrs->hide();
    outer->addWidget(pcParametrs, 1);

    const int32_t stored = RegReadInt(FormClassName(), "TabVid");
    // Any stored value other than 1 counts as the plain column view.
    tabView_ = stored == 1 ? 1 : 0;
    FormCreated();
    // Closing the window deletes it, so it must be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Builds one group and calls itself for the child columns. The running counter is added to every
// object name, which keeps rows with the same attribute apart. The title is left out for tab
// pages, where the tab already shows it.
QWidget* TfrmCoordSystemParams::MakeColumn(const TParamSheetColumn& column, QWidget* parent, bool withTitle) {
    auto* box = new QGroupBox(withTitle ? Q(column.Title) : QString(), parent);
    box->setObjectName(Q(column.Element + std::to_string(++counter_)));
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(8, 4, 8, 4);
    for (const TParamSheetRow& row : column.Rows) {
        auto* label = new QLabel(Q(row.Caption), box);
        label->setObjectName(Q("l" + row.Attribute + std::to_string(++counter_)));
        auto* edit = new QLineEdit(Q(row.Value), box);
        edit->setObjectName(Q(row.Attribute + std::to_string(++counter_)));
        edit->setReadOnly(true);
        // Long values then show their beginning instead of their end.
        edit->setCursorPosition(0);
        // Wide enough for the text plus 16 pixels, up to 400: a text of 100 pixels asks for 116,
        // one of 500 for 400.
        edit->setMinimumWidth(std::min(400, edit->fontMetrics().horizontalAdvance(edit->text()) + 16));
        l->addWidget(label);
        l->addWidget(edit);
        if (row.Bad) {
            MessageBoxFmt("Incorrect value", {}, MsgDlgType::Warning, {MsgDlgBtn::OK});
            edit->setFocus();
        }
    }
    if (!column.Children.empty()) {
        auto* frame = new QFrame(box);
        frame->setFrameShape(QFrame::Box);
        frame->setFrameShadow(QFrame::Sunken);
        auto* fl = new QHBoxLayout(frame);
        for (const auto& c : column.Children) fl->addWidget(MakeColumn(c, frame, true), 0, Qt::AlignTop);
        l->addWidget(frame);
    }
    l->addStretch(1);
    return box;
}

// Can be called again on the same window: the old columns are removed first, and an empty name
// keeps the one given before.
void TfrmCoordSystemParams::ShowDefinition(const std::string& definition, const std::string& name) {
    if (!name.empty()) name_ = name;
    if (!name_.empty()) setWindowTitle(Q("Info --- " + name_));
    sheet_ = DescribeTransformSheet(definition);
    edEpoch->setText(Q(sheet_.Epoch));
    pEpoch->setVisible(!sheet_.Epoch.empty());
    auto* layout = static_cast<QHBoxLayout*>(pParametrs->layout());
    // Taking an item out of a layout does not delete its widget, so both are deleted here. For the
    // trailing stretch widget() is null, and deleting null does nothing.
    while (QLayoutItem* it = layout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    for (const auto& c : sheet_.Columns) layout->addWidget(MakeColumn(c, pParametrs, true), 0, Qt::AlignTop);
    layout->addStretch(1);

    // Localized names of the ids, joined by " / ".
    TCoordinateSystemDB db;
    db.Connect();
    // Joins the names of four consecutive ids, the source from index 0 and the target from index
    // 4, so Ids needs eight entries. Empty ids and ids without a name are skipped, leaving no
    // stray separator: with names only for the first and third the result is "A / B".
    const auto names = [&](int from) {
        std::string out;
        for (int i = from; i < from + 4; ++i) {
            if (sheet_.Ids[i].empty()) continue;
            const std::string n = db.GetLocalizedName(sheet_.Ids[i]);
            if (!n.empty()) out += (out.empty() ? "" : " / ") + n;
        }
        return out;
    };
    edFullNameSource->setText(Q(names(0)));
    const std::string target = names(4);
    // A target without any localized name shows the name passed by the caller.
    edFullNameTarget->setText(Q(target.empty() ? name_ : target));
    for (QLineEdit* e : {edFullNameSource, edFullNameTarget})
        e->setMinimumWidth(std::min(600, e->fontMetrics().horizontalAdvance(e->text()) + 30));

    const QSize hint = pParametrs->sizeHint();
    const int screenH = screen() ? screen()->availableGeometry().height() : 1000;
    const int h = hint.height() + 60 + pNameTop->sizeHint().height();
    // The width can grow but never shrinks below the present one. A height within 60 pixels of the
    // screen's is cut back: on a screen of 1000, a height of 900 is kept, while 950 becomes 800.
    resize(std::max(width(), std::min(hint.width() + 40, 1500)), h >= screenH - 60 ? screenH - 200 : h);
    if (tabView_ == 1) ShowTabs();
}

// Builds new column widgets from the stored sheet, since those of the plain view belong to
// pParametrs. Each scroll area takes ownership of its column, which is why no parent is passed.
void TfrmCoordSystemParams::ShowTabs() {
    sbParametrs->hide();
    pcParametrs->show();
    pcParametrs->clear();
    for (const auto& c : sheet_.Columns) {
        auto* page = new QScrollArea;
        page->setWidgetResizable(true);
        page->setWidget(MakeColumn(c, nullptr, false));
        pcParametrs->addTab(page, Q(c.Title));
    }
}

void TfrmCoordSystemParams::SwitchView() {
    if (!pcParametrs->isVisible()) ShowTabs();
    tabView_ = tabView_ == 1 ? 0 : 1;
    // The constructor reads this value back, so the choice carries over to windows opened later.
    RegWriteInt(FormClassName(), "TabVid", tabView_);
}

// Reacts to a right click on the name strip with Shift, Alt and Ctrl all held. Masking the
// modifiers lets other flags, such as the keypad's, pass without spoiling the match. Returning
// true ends the handling of that click.
bool TfrmCoordSystemParams::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pNameTop && event->type() == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(event);
        const auto mods = Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier;
        if (m->button() == Qt::RightButton && (m->modifiers() & mods) == mods) {
            SwitchView();
            return true;
        }
    }
    return TQVX_WinMenu_Form::eventFilter(watched, event);
}

// The window is shown without blocking and deletes itself on closing, so the returned pointer is
// good only while it is open.
TfrmCoordSystemParams* ShowTransformParams(const std::string& definition, const std::string& name, QWidget* owner) {
    auto* w = new TfrmCoordSystemParams(owner);
    w->ShowDefinition(definition, name);
    w->show();
    return w;
}

}  // namespace qvx
