#include "core/DatabaseFailure.h"

#include "jet/Database.h"

#include <sqlite3.h>

#include <string_view>

namespace qvx {

std::string DatabaseFailureText(const std::exception& e) {
    const auto* d = dynamic_cast<const dao::DaoError*>(&e);
    if (!d || d->Code() == 0) return e.what();
    const std::string_view text = e.what();
    switch (d->Code()) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            if (text.find("Epochs.RecID, Epochs.GPSTime") != std::string_view::npos)
                return "an epoch of a time its record set holds already (the file gives that epoch twice, or another file "
                       "read into the same record set holds it)";
            return "the project holds such a row already (two of one name or number where one is allowed)";
        case SQLITE_CONSTRAINT_NOTNULL:
            return "a value the project needs is missing";
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return "a row refers to one the project does not hold";
        default:
            break;
    }
    switch (d->Code() & 0xFF) {
        case SQLITE_FULL:
            return "the disk is full";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "the project file is damaged";
        case SQLITE_READONLY:
            return "the project cannot be written (its file or folder is read-only)";
        case SQLITE_IOERR:
            return "the project file cannot be read or written (a fault of the disk)";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "the project is in use by another program";
        case SQLITE_CONSTRAINT:
            return "the project refused the row (it breaks one of the project's rules)";
        default:
            break;
    }
    return e.what();
}

}  // namespace qvx
