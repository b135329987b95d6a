// World Magnetic Model: NOAA's published WMM2020 and WMM2025 test values,
// GeographicLib's MagneticField over the same coefficients, the argument edge cases, calls
// from many threads, and the coefficient-file reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "crsmath.h"
#include "geophysics/WmmCoefficientFile.h"
#include "geophysics_test_util.h"
#include "models_test_util.h"

namespace {

using geophysics_test::readText;
using SpacialReferencing::parseWmmCoefficientFile;
using SpacialReferencing::WmmCoefficients;

// The shipped models, each with its five years.
struct ShippedModel {
    const char* name;
    double firstYear;
};
// Each name is also the stem of two data files, NAME.COF and NAME_test_values.csv. A new entry
// needs both, with exactly 100 complete rows in the csv and a COF epoch equal to firstYear.
constexpr ShippedModel kModels[] = {{"WMM2020", 2020}, {"WMM2025", 2025}};

std::string wmmFile(const std::string& name) { return std::string(MZ_SOURCE_DIR) + "/data/wmm/" + name; }

// Returns the struct by value so that a test can name one member or pass the whole to asArray.
// Height is in metres and date in decimal years.
WMMtype_GeoMagneticElements field(double lat, double lon, double heightM, double date) {
    WMMtype_GeoMagneticElements e;
    WMM_GeoMag(lat, lon, heightM, date, &e);
    return e;
}

// Lets a test loop over the members or compare them as bytes. The copy takes sizeof e bytes into
// 14 doubles (112 bytes), so the struct must hold exactly 14 doubles; another member would write
// past the array.
std::array<double, 14> asArray(const WMMtype_GeoMagneticElements& e) {
    std::array<double, 14> out;
    std::memcpy(out.data(), &e, sizeof e);
    return out;
}

// NOAA's test tables of each model (the WMM2020 report's; WMM2025_TestValues.txt
// of NOAA's WMM2025 release): date, height (km), latitude, longitude,
// X, Y, Z, H, F (nT), inclination, declination (degrees).
TEST(WorldMagneticModel, ReproducesNoaaTestValues) {
    for (const auto& m : kModels) {
        SCOPED_TRACE(m.name);
        std::istringstream csv(readText(wmmFile(std::string(m.name) + "_test_values.csv")));
        std::string line;
        std::getline(csv, line);  // column names
        int rows = 0;
        while (std::getline(csv, line)) {
            // A row counts only if all eleven numbers parse. Blank or broken lines are passed over
            // here and show up in the row count after the loop.
            double v[11];
            if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                            &v[6], &v[7], &v[8], &v[9], &v[10]) != 11)
                continue;
            ++rows;
            // The table's order is date, height, latitude, longitude, so the arguments are
            // rearranged, and kilometres become metres: a height of 100 is passed as 100000.
            const auto e = field(v[2], v[3], v[1] * 1000, v[0]);
            SCOPED_TRACE(line);
            EXPECT_NEAR(e.NorthComponent, v[4], 0.1);
            EXPECT_NEAR(e.EastComponent, v[5], 0.1);
            EXPECT_NEAR(e.DownComponent, v[6], 0.1);
            EXPECT_NEAR(e.HorizontalIntensity, v[7], 0.1);
            EXPECT_NEAR(e.TotalIntensity, v[8], 0.1);
            EXPECT_NEAR(e.Inclination, v[9], 0.01);
            EXPECT_NEAR(e.Declination, v[10], 0.01);
        }
        // Without this count a missing file would pass: readText would give an empty string, the
        // loop would never run and nothing would be compared.
        EXPECT_EQ(rows, 100);
    }
}

