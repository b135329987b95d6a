// u-blox logs as a surveyor imports them, each against convbin's
// conversion of the same bytes (`convbin -r ubx -v 3.04 -od -os`):
// - the real LEA-4T log in testdata (RXM-RAW and RXM-SFRB; its epochs
//   tagged a millisecond before the second), against convbin's reading of
//   its RXM-RAW frames, which begins at the same epoch;
// - RXM-RAWX of an M8T-like receiver (the real epochs of that log as convbin
//   reads them, its GPS subframes as RXM-SFRBX), whose clock drifts and
//   steps by a millisecond as those receivers' do, with gaps of 2 to 5
//   seconds between some epochs;
// - the same epochs from a receiver whose clock runs 10.5 ms early and
//   drifts (an M8P's tags lie 9 to 11 ms before the second).
// The program keeps each one record set with every epoch convbin reads, on
// the whole second, and the record set exported as RINEX 3.04 carries the
// receiver's own time tags, ranges, Doppler and loss-of-lock digits as
// convbin's conversion does. The log's epochs are the project's epochs of
// convbin's conversion imported with its navigation: the same instants,
// receiver time tags and, once the log has sent its ephemerides, the same
// clock offsets and positions.
#include "ManagerFixture.h"
#include "UbxTestLog.h"

#include "processing/ImportKinds.h"
#include "rawfiles/Rinex3Writer.h"
#include "mztest/IsolatedFolder.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

using namespace qvx;
using managertest::Fixture;

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

