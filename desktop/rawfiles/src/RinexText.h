// The small text rules the RINEX imports share (a header line's label and
// content are gnss/files' HeaderLabel and Field): fixed columns that may run
// past the line's end, numbers where a blank reads as 0, the version code,
// one transaction per file.
#pragma once

#include "core/Database.h"
#include "utils/Text.h"
#include "core/Exceptions.h"
#include "core/FileIO.h"
#include "core/Format.h"
#include "core/TextRoutines.h"
#include "gnss/Satellites.h"

#include <string>
#include <vector>

namespace qvx::rinex {

inline std::string Column(const std::string& line, size_t start, size_t length) {
    return start < line.size() ? line.substr(start, length) : std::string();
}

// A blank field reads as 0; anything else must be a number.
inline double Number(const std::string& field) {
    const std::string t = text::Trim(field);
    if (t.empty()) return 0.0;
    double v = 0;
    if (!TextToFloat(t, '.', v)) throw EConvertError(FormatText("'%s' is not a valid floating point value", t));
    return v;
}

inline std::vector<std::string> Words(const std::string& text) { return TQVX_TextFileReader::SplitFields(text); }

// The version code (1..10) of a "RINEX VERSION / TYPE" line; any other version
// raises "Unsupportable rinex version %s". Version 3.05 (code 10) and 4.xx
// (read as code 9) keep the 3.04 layout of observation records and of their
// navigation messages' records.
inline int VersionCode(const std::string& line) {
    const std::string version = text::Trim(Column(line, 0, 20));
    int code = 0;
    try {
        code = RinexVersionIndex(version);
    } catch (const std::exception&) {
    }
    double v = 0;
    if (code == 0 && TextToFloat(version, '.', v) && v > 3.045 && v < 4.995) code = 9;
    if (code == 0) throw ExceptionQVX::CreateFmt("Unsupportable rinex version %s", version);
    return code;
}

// The version number as written (2.11, 3.05, 4.00); 0 when it is none.
inline double VersionNumber(const std::string& line) {
    double v = 0;
    return TextToFloat(text::Trim(Column(line, 0, 20)), '.', v) ? v : 0.0;
}

// One transaction for a file's rows: what was written before a failure stays.
class FileTransaction {
public:
    explicit FileTransaction(TXNV_Database* db) : db_(db) { db_->BeginTrans(); }
    ~FileTransaction() {
        if (done_) return;
        try {
            db_->CommitTrans();
        } catch (const std::exception&) {
        }
    }
    // Nothing of the file stays.
    void Rollback() {
        if (done_) return;
        done_ = true;
        db_->Rollback();
    }
    FileTransaction(const FileTransaction&) = delete;
    FileTransaction& operator=(const FileTransaction&) = delete;

private:
    TXNV_Database* db_;
    bool done_ = false;
};

}  // namespace qvx::rinex
