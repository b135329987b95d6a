// The check of a parameter database against the tables and fields the
// program reads (missing fields are added), and the upgrade of an older
// parameter file: the user's rows are carried, column by column name, into
// a fresh copy of the template written beside it, which then takes the old
// file's place while the old file stays under a dated backup name.
#pragma once

#include "core/ProgramDatabase.h"

#include <string>
#include <utility>
#include <vector>

namespace qvx {

constexpr int kParamVersion = 164;

// The field type codes of the data-access component (24 WideString, 12 Bytes ...).
std::string FieldTypeName(int code);
// The code the component reports for a column of the database layer.
int FieldTypeCode(const dao::FieldDef& field);

using RequiredFields = std::vector<std::pair<std::string, int>>;
void GetRequiredFields(const std::string& table, RequiredFields& list, int paramVersion);
// The 25 tables the check visits, in its order.
std::vector<std::string> CheckedParamTables();

void AddMissingField(TXNV_Database& db, const std::string& table, int size, int type, const std::string& name);
// isProgramDatabase picks the message of a missing table (program or project database).
bool CheckTableFields(const std::string& table, TXNV_Database& db, int paramVersion, bool isProgramDatabase = true);
bool CheckParamTables(int paramVersion, TXNV_Database& db, bool isProgramDatabase = true);

// The tables whose rows an upgrade carries into the new file, in order.
const std::vector<std::string>& CarriedParamTables();

// Carries the user's rows of oldDb into newDb (both open; newDb a fresh
// template copy). A failing statement is shown and the next table follows.
void CarryParamRows(TXNV_Database& oldDb, TXNV_Database& newDb);

// A name beside path for its backup: the name without extension, "_", the
// date as YYYYMMDD, and ".zqd"; a number is added when that name is taken,
// so no earlier backup is ever replaced.
std::string DatedBackupName(const std::string& path, double localDateTime);

// Puts newFile in place of target in one atomic rename, keeping the old
// target under backupName (a hard link, or a synced copy where links are not
// possible). Raises when the old file cannot be kept.
void SwapInParamFile(const std::string& newFile, const std::string& target, const std::string& backupName);

}  // namespace qvx
