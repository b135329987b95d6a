// A receiver's native log imported into the project: three passes over the
// file (its first time, its navigation data, its epochs), one imported file
// per receiver antenna with the epochs of that antenna, one slot per
// satellite (code and phase in metres, Doppler in hertz, signal-to-noise in
// dB-Hz), the receiver's own solution or a computed one, the broadcast
// ephemerides, almanacs, ionosphere and time-system parameters of every
// selected system, free and camera events and the log's occupation.
#pragma once

#include "gnss/Epoch.h"
#include "gnss/FileHeader.h"
#include "gnss/TimeScales.h"
#include "gnss/files/QrlNavigation.h"
#include "rawfiles/PhaseOffsets.h"
#include "rawfiles/QrlFraming.h"
#include "rawfiles/StreamFileInfo.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace gnss::models {
struct EphemData;
}  // namespace gnss::models

namespace qvx {

class TQVX_Almanac;
class TQVX_Ephem;
class TQVX_Event;
class TQVX_EventsHeader;
class TQVX_FreeEvent;
class TQVX_Occupation;
class TXNV_Recordset;

// A Keplerian ephemeris (GE, QE, IE, CN, EN: layout E) or a GLONASS one (NE:
// layout G) into its record by gnss/files' QrlNavigation.h; false for a
// body the layout does not take. Raises ExcpQRLBadEphemData for a
// satellite number of no satellite.
bool DecodeQrlKepler(int index, const uint8_t* body, int length, const QrlNavClock& clock, gnss::models::EphemData& e);
bool DecodeQrlGlonass(const uint8_t* body, int length, const QrlNavClock& clock, gnss::models::EphemData& e);

// The message handlers of the three passes and the time and satellite state.
class TQVX_QRL_MsgReader : public TQVX_QRL_BaseReader {
public:
    static constexpr int kAntennas = 5;

    TQVX_QRL_MsgReader(const RFileInfo& info, TXNV_Database* paramDatabase, TXNV_Database* database);
    ~TQVX_QRL_MsgReader() override;

    void Init() override;
    void AcceptMessage() override;

    int FirmwareNumber() const { return firmware_; }
    gnss::models::GpsTime FirstTime() const { return firstTime_; }
    gnss::models::GpsTime LastTime() const { return lastTime_; }

    // Bands 1..6 whose messages are read (bit b for band b); all by default.
    int BandSelection = 126;
    // The program option "Invert dynamic/static" for the occupation.
    bool InvertStatic = false;
    // The occupation is dynamic and the log switched its dynamic mode more than once.
    bool DynamicOccupation() const { return dynamicOccupation_; }

protected:
    using Immediate = void (TQVX_QRL_MsgReader::*)(const uint8_t* body, int length);
    // An epoch message and what its routine does with it.
    using Registration = qrl::Registration;

    void ClearHandlers();
    void SetFirstTimeHandlers();
    virtual void SetNavigationHandlers();
    virtual void SetEpochHandlers();
    void Register(std::string_view id, int kind, int band = 0);
    void SetImmediate(std::string_view id, Immediate handler);
    void DispatchEpochMessages();
    bool RunRegistration(const Registration& r, std::span<const uint8_t> body);
    void Rewind();
    void RunPass();

    // Immediate handlers.
    void OnDate(const uint8_t* b, int n);
    void OnFirstEpochTime(const uint8_t* b, int n);
    void OnFirstGpsTime(const uint8_t* b, int n);
    void OnNavigationEpochEnd(const uint8_t* b, int n);
    void OnEpochEnd(const uint8_t* b, int n);
    void OnColonEpochEnd(const uint8_t* b, int n);
    void OnReceiverParameter(const uint8_t* b, int n);
    void OnDescription(const uint8_t* b, int n);
    void OnAntennaCount(const uint8_t* b, int n);
    void OnKeplerEphemeris(const uint8_t* b, int n);
    void OnGlonassEphemeris(const uint8_t* b, int n);
    void OnSbasEphemeris(const uint8_t* b, int n);
    void OnIgnored(const uint8_t*, int) {}
    void OnAlmanac(const uint8_t* b, int n);
    void OnIonosphere(const uint8_t* b, int n);
    void OnTimeParameters(const uint8_t* b, int n);
    void OnGlonassTimeParameters(const uint8_t* b, int n);
    void OnRotation(const uint8_t* b, int n);
    void OnEventsPresent(const uint8_t*, int) { eventsPresent_ = true; }
    void OnEventText(const uint8_t* b, int n);
    void OnEventMarker(const uint8_t* b, int n);
    void OnPosition(const uint8_t* b, int n);
    void OnPositionVelocity(const uint8_t* b, int n);
    void OnTimeOffset(const uint8_t* b, int n);
    void OnDop(const uint8_t* b, int n);
    void OnAntennaWrapper(const uint8_t* b, int n);
    void OnNavigationText(const uint8_t* b, int n);
    void OnFirstRawTime(const uint8_t* b, int n);
    void OnRawTime(const uint8_t* b, int n);
    void OnRawEpoch(const uint8_t* b, int n);
    // The time of a raw epoch, and with an epoch its observations; raises
    // for a layout it cannot read.
    void DecodeRawEpoch(const uint8_t* b, int n, TQVX_CustomEpoch* epoch);

    gnss::models::GpsTime EphemerisTime(int system, int64_t week, int64_t seconds) const;
    QrlNavClock NavClock() const;
    // One camera event in the events header's span.
    void AddCameraEvent(gnss::models::GpsTime t, double fraction, const std::string& name);
    // Positions a raw epoch, retrying once without the satellite whose
    // ephemeris was missing.
    void ComputeRawPosition(TQVX_CustomEpoch& epoch);

