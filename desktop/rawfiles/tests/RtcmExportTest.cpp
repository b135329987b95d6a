// The RTCM 3 streams of testdata imported (the copy touched to today, so the
// stream dates itself) and exported as RINEX 2.11, 3.03 and 3.04: every
// value, loss-of-lock digit and navigation field equal to convbin's own
// conversion of the stream, the few differences named with their reason.
#include "mztest/RinexTables.h"
#include "mztest/RtcmTestStreams.h"
#include "RinexWriterTestSupport.h"

#include "gnss/TimeScales.h"
#include "gnss/files/RtcmBits.h"
#include "gnss/files/RtcmMsm.h"
#include "rawfiles/RtcmStreamReader.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <utime.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;
using rinextables::NavTable;
using rinextables::ObsTable;

namespace {

int Shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A copy of a stream with its file time set to now, imported with that file
// time; a record set over its file.
int32_t ImportStream(GnssTestDb& db, const std::string& source, std::string& copy, std::vector<std::string>& log) {
    copy = db.File(fs::path(source).filename().string());
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
    EXPECT_EQ(utime(copy.c_str(), nullptr), 0);
    RFileInfo info;
    info.FileName = copy;
    info.ShortName = fs::path(copy).filename().string();
    info.Size = static_cast<int64_t>(fs::file_size(copy));
    info.FileTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
    TQVX_QRL_RTCM_StreamReader reader(info, db.project.get(), db.param.get());
    reader.Init();
    reader.SetLogSink([&](const std::string& l) { log.push_back(l); });
    const int32_t fileId = reader.ImportFile();
    EXPECT_NE(fileId, 0);
    return MakeRecordset(db, fileId);
}

// The export window's settings: every system of the version, the C/A phase
// and Doppler of RINEX 2 when GPS has the C/A phase and no P phase.
RRnxWriterSettings WindowSettings(GnssTestDb& db, int32_t rec, int version) {
    RRnxWriterSettings s = SettingsFor(version);
    dao::Variant file;
    db.project->QueryValueBound("SELECT FileID FROM Recordset WHERE RecID = ?", {rec}, 0, file);
    TQVX_FileHeader h(db.project.get(), db.param.get());
    h.LoadByFileID(file.AsInt32());
    s.CAPhaseDoppler = gnss::models::InObsSet(2, h.SatObs[1]) && !gnss::models::InObsSet(5, h.SatObs[1]);
    return s;
}

struct Mismatch {
    int count = 0;
    void Fail(const std::string& what) {
        if (++count <= 25) ADD_FAILURE() << what;
    }
};

// convbin's values found in ours: codes to 1 mm, phases to 0.001 cycle,
// Doppler to 0.001 Hz, signal strength to 0.001 dB-Hz (the 1/16 or 1/4 the
// stream sent), loss of lock on phases equal, none on codes.
int CompareObs(const ObsTable& reference, const ObsTable& ours, const std::set<std::string>& lliDiffers, Mismatch& m) {
    int compared = 0;
    for (const auto& [time, sats] : reference) {
        auto e = ours.find(time);
        if (e == ours.end()) {
            m.Fail("epoch " + time + " missing");
            continue;
        }
        for (const auto& [sat, codes] : sats) {
            auto s = e->second.find(sat);
            if (s == e->second.end()) {
                m.Fail(sat + " missing at " + time);
                continue;
            }
            for (const auto& [code, ref] : codes) {
                // SBAS L2: see the test's comment
                if (sat[0] == 'S' && code.size() == 2 && code[1] == '2') continue;
                auto v = s->second.find(code);
                if (v == s->second.end()) {
                    m.Fail(sat + " " + code + " missing at " + time);
                    continue;
                }
                const double tol = 0.0011;
                const bool lli = lliDiffers.count(time + " " + sat + " " + code) ? (v->second.lli & 1) != (ref.lli & 1)
                                                                                 : (v->second.lli & 3) == (ref.lli & 3);
                if (!(std::fabs(v->second.v - ref.v) <= tol) || !lli)
                    m.Fail(sat + " " + code + " at " + time + ": " + std::to_string(v->second.v) + " lli " +
                           std::to_string(v->second.lli) + ", convbin " + std::to_string(ref.v) + " lli " +
                           std::to_string(ref.lli));
                ++compared;
            }
            // codes carry no loss of lock
            for (const auto& [code, v] : s->second)
                if (code[0] != 'L' && v.lli != 0) m.Fail(sat + " " + code + " with loss of lock at " + time);
        }
    }
    return compared;
}

// Every navigation record of convbin's in ours, field by field to the
// twelve digits both write.
int CompareNav(const NavTable& reference, const NavTable& ours, const std::set<std::string>& observed, Mismatch& m) {
    int fields = 0;
    for (const auto& [key, values] : reference) {
        // GLONASS: the records of the satellites the observation file holds
        if (key[0] == 'R' && !observed.count(key.substr(0, 3))) continue;
        auto it = ours.find(key);
        if (it == ours.end()) {
            m.Fail("navigation record " + key + " missing");
            continue;
        }
        for (size_t i = 0; i < values.size(); ++i) {
            const double a = values[i], b = i < it->second.size() ? it->second[i] : NAN;
            if (std::isnan(a)) continue;  // a blank field of convbin's
            if (!(std::fabs(a - b) <= 1e-11 * std::fabs(a) + 1e-20))
                m.Fail(key + " field " + std::to_string(i) + ": " + std::to_string(b) + ", convbin " + std::to_string(a));
            ++fields;
        }
    }
    return fields;
}

}  // namespace

