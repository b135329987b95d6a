// The engine and workspace through which databases are opened, created and
// compacted. Compaction writes a compacted copy beside the file, syncs it
// and puts it in the file's place with one atomic rename, so the original
// is never gone before the copy is safe.
#pragma once

#include "jet/Database.h"

#include <map>
#include <memory>
#include <string>

namespace dao {

class Workspace {
public:
    Workspace(std::string name, std::string user) : name_(std::move(name)), user_(std::move(user)) {}
    const std::string& Name() const { return name_; }
    // connect: ";UID=...;PWD=...;" or empty. The password is accepted and
    // not checked: an SQLite file carries no protection.
    std::unique_ptr<Database> OpenDatabase(const std::string& path, bool exclusive, bool readOnly,
                                           const std::string& connect = {});
    std::unique_ptr<Database> CreateDatabase(const std::string& path);

private:
    std::string name_;
    std::string user_;
};

class DBEngine {
public:
    // Option 62 (locks per file) and the others are kept; SQLite needs none.
    void SetOption(int option, const Variant& value) { options_[option] = value; }
    Variant Option(int option) const;
    std::unique_ptr<Workspace> CreateWorkspace(const std::string& name, const std::string& user, const std::string& password,
                                               int type);
    // A compacted copy of source at target, which must not exist.
    void CompactDatabase(const std::string& source, const std::string& target, const std::string& connect = {});

private:
    std::map<int, Variant> options_;
};

// Compacts the file in place: copy beside it, sync, check it opens, then
// rename over the original and sync the folder. A failure leaves the
// original untouched and removes the copy.
void CompactInPlace(const std::string& path);

}  // namespace dao
