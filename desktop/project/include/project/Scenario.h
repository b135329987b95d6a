// A scenario: the named project options (record-set cutting, vector limits,
// what runs after an import, automatic reports, time display, satellites,
// user datum) kept as columns of a row of table Scenario or of the
// project's Project row, and the display of GPS time values in a time mode.
#pragma once

#include "core/ProgramDatabase.h"
#include "gnss/TimeScales.h"
#include "gnss/SatArray.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

constexpr int kReportSwitches = 17;

// FormatTime's texts of one mode, format and prefix, the format read once
// for the many times of a report's rows. The text of the date parts that
// lead the format is kept for the day of the last time: the rows of a
// record set are many times of few days. One object serves one thread.
class TTimeFormat {
public:
    TTimeFormat(int mode, const char* format, bool withPrefix);
    std::string operator()(gnss::models::GpsTime t);

private:
    struct Part {
        enum Kinds : uint8_t { Text, Year, Year2, Month, Day, Hour, Minute, Second, Millisecond, AmPm, AP } Kind;
        size_t Width = 0;  // digits at least
        size_t End = 0;    // of a text in texts_
    };
    int mode_;
    bool withPrefix_;
    bool twelve_ = false;
    std::vector<Part> parts_;
    std::string texts_;
    size_t dayParts_ = 0;      // the leading parts that only the day changes
    size_t dayTexts_ = 0;      // the end in texts_ of their texts
    bool datesLater_ = false;  // a date part after the time of day's
    bool dayKept_ = false;     // dayText_ holds the text of the leading parts on day_
    int64_t day_ = 0;          // from the time scale's origin, as its calendar counts
    std::string dayText_;
};

class TQVX_Scenario {
public:
    explicit TQVX_Scenario(TXNV_Database* database);
    virtual ~TQVX_Scenario() = default;
    TQVX_Scenario(const TQVX_Scenario&) = delete;
    TQVX_Scenario& operator=(const TQVX_Scenario&) = delete;

    virtual void SetDatabase(TXNV_Database* database) { Database = database; }
    // Stores the scenario by Name in table Scenario.
    virtual void Save();
    void Load(int32_t scenarioID);
    void Delete();
    void LoadFields(TXNV_Recordset& rs);
    void SaveFields(TXNV_Recordset& rs) const;
    bool SetUserDatum(int32_t id);
    int32_t DatumID() const { return UserDatumID; }
    void SetDefaultSatellites();
    bool VectorLengthAccepted(double length) const;

    // The report switches 0..15 as the low 16 bits of column Reports and
    // switch 16 as bit 0 of column ReportMode: the Reports column is a
    // 16-bit integer and cannot hold a 17th bit.
    uint32_t ReportMask() const;
    void SetReportMask(uint32_t mask);

    // The program's one date form in FormatTime's codes, ISO 8601's
    // year-month-day; a time format follows it after a blank.
    static constexpr const char* kDateFormat = "YYYY-MM-DD";
    static std::string FormatTime(int mode, const char* format, bool withPrefix, gnss::models::GpsTime t);
    static std::string FormatDate(int mode, const char* format, gnss::models::GpsTime t);
    static double ToDateTime(int mode, gnss::models::GpsTime t);
    static gnss::models::GpsTime FromDateTime(int mode, double dateTime);

    TXNV_Database* Database = nullptr;
    TXNV_Database* ParamDatabase = nullptr;
    int32_t ScenarioID = 0;
    std::string Name, Coordinator, Agency;
    int32_t MaxEpochGap = 0, MinRecordsetSize = 0;
    double MaxRMS = 0;
    int32_t CutOffAngle = 0;
    double MaxSiteRMS = 0, OFileTolerance = 0;
    bool SnapToRinexHeader = false, RoundGPSTime = true, ProcessAfterImport = false, AdjustAfterImport = false,
         SaveResiduals = false, InterpolateBase = false, Quendal = false, MergeFiles = false, QuaterLambda = false;
    std::bitset<kReportSwitches> Reports;
    std::unique_ptr<TQVX_SatArrayNew> Sats;
    int32_t PrintScale = 0, TimeMode = 0;
    int32_t UserDatumID = 0;
    double MinVectorLength = 0, MaxVectorLength = 0;
    bool MovingBase = false;
    double ExStationsRadius = 0;
    std::string MapCoordSys;
    double MaxSpeedCreateStop = 0;
    int32_t MaxEpochCreateStop = 0;
};

}  // namespace qvx
