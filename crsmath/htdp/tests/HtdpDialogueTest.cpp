// The htdp console program: the answer file that the desktop program writes,
// and the output file read back the way the desktop program reads it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "HtdpDialogue.h"
#include "geophysics/HtdpModel.h"

namespace {

using namespace SpacialReferencing;

constexpr double kDeg = M_PI / 180;

// The desktop program's answer file: output file, input frame 23, the output
// frame, two decimal-year epochs, one point "TTT" given as X, Y, Z; CR LF.
std::string answers(int outputFrame, double t1, double t2, double x, double y, double z) {
    char text[512];
    std::snprintf(text, sizeof text, "\n4\n%s\n23\n%d\n2\n%.4f\n2\n%.4f\n1\nTTT\n2\n%.4f\n%.4f\n%.4f\n0\nN\n0", "crd.txt",
                  outputFrame, t1, t2, x, y, z);
    std::string out;
    for (const char* c = text; *c; ++c) out += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
    return out + "\r\n";
}

struct Result {
    bool ok = false;
    double lat = 0, lon = 0, h = 0, x = 0, y = 0, z = 0;
};

std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string s; in >> s;) f.push_back(s);
    return f;
}

// Skips up to 8 lines, then reads the LATITUDE, LONGITUDE, height, X, Y and Z lines.
Result readBack(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 8 && std::getline(in, line);) ++i;
    Result r;
    const char* words[] = {"LATITUDE", "LONGITUDE", nullptr, "X", "Y", "Z"};
    double* values[] = {&r.lat, &r.lon, &r.h, &r.x, &r.y, &r.z};
    for (int k = 0; k < 6; ++k) {
        if (!std::getline(in, line)) return {};
        const auto f = split(line);
        if (f.empty() || (words[k] && f[0] != words[k])) return {};
        if (k < 2) {
            if (f.size() < 9) return {};
            *values[k] = std::stod(f[5]) + std::stod(f[6]) / 60 + std::stod(f[7]) / 3600;
            if (f[8] == (k == 0 ? "S" : "W")) *values[k] = -*values[k];
        } else if (k == 2) {
            if (f.size() < 4) return {};
            *values[k] = std::stod(f[3]);
        } else {
            if (f.size() < 3) return {};
            *values[k] = std::stod(f[2]);
        }
    }
    r.ok = true;
    return r;
}

struct Session {
    int code = -1;
    std::string screen;
    std::map<std::string, std::string> files;
};

Session run(const std::string& input) {
    Session s;
    std::istringstream in(input);
    std::ostringstream screen;
    std::map<std::string, std::shared_ptr<std::ostringstream>> open;
    s.code = htdp::runDialogue(in, screen, [&](const std::string& name) -> std::unique_ptr<std::ostream> {
        struct Tee : std::ostringstream {
            std::shared_ptr<std::ostringstream> sink;
            ~Tee() override { *sink << str(); }
        };
        auto tee = std::make_unique<Tee>();
        tee->sink = open[name] = std::make_shared<std::ostringstream>();
        return tee;
    });
    for (auto& [name, text] : open) s.files[name] = text->str();
    s.screen = screen.str();
    return s;
}

TEST(HtdpProgram, AnswersTheDesktopAnswerFile) {
    struct Case {
        double latDeg, lonDeg;
        int menuFrame, code;
        double t1, t2;
    } cases[] = {
        {19.5, -155.5, 2, kHtdpNad83Pacific, 2010, 2020},   // Hawaii to NAD 83 (PA11)
        {13.4, 144.7, 3, kHtdpNad83Mariana, 2015.5, 2001},  // Guam to NAD 83 (MA11)
        {-14.3, -170.7, 23, kHtdpItrf2008, 2012, 2012},     // same frame and epoch
        {18.2, -66.5, 1, kHtdpNad83, 2010, 2010},           // Puerto Rico, frame change only
    };
    for (const auto& c : cases) {
        double X, Y, Z;
        htdpGeodeticToCartesian(c.latDeg * kDeg, c.lonDeg * kDeg, 30, X, Y, Z);
        // The answer file carries X, Y, Z to 0.1 mm.
        X = std::round(X * 1e4) / 1e4;
        Y = std::round(Y * 1e4) / 1e4;
        Z = std::round(Z * 1e4) / 1e4;
        const Session s = run(answers(c.menuFrame, c.t1, c.t2, X, Y, Z));
        EXPECT_EQ(s.code, 0) << s.screen;
        ASSERT_EQ(s.files.count("crd.txt"), 1u);
        const Result r = readBack(s.files.at("crd.txt"));
        ASSERT_TRUE(r.ok) << s.files.at("crd.txt");
        double ex, ey, ez, lat, lon, h;
        ASSERT_TRUE(htdpTransformPoint(&c.t1, kHtdpItrf2008, c.code, false, X, Y, Z, false, &ex, &ey, &ez, &c.t2));
        htdpCartesianToGeodetic(ex, ey, ez, lat, lon, h);
        EXPECT_NEAR(r.x, ex, 6e-4);  // printed to the millimetre
        EXPECT_NEAR(r.y, ey, 6e-4);
        EXPECT_NEAR(r.z, ez, 6e-4);
        EXPECT_NEAR(r.lat, lat / kDeg, 1e-5 / 3600);  // printed to 1e-5 arcsecond
        EXPECT_NEAR(r.lon, lon / kDeg, 1e-5 / 3600);
        EXPECT_NEAR(r.h, h, 6e-4);
    }
}

