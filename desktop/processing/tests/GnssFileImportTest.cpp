// Files of every kind chosen together: the kind each name (or, for a name
// that tells nothing, the first bytes) gives, and the one message at the end
// of a mixed selection.
#include "ManagerFixture.h"

#include "core/Exceptions.h"
#include "gnss/TimeScales.h"
#include "gnss/PreciseOrbits.h"
#include "mztest/IsolatedFolder.h"
#include "processing/ImportKinds.h"
#include "rawfiles/PreciseClockFiles.h"
#include "rawfiles/ProcessingFiles.h"
#include "gnss/files/Gzip.h"

#include <gtest/gtest.h>

#include <utime.h>
#include <filesystem>
#include <cstdlib>
#include <fstream>

using namespace qvx;
using managertest::Fixture;

namespace fs = std::filesystem;

TEST(GnssFileKinds, ByContentWhateverTheName) {
    struct Case {
        const char* file;  // of the test data; "" for the text given
        const char* text;
        const char* pack;  // a command that packs "f" in place into "f.packed", or ""
        ImportKind type;
    };
    const Case cases[] = {
        {"rinex/07590920.05o", "", "", ImportKind::Observation},
        {"rinex/07590920.05o", "", "gzip -n -c f > f.packed", ImportKind::Packed},
        {"rinex/07590920.05o", "", "compress -c f > f.packed", ImportKind::CompressPacked},
        {"rinex/07590920.05o", "", "bzip2 -c f > f.packed", ImportKind::Packed},
        {"rinex/07590920.05o", "", "zip -q -j f.packed f", ImportKind::Packed},
        {"rinex/P43300USA_R_20190012056_17M_15S_MO.crx", "", "", ImportKind::CompactObservation},
        {"rinex/CEBR00ESP_R_20182000000_01D_30S_MO.crx.gz", "", "", ImportKind::Packed},
        {"rinex/07590920.05n", "", "", ImportKind::Navigation},
        {"rinex/07590920.05n", "", "compress -c f > f.packed", ImportKind::Navigation},
        {"rinex/brdc0910.09g", "", "", ImportKind::Navigation},
        {"rinex/BRDC00IGS_R_20201360000_01D_MN.rnx", "", "gzip -n -c f > f.packed", ImportKind::Navigation},
        {"rinex/galileo3.15n", "", "", ImportKind::Navigation},
        {"sp3/igs15904.sp3", "", "", ImportKind::PreciseOrbits},
        {"sp3/igs15904.sp3", "", "gzip -n -c f > f.packed", ImportKind::PreciseOrbits},
        {"sp3/example1.sp3a", "", "", ImportKind::PreciseOrbits},
        {"rtcm3/testglo.rtcm3", "", "", ImportKind::Rtcm3},  // text noise before its first frame
        {"rtcm3/GMSD7_20121014.rtcm3", "", "", ImportKind::Rtcm3},
        {"rtcm3/GMSD7_20121014.rtcm3", "", "gzip -n -c f > f.packed", ImportKind::Rtcm3},
        {"ubx/ubx_20080526.ubx", "", "", ImportKind::Ubx},
        {"ubx/ubx_20080526.ubx", "", "gzip -n -c f > f.packed", ImportKind::Ubx},
        {"ubx/ubx_20080526.ubx", "", "bzip2 -c f > f.packed", ImportKind::Ubx},
        {"", "     3.00           M                                       RINEX VERSION / TYPE\n", "", ImportKind::Meteo},
        {"", "     3.00           C                   G                   RINEX VERSION / TYPE\n", "", ImportKind::Clock},
        {"ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", "", "", ImportKind::Clock},
        {"", "     3.00           C                   G                   RINEX VERSION / TYPE\n", "bzip2 -c f > f.packed",
         ImportKind::Unknown},
        {"", "base on the nail, rover on the post\n", "", ImportKind::Unknown},
        {"", "", "", ImportKind::Unknown},
    };
    mztest::IsolatedFolder folder("kinds");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(*c.file ? c.file : c.text) + " " + c.pack);
        if (*c.pack && std::system((std::string("command -v ") + std::string(c.pack).substr(0, std::string(c.pack).find(' ')) +
                                    " >/dev/null 2>&1")
                                       .c_str()) != 0)
            continue;
        // a name that says nothing, or one that says something else
        const fs::path dir = folder.Path() / std::to_string(n++);
        fs::create_directories(dir);
        const fs::path f = dir / "f";
        if (*c.file)
            fs::copy_file(managertest::TestFile(c.file), f);
        else
            std::ofstream(f, std::ios::binary) << c.text;
        fs::path to = f;
        if (*c.pack) {
            ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + c.pack).c_str()), 0);
            to = dir / "f.packed";
        }
        const fs::path named = dir / (n % 2 ? "base.obs" : "07590920.05n");
        fs::rename(to, named);
        std::string why;
        EXPECT_EQ(ImportFileTypeOf(named.string(), &why), c.type) << why;
        if (c.type == ImportKind::Unknown) EXPECT_FALSE(why.empty());
    }
}

