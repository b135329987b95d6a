#include "ConnectPropsForm.h"
#include "WaitCursor.h"

#include "FormHelpers.h"
#include "core/ProgramDatabase.h"
#include "core/MessageDialog.h"
#include "receivers/NtripClient.h"
#include "receivers/SourceRegister.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qvx {

using formhelpers::Named;
using formhelpers::Q;
using formhelpers::S;

namespace {

constexpr int kRootData = -2;

// A labelled row of the properties panel, hidden as a whole.
QWidget* Row(const char* name, const QString& caption, QWidget* editor) {
    auto* row = Named(new QWidget, name);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, row);
    label->setMinimumWidth(60);
    l->addWidget(label);
    l->addWidget(editor, 1);
    return row;
}

}  // namespace

TQVX_ConnectPropsForm::TQVX_ConnectPropsForm(QWidget* owner) : TQVX_MLang_Form(owner) {
    setWindowTitle("Connections properties");
    auto* top = new QVBoxLayout(this);
    auto* bar = Named(new QToolBar("Project", this), "tbProject");
    tbNew = Named(new QToolButton(bar), "tbNew");
    tbNew->setText("New");
    tbSave = Named(new QToolButton(bar), "tbSave");
    tbSave->setText("Save");
    tbDelete = Named(new QToolButton(bar), "tbDelete");
    tbDelete->setText("Delete");
    for (QToolButton* b : {tbNew, tbSave, tbDelete}) bar->addWidget(b);
    top->addWidget(bar);

    auto* splitter = Named(new QSplitter(this), "Splitter1");
    tvConnections = Named(new QTreeWidget(splitter), "tvConnections");
    tvConnections->setHeaderHidden(true);
    tvConnections->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* props = Named(new QWidget(splitter), "pProperties");
    auto* pl = new QVBoxLayout(props);
    gbGeneral = Named(new QGroupBox("General", props), "gbGeneral");
    auto* gl = new QVBoxLayout(gbGeneral);
    edName = Named(new QLineEdit, "edName");
    cbType = Named(new QComboBox, "cbType");
    gl->addWidget(pName = Row("pName", "Name", edName));
    gl->addWidget(pType = Row("pType", "Type", cbType));
    gbNetwork = Named(new QGroupBox("Network", props), "gbNetwork");
    auto* nl = new QVBoxLayout(gbNetwork);
    edHost = Named(new QLineEdit, "edHost");
    edLogin = Named(new QLineEdit, "edLogin");
    edPassword = Named(new QLineEdit, "edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    edPort = Named(new QLineEdit, "edPort");
    edPort->setValidator(new QIntValidator(0, 65535, edPort));
    nl->addWidget(pHost = Row("pHost", "Host", edHost));
    nl->addWidget(pLogin = Row("pLogin", "Login", edLogin));
    nl->addWidget(pPassword = Row("pPassword", "Password", edPassword));
    nl->addWidget(pPort = Row("pPort", "Port", edPort));
    cbNetworkRtk = Named(new QCheckBox("Network RTK: send the rover's position (GGA)"), "cbNetworkRtk");
    nl->addWidget(cbNetworkRtk);
    pl->addWidget(gbGeneral);
    pl->addWidget(gbNetwork);
    pl->addStretch(1);
    splitter->setStretchFactor(1, 1);
    top->addWidget(splitter, 1);

    auto* buttons = Named(new QWidget(this), "pButtons");
    auto* bl = new QHBoxLayout(buttons);
    OKBtn = Named(new QPushButton("OK", buttons), "OKBtn");
    CancelBtn = Named(new QPushButton("Close", buttons), "CancelBtn");
    bl->addStretch(1);
    bl->addWidget(OKBtn);
    bl->addSpacing(8);
    bl->addWidget(CancelBtn);
    bl->addStretch(1);
    top->addWidget(buttons);

    pmConnections = Named(new QMenu(this), "pmConnections");
    miAddNew = Named(pmConnections->addAction("Add new"), "miAddNew");
    miClone = Named(pmConnections->addAction("Clone"), "miClone");
    miDeleteSeleted = Named(pmConnections->addAction("Delete"), "miDeleteSeleted");

    connect(tbNew, &QToolButton::clicked, this, [this] { New(); });
    connect(miAddNew, &QAction::triggered, this, [this] { New(); });
    connect(tbSave, &QToolButton::clicked, this, [this] { Save(); });
    connect(tbDelete, &QToolButton::clicked, this, [this] { Delete(); });
    connect(miDeleteSeleted, &QAction::triggered, this, [this] { Delete(); });
    connect(miClone, &QAction::triggered, this, [this] { Clone(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Ok(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    connect(tvConnections, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { NodeChanged(current); });
    connect(tvConnections, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& p) { TreeMenu(p); });
    for (QLineEdit* e : {edName, edHost, edLogin, edPassword, edPort})
        connect(e, &QLineEdit::textEdited, this, [this] { EntryEdited(); });
    connect(cbType, &QComboBox::activated, this, [this] {
        ShowTypeRows();
        EntryEdited();
    });
    connect(cbNetworkRtk, &QCheckBox::clicked, this, [this] {
        networkRtkChosen_ = true;
        EntryEdited();
    });
    FetchSourceTable = [](const std::string& host, const std::string& port) { return FetchSourceTableText(host, port, 5000); };
    SetSaveEnabled(false);
    resize(541, 313);
    FormCreated();
}

void TQVX_ConnectPropsForm::SetConnectionsFiltered(TSourceTable* dataSet, int connectionType) {
    Filtered = 1;
    FilterType = connectionType;
    DataSet = dataSet;
    FillTypes();
    FillTree();
    pType->setVisible(!Filtered);
    pLogin->setVisible(connectionType != 0 && connectionType != 6);
    pPort->setVisible(connectionType != 6);
    pPassword->setVisible(connectionType != 6);
    ShowTypeRows();
    if (connectionType == 5) resize(542, 348);
}

void TQVX_ConnectPropsForm::FillTypes() {
    cbType->clear();
    for (int t : {0, 1, 2, 3, 5, 6}) cbType->addItem(Q(std::string(kConnectionTypes[static_cast<size_t>(t)])), t);
    const int at = cbType->findData(FilterType);
    cbType->setCurrentIndex(at < 0 ? 0 : at);
}

void TQVX_ConnectPropsForm::ShowTypeRows() { cbNetworkRtk->setVisible(ChosenType() == 2); }

// A network-RTK flag the user has not set follows the caster's source table
// for a new mount point or caster; where the table cannot be read or lacks
// the mount point, the entry keeps what it had.
void TQVX_ConnectPropsForm::NetworkRtkDefault(RNTRIPSourceData& d, const RNTRIPSourceData& stored) {
    if (networkRtkChosen_ || d.ConnectionType != 2 || d.Host.empty() || !FetchSourceTable) return;
    if (stored.ConnectionType == d.ConnectionType && stored.Mountpoint == d.Mountpoint && stored.Host == d.Host &&
        stored.Port == d.Port)
        return;
    try {
        const WaitCursor wait;
        const ASourceTable table = ParseSourceTable(FetchSourceTable(d.Host, d.Port.empty() ? "2101" : d.Port));
        if (const RNTRIPSourceData* e = FindMountpoint(table, d.Mountpoint)) d.NeedNmea = e->NeedNmea;
    } catch (const std::exception&) {
        // An unreachable caster leaves the flag as it was; it can be set by hand.
    }
    const QSignalBlocker block(cbNetworkRtk);
    cbNetworkRtk->setChecked(d.NeedNmea);
}

QTreeWidgetItem* TQVX_ConnectPropsForm::Root() const { return tvConnections->topLevelItem(0); }

int TQVX_ConnectPropsForm::NodeIndex(const QTreeWidgetItem* node) const {
    return node ? node->data(0, Qt::UserRole).toInt() : kRootData;
}

QTreeWidgetItem* TQVX_ConnectPropsForm::AddChild(int index, const std::string& name) {
    auto* node = new QTreeWidgetItem(Root(), QStringList{Q(name)});
    node->setData(0, Qt::UserRole, index);
    return node;
}

void TQVX_ConnectPropsForm::FillTree() {
    const QSignalBlocker block(tvConnections);
    tvConnections->clear();
    CurrentNode = nullptr;
    auto* root = new QTreeWidgetItem(tvConnections, QStringList{"Connections"});
    root->setData(0, Qt::UserRole, kRootData);
    if (DataSet)
        for (int i = 0; i < DataSet->Count(); ++i) {
            const RNTRIPSourceData d = DataSet->GetItems(i);
            if (!d.Mountpoint.empty() && d.ConnectionType == FilterType) AddChild(i, d.Mountpoint);
        }
    root->setExpanded(true);
}

void TQVX_ConnectPropsForm::SetSaveEnabled(bool on) { tbSave->setEnabled(on); }

void TQVX_ConnectPropsForm::EntryEdited() {
    if (!showing_ && CurrentNode) SetSaveEnabled(true);
}

void TQVX_ConnectPropsForm::SelectSilently(QTreeWidgetItem* node) {
    const QSignalBlocker block(tvConnections);
    tvConnections->setCurrentItem(node);
}

bool TQVX_ConnectPropsForm::AskToSave() {
    if (!tbSave->isEnabled()) return true;
    switch (MessageBoxFmt("Save changes?", {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No, MsgDlgBtn::Cancel})) {
        case mrYes:
            Save();
            return !tbSave->isEnabled();
        case mrNo:
            SetSaveEnabled(false);
            return true;
        default:
            SelectSilently(CurrentNode);
            return false;
    }
}

void TQVX_ConnectPropsForm::NodeChanged(QTreeWidgetItem* current) {
    if (!current || current == Root() || current == CurrentNode || !DataSet || DataSet->Count() == 0) return;
    if (!AskToSave()) return;
    ShowEntry(NodeIndex(current));
    SetSaveEnabled(false);
    CurrentNode = current;
}

void TQVX_ConnectPropsForm::ShowEntry(int index) {
    const RNTRIPSourceData d = DataSet->GetItems(index);
    showing_ = true;
    edName->setText(Q(d.Mountpoint));
    const int at = cbType->findData(int{d.ConnectionType});
    if (at >= 0) cbType->setCurrentIndex(at);
    edHost->setText(Q(d.Host));
    edPort->setText(Q(d.Port));
    edLogin->setText(Q(d.Login));
    edPassword->setText(Q(d.Password));
    cbNetworkRtk->setChecked(d.NeedNmea);
    networkRtkChosen_ = false;
    ShowTypeRows();
    showing_ = false;
}

std::string TQVX_ConnectPropsForm::CurrentName() const { return CurrentNode ? S(CurrentNode->text(0)) : std::string(); }

int TQVX_ConnectPropsForm::ChosenType() const { return cbType->currentIndex() < 0 ? FilterType : cbType->currentData().toInt(); }

void TQVX_ConnectPropsForm::New() {
    if (!DataSet || !AskToSave()) return;
    int n = 1;
    for (;; ++n) {
        const QString name = "New connection_" + QString::number(n);
        bool taken = false;
        for (int i = 0; i < Root()->childCount(); ++i) taken = taken || Root()->child(i)->text(0) == name;
        // Entries of other types are not in the tree, but the name must stay unique in the register.
        if (!taken && DataSet->IndexOfMountpoint(S(name)) < 0) break;
    }
    RNTRIPSourceData d;
    d.Mountpoint = "New connection_" + std::to_string(n);
    d.ConnectionType = static_cast<uint8_t>(ChosenType());
    d.Host = S(edHost->text());
    const int index = DataSet->PostNew(d);
    const RNTRIPSourceData posted = DataSet->GetItems(index);
    QTreeWidgetItem* node = AddChild(index, posted.Mountpoint);
    Modified = 1;
    SetSaveEnabled(false);
    tvConnections->setCurrentItem(node);
}

void TQVX_ConnectPropsForm::Save() {
    if (!DataSet || !CurrentNode) return;
    const int index = NodeIndex(CurrentNode);
    const std::string name = S(edName->text().trimmed());
    if (name.empty()) {
        MessageBoxFmt("Connection name is empty", {}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    const int other = DataSet->IndexOfMountpoint(name);
    if (name != S(CurrentNode->text(0)) && other >= 0 && other != index) {
        MessageBoxFmt("Connection name \"%s\" exists", {name}, MsgDlgType::Error, {MsgDlgBtn::OK});
        return;
    }
    const RNTRIPSourceData stored = DataSet->GetItems(index);
    RNTRIPSourceData d = stored;
    d.Mountpoint = name;
    d.ConnectionType = static_cast<uint8_t>(ChosenType());
    d.Host = S(edHost->text());
    d.Port = S(edPort->text());
    d.Login = S(edLogin->text());
    d.Password = S(edPassword->text());
    d.NeedNmea = cbNetworkRtk->isChecked();
    NetworkRtkDefault(d, stored);
    DataSet->PostEdit(index, d);
    networkRtkChosen_ = false;
    CurrentNode->setText(0, Q(name));
    SetSaveEnabled(false);
    Modified = 1;
}

void TQVX_ConnectPropsForm::Clone() {
    QTreeWidgetItem* node = tvConnections->currentItem();
    if (!DataSet || !node || node == Root() || !AskToSave()) return;
    const std::string base = S(node->text(0)) + "_clone";
    std::string name = base;
    for (int n = 1; DataSet->IndexOfMountpoint(name) >= 0; ++n) name = base + std::to_string(n);
    RNTRIPSourceData d = DataSet->GetItems(NodeIndex(node));
    // The shown values, under the new name.
    d.Mountpoint = name;
    d.ConnectionType = static_cast<uint8_t>(ChosenType());
    d.Host = S(edHost->text());
    d.Port = S(edPort->text());
    d.Login = S(edLogin->text());
    d.Password = S(edPassword->text());
    d.NeedNmea = cbNetworkRtk->isChecked();
    d.ReceiverID.clear();  // an id names one receiver; a copy would take its dial-ins
    const int index = DataSet->PostNew(d);
    QTreeWidgetItem* child = AddChild(index, name);
    Modified = 1;
    tvConnections->setCurrentItem(child);
}

void TQVX_ConnectPropsForm::Delete() {
    QTreeWidgetItem* node = tvConnections->currentItem();
    if (!DataSet || !node || DataSet->Count() == 0) return;
    if (MessageBoxFmt("Delete?", {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) != mrYes) return;
    auto remove = [this](QTreeWidgetItem* child) {
        const int index = NodeIndex(child);
        RNTRIPSourceData d = DataSet->GetItems(index);
        d.Mountpoint.clear();  // the register's delete
        DataSet->PostEdit(index, d);
    };
    if (node == Root()) {
        while (Root()->childCount() > 0) {
            QTreeWidgetItem* child = Root()->child(0);
            remove(child);
            if (child == CurrentNode) CurrentNode = nullptr;
            delete child;
        }
        SelectSilently(Root());
    } else {
        remove(node);
        QTreeWidgetItem* parent = node->parent();
        const int at = parent->indexOfChild(node);
        QTreeWidgetItem* next = at + 1 < parent->childCount() ? parent->child(at + 1) : at > 0 ? parent->child(at - 1) : nullptr;
        if (node == CurrentNode) CurrentNode = nullptr;
        SetSaveEnabled(false);
        delete node;
        if (next)
            tvConnections->setCurrentItem(next);
        else
            SelectSilently(Root());
    }
    Modified = 1;
}

void TQVX_ConnectPropsForm::TreeMenu(const QPoint& at) {
    if (!AskToSave()) return;
    if (QTreeWidgetItem* node = tvConnections->itemAt(at)) tvConnections->setCurrentItem(node);
    QTreeWidgetItem* node = tvConnections->currentItem();
    miClone->setVisible(node && node != Root());
    pmConnections->popup(tvConnections->viewport()->mapToGlobal(at));
}

void TQVX_ConnectPropsForm::Ok() {
    if (!AskToSave()) return;
    accept();
}

void TQVX_ConnectPropsForm::reject() {
    if (Modified && MessageBoxFmt("Save changes?", {}, MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No}) == mrYes) {
        accept();
        return;
    }
    TQVX_MLang_Form::reject();
}

int EditConnections(TXNV_Database& param, TSourceTable& table, int connectionType, QWidget* owner,
                    const std::function<int(TQVX_ConnectPropsForm&)>& run) {
    int result = 0;
    param.BeginTrans();
    try {
        TQVX_ConnectPropsForm form(owner);
        form.SetConnectionsFiltered(&table, connectionType);
        result = run ? run(form) : form.exec();
    } catch (...) {
        param.Rollback();
        table.Reload();
        throw;
    }
    if (result == QDialog::Accepted)
        param.CommitTrans();
    else
        param.Rollback();
    table.Reload();
    return result;
}

}  // namespace qvx
