// The record-set commands of the trees that work without windows: the
// delete questions with their "Yes to all" and "No to all" answers, and the
// deletion through the processing manager with the reloads that follow,
// the main window kept disabled by a scope guard while it runs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qvx {

class TQVX_ProcessManager;
class TQVX_Recordset;

enum class DeleteAnswer { Yes, No, YesToAll, NoToAll };
using AskDeleteFn = std::function<DeleteAnswer(const std::string& question)>;

// UI 131 with the record set's name.
std::string DeleteRecordsetQuestion(const TQVX_Recordset& recordset);

// The record sets to delete: each asked about until the first "to all" answer.
std::vector<TQVX_Recordset*> AskRecordsetsToDelete(const std::vector<TQVX_Recordset*>& candidates, const AskDeleteFn& ask);

// Deletes the record sets (their vectors, solutions, sites left empty and
// data rows) and reloads the lists that hang on them. The main window is
// disabled meanwhile, and enabled again after a failure too; a failed
// deletion rolls the database back and reloads the lists from it before the
// error goes on. False when there was nothing to delete.
bool DeleteRecordsetsAndReload(TQVX_ProcessManager& manager, const std::vector<TQVX_Recordset*>& recordsets);

// Reloads the record sets (with their vectors) and every list built on them.
void ReloadProjectLists(TQVX_ProcessManager& manager);

}  // namespace qvx