// Navigation, observation, precise orbits and an RTCM 3 stream in one
// selection, with an empty file among them: every good file is read by the
// reader of its kind, into the rows that file gives alone, and one message
// names the refused one.
TEST(GnssFileImport, MixedSelectionGivesTheRowsOfEachReaderAndOneMessage) {
    Fixture mixed;
    const std::string nav = mixed.Copy("rinex/07590920.05n", "07590920.05n");
    const std::string obs = mixed.Copy("rinex/07590920.05o", "07590920.05o");
    const std::string sp3 = mixed.Copy("sp3/igs15904.sp3", "igs15904.sp3");
    const std::string rtcm = mixed.Copy("rtcm3/testglo.rtcm3", "testglo.rtcm3");
    // The stream's week and day come from its file time: 2009-10-02 (convbin -tr of the same stream).
    const struct utimbuf when { 1254525000, 1254525000 };  // date -u -d '2009-10-02 23:10' +%s
    ASSERT_EQ(utime(rtcm.c_str(), &when), 0);
    std::ofstream(mixed.db.File("empty.05o"), std::ios::binary);
    mixed.props.MinRecordsetSize = 10;
    mixed.manager->ImportGnssFiles({obs, rtcm, mixed.db.File("empty.05o"), sp3, nav}, true);
    ASSERT_EQ(mixed.record.errors.size(), 1u);
    // the stream's own ephemerides give its epochs positions: only the empty file is told
    EXPECT_EQ(mixed.record.errors[0], "4 files imported, 1 refused:\nempty.05o: the file is empty");

    // Each file alone through its reader, navigation first.
    Fixture alone;
    alone.props.MinRecordsetSize = 10;
    alone.manager->ImportNavigationFiles({nav});
    alone.Import({obs}, ImportKind::Observation);
    RFileInfo stream = Fixture::Info(rtcm, ImportKind::Rtcm3);
    alone.manager->ImportFiles({stream, Fixture::Info(sp3, ImportKind::PreciseOrbits)}, true);
    EXPECT_TRUE(alone.record.errors.empty()) << alone.record.errors[0];
    for (const char* table : {"RinexFiles", "Epochs", "SatHeader", "Navigations", "Recordset", "PreciseNav_Pos"}) {
        const std::string sql = std::string("SELECT Count (*) FROM ") + table;
        EXPECT_EQ(mixed.Count(sql), alone.Count(sql)) << table;
    }
    // 07590920.05o: 120 epochs; testglo.rtcm3: 186 epochs (both as convbin reads them).
    EXPECT_EQ(mixed.Count("SELECT Count (*) FROM Epochs"), 120 + 186);
    // igs15904.sp3: 96 epochs of 32 satellites ("*" and "P" lines of the file).
    EXPECT_EQ(mixed.Count("SELECT Count (*) FROM PreciseNav_Pos"), 96 * 32);
}

