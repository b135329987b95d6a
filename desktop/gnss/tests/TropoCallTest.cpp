// The troposphere models as the program calls them: their errors become the
// program's through TropoCall, with the models' messages.
#include "gnss/TropoCall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace qvx;

namespace {

// The program's calls go through TropoCall: the model's errors arrive as the
// program's, with the model's messages.
TEST(TropoCall, InputsOutOfRangeGiveTheirMessages) {
    auto m = gnss::models::CreateTropoModel(7);
    // Turns the outcome of a call into text that can be compared. Only ExceptionQVX is caught, so
    // a model error that TropoCall did not convert would escape and fail the test.
    auto message = [](auto&& f) {
        try {
            TropoCall(f);
        } catch (const ExceptionQVX& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // The limit itself is allowed: 90 passes and 90.0001 does not.
    EXPECT_EQ(message([&] { m->SetReceiverLatitude(90); }), "accepted");
    EXPECT_EQ(message([&] { m->SetReceiverLatitude(90.0001); }), "Invalid latitude parameter");
    EXPECT_EQ(message([&] { m->SetReceiverHeight(-1000); }), "accepted");
    // The upper height limit lies between 20001 and 20001.5, and a height beyond it has an
    // exception type of its own.
    EXPECT_EQ(message([&] { m->SetReceiverHeight(20001); }), "accepted");
    EXPECT_THROW(TropoCall([&] { m->SetReceiverHeight(20001.5); }), ExcpQRLInvalidHeight);
    // NaN compares false with every number, so a plain check against two limits would let it
    // through; it has to be refused as well.
    EXPECT_EQ(message([&] { m->SetReceiverHeight(NAN); }), "Invalid height parameter");
    EXPECT_EQ(message([&] { m->SetWeather(10, 1000, 100); }), "accepted");
    EXPECT_EQ(message([&] { m->SetWeather(10, 1000, 100.01); }), "Invalid humidity parameter.");
    // Below absolute zero, which is -273.15 degrees Celsius.
    EXPECT_EQ(message([&] { m->SetWeather(-274, 1000, 50); }), "Invalid temperature parameter.");
    EXPECT_EQ(message([&] { m->SetWeather(10, -1, 50); }), "Invalid pressure parameter.");
    // the missing inputs, in their order
    auto fresh = gnss::models::CreateTropoModel(7);
    // Each step supplies just the input named last, so the next message shows which one is checked
    // after it: weather, height, latitude, then time.
    EXPECT_EQ(message([&] { fresh->SlantDelay(1); }), "Invalid TQVX_SaasTropModel trop model: Weather");
    fresh->SetWeather(10, 1000, 50);
    EXPECT_EQ(message([&] { fresh->SlantDelay(1); }), "Invalid TQVX_SaasTropModel trop model: Height");
    fresh->SetReceiverHeight(10);
    EXPECT_EQ(message([&] { fresh->SlantDelay(1); }), "Invalid TQVX_SaasTropModel trop model: Latitude");
    fresh->SetReceiverLatitude(10);
    EXPECT_EQ(message([&] { fresh->SlantDelay(1); }), "Invalid TQVX_SaasTropModel trop model: Time");
    // Another model reports the same missing input under its own class name.
    auto mops = gnss::models::CreateTropoModel(4);
    EXPECT_EQ(message([&] { mops->SlantDelay(1); }), "Invalid TQVX_MOPSTropModel trop model: Weather");
}

TEST(TropoCall, ResultsPassAndFactoryErrorsBecomeThePrograms) {
    EXPECT_STREQ(TropoCall([] { return gnss::models::CreateTropoModelByCode("NEIL"); })->ClassName(), "TQVX_NiellTropModel");
    try {
        TropoCall([] { return gnss::models::CreateTropoModelByCode("XYZ"); });
        // Without this the test would pass when nothing is thrown, since the message is only
        // checked in the handler.
        FAIL();
    } catch (const ExceptionQVX& e) {
        EXPECT_STREQ(e.what(), "Illegal tropo model XYZ");
    }
    EXPECT_THROW(TropoCall([] { return gnss::models::CreateTropoModel(10); }), ExceptionQVX);
}

}  // namespace
