// The program settings: the one row of ProgramSettings in the parameter
// database (language, units, report formats, recent projects, snapping,
// satellite systems to import and process, saved sort keys) with the
// defaults of a missing or empty column, plus the few values kept in the
// per-user registry store.
#pragma once

#include "core/ProgramDatabase.h"
#include "core/MapCoordSys.h"
#include "core/SortTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvx {

// Satellite-system masks, bit n for system index n (0x2 GPS, 0x4 GLONASS,
// 0x8 Galileo, 0x10 SBAS, 0x20 IRNSS, 0x80 QZSS, 0x100 BeiDou).
constexpr uint16_t kBuiltInImportMask = 0x019E;
constexpr uint16_t kBuiltInProcessingMask = 0x0006;
uint16_t ImportSystemsMask();
uint16_t ProcessingSystemsMask();
void SetImportSystemsMask(uint16_t mask);
void SetProcessingSystemsMask(uint16_t mask);

class TQVX_Params {
public:
    explicit TQVX_Params(TXNV_Database* paramDatabase);

    // Reads the settings row (a missing row leaves every value as it is) and the registry values.
    void Load();
    // Writes the row (adding it when the table is empty) and the registry values.
    void Save();
    void SetDatabase(TXNV_Database* paramDatabase) { db_ = paramDatabase; }
    // The daylight-saving name of the local time zone (the standard name where it has none).
    static std::string GetTimeZoneName();

    int32_t ParamVersion = 0;
    int32_t LangID = 0;
    bool CompactOnExit = false;
    bool OpenLastProject = false;
    bool ApplyLastProjectCS = false;
    bool DecimalDegrees = false;
    bool ScaleBar = false;
    bool RaiseErrOnUnknownTag = false;
    bool InterruptOnError = false;
    bool ErrorMessageLogging = false;
    bool CalculateCoordinates = false;
    std::vector<std::string> RecentProjects;
    std::vector<std::string> RecentGeosets;
    int32_t CoordSysID = 0;
    std::string DefaultProjPath;
    bool Long360 = false;
    bool UseButtonPanel = false;
    double EllipseScale = 0;
    std::string ReportSeparator;
    int32_t FTReport = 0;
    int32_t FReport = 0;
    int32_t UnitLength = 7;
    int32_t CalibrType = 1;
    bool Snap = true;
    int32_t SnapRange = 5;
    bool IGSName = false;
    bool AdjustKinematicUseFixed = true;  // read only
    std::string MPServerProcess;
    int32_t FavoriteScenarioID = 0;
    double RealTimeSX = 0, RealTimeSY = 0, RealTimeSZ = 0;
    int32_t RealTimeInterval = 1;
    TSortTypes SortTypes;
    // The map-drawing plane; its origin is 55 N, 36 E once the settings are loaded.
    TQVX_MapCoordSys MapCoordSys;

    // Registry values.
    int32_t GSPLangID = 0;
    std::string GAPIKey;  // a setting of the user; no key is built in
    int32_t GSDebug = 0;
    bool ExportLocalShown = false;
    bool UseReportDesignerShown = false;

    // Not stored.
    std::string CurrentProjectPath;
    std::string PendingProjectPath;
    std::string LastFolder;
    int ProjectVersion = 0;  // the version of the projects this program writes
    std::string TimeFormat;
    std::string TimeFormatMs;

private:
    TXNV_Database* db_ = nullptr;
};

// The process-wide settings object the data module made (none before).
TQVX_Params* ProcessParams();
void SetProcessParams(TQVX_Params* params);

}  // namespace qvx
