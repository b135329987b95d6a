// Record sets of real receivers exported through the export window as a
// surveyor would (the window's own settings after OK), each file read by
// convbin and compared with convbin's own conversion of the receiver's
// file: every system, signal and value the record set holds (Galileo,
// BeiDou, QZSS, SBAS, GLONASS L2 of C/A receivers, the u-blox Doppler in
// RINEX 2.11), and the window's satellites and its word on the systems a
// version cannot hold.
#include "ExportToRinexForm.h"

#include "RinexExportFrames.h"
#include "mztest/RinexTables.h"
#include "RinexWriterTestSupport.h"
#include "mztest/RtcmTestStreams.h"
#include "SatsForm.h"
#include "rawfiles/RtcmStreamReader.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <utime.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

using namespace qvx;
using namespace rinexwriter;
namespace fs = std::filesystem;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "desktop_rawfiles_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

int Shell(const std::string& cmd) {
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A stream or u-blox log imported as the folder import does (the copy dated
// now, so a stream dates itself by its ephemerides); its record set.
int32_t ImportLog(GnssTestDb& db, const std::string& copy, TQVX_QRL_RTCM_StreamReader::Format format) {
    EXPECT_EQ(utime(copy.c_str(), nullptr), 0);
    RFileInfo info;
    info.FileName = copy;
    info.ShortName = fs::path(copy).filename().string();
    info.Size = static_cast<int64_t>(fs::file_size(copy));
    info.FileTime = gnss::models::GpsTimeToDateTime(CurrentGpsTime());
    TQVX_QRL_RTCM_StreamReader reader(info, db.project.get(), db.param.get(), format);
    reader.Init();
    reader.SetLogSink([](const std::string&) {});
    const int32_t fileId = reader.ImportFile();
    EXPECT_GT(fileId, 0);
    return MakeRecordset(db, fileId);
}

struct Case {
    const char* name;
    const char* source;     // in testdata
    const char* nav;        // in testdata, or empty
    const char* version;    // the window's version
    const char* reference;  // convbin's options on the receiver's file
    const char* final;      // the window's final time, or empty for the record set's end
    const char* leftOut;    // systems the window says the version cannot hold, or empty
};

// Values by "system code" (G C1C, R L2) as convbin reads a file.
std::map<std::string, int> CountsOf(const rinextables::ObsTable& t) {
    std::map<std::string, int> n;
    for (const auto& [time, sats] : t)
        for (const auto& [sat, codes] : sats)
            for (const auto& [code, v] : codes) ++n[sat.substr(0, 1) + " " + code];
    return n;
}

}  // namespace

// References: Debian's convbin 2.4.3 on the receiver's own file (compact
// RINEX restored by crx2rnx; GMSD7 with its BeiDou epochs in BeiDou time, as
// convbin takes them; the mosaic-X5 base as sbf2rin wrote it, with its
// receiver channels of type X1). Codes, phases and Doppler to the three decimals both
// write; signal strengths as they arrived (RINEX 3 decimals, MSM7 1/16,
// legacy 1/4 dB-Hz). Left aside: the L2 that testglo's 1004 records give the
// SBAS satellites S29 and S37 (its code the L1 code: SBAS sends no L2,
// RINEX 3 has no such code, the project keeps none; convbin writes it in
// RINEX 2.11 only).
TEST(ExportWindowSystems, EverySystemAndSignalAsConvbinReadsThem) {
    App();
    if (Shell("command -v convbin >/dev/null 2>&1") != 0) GTEST_SKIP() << "convbin (rtklib) is not installed";
    const Case cases[] = {
        {"ESBC 3.04", "ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz",
         "ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz", "3.04",
         "-r rinex -v 3.04 -ts 2020/06/25 0:0:0 -te 2020/06/25 1:0:0", "2020/06/25 01:00:00", ""},
        {"ESBC 2.11", "ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz",
         "ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_MN.rnx.gz", "2.11",
         "-r rinex -v 2.11 -ts 2020/06/25 0:0:0 -te 2020/06/25 0:30:0 -y C -y J", "2020/06/25 00:30:00",
         "RINEX 2.11 holds no QZSS, BeiDou observations: they are not exported. RINEX 3.02 and later hold them."},
        {"GMSD7 3.04", "rtcm3/GMSD7_20121014.rtcm3", "", "3.04", "-r rtcm3 -tr 2012/10/13 23:59:44 -v 3.04", "", ""},
        {"testglo 2.11", "rtcm3/testglo.rtcm3", "", "2.11", "-r rtcm3 -tr 2009/12/18 23:07:00 -v 2.11", "", ""},
        {"testglo 3.04", "rtcm3/testglo.rtcm3", "", "3.04", "-r rtcm3 -tr 2009/12/18 23:07:00 -v 3.04", "", ""},
        {"mosaic 3.04", "mosaic-x5-pair-2024/base.obs.gz", "mosaic-x5-pair-2024/base.nav.gz", "3.04", "-r rinex -v 3.04", "", ""},
        {"mosaic 2.11", "mosaic-x5-pair-2024/base.obs.gz", "mosaic-x5-pair-2024/base.nav.gz", "2.11",
         "-r rinex -v 2.11 -y C -y J", "",
         "RINEX 2.11 holds no QZSS, BeiDou observations: they are not exported. RINEX 3.02 and later hold them."},
        {"u-blox 2.11", "ubx/ubx_20080526.ubx", "", "2.11", "-r ubx -v 2.11", "", ""},
        {"u-blox 3.04", "ubx/ubx_20080526.ubx", "", "3.04", "-r ubx -v 3.04", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GnssTestDb db;
        const fs::path dir = db.File("in");
        fs::create_directories(dir);
        const std::string source = gnsstest::TestData(c.source);
        std::string file = (dir / fs::path(source).filename()).string();
        fs::copy_file(source, file);
        int32_t rec = 0;
        std::string converted = file;  // what convbin reads
        if (file.ends_with(".crx.gz") || file.ends_with(".obs.gz")) {
            if (file.ends_with(".crx.gz")) {
                ASSERT_EQ(Shell("cd '" + dir.string() + "' && gunzip -f '" + file + "' && '" MZ_TOOL_DIR "/crx2rnx' '" +
                                file.substr(0, file.size() - 3) + "'"),
                          0);
                converted = file.substr(0, file.size() - 6) + "rnx";
            } else {
                ASSERT_EQ(Shell("gunzip -f '" + file + "'"), 0);
                converted = file.substr(0, file.size() - 3);
            }
            std::string nav = (dir / "nav.rnx").string();
            ASSERT_EQ(Shell("gunzip -c '" + gnsstest::TestData(c.nav) + "' > '" + nav + "'"), 0);
            rec = ImportRecordset(db, converted, nav);
        } else if (file.ends_with(".rtcm3")) {
            rec = ImportLog(db, file, TQVX_QRL_RTCM_StreamReader::Format::Rtcm3);
            if (std::string(c.source).find("GMSD7") != std::string::npos) {
                converted = (dir / "bdt.rtcm3").string();
                rtcmtest::WriteWithBeidouTime(file, converted);
            }
        } else {
            rec = ImportLog(db, file, TQVX_QRL_RTCM_StreamReader::Format::Ubx);
        }

        // the window as the user leaves it, the final time moved where the case says
        TQVX_ExportToRinexForm form(nullptr, db.project.get(), db.param.get(), rec, db.File(""));
        form.cbRinexVersion->setCurrentText(c.version);
        if (*c.final) {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            ASSERT_EQ(std::sscanf(c.final, "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s), 6);
            form.edFinalTime->setText(
                QString::fromStdString(GpsTimeToStr(gnss::models::tsGPS, EncodeGpsTime(y, mo, d, h, mi, s))));
        }
        EXPECT_EQ(form.lbSystemsLeftOut->isVisibleTo(&form), *c.leftOut != 0);
        if (*c.leftOut) EXPECT_EQ(form.lbSystemsLeftOut->text().toStdString(), c.leftOut);
        ASSERT_TRUE(form.OKBtnClick());
        const std::string out = Export(db, rec, form.Settings(), db.File("out"), form.TimeWindow());
        ASSERT_TRUE(fs::exists(out));

        // both files through convbin, at the same version
        ASSERT_EQ(Shell("cd '" + dir.string() + "' && convbin " + c.reference + " -od -os -o ref.obs '" + converted +
                        "' >/dev/null 2>&1"),
                  0);
        ASSERT_EQ(Shell("cd '" + dir.string() + "' && convbin -r rinex -v " + std::string(c.version) + " -od -os -o ours.obs '" +
                        out + "' >/dev/null 2>&1"),
                  0);
        rinextables::ObsTable reference = rinextables::ReadObs((dir / "ref.obs").string());
        const rinextables::ObsTable ours = rinextables::ReadObs((dir / "ours.obs").string());
        const std::string v = c.version;
        for (auto& [time, sats] : reference)
            for (auto& [sat, codes] : sats) {
                if (sat[0] == 'S') codes.erase("L2"), codes.erase("C2"), codes.erase("S2");
                // RINEX 2.11 has no band 3: convbin writes GLONASS G3 there all the same
                if (sat[0] == 'R' && v[0] == '2')
                    for (const char* k : {"C3", "L3", "D3", "S3"}) codes.erase(k);
                // the mosaic's receiver channel numbers (type X1) convbin takes
                // for a code where the satellite has none of that band (C1X of
                // BeiDou, a C1C of 7 m): no code is that short
                for (auto k = codes.begin(); k != codes.end();)
                    k = k->first[0] == 'C' && std::fabs(k->second.v) < 1e6 ? codes.erase(k) : std::next(k);
            }
        // epochs left without a value
        for (auto& [time, sats] : reference)
            for (auto s = sats.begin(); s != sats.end();) s = s->second.empty() ? sats.erase(s) : std::next(s);
        ASSERT_FALSE(reference.empty());
        // every epoch of convbin's in ours; ours may hold more (convbin
        // drops a u-blox log's first seconds), compared where both have one
        rinextables::ObsTable common;
        for (const auto& [time, sats] : ours)
            if (reference.count(time)) common[time] = sats;
        EXPECT_EQ(common.size(), reference.size());
        // the same values of every system and code
        const auto mine = CountsOf(common), theirs = CountsOf(reference);
        std::set<std::string> keys;
        for (const auto& [k, n] : mine) keys.insert(k);
        for (const auto& [k, n] : theirs) keys.insert(k);
        for (const auto& k : keys) {
            const int a = mine.count(k) ? mine.at(k) : 0, b = theirs.count(k) ? theirs.at(k) : 0;
            EXPECT_EQ(a, b) << k << " values: ours " << a << ", convbin " << b;
        }

        // each of convbin's values in ours
        int compared = 0, differ = 0;
        for (const auto& [time, sats] : reference)
            for (const auto& [sat, codes] : sats)
                for (const auto& [code, ref] : codes) {
                    const auto e = ours.find(time);
                    const auto s = e == ours.end() ? decltype(e->second.end()){} : e->second.find(sat);
                    const bool found = e != ours.end() && s != e->second.end() && s->second.count(code);
                    const double value = found ? s->second.at(code).v : NAN;
                    ++compared;
                    if (!(std::fabs(value - ref.v) <= 0.0011) && ++differ <= 10)
                        ADD_FAILURE() << time << " " << sat << " " << code << ": " << value << ", convbin " << ref.v;
                }
        EXPECT_EQ(differ, 0) << "of " << compared;
        EXPECT_GT(compared, 1000);
    }
}

// The satellites pane lists every system the record set observes, those
// whose navigation the project holds and those it lacks (SBAS of a u-blox
// log), and the satellite arcs of the import hold every system the
// navigation gives a direction.
TEST(ExportWindowSystems, SatellitesPaneOfEverySystem) {
    App();
    struct PaneCase {
        const char* source;
        const char* nav;
        std::set<std::string> boxes;
    } cases[] = {
        {"rinex/esbc_base_304.obs.gz", "rinex/esbc_nav_hour.rnx", {"GPS", "GLONASS", "GALILEO"}},
        {"ubx/ubx_20080526.ubx", "", {"GPS", "WAAS"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        GnssTestDb db;
        int32_t rec = 0;
        const std::string copy = db.File(fs::path(c.source).filename().string());
        fs::copy_file(gnsstest::TestData(c.source), copy);
        if (*c.nav) {
            const std::string plain = db.File("obs.rnx");
            ASSERT_EQ(Shell("gunzip -c '" + copy + "' > '" + plain + "'"), 0);
            rec = ImportRecordset(db, plain, gnsstest::TestData(c.nav));
            // Galileo's arcs from its ephemerides, though the positions take GPS and GLONASS
            dao::Variant n;
            db.project->QueryValue("SELECT Count(*) FROM SatArray WHERE SatNum BETWEEN 71 AND 119 AND El > 0", {}, 0, n);
            EXPECT_GT(n.AsInt32(), 0);
        } else {
            rec = ImportLog(db, copy, TQVX_QRL_RTCM_StreamReader::Format::Ubx);
        }
        TQVX_ExportToRinexForm form(nullptr, db.project.get(), db.param.get(), rec, db.File(""));
        for (const char* version : {"2.11", "3.04"}) {
            form.cbRinexVersion->setCurrentText(version);
            std::set<std::string> boxes;
            for (const QGroupBox* b : form.SatsFrame->findChildren<QGroupBox*>()) boxes.insert(b->title().toStdString());
            EXPECT_EQ(boxes, c.boxes) << version;
            std::set<std::string> groups;
            for (int i = 0; i < form.ObsFrame->Tree()->topLevelItemCount(); ++i)
                groups.insert(form.ObsFrame->Tree()->topLevelItem(i)->text(0).toStdString());
            EXPECT_EQ(groups, c.boxes) << version;
        }
    }
}
