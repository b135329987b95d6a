#include "MLangForm.h"

#include "core/ResStrings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaProperty>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QWindow>
#include <QTabWidget>
#include <QLocale>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QTimeEdit>
#include <QToolBar>

#include <algorithm>

namespace qvx {

namespace {

constexpr const char* kDfmQuery =
    "SELECT Dfm.ComponentName, Dfm.PropertyName, "
    "Iif(IsNull([ResStringsLang].[TextStr]),[ResStrings].[TextStr],[ResStringsLang].[TextStr]) AS TextStr "
    "FROM (Dfm INNER JOIN ResStrings ON Dfm.CSID = ResStrings.id) LEFT JOIN ResStringsLang ON "
    "((ResStrings.id = ResStringsLang.id) And (ResStringsLang.Langid = ?)) WHERE ((Dfm.FormClassName)=?) "
    "ORDER BY Dfm.FormClassName, Dfm.ComponentName, Dfm.PropertyName;";

bool SameName(const std::string& a, const std::string& b) { return dao::NamesEqual(a, b); }

// Sets a text property of one component by its Delphi name; false when the
// component has no such property.
bool SetTextProperty(QObject* obj, const std::string& property, const QString& text) {
    const bool caption = SameName(property, "Caption") || SameName(property, "Text");
    if (SameName(property, "Hint")) {
        if (auto* a = qobject_cast<QAction*>(obj)) {
            a->setToolTip(text);
            return true;
        }
        if (auto* w = qobject_cast<QWidget*>(obj)) {
            w->setToolTip(text);
            return true;
        }
        return false;
    }
    if (caption) {
        if (auto* a = qobject_cast<QAction*>(obj)) {
            a->setText(text);
            return true;
        }
        if (auto* m = qobject_cast<QMenu*>(obj)) {
            m->setTitle(text);
            return true;
        }
        if (auto* b = qobject_cast<QAbstractButton*>(obj)) {
            b->setText(text);
            return true;
        }
        if (auto* l = qobject_cast<QLabel*>(obj)) {
            l->setText(text);
            return true;
        }
        if (auto* g = qobject_cast<QGroupBox*>(obj)) {
            g->setTitle(text);
            return true;
        }
        if (auto* e = qobject_cast<QLineEdit*>(obj)) {
            e->setText(text);
            return true;
        }
        if (auto* w = qobject_cast<QWidget*>(obj)) {
            // A page of a page control: its caption is the tab's text.
            if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget()))
                if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                    tabs->setTabText(tabs->indexOf(w), text);
                    return true;
                }
            w->setWindowTitle(text);
            return true;
        }
        return false;
    }
    // Any other published text property by its Qt name ("Title" → "title").
    std::string qtName = property;
    if (!qtName.empty()) qtName[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(qtName[0])));
    const int i = obj->metaObject()->indexOfProperty(qtName.c_str());
    if (i < 0 || !obj->metaObject()->property(i).isWritable()) return false;
    return obj->setProperty(qtName.c_str(), text);
}

}  // namespace

TQVX_MLang_Form::TQVX_MLang_Form(QWidget* Owner, bool Sizeable)
    : QDialog(Owner, Owner ? Qt::Window : Qt::WindowFlags()),
      sizeable_(Sizeable),
      messages_(new platform::MessageWindow(this, [this](const platform::WindowMessage& m) { WndProc(m); })) {
    setSizeGripEnabled(false);
}

TQVX_MLang_Form::~TQVX_MLang_Form() = default;

std::string TQVX_MLang_Form::FormClassName() const {
    std::string name = metaObject()->className();
    const size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

platform::HWND TQVX_MLang_Form::Handle() const { return messages_->Handle(); }

void TQVX_MLang_Form::WndProc(const platform::WindowMessage&) {}

void TQVX_MLang_Form::FormCreated() {
    if (created_) return;
    created_ = true;
    try {
        ReloadTexts();
    } catch (const std::exception&) {
        // The window keeps its built-in texts.
    }
    // Cool bars: a gradient from the button face to RGB(242, 244, 245) over
    // their upper half and 3 pixels, plain button face below.
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        const int h = std::max(1, bar->sizeHint().height());
        const double split = std::min(1.0, (h / 2 + 3) / static_cast<double>(h));
        bar->setStyleSheet(QString("QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(button), "
                                   "stop:%1 rgb(242, 244, 245), stop:%2 palette(button), stop:1 palette(button)); }")
                               .arg(split, 0, 'f', 3)
                               .arg(std::min(1.0, split + 0.001), 0, 'f', 3));
    }
    // Time pickers show hours, minutes and seconds, with the AM/PM marker
    // where the locale uses one.
    const bool ampm = QLocale().timeFormat(QLocale::LongFormat).contains("AP", Qt::CaseInsensitive);
    for (QTimeEdit* t : findChildren<QTimeEdit*>()) t->setDisplayFormat(ampm ? "hh:mm:ss AP" : "HH:mm:ss");
    // Date pickers write the program's one date form, ISO 8601's year-month-day.
    for (QDateTimeEdit* d : findChildren<QDateTimeEdit*>()) {
        if (qobject_cast<QTimeEdit*>(d)) continue;
        const bool withTime = !qobject_cast<QDateEdit*>(d) && (d->displayedSections() & QDateTimeEdit::TimeSections_Mask);
        d->setDisplayFormat(withTime ? (ampm ? "yyyy-MM-dd hh:mm:ss AP" : "yyyy-MM-dd HH:mm:ss") : "yyyy-MM-dd");
    }
    if (sizeable_) positions_ = std::make_unique<TXNV_FormPositionManager>(TQVX_ResStrings::Instance().Database, FormClassName());
}