TEST(WorldMagneticModel, AgreesWithGeographicLibMagneticField) {
    for (const auto& m : kModels) {
        SCOPED_TRACE(m.name);
        const auto model = parseWmmCoefficientFile(readText(wmmFile(std::string(m.name) + ".COF")), nullptr);
        // Must be an ASSERT, since the next lines dereference the model. It ends the whole test,
        // so a failure for the first model leaves the second one unchecked.
        ASSERT_TRUE(model);
        EXPECT_EQ(model->epoch, m.firstYear);
        models_test::TempDir dir;
        geophysics_test::writeGeographicLibModel(*model, dir.path(), "wmmtest");

        // 200 points: both poles, a spread of places, heights 0..100 km, dates of the model's five years.
        struct Point {
            double date, lat, lon, h;
        };
        std::vector<Point> points;
        for (int i = 0; i < 200; ++i) {
            // After the two poles the latitude steps by 37.3 degrees, folded into -89.5 up to but
            // not including 89.5. For i = 5, 186.5 mod 179 is 7.5, which gives -82.
            const double lat = i == 0 ? 90 : i == 1 ? -90 : -89.5 + std::fmod(i * 37.3, 179.0);
            // The moduli keep each point inside the model. The date stays below firstYear + 4.999:
            // i = 37 gives 5.069, which folds to 0.07. Longitude stays in -180 to 180, and height,
            // in metres, below 100000.
            points.push_back({m.firstYear + std::fmod(i * 0.137, 4.999), lat, -180 + std::fmod(i * 71.9, 360.0),
                              std::fmod(i * 5123.0, 100000.0)});
        }
        std::string input;
        for (const auto& p : points) {
            char line[128];
            // The sweep's values have at most three decimals and whole-metre heights, so this text
            // gives the tool the same points that field gets as doubles further down.
            std::snprintf(line, sizeof line, "%.6f %.10f %.10f %.3f\n", p.date, p.lat, p.lon, p.h);
            input += line;
        }
        // The stream is a temporary, so it is closed and its text flushed at the end of this
        // statement, before the tool opens the file.
        std::ofstream(dir.file("input.txt")) << input;
        // The model name and directory must match what writeGeographicLibModel was given. -r adds
        // the rates to the output, which the reading loop relies on for its second seven numbers.
        const std::string command = "MagneticField -n wmmtest -d " + dir.path() + " -p 6 -r --input-file " +
                                    dir.file("input.txt") + " --output-file " + dir.file("output.txt");
        // The tool has to be on the PATH; if it is absent the test fails here and is not skipped.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::istringstream out(readText(dir.file("output.txt")));
        // Results are matched to points by position alone: the tool answers in input order, with
        // fourteen numbers a point. The >> operator skips line breaks, so the rates may stand on
        // their own line.
        for (const auto& p : points) {
            // D I H X Y Z F, then their rates.
            double v[7], r[7];
            for (double& x : v) out >> x;
            for (double& x : r) out >> x;
            ASSERT_TRUE(out) << "MagneticField output ended early";
            const auto e = field(p.lat, p.lon, p.h, p.date);
            SCOPED_TRACE(::testing::Message() << p.date << " " << p.lat << " " << p.lon << " " << p.h);
            // At a pole the declination depends on the longitude convention only.
            if (std::fabs(p.lat) < 90) {
                EXPECT_NEAR(e.Declination, v[0], 1e-5);
                EXPECT_NEAR(e.DeclinationRate, r[0], 1e-5);
            }
            EXPECT_NEAR(e.Inclination, v[1], 1e-5);
            EXPECT_NEAR(e.HorizontalIntensity, v[2], 1e-3);
            EXPECT_NEAR(e.NorthComponent, v[3], 1e-3);
            EXPECT_NEAR(e.EastComponent, v[4], 1e-3);
            EXPECT_NEAR(e.DownComponent, v[5], 1e-3);
            EXPECT_NEAR(e.TotalIntensity, v[6], 1e-3);
            EXPECT_NEAR(e.InclinationRate, r[1], 1e-5);
            EXPECT_NEAR(e.HorizontalIntensityRate, r[2], 1e-3);
            EXPECT_NEAR(e.NorthComponentRate, r[3], 1e-3);
            EXPECT_NEAR(e.EastComponentRate, r[4], 1e-3);
            EXPECT_NEAR(e.DownComponentRate, r[5], 1e-3);
            EXPECT_NEAR(e.TotalIntensityRate, r[6], 1e-3);
        }
    }
}

