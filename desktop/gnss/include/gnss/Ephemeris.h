// Broadcast ephemerides as one row of the project's Navigations table, over
// the orbit and clock computation of gnss/models/BroadcastOrbit.h.
#pragma once

#include "core/BaseObject.h"
#include "gnss/TimeScales.h"
#include "gnss/SatelliteSlots.h"
#include "gnss/models/BroadcastOrbit.h"

namespace qvx {

// No ephemeris for a satellite: "Ephemeris not found for sv %s".
QVX_DECLARE_EXCEPTION(EEphemNotFound, ExceptionQVX);

class TQVX_Ephem : public TQVX_Object {
public:
    TQVX_Ephem();
    TQVX_Ephem(TXNV_Database* database, TXNV_Database* paramDatabase);
    void Init() override;
    bool Read() override;
    // Appends the record; a row of the same time and satellite is replaced.
    void Write() override;
    // False (nothing written) when the satellite number is 0.
    bool WriteRecord();
    void SatPosition(gnss::models::SatPosition& result, double t) const { gnss::models::EphemSatPosition(Data, result, t); }
    double ClockCorrection(double t) const { return gnss::models::EphemClockCorrection(Data, t); }

    gnss::models::EphemData Data;

private:
    // The columns of the file's own values (Accuracy, TransmitTime,
    // FitInterval), -1 for a table without them; looked up once per recordset.
    void BindFileValueColumns(TXNV_Recordset& rs);
    bool WriteFileValues();
    TXNV_Recordset* boundRecordset_ = nullptr;
    int fileValueColumns_[3] = {-1, -1, -1};
    int writeFileValues_ = -1;  // -1 not looked up yet
};

}  // namespace qvx
