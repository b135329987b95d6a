// The ephemeris messages of RTCM 3 written from real navigation records and
// read back to each field's resolution: GPS (1019, station 0759's file),
// GLONASS (1020, convbin's navigation of testglo.rtcm3), Galileo (1046, a
// NetR9's RINEX 3.03), QZSS (1044, GR25 RINEX 3.03), BeiDou (1042) and
// NavIC (1041) from the records of those files moved to their systems, as
// the desktop's navigation import reads them.
#include "RinexWriterTestSupport.h"

#include "gnss/EphemerisStore.h"
#include "gnss/TimeScales.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmEphemeris.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qvx;

namespace {

std::vector<gnss::models::EphemData> Records(const std::string& file) {
    GnssTestDb db;
    TQVX_RinexNavReader r(gnsstest::TestData("rinex/" + file), db.project.get());
    r.Import();
    TQVX_EphemArray store(db.project.get(), db.param.get());
    store.Load(EncodeGpsTime(1990, 1, 1, 0, 0, 0), EncodeGpsTime(2040, 1, 1, 0, 0, 0));
    return store.Records();
}

double Lsb(int n) { return std::ldexp(1.0, n); }
constexpr double kPi = 3.1415926535898;

}  // namespace

TEST(RtcmEphemeris, RealRecordsReadBackToTheMessageResolution) {
    struct Case {
        const char* file;
        int system;  // the system to send them as (the file's own when 0)
        double af0, af1, angle;
    } cases[] = {
        {"07590920.05n", 0, Lsb(-31), Lsb(-43), kPi * Lsb(-31)},
        {"galileo3.15n", 0, Lsb(-34), Lsb(-46), kPi * Lsb(-31)},
        {"qzss_nav3.14n", 0, Lsb(-31), Lsb(-43), kPi * Lsb(-31)},
        {"qzss_nav3.14n", 8, Lsb(-33), Lsb(-50), kPi * Lsb(-31)},
        {"qzss_nav3.14n", 5, Lsb(-31), Lsb(-43), kPi * Lsb(-31)},
        {"testglo.12n", 0, Lsb(-30), Lsb(-40), kPi * Lsb(-31)},  // GLONASS and GPS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.system));
        const auto records = Records(c.file);
        ASSERT_FALSE(records.empty());
        int compared = 0;
        for (gnss::models::EphemData e : records) {
            if (c.system != 0) {
                int system = 0, prn = 0;
                gnss::models::SplitSatNumber(e.Svprn, system, prn);
                e.SatCode = static_cast<uint8_t>(c.system);
                e.Svprn = gnss::models::MakeSatNumber(prn, c.system);
                if (c.system == 8) {
                    e.iode &= 31;  // AODE and AODC are five bits
                    e.FitInterval = 1;
                    e.tgd = std::round(e.tgd / 1e-10) * 1e-10;
                    e.toc = e.toe = e.toe / 8 * 8;
                    e.TocGpsWeek = static_cast<uint16_t>(e.TocGpsWeek - 1356);
                }
            }
            std::vector<uint8_t> payload;
            ASSERT_TRUE(rtcm::EncodeEphemeris(e, payload));
            rtcm::EphemerisContext ctx;
            ctx.StreamTime = e.SatCode == 8 ? e.Time + 14 * gnss::models::kTicksPerSecond
                                            : e.Time + (e.SatCode == 2 ? 15 * gnss::models::kTicksPerSecond : 0);
            ctx.LeapSeconds = e.SatCode == 2 ? e.LeapSec : 0;
            gnss::models::EphemData b{};
            std::string why;
            ASSERT_TRUE(rtcm::DecodeEphemeris(payload, ctx, b, &why)) << why << " " << gnss::models::SatNumberToText(e.Svprn);
            EXPECT_EQ(b.Svprn, e.Svprn);
            // the reference time the message carries: GLONASS tb, the others toc (the
            // reader's toe, which some files' epochs precede by seconds)
            const int week = e.SatCode == 8 ? e.TocGpsWeek + 1356 : e.TocGpsWeek;
            EXPECT_EQ(b.Time, e.SatCode == 2 ? e.Time : gnss::models::WeekSecondsToGpsTime(week, e.toc))
                << gnss::models::SatNumberToText(e.Svprn);
            EXPECT_NEAR(b.af0, e.af0, c.af0);
            EXPECT_NEAR(b.af1, e.af1, c.af1);
            if (e.SatCode == 2) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_NEAR(b.pos[k], e.pos[k], Lsb(-11));
                    EXPECT_NEAR(b.vel[k], e.vel[k], Lsb(-20));
                    EXPECT_NEAR(b.acc[k], e.acc[k], Lsb(-30));
                }
                EXPECT_EQ(b.freqNum, e.freqNum);
                // tk to the half minute, of the day (a RINEX 3 file gives it of the week)
                EXPECT_NEAR(b.Tk, e.Tk % 86400, 30);
                EXPECT_EQ(b.Health, e.Health);
            } else {
                EXPECT_EQ(b.toe, e.toe);
                EXPECT_EQ(b.toc, e.toe);
                EXPECT_EQ(b.TocGpsWeek, e.TocGpsWeek);
                EXPECT_NEAR(b.roota, e.roota, Lsb(-19));
                EXPECT_NEAR(b.ecc, e.ecc, Lsb(-33));
                for (auto f : {&gnss::models::EphemData::mo, &gnss::models::EphemData::omega, &gnss::models::EphemData::Omega0,
                               &gnss::models::EphemData::io})
                    EXPECT_NEAR(b.*f, e.*f, c.angle);
                EXPECT_NEAR(b.Omegadot, e.Omegadot, kPi * Lsb(e.SatCode == 5 ? -41 : -43));
                EXPECT_NEAR(b.crs, e.crs, Lsb(e.SatCode == 5 ? -4 : e.SatCode == 8 ? -6 : -5));
                EXPECT_NEAR(b.cuc, e.cuc, Lsb(e.SatCode == 5 ? -28 : e.SatCode == 8 ? -31 : -29));
                EXPECT_EQ(b.iode, e.iode);
                // the accuracy as its index gives it (the nominal URA, Galileo's SISA)
                if (std::isfinite(e.Accuracy))
                    EXPECT_EQ(b.Accuracy, e.SatCode == 3 ? rtcm::SisaMetres(rtcm::SisaIndex(e.Accuracy))
                                                         : rtcm::UraMetres(rtcm::UraIndex(e.Accuracy)));
            }
            ++compared;
        }
        EXPECT_GT(compared, 0);
    }
}

