// The program's register of stream sources (casters' mount points and
// receivers) in table SourceTable of the parameter database, held in memory
// under a lock: receiver threads read entries by index, mount point or
// receiver id while the main thread edits them. Passwords are stored
// protected for the user (clear values of earlier versions are still read).
// Compaction (rows of deleted entries removed, the rest renumbered 0..n-1)
// runs on opening, reloading and closing, but never while a connection is
// open, since connections are keyed by the index.
#pragma once

#include "receivers/SourceTable.h"

#include <functional>
#include <mutex>

namespace qvx {

class TXNV_Database;

class TSourceTable {
public:
    explicit TSourceTable(TXNV_Database* param);
    ~TSourceTable();

    int Count() const;
    RNTRIPSourceData GetItems(int i) const;
    void SetItems(int i, const RNTRIPSourceData& item);
    int Add();
    int IndexOfMountpoint(const std::string& name) const;
    int IndexOfReceiverID(const std::string& id) const;
    int MountpointIndex(const std::string& name) const;
    void CheckMountpoint(int i) const;
    void Reload();

    // The register editor's posts. A new entry without a mount point is
    // cancelled silently (-1); otherwise the row gets the next index.
    int PostNew(const RNTRIPSourceData& item);
    // An edit; an empty mount point is the editor's delete.
    void PostEdit(int i, const RNTRIPSourceData& item);

    std::function<void(int)> OnItemAdded, OnItemChanged, OnItemRemoved;
    // True while connections hold indexes (set by the connection pool).
    std::function<bool()> LinksOpen;

private:
    void Compact();
    void Load();
    void WriteRow(const RNTRIPSourceData& item, bool insert);

    TXNV_Database* db_;
    mutable std::mutex lock_;
    ASourceTable items_;
};

}  // namespace qvx
