// One measured or computed position of a shape: coordinates in the record's
// coordinate system, covariance, quality figures, antenna set-up and links
// to base stations; one row of a map's Coords table (43 columns).
#pragma once

#include "records/MapObjectBase.h"

#include <sqlite3.h>

#include <cstdint>

namespace q7kdatabase {

class FieldMapDB;
struct RecordRowAccess;

class MAPVAULT_API Coords : public MapObjectBase {
public:
    // The fewest columns LoadFromDB accepts, and the number of parameters SaveToDB binds.
    static constexpr int kColumns = 43;

    Coords();
    void Reset() override;

    double GetReferenceTime() const { return ReferenceTime; }
    void SetReferenceTime(double t) { ReferenceTime = t; }
    // Takes the replaceable clock of MapObjectBase, in database days.
    void SetCurReferenceTime() { ReferenceTime = GetCurrentDBTime(); }
    // These three return references into the record, so the value seen follows later changes and
    // must not be used once the record is gone.
    const double& GetR1() const { return R[0]; }
    const double& GetR2() const { return R[1]; }
    const double& GetR3() const { return R[2]; }
    void SetR1(double v) { R[0] = v; }
    void SetR2(double v) { R[1] = v; }
    void SetR3(double v) { R[2] = v; }
    // The index must be 0 to 2; it is not checked.
    double GetR(int i) const { return R[i]; }
    void SetR(int i, double v) { R[i] = v; }
    // Latitude, longitude and altitude are other names for R1, R2 and R3. Nothing is converted, so
    // SetLat overwrites what GetR1 returns.
    double GetLat() const { return R[0]; }
    double GetLon() const { return R[1]; }
    double GetAlt() const { return R[2]; }
    void SetLat(double v) { R[0] = v; }
    void SetLon(double v) { R[1] = v; }
    void SetAlt(double v) { R[2] = v; }

    // Cxx, Cxy, Cxz, Cyy, Cyz, Czz, Cxt, Cyt, Czt, Ctt.
    const double* GetC() const { return C; }
    // The index must be 0 to 9; it is not checked.
    double GetC(int i) const { return C[i]; }
    void SetC(int i, double v) { C[i] = v; }
    // The named accessors fix the order of the array: the upper triangle of x, y and z row by row
    // in 0 to 5, then the t terms in 6 to 9. It is not a row-by-row 4 by 4 triangle, since Cxt
    // comes after Czz and not after Cxz.
    double GetCxx() const { return C[0]; }
    void SetCxx(double v) { C[0] = v; }
    double GetCxy() const { return C[1]; }
    void SetCxy(double v) { C[1] = v; }
    double GetCxz() const { return C[2]; }
    void SetCxz(double v) { C[2] = v; }
    double GetCyy() const { return C[3]; }
    void SetCyy(double v) { C[3] = v; }
    double GetCyz() const { return C[4]; }
    void SetCyz(double v) { C[4] = v; }
    double GetCzz() const { return C[5]; }
    void SetCzz(double v) { C[5] = v; }
    double GetCxt() const { return C[6]; }
    void SetCxt(double v) { C[6] = v; }
    double GetCyt() const { return C[7]; }
    void SetCyt(double v) { C[7] = v; }
    double GetCzt() const { return C[8]; }
    void SetCzt(double v) { C[8] = v; }
    double GetCtt() const { return C[9]; }
    void SetCtt(double v) { C[9] = v; }

