// RINEX as other software writes it: the broadcast ionosphere of every
// system in the header forms of RINEX 2.11 to 3.05 (3.04's time mark and
// satellite after the values included), RINEX 4 navigation messages, the
// versions 3.05 and 4.00 of observation headers, and positions from
// whatever ionosphere the navigation gives (the model, the
// ionosphere-free code of two bands, none), with the reason where epochs
// get none.
#include "rawfiles/RinexNavReader.h"
#include "rawfiles/RinexReader.h"

#include "GnssTestDb.h"
#include "mztest/GnssTestFiles.h"
#include "RinexTestText.h"
#include "core/Exceptions.h"
#include "gnss/TimeScales.h"
#include "gnss/ModelNumerics.h"
#include "mztest/RinexNavForms.h"
#include "mztest/SimulatedRinex.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace qvx;
namespace fs = std::filesystem;

namespace {

using rinextest::ReadText;

std::string Header(const std::vector<std::string>& lines) {
    std::string out = "     3.04           N: GNSS NAV DATA    M: MIXED            RINEX VERSION / TYPE\n";
    for (std::string l : lines) {
        out += l + "\n";
    }
    return out + std::string(60, ' ') + "END OF HEADER\n";
}

std::string Line(std::string content, const std::string& label) {
    content.resize(60, ' ');
    return content + label;
}

RinexNavHeader ReadHeaderText(const std::string& text) {
    std::istringstream in(text);
    gnss::files::RinexNavReader reader([&](std::string& l) { return static_cast<bool>(std::getline(in, l)); });
    return ReadRinexNavHeader(reader);
}

struct Iono {
    bool row = false;
    double alpha0 = 0, beta3 = 0;
};

// The project's ionosphere record after a navigation file.
Iono IonoRow(GnssTestDb& db) {
    Iono out;
    auto rs = db.project->OpenRecordset("SELECT alpha0, beta3 FROM Iono");
    if (rs->Eof()) return out;
    out.row = true;
    out.alpha0 = rs->GetDouble("alpha0");
    out.beta3 = rs->GetDouble("beta3");
    return out;
}

int Rows(GnssTestDb& db, const std::string& sql) {
    auto rs = db.project->OpenRecordset(sql);
    return rs->Eof() ? -1 : static_cast<int>(rs->GetDouble("n"));
}

}  // namespace