// Orbit products of consecutive days (GRGS's multi-GNSS finals of 2020 days
// 176 and 177, gzipped as published) join in the store: a span across
// midnight, and a day's observations with that day's and the next day's
// products, find their orbits; a day without the next day's is refused.
TEST(GnssFileImport, PreciseOrbitsOfConsecutiveDaysJoin) {
    Fixture f;
    const std::string dir = "ppp-esbc-2020177/";
    const std::string a = f.Copy(dir + "GRG0MGXFIN_20201760000_01D_15M_ORB.SP3.gz", "grg176.sp3.gz");
    const std::string b = f.Copy(dir + "GRG0MGXFIN_20201770000_01D_15M_ORB.SP3.gz", "grg177.sp3.gz");
    f.manager->ImportGnssFiles({b, a}, true);
    ASSERT_TRUE(f.record.errors.empty()) << f.record.errors[0];
    TQVX_PreciseNav nav(f.db.project.get(), f.db.param.get());
    nav.Init();
    const gnss::models::GpsTime day176 = EncodeGpsTime(2020, 6, 24, 0, 0, 0), s = gnss::models::kTicksPerSecond;
    ASSERT_TRUE(nav.SelectRange(day176 + gnss::models::kTicksPerDay / 2, day176 + gnss::models::kTicksPerDay * 3 / 2));
    // E01's nodes on either side of midnight, one from each file
    // (zcat GRG0MGXFIN_2020176*.SP3.gz | grep -A1 '^\*  2020  6 24 23 45'; the same of 177 at 0 0).
    const gnss::models::SatNumber e01 = gnss::models::MakeSatNumber(1, 3);
    gnss::models::SatPosition p;
    nav.SatPosition(e01, p, 0, day176 + gnss::models::kTicksPerDay - 900 * s);
    EXPECT_NEAR(p.X, -9446705.655, 1e-6);
    nav.SatPosition(e01, p, 0, day176 + gnss::models::kTicksPerDay);
    EXPECT_NEAR(p.X, -11562163.582, 1e-6);
    EXPECT_NEAR(p.Clock, -884.707516e-6, 1e-15);
    EXPECT_TRUE(nav.SelectRange(day176, day176 + gnss::models::kTicksPerDay - 30 * s));
    EXPECT_THROW(nav.SelectRange(day176 + gnss::models::kTicksPerDay, day176 + 2 * gnss::models::kTicksPerDay - 30 * s),
                 ExceptionQVXNoPreciseEphem);
}