    double GetVRMS() const { return VRMS; }
    void SetVRMS(double v) { VRMS = v; }
    double GetHRMS() const { return HRMS; }
    void SetHRMS(double v) { HRMS = v; }
    double GetConfidence() const { return Confidence; }
    void SetConfidence(const double& v) { Confidence = v; }
    double GetConsistency() const { return Consistency; }
    void SetConsistency(const double& v) { Consistency = v; }
    // Bits 0, 1 and 2 of Flags hold these three marks. A record that is validated and
    // auto-completed but not tilt-corrected has 2 + 4 = 6.
    bool GetCorrectedForTilt() const { return Flags & 1u; }
    void SetCorrectedForTilt(bool on) { SetBit(0, on); }
    bool GetIsValidated() const { return Flags & 2u; }
    void SetIsValidated(bool on) { SetBit(1, on); }
    bool GetIsAutoCompleted() const { return Flags & 4u; }
    void SetIsAutoCompleted(bool on) { SetBit(2, on); }
    int GetDuration() const { return Duration; }
    void SetDuration(int v) { Duration = v; }
    double GetAntennaHeight() const { return AntennaHeight; }
    void SetAntennaHeight(double v) { AntennaHeight = v; }
    dbschema::EAntennaHeightMeasMode GetAntennaHeightMeasMode() const { return AntennaHeightMeasMode; }
    void SetAntennaHeightMeasMode(dbschema::EAntennaHeightMeasMode v) { AntennaHeightMeasMode = v; }
    // Keeps 0 to 2 and turns other numbers into 0, so 3 and -1 both give 0. The enum overload
    // above stores its value unchecked.
    void SetAntennaHeightMeasMode(int v) { AntennaHeightMeasMode = Ranged<dbschema::EAntennaHeightMeasMode>(v, 2); }
    const char16_t* GetAntennaID() const { return AntennaID.c_str(); }
    // A null pointer gives an empty text.
    void SetAntennaID(const char16_t* v) { AntennaID = v ? v : u""; }
    void SetAntennaID(const std::u16string& v) { AntennaID = v; }
    float GetHDop() const { return Dop[0]; }
    void SetHDop(float v) { Dop[0] = v; }
    float GetVDop() const { return Dop[1]; }
    void SetVDop(float v) { Dop[1] = v; }
    float GetTDop() const { return Dop[2]; }
    void SetTDop(float v) { Dop[2] = v; }
    // 0 is horizontal, 1 vertical and 2 time, as in the named accessors; the index is not checked.
    float GetDop(int i) const { return Dop[i]; }
    void SetDop(int i, float v) { Dop[i] = v; }
    dbschema::ECoordsType GetCoordsType() const { return CoordsType; }
    void SetCoordsType(dbschema::ECoordsType v) { CoordsType = v; }
    // Keeps 0 to 17; other numbers become 0.
    void SetCoordsType(int v) { CoordsType = Ranged<dbschema::ECoordsType>(v, 17); }
    const boost::uuids::uuid& GetCoordSysID() const { return CoordSysID; }
    void SetCoordSysID(const boost::uuids::uuid& id) { CoordSysID = id; }
    // A null pointer clears the link to the nil id; the other pointer setters of this class do the
    // same.
    void SetCoordSysID(const boost::uuids::uuid* id) { CoordSysID = id ? *id : boost::uuids::uuid(); }
    const boost::uuids::uuid& GetBaseCoordsID() const { return BaseCoordsID; }
    // Gives null for a nil id, so callers can test the pointer. Otherwise it points into the
    // record and shows later changes of the id.
    const boost::uuids::uuid* GetPBaseCoordsID() const { return BaseCoordsID.is_nil() ? nullptr : &BaseCoordsID; }
    void SetBaseCoordsID(const boost::uuids::uuid& id) { BaseCoordsID = id; }
    void SetBaseCoordsID(const boost::uuids::uuid* id) { BaseCoordsID = id ? *id : boost::uuids::uuid(); }
    const boost::uuids::uuid& GetBasePointID() const { return BasePointID; }
    const boost::uuids::uuid* GetPBasePointID() const { return BasePointID.is_nil() ? nullptr : &BasePointID; }
    void SetBasePointID(const boost::uuids::uuid& id) { BasePointID = id; }
    void SetBasePointID(const boost::uuids::uuid* id) { BasePointID = id ? *id : boost::uuids::uuid(); }
    const boost::uuids::uuid& GetGeomID() const { return GeomID; }
    // Must be set to a non-nil id before saving: SaveToDB answers InvalidArgument without it,
    // before it generates an id or a time.
    void SetGeomID(const boost::uuids::uuid& id) { GeomID = id; }
    void SetGeomID(const boost::uuids::uuid* id) { GeomID = id ? *id : boost::uuids::uuid(); }
    // The shape id and the geometry id are one field, so setting either changes both.
    const boost::uuids::uuid& GetShapeID() const { return GeomID; }
    void SetShapeID(const boost::uuids::uuid& id) { GeomID = id; }
    void SetShapeID(const boost::uuids::uuid* id) { SetGeomID(id); }
    int GetEpochsCount() const { return EpochsCount; }
    void SetEpochsCount(int v) { EpochsCount = v; }
    int GetGPSSatsCount() const { return GPSSatsCount; }
    void SetGPSSatsCount(int v) { GPSSatsCount = v; }
    int GetGLOSatsCount() const { return GLOSatsCount; }
    void SetGLOSatsCount(int v) { GLOSatsCount = v; }
    int GetShapeOrder() const { return ShapeOrder; }
    void SetShapeOrder(int v) { ShapeOrder = v; }
    dbschema::ECoordsDataType GetDataType() const { return DataType; }
    void SetDataType(dbschema::ECoordsDataType v) { DataType = v; }
    // Keeps 0 to 6; other numbers become 0.
    void SetDataType(int v) { DataType = Ranged<dbschema::ECoordsDataType>(v, 6); }
    dbschema::ECoordsErrorType GetErrorType() const { return ErrorType; }
    void SetErrorType(dbschema::ECoordsErrorType v) { ErrorType = v; }
    // Keeps 0 and 1; other numbers become 0.
    void SetErrorType(int v) { ErrorType = Ranged<dbschema::ECoordsErrorType>(v, 1); }
    int GetCoordinateSource() const { return CoordinateSource; }
    void SetCoordinateSource(int v) { CoordinateSource = v; }
    int GetRefStationType() const { return RefStationType; }
    void SetRefStationType(int v) { RefStationType = v; }
    int GetMShiftCounter() const { return MShiftCounter; }
    void SetMShiftCounter(int v) { MShiftCounter = v; }

private:
    // Loading, saving and the raw flag word are private, so these two friends are the way in from
    // outside.
    friend class FieldMapDB;
    friend struct RecordRowAccess;

