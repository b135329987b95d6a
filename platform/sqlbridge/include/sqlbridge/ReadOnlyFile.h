// One SQLite file opened read-only for a few reads through Statement: never
// created (a missing path fails instead of leaving an empty database behind)
// and closed when the object goes. A file from outside the program is opened
// with DistrustSchema, so nothing in its schema runs as the program's code.
#pragma once

#include <string>

struct sqlite3;

namespace sqlbridge {

class ReadOnlyFile {
public:
    enum class Origin { Program, Outside };

    explicit ReadOnlyFile(const std::string& path, Origin origin = Origin::Program);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Ok() const { return db_ != nullptr; }
    explicit operator bool() const { return Ok(); }
    // Why the file could not be opened: SQLite's text, empty when open.
    const std::string& Error() const { return error_; }
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::string error_;
};

}  // namespace sqlbridge