// A RINEX clock file (GRGS's 30 s finals of 2020 day 177, gzipped as
// published) is kept whole in the project with its span, and written out
// again for a span it meets, byte for byte; a copy cut short, as an
// interrupted download leaves it, is refused by name and keeps nothing; the
// same name again replaces the file kept.
TEST(GnssFileImport, ClockFilesKeptWholeForPrecisePointPositioning) {
    Fixture f;
    const std::string clk = f.Copy("ppp-esbc-2020177/GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz", "grg177.clk.gz");
    std::string bytes;
    {
        std::ifstream in(clk, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(f.db.File("cut.clk.gz"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    f.manager->ImportGnssFiles({clk, f.db.File("cut.clk.gz")}, true);
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0], "1 file imported, 1 refused:\ncut.clk.gz: the gzip data end early");
    ASSERT_EQ(f.Count("SELECT Count (*) FROM PreciseClock_File"), 1);
    // zcat GRG0MGXFIN_20201770000_01D_30S_CLK.CLK.gz | grep '^AS ' | awk '{print $2}' | sort -u | wc -l: 75;
    // its first and last records at 2020-06-25 00:00:00 and 23:59:30.
    const double day = static_cast<double>(EncodeGpsTime(2020, 6, 25, 0, 0, 0)) / gnss::models::kTicksPerSecond;
    EXPECT_EQ(f.Count("SELECT NumSat FROM PreciseClock_File"), 75);
    dao::Variant beg, end, interval;
    f.db.project->QueryValueBound("SELECT GPSTimeBeg FROM PreciseClock_File", {}, 0, beg);
    f.db.project->QueryValueBound("SELECT GPSTimeEnd FROM PreciseClock_File", {}, 0, end);
    f.db.project->QueryValueBound("SELECT Interval FROM PreciseClock_File", {}, 0, interval);
    EXPECT_DOUBLE_EQ(beg.AsDouble(), day);
    EXPECT_DOUBLE_EQ(end.AsDouble(), day + 86370);
    EXPECT_DOUBLE_EQ(interval.AsDouble(), 30);

    const fs::path out = f.db.File("out");
    fs::create_directories(out);
    EXPECT_TRUE(WriteClockFiles(*f.db.project, day + 2 * 86400, day + 3 * 86400, out.string()).empty());
    ASSERT_EQ(WriteClockFiles(*f.db.project, day - 3600, day + 600, out.string()), std::vector<std::string>{"grg177.clk.gz"});
    std::ifstream in(out / "grg177.clk.gz", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);

    f.record.errors.clear();
    f.manager->ImportGnssFiles({clk}, true);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM PreciseClock_File"), 1);
}

// The products precise point positioning takes, whatever their names: each
// kept whole in the project with what it holds, told in the account, and
// written out again as it was; a gzip-packed ANTEX file is kept as its
// content; a file its reader refuses keeps nothing and is named with the
// reason; the same name again replaces the file kept.
TEST(GnssFileImport, ProcessingFilesKeptWholeForPrecisePointPositioning) {
    Fixture f;
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string atx = f.Copy("ppp-esbc-2020177/esbc2020.atx", "products.txt");
    std::ofstream(f.db.File("igs05.atx.gz"), std::ios::binary)
        << gnss::files::Gzip(read(f.Copy("antenna/igs05.atx", "igs05.atx")));
    const std::string ngs = f.Copy("antenna/ngs_abs.pcv", "calibrations");
    const std::string bia = f.Copy("bias/esbc2020177_osb.bia", "osb.bia");
    const std::string dcb = f.Copy("bias/P1C12011.DCB", "p1c1.dcb");
    // an ANTEX entry cut in its frequency, as an interrupted download leaves it
    const std::string whole = read(atx);
    std::ofstream(f.db.File("cut.atx"), std::ios::binary) << whole.substr(0, whole.find("END OF FREQUENCY"));
    f.manager->ImportGnssFiles({atx, f.db.File("igs05.atx.gz"), ngs, bia, dcb, f.db.File("cut.atx")}, true);
    ASSERT_EQ(f.record.errors.size(), 1u);
    EXPECT_EQ(f.record.errors[0].rfind("5 files imported, 1 refused:\ncut.atx: ANTEX antenna calibrations: ", 0), 0u)
        << f.record.errors[0];
    const struct {
        const char* name;
        ProcessingFileKind kind;
        const char* holds;  // grep -c 'TYPE / SERIAL NO' and the like
    } cases[] = {
        {"products.txt", ProcessingFileKind::Antex,
         "ANTEX antenna calibrations, 32 satellite antennas and 2 receiver antenna types"},
        {"igs05.atx", ProcessingFileKind::Antex, "ANTEX antenna calibrations, "},
        {"calibrations", ProcessingFileKind::NgsCalibrations, "NGS antenna calibrations, "},
        {"osb.bia", ProcessingFileKind::BiasSinex, "Bias-SINEX code biases, "},
        {"p1c1.dcb", ProcessingFileKind::Dcb, "CODE DCB code biases, "},
    };
    const std::vector<KeptProcessingFile> kept = ListProcessingFiles(*f.db.project);
    ASSERT_EQ(kept.size(), std::size(cases));
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].Name, cases[i].name);
        EXPECT_EQ(kept[i].Kind, cases[i].kind) << cases[i].name;
        EXPECT_EQ(kept[i].Summary.rfind(cases[i].holds, 0), 0u) << kept[i].Summary;
    }
    const fs::path out = f.db.File("out");
    fs::create_directories(out);
    const std::vector<WrittenProcessingFile> written = WriteProcessingFiles(*f.db.project, out.string());
    ASSERT_EQ(written.size(), std::size(cases));
    EXPECT_EQ(read((out / "products.txt").string()), whole);
    EXPECT_EQ(read((out / "igs05.atx").string()), read(f.db.File("igs05.atx")));
    EXPECT_EQ(read((out / "calibrations").string()), read(ngs));

    f.record.errors.clear();
    f.manager->ImportGnssFiles({atx}, true);
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Processing_File WHERE FileName = 'products.txt'"), 1);
    EXPECT_TRUE(DeleteProcessingFile(*f.db.project, "products.txt"));
    EXPECT_EQ(f.Count("SELECT Count (*) FROM Processing_File"), 4);
}