void TQVX_MLang_Form::ReloadTexts() {
    auto& strings = TQVX_ResStrings::Instance();
    if (!strings.Database) return;
    auto rs = strings.Database->OpenRecordsetBound(kDfmQuery, {strings.LangID, FormClassName()});
    const std::string self = FormClassName();
    while (!rs->Eof()) {
        const std::string component = rs->GetString("ComponentName");
        const std::string property = rs->GetString("PropertyName");
        const QString text = QString::fromStdString(rs->GetString("TextStr"));
        if (SameName(component, self)) {
            if (SameName(property, "Caption"))
                setWindowTitle(text);
            else if (SameName(property, "Hint"))
                setToolTip(text);
            else
                throw EPropertyError::CreateFmt("Unknown property %s", property);
        } else {
            const QString name = QString::fromStdString(component);
            for (QObject* obj : findChildren<QObject*>(name)) SetTextProperty(obj, property, text);
        }
        rs->MoveNext();
    }
}

void TQVX_MLang_Form::RestoreGeometry() {
    if (!positions_) return;
    int32_t left, top, width, height;
    bool maximized;
    if (!positions_->GetPosition(left, top, width, height, maximized)) return;
    if (maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) screens.push_back(s->availableGeometry());
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect main = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    if (screens.isEmpty()) screens.push_back(main);
    const int title = std::max(24, style()->pixelMetric(QStyle::PM_TitleBarHeight));
    const QRect place = PlaceSavedGeometry(QRect(pos(), size()), QRect(left, top, width, height), screens, main, title);
    if (testAttribute(Qt::WA_WState_Created) && windowHandle() && windowHandle()->isVisible()) {
        // A window already on the screen knows its frame: the client goes
        // where the frame's offset puts it.
        setGeometry(QRect(place.topLeft() + (geometry().topLeft() - pos()), place.size()));
        return;
    }
    // Before the window exists, a move places its frame.
    move(place.topLeft());
    resize(place.size());
}

void TQVX_MLang_Form::SaveGeometry() {
    if (positions_) positions_->StoreForm(*this);
}

void TQVX_MLang_Form::RestorePanelWidth(QWidget& Control) {
    int32_t w = 0;
    if (!positions_ || !positions_->GetHorzSplitter(w) || w == 0) return;
    if (Control.isWindow()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && w < screen->geometry().width() - 20) Control.resize(w, Control.height());
    } else if (Control.parentWidget() && w < Control.parentWidget()->width() - 20) {
        Control.resize(w, Control.height());
    }
}

void TQVX_MLang_Form::SavePanelWidth(QWidget& Panel) {
    if (positions_) positions_->SetHorzSplitter(Panel.width());
}

void TQVX_MLang_Form::RestorePanelHeight(QWidget& Control) {
    int32_t h = 0;
    if (!positions_ || !positions_->GetVertSplitter(h) || h == 0) return;
    if (Control.isWindow()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen && h < screen->geometry().height() - 20) Control.resize(Control.width(), h);
    } else if (Control.parentWidget() && h < Control.parentWidget()->height() - 20) {
        Control.resize(Control.width(), h);
    }
}

void TQVX_MLang_Form::SavePanelHeight(QWidget& Control) {
    if (positions_) positions_->SetVertSplitter(Control.height());
}

void TQVX_MLang_Form::setVisible(bool visible) {
    // The saved place is applied before the native window is made: a move
    // then places the frame, so the window opens where it was left.
    if (visible && !restored_ && !isVisible()) {
        FormCreated();
        restored_ = true;
        try {
            RestoreGeometry();
        } catch (const std::exception&) {
            // A window whose saved place cannot be read opens where it is.
        }
        // Without a saved size a window opens at least at its layout's size
        // (within the screen), so no control starts cut.
        if (!positions_ || !positions_->Valid) {
            QSize want = size().expandedTo(sizeHint());
            if (const QScreen* s = QGuiApplication::primaryScreen()) want = want.boundedTo(s->availableGeometry().size());
            if (want != size()) resize(want);
        }
    }
    QDialog::setVisible(visible);
}

