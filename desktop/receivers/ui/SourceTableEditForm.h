// The editor of the whole register of stream sources: a list of every entry
// and its fields, the groups shown by connection type; each change posted to
// the register, whose notices reach every window as message 20008.
#pragma once

#include "MLangForm.h"
#include "receivers/SourceTable.h"

#include <map>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace qvx {

class TSourceTable;

class TfrmSourceTableEdit : public TQVX_MLang_Form {
    Q_OBJECT
public:
    explicit TfrmSourceTableEdit(QWidget* owner = nullptr);
    ~TfrmSourceTableEdit() override;

    void Bind(TSourceTable* table);
    void Unbind();
    void AddNewEntry();
    void Save();
    void Cancel();
    void DeleteEntry();
    void SelectRow(int row);
    // The fields of the connection type shown; the others hidden.
    void ShowGroupsOf(int connectionType);
    int CurrentIndex() const { return current_; }
    bool Inserting() const { return inserting_; }

    QListWidget* lbMountPoints;
    QGroupBox *gbSourceTable, *gbTop, *gbDetails, *gbReceiver, *gbIP;
    QComboBox *cbConnectionType, *cbNavSys, *cbIPNavSys;
    std::map<std::string, QLineEdit*> Edits;  // by column name ("Mountpoint", "Host", ...; "IP.Lat" for group IP)
    std::map<std::string, QWidget*> IPRows;   // the rows of group IP by field
    QCheckBox *cbNeedNmea, *cbSingleReceiver, *cbFee;
    QPushButton *btSave, *btCancel, *btAdd, *btDelete;

private:
    void FillList();
    void ShowEntry(const RNTRIPSourceData& d);
    RNTRIPSourceData ReadEntry(RNTRIPSourceData d) const;

    TSourceTable* table_ = nullptr;
    int current_ = -1;
    bool inserting_ = false;
};

// The single editor, bound to the register, its notices posted to every window.
TfrmSourceTableEdit& OpenSourceTableEditor(TSourceTable& table);

}  // namespace qvx
