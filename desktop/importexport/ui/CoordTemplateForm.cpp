/*
 * Lets the user choose, edit and store the column templates of one kind, and hands the chosen one
 * to the caller. ChooseCoordTemplate runs the form; the list shows the stored templates, and a
 * single template object holds the one being worked on. The field table and fieldRoles_ run in
 * parallel, one role code for each row. StoreTemplate copies the controls into the template
 * object, and SaveTemplate then writes it to the database. While code changes the controls itself,
 * changing_ is set so that their signals are not taken for edits or choices by the user.
 */
#include "CoordTemplateForm.h"
#include "utils/Text.h"

#include "coordsys/YQVCoordSys.h"
#include "core/BaseObject.h"
#include "core/ProgramDatabase.h"
#include "core/MessageDialog.h"
#include "core/ProgramRecordset.h"
#include "core/ResStrings.h"
#include "core/TextRoutines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qvx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// A function static exists from the first call on, whichever source file makes it. It stays empty
// until SetVisualImportOpener fills it.
TVisualImportOpener& Opener() {
    static TVisualImportOpener opener;
    return opener;
}

// Trimmed so that endings such as ",'" follow the word directly.
std::string T(int id) { return text::Trim(GetStr(id)); }

// Block B of a system kind with a prefix and the codes of 2, 3, 4, 16, 17, 18, 19.
void Coordinates(std::vector<std::pair<std::string, int>>& out, int coordKind, const std::string& prefix,
                 const std::string& middle, const int codes[7]) {
    const std::string deg = ",\xC2\xB0", min = ",'", sec = ",\"";
    if (coordKind == 0) {
        out.push_back({prefix + "X" + middle, codes[0]});
        out.push_back({prefix + "Y" + middle, codes[1]});
        out.push_back({prefix + "Z" + middle, codes[2]});
    } else if (coordKind == 1) {
        // The codes hold the three main roles first and the minutes and seconds behind them, while
        // the list shows minutes and seconds next to their degrees. The plain block therefore
        // comes out as 2, 16, 17, 3, 18, 19, 4.
        out.push_back({prefix + T(109) + middle + deg, codes[0]});
        out.push_back({prefix + T(109) + middle + min, codes[3]});
        out.push_back({prefix + T(109) + middle + sec, codes[4]});
        out.push_back({prefix + T(110) + middle + deg, codes[1]});
        out.push_back({prefix + T(110) + middle + min, codes[5]});
        out.push_back({prefix + T(110) + middle + sec, codes[6]});
        out.push_back({prefix + T(108) + middle, codes[2]});
    } else {
        // Any other kind gets three captions, and the codes for minutes and seconds are left out.
        out.push_back({prefix + T(267) + middle, codes[0]});
        out.push_back({prefix + T(265) + middle, codes[1]});
        out.push_back({prefix + T(108) + middle, codes[2]});
    }
}

}  // namespace

