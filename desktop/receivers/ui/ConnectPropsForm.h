// The editor of the stream-source register for one connection type: a tree
// of the entries by name and the selected entry's name, type, host, login,
// password, port and, for NTRIP, whether the mount point is network RTK
// (sent the rover's GGA; unless the user sets it, taken from the caster's
// source table when an entry is saved with a new mount point or caster). Every change is posted to the register at once; the
// caller's transaction of the parameter database decides whether it stays
// (EditConnections commits on "OK" and rolls back otherwise).
#pragma once

#include "MLangForm.h"

#include <functional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qvx {

class TSourceTable;
struct RNTRIPSourceData;
class TXNV_Database;

class TQVX_ConnectPropsForm : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TQVX_ConnectPropsForm(QWidget* owner = nullptr);

    void SetConnectionsFiltered(TSourceTable* dataSet, int connectionType);

    // The commands (also reached by the tool bar, the menu and the buttons).
    void New();
    void Save();
    void Clone();
    void Delete();
    // False when the user cancelled leaving the shown entry.
    bool AskToSave();
    // The Mountpoint of the shown entry, or empty.
    std::string CurrentName() const;
    bool IsModified() const { return Modified != 0; }
    // The caster's source table text (host, port); the NTRIP client's fetch
    // unless a test sets another.
    std::function<std::string(const std::string&, const std::string&)> FetchSourceTable;

    QTreeWidget* tvConnections;
    QLineEdit *edName, *edHost, *edLogin, *edPassword, *edPort;
    QComboBox* cbType;
    // An NTRIP mount point of a network (VRS, FKP, MAC) that wants the rover's GGA.
    QCheckBox* cbNetworkRtk;
    QWidget *pName, *pType, *pHost, *pLogin, *pPassword, *pPort;
    QGroupBox *gbGeneral, *gbNetwork;
    QToolButton *tbNew, *tbSave, *tbDelete;
    QMenu* pmConnections;
    QAction *miAddNew, *miClone, *miDeleteSeleted;
    QPushButton *OKBtn, *CancelBtn;

protected:
    void reject() override;

private:
    void FillTree();
    void FillTypes();
    void NodeChanged(QTreeWidgetItem* current);
    void ShowEntry(int index);
    void EntryEdited();
    void SetSaveEnabled(bool on);
    void SelectSilently(QTreeWidgetItem* node);
    QTreeWidgetItem* AddChild(int index, const std::string& name);
    QTreeWidgetItem* Root() const;
    int ChosenType() const;
    void ShowTypeRows();
    void NetworkRtkDefault(RNTRIPSourceData& d, const RNTRIPSourceData& stored);
    int NodeIndex(const QTreeWidgetItem* node) const;
    void TreeMenu(const QPoint& at);
    void Ok();

    QTreeWidgetItem* CurrentNode = nullptr;
    uint8_t Filtered = 0;
    int FilterType = -1;
    TSourceTable* DataSet = nullptr;
    uint8_t Modified = 0;
    bool showing_ = false;
    bool networkRtkChosen_ = false;  // the user set the box since the entry was shown or saved
};

// Runs the dialog for one connection type inside a transaction of the
// parameter database: "OK" commits, anything else (an exception too) rolls
// back; the register is reloaded afterwards. run shows the dialog (modally
// unless a test says otherwise) and gives its result.
int EditConnections(TXNV_Database& param, TSourceTable& table, int connectionType, QWidget* owner,
                    const std::function<int(TQVX_ConnectPropsForm&)>& run = {});

}  // namespace qvx