// Values no satellite of the system has are refused, one reason each.
TEST(RtcmEphemeris, OutOfRangeRecordsAreRefused) {
    const gnss::models::EphemData good = Records("07590920.05n").front();
    struct Case {
        const char* what;
        void (*spoil)(gnss::models::EphemData&);
        int64_t streamShift;
        const char* why;
    } cases[] = {
        {"sqrt(A) of a low orbit", [](gnss::models::EphemData& e) { e.roota = 3000; }, 0, "semi-major axis out of range"},
        {"eccentricity 0.3", [](gnss::models::EphemData& e) { e.ecc = 0.3; }, 0, "eccentricity out of range"},
        {"a week from the stream", [](gnss::models::EphemData&) {}, 8 * gnss::models::kTicksPerDay,
         "reference time far from the stream's time"},
    };
    for (const auto& c : cases) {
        gnss::models::EphemData e = good;
        c.spoil(e);
        std::vector<uint8_t> payload;
        ASSERT_TRUE(rtcm::EncodeEphemeris(e, payload));
        rtcm::EphemerisContext ctx;
        ctx.StreamTime = e.Time + c.streamShift;
        gnss::models::EphemData b{};
        std::string why;
        EXPECT_FALSE(rtcm::DecodeEphemeris(payload, ctx, b, &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
}
