// Structure repair of a project database against the program's reference
// (template) database: missing tables, fields, indexes and relations are
// restored and unknown ones removed, each change reported as one line of
// text; rows are never copied and no table is removed. The operations are
// members of TXNV_Database (core/ProgramDatabase.h); this is their report
// callback. Their progress goes to a progress::Report whose answer the
// repair does not read: it runs to its end.
#pragma once

#include "core/Format.h"

#include <functional>
#include <string>
#include <string_view>

namespace qvx {

// Receives each report line as its format text and arguments.
using ReportProcType = std::function<void(std::string_view format, FormatArgs args)>;

}  // namespace qvx
