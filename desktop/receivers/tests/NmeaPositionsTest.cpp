// GGA positions into table NmeaData: sentences that RTKLIB's rnx2rtkp (-p 0 -n) makes
// of station 0759 across UTC midnight, their ECEF coordinates checked with
// GeographicLib's CartConvert, and the assembly of sentences from pieces.
#include "receivers/NmeaPositions.h"
#include "receivers/QuarnCommands.h"

#include "GnssTestDb.h"
#include "core/ProgramDatabase.h"
#include "core/LeapSecondsDatabase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>

using namespace qvx;

namespace {

std::string RunShell(const std::string& cmd) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char buf[4096];
    while (p && fgets(buf, sizeof buf, p.get())) out += buf;
    return out;
}

// GGA sentences with talker GP and their checksums recomputed.
std::vector<std::string> StationGga(int count) {
    const std::string dir = std::string(MZ_TESTDATA_DIR) + "/rinex/";
    std::istringstream in(RunShell("rnx2rtkp -p 0 -n '" + dir + "07590920.05o' '" + dir + "07590920.05n' 2>/dev/null"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line) && static_cast<int>(out.size()) < count) {
        if (line.rfind("$GNGGA", 0) != 0) continue;
        const size_t star = line.rfind('*');
        out.push_back(NmeaSentence("GP" + line.substr(3, star - 3)));
    }
    return out;
}

}  // namespace

TEST(NmeaPositions, StationSentencesAcrossMidnight) {
    const auto sentences = StationGga(7);
    ASSERT_EQ(sentences.size(), 7u);
    ASSERT_EQ(sentences[0].substr(7, 6), "235947");  // 2005-04-01 UTC, then 2005-04-02
    GnssTestDb db;
    const gnss::models::GpsTime created = EncodeGpsTime(2005, 4, 1, 23, 59, 0);
    TQVX_NmeaPositionStore store(db.project.get(), created);
    store.AddReceiver(3, 42);
    std::vector<int32_t> notices;
    store.OnStored = [&](int32_t id) { notices.push_back(id); };
    // The first sentence split over two pieces, the others two in one piece.
    store.DataReceived(3, sentences[0].substr(0, 20));
    EXPECT_EQ(store.RowsStored(), 0);
    store.DataReceived(3, sentences[0].substr(20) + "\r\n");
    EXPECT_EQ(store.RowsStored(), 1);
    for (size_t i = 1; i < sentences.size(); i += 2) store.DataReceived(3, sentences[i] + "\r\n" + sentences[i + 1] + "\r\n");
    store.DataReceived(7, sentences[0] + "\r\n");  // no receiver at that index
    EXPECT_EQ(store.RowsStored(), 7);
    EXPECT_EQ(notices, std::vector<int32_t>(7, 42));

    auto rs = db.project->OpenRecordset("SELECT * FROM NmeaData ORDER BY GPSTime");
    std::string cartIn;
    std::vector<std::array<double, 3>> xyz;
    std::vector<double> times;
    for (; !rs->Eof(); rs->MoveNext()) {
        EXPECT_EQ(rs->GetInteger("ID"), 42);
        cartIn += FormatSQL("%.12f %.12f %.4f\n", rs->GetDouble("Lat"), rs->GetDouble("Lon"),
                            rs->GetDouble("AltAboveGeoid") + rs->GetDouble("GeoidHeight"));
        xyz.push_back({rs->GetDouble("X"), rs->GetDouble("Y"), rs->GetDouble("Z")});
        times.push_back(rs->GetDouble("GPSTime"));
        EXPECT_EQ(rs->GetInteger("SolutionType"), 1);
        EXPECT_EQ(rs->GetInteger("NumSat"), 7);
    }
    ASSERT_EQ(xyz.size(), 7u);
    // GeographicLib 2.1.2: CartConvert -p 6 on (lat, lon, alt + N).
    std::istringstream cart(RunShell("printf '" + cartIn + "' | CartConvert -p 6"));
    for (const auto& p : xyz) {
        double x, y, z;
        ASSERT_TRUE(cart >> x >> y >> z);
        EXPECT_NEAR(p[0], x, 1e-4);
        EXPECT_NEAR(p[1], y, 1e-4);
        EXPECT_NEAR(p[2], z, 1e-4);
    }
    // 23:59:47 UTC of the first day, then every 30 s into the next day: GPS = UTC + 13 s in 2005, so the first is the
    // observation file's first epoch, 00:00:00 GPS.
    const double first = static_cast<double>(EncodeGpsTime(2005, 4, 1, 23, 59, 47 + 13)) / gnss::models::kTicksPerSecond;
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], first + 30.0 * static_cast<double>(i), 1e-4) << i;
}

TEST(NmeaPositions, HeightsAndBadSentences) {
    GnssTestDb db;
    TQVX_NmeaPositionStore store(db.project.get(), EncodeGpsTime(2020, 1, 1, 12, 0, 0));
    store.AddReceiver(0, 1);
    const std::string body = "GPGGA,120000.00,4500.0000000,N,00700.0000000,E,1,08,0.9,100.0,M,20.0,M,,";
    std::string bad = NmeaSentence(body);
    bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
    store.DataReceived(
        0, bad + "\r\n" + NmeaSentence("GPGGA,120000.00,4500.0,N,00700.0,E,1,08,0.9,,M,20.0,M,,") + "\r\n$GPRMC,junk\r\n");
    EXPECT_EQ(store.RowsStored(), 0);
    store.DataReceived(0, NmeaSentence(body));  // a whole sentence needs no line end
    ASSERT_EQ(store.RowsStored(), 1);
    auto rs = db.project->OpenRecordset("SELECT * FROM NmeaData");
    ASSERT_FALSE(rs->Eof());
    EXPECT_DOUBLE_EQ(rs->GetDouble("AltAboveGeoid"), 100.0);
    EXPECT_DOUBLE_EQ(rs->GetDouble("GeoidHeight"), 20.0);
    // echo "45 7 120" | CartConvert -p 6 (GeographicLib 2.1.2): 4484001.661825 550566.175135 4487433.261680.
    const std::string expected = RunShell("echo '45 7 120' | CartConvert -p 6");
    double x, y, z;
    std::istringstream(expected) >> x >> y >> z;
    EXPECT_NEAR(rs->GetDouble("X"), x, 1e-4);
    EXPECT_NEAR(rs->GetDouble("Y"), y, 1e-4);
    EXPECT_NEAR(rs->GetDouble("Z"), z, 1e-4);
}