// The same point given as latitude and west longitude with a calendar date
// gives the result of the Cartesian input with the decimal year.
TEST(HtdpProgram, GeodeticInputAndCalendarDates) {
    double X, Y, Z;
    htdpGeodeticToCartesian(19.5 * kDeg, -155.5 * kDeg, 30, X, Y, Z);
    const Session cartesian = run(answers(2, 2010.0, 2020.0, X, Y, Z));
    const Session geodetic = run("\n4\ncrd.txt\n23\n2\n1\n1\n1\n2010\n2\n2020\n1\nTTT\n1\n19.5\n155.5\n30\n0\nN\n0\n");
    EXPECT_EQ(geodetic.code, 0) << geodetic.screen;
    const Result a = readBack(cartesian.files.at("crd.txt")), b = readBack(geodetic.files.at("crd.txt"));
    ASSERT_TRUE(a.ok && b.ok) << geodetic.files.at("crd.txt");
    EXPECT_NEAR(a.x, b.x, 1e-3);
    EXPECT_NEAR(a.y, b.y, 1e-3);
    EXPECT_NEAR(a.lat, b.lat, 1e-9);
    EXPECT_NEAR(a.lon, b.lon, 1e-9);
}

TEST(HtdpProgram, PointsWithoutMotionGetAMessageNotAPosition) {
    struct Case {
        double latDeg, lonDeg;
        const char* message;
    } cases[] = {{37, -122, "velocity grid of region 3 is not available"}, {48, 11, "outside the modeled region"}};
    for (const auto& c : cases) {
        double X, Y, Z;
        htdpGeodeticToCartesian(c.latDeg * kDeg, c.lonDeg * kDeg, 0, X, Y, Z);
        const Session s = run(answers(1, 2010, 2020, X, Y, Z));
        EXPECT_EQ(s.code, 0);
        EXPECT_NE(s.files.at("crd.txt").find(c.message), std::string::npos) << s.files.at("crd.txt");
        EXPECT_NE(s.screen.find(c.message), std::string::npos);
        EXPECT_FALSE(readBack(s.files.at("crd.txt")).ok);
    }
}

TEST(HtdpProgram, BadAnswersAreAskedAgainAndEndingEarlyFails) {
    // A word where a number is due, an unknown frame, then the real answers.
    const std::string input = "\n4\nout.txt\nabc\n99\n23\n23\n2\n2010\n2\n2010\n0\nN\n0\n";
    Session s = run(input);
    EXPECT_EQ(s.code, 0);
    EXPECT_NE(s.screen.find("'abc' is not a number"), std::string::npos);
    EXPECT_NE(s.screen.find("99 is not a frame of the menu"), std::string::npos);
    s = run("\n4\nout.txt\n23\n");
    EXPECT_EQ(s.code, 1);
    s = run("");
    EXPECT_EQ(s.code, 1);
}

TEST(HtdpProgram, RunsAsAProgramOnARedirectedAnswerFile) {
    const std::string folder = std::filesystem::temp_directory_path() / ("htdp-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    double X, Y, Z;
    htdpGeodeticToCartesian(19.5 * kDeg, -155.5 * kDeg, 0, X, Y, Z);
    std::ofstream(folder + "/inpval.txt", std::ios::binary) << answers(2, 2010, 2020, X, Y, Z);
    const std::string command = "cd '" + folder + "' && '" + MZ_BINARY_DIR + "/bin/htdp' < inpval.txt > tt.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(folder + "/crd.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(readBack(text.str()).ok) << text.str();
    std::filesystem::remove_all(folder);
}

}  // namespace

TEST(HtdpProgram, PositionsFarOutsideTheEarthAreRefusedByName) {
    // A typing slip of many digits: the point is refused with its name, the
    // run goes on (once such a position printed as degrees through NaN).
    const struct Case {
        const char* point;  // the point's kind and its three values, as answered
    } cases[] = {{"2\n1e140\n1e140\n1e140"}, {"1\n35\n-139\n1e140"}, {"2\n1e308\n-1e308\n1e308"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        const Session s = run(std::string("\n4\ncrd.txt\n23\n1\n2\n2010\n2\n2020\n1\nTTT\n") + c.point + "\n0\nN\n0\n");
        EXPECT_EQ(s.code, 0);
        ASSERT_TRUE(s.files.count("crd.txt"));
        EXPECT_NE(s.files.at("crd.txt").find("TTT"), std::string::npos) << s.files.at("crd.txt");
        EXPECT_NE(s.files.at("crd.txt").find("cannot be converted"), std::string::npos) << s.files.at("crd.txt");
        EXPECT_FALSE(readBack(s.files.at("crd.txt")).ok);
    }
}
