// The troposphere models' weather from the project's meteo records.
#include "gnss/TropoCall.h"

#include "core/ProgramDatabase.h"
#include "gnss/Meteo.h"

namespace qvx {

namespace {

// Adapts the meteo records to the interface of the troposphere models and owns them. The getters
// take no time and read what Current holds, so a caller must move to its epoch first.
class MeteoWeather : public gnss::models::TropoWeather {
public:
    explicit MeteoWeather(std::unique_ptr<TQVX_Meteo> meteo) : meteo_(std::move(meteo)) {}
    void MoveTo(gnss::models::GpsTime t) override { meteo_->MoveTo(t); }
    double TemperatureC() const override { return meteo_->Current[mtTD]; }
    double Pressure() const override { return meteo_->Current[mtPR]; }
    double Humidity() const override { return meteo_->Current[mtHR]; }

private:
    std::unique_ptr<TQVX_Meteo> meteo_;
};

}  // namespace

void LoadTropoWeather(gnss::models::TQVX_TropoModel& model, TXNV_Database* database, const std::string& markerName,
                      gnss::models::GpsTime from, gnss::models::GpsTime to) {
    // Old weather goes first, so a missing database or an empty result leaves the model with none,
    // not with another marker's.
    model.Meteo.reset();
    if (!database) return;
    // Weather one hour either side so interpolation has a sample before the first and after the last epoch.
    const gnss::models::GpsTime hour = 3600 * gnss::models::kTicksPerSecond;
    // Both time limits are inclusive, and the marker name is bound as a parameter, so quotes in it
    // cannot break the query. Sorting by time keeps the rows of one moment together.
    auto rs = database->OpenRecordsetBound(
        "SELECT MeteoHeader.MarkerName, MeteoObs.GPSTime, MeteoData.* FROM (MeteoHeader INNER JOIN MeteoObs ON "
        "MeteoHeader.MeteoID = MeteoObs.MeteoID) INNER JOIN MeteoData ON MeteoObs.ObsID = MeteoData.ObsID WHERE "
        "MeteoHeader.MarkerName = ? AND MeteoObs.GPSTime >= ? AND MeteoObs.GPSTime <= ? "
        "ORDER BY MeteoObs.GPSTime, MeteoData.Type",
        {markerName, dao::Currency{from - hour}, dao::Currency{to + hour}});
    if (rs->Eof()) return;
    auto meteo = std::make_unique<TQVX_Meteo>(database);
    // The recordset moves into the meteo object, which then moves into the adapter, so the model
    // ends up owning the chain.
    meteo->SetRecordset(std::move(rs), true);
    model.Meteo = std::make_unique<MeteoWeather>(std::move(meteo));
}

}  // namespace qvx
