// The record-set commands of the trees that work without windows: the
// delete questions with their "Yes to all" and "No to all" answers, and the
// deletion through the processing manager with the reloads that follow,
// the main window kept disabled by a scope guard while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvx {

struct PositionSettings;

class TQVX_ProcessHost;
class TQVX_ProcessManager;
class TQVX_Recordset;
class TQVX_Site;

// Keeps the main window (and the map) disabled for its lifetime, enabled
// again on every way out.
class TMainWindowDisabled {
public:
    explicit TMainWindowDisabled(TQVX_ProcessHost& host);
    ~TMainWindowDisabled();
    TMainWindowDisabled(const TMainWindowDisabled&) = delete;
    TMainWindowDisabled& operator=(const TMainWindowDisabled&) = delete;

private:
    TQVX_ProcessHost& host_;
};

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

// Gives a record set another record type (0 static, 1 kinematic, 2 stop and
// go): its vectors lose their solutions; a static one is assigned to a site
// and reread, another leaves its site (deleted when left empty) and gets its
// stops from the file's occupations (stop and go) or loses them.
void ChangeRecordsetType(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, uint8_t type);

// "Static", "Kinematic", "StopNGo" over record sets, under the compact
// "Batch processing" progress window: each one whose type differs is
// changed; then sites, vectors, single-point solutions, stops and triangles
// are reloaded once. The progress window is closed after a failure too.
void ChangeRecordsetTypes(TQVX_ProcessManager& manager, const std::vector<TQVX_Recordset*>& recordsets, uint8_t type);

// "Move to new site": a static record set goes to the target site, or to a
// new site named after it; its solutions are written again; the old site is
// deleted when left empty, or renamed after its first remaining record set
// when it carried this one's name. False for a record set that is not static
// or a target that is its own site.
bool MoveToNewSite(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, TQVX_Site* target);

// Reloads the record sets (with their vectors) and every list built on them.
// The record sets "Calculate coordinates" works on: the chosen one, or, with
// none, every loaded record set without a position, in list order.
std::vector<TQVX_Recordset*> RecordsetsToCalculate(TQVX_ProcessManager& manager, TQVX_Recordset* chosen);
// The epoch positions of one record set computed again with the settings; a
// stop-and-go record set then gets its stops from its file's occupations.
void CalculateRecordsetCoordinates(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, const PositionSettings& settings);

void ReloadProjectLists(TQVX_ProcessManager& manager);

// What OK of the record-set properties window does after the window wrote
// its edits: an edited antenna replaces the record set's (its vectors'
// solutions shifted or dropped by the manager); a changed record type or
// moving-base flag, or a time cut, runs the record-type change with the
// record set's type (its vectors lose their solutions, site and stops
// redone) and reloads the lists that hang on it.
class TQVX_Antenna;
void ApplyRecordsetProperties(TQVX_ProcessManager& manager, TQVX_Recordset& recordset, const TQVX_Antenna* editedAntenna,
                              bool reevaluate);

}  // namespace qvx