// Returns the captions and role codes a field can take, in the order the combo boxes show them.
// The order matters: a new field starts with the first entry. A kind without a case gives an empty
// list, which the form has to cope with.
std::vector<std::pair<std::string, int>> TemplateRoleList(int kind, int coordKind, int referenceKind) {
    std::vector<std::pair<std::string, int>> r;
    // The three tables share one slot order, so Coordinates can build the plain, base or reference
    // block from the same code.
    static const int plain[7] = {2, 3, 4, 16, 17, 18, 19};
    static const int base[7] = {38, 39, 40, 41, 42, 43, 44};
    static const int reference[7] = {5, 6, 7, 20, 21, 22, 23};
    auto A = [&] {
        r.push_back({T(739), 0});
        r.push_back({GetStr(373), 1});
    };
    auto B = [&] { Coordinates(r, coordKind, "", "", plain); };
    auto local = [&] {
        r.push_back({"Local northing", 5});
        r.push_back({"Local easting", 6});
        r.push_back({"Local height", 7});
    };
    auto gisRoles = [&] {
        r.push_back({"Line ID", 24});
        r.push_back({T(264), 15});
        r.push_back({T(758), 25});
        r.push_back({T(767), 26});
        r.push_back({T(75), 31});
        r.push_back({"Number Code", 32});
        r.push_back({T(690), 28});
    };
    switch (kind) {
        case 0:
            A(), B();
            break;
        case 1:
            A(), B();
            r.insert(r.end(), {{"SN", 8}, {"SE", 9}, {"SU", 10}, {"Type", 30}});
            break;
        case 2:
            A(), B(), local();
            r.insert(r.end(), {{"SN local", 11}, {"SE local", 12}, {"SU local", 13}, {"Type", 30}});
            break;
        case 3:
            A(), B(), gisRoles();
            break;
        case 4:
            // This kind offers neither a point name nor coordinates.
            r.insert(r.end(), {{T(739), 0}, {"Line ID", 24}, {"Scale", 27}, {T(690), 28}, {T(460), 29}});
            break;
        case 5:
            A(), local(), B();
            r.push_back({"Type", 30});
            break;
        case 6: {
            A(), B();
            // The reference word carries "_Reference_" before its mark; a
            // Cartesian letter the two after it.
            const std::string ref = "_" + GetStr(787);
            if (referenceKind == 0)
                Coordinates(r, 0, "", ref, reference);
            else
                Coordinates(r, referenceKind, "", ref, reference);
            r.insert(r.end(), {{"SN reference", 11}, {"SE reference", 12}, {"SU reference", 13}, {"Type", 30}});
            break;
        }
        case 8:
            A(), B();
            // The base point repeats the coordinate captions with "Base " in front and its own
            // codes, so X becomes "Base X" with code 38.
            Coordinates(r, coordKind, "Base ", "", base);
            gisRoles();
            r.insert(r.end(), {{"Audio", 34}, {T(381), 35}, {T(328), 36}, {T(335), 37}});
            break;
        default:
            break;
    }
    return r;
}

