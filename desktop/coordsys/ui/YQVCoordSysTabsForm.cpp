/*
 * Sorts coordinate-system objects by kind onto four pages and reports the selected one. FillList
 * fills a combo box and a list box on each page with the same systems, then ShowPages rebuilds the
 * tabs from the pages that have entries. active_ and visible_ are indexed by page, 0 to 3, not by
 * tab position. The entries hold bare pointers that are not owned here, so FillList has to run
 * again before a listed system is destroyed.
 */
#include "YQVCoordSysTabsForm.h"

#include "coordsys/CoordSysServices.h"
#include "coordsys/DefinitionText.h"
#include "coordsys/YQVCoordSys.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qvx {

namespace {

constexpr const char* kPageNames[4] = {"tsXYZ", "tsBLH", "tsGrid", "tsLocal"};
constexpr const char* kPageCaptions[4] = {"XYZ", "BLH", "Grid", "Local"};
constexpr const char* kComboNames[4] = {"cbXYZ", "cbBLH", "cbGrid", "cbLocal"};
constexpr const char* kListNames[4] = {"lbxXYZ", "lbxBLH", "lbxGrid", "lbxLocal"};
constexpr int kSystemRole = Qt::UserRole + 1;

// An entry without data gives 0 and so a null pointer.
TQVX_YQVCoordSys* SystemOf(const QVariant& v) { return reinterpret_cast<TQVX_YQVCoordSys*>(v.value<quintptr>()); }

}  // namespace

int TQVX_YQVCoordSysTabsForm::PageOfKind(const std::string& kind) {
    if (SameTextNoCase(kind, "ECEF")) return 0;
    if (SameTextNoCase(kind, "GEODETIC")) return 1;
    if (SameTextNoCase(kind, "GRID")) return 2;
    if (SameTextNoCase(kind, "LOCAL")) return 3;
    return -1;
}

TQVX_YQVCoordSysTabsForm::TQVX_YQVCoordSysTabsForm(TXNV_Database* database, bool listMode, QWidget* parent)
    : TQVX_MLang_Form(parent, false), database_(database), listMode_(listMode) {
    setObjectName("QVX_YQVCoordSysTabsForm");
    setWindowFlags(Qt::Widget);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    pcCoordinates = new QTabWidget(this);
    pcCoordinates->setObjectName("pcCoordinates");
    pcCoordinates->setDocumentMode(true);
    l->addWidget(pcCoordinates);
    for (int i = 0; i < 4; ++i) {
        // Owned by the chooser from the start: a kind whose tab is never
        // shown would otherwise keep its page alive after the chooser goes.
        auto* page = new QWidget(this);
        page->hide();
        page->setObjectName(kPageNames[i]);
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(2, 2, 2, 2);
        Lists[i] = new QListWidget(page);
        Lists[i]->setObjectName(kListNames[i]);
        // The widget orders its rows by its own text comparison, so a row number need not equal
        // the combo index of the same system; match entries by their stored pointer.
        Lists[i]->setSortingEnabled(true);
        Combos[i] = new QComboBox(page);
        Combos[i]->setObjectName(kComboNames[i]);
        Combos[i]->installEventFilter(this);
        pl->addWidget(Lists[i]);
        pl->addWidget(Combos[i]);
        Lists[i]->setVisible(listMode_);
        Combos[i]->setVisible(!listMode_);
        Pages[i] = page;
        // Tab, combo and list each report on their own, so one SelectCoordSys call can emit up to
        // three times, the first while the old entry is still selected.
        connect(Combos[i], &QComboBox::currentIndexChanged, this, [this] { emit SelectionChanged(); });
        connect(Lists[i], &QListWidget::currentRowChanged, this, [this] { emit SelectionChanged(); });
    }
    // Tab positions shift when pages are hidden, so the page is found by its widget: with only BLH
    // and Local shown, tab 1 is page 3. The index is -1 once no tab is left.
    connect(pcCoordinates, &QTabWidget::currentChanged, this, [this](int index) {
        if (index < 0) return;
        QWidget* w = pcCoordinates->widget(index);
        for (int i = 0; i < 4; ++i)
            if (Pages[i] == w) active_ = i;
        emit SelectionChanged();
    });
    std::vector<TQVX_YQVCoordSys*> systems;
    TXNV_Database* param = Services().ParamDatabase ? Services().ParamDatabase() : nullptr;
    // Without a ParamDatabase service param is null, so a null database_ also leaves the lists
    // empty.
    if (database_ != param && Services().ProjectCoordSystems) systems = Services().ProjectCoordSystems();
    FillList(systems);
    FormCreated();
}

bool TQVX_YQVCoordSysTabsForm::eventFilter(QObject* watched, QEvent* event) {
    // A list with a single system is not to be typed into.
    if (event->type() == QEvent::KeyPress)
        for (QComboBox* c : Combos)
            if (watched == c && c->count() == 1) return true;
    return TQVX_MLang_Form::eventFilter(watched, event);
}