// The ionosphere lines of the header forms writers use; which set becomes
// the project's Klobuchar record, and what the import log says of it.
TEST(RinexForeignForms, IonosphereLinesOfEveryWriter) {
    const std::string gpsa = "GPSA   4.6566D-09  1.4901D-08 -5.9605D-08 -5.9605D-08";
    const std::string gpsb = "GPSB   7.9872D+04  6.5536D+04 -6.5536D+04 -3.9322D+05";
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        bool row;
        double alpha0, beta3;
        const char* describe;
    } cases[] = {
        {"RINEX 3.03",
         {Line(gpsa, "IONOSPHERIC CORR"), Line(gpsb, "IONOSPHERIC CORR")},
         true,
         4.6566e-9,
         -3.9322e5,
         "GPS broadcast (Klobuchar)"},
        // the line of the simulator: time mark K and satellite 01 after the values
        {"RINEX 3.04 time marks",
         {Line(gpsa + " K 01", "IONOSPHERIC CORR"), Line(gpsb + " K 01", "IONOSPHERIC CORR")},
         true,
         4.6566e-9,
         -3.9322e5,
         "GPS broadcast (Klobuchar)"},
        {"3.04, values one blank apart",
         {Line("GPSA 4.6566E-09 1.4901E-08 -5.9605E-08 -5.9605E-08 K 01", "IONOSPHERIC CORR"),
          Line("GPSB 7.9872E+04 6.5536E+04 -6.5536E+04 -3.9322E+05 K 01", "IONOSPHERIC CORR")},
         true,
         4.6566e-9,
         -3.9322e5,
         "GPS broadcast (Klobuchar)"},
        {"RINEX 2.11",
         {Line("    0.1118D-07  0.1490D-07 -0.5960D-07 -0.5960D-07", "ION ALPHA"),
          Line("    0.8806D+05  0.1638D+05 -0.1966D+06 -0.1311D+06", "ION BETA")},
         true,
         1.118e-8,
         -1.311e5,
         "GPS broadcast (Klobuchar)"},
        {"BeiDou only, several satellites' sets (3.04): the first",
         {Line("BDSA   1.1176D-08  2.9802D-08 -4.1723D-07  6.5565D-07 A 01", "IONOSPHERIC CORR"),
          Line("BDSB   1.4131D+05 -5.2429D+05  1.6384D+06 -4.5875D+05 A 01", "IONOSPHERIC CORR"),
          Line("BDSA   2.2352D-08  0.0000D+00 -1.1921D-07  1.1921D-07 A 02", "IONOSPHERIC CORR"),
          Line("BDSB   1.2083D+05  0.0000D+00 -1.9661D+05  3.9322D+05 A 02", "IONOSPHERIC CORR")},
         true,
         1.1176e-8,
         -4.5875e5,
         "BeiDou broadcast (BDSA/BDSB in the Klobuchar model)"},
        {"QZSS beside Galileo",
         {Line("GAL    6.6250D+01 -1.6406D-01 -2.4414D-03  0.0000D+00", "IONOSPHERIC CORR"),
          Line("QZSA   1.1176D-08  2.9802D-08 -4.1723D-07  6.5565D-07", "IONOSPHERIC CORR"),
          Line("QZSB   1.4131D+05 -5.2429D+05  1.6384D+06 -4.5875D+05", "IONOSPHERIC CORR")},
         true,
         1.1176e-8,
         -4.5875e5,
         "QZSS broadcast (Klobuchar)"},
        {"Galileo only",
         {Line("GAL    6.6250D+01 -1.6406D-01 -2.4414D-03  0.0000D+00 A 07", "IONOSPHERIC CORR")},
         false,
         0,
         0,
         "none: Galileo NeQuick coefficients only, which are not modelled"},
        {"half a set", {Line(gpsa, "IONOSPHERIC CORR")}, false, 0, 0, "none: a half set of Klobuchar coefficients only"},
        {"three values of ION ALPHA",
         {Line("    0.1118D-07  0.1490D-07 -0.5960D-07", "ION ALPHA"),
          Line("    0.8806D+05  0.1638D+05 -0.1966D+06 -0.1311D+06", "ION BETA")},
         false,
         0,
         0,
         "none: a half set of Klobuchar coefficients only"},
        {"no lines", {}, false, 0, 0, "none in the file"},
    };
    const std::string brdc = ReadText(gnsstest::TestData("rinex/brdc1820.10n"));
    // the records of brdc1820.10n in RINEX 3.04, under each header
    const std::string v304 = mztest::NavigationAs(brdc, "3.04", mztest::NavIono::None);
    const std::string records = v304.substr(v304.find("END OF HEADER") + 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Header(c.lines) + records;
        const RinexNavHeader h = ReadHeaderText(text);
        EXPECT_EQ(h.Iono.Describe(), c.describe);
        // a line that gives nothing is told
        EXPECT_EQ(h.Notes.size(), std::string(c.name) == "three values of ION ALPHA" ? 1u : 0u);
        GnssTestDb db;
        const std::string path = db.File("nav.rnx");
        std::ofstream(path, std::ios::binary) << text;
        TQVX_RinexNavReader reader(path, db.project.get());
        reader.Import();
        EXPECT_GT(reader.RecordsWritten(), 100);
        const Iono iono = IonoRow(db);
        EXPECT_EQ(iono.row, c.row);
        if (!c.row) continue;
        EXPECT_NEAR(iono.alpha0, c.alpha0, std::fabs(c.alpha0) * 1e-6);
        EXPECT_NEAR(iono.beta3, c.beta3, std::fabs(c.beta3) * 1e-6);
    }
}

