/*
 * Carries column settings between a grid, their manager and the two dialogs that let the user edit
 * them. ReadFromGrid and ApplyToGrid join manager and grid; FillStringGrid and StoreFromStringGrid
 * join manager and dialog table, where the shown place of a row stands for the column order.
 * TXNV_TablePropertiesForm edits the manager alone and does not touch a grid itself.
 * TXNV_NewTablePropertiesForm has no manager and writes order and visibility straight into the
 * model's fields. Both dialogs write the rows back only on OK.
 */
#include "TablePropertiesForm.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <charconv>

#include "core/ResStrings.h"

#include <QHBoxLayout>

namespace qvx {

// The manager gets the data set and a callback that answers a field name with a width, so the grid
// widget is touched only here. Without a data set the manager stays as it was.
void ReadFromGrid(TXNV_FieldsVisibilityManager& Manager, TCustomVantorDBGrid& Grid) {
    TRecordsetGridModel* ds = Grid.DataSet();
    if (!ds) return;
    Manager.ReadFromDataSetWithWidths(*ds, [&](std::string_view name) -> std::optional<int> {
        // An unknown name ends as column -1 without asking ColumnOfField, so columnWidth is never
        // called with a negative column.
        const int f = ds->FieldIndex(name);
        const int c = f < 0 ? -1 : ds->ColumnOfField(f);
        return c < 0 ? 64 : Grid.columnWidth(c);
    });
}

// Unlike ReadFromGrid this also needs an active data set; otherwise it returns with nothing
// changed. Widths come back through the callback, and a name without a column is skipped.
void ApplyToGrid(TXNV_FieldsVisibilityManager& Manager, TCustomVantorDBGrid& Grid, double Scale) {
    TRecordsetGridModel* ds = Grid.DataSet();
    if (!ds || !ds->Active()) return;
    Manager.ApplyToGridFields(*ds, Grid.KeyFieldName, Scale, [&](std::string_view name, int width) {
        const int c = ds->ColumnOfField(ds->FieldIndex(name));
        if (c >= 0) Grid.setColumnWidth(c, width);
    });
}

namespace {
// Item data role that marks a caption as locked; it lies above Qt::UserRole, so it cannot collide
// with Qt's own roles.
constexpr int kLockedRole = Qt::UserRole + 10;
}

// Rebuilds the whole table from the manager's entries. The titles sit in the header, so row 0 is
// already the first field and Order serves as the row without an offset.
void FillStringGrid(const TXNV_FieldsVisibilityManager& Manager, QTableWidget& SG) {
    SG.clear();
    SG.setColumnCount(5);
    SG.setRowCount(Manager.Count());
    SG.setHorizontalHeaderLabels({"Field name", "Caption", "Width", "Format", "Visible"});
    int fallbackRow = 0;
    std::vector<bool> used(static_cast<size_t>(Manager.Count()), false);
    for (const auto& e : Manager.Entries()) {
        int row = e.Order;
        // Two entries in one row would overwrite each other, so a negative, too large or repeated
        // Order falls back to the first free row. With orders 0, 0, 1 the first entry takes row 0,
        // the second falls to row 1, and the third finds row 1 taken and lands in row 2.
        if (row < 0 || row >= Manager.Count() || used[static_cast<size_t>(row)]) {
            while (fallbackRow < Manager.Count() && used[static_cast<size_t>(fallbackRow)]) ++fallbackRow;
            row = fallbackRow;
        }
        used[static_cast<size_t>(row)] = true;
        auto* name = new QTableWidgetItem(QString::fromStdString(e.FieldName));
        // The field name is the key under which StoreFromStringGrid writes the row back, so it
        // must not be edited.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        auto* caption = new QTableWidgetItem(QString::fromStdString(e.Caption));
        caption->setData(kLockedRole, !e.CaptionEditable);
        // A locked caption cannot be edited and is drawn in the palette's disabled text colour, so
        // the user sees why typing has no effect.
        if (!e.CaptionEditable) {
            caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
            caption->setForeground(SG.palette().color(QPalette::Disabled, QPalette::Text));
        }
        auto* visible = new QTableWidgetItem;
        // The cell holds a check box and no text; taking away the editable flag keeps a double
        // click from opening an editor in it.
        visible->setFlags((visible->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        visible->setCheckState(e.Visible ? Qt::Checked : Qt::Unchecked);
        // The table takes ownership of the items; the clear() of the next fill deletes them.
        SG.setItem(row, 0, name);
        SG.setItem(row, 1, caption);
        SG.setItem(row, 2, new QTableWidgetItem(QString::number(e.Width)));
        SG.setItem(row, 3, new QTableWidgetItem(QString::fromStdString(e.Format)));
        SG.setItem(row, 4, visible);
    }
    SG.resizeColumnsToContents();
    // Adds some air to the fitted widths: a column fitted to 60 pixels becomes 75.
    for (int c = 0; c < 5; ++c) SG.setColumnWidth(c, SG.columnWidth(c) + 15);
}

// Walks the rows from top to bottom as shown and writes each into the manager, with its visual
// position as the new order. The entries change in the manager's memory here; saving is a separate
// step of OKBtnClick.
void StoreFromStringGrid(TXNV_FieldsVisibilityManager& Manager, const QTableWidget& SG) {
    const QHeaderView* rows = SG.verticalHeader();
    for (int visual = 0; visual < SG.rowCount(); ++visual) {
        // Dragging a row moves only its header section, while its items keep their logical row. If
        // logical row 2 was dragged to the top, visual 0 gives row 2, and that field is stored
        // with order 0.
        const int row = rows->logicalIndex(visual);
        auto text = [&](int c) { return SG.item(row, c) ? SG.item(row, c)->text().toStdString() : std::string(); };
        const std::string name = text(0);
        // Without a field name there is no entry to update, so the row is passed over; the rows
        // after it still keep their own visual number.
        if (name.empty()) continue;
        const std::string w = text(2);
        int width = 64;
        auto r = std::from_chars(w.data(), w.data() + w.size(), width);
        // The number must fill the whole cell: "80" gives 80, while "80px", " 80" and an empty
        // cell give 64. The reset is needed because from_chars has already written 80 when it
        // stops at "px".
        if (r.ec != std::errc() || r.ptr != w.data() + w.size()) width = 64;
        const bool visible = SG.item(row, 4) && SG.item(row, 4)->checkState() == Qt::Checked;
        Manager.AddOrUpdate(name, text(1), visual, false, visible, width, text(3));
    }
}

// Builds the dialog around a manager it only refers to, so the manager must outlive it. The table
// is filled once here, after its widgets exist.
TXNV_TablePropertiesForm::TXNV_TablePropertiesForm(QWidget* Owner, TXNV_FieldsVisibilityManager& Manager)
    : TQVX_MLang_Form(Owner, true), manager_(Manager) {
    setWindowTitle("Table view properties");
    auto* top = new QVBoxLayout(this);
    SG = new QTableWidget(this);
    SG->setObjectName("SG");
    SG->verticalHeader()->setSectionsMovable(true);
    SG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    top->addWidget(SG, 1);
    ButtonPanel = new QFrame(this);
    ButtonPanel->setObjectName("ButtonPanel");
    ButtonPanel->setFixedHeight(40);
    // The three buttons are children of the panel but in no layout; their places come from
    // ButtonPanelResize alone.
    OKBtn = new QPushButton("OK", ButtonPanel);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", ButtonPanel);
    CancelBtn->setObjectName("CancelBtn");
    DefaultBtn = new QPushButton("Default", ButtonPanel);
    DefaultBtn->setObjectName("DefaultBtn");
    DefaultBtn->hide();
    top->addWidget(ButtonPanel);
    // The rows are stored before accept(), so code waiting for the dialog's result finds the
    // manager already up to date.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The handler is looked up at click time, so one set after construction is used as well.
    connect(DefaultBtn, &QPushButton::clicked, this, [this] {
        if (default_) default_();
    });
    FillStringGrid(manager_, *SG);
    resize(520, 400);
    FormCreated();
}

void TXNV_TablePropertiesForm::OKBtnClick() {
    StoreFromStringGrid(manager_, *SG);
    manager_.Save();
}

// An empty handler hides the button again. The other two buttons then move, because their places
// depend on whether it is shown.
void TXNV_TablePropertiesForm::SetDefaultHandler(std::function<void()> Handler) {
    default_ = std::move(Handler);
    DefaultBtn->setVisible(static_cast<bool>(default_));
    ButtonPanelResize();
}

void TXNV_TablePropertiesForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    ButtonPanelResize();
}

// Centres the buttons in the panel by hand. With a panel 520 wide and buttons 100 wide, three
// buttons stand at x = 102, 210 and 318, and two at 156 and 264, with gaps of 8.
void TXNV_TablePropertiesForm::ButtonPanelResize() {
    const int mid = ButtonPanel->width() / 2;
    const int y = (ButtonPanel->height() - OKBtn->height()) / 2;
    // isVisibleTo asks whether the button would show together with the dialog, so the answer is
    // right even before the dialog itself is on screen.
    if (DefaultBtn->isVisibleTo(this)) {
        CancelBtn->move(mid - CancelBtn->width() / 2, y);
        OKBtn->move(CancelBtn->x() - 8 - OKBtn->width(), y);
        DefaultBtn->move(CancelBtn->x() + CancelBtn->width() + 8, y);
    } else {
        OKBtn->move(mid - 4 - OKBtn->width(), y);
        CancelBtn->move(mid + 4, y);
    }
}

// Works directly on the caller's model, which must outlive the dialog.
TXNV_NewTablePropertiesForm::TXNV_NewTablePropertiesForm(QWidget* Owner, TRecordsetGridModel& DataSet,
                                                         const std::string& TableName)
    : TQVX_MLang_Form(Owner, true), dataSet_(DataSet), tableName_(TableName) {
    setWindowTitle("Table view properties");
    auto* top = new QVBoxLayout(this);
    SG = new QTableWidget(this);
    SG->setObjectName("SG");
    SG->verticalHeader()->setSectionsMovable(true);
    top->addWidget(SG, 1);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    DefaultBtn = new QPushButton("Default", this);
    DefaultBtn->setObjectName("DefaultBtn");
    DefaultBtn->hide();
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(DefaultBtn);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The rows are filled anew after the handler, so that they show what it may have changed in
    // the model.
    connect(DefaultBtn, &QPushButton::clicked, this, [this] {
        if (default_) default_();
        FillGrid();
    });
    FillGrid();
    resize(520, 400);
    FormCreated();
}

// Makes one row per model field in the model's present order, dropping marks not yet confirmed
// with OK.
void TXNV_NewTablePropertiesForm::FillGrid() {
    SG->clear();
    SG->setColumnCount(7);
    SG->setRowCount(dataSet_.FieldCount());
    SG->setHorizontalHeaderLabels({"Order", "", "Caption", "Alignment", "", "Format", QString::fromStdString(GetStr(653))});
    for (int i = 0; i < dataSet_.FieldCount(); ++i) {
        const TGridField& f = dataSet_.Fields()[static_cast<size_t>(i)];
        auto* caption = new QTableWidgetItem(QString::fromStdString(f.DisplayLabel));
        caption->setFlags(caption->flags() & ~Qt::ItemIsEditable);
        auto* visible = new QTableWidgetItem;
        visible->setFlags((visible->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        visible->setCheckState(f.Visible ? Qt::Checked : Qt::Unchecked);
        SG->setItem(i, 0, new QTableWidgetItem(QString::number(i)));
        // The field name stays in a hidden column, because OKBtnClick needs it to find the field
        // again; the caption shown to the user is no key.
        SG->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(f.FieldName)));
        SG->setItem(i, 2, caption);
        SG->setItem(i, 3, new QTableWidgetItem(QString::number(static_cast<int>(f.Alignment))));
        SG->setItem(i, 4, new QTableWidgetItem(QString::number(DecimalsOfFormat(f.DisplayFormat))));
        SG->setItem(i, 5, new QTableWidgetItem(QString::fromStdString(f.DisplayFormat)));
        SG->setItem(i, 6, visible);
    }
    SG->setColumnHidden(1, true);
    SG->setColumnHidden(4, true);
    // For the table "Vectors" the alignment and format columns are hidden too, which leaves order,
    // caption and visibility.
    const bool vectors = tableName_ == "Vectors";
    SG->setColumnHidden(3, vectors);
    SG->setColumnHidden(5, vectors);
}

// Reads back only the hidden field name, the check mark and the row's shown place.
void TXNV_NewTablePropertiesForm::OKBtnClick() {
    const QHeaderView* rows = SG->verticalHeader();
    for (int visual = 0; visual < SG->rowCount(); ++visual) {
        // Turns the shown place into the logical row that holds the items, as rows may have been
        // dragged.
        const int row = rows->logicalIndex(visual);
        if (!SG->item(row, 1)) continue;
        const std::string name = SG->item(row, 1)->text().toStdString();
        dataSet_.MoveField(name, visual);
        if (TGridField* f = dataSet_.FindField(name)) f->Visible = SG->item(row, 6)->checkState() == Qt::Checked;
    }
    // The model is told once, after the last field has its place and mark, and not for each step
    // in between.
    dataSet_.FieldsChanged();
}

void TXNV_NewTablePropertiesForm::SetDefaultHandler(std::function<void()> Handler) {
    default_ = std::move(Handler);
    DefaultBtn->setVisible(static_cast<bool>(default_));
}

}  // namespace qvx