void TQVX_YQVCoordSysTabsForm::FillList(const std::vector<TQVX_YQVCoordSys*>& systems) {
    for (int i = 0; i < 4; ++i) {
        // Signals stay blocked during the whole refill, so SelectionChanged is not emitted and the
        // caller has to update itself afterwards.
        const QSignalBlocker b1(Combos[i]), b2(Lists[i]);
        Combos[i]->clear();
        Lists[i]->clear();
    }
    std::array<std::vector<std::pair<QString, TQVX_YQVCoordSys*>>, 4> byPage;
    for (TQVX_YQVCoordSys* s : systems) {
        if (!s) continue;
        const int page = PageOfKind(s->Kind);
        if (page < 0) continue;
        byPage[page].emplace_back(QString::fromStdString(s->DisplayName()), s);
    }
    for (int i = 0; i < 4; ++i) {
        auto& list = byPage[i];
        // Stable, so systems with equal names keep the order in which they were passed.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
        const QSignalBlocker b1(Combos[i]), b2(Lists[i]);
        for (const auto& [name, s] : list) {
            const QVariant v = QVariant::fromValue(reinterpret_cast<quintptr>(s));
            Combos[i]->addItem(name, v);
            auto* item = new QListWidgetItem(name);
            item->setData(kSystemRole, v);
            Lists[i]->addItem(item);
        }
        if (!list.empty()) {
            Combos[i]->setCurrentIndex(0);
            Lists[i]->setCurrentRow(0);
        }
        Combos[i]->setEditable(false);
        visible_[i] = !list.empty();
    }
    ShowPages();
}

void TQVX_YQVCoordSysTabsForm::ShowPages() {
    // Unblocked, the handler of currentChanged would overwrite active_ while tabs are removed and
    // added. clear() takes the pages out without deleting them.
    const QSignalBlocker b(pcCoordinates);
    pcCoordinates->clear();
    for (int i = 0; i < 4; ++i)
        if (visible_[i]) pcCoordinates->addTab(Pages[i], kPageCaptions[i]);
    // The active page is kept while it has systems, otherwise the lowest filled one takes over:
    // from page 2 with only 1 and 3 filled, page 1. With none filled active_ stays as it was.
    if (!visible_[active_])
        for (int i = 0; i < 4; ++i)
            if (visible_[i]) {
                active_ = i;
                break;
            }
    if (visible_[active_]) pcCoordinates->setCurrentWidget(Pages[active_]);
}

int TQVX_YQVCoordSysTabsForm::ActivePage() const { return active_; }

void TQVX_YQVCoordSysTabsForm::SetActivePage(int page) {
    // A hidden page (a kind without systems) cannot become the active one.
    if (page < 0 || page > 3 || !visible_[page]) return;
    active_ = page;
    pcCoordinates->setCurrentWidget(Pages[page]);
}

bool TQVX_YQVCoordSysTabsForm::PageVisible(int page) const { return page >= 0 && page < 4 && visible_[page]; }

TQVX_YQVCoordSys* TQVX_YQVCoordSysTabsForm::GetSelectedCoordSys() const {
    // True only when all four pages are empty, since active_ otherwise points at a filled page.
    if (!visible_[active_]) return nullptr;
    if (listMode_) {
        const QListWidgetItem* it = Lists[active_]->currentItem();
        return it ? SystemOf(it->data(kSystemRole)) : nullptr;
    }
    const int i = Combos[active_]->currentIndex();
    return i < 0 ? nullptr : SystemOf(Combos[active_]->itemData(i));
}

// Matches by pointer, not by definition. A system that is not listed leaves the entries as they
// are, though the tab may already have changed to its kind; callers can compare
// GetSelectedCoordSys afterwards. Null matches nothing, as FillList skips null systems.
void TQVX_YQVCoordSysTabsForm::SelectCoordSys(TQVX_YQVCoordSys* system) {
    if (system) SetActivePage(PageOfKind(system->Kind));
    const QVariant v = QVariant::fromValue(reinterpret_cast<quintptr>(system));
    const int c = Combos[active_]->findData(v);
    if (c >= 0) Combos[active_]->setCurrentIndex(c);
    for (int r = 0; r < Lists[active_]->count(); ++r)
        if (Lists[active_]->item(r)->data(kSystemRole) == v) Lists[active_]->setCurrentRow(r);
}

// Not a page index: Local is page 3 but code 4, so the result must not be passed to SetActivePage.
int TQVX_YQVCoordSysTabsForm::GetKindCode() const { return active_ == 3 ? 4 : active_; }

bool TQVX_YQVCoordSysTabsForm::HasItems() const {
    return std::any_of(visible_.begin(), visible_.end(), [](bool v) { return v; });
}

}  // namespace qvx