void TQVX_MLang_Form::showEvent(QShowEvent* e) {
    FormCreated();
    // A window at least as wide as its caption with the title bar's buttons
    // (about 140 pixels), so that no caption is cut.
    if (isWindow() && !windowTitle().isEmpty() && windowState() == Qt::WindowNoState) {
        QFont bold = font();
        bold.setBold(true);
        const int need = QFontMetrics(bold).horizontalAdvance(windowTitle()) + 140;
        if (width() < need && maximumWidth() >= need) resize(need, height());
    }
    QDialog::showEvent(e);
}

void TQVX_MLang_Form::closeEvent(QCloseEvent* e) {
    SaveGeometry();
    QDialog::closeEvent(e);
}

void TQVX_MLang_Form::done(int r) {
    SaveGeometry();
    QDialog::done(r);
}

void TQVX_MLang_Form::keyPressEvent(QKeyEvent* e) {
    // A form laid into another window (the main window's map and pages) is
    // no dialog of its own: Escape goes on to the window that holds it
    // instead of hiding the form inside it.
    if (!isWindow() && e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}

// --- Windows menu -----------------------------------------------------------

namespace {

QPointer<QWidget> g_mainForm;
QPointer<QMenuBar> g_mainMenu;
constexpr int kWindowsTextId = 554;

QMenu* FindWindowsMenu() {
    if (!g_mainMenu) return nullptr;
    return g_mainMenu->findChild<QMenu*>("mniWindows", Qt::FindDirectChildrenOnly);
}

}  // namespace

void TQVX_WinMenu_Form::SetMainForm(QWidget* MainForm, QMenuBar* MainMenu) {
    g_mainForm = MainForm;
    g_mainMenu = MainMenu;
}

QMenu* TQVX_WinMenu_Form::WindowsMenu() { return FindWindowsMenu(); }

void TQVX_WinMenu_Form::RecaptionWindowsMenu() {
    if (QMenu* m = FindWindowsMenu()) m->setTitle(QString::fromStdString(GetStr(kWindowsTextId)));
}

TQVX_WinMenu_Form::TQVX_WinMenu_Form(QWidget* Owner, bool Sizeable) : TQVX_MLang_Form(Owner, Sizeable) {
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString& title) {
        if (item_) {
            item_->setText(title);
            RecaptionWindowsMenu();
        } else {
            AddToMenu();
        }
    });
}

TQVX_WinMenu_Form::~TQVX_WinMenu_Form() { RemoveFromMenu(); }

void TQVX_WinMenu_Form::AddToMenu() {
    if (item_ || !g_mainMenu || !isWindow() || this == g_mainForm.data()) return;
    if (parentWidget() && !(windowFlags() & Qt::Window)) return;
    QMenu* menu = FindWindowsMenu();
    if (!menu) {
        menu = new QMenu(g_mainMenu);
        menu->setObjectName("mniWindows");
        const auto actions = g_mainMenu->actions();
        if (actions.isEmpty())
            g_mainMenu->addMenu(menu);
        else
            g_mainMenu->insertMenu(actions.last(), menu);
    }
    RecaptionWindowsMenu();
    item_ = menu->addAction(windowTitle());
    connect(item_.data(), &QAction::triggered, this, &TQVX_WinMenu_Form::ActivateForm);
}

void TQVX_WinMenu_Form::RemoveFromMenu() {
    if (!item_) return;
    QMenu* menu = qobject_cast<QMenu*>(item_->parent());
    delete item_.data();
    if (menu && menu->actions().isEmpty()) delete menu;
}

void TQVX_WinMenu_Form::ActivateForm() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TQVX_WinMenu_Form::changeEvent(QEvent* e) {
    TQVX_MLang_Form::changeEvent(e);
    if (e->type() == QEvent::ParentChange) {
        if (isWindow())
            AddToMenu();
        else
            RemoveFromMenu();
    }
}

// Every window of the program hears it, floating or docked into a panel of
// the main window (a docked page is no top-level widget).
void PostToAllForms(uint32_t Message, platform::WPARAM wParam, platform::LPARAM lParam) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* f = qobject_cast<TQVX_MLang_Form*>(w)) platform::PostMessage(f->Handle(), Message, wParam, lParam);
}

void CloseAllWinMenuForms() {
    const auto widgets = QApplication::topLevelWidgets();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
        if (auto* f = qobject_cast<TQVX_WinMenu_Form*>(*it)) f->close();
}

}  // namespace qvx