// Without a database the list stays empty, and the field table and OK start disabled. The role
// list is made before the first template is shown, because each field row fills its combo box from
// it.
TQVX_CoordTransTemplateForm::TQVX_CoordTransTemplateForm(TXNV_Database* paramDatabase, int kind, int coordKind, int referenceKind,
                                                         QWidget* owner)
    : TQVX_MLang_Form(owner, true), param_(paramDatabase), kind_(kind) {
    setObjectName("QVX_CoordTransTemplateForm");
    setWindowTitle("Coordinate tranformation templates");
    resize(520, 400);
    roles_ = TemplateRoleList(kind, coordKind, referenceKind);
    template_ = std::make_unique<TQVX_CoordTemplate>(param_);
    // The same kind FillTemplateList filters by, so the list and the edited template agree.
    template_->TemplateType = static_cast<uint8_t>(kind);

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel("Template", this));
    lbTemplate = new QListWidget(this);
    lbTemplate->setObjectName("lbTemplate");
    // Sorting moves rows after insertion, so a row number says nothing about a template; its ID is
    // kept in the item's data.
    lbTemplate->setSortingEnabled(true);
    left->addWidget(lbTemplate, 1);
    auto* tb = new QHBoxLayout;
    btAddTemplate = new QPushButton("Add", this);
    btAddTemplate->setObjectName("btAddTemplate");
    btDeleteTemplate = new QPushButton("Delete", this);
    btDeleteTemplate->setObjectName("btDeleteTemplate");
    tb->addWidget(btAddTemplate);
    tb->addWidget(btDeleteTemplate);
    left->addLayout(tb);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel("Fields", this));
    dbgFields = new QTableWidget(0, 2, this);
    dbgFields->setObjectName("dbgFields");
    dbgFields->setHorizontalHeaderLabels({"Column", "Value"});
    dbgFields->horizontalHeader()->setStretchLastSection(true);
    dbgFields->verticalHeader()->hide();
    dbgFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgFields->setSelectionMode(QAbstractItemView::SingleSelection);
    right->addWidget(dbgFields, 1);
    auto* fb = new QHBoxLayout;
    btAddField = new QPushButton("Add", this);
    btAddField->setObjectName("btAddField");
    btDeleteField = new QPushButton("Delete", this);
    btDeleteField->setObjectName("btDeleteField");
    fb->addWidget(btAddField);
    fb->addWidget(btDeleteField);
    right->addLayout(fb);
    auto* props = new QGridLayout;
    props->addWidget(new QLabel("Separator", this), 0, 0);
    edSeparator = new QLineEdit(";", this);
    edSeparator->setObjectName("edSeparator");
    props->addWidget(edSeparator, 0, 1);
    cbSpace = new QCheckBox("Space", this);
    cbSpace->setObjectName("cbSpace");
    cbTab = new QCheckBox("Tab", this);
    cbTab->setObjectName("cbTab");
    props->addWidget(cbSpace, 0, 2);
    props->addWidget(cbTab, 0, 3);
    props->addWidget(new QLabel("Decimal Separator", this), 1, 0);
    edDecimalSeparator = new QLineEdit(".", this);
    edDecimalSeparator->setObjectName("edDecimalSeparator");
    props->addWidget(edDecimalSeparator, 1, 1);
    cbIgnorNull = new QCheckBox("Ignore blank", this);
    cbIgnorNull->setObjectName("cbIgnorNull");
    props->addWidget(cbIgnorNull, 1, 2, 1, 2);
    right->addLayout(props);
    top->addLayout(right, 2);
    outer->addLayout(top, 1);

    buttonPanel_ = new QWidget(this);
    buttonPanel_->setMinimumHeight(40);
    OKBtn = new QPushButton("OK", buttonPanel_);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", buttonPanel_);
    CancelBtn->setObjectName("CancelBtn");
    btVisualImport = new QPushButton("Visual Import", buttonPanel_);
    btVisualImport->setObjectName("btVisualImport");
    // The button grows with its caption but is at least 85 wide like the other two.
    const int textWidth = QFontMetrics(btVisualImport->font()).horizontalAdvance(btVisualImport->text());
    btVisualImport->resize(std::max(85, textWidth + 10), 26);
    OKBtn->resize(85, 26);
    CancelBtn->resize(85, 26);
    btVisualImport->hide();
    outer->addWidget(buttonPanel_);
    // The buttons are placed by the panel's own width, whenever it changes.
    buttonPanel_->installEventFilter(this);

    // Code that selects a row sets changing_ and then calls SelectTemplate itself, so a selection
    // is handled once.
    connect(lbTemplate, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!changing_) SelectTemplate(row);
    });
    connect(btAddTemplate, &QPushButton::clicked, this, [this] { AddTemplateClick(); });
    connect(btDeleteTemplate, &QPushButton::clicked, this, [this] { DeleteTemplateClick(); });
    connect(btAddField, &QPushButton::clicked, this, [this] { AddFieldClick(); });
    connect(btDeleteField, &QPushButton::clicked, this, [this] { DeleteFieldClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Closes with a result of its own, which ChooseCoordTemplate tells apart from OK and Cancel.
    connect(btVisualImport, &QPushButton::clicked, this, [this] { done(mrVisualImport); });
    // textChanged also follows setText, so the Space and Tab boxes agree with the separator
    // whether it was typed, loaded or changed by a box.
    connect(edSeparator, &QLineEdit::textChanged, this, [this] { SeparatorChanged(); });
    connect(cbSpace, &QCheckBox::clicked, this, [this] { SeparatorBoxClicked(cbSpace, ' '); });
    connect(cbTab, &QCheckBox::clicked, this, [this] { SeparatorBoxClicked(cbTab, '\t'); });
    // Keeps the first character: "12" becomes "1". textEdited is not sent for setText, so the
    // correction does not call itself.
    connect(edDecimalSeparator, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t.size() > 1) edDecimalSeparator->setText(t.left(1));
    });
    // Held in a function member so that the question can be replaced. No value means the user
    // cancelled; an empty name is an answer, and AddTemplateClick warns about it.
    AskTemplateName = [this] {
        bool ok = false;
        const QString name = QInputDialog::getText(this, Q(GetStr(574)), Q(GetStr(575)), QLineEdit::Normal, {}, &ok);
        return ok ? std::optional<std::string>(S(name)) : std::nullopt;
    };

    FillTemplateList();
    dbgFields->setEnabled(lbTemplate->count() > 0);
    OKBtn->setEnabled(lbTemplate->count() > 0);
    if (lbTemplate->count() > 0) {
        changing_ = true;
        lbTemplate->setCurrentRow(0);
        changing_ = false;
        SelectTemplate(0);
    }
    UpdateEnabling();
}

