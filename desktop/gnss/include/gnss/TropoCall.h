// The troposphere models (gnss/models/Troposphere.h) as the program uses
// them: their bad input raised as the program's errors (ExcpQRLInvalidHeight
// for a height, ExceptionQVX for the rest) through TropoCall, and their
// weather following the project's meteo records.
#pragma once

#include "core/Exceptions.h"
#include "gnss/TimeScales.h"
#include "gnss/models/Troposphere.h"

#include <string>
#include <utility>

namespace qvx {

class TXNV_Database;

QVX_DECLARE_EXCEPTION(ExcpQRLInvalidHeight, ExceptionQVX);

// Runs calls of a troposphere model (creating, setting, asking a delay) and
// gives their result; the model's errors become the program's, with the
// same message.
template <class Call>
decltype(auto) TropoCall(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (const gnss::models::TropoHeightError& e) {
        throw ExcpQRLInvalidHeight(e.what());
    } catch (const gnss::models::TropoError& e) {
        throw ExceptionQVX(e.what());
    }
}

// The project's meteo records of `markerName` from an hour before `from`
// to an hour after `to` become the model's weather along the epochs; with
// no database or no records, the model keeps the weather set.
void LoadTropoWeather(gnss::models::TQVX_TropoModel& model, TXNV_Database* database, const std::string& markerName,
                      gnss::models::GpsTime from, gnss::models::GpsTime to);

}  // namespace qvx
