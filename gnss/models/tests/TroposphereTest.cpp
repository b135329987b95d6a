// The troposphere models: published slant delays, their tables, limits,
// errors, factory and seasons.
#include "gnss/models/Troposphere.h"
#include "gnss/models/Calendar.h"
#include "gnss/models/GpsTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

constexpr double kDeg = 3.141592653589793 / 180;

// The GPS time of midnight or noon of a date.
gnss::models::GpsTime At(int year, int month, int day, int hour) {
    const int64_t days = gnss::models::DaysFromCivil(year, month, day) - gnss::models::DaysFromCivil(1980, 1, 6);
    return days * gnss::models::kTicksPerDay + hour * 3600 * gnss::models::kTicksPerSecond;
}

std::unique_ptr<gnss::models::TQVX_TropoModel> Standard(const char* code) {
    auto m = gnss::models::CreateTropoModelByCode(code);
    m->SetWeather(15, 1013.25, 50);  // standard atmosphere at sea level
    m->SetReceiverHeight(0);
    m->SetReceiverLatitude(45);
    m->SetTime(At(2010, 7, 1, 12));  // day 182
    return m;
}

// Slant delays at 90°, 30°, 10° and 5° for 15 °C, 1013.25 mbar, 50 %, sea
// level, latitude 45°, day 182. Reference values from an independent
// implementation (data/tropo_ref.py) of the published models:
// Saastamoinen zenith delays with the Niell (1996) mapping functions; Niell
// with its standard zenith delays; RTCA DO-229 Appendix A with its 5-latitude
// tables; UNB3 (DO-229 weather, Niell mapping); GCAT (ESA GNSS Data
// Processing, Vol. I, eq. 5.67); the modified Hopfield of Goad and Goodman
// (1974); the simple exponential and Bernese forms; the program's ray
// integral against a numerical quadrature of the same quartic profile.
TEST(Troposphere, PublishedDelaysForAStandardAtmosphere) {
    struct Case {
        const char* code;
        double delay[4];
        double tolerance;
    } cases[] = {
        {"SAAS", {2.3915, 4.7655, 13.2776, 24.2290}, 1e-4},
        {"NEIL", {2.3995, 4.7815, 13.3235, 24.3194}, 1e-4},
        {"GCAT", {2.3995, 4.7847, 13.3947, 24.5181}, 1e-4},
        {"MOPS", {2.4897, 4.9646, 13.8982, 25.4397}, 1e-4},
        {"NWBR", {2.4897, 4.9615, 13.8328, 25.2835}, 1e-4},
        {"SMPL", {2.4036, 4.7934, 13.4310, 24.6500}, 1e-4},
        {"GDGN", {2.3979, 4.7804, 13.3697, 24.6000}, 1e-4},
        {"BRNS", {2.3915, 4.7672, 13.2846, 23.4937}, 1e-4},
        // the ray series is truncated: within a centimetre of the quadrature
        {"VORN", {2.3825, 4.7497, 13.2834, 24.4383}, 1e-2},
    };
    const double elevations[4] = {90, 30, 10, 5};
    for (const auto& c : cases) {
        auto m = Standard(c.code);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(m->SlantDelay(elevations[i] * kDeg), c.delay[i], c.tolerance) << c.code << " " << elevations[i];
    }
    // Saastamoinen's hydrostatic zenith delay at 45°: 0.0022768 P
    EXPECT_NEAR(Standard("SAAS")->DryZenithDelay(), 0.0022768 * 1013.25, 1e-9);
    EXPECT_EQ(Standard("ZERO")->SlantDelay(-1), 0.0);
}

TEST(Troposphere, CoefficientTablesAsPublished) {
    EXPECT_EQ(gnss::models::NiellTables::HydAvg[0][0], 1.2769934e-3);
    EXPECT_EQ(gnss::models::NiellTables::Wet[2][4], 5.4736038e-2);
    EXPECT_NEAR(1 + 2.53e-5 / (1 + 5.49e-3 / (1 + 1.14e-3)), 1.0000251620178218412, 1e-15);
    EXPECT_EQ(gnss::models::MopsTables::Avg[0][0], 1013.25);
    EXPECT_EQ(gnss::models::MopsTables::Season[4][1], 14.50);
    EXPECT_NEAR(gnss::models::MariniMapping(1.0, 1e-3, 2e-3, 3e-3), 1.0, 1e-15);
}