TQVX_CoordTransTemplateForm::~TQVX_CoordTransTemplateForm() {
    // The controls go after this window's own members: none of their last
    // signals (a role box losing the focus, the list losing its entries) may
    // reach it.
    changing_ = true;
    // findChildren goes through all levels, so the line edits inside the combo boxes are cut off
    // too. The base class deletes the controls later, when the members used by the handlers are
    // gone.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

void TQVX_CoordTransTemplateForm::SetVisualImportVisible(bool visible) {
    btVisualImport->setVisible(visible);
    LayoutButtons();
}

// Rebuilds the list for this kind and leaves no row selected; the caller picks one. Clearing the
// list changes the current row, which is why changing_ covers the whole rebuild.
void TQVX_CoordTransTemplateForm::FillTemplateList() {
    changing_ = true;
    lbTemplate->clear();
    if (param_) {
        auto rs = param_->OpenRecordsetBound("SELECT * FROM [CoordTemplate] WHERE TemplateType = ?", {kind_});
        for (; !rs->Eof(); rs->MoveNext()) {
            auto* item = new QListWidgetItem(Q(rs->GetString("TemplateName")));
            item->setData(Qt::UserRole, rs->GetInteger("TemplateID"));
            lbTemplate->addItem(item);
        }
    }
    lbTemplate->setCurrentRow(-1);
    changing_ = false;
}

// Saves pending changes of the template shown so far, then loads the one in the given row. Up to
// the line that sets the new ID, the template object still stands for the old one, so the saving
// has to come first.
void TQVX_CoordTransTemplateForm::SelectTemplate(int row) {
    if (template_->Modified) {
        if (!StoreTemplate()) {
            // Back to the template shown: its changes are not lost.
            const auto found = lbTemplate->findItems(Q(template_->TemplateName), Qt::MatchExactly);
            // Without the guard, moving the selection back would enter this method again.
            changing_ = true;
            if (!found.isEmpty()) lbTemplate->setCurrentItem(found.first());
            changing_ = false;
            return;
        }
        template_->SaveTemplate();
        template_->Modified = false;
    }
    // A row of -1 means nothing is selected: there is no template to add fields to or delete them
    // from.
    if (row < 0 || row >= lbTemplate->count()) {
        btAddField->setEnabled(false);
        btDeleteField->setEnabled(false);
        return;
    }
    // The ID goes in first, as LoadTemplate takes no argument and works on the template set here.
    template_->TemplateID = lbTemplate->item(row)->data(Qt::UserRole).toInt();
    template_->LoadTemplate();
    ShowTemplate();
}

void TQVX_CoordTransTemplateForm::ShowTemplate() {
    if (template_->TemplateID == 0) return;
    // Emptying the table destroys its combo boxes, and one that loses the focus may still report
    // an edit; the flag keeps that out of the roles.
    changing_ = true;
    edSeparator->setText(Q(template_->Separator));
    edDecimalSeparator->setText(QString(QChar(template_->DecimalSeparator)));
    cbIgnorNull->setChecked(template_->IgnorNull);
    dbgFields->setRowCount(0);
    fieldRoles_.clear();
    for (const TQVX_FiducialFieldRec& f : template_->Fields) AppendFieldRow(f.DestID);
    changing_ = false;
    // Called directly because setText sends no signal when the new separator equals the old one.
    SeparatorChanged();
    btAddField->setEnabled(true);
    btDeleteField->setEnabled(dbgFields->rowCount() > 0);
    // Filling the controls is no edit, so the next change of template has nothing to save.
    template_->Modified = false;
}

// Adds one row to the table and one code to fieldRoles_ together; every other change of rows must
// keep the two the same length. It does not mark the template as modified, because ShowTemplate
// uses it as well as AddFieldClick.
void TQVX_CoordTransTemplateForm::AppendFieldRow(int role) {
    const int row = dbgFields->rowCount();
    dbgFields->insertRow(row);
    auto* column = new QTableWidgetItem(QString::number(row + 1));
    // The position follows from the row, so it cannot be edited.
    column->setFlags(column->flags() & ~Qt::ItemIsEditable);
    dbgFields->setItem(row, 0, column);
    auto* box = new QComboBox(dbgFields);
    box->setEditable(true);
    // The text can be typed, but Enter does not add it to the box as a new entry.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& [caption, code] : roles_) box->addItem(Q(caption), code);
    fieldRoles_.push_back(role);
    // A stored role the kind does not offer shows the first caption and keeps its code.
    int shown = 0;
    for (size_t i = 0; i < roles_.size(); ++i)
        if (roles_[i].second == role) {
            shown = static_cast<int>(i);
            break;
        }
    // The old value is put back rather than false, because ShowTemplate calls this with the flag
    // already set and still needs it for the rows that follow.
    const bool saved = changing_;
    changing_ = true;
    if (!roles_.empty()) box->setCurrentIndex(shown);
    changing_ = saved;
    connect(box, &QComboBox::activated, this, [this, box](int) {
        // The row is looked up when the signal comes. A number captured here would be wrong once a
        // row above is deleted; -1 means the box is no longer in the table.
        const int r = dbgFields->indexAt(box->pos()).row();
        if (!changing_ && r >= 0) SetFieldRole(r, S(box->currentText()));
    });
    // Catches text typed without choosing an entry, when Enter is pressed or the focus leaves.
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [this, box] {
        const int r = dbgFields->indexAt(box->pos()).row();
        if (!changing_ && r >= 0) SetFieldRole(r, S(box->currentText()));
    });
    dbgFields->setCellWidget(row, 1, box);
}

