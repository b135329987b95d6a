#include "views/RecordsetCommands.h"

#include "core/ResStrings.h"
#include "processing/ProcessManager.h"
#include "project/Recordset.h"

namespace qvx {

std::string DeleteRecordsetQuestion(const TQVX_Recordset& r) {
    std::string text = GetStr(131);
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, r.Name);
    return text;
}

std::vector<TQVX_Recordset*> AskRecordsetsToDelete(const std::vector<TQVX_Recordset*>& candidates, const AskDeleteFn& ask) {
    std::vector<TQVX_Recordset*> chosen;
    bool all = false;
    for (TQVX_Recordset* r : candidates) {
        if (all) {
            chosen.push_back(r);
            continue;
        }
        const DeleteAnswer answer = ask(DeleteRecordsetQuestion(*r));
        if (answer == DeleteAnswer::NoToAll) break;
        if (answer == DeleteAnswer::No) continue;
        chosen.push_back(r);
        all = answer == DeleteAnswer::YesToAll;
    }
    return chosen;
}

namespace {

// Site positions and the lists that refer to record sets and sites.
void ReloadDependentLists(TQVX_ProcessManager& m) {
    m.ResolveSitePositions();
    m.LoadSites();
    m.LoadSngSolutions();
    m.LoadStops();
    m.LoadEdges();
    m.LoadLoops();
    m.LoadTriangles();
    m.LoadEvents();
}

}  // namespace

void ReloadProjectLists(TQVX_ProcessManager& m) {
    m.PendingFiles().clear();
    m.ImportFileList(false);
    ReloadDependentLists(m);
}

bool DeleteRecordsetsAndReload(TQVX_ProcessManager& m, const std::vector<TQVX_Recordset*>& recordsets) {
    if (recordsets.empty()) return false;
    TQVX_ProcessHost& host = m.Host();
    struct MainWindowOff {
        TQVX_ProcessHost& host;
        explicit MainWindowOff(TQVX_ProcessHost& h) : host(h) { host.EnableMainWindows(false); }
        ~MainWindowOff() { host.EnableMainWindows(true); }
    } off(host);
    try {
        m.DeleteRecordsets(recordsets);
    } catch (...) {
        // The transaction was rolled back, but the lists had already let go.
        ReloadProjectLists(m);
        throw;
    }
    ReloadDependentLists(m);
    m.InvalidateLayers((1u << 1) | (1u << 4) | (1u << 7), true);
    return true;
}

}  // namespace qvx