// The navigation of a day as RINEX 2.10, 2.11, 3.03, 3.04 and 4.00 writers
// give it: the same rows every time, and in RINEX 4 the ION record is the
// ionosphere, the STO, EOP and CNAV records are passed over.
TEST(RinexForeignForms, NavigationOfEveryVersionGivesTheSameRows) {
    const std::string brdc = ReadText(gnsstest::TestData("rinex/brdc1820.10n"));
    GnssTestDb reference;
    {
        TQVX_RinexNavReader r(gnsstest::TestData("rinex/brdc1820.10n"), reference.project.get());
        r.Import();
    }
    const int rows = Rows(reference, "SELECT Count(*) AS n FROM Navigations");
    const Iono refIono = IonoRow(reference);
    ASSERT_TRUE(refIono.row);
    for (const char* version : {"2.11", "3.03", "3.04", "3.05", "4.00"}) {
        SCOPED_TRACE(version);
        GnssTestDb db;
        const std::string path = db.File("nav");
        std::ofstream(path, std::ios::binary) << mztest::NavigationAs(brdc, version, mztest::NavIono::TimeMarks);
        TQVX_RinexNavReader reader(path, db.project.get());
        std::vector<std::string> log;
        reader.SetLogSink([&](const std::string& l) { log.push_back(l); });
        reader.Import();
        EXPECT_EQ(Rows(db, "SELECT Count(*) AS n FROM Navigations"), rows);
        // the same values
        const double sum = [&](GnssTestDb& d) {
            auto rs = d.project->OpenRecordset("SELECT Sum(roota * 1.0 + ecc + mo) AS n FROM Navigations");
            return rs->GetDouble("n");
        }(db);
        auto ref = reference.project->OpenRecordset("SELECT Sum(roota * 1.0 + ecc + mo) AS n FROM Navigations");
        EXPECT_NEAR(sum, ref->GetDouble("n"), 1e-6);
        const Iono iono = IonoRow(db);
        EXPECT_TRUE(iono.row);
        EXPECT_NEAR(iono.alpha0, refIono.alpha0, std::fabs(refIono.alpha0) * 1e-4);
        EXPECT_NEAR(iono.beta3, refIono.beta3, std::fabs(refIono.beta3) * 1e-4);
        const bool four = version[0] == '4';
        EXPECT_EQ(reader.RecordsPassedOver(), four ? 1 : 0);
        for (const std::string& l : log)
            EXPECT_TRUE(four && l.find("1 message records of kinds the project does not keep passed over") != std::string::npos)
                << l;
    }
}

// Observation headers of 3.05 and 4.00 read by the rules of 3.04; 5.00 is refused.
TEST(RinexForeignForms, ObservationVersionsUpToFour) {
    if (!platform::RunAndWait("convbin", {"-h"}, platform::SW_HIDE, 20000) &&
        !platform::RunAndWait("sh", {"-c", "command -v convbin"}, platform::SW_HIDE, 20000))
        GTEST_SKIP() << "convbin is not installed (scripts/packages.txt: rtklib)";
    GnssTestDb db;
    int code = 0;
    const fs::path work = db.File("");
    fs::copy_file(gnsstest::TestData("rinex/07590920.05o"), work / "in.05o");
    platform::RunAndWait("convbin", {"-r", "rinex", "-v", "3.04", "-od", "-os", "-o", "cv.obs", "in.05o"}, platform::SW_HIDE,
                         60000, work.string(), &code);
    ASSERT_EQ(code, 0);
    const std::string text = ReadText((work / "cv.obs").string());
    for (const char* version : {"3.04", "3.05", "4.00", "5.00"}) {
        SCOPED_TRACE(version);
        GnssTestDb one;
        const std::string path = one.File("obs");
        std::string copy = text;
        copy.replace(5, 4, version);
        std::ofstream(path, std::ios::binary) << copy;
        TQVX_RinexReader reader(path, one.project.get(), one.param.get());
        reader.ComputePositions = false;
        if (std::string(version) == "5.00") {
            EXPECT_THROW(reader.Import(), ExceptionQVX);
            continue;
        }
        reader.Import();
        EXPECT_EQ(reader.EpochsWritten(), 120);
    }
}