TEST(Troposphere, ElevationLimits) {
    auto saas = Standard("SAAS");
    EXPECT_FALSE(std::isnan(saas->SlantDelay(0.0)));
    EXPECT_TRUE(std::isnan(saas->SlantDelay(-1e-9)));
    auto gcat = Standard("GCAT");
    EXPECT_TRUE(std::isnan(gcat->SlantDelay(4.99 * kDeg)));
    EXPECT_FALSE(std::isnan(gcat->SlantDelay(5 * kDeg)));
    auto niell = Standard("NEIL");
    EXPECT_TRUE(std::isnan(niell->SlantDelay(2.99 * kDeg)));
    EXPECT_FALSE(std::isnan(niell->SlantDelay(3 * kDeg)));
}

// The models raise their own errors, for the engine and the tools as for
// the desktop: std::invalid_argument, a height as TropoHeightError.
TEST(Troposphere, ModelsRaiseTheirOwnErrors) {
    auto m = gnss::models::CreateTropoModel(7);
    struct Case {
        std::function<void()> call;
        const char* message;
        bool height;
    } cases[] = {
        {[&] { m->SetReceiverHeight(-1000.5); }, "Invalid height parameter", true},
        {[&] { m->SetReceiverLatitude(-91); }, "Invalid latitude parameter", false},
        {[&] { m->SetWeather(10, 1000, -1); }, "Invalid humidity parameter.", false},
        {[&] { gnss::models::CreateTropoModel(7)->SlantDelay(1); }, "Invalid TQVX_SaasTropModel trop model: Weather", false},
        {[] { gnss::models::CreateTropoModel(-1); }, "Illegal tropo model index -1", false},
        {[] { gnss::models::CreateTropoModelByCode("NIELL"); }, "Illegal tropo model NIELL", false},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(dynamic_cast<const gnss::models::TropoHeightError*>(&e) != nullptr, c.height) << c.message;
        }
    }
}

TEST(Troposphere, FactoryNamesAndDefaults) {
    EXPECT_STREQ(gnss::models::CreateTropoModelByCode("  saas ")->ClassName(), "TQVX_SaasTropModel");
    try {
        gnss::models::CreateTropoModelByCode("XYZ");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Illegal tropo model XYZ");
    }
    EXPECT_THROW(gnss::models::CreateTropoModel(10), std::invalid_argument);
    int counter = 0;
    std::string name, code, all;
    while (gnss::models::NextTropoModelName(counter, name, code)) all += name + "/" + code + " ";
    EXPECT_EQ(all,
              "Morvex/VORN Zero/ZERO Simple/SMPL GCAT/GCAT MOPS/MOPS GoadandGoodman/GDGN NB/NWBR "
              "Saastamoinen/SAAS Niell/NEIL Bernese/BRNS ");
    EXPECT_EQ(counter, 10);
    auto simple = gnss::models::CreateTropoModel(2);
    EXPECT_DOUBLE_EQ(simple->Temperature, 293.15);
    EXPECT_EQ(simple->Pressure, 980);
    EXPECT_EQ(simple->Humidity, 50);
    EXPECT_TRUE(simple->Valid);
}

TEST(Troposphere, SeasonsAndLatitudeRows) {
    // MOPS: the southern hemisphere is half a year out of phase (Dmin 211)
    auto north = gnss::models::CreateTropoModel(4), south = gnss::models::CreateTropoModel(4);
    for (auto* m : {north.get(), south.get()}) {
        m->SetReceiverHeight(0);
        m->SetTime(At(2010, 1, 28, 0));
    }
    north->SetReceiverLatitude(45);
    south->SetReceiverLatitude(-45);
    EXPECT_NEAR(north->Temperature, 283.15 - 11.0, 1e-9);
    EXPECT_NEAR(south->Temperature, 283.15 - 11.0 * std::cos((28 - 211) * 2 * 3.141592653589793 / 365.25), 1e-9);
    // NB outside 15..75 takes the edge rows
    auto nb10 = Standard("NWBR"), nb15 = Standard("NWBR"), nb80 = Standard("NWBR"), nb75 = Standard("NWBR");
    nb10->SetReceiverLatitude(10);
    nb15->SetReceiverLatitude(15);
    nb80->SetReceiverLatitude(80);
    nb75->SetReceiverLatitude(75);
    EXPECT_DOUBLE_EQ(nb10->Pressure, nb15->Pressure);
    EXPECT_NEAR(nb80->SlantDelay(0.5), nb75->SlantDelay(0.5), 1e-3);  // only the gravity term differs
}

}  // namespace