    // The cast to unsigned lets one comparison reject both ends: -1 becomes 4294967295, which is
    // above every max used here, and so gives 0.
    template <class E>
    static E Ranged(int v, unsigned max) {
        return static_cast<E>(static_cast<unsigned>(v) <= max ? v : 0);
    }
    // Changes one bit and keeps the rest: with Flags at 5, SetBit(1, true) gives 7, and SetBit(0,
    // false) after that gives 6.
    void SetBit(int bit, bool on) { on ? Flags |= (1u << bit) : Flags &= ~(1u << bit); }
    uint32_t GetFlags() const { return Flags; }
    void SetFlags(uint32_t f) { Flags = f; }

    // Reads the current row of a "SELECT * FROM Coords" statement.
    DBRes LoadFromDB(sqlite3_stmt* statement);
    // Binds the record to a 43-parameter statement and steps it once.
    DBRes SaveToDB(sqlite3_stmt* statement, int* result);

    // Reset assigns a freshly constructed record, so the initialisers of these fields are also
    // their reset values. A new plain number needs one too, or it would start and reset to an
    // indeterminate value.
    double ReferenceTime = 0.0;
    double R[3] = {0, 0, 0};
    double C[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    double VRMS = 0.0, HRMS = 0.0, Confidence = 0.0, Consistency = 0.0;
    uint32_t Flags = 0;
    int Duration = 0;
    double AntennaHeight = 0.0;
    dbschema::EAntennaHeightMeasMode AntennaHeightMeasMode{};
    std::u16string AntennaID;
    // Stored in the table as doubles; widening a float and narrowing it again gives back the same
    // number.
    float Dop[3] = {0, 0, 0};
    dbschema::ECoordsType CoordsType{};
    // A nil id means that there is no link.
    boost::uuids::uuid CoordSysID{}, BaseCoordsID{}, BasePointID{}, GeomID{};
    int EpochsCount = 0, GPSSatsCount = 0, GLOSatsCount = 0, ShapeOrder = 0;
    dbschema::ECoordsDataType DataType{};
    dbschema::ECoordsErrorType ErrorType{};
    int CoordinateSource = 0, RefStationType = 0, MShiftCounter = 0;
};

// The coordinate part of a record, as shape lists carry it.
struct MAPVAULT_API CoordsAndType {
    boost::uuids::uuid CoordSysID{};
    double R1 = 0, R2 = 0, R3 = 0;
    double ReferenceTime = 0;
    // Plain integers here, without the range checks that the setters of Coords make.
    int CoordsType = 0, DataType = 0, CoordinateSource = 0, RefStationType = 0;
};

// A record as the coordinates storage creates and updates it in bulk.
struct MAPVAULT_API CoordsAndIDTime {
    boost::uuids::uuid CoordSysID{};
    double R1 = 0, R2 = 0, R3 = 0, ReferenceTime = 0;
    boost::uuids::uuid ID{};
    double CTime = 0;

    // Clears the position and its reference time but leaves ID and CTime, so the entry still tells
    // which record it stands for.
    void ResetCoords() {
        CoordSysID = boost::uuids::uuid();
        R1 = R2 = R3 = ReferenceTime = 0.0;
    }
};

// One entry of the base-station adjustment list: the records of types 5, 3, 4 and 2 of one shape.
struct MAPVAULT_API BaseStationAdjustmentCoords {
    // The setters below fill slots 1 and 3; slots 0 and 2 are for the users of the struct to write
    // directly.
    CoordsAndIDTime Coords[4];
    // Value 4 marks slot 1 as filled and 8 marks slot 3, so 12 means both.
    int Flags = 0;

    // Only the flags and the ids of slots 1 and 3 are cleared. Old coordinates stay in the slots,
    // so Flags has to be read before them.
    void ResetEntry() {
        Flags = 0;
        Coords[1].ID = boost::uuids::uuid();
        Coords[3].ID = boost::uuids::uuid();
    }
    void SetElement1(const CoordsAndIDTime& c) {
        CopyInto(Coords[1], c);
        Flags |= 4;
    }
    void SetElement3(const CoordsAndIDTime& c) {
        CopyInto(Coords[3], c);
        Flags |= 8;
    }

private:
    // Copies everything but ID: the target slot keeps the id it had, and a caller that needs
    // another one sets it separately.
    static void CopyInto(CoordsAndIDTime& to, const CoordsAndIDTime& from) {
        to.CoordSysID = from.CoordSysID;
        to.R1 = from.R1;
        to.R2 = from.R2;
        to.R3 = from.R3;
        to.ReferenceTime = from.ReferenceTime;
        to.CTime = from.CTime;
    }
};

}  // namespace q7kdatabase
