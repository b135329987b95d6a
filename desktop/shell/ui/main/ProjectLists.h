// The open project's object lists as the main window uses them: the
// processing manager's map layers, one per object kind (index = kind), each
// reading from the database it was given, the record sets loaded from the
// project, and the import of receiver logs into the project with a record
// set per imported file, until the manager's own loads and import are in.
#pragma once

#include "project/ObjectList.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;
class TQVX_ProjectProperties;
class TQVX_Recordset;

class TQVX_ProjectLists {
public:
    TQVX_ProjectLists(TXNV_Database* paramDatabase, TQVX_ProjectProperties* properties);
    ~TQVX_ProjectLists();

    static constexpr int kLists = 12;
    TQVX_ObjectList* List(int kind) const;

    // List 2 (reference points) reads the parameter database, the others the project.
    void SetDatabases(TXNV_Database* project, TXNV_Database* param, TQVX_ProjectProperties* properties);
    TQVX_ProcessManager& Manager() const { return *manager_; }
    // Empties every list; the project context forgets them.
    void Clear();
    // Reloads what the lists show from the project.
    void LoadRecordsets();
    TQVX_Recordset* RecordsetByID(int32_t id) const;
    // Loads (or reloads) one record set; false when the project has none of that id.
    bool LoadRecordset(int32_t id);
    // Rereads a listed record set's row; false when it is not listed.
    bool UpdateRecordset(int32_t id);

    // Imports native receiver logs (.qrl); each
    // imported file gets a record set named after its marker. Errors of one
    // file are reported and the next file is read.
    struct ImportResult {
        int files = 0;
        std::vector<std::string> errors;
    };
    ImportResult ImportFiles(const std::vector<std::string>& files);

    // The extent of the visible, non-empty lists.
    TBounds VisibleBounds() const;

private:
    void Publish();
    std::unique_ptr<TQVX_ProcessManager> manager_;
    TXNV_Database* project_ = nullptr;
    TXNV_Database* param_ = nullptr;
};

}  // namespace qvx