TEST(UbxImport, OneRecordSetAndAnExportAsConvbinsConversion) {
    if (std::system("command -v convbin >/dev/null 2>&1") != 0) GTEST_SKIP() << "convbin (Debian rtklib) not installed";
    mztest::IsolatedFolder work("ubx-import-");
    fs::copy_file(gnsstest::TestData("ubx/ubx_20080526.ubx"), work.Path() / "real.ubx");
    const std::vector<uint8_t> realBytes = Bytes(work.Path() / "real.ubx");
    const ubxtest::Rnx real = ubxtest::Convbin("real.ubx", work.Path());
    ASSERT_EQ(real.epochs.size(), 237u);
    // The clock 0.3 ms ahead, drifting 40 us a second, stepped back 1 ms at
    // +0.5 ms; epochs 30, 100-101, 150-152 and 200-203 missing (gaps of 2,
    // 3, 4 and 5 s).
    const auto clock = [](size_t k) {
        double c = 0.0003 + 40e-6 * static_cast<double>(k);
        while (c > 0.0005) c -= 0.001;
        return c;
    };
    const std::set<size_t> skip{30, 100, 101, 150, 151, 152, 200, 201, 202, 203};
    std::vector<uint8_t> m8 = ubxtest::SfrbxOfSfrb(realBytes);
    const auto epochs = ubxtest::RawxLog(real, 0, clock, skip);
    m8.insert(m8.end(), epochs.begin(), epochs.end());
    Write(work.Path() / "m8t.ubx", m8);
    std::vector<uint8_t> m8p = ubxtest::SfrbxOfSfrb(realBytes);
    const auto early = ubxtest::RawxLog(real, 0, [](size_t k) { return -0.0105 + 2e-6 * static_cast<double>(k); });
    m8p.insert(m8p.end(), early.begin(), early.end());
    Write(work.Path() / "m8p.ubx", m8p);
    Write(work.Path() / "raw.ubx", ubxtest::RxmRawFrames(realBytes));
    struct Case {
        const char* name;
        const char* reference;  // the log convbin reads for the comparison
        size_t epochs;
        int flagged;  // phases with a loss-of-lock digit (convbin's)
    } cases[] = {
        {"real.ubx", "raw.ubx", 242, 40},
        {"m8t.ubx", "m8t.ubx", 237 - skip.size(), 48},
        {"m8p.ubx", "m8p.ubx", 237, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ubxtest::Rnx theirs = ubxtest::Convbin(c.reference, work.Path());
        ASSERT_EQ(theirs.epochs.size(), c.epochs);
        Fixture f;
        const std::string path = f.db.File(c.name);
        fs::copy_file(work.Path() / c.name, path, fs::copy_options::overwrite_existing);
        const struct utimbuf when { 1211781600, 1211781600 };  // date -u -d '2008-05-26 06:00' +%s
        ASSERT_EQ(utime(path.c_str(), &when), 0);
        f.Import({path}, ImportKind::Ubx);
        ASSERT_TRUE(f.record.errors.empty()) << f.record.errors.front();
        ASSERT_EQ(f.Count("SELECT Count (*) FROM Recordset"), 1);
        EXPECT_EQ(f.Count("SELECT Count (*) FROM Epochs WHERE RecID = (SELECT RecID FROM Recordset)"),
                  static_cast<int>(c.epochs));
        // The project's epochs on the whole second, the receiver's tags kept.
        int offSecond = 0;
        for (auto rs = f.db.project->OpenRecordsetBound("SELECT GPSTime FROM Epochs", {}); !rs->Eof(); rs->MoveNext())
            offSecond += rs->GetInt64("GPSTime") % gnss::models::kTicksPerSecond != 0;
        EXPECT_EQ(offSecond, 0);

        TQVX_Rinex3Writer w(f.db.project.get(), f.db.param.get());
        w.Settings.Version = 9;
        w.Settings.Systems = RinexVersionSystems(9);
        w.Settings.FreeEvents = false;
        w.Settings.NoOccupations = true;
        w.SetBaseName((work.Path() / (std::string("export-") + c.name)).string());
        w.RecID = f.Count("SELECT RecID FROM Recordset");
        w.WriteObsFile();
        const ubxtest::Rnx ours = ubxtest::ReadRinex3(w.OutputFile());
        ASSERT_EQ(ours.epochs.size(), theirs.epochs.size());
        int flagged = 0;
        for (size_t i = 0; i < ours.epochs.size(); ++i) {
            const auto& a = ours.epochs[i];
            const auto& b = theirs.epochs[i];
            EXPECT_EQ(a.time, b.time) << i;
            EXPECT_NEAR(a.seconds, b.seconds, 1e-7) << i;
            ASSERT_EQ(a.sats.size(), b.sats.size()) << i;
            for (const auto& [sat, codes] : b.sats) {
                const auto it = a.sats.find(sat);
                ASSERT_NE(it, a.sats.end()) << i << " " << sat;
                for (const auto& [code, v] : codes) {
                    const auto o = it->second.find(code);
                    ASSERT_NE(o, it->second.end()) << i << " " << sat << " " << code;
                    EXPECT_NEAR(o->second.v, v.v,
                                code[0] == 'S'   ? 1
                                : code[0] == 'D' ? 0.002
                                                 : 0.001)
                        << i << " " << sat << " " << code;
                    if (code[0] != 'L') continue;
                    EXPECT_EQ(o->second.lli, v.lli) << i << " " << sat << " " << code;
                    flagged += v.lli != 0;
                }
            }
        }
        EXPECT_EQ(flagged, c.flagged);

        // convbin's conversion of the log (of the real one: from its first
        // subframes on) through the RINEX import, with its navigation
        ubxtest::Convbin(c.name, work.Path());
        Fixture r;
        for (const char* file : {"cv.obs", "cv.nav"})
            fs::copy_file(work.Path() / file, r.db.File(file), fs::copy_options::overwrite_existing);
        r.manager->ImportNavigationFiles({r.db.File("cv.nav")});
        r.Import({r.db.File("cv.obs")});
        ASSERT_TRUE(r.record.errors.empty()) << r.record.errors.front();
        const auto epochsOf = [](Fixture& p) {
            std::map<int64_t, std::array<double, 5>> out;
            for (auto rs = p.db.project->OpenRecordsetBound("SELECT GPSTime, TimeTag, TOffset, X, Y, Z FROM Epochs", {});
                 !rs->Eof(); rs->MoveNext())
                out[rs->GetInt64("GPSTime")] = {rs->GetDouble("TimeTag"), rs->GetDouble("TOffset"), rs->GetDouble("X"),
                                                rs->GetDouble("Y"), rs->GetDouble("Z")};
            return out;
        };
        const auto log = epochsOf(f), rinex = epochsOf(r);
        ASSERT_GE(rinex.size(), 227u);
        const int64_t sent = rinex.begin()->first + 120 * gnss::models::kTicksPerSecond;
        for (const auto& [t, theirs] : rinex) {
            const auto ours = log.find(t);
            ASSERT_NE(ours, log.end()) << t;
            EXPECT_NEAR(ours->second[0], theirs[0], 1e-7) << t;
            if (t < sent) continue;
            // a tag on a half tick (0.05 ms) may round to either neighbour:
            // a range then changes by up to 4 cm over the tick
            for (size_t k = 1; k < 5; ++k) EXPECT_NEAR(ours->second[k], theirs[k], 0.05) << t << " " << k;
        }
    }
}
