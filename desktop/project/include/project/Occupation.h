// Occupations: the spans in which a receiver stood on one mark (static) or
// moved (kinematic), built from the free events of an imported file
// ("_SIT", "_DYM", "_ANT", "_ANH", ...) and stored in table Occupations;
// written back as free events and as the RINEX header block of an
// occupation. Times are GPS time values (0.1 ms).
#pragma once

#include "core/BaseObject.h"
#include "gnss/EventFiles.h"
#include "gnss/TimeScales.h"

#include <string>

namespace qvx {

struct TOccupationAntenna {
    bool Slant = false, ToARP = true;
    double Height = 0;
    std::string SerialNumber, AntennaType;
    double DeltaH = 0, DeltaE = 0, DeltaN = 0;
};

class TQVX_Antenna;
// The antenna of a record set as an occupation stores it.
TOccupationAntenna OccupationAntennaOf(const TQVX_Antenna& a);

struct TOccupationRecord {
    gnss::models::GpsTime BegTime = 0, EndTime = 0;
    std::string Name;
    TOccupationAntenna Antenna;
    bool Static = false;
    TGUID GUID;
    int32_t VertexID = 0;
    std::string Comment;
    int32_t Flags = 0;
};

enum OccupationFlags : int32_t {
    ofAntennaType = 0x2,
    ofAntennaHeight = 0x4,
    ofDynamics = 0x8,
    ofSite = 0x10,
    ofDescription = 0x80,
    ofGUID = 0x400,
    ofVertex = 0x800,
    ofAntennaOffset = 0x4000,
};

// The leading integer of a text: blanks, a sign, "$" or "0x" for hexadecimal; 0 without digits.
int32_t LeadingInteger(std::string_view text);

class TQVX_Occupation : public TQVX_Object {
public:
    TQVX_Occupation(TXNV_Database* database, TXNV_Database* paramDatabase);
    void Init() override;

    void AddEvent(const TQVX_FreeEvent& event);
    void Clear();
    void WriteAndClear();
    void FinishAt(gnss::models::GpsTime t);
    // Appends Current as a row; a failed insert raises with the reason.
    void Write() override;
    bool Read() override;
    void PrepareForWrite() override;
    void EmitEvents();
    // The RINEX event line and header lines of Current (CR LF before each line).
    std::string RinexHeaderBlock() const;

    TOccupationRecord First, Last, Current;
    int32_t FileID = 0;
    int32_t OccupationID = 0;
    gnss::models::GpsTime FileBeg = 0, FileEnd = 0;
    bool NotWholeFile = false;
    gnss::models::GpsTime Interval = 10000;
    bool InvertStatic = false;
    int32_t Counter = 0;
    std::string BaseName;
    TQVX_FreeEvent* EventWriter = nullptr;
};

}  // namespace qvx