// Sets the role of a row from its caption. The text must match a caption exactly, and the first
// match wins.
void TQVX_CoordTransTemplateForm::SetFieldRole(int row, const std::string& caption) {
    if (row < 0 || row >= static_cast<int>(fieldRoles_.size())) return;
    auto* box = static_cast<QComboBox*>(dbgFields->cellWidget(row, 1));
    int index = -1;
    for (size_t i = 0; i < roles_.size(); ++i)
        if (roles_[i].first == caption) {
            index = static_cast<int>(i);
            break;
        }
    // A text typed by hand that names no role: the field becomes role 0.
    fieldRoles_[static_cast<size_t>(row)] = index >= 0 ? roles_[static_cast<size_t>(index)].second : 0;
    changing_ = true;
    if (box && !roles_.empty()) {
        box->setCurrentIndex(index >= 0 ? index : 0);
        // setCurrentIndex changes nothing when the index stays the same, so typed text would
        // remain; this puts the real caption back.
        box->setEditText(box->currentText());
    }
    changing_ = false;
    template_->Modified = true;
}

// at() throws std::out_of_range for a row that does not exist, including a negative one, which
// becomes a huge index.
int TQVX_CoordTransTemplateForm::FieldRole(int row) const { return fieldRoles_.at(static_cast<size_t>(row)); }

// Copies the controls into the template object without touching the database; callers save
// afterwards. False means the caller must stop.
bool TQVX_CoordTransTemplateForm::StoreTemplate() {
    if (edDecimalSeparator->text().isEmpty()) edDecimalSeparator->setText(".");
    if (edSeparator->text().isEmpty()) {
        // The default is filled in but not accepted at once: the user sees ";" first, and the next
        // attempt goes through. A missing decimal separator is replaced by "." without stopping.
        edSeparator->setText(";");
        return false;
    }
    template_->Separator = S(edSeparator->text());
    template_->DecimalSeparator = edDecimalSeparator->text().at(0).toLatin1();
    // toLatin1 gives 0 for a character outside Latin-1, which could not separate anything.
    if (template_->DecimalSeparator == 0) template_->DecimalSeparator = '.';
    template_->IgnorNull = cbIgnorNull->isChecked();
    template_->Fields.clear();
    // Positions follow the order of the rows, counted from 1.
    for (size_t i = 0; i < fieldRoles_.size(); ++i)
        template_->Fields.push_back({static_cast<int32_t>(i + 1), static_cast<uint8_t>(fieldRoles_[i]), 0, {}});
    return true;
}

void TQVX_CoordTransTemplateForm::OKClick() {
    // With an empty separator the dialog stays open. The save comes before accept because
    // ChooseCoordTemplate reads the template from the database again by its ID.
    if (!StoreTemplate()) return;
    template_->SaveTemplate();
    accept();
}

