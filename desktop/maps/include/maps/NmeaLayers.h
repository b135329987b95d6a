// NMEA track layers (Layers.Type 3): the positions a connected receiver
// reports are stored by the program's NMEA receiver in table NmeaData under a
// stream id; the layer copies the new ones into its own Objects and Coords
// rows (through the AddNMEA query), draws them as they come, measures each
// against alarm limits (metres north, east, up) around a reference position,
// keeps a CSV log and hands over to a fresh layer once the track spans the
// set time. Times are GPS times in 0.1 ms ticks.
#pragma once

#include "maps/DynamicLayers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvx {

// The program's NMEA receiver as the layers use it: Start raises "Receiver
// is not found" when the receiver is not connected and returns the stream
// id; new positions are announced by message 20011 with the stream id.
class TNmeaReceiverLink {
public:
    virtual ~TNmeaReceiverLink() = default;
    virtual int32_t Start(const std::string& receiver, double periodSeconds) = 0;
    virtual void Stop(const std::string& receiver) = 0;
};
// How the group makes its receiver object when a layer first starts (none
// installed: starting fails with "Receiver is not found").
using TNmeaReceiverMaker = std::function<std::unique_ptr<TNmeaReceiverLink>()>;
void SetNmeaReceiverMaker(TNmeaReceiverMaker maker);
const TNmeaReceiverMaker& NmeaReceiverMaker();

// The most log lines kept while they cannot be written; older ones go.
inline constexpr size_t kMaxNmeaLogLines = 100000;

class TQMV_NMEALayers : public TQVX_ObjectListNew {
public:
    TQMV_NMEALayers(TQMV_ID* group, TXNV_Database* database, std::string receiver);
    ~TQMV_NMEALayers() override;

    // Settings from NmeaProps, the newest time, then the objects.
    void LoadNMEALayer();
    // The layer's NmeaProps row, edited or appended.
    void SaveProps();
    // Stops other layers of the receiver and starts this one; errors leave
    // the layer idle and are reported once through the message dialog.
    void StartReceiving();
    void Stop();
    // One collection step: copy, alarm lines, read and draw, span check.
    void Poll();
    // The text appended to NmeaData's select for the solution-type filter.
    std::string FilterClause() const;
    void FlushLog();
    void AddAlarmLines();
    void ReadNew();
    void CheckSpan();
    // The log file: the project folder and the layer name with path
    // characters replaced, then "_NMEALog.csv".
    std::string LogPath() const;

    std::string ReceiverName;
    int32_t StreamID = 0;
    bool Receiving = false;
    int64_t LastTime = 0;
    std::vector<std::string> LogLines;
    int SolutionType = 0;
    int ReferenceKind = 0;
    int32_t ReferenceID = 0;
    double AlarmN = 0, AlarmE = 0, AlarmU = 0;
    std::string FileNames;
    bool SaveLog = false;
    int64_t MaxTime = 0;     // ticks; 0 or less: no hand-over
    int64_t PeriodTime = 0;  // ticks
    // The layer that took over at MaxTime (null before).
    TQMV_NMEALayers* Successor = nullptr;
    // Told after a poll that added objects and after a hand-over.
    std::function<void(TQMV_NMEALayers&)> OnChanged;

private:
    bool logFailureShown_ = false;
};

}  // namespace qvx
