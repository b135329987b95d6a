// The pane framework: docked into a splitter page of the host or floating
// as a tool window, with its geometry kept in the registry.
#include "CalcForms.h"

#include "core/RegistryValues.h"

#include <QAction>
#include <QEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QVBoxLayout>

namespace qvx {

namespace {

// Reuses the panel's box layout and builds a margin-free one only the first time, so docking the
// same pane again does not stack layouts.
void Put(QWidget* pane, QWidget* panel) {
    auto* l = qobject_cast<QVBoxLayout*>(panel->layout());
    if (!l) {
        l = new QVBoxLayout(panel);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    l->addWidget(pane);
}

}  // namespace

TCLC_TreeAbsForm::TCLC_TreeAbsForm(QWidget* Owner, QSplitter* Splitter, QWidget* Panel, const char* Name)
    : TQVX_MLang_Form(Owner, false), Panel(Panel), Splitter(Splitter) {
    setObjectName(Name);
    Panel->setMinimumWidth(kMinPaneWidth);
    Panel->installEventFilter(this);
}

std::string TCLC_TreeAbsForm::RegKey() const { return "Calculator\\" + FormClassName() + "_" + objectName().toStdString(); }

// No flag is kept: being docked means not being a top-level window, so changing the window flags
// or the parent changes this answer at once.
bool TCLC_TreeAbsForm::IsDocked() const { return !isWindow(); }

bool TCLC_TreeAbsForm::IsShown() const { return isVisible(); }

void TCLC_TreeAbsForm::SetShown(bool Flag) { setVisible(Flag); }

// With pages of 200, 150 and 650 pixels, widening the first to 250 gives 250, 150 and 600: the
// middle page keeps its width. When the panel is itself the last page, nothing is compensated
// here.
void TCLC_TreeAbsForm::SetPanelWidth(int Width) {
    Width = std::max(Width, kMinPaneWidth);
    Panel->resize(Width, Panel->height());
    if (!Splitter) return;
    const int i = Splitter->indexOf(Panel);
    if (i < 0) return;
    QList<int> sizes = Splitter->sizes();
    if (i >= sizes.size()) return;
    const int delta = Width - sizes[i];
    sizes[i] = Width;
    // The last page (the charts, or a chart's plot) gives or takes the difference.
    if (i + 1 < sizes.size()) sizes.back() = std::max(0, sizes.back() - delta);
    Splitter->setSizes(sizes);
}

void TCLC_TreeAbsForm::DockAtCreation() {
    const int32_t stored = RegReadInt(RegKey() + "\\fixed", "Width");
    setWindowFlags(Qt::Widget);
    Put(this, Panel);
    if (stored != kRegMissingInt) SetPanelWidth(StoredPaneWidth(stored, Panel->width()));
    setVisible(true);
}

void TCLC_TreeAbsForm::StoreGeometry() {
    // Only what the user sees is stored: sizes while the windows are laid out.
    if (!window() || !window()->isVisible()) return;
    // While docked, the panel's width is what counts, since the splitter sizes the panel and the
    // pane merely fills it.
    if (IsDocked()) {
        if (Panel->isVisible()) RegWriteInt(RegKey() + "\\fixed", "Width", Panel->width());
    } else if (isVisible() && !isMinimized() && !isMaximized()) {
        const std::string k = RegKey() + "\\flow";
        RegWriteInt(k, "Top", y());
        RegWriteInt(k, "Left", x());
        RegWriteInt(k, "Height", height());
        RegWriteInt(k, "Width", width());
    }
}

bool TCLC_TreeAbsForm::eventFilter(QObject* o, QEvent* e) {
    // A docked pane's width is stored from the panel's resize; resizeEvent below covers just the
    // floating state.
    if (o == Panel && e->type() == QEvent::Resize && IsDocked()) StoreGeometry();
    return TQVX_MLang_Form::eventFilter(o, e);
}

void TCLC_TreeAbsForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    // Sizes of 2 pixels or less are not stored, matching the test SetDocked applies when it reads
    // them back.
    if (!IsDocked() && e->size().width() > 2 && e->size().height() > 2) StoreGeometry();
}

void TCLC_TreeAbsForm::moveEvent(QMoveEvent* e) {
    TQVX_MLang_Form::moveEvent(e);
    if (!IsDocked()) StoreGeometry();
}

void TCLC_TreeAbsForm::showEvent(QShowEvent* e) {
    TQVX_MLang_Form::showEvent(e);
    // Reports the floating state only. For a docked pane SetShown makes the call itself, so one
    // change is not reported twice.
    if (!IsDocked() && OnShowHide) OnShowHide(*this);
}

void TCLC_TreeAbsForm::hideEvent(QHideEvent* e) {
    TQVX_MLang_Form::hideEvent(e);
    if (!IsDocked() && OnShowHide) OnShowHide(*this);
}

// --- TCLC_TreeForm -----------------------------------------------------------------------

TCLC_TreeForm::TCLC_TreeForm(QWidget* Owner, QSplitter* Splitter, QWidget* Panel, const char* Name)
    : TCLC_TreeAbsForm(Owner, Splitter, Panel, Name), Host(Owner) {
    actDockable = new QAction("Dockable", this);
    actDockable->setObjectName("actDockable");
    actDockable->setCheckable(true);
    actDockable->setChecked(true);
    // Qt has already flipped the check mark when this runs; SetDocked sets it again from the real
    // state. That raises toggled, not triggered, so there is no loop.
    connect(actDockable, &QAction::triggered, this, [this] { SetDocked(!IsDocked()); });
    addAction(actDockable);
}

bool TCLC_TreeForm::IsShown() const { return IsDocked() ? Panel->isVisible() : isVisible(); }

void TCLC_TreeForm::SetDocked(bool Flag) {
    if (Flag == IsDocked()) return;
    if (!Flag) {
        // Must come before the panel is hidden, because StoreGeometry ignores an invisible panel.
        StoreGeometry();
        Panel->hide();
        hide();
        if (auto* l = Panel->layout()) l->removeWidget(this);
        // Changing the parent with window flags makes the pane a top-level tool window and leaves
        // it hidden, hence the show() at the end.
        setParent(Host, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        const std::string k = RegKey() + "\\flow";
        QRect g(mapToGlobal(QPoint(0, 0)), size());
        if (Host) g.moveTopLeft(Host->mapToGlobal(QPoint(Panel->x(), Panel->y())));
        // Each stored value replaces its default on its own, so a partly filled key still gives a
        // usable rectangle.
        const int32_t top = RegReadInt(k, "Top"), left = RegReadInt(k, "Left"), h = RegReadInt(k, "Height"),
                      w = RegReadInt(k, "Width");
        if (top != kRegMissingInt) g.moveTop(top);
        if (left != kRegMissingInt) g.moveLeft(left);
        if (h != kRegMissingInt && h > 2) g.setHeight(h);
        if (w != kRegMissingInt && w > 2) g.setWidth(w);
        setGeometry(g);
        show();
    } else {
        // Saves the floating rectangle while the pane is still a visible window; after hide() it
        // would be skipped.
        StoreGeometry();
        hide();
        setParent(Panel, Qt::Widget);
        Put(this, Panel);
        const int32_t stored = RegReadInt(RegKey() + "\\fixed", "Width");
        // Shown before the width is set, since a splitter counts a hidden page as zero wide.
        Panel->show();
        if (stored != kRegMissingInt) SetPanelWidth(StoredPaneWidth(stored, Panel->width()));
        show();
    }
    actDockable->setChecked(IsDocked());
    if (OnDockChange) OnDockChange(*this);
}

void TCLC_TreeForm::SetShown(bool Flag) {
    // A floating pane needs no explicit callback: its show and hide events make it.
    if (!IsDocked()) {
        setVisible(Flag);
        return;
    }
    if (Flag == IsShown()) return;
    Panel->setVisible(Flag);
    setVisible(Flag);
    if (OnShowHide) OnShowHide(*this);
}

}  // namespace qvx