// Pending changes are saved before the name is asked, because the same template object is then
// reused for the new template.
void TQVX_CoordTransTemplateForm::AddTemplateClick() {
    if (template_->Modified) {
        if (!StoreTemplate()) return;
        template_->SaveTemplate();
        template_->Modified = false;
    }
    // Without a function to ask, adding counts as cancelled.
    const std::optional<std::string> answer = AskTemplateName ? AskTemplateName() : std::nullopt;
    if (!answer) return;
    const std::string name = *answer;
    // A name of blanks alone is refused, but an accepted name is stored as typed, with its outer
    // blanks.
    if (text::Trim(name).empty()) {
        MessageBoxFmt("%s", {GetStr(475)}, MsgDlgType::Warning, {MsgDlgBtn::OK});
        return;
    }
    // The new template keeps the separators shown, not the fields.
    template_->Separator = edSeparator->text().isEmpty() ? ";" : S(edSeparator->text());
    template_->DecimalSeparator = edDecimalSeparator->text().isEmpty() ? '.' : edDecimalSeparator->text().at(0).toLatin1();
    template_->IgnorNull = cbIgnorNull->isChecked();
    // The object still carries the ID of the template shown before, which must go so that the save
    // does not address that one.
    template_->TemplateID = 0;
    template_->TemplateName = name;
    template_->Fields.clear();
    template_->SaveTemplate();
    FillTemplateList();
    int row = -1;
    // The list sorts itself, so the new entry can be anywhere and is found by its name.
    for (int i = 0; i < lbTemplate->count(); ++i)
        if (S(lbTemplate->item(i)->text()) == name) {
            row = i;
            break;
        }
    changing_ = true;
    lbTemplate->setCurrentRow(row);
    changing_ = false;
    SelectTemplate(row);
    // Both were disabled if the dialog opened without templates; the first one added makes them
    // usable.
    dbgFields->setEnabled(true);
    OKBtn->setEnabled(true);
    UpdateEnabling();
}

