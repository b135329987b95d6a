#include "RinexToQrl.h"
#include "mztest/ProjectCopy.h"
#include "mztest/TestFolder.h"

#include "core/Exceptions.h"
#include "project/ObservationRecordset.h"
#include "rawfiles/NativeLogWriter.h"
#include "rawfiles/RinexNavReader.h"
#include "rawfiles/RinexReader.h"

#include <cstdlib>
#include <filesystem>

namespace qrltest {

using namespace qvx;

int32_t ImportRinex(TXNV_Database& project, TXNV_Database& param, const std::string& obs, const std::string& nav) {
    if (!nav.empty()) {
        TQVX_RinexNavReader n(nav, &project);
        n.Import();
    }
    TQVX_RinexReader r(obs, &project, &param);
    r.ComputePositions = !nav.empty();
    r.Import();
    if (r.FileID() == 0) throw ExceptionQVX("No epochs imported from " + obs);
    return r.FileID();
}

int32_t MakeRecordset(TXNV_Database& project, TXNV_Database& param, int32_t fileID) {
    TQVX_Recordset rec(&project, &param);
    rec.FileID = fileID;
    if (!rec.FileHeader->LoadByFileID(fileID)) throw ExceptionQVX(FormatText("No file %d", fileID));
    const TQVX_FileHeader& h = *rec.FileHeader;
    if (h.Antenna) rec.Antenna->Assign(h.Antenna.get());
    rec.Name = h.MarkerName;
    rec.GPSTimeBeg = h.GPSTimeBeg;
    rec.GPSTimeEnd = h.GPSTimeEnd;
    rec.TimeInterval = static_cast<gnss::models::GpsTime>(h.ObsInterval * gnss::models::kTicksPerSecond + 0.5);
    rec.InsertNew();
    project.ExecuteBound("UPDATE Epochs SET RecID = ? WHERE FileID = ?", {rec.ID, fileID});
    return rec.ID;
}

void WriteQrl(TXNV_Database& project, TXNV_Database& param, int32_t recID, const std::string& out) {
    TQVX_QRL_Writer w(out, &project, &param);
    w.FreeEvents = true;
    w.Open(out);
    w.Prepare(recID);
    w.WriteLog();
    w.Close();
}

int32_t WriteQrlFromRinex(TXNV_Database& project, TXNV_Database& param, const std::string& obs, const std::string& nav,
                          const std::string& out) {
    const int32_t rec = MakeRecordset(project, param, ImportRinex(project, param, obs, nav));
    WriteQrl(project, param, rec, out);
    return rec;
}

void WriteQrlFromRinex(const std::string& obs, const std::string& nav, const std::string& out, const std::string& projectTemplate,
                       const std::string& paramTemplate) {
    namespace fs = std::filesystem;
    const fs::path dir = mztest::MakeTempFolder("qrl-fixture-").string();
    try {
        auto project = mztest::OpenTemplateCopy(projectTemplate, dir / "p.wqa");
        auto param = mztest::OpenTemplateCopy(paramTemplate, dir / "Param.zqd");
        WriteQrlFromRinex(*project, *param, obs, nav, out);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        throw;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace qrltest