// References: convbin -r rtcm3 -tr <first epoch> -v <version> -od -os (RTKLIB
// 2.4.3) on the same stream, its navigation files alongside; our export is
// read by convbin too (-r rinex at the same version). Where they differ:
// - GMSD7: convbin reads the copy whose BeiDou times were moved 14 s back
//   (the stream's BeiDou messages carry GPS time, which our reader tells and
//   convbin takes for BeiDou time); C05's three phases at 00:03:49 carry a
//   loss of lock of ours only (a lock time of 0.99 s after 4 s unseen);
// - RINEX 2.11 holds GPS, GLONASS, Galileo and SBAS only;
// - the GLONASS navigation file holds the records of the satellites the
//   observation file holds (convbin: every record of the stream);
// - testglo's 1004 records of the SBAS satellites S29 and S37 carry an L2
//   (its code equal to the L1 code): no SBAS satellite sends on L2 and RINEX
//   3 has no such code, so the project keeps none; convbin writes them in
//   RINEX 2.11 only.
TEST(RtcmExport, StreamsExportAsConvbinConvertsThem) {
    if (Shell("command -v convbin >/dev/null 2>&1") != 0) GTEST_SKIP() << "convbin (rtklib) is not installed";
    struct Case {
        const char* stream;
        const char* first;  // the first epoch, for convbin's -tr
        int epochs;
    } streams[] = {
        {"testglo.rtcm3", "2009/12/18 23:07:00", 186},
        {"GMSD7_20121014.rtcm3", "2012/10/13 23:59:44", 257},
    };
    for (const auto& c : streams) {
        SCOPED_TRACE(c.stream);
        GnssTestDb db;
        std::string copy;
        std::vector<std::string> log;
        const int32_t rec = ImportStream(db, std::string(MZ_TESTDATA_DIR) + "/rtcm3/" + c.stream, copy, log);
        ASSERT_FALSE(log.empty());
        EXPECT_NE(log.front().find("by the GPS ephemerides"), std::string::npos) << log.front();
        const bool gmsd = std::string(c.stream).rfind("GMSD", 0) == 0;
        std::string converted = copy;
        if (gmsd) {
            converted = db.File("moved.rtcm3");
            rtcmtest::WriteWithBeidouTime(copy, converted);
        }
        std::set<std::string> lliDiffers;
        if (gmsd)
            for (const char* code : {"L2I", "L6I", "L7I"})
                lliDiffers.insert("2012-10-14 00:03:49.0000000 C05 " + std::string(code));
        for (const int version : {3, 8, 9}) {
            SCOPED_TRACE(version);
            const std::string v = version == 3 ? "2.11" : version == 8 ? "3.03" : "3.04";
            const std::string folder = db.File("out" + std::to_string(version));
            const std::string out = Export(db, rec, WindowSettings(db, rec, version), folder);
            ASSERT_TRUE(fs::exists(out));
            const std::string ref = db.File("ref" + std::to_string(version));
            fs::create_directories(ref);
            ASSERT_EQ(Shell("cd '" + ref + "' && convbin -r rtcm3 -tr " + c.first + " -v " + v +
                            " -od -os -o ref.obs -n ref.nav -g ref.gnav -l ref.lnav -q ref.qnav -c ref '" + converted +
                            "' >/dev/null 2>&1"),
                      0);
            const ObsTable reference = rinextables::ReadObs(ref + "/ref.obs");
            ASSERT_EQ(
                Shell("cd '" + ref + "' && convbin -r rinex -v " + v + " -od -os -o ours.obs '" + out + "' >/dev/null 2>&1"), 0);
            const ObsTable ours = rinextables::ReadObs(ref + "/ours.obs");
            EXPECT_EQ(reference.size(), static_cast<size_t>(c.epochs));
            EXPECT_EQ(ours.size(), static_cast<size_t>(c.epochs));
            Mismatch m;
            const int compared = CompareObs(reference, ours, lliDiffers, m);
            EXPECT_GT(compared, c.epochs * 20);
            // navigation: every record of convbin's files in ours (one file a system)
            NavTable theirs, mine;
            for (const auto& f : fs::directory_iterator(ref))
                if (f.path().filename() != "ref.obs" && f.path().filename() != "ours.obs")
                    for (auto& [k, v] : rinextables::ReadNav(f.path().string())) theirs[k] = v;
            for (const auto& f : fs::directory_iterator(folder)) {
                const std::string e = f.path().extension().string();
                if (e.size() == 4 && e.back() != 'o' && e.back() != 'm')
                    for (auto& [k, v] : rinextables::ReadNav(f.path().string())) mine[k] = v;
            }
            EXPECT_FALSE(theirs.empty());
            std::set<std::string> observed;
            for (const auto& [time, sats] : ours)
                for (const auto& [sat, codes] : sats) observed.insert(sat);
            EXPECT_GT(CompareNav(theirs, mine, observed, m), 0);
            EXPECT_EQ(m.count, 0);
        }
    }
}
