// The troposphere models (gnss/models/Troposphere.h) as the program uses
// them: their bad input raises the program's errors (ExcpQRLInvalidHeight
// for a height, ExceptionQVX for the rest), and their weather can follow
// the project's meteo records.
#pragma once

#include "core/Exceptions.h"
#include "gnss/GpsTime.h"
#include "gnss/models/Troposphere.h"

#include <string>

namespace qvx {

class TXNV_Database;

QVX_DECLARE_EXCEPTION(ExcpQRLInvalidHeight, ExceptionQVX);

// The project's meteo records of `markerName` from an hour before `from`
// to an hour after `to` become the model's weather along the epochs; with
// no database or no records, the model keeps the weather set.
void LoadTropoWeather(TQVX_TropoModel& model, TXNV_Database* database, const std::string& markerName, GpsTime from,
                      GpsTime to);

}  // namespace qvx