// Each refused row breaks just one limit and keeps the other arguments valid, so a failure points
// to one check. All 14 members must be NaN, the rates included.
TEST(WorldMagneticModel, RefusesInputsOutsideTheModel) {
    // The models' reports: WMM2020 from 2020.0 and WMM2025 to 2030.0, heights
    // -1 km to 850 km.
    const double cases[][4] = {{95, 10, 0, 2022.5},
                               {-90.000001, 10, 0, 2027.5},
                               {45, 10, -1000.001, 2022.5},
                               {45, 10, 850000.001, 2027.5},
                               {45, 10, 1e7, 2022.5},
                               {45, 10, -1e7, 2027.5},
                               {45, 10, 0, 0},
                               {45, 10, 0, 2019.999},
                               {45, 10, 0, 2030.001},
                               {45, 10, 0, 2040}};
    for (const auto& c : cases) {
        const auto e = asArray(field(c[0], c[1], c[2], c[3]));
        for (double v : e) EXPECT_TRUE(std::isnan(v)) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    }
    // The limits themselves are inside, and so is today's date.
    const double inside[][4] = {{90, 10, 0, 2022.5}, {-90, 10, 0, 2027.5}, {45, 10, -1000, 2020}, {45, 10, 850000, 2024.999},
                                {45, 10, 0, 2025},   {45, 10, 0, 2026.98}, {45, 10, 0, 2030}};
    // The dates 2024.999 and 2025 lie on either side of the change from one model's five years to
    // the next, so a gap between the two would show here.
    for (const auto& c : inside) EXPECT_TRUE(std::isfinite(field(c[0], c[1], c[2], c[3]).Declination)) << c[3];
}

TEST(WorldMagneticModel, WrapsLongitude) {
    struct Case {
        double lat, lon, sameLat, sameLon;
    } cases[] = {{45, 540, 45, 180}, {45, -540, 45, -180}, {45, 900.5, 45, 180.5 - 360}, {45, 360, 45, 0}};
    for (const auto& c : cases) {
        const auto a = asArray(field(c.lat, c.lon, 1000, 2022.5)), b = asArray(field(c.sameLat, c.sameLon, 1000, 2022.5));
        // The tolerance is relative with a floor of 1e-9: a member of 50000 may differ by 5e-5,
        // while one near zero is not held to an impossibly small difference.
        for (int i = 0; i < 14; ++i) EXPECT_NEAR(a[i], b[i], 1e-9 * std::max(1.0, std::fabs(b[i]))) << c.lat << " " << c.lon;
    }
    // At the pole the east component comes from the pole summation: finite,
    // and the field matches a point a hair away from the pole.
    const auto pole = field(90, 30, 0, 2021), near = field(90 - 1e-9, 30, 0, 2021);
    EXPECT_TRUE(std::isfinite(pole.EastComponent));
    EXPECT_NEAR(pole.EastComponent, near.EastComponent, 1e-3);
    EXPECT_NEAR(pole.Declination, near.Declination, 1e-4);
}

// NaN compares false with everything, so a plain test such as lat > 90 lets it through. The rows
// put a NaN in each argument in turn, then infinite longitudes and an infinite latitude.
TEST(WorldMagneticModel, NonNumericInputGivesNaN) {
    const double nan = std::nan(""), inf = INFINITY;
    const double cases[][4] = {{nan, 0, 0, 2021}, {0, nan, 0, 2021}, {0, inf, 0, 2021},    {0, -inf, 0, 2021},
                               {0, 0, nan, 2021}, {0, 0, 0, nan},    {inf, 1e300, 0, 2021}};
    for (const auto& c : cases) {
        const auto e = asArray(field(c[0], c[1], c[2], c[3]));
        EXPECT_TRUE(std::isnan(e[0]) && std::isnan(e[4])) << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
    }
}

