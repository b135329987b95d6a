// The header of one imported receiver file (its RinexFiles row) with the
// receiver and observer rows it points to and the antenna as set up:
// marker, times (GPS time values), interval (seconds), observation and
// satellite statistics, approximate position (ECEF metres). Readers save
// one per file; a statistics rebuild recomputes the satellite figures from
// the stored epochs.
#pragma once

#include "core/BaseObject.h"
#include "gnss/Antenna.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qvx {

// One Receiver row: found again by its number and type, never changed once
// stored. A placeholder number (core/ReceiverNumbers.h) tells no receiver
// apart, so such a row belongs to one file alone.
class TQVX_Receiver {
public:
    TQVX_Receiver();
    void Assign(const TQVX_Receiver& other);
    void LoadFromRecordset(TXNV_Recordset& rs);
    void LoadFields(TXNV_Recordset& rs) { LoadFromRecordset(rs); }
    // Takes the id of the row with the same trimmed number and type (bound
    // values, never spliced), or appends one; a stored row is never changed.
    // Under a placeholder number only the row that file fileId (its
    // RinexFiles row) points to already is taken again, else a new one:
    // marking one such file the rover never marks another.
    void FindOrAdd(TXNV_Database& db, int32_t fileId = 0);

    int32_t ReceiverID = 0;
    std::string ReceiverFirmwareVersion;
    std::string ReceiverNumber, SerialNumber, ReceiverType, Board;
    bool IsRover = false;
};

class TQVX_FileHeader : public TQVX_DatabasedObject {
public:
    TQVX_FileHeader(TXNV_Database* database, TXNV_Database* paramDatabase);
    ~TQVX_FileHeader() override;
    void Init() override;

    void Assign(const TQVX_FileHeader& other);
    bool LoadByFileID(int32_t fileId);
    bool LoadFromRecordset(TXNV_Recordset& rs);
    // FileID 0 appends a row and takes its number; false when the row query fails.
    bool Save(int32_t fileId, bool withAntenna);
    void RebuildStatistics(int32_t fileId);
    void RebuildAll();

    int32_t CurrentFile = 0, TotalFiles = 0;
    int32_t FileID = 0;
    std::string FileName;
    std::array<std::string, 7> ExtraTexts;  // kept for the readers; not stored here
    std::string MarkerName = "-Unknown-", MarkerNumber = "-Unknown-";
    uint8_t OrigFileTyp = 0;
    double ObsInterval = 0;
    gnss::models::GpsTime GPSTimeBeg = 0, GPSTimeEnd = 0;
    int32_t NumObsTypes = 0, NumberLeapSec = 0, NumberOfSat = 0, NumberObsEpochs = 0, NumberObsFiles = 0;
    gnss::models::ObsSet ObsPresents = 0;
    gnss::models::SatSet Sats;
    bool SatsValid = false;
    std::array<gnss::models::ObsSet, 9> SatObs{};
    bool SatObsValid = false;
    bool StopAndGo = false;
    std::string ObserverName = "-Unknown-", ObserverAgency = "-Unknown-";
    double ApproxX = 0, ApproxY = 0, ApproxZ = 0;
    TQVX_Receiver Receiver;
    std::unique_ptr<TQVX_Antenna> Antenna;
    int32_t DefWaveLenFactorL1 = 0, DefWaveLenFactorL2 = 0, NumWaveLenPRN = 0, NumWaveLenRecords = 0;
    int32_t RcvrClockApplied = 0, NextSat = 0;
    int32_t OriginalFileVersion = 0;
    std::string OriginalFileName;
    int32_t OriginalFileSize = 0;
    double OriginalFileTime = 0;  // date value
};

}  // namespace qvx