    bool SetEpochTime(const uint8_t* b, int n);
    void SetReceiverDate(int year, int month, int day, int scale);
    void SetGpsTime(const uint8_t* b, int n);
    void SetDateBase(gnss::models::GpsTime base);
    bool BuildSatelliteList(const uint8_t* b, int n);
    virtual void CompleteEpoch() {}
    virtual int32_t CreateFileRecord() { return 0; }

    RFileInfo info_;
    std::array<Immediate, kQrlIdCount + 1> immediate_{};
    std::vector<Registration> registrations_;
    int epochEndId_ = -1;  // the epoch end this log uses, once met

    // Time state.
    gnss::models::GpsTime dateBase_ = 0, keptDateBase_ = 0, weekStart_ = 0, timeScaleOffset_ = 0, cycleStart_ = 0;
    gnss::models::GpsTime firstTime_ = 0, lastTime_ = 0, previousTime_ = 0, minInterval_ = 10000000000;
    int64_t weekNumber_ = 0, weekBase_ = 0, clockWeek_ = 0;
    int leapSeconds_ = -1;
    bool firstFlag_ = true;
    // An epoch's time of day seen before the receiver's date, in ticks.
    int64_t firstTimeOfDay_ = 0;
    bool firstTimeOfDayPending_ = false;
    int navigationEpochs_ = 0;

    // Satellites of the epoch in SI order.
    struct SatEntry {
        uint8_t system, sat, antenna, slot;
    };
    std::vector<SatEntry> sats_;
    std::array<uint8_t, 64> glonassSlots_{};
    int glonassSlotCount_ = 0;
    std::vector<uint8_t> antennaOf_;       // last AN, one letter index per SI satellite
    std::array<uint8_t, 256> systemOf_{};  // 0 for satellites of systems not imported
    uint16_t importSystems_ = 0;           // bit s for system index s
    int antennaCount_ = 1;
    int currentAntenna_ = 0;

    // Receiver texts.
    std::string firmwareText_, receiverId_, serial_, board_, receiverType_, description_;
    int firmware_ = 30700;
    std::string siteName_, antennaName_;
    double antennaHeight_ = 0;
    bool antennaSlant_ = false;
    bool haveAntennaHeight_ = false, eventsPresent_ = false;
    int dynamicTexts_ = 0;

    // Per antenna.
    struct AntennaState {
        std::unique_ptr<TQVX_Epoch> epoch;
        int32_t fileId = 0;
        gnss::models::SatSet sats;
        gnss::models::ObsSet mask = 0;
        std::array<gnss::models::ObsSet, 9> systemMask{};
        double x = 0, y = 0, z = 0;
        bool havePosition = false;
        int count = 0;
        // the whole cycles its epochs take off their phases, kept with its file
        std::unique_ptr<TQVX_PhaseOffsetRecorder> offsets;
        int32_t offsetsFile = 0;
        // the channel each GLONASS satellite is listed with, as its phases
        // are held by (the receiver's own: kept with the file)
        std::map<gnss::models::SatNumber, int> channels;
    };
    // Saves an antenna's epoch with the phase offsets it took.
    static void SaveEpoch(AntennaState& a, TQVX_CustomEpoch& ep, TXNV_Database* database);
    std::array<AntennaState, kAntennas> antennas_{};
    std::unique_ptr<TQVX_Ephem> ephem_;
    std::unique_ptr<TQVX_Almanac> almanac_;
    gnss::models::UtcParams gpsUtc_;  // of the last UO, for the event markers
    bool haveGpsUtc_ = false;
    int parBraces_ = 0;  // a "/par" block is being collected while its braces are open
    bool rawFailed_ = false;

    // Events of the epoch pass.
    std::unique_ptr<TQVX_Occupation> occupation_;
    std::unique_ptr<TQVX_FreeEvent> freeEvent_;
    std::unique_ptr<TQVX_EventsHeader> eventsHeader_;
    std::unique_ptr<TQVX_Event> cameraEvent_;
    std::unique_ptr<TXNV_Recordset> eventRows_;
    std::array<int, 2> markerCount_{};
    bool dynamicOccupation_ = false;

    bool navigationPass_ = false;
    int32_t fileIdForRaw_ = 0;  // the log's own file, taken by the first raw epoch
    bool epochPass_ = false;
};

// The import: passes, epoch completion and the file records.
class TQVX_QRL_Reader : public TQVX_QRL_MsgReader {
public:
    using TQVX_QRL_MsgReader::TQVX_QRL_MsgReader;
    ~TQVX_QRL_Reader() override;

    // Raises "Bad size" when the log was not read to its end; rows written
    // before an error stay.
    void Import() override;
    const std::array<int32_t, kAntennas>& FileIds() const { return fileIds_; }

protected:
    void CompleteEpoch() override;
    int32_t CreateFileRecord() override;
    virtual void FinishImport();
    // Appends a file id while fewer than five are listed.
    void AddFileId(int32_t id);
    TQVX_CustomEpoch* LogEpoch() const { return antennas_[0].epoch.get(); }

private:
    void PrepareImport();
    void PrepareNavigationPass();
    void PrepareEpochPass();
    void UpdateFileRecords();
    void SetFileAntenna(TQVX_FileHeader& h) const;
    bool OccupationIsDynamic() const;
    void ReleaseImport();

protected:
    std::array<int32_t, kAntennas> fileIds_{};
    int32_t preassigned_ = 0;
};

}  // namespace qvx