TEST(WorldMagneticModel, ThreadsGiveSerialResultsBitForBit) {
    std::vector<std::array<double, 4>> inputs;
    // The factor i % 7 makes neighbouring inputs jump in date: i = 1000 gives 2035, which is
    // refused, and i = 1001 gives 2020. A result that depended on the call before it would differ
    // once the threads change the order.
    for (int i = 0; i < 2000; ++i) inputs.push_back({-90 + i * 0.09, -180 + i * 0.18, i * 40.0, 2020 + i * 0.0025 * (i % 7)});
    std::vector<std::array<double, 14>> serial;
    for (const auto& in : inputs) serial.push_back(asArray(field(in[0], in[1], in[2], in[3])));
    // The outer vector gets its full size before any thread starts and never grows, and each
    // thread writes only results[t], so no lock is needed.
    std::vector<std::vector<std::array<double, 14>>> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                // Thread 3 starts at input 750 and wraps round at 2000, so each thread still
                // computes every input exactly once.
                const std::size_t k = (i + t * 250) % inputs.size();  // each thread in its own order
                results[t].resize(inputs.size());
                results[t][k] = asArray(field(inputs[k][0], inputs[k][1], inputs[k][2], inputs[k][3]));
            }
        });
    // All threads must have ended before results is read. The bytes are then compared because a
    // NaN from a refused date never equals itself under ==.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t)
        for (std::size_t i = 0; i < inputs.size(); ++i)
            ASSERT_EQ(std::memcmp(results[t][i].data(), serial[i].data(), sizeof serial[i]), 0) << t << " " << i;
}

// The declination alone is WMM_GeoMag's to the bit: over the globe from pole
// to pole (the pole summation included), heights, both models' years, and
// every input WMM_GeoMag refuses (NaN there too).
TEST(WorldMagneticModel, DeclinationAloneIsTheFieldsBitForBit) {
    std::vector<std::array<double, 4>> inputs = {
        {90, 30, 0, 2021},          {-90, -150, 850000, 2029.9}, {95, 10, 0, 2022.5},
        {45, 10, 0, 2019.999},      {45, 10, 0, 2030.001},       {45, 10, -1000.001, 2022.5},
        {std::nan(""), 0, 0, 2021}, {0, INFINITY, 0, 2021},      {45, 900.5, 0, 2021}};
    // The sweep stays inside the limits on height and date, ending at 848957.5 m and 2029.9995,
    // while longitude runs through three full turns. At i = 10000 it crosses the equator just as
    // the date reaches 2025. Refused inputs come from the list above.
    for (int i = 0; i < 20000; ++i) inputs.push_back({-90 + i * 0.009, -540 + i * 0.054, -1000 + i * 42.5, 2020 + i * 0.0005});
    for (const auto& in : inputs) {
        const double alone = WMM_Declination(in[0], in[1], in[2], in[3]), whole = field(in[0], in[1], in[2], in[3]).Declination;
        // For refused input any NaN will do, whatever its bits. If only the lone declination is
        // NaN, the byte comparison in the other branch fails.
        if (std::isnan(whole)) {
            EXPECT_TRUE(std::isnan(alone)) << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
        } else {
            ASSERT_EQ(std::memcmp(&alone, &whole, sizeof alone), 0) << in[0] << " " << in[1] << " " << in[2] << " " << in[3];
        }
    }
}

TEST(WmmCoefficientFile, RefusesDamagedFiles) {
    const std::string good = readText(wmmFile("WMM2020.COF"));
    // The undamaged text must parse first; otherwise the refusals below could have a cause other
    // than the edit.
    ASSERT_TRUE(parseWmmCoefficientFile(good, nullptr));
    // Changes the first match only. If the text is not found, find gives npos and replace throws
    // std::out_of_range, so a changed data file cannot turn a case into an unedited copy.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "line 1: no header line"},
        {replaced("    2020.0  ", "    year  "), "line 1: expected the epoch"},
        {replaced("  1  1    -1450.7", "  1  1    -14x0.7"), "line 3: expected n m g h"},
        {replaced("  1  1    -1450.7", "  1  0    -1450.7"), "line 3: h of order 0"},
        {replaced("  2  0    -2500.0", "  1  1    -2500.0"), "line 4: degree and order repeated"},
        {replaced("  2  0    -2500.0", " 13  0    -2500.0"), "line 4: degree or order out of range"},
        {good.substr(0, good.find("999999")), "closing line of 9s is missing"},
        {replaced("  2  0    -2500.0        0.0      -11.5        0.0\n", ""), "degree 2 order 0 missing"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parseWmmCoefficientFile(c.text, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
