/*
 * Edits the entries of a TSourceTable one at a time. Bind takes the table and fills the list,
 * selecting a row copies its entry into the widgets through ShowEntry, and Save collects them
 * through ReadEntry and posts the result. Two members carry the state between these steps:
 * current_ is the table index of the shown entry, or -1, and inserting_ marks a new entry not yet
 * posted. The connection type decides which rows are visible. OpenSourceTableEditor keeps a single
 * editor and forwards the table's notices to the forms.
 */
#include "SourceTableEditForm.h"

#include "FormHelpers.h"
#include "core/Format.h"
#include "core/ProgramMessages.h"
#include "receivers/SourceRegister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;
using formhelpers::S;

namespace {

const char* const kDetails[] = {"Source", "Format", "Details",  "Carrier",     "Network", "Country",
                                "Lat",    "Lon",    "Receiver", "Compression", "Auth",    "Bitrate"};
const char* const kIP[] = {"Host", "Port", "Password", "Login", "NavSys", "Lat", "Lon", "Source"};

// from_chars expects a '.' whatever the locale and stops at the first character that does not fit,
// so "48.5" gives 48.5 and "48,5" gives 48. Text that does not start with a number, the empty
// string included, gives 0.
double Number(const QString& t) {
    double v = 0;
    const std::string s = S(t.trimmed());
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

QString Text(double v) { return Q(FloatToStrDot(v, -1)); }

}  // namespace

TfrmSourceTableEdit::TfrmSourceTableEdit(QWidget* owner) : TQVX_MLang_Form(owner) {
    setWindowTitle("Source table");
    auto* top = new QHBoxLayout(this);
    lbMountPoints = Named(new QListWidget(this), "lbMountPoints");
    top->addWidget(lbMountPoints);
    gbSourceTable = Named(new QGroupBox("Source table", this), "gbSourceTable");
    auto* sl = new QVBoxLayout(gbSourceTable);
    gbTop = Named(new QGroupBox(gbSourceTable), "gbTop");
    auto* tl = new QFormLayout(gbTop);
    Edits["Mountpoint"] = Named(new QLineEdit, "edMountpoint");
    tl->addRow("Mountpoint", Edits["Mountpoint"]);
    cbConnectionType = Named(new QComboBox, "cbConnectionType");
    // The type number travels as item data because the index differs from it once 4 is skipped:
    // type 5 sits at index 4.
    for (int t : {0, 1, 2, 3, 5}) cbConnectionType->addItem(Q(std::string(kConnectionTypes[static_cast<size_t>(t)])), t);
    tl->addRow("Connection type", cbConnectionType);
    sl->addWidget(gbTop);

    gbDetails = Named(new QGroupBox("Details", gbSourceTable), "gbDetails");
    auto* dl = new QFormLayout(gbDetails);
    for (const char* f : kDetails) {
        // Created without a parent; addRow puts the edit under gbDetails, which then owns it.
        Edits[f] = Named(new QLineEdit, (std::string("ed") + f).c_str());
        dl->addRow(f, Edits[f]);
    }
    cbNavSys = Named(new QComboBox, "cbNavSys");
    cbNeedNmea = Named(new QCheckBox("NeedNmea"), "cbNeedNmea");
    cbSingleReceiver = Named(new QCheckBox("SingleReceiver"), "cbSingleReceiver");
    cbFee = Named(new QCheckBox("Fee"), "cbFee");
    dl->addRow("NavSys", cbNavSys);
    dl->addRow(cbNeedNmea);
    dl->addRow(cbSingleReceiver);
    dl->addRow(cbFee);
    sl->addWidget(gbDetails);
    // ShowEntry fills this group, but apart from the coordinates and source, which have their own
    // edits in group IP, ReadEntry takes nothing for it from the widgets.
    gbDetails->hide();

    gbReceiver = Named(new QGroupBox("Receiver", gbSourceTable), "gbReceiver");
    auto* rl = new QFormLayout(gbReceiver);
    Edits["ReceiverID"] = Named(new QLineEdit, "edReceiverID");
    rl->addRow("Receiver ID", Edits["ReceiverID"]);
    sl->addWidget(gbReceiver);

    gbIP = Named(new QGroupBox("IP", gbSourceTable), "gbIP");
    auto* il = new QVBoxLayout(gbIP);
    cbIPNavSys = Named(new QComboBox, "cbIPNavSys");
    // Both boxes get the same names in the same order, so an index is the NavSys value itself and
    // can be copied from one box to the other.
    for (QComboBox* c : {cbNavSys, cbIPNavSys})
        for (std::string_view n : kNavSysNames) c->addItem(Q(std::string(n)));
    for (const char* f : kIP) {
        auto* row = new QWidget(gbIP);
        auto* l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(f, row);
        label->setMinimumWidth(70);
        l->addWidget(label);
        if (std::string(f) == "NavSys") {
            l->addWidget(cbIPNavSys, 1);
        } else {
            auto* e = Named(new QLineEdit(row), (std::string("edIP") + f).c_str());
            if (std::string(f) == "Password") e->setEchoMode(QLineEdit::Password);
            // The prefix keeps Lat, Lon and Source apart from the edits of the same name in the
            // Details group, which share this map.
            Edits[std::string("IP.") + f] = e;
            l->addWidget(e, 1);
        }
        IPRows[f] = row;
        il->addWidget(row);
    }
    sl->addWidget(gbIP);

    auto* buttons = new QHBoxLayout;
    btSave = Named(new QPushButton("Save"), "btSave");
    btCancel = Named(new QPushButton("Cancel"), "btCancel");
    btAdd = Named(new QPushButton("Add new entry"), "btAdd");
    btDelete = Named(new QPushButton("Delete entry"), "btDelete");
    for (QPushButton* b : {btSave, btCancel, btAdd, btDelete}) buttons->addWidget(b);
    sl->addLayout(buttons);
    sl->addStretch(1);
    top->addWidget(gbSourceTable, 1);

    connect(btSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { Cancel(); });
    connect(btAdd, &QPushButton::clicked, this, [this] { AddNewEntry(); });
    connect(btDelete, &QPushButton::clicked, this, [this] { DeleteEntry(); });
    connect(lbMountPoints, &QListWidget::currentRowChanged, this, [this](int r) { SelectRow(r); });
    // activated fires on a user's choice only, not on setCurrentIndex, so ShowEntry calls
    // ShowGroupsOf itself.
    connect(cbConnectionType, &QComboBox::activated, this, [this] { ShowGroupsOf(cbConnectionType->currentData().toInt()); });
    ShowGroupsOf(0);
    resize(640, 520);
    FormCreated();
}

TfrmSourceTableEdit::~TfrmSourceTableEdit() { Unbind(); }

// The table is not owned: it must outlive the binding, or Unbind must be called before it goes.
void TfrmSourceTableEdit::Bind(TSourceTable* table) {
    table_ = table;
    inserting_ = false;
    FillList();
}

void TfrmSourceTableEdit::Unbind() {
    table_ = nullptr;
    current_ = -1;
}

void TfrmSourceTableEdit::FillList() {
    // Without the block, setCurrentRow below would run SelectRow, which ends an insertion and
    // reloads the fields.
    const QSignalBlocker block(lbMountPoints);
    lbMountPoints->clear();
    if (!table_) return;
    for (int i = 0; i < table_->Count(); ++i) {
        auto* item = new QListWidgetItem(Q(table_->GetItems(i).Mountpoint), lbMountPoints);
        // Each entry gets a row, even one with an empty name, so row and table index agree;
        // restoring the selection from current_ relies on that.
        item->setData(Qt::UserRole, i);
    }
    if (current_ >= 0 && current_ < lbMountPoints->count()) lbMountPoints->setCurrentRow(current_);
}

// Type 1 is identified by its receiver ID and needs no address rows. A type without a case leaves
// the field list empty, so no address row shows.
void TfrmSourceTableEdit::ShowGroupsOf(int type) {
    gbDetails->hide();
    gbReceiver->setVisible(type == 1);
    gbIP->setVisible(type != 1);
    std::vector<std::string> fields;
    switch (type) {
        case 0:
            fields = {"Host", "Port", "Password"};
            break;
        case 2:
            fields = {"Host", "Port", "Password", "Login", "NavSys"};
            break;
        case 3:
            fields = {"Host", "Port", "Password", "Login", "NavSys", "Lat", "Lon", "Source"};
            break;
        case 5:
            fields = {"Host", "Port", "Login", "Password"};
            break;
        default:
            break;
    }
    // Hiding a row does not clear its text: ReadEntry still takes a hidden Login, for example,
    // when the type is 0.
    for (auto& [name, row] : IPRows) row->setVisible(std::find(fields.begin(), fields.end(), name) != fields.end());
}

void TfrmSourceTableEdit::SelectRow(int row) {
    // Row -1 means that the list has no current row.
    if (!table_ || row < 0 || row >= lbMountPoints->count()) return;
    // Choosing an existing row drops a new entry that was not saved.
    inserting_ = false;
    current_ = lbMountPoints->item(row)->data(Qt::UserRole).toInt();
    ShowEntry(table_->GetItems(current_));
}

void TfrmSourceTableEdit::ShowEntry(const RNTRIPSourceData& d) {
    // The key must be one the constructor created: operator[] would add a null pointer for an
    // unknown one, and setText would then be called on it.
    auto set = [&](const char* k, const QString& v) { Edits[k]->setText(v); };
    set("Mountpoint", Q(d.Mountpoint));
    set("Source", Q(d.Source));
    set("Format", QString::number(d.Format));
    set("Details", Q(d.Details));
    set("Carrier", QString::number(d.Carrier));
    set("Network", Q(d.Network));
    set("Country", Q(d.Country));
    set("Lat", Text(d.Lat));
    set("Lon", Text(d.Lon));
    set("Receiver", Q(d.Receiver));
    set("Compression", Q(d.Compression));
    set("Auth", QString::number(d.Auth));
    set("Bitrate", QString::number(d.Bitrate));
    set("ReceiverID", Q(d.ReceiverID));
    set("IP.Host", Q(d.Host));
    set("IP.Port", Q(d.Port));
    set("IP.Password", Q(d.Password));
    set("IP.Login", Q(d.Login));
    set("IP.Lat", Text(d.Lat));
    set("IP.Lon", Text(d.Lon));
    set("IP.Source", Q(d.Source));
    // A value beyond the known names shows the first one instead of leaving the box without a
    // choice.
    cbNavSys->setCurrentIndex(d.NavSys < kNavSysNames.size() ? d.NavSys : 0);
    cbIPNavSys->setCurrentIndex(cbNavSys->currentIndex());
    cbNeedNmea->setChecked(d.NeedNmea);
    cbSingleReceiver->setChecked(d.SingleReceiver);
    cbFee->setChecked(d.Fee);
    const int at = cbConnectionType->findData(int{d.ConnectionType});
    // findData gives -1 for a type the box does not offer, such as 4; the first item, type 0, is
    // shown then.
    cbConnectionType->setCurrentIndex(at < 0 ? 0 : at);
    ShowGroupsOf(cbConnectionType->currentData().toInt());
}

// The argument is the base: fields not assigned here, such as Format or Bitrate, come back as they
// were passed in.
RNTRIPSourceData TfrmSourceTableEdit::ReadEntry(RNTRIPSourceData d) const {
    auto get = [&](const char* k) { return Edits.at(k)->text(); };
    d.Mountpoint = S(get("Mountpoint").trimmed());
    d.ConnectionType = static_cast<uint8_t>(cbConnectionType->currentData().toInt());
    d.ReceiverID = S(get("ReceiverID"));
    d.Host = S(get("IP.Host"));
    d.Port = S(get("IP.Port"));
    d.Password = S(get("IP.Password"));
    d.Login = S(get("IP.Login"));
    // An empty selection has index -1, which the cast alone would turn into 255.
    d.NavSys = static_cast<uint8_t>(std::max(0, cbIPNavSys->currentIndex()));
    // Only type 3 shows these three rows; for the others the values of the base entry stand.
    if (d.ConnectionType == 3) {
        d.Lat = Number(get("IP.Lat"));
        d.Lon = Number(get("IP.Lon"));
        d.Source = S(get("IP.Source"));
    }
    return d;
}

// Nothing reaches the table until Save. With current_ at -1, the widgets show the defaults of an
// empty entry.
void TfrmSourceTableEdit::AddNewEntry() {
    if (!table_) return;
    inserting_ = true;
    current_ = -1;
    ShowEntry(RNTRIPSourceData{});
}

void TfrmSourceTableEdit::Save() {
    if (!table_) return;
    if (inserting_) {
        const int i = table_->PostNew(ReadEntry(RNTRIPSourceData{}));
        inserting_ = false;
        // A negative index from PostNew leaves current_ at -1, so no row is selected afterwards.
        if (i >= 0) current_ = i;
    } else if (current_ >= 0) {
        // Starts from the stored entry so that the fields without a visible edit survive the save.
        table_->PostEdit(current_, ReadEntry(table_->GetItems(current_)));
    }
    FillList();
}

// Puts back the stored values of the current entry. After AddNewEntry there is none, so the
// widgets keep their text and only the insertion ends.
void TfrmSourceTableEdit::Cancel() {
    inserting_ = false;
    if (table_ && current_ >= 0) ShowEntry(table_->GetItems(current_));
}

void TfrmSourceTableEdit::DeleteEntry() {
    if (!table_) return;
    // A new entry is not in the table yet, so there is nothing to remove.
    if (inserting_) {
        Cancel();
        return;
    }
    if (current_ < 0) return;
    RNTRIPSourceData d = table_->GetItems(current_);
    d.Mountpoint.clear();  // the register's removal; the row goes at the next compaction
    table_->PostEdit(current_, d);
    FillList();
}

TfrmSourceTableEdit& OpenSourceTableEditor(TSourceTable& table) {
    // QPointer turns null when the form is destroyed, so the next call makes a new one instead of
    // using a dangling pointer.
    static QPointer<TfrmSourceTableEdit> editor;
    if (!editor) editor = new TfrmSourceTableEdit;
    editor->Bind(&table);
    // The lambda captures nothing, so the table may keep calling it after the editor is gone. The
    // changed entry's index goes along as the first message parameter.
    auto post = [](int i) { PostToAllForms(kMsgSourceTableChanged, static_cast<platform::WPARAM>(i), 0); };
    table.OnItemAdded = post;
    table.OnItemChanged = post;
    table.OnItemRemoved = post;
    return *editor;
}

}  // namespace qvx