// Removes the template from the database after a question, then shows the first one left. Any
// answer other than Yes changes nothing.
void TQVX_CoordTransTemplateForm::DeleteTemplateClick() {
    QListWidgetItem* item = lbTemplate->currentItem();
    if (!item || !param_) return;
    if (MessageBoxFmt("%s", {GetStr(259) + " " + S(item->text()) + "?"}, MsgDlgType::Confirmation,
                      {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes)
        return;
    // Read now, as the item is deleted below.
    const int32_t id = item->data(Qt::UserRole).toInt();
    TQVX_CoordTemplate::DeleteTemplate(*param_, id);
    changing_ = true;
    // takeItem gives the item up to the caller, who has to delete it. It may also move the current
    // row, hence the guard.
    delete lbTemplate->takeItem(lbTemplate->row(item));
    changing_ = false;
    dbgFields->setRowCount(0);
    fieldRoles_.clear();
    btDeleteField->setEnabled(false);
    // Cleared before the next selection, or SelectTemplate would save the template just deleted.
    template_->Modified = false;
    template_->TemplateID = 0;
    if (lbTemplate->count() > 0) {
        changing_ = true;
        lbTemplate->setCurrentRow(0);
        changing_ = false;
        SelectTemplate(0);
    }
    UpdateEnabling();
}

void TQVX_CoordTransTemplateForm::AddFieldClick() {
    // The new field gets the first role offered, the one its combo box shows.
    AppendFieldRow(roles_.empty() ? 0 : roles_.front().second);
    btDeleteField->setEnabled(true);
    template_->Modified = true;
}

void TQVX_CoordTransTemplateForm::DeleteFieldClick() {
    const int rows = dbgFields->rowCount();
    if (rows == 0) return;
    int row = dbgFields->currentRow();
    // With no current row the last field goes.
    if (row < 0) row = rows - 1;
    dbgFields->removeRow(row);
    // Keeps the codes in step with the table, or the fields below would take their neighbour's
    // role.
    fieldRoles_.erase(fieldRoles_.begin() + row);
    // Positions stay 1, 2, 3, ...
    for (int r = row; r < dbgFields->rowCount(); ++r) dbgFields->item(r, 0)->setText(QString::number(r + 1));
    // Selects the row that moved up, or the new last one: after deleting row 2 of rows 0 to 2, row
    // 1 is current.
    if (dbgFields->rowCount() > 0) dbgFields->setCurrentCell(std::min(row, dbgFields->rowCount() - 1), 0);
    btDeleteField->setEnabled(dbgFields->rowCount() > 0);
}

void TQVX_CoordTransTemplateForm::SeparatorChanged() {
    const QString t = edSeparator->text();
    const QSignalBlocker a(cbSpace), b(cbTab);
    // The boxes only mirror the text: ";\t" checks Tab and leaves Space clear.
    cbSpace->setChecked(t.contains(' '));
    cbTab->setChecked(t.contains('\t'));
}

// Checking a box appends its character; clearing it removes all occurrences, so "; ;" without
// Space becomes ";;". Clearing the last separator leaves the field empty, which StoreTemplate
// handles.
void TQVX_CoordTransTemplateForm::SeparatorBoxClicked(QCheckBox* box, char c) {
    QString t = edSeparator->text();
    if (box->isChecked())
        t += QChar(c);
    else
        t.remove(QChar(c));
    edSeparator->setText(t);
}

// Sets the buttons from the list and the table as they are now, so it must run after the selection
// and the rows have been updated.
void TQVX_CoordTransTemplateForm::UpdateEnabling() {
    const bool any = lbTemplate->count() > 0;
    btDeleteTemplate->setEnabled(any);
    const bool selected = lbTemplate->currentRow() >= 0;
    btAddField->setEnabled(any && selected);
    btDeleteField->setEnabled(selected && dbgFields->rowCount() > 0);
}

// In a panel 500 wide, OK is at 161 and Cancel at 254. With the visual import button Cancel moves
// to the middle at 208, OK to 119 and the third button to 297.
void TQVX_CoordTransTemplateForm::LayoutButtons() {
    const int mid = buttonPanel_->width() / 2;
    const int top = 7;
    // isVisible is false until the dialog is on screen, so a layout before that gives the
    // two-button arrangement; the panel's Show event brings the right one.
    if (btVisualImport->isVisible()) {
        CancelBtn->move(mid - CancelBtn->width() / 2, top);
        OKBtn->move(CancelBtn->x() - 4 - OKBtn->width(), top);
        btVisualImport->move(CancelBtn->x() + CancelBtn->width() + 4, top);
    } else {
        OKBtn->move(mid - 4 - OKBtn->width(), top);
        CancelBtn->move(mid + 4, top);
    }
}

bool TQVX_CoordTransTemplateForm::eventFilter(QObject* watched, QEvent* e) {
    // The event is used but not consumed; it goes on to the base class, so the panel still handles
    // its own resizing.
    if (watched == buttonPanel_ && (e->type() == QEvent::Resize || e->type() == QEvent::Show)) LayoutButtons();
    return TQVX_MLang_Form::eventFilter(watched, e);
}

void TQVX_CoordTransTemplateForm::resizeEvent(QResizeEvent* e) {
    TQVX_MLang_Form::resizeEvent(e);
    LayoutButtons();
}

void SetVisualImportOpener(TVisualImportOpener opener) { Opener() = std::move(opener); }

// Returns the chosen template, owned by the caller, or null after Cancel and after a visual
// import. A visual import takes over the coordinate system, so the caller's pointer is empty
// afterwards.
std::unique_ptr<TQVX_CoordTemplate> ChooseCoordTemplate(int kind, std::shared_ptr<TQVX_YQVCoordSys>& system,
                                                        const std::string& fileName, const TQVX_YQVCoordSys* referenceSystem,
                                                        QWidget* owner) {
    TXNV_Database* param = ProcessParamDatabase();
    // No system counts as kind 0, which gives the captions X, Y and Z.
    const int coordKind = system ? system->GetKind() : 0;
    const int referenceKind = referenceSystem ? referenceSystem->GetKind() : 0;
    TQVX_CoordTransTemplateForm form(param, kind, coordKind, referenceKind, owner);
    // The button needs both a file to show and a registered opener.
    form.SetVisualImportVisible(!fileName.empty() && static_cast<bool>(Opener()));
    const int result = form.exec();
    if (result == QDialog::Accepted) {
        // Loaded afresh because the form and its own template object end with this function.
        auto t = std::make_unique<TQVX_CoordTemplate>(param);
        t->TemplateID = form.GetTemplateID();
        t->LoadTemplate();
        return t;
    }
    if (result == TQVX_CoordTransTemplateForm::mrVisualImport && Opener()) {
        Opener()(kind, std::move(system), fileName);
        // std::move alone does not empty the pointer if the opener takes it by reference without
        // using it; after this line it is null either way.
        system.reset();
    }
    return nullptr;
}

}  // namespace qvx
