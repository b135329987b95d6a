// Structure repair of a project database against the program's reference
// (template) database: missing tables, fields, indexes and relations are
// restored and unknown ones removed, each change reported as one line of
// text; rows are never copied and no table is removed. The operations are
// members of TXNV_Database (core/Database.h); these are their callbacks.
#pragma once

#include "core/Format.h"

#include <functional>
#include <string>
#include <string_view>

namespace qvx {

// The progress event: sender, text, elapsed days, percent and a cancel flag
// that the repair does not read.
using RepairProgressEvent =
    std::function<void(void* sender, const std::string& text, double elapsed, int percent, bool& cancel)>;
// Receives each report line as its format text and arguments.
using ReportProcType = std::function<void(std::string_view format, FormatArgs args)>;

}  // namespace qvx