// Header labels where writers place them: text after column 80, a label
// a column late; 07590920.05o's values (its own MARKER NAME and ANT # / TYPE
// lines) reach the project whatever the placement, and every epoch is read.
// These once gave no epochs at all (END OF HEADER), an empty marker or the
// unknown antenna.
TEST(RinexForeignForms, HeaderLabelsWhereWritersPlaceThem) {
    const std::string text = ReadText(gnsstest::TestData("rinex/07590920.05o"));
    const auto relabel = [&](const std::string& label, const std::string& as) {
        std::string t = text;
        const size_t at = t.find(label);
        const size_t begin = t.rfind('\n', at) + 1;
        return t.replace(begin + 60, label.size(), as);
    };
    struct Case {
        const char* what;
        std::string text;
    } const cases[] = {
        {"as written", text},
        {"text after END OF HEADER's columns", relabel("END OF HEADER", "END OF HEADER       x")},
        {"a marker label a column late", relabel("MARKER NAME", " MARKER NAME")},
        {"text after the antenna label's columns", relabel("ANT # / TYPE", "ANT # / TYPE        extra")},
        {"a position label a column late", relabel("APPROX POSITION XYZ", " APPROX POSITION XYZ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GnssTestDb db;
        const std::string path = db.File("in.05o");
        std::ofstream(path, std::ios::binary) << c.text;
        TQVX_RinexReader reader(path, db.project.get(), db.param.get());
        reader.ComputePositions = false;
        ASSERT_NO_THROW(reader.Import());
        EXPECT_EQ(reader.EpochsWritten(), 120);
        auto rs = db.project->OpenRecordset("SELECT MarkerName, AntennaType, ApproxX FROM RinexFiles");
        EXPECT_EQ(rs->GetString("MarkerName"), "0759");
        EXPECT_EQ(rs->GetString("AntennaType"), "TRM29659.00");
        EXPECT_NEAR(rs->GetDouble("ApproxX"), -3976219.5082, 1e-4);  // the file's APPROX POSITION XYZ
    }
}

namespace {

struct Positions {
    RinexImportAccount account;
    std::vector<std::string> log;
    double x = 0, y = 0, z = 0;  // the mean of the positions
};

Positions ImportWith(GnssTestDb& db, const std::vector<std::string>& navigation, const std::string& obs) {
    for (const std::string& n : navigation) {
        TQVX_RinexNavReader r(n, db.project.get());
        r.Import();
    }
    TQVX_RinexReader reader(obs, db.project.get(), db.param.get());
    Positions out;
    reader.SetLogSink([&](const std::string& l) { out.log.push_back(l); });
    reader.Open(obs);
    reader.Import();
    out.account = reader.Account();
    auto rs = db.project->OpenRecordset("SELECT Avg(X) AS x, Avg(Y) AS y, Avg(Z) AS z FROM Epochs WHERE X <> 0");
    out.x = rs->GetDouble("x"), out.y = rs->GetDouble("y"), out.z = rs->GetDouble("z");
    return out;
}

}  // namespace

// The simulators' base (L1 C/A and L2C, no P code) with and without the
// navigation's ionosphere lines, and a single-frequency u-blox file whose
// navigation has none: every epoch gets a position, from the broadcast
// model, the ionosphere-free code or no ionosphere, and the log says which.
TEST(RinexForeignForms, PositionsWithWhateverIonosphereTheFilesGive) {
    struct Case {
        const char* name;
        bool ionosphereLines;
        const char* ionosphere;
    } cases[] = {{"broadcast model", true, "the broadcast model"}, {"no ionosphere lines", false, "the ionosphere-free code"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GnssTestDb sim, db;
        simrinex::PairSimulation p;
        p.Seconds = 120;
        p.IonosphereLines = c.ionosphereLines;
        const fs::path dir = fs::path(sim.File(""));
        simrinex::WritePair(*sim.project, *sim.param, dir, p);
        const Positions r = ImportWith(db, {(dir / p.GpsNavName).string()}, (dir / p.BaseName).string());
        EXPECT_EQ(r.account.Epochs, 121);
        EXPECT_EQ(r.account.Positioned, 121) << r.account.WhyNoPositions;
        EXPECT_EQ(r.account.PositionIonosphere, c.ionosphere);
        // within a few metres of the truth (the code's noise is 0.3 m)
        EXPECT_LT(std::hypot(r.x - p.Base[0], r.y - p.Base[1], r.z - p.Base[2]), 5.0);
        const bool told = std::any_of(r.log.begin(), r.log.end(), [](const std::string& l) {
            return l.find("positions with ionosphere: the ionosphere-free code (no broadcast ionosphere") != std::string::npos;
        });
        EXPECT_EQ(told, !c.ionosphereLines);
    }
    // One band, no ionosphere in its navigation: positions without any,
    // their mean near rnx2rtkp's single points without ionosphere of the same
    // file: -3869308.989 3436562.492 3717363.040, the mean of the 237 epochs of
    // `rnx2rtkp -k spp.conf ubx_20080526.08o ubx_20080526.08n` with
    // pos1-posmode=single, pos1-ionoopt=off, pos1-tropopt=saas, pos1-elmask=5.
    GnssTestDb db;
    const Positions r =
        ImportWith(db, {gnsstest::TestData("rinex/ubx_20080526.08n")}, gnsstest::TestData("rinex/ubx_20080526.08o"));
    EXPECT_EQ(r.account.Positioned, r.account.Epochs) << r.account.WhyNoPositions;
    EXPECT_EQ(r.account.PositionIonosphere, "none");
    EXPECT_LT(std::hypot(r.x + 3869308.989, r.y - 3436562.492, r.z - 3717363.040), 5.0);
}

// Epochs whose satellites lack ephemerides: the account names them.
TEST(RinexForeignForms, EpochsWithoutPositionsSayWhy) {
    GnssTestDb sim, db;
    simrinex::PairSimulation p;
    p.Seconds = 30;
    const fs::path dir = fs::path(sim.File(""));
    simrinex::WritePair(*sim.project, *sim.param, dir, p);
    // three satellites' records only
    const std::string nav = ReadText((dir / p.GpsNavName).string());
    std::istringstream in(nav);
    std::string out, l;
    bool body = false, keep = false;
    while (std::getline(in, l)) {
        if (!body) {
            out += l + "\n";
            body = l.find("END OF HEADER") != std::string::npos;
            continue;
        }
        if (l[0] == 'G') keep = l.compare(0, 3, "G03") == 0 || l.compare(0, 3, "G06") == 0 || l.compare(0, 3, "G09") == 0;
        if (keep) out += l + "\n";
    }
    const std::string three = db.File("three.10n");
    std::ofstream(three) << out;
    const Positions r = ImportWith(db, {three}, (dir / p.BaseName).string());
    EXPECT_EQ(r.account.Positioned, 0);
    EXPECT_NE(r.account.WhyNoPositions.find("no ephemeris for G11, G14, G18"), std::string::npos) << r.account.WhyNoPositions;
    EXPECT_NE(r.account.WhyNoPositions.find("3 satellites or fewer with ephemeris"), std::string::npos)
        << r.account.WhyNoPositions;
}
