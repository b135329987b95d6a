// Files other software wrote, from mzprocess --new to a processed vector:
// the pair 0759 - 3040 as convbin writes it (RINEX 2.11, 3.03 and 3.04:
// blank marker names and headers), with one placeholder receiver number in
// both, under names that say nothing, gzipped, compressed and compact, its
// navigation in 2.11, 3.03 and 3.04 with and without ionosphere lines;
// each form gives the vector of the original files within 1 mm. A pair in
// the form GNSS simulators write (1 Hz RINEX 3.04, L2C and L5, Galileo on
// five signals, rec_num in both) is fixed within 1 cm of its truth; without
// navigation the files are told and the program exits with its own code.
#include "MzRun.h"

#include "gnss/SatArray.h"

#include "mztest/CompactRinexEncoder.h"
#include "mztest/RinexNavForms.h"
#include "mztest/ShiftedHours.h"
#include "mztest/SimulatedRinex.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

using namespace mzrun;

namespace {

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

int Shell(const std::string& command) {
    const int rc = std::system(command.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool HaveProgram(const char* name) { return Shell(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

using mztest::navforms::Label;
using mztest::navforms::Lines;

// The header line of a label given new content (60 columns).
std::string WithHeaderLine(const std::string& text, const std::string& label, std::string content) {
    content.resize(60, ' ');
    std::string out;
    for (const std::string& l : Lines(text)) out += (Label(l) == label ? content + label : l) + "\n";
    return out;
}

struct Vector {
    double dx = 0, dy = 0, dz = 0;
    bool fixed = false;
    bool secondBand = false;  // the engine's residuals hold band 2 (SetObs)
    int recordsets = 0, sites = 0;
    std::vector<std::string> siteNames;
    std::string made, summary;
};

// mzprocess --new of the files, then mzprocess; the solution's vector.
Vector Process(const fs::path& dir, const std::vector<fs::path>& files, int expectedNew = 0) {
    const fs::path project = dir / "in.wqa", out = dir / "out.wqa";
    fs::remove(project);
    fs::remove(out);
    std::vector<std::string> argv{Program(), "--new", project.string()};
    for (const fs::path& f : files) argv.push_back(f.string());
    Vector v;
    const Result made = Exec(dir, argv);
    EXPECT_EQ(made.Code, expectedNew) << made.Out << made.Err;
    v.made = made.Out;
    if (made.Code != 0) return v;
    {
        auto db = Open(project);
        v.recordsets = static_cast<int>(Value(*db, "SELECT Count (*) FROM Recordset"));
        v.sites = static_cast<int>(Value(*db, "SELECT Count (*) FROM Site"));
        auto rs = db->OpenRecordset("SELECT SiteName FROM Site ORDER BY SiteID");
        for (; !rs->Eof(); rs->MoveNext()) v.siteNames.push_back(rs->GetString("SiteName"));
    }
    const Result r = Exec(dir, {Program(), project.string(), out.string()});
    EXPECT_EQ(r.Code, 0) << r.Err;
    v.summary = r.Summary();
    auto db = Open(out);
    v.dx = Value(*db, "SELECT dX FROM Solution"), v.dy = Value(*db, "SELECT dY FROM Solution");
    v.dz = Value(*db, "SELECT dZ FROM Solution");
    v.fixed = Value(*db, "SELECT Count (*) FROM Solution WHERE EnableForAdjust") == 1;
    v.secondBand = (static_cast<long long>(Value(*db, "SELECT SetObs FROM Solution")) & (1 << 9)) != 0;
    return v;
}

// The recorded pair's vector, processed in a folder of its own under dir.
Vector RecordedVector(const fs::path& dir) {
    const fs::path original = dir / "original";
    fs::create_directories(original);
    return Process(original, {Rinex("07590920.05o"), Rinex("30400920.05o"), Rinex("07590920.05n")});
}

// convbin's RINEX of a RINEX file: `convbin -r rinex -v VERSION -od -os -o OUT IN`
// (Debian's RTKLIB 2.4.3: blank marker, receiver, antenna and position).
fs::path Convbin(const fs::path& dir, const std::string& in, const std::string& version, const std::string& name) {
    const fs::path out = dir / name;
    EXPECT_EQ(Shell("convbin -r rinex -v " + version + " -od -os -o '" + out.string() + "' '" + in + "' >/dev/null 2>&1"), 0);
    EXPECT_TRUE(fs::exists(out)) << out;
    return out;
}

struct Form {
    const char* name;
    // the files of the pair (observation and navigation) made in the folder
    std::function<std::vector<fs::path>(const fs::path&)> make;
};

std::vector<fs::path> ConvbinPair(const fs::path& dir, const std::string& version, mztest::NavIono iono, const std::string& base,
                                  const std::string& rover) {
    const fs::path b = Convbin(dir, Rinex("07590920.05o"), version, base);
    const fs::path r = Convbin(dir, Rinex("30400920.05o"), version, rover);
    const fs::path n1 = dir / ("0759." + version + ".nav"), n2 = dir / ("3040." + version + ".nav");
    WriteText(n1, mztest::NavigationAs(ReadText(Rinex("07590920.05n")), version, iono));
    WriteText(n2, mztest::NavigationAs(ReadText(Rinex("30400920.05n")), version, iono));
    return {b, r, n1, n2};
}

const Form kForms[] = {
    {"convbin 2.11, navigation 2.11",
     [](const fs::path& d) { return ConvbinPair(d, "2.11", mztest::NavIono::Lines, "base.11o", "rover.11o"); }},
    {"convbin 3.03, navigation 3.03",
     [](const fs::path& d) { return ConvbinPair(d, "3.03", mztest::NavIono::Lines, "base.obs", "rover.obs"); }},
    {"convbin 3.04, navigation 3.04 with time marks",
     [](const fs::path& d) { return ConvbinPair(d, "3.04", mztest::NavIono::TimeMarks, "base.rnx", "rover.rnx"); }},
    {"convbin 3.04, navigation 3.04 without ionosphere",
     [](const fs::path& d) { return ConvbinPair(d, "3.04", mztest::NavIono::None, "base.obs", "rover.obs"); }},
    {"convbin 2.11, navigation 2.11 without ionosphere",
     [](const fs::path& d) { return ConvbinPair(d, "2.11", mztest::NavIono::None, "base.obs", "rover.obs"); }},
    {"one placeholder receiver number in both, names that say nothing, navigation 3.03 without ionosphere",
     [](const fs::path& d) {
         auto f = ConvbinPair(d, "3.03", mztest::NavIono::None, "a.dat", "b.dat");
         for (size_t i = 0; i < 2; ++i)
             WriteText(f[i],
                       WithHeaderLine(ReadText(f[i]), "REC # / TYPE / VERS", "rec_num             SIMULATOR           1.0"));
         return f;
     }},
    {"the original files, the same placeholder (00000), .obs and .nav names",
     [](const fs::path& d) {
         std::vector<fs::path> f{d / "0759.obs", d / "3040.obs", d / "0759.nav", d / "3040.nav"};
         fs::copy_file(Rinex("07590920.05o"), f[0]);
         fs::copy_file(Rinex("30400920.05o"), f[1]);
         fs::copy_file(Rinex("07590920.05n"), f[2]);
         fs::copy_file(Rinex("30400920.05n"), f[3]);
         return f;
     }},
    {"gzipped, compressed and bzip2-packed",
     [](const fs::path& d) {
         auto f = ConvbinPair(d, "3.04", mztest::NavIono::TimeMarks, "base.rnx", "rover.rnx");
         EXPECT_EQ(Shell("gzip -n '" + f[0].string() + "'"), 0);   // base.rnx.gz
         EXPECT_EQ(Shell("compress '" + f[1].string() + "'"), 0);  // rover.rnx.Z
         EXPECT_EQ(Shell("bzip2 '" + f[2].string() + "' && mv '" + f[2].string() + ".bz2' '" + d.string() + "/nav1'"), 0);
         return std::vector<fs::path>{f[0].string() + ".gz", f[1].string() + ".Z", d / "nav1", f[3]};
     }},
    {"the original files behind a UTF-8 byte-order mark (Notepad's UTF-8 with BOM, PowerShell 5's Out-File)",
     [](const fs::path& d) {
         std::vector<fs::path> f{d / "0759.obs", d / "3040.obs", d / "0759.nav", d / "3040.nav"};
         const char* from[] = {"07590920.05o", "30400920.05o", "07590920.05n", "30400920.05n"};
         for (size_t i = 0; i < 4; ++i) WriteText(f[i], "\xEF\xBB\xBF" + ReadText(Rinex(from[i])));
         return f;
     }},
    {"compact RINEX 3 (.crx) and compact RINEX 2 under a name that says nothing",
     [](const fs::path& d) {
         auto f3 = ConvbinPair(d, "3.04", mztest::NavIono::Lines, "base.rnx", "rover.rnx");
         const fs::path rover2 = Convbin(d, Rinex("30400920.05o"), "2.11", "rover.11o");
         WriteText(d / "base.crx", mztest::EncodeCompactRinex(ReadText(f3[0])));
         WriteText(d / "rover.dat", mztest::EncodeCompactRinex(ReadText(rover2)));
         return std::vector<fs::path>{d / "base.crx", d / "rover.dat", f3[2], f3[3]};
     }},
};

class OtherSoftwaresForms : public ::testing::TestWithParam<Form> {};

}  // namespace

TEST_P(OtherSoftwaresForms, GiveTheVectorOfTheOriginalFiles) {
    for (const char* tool : {"convbin", "gzip", "compress", "bzip2"})
        if (!HaveProgram(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/packages.txt: rtklib, gzip, ncompress, bzip2)";
    mztest::IsolatedFolder dir("mzprocess-forms-");
    const fs::path original = dir.Path() / "original", form = dir.Path() / "form";
    fs::create_directories(original);
    fs::create_directories(form);
    const Vector ref =
        Process(original, {Rinex("07590920.05o"), Rinex("30400920.05o"), Rinex("07590920.05n"), Rinex("30400920.05n")});
    ASSERT_TRUE(ref.fixed) << ref.summary;
    const Vector v = Process(form, GetParam().make(form));
    EXPECT_EQ(v.recordsets, 2) << v.made;
    ASSERT_EQ(v.sites, 2) << v.made;
    for (const std::string& name : v.siteNames) {
        EXPECT_FALSE(name.empty()) << v.made;
        EXPECT_NE(name[0], '_') << name;
    }
    EXPECT_NE(v.siteNames[0], v.siteNames[1]);
    EXPECT_NE(v.summary.find("1 vectors, 1 fixed"), std::string::npos) << v.summary << "\n" << v.made;
    const double apart = std::sqrt(std::pow(v.dx - ref.dx, 2) + std::pow(v.dy - ref.dy, 2) + std::pow(v.dz - ref.dz, 2));
    EXPECT_LT(apart, 0.001) << GetParam().name << ": " << v.dx << " " << v.dy << " " << v.dz << " against " << ref.dx << " "
                            << ref.dy << " " << ref.dz;
    // every file is accounted for, every epoch positioned
    for (const std::string& l : Lines(v.made)) EXPECT_EQ(l.find("without positions"), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(Table, OtherSoftwaresForms, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) { return "Form" + std::to_string(info.index); });

// The simulators' pair: ten minutes at 1 Hz, 1.4 km apart, rec_num in both
// and no marker name. With and without the navigation files' ionosphere
// lines (then the positions take the ionosphere-free code of L1 and L2C):
// two record sets named after the files, two sites, one vector, fixed
// within 1 cm of the truth.
TEST(mzprocessForeignFiles, SimulatorsPairIsFixedAtItsTruth) {
    for (const bool ionosphere : {true, false}) {
        SCOPED_TRACE(ionosphere ? "with ionosphere lines" : "without ionosphere lines");
        mztest::IsolatedFolder dir("mzprocess-sim-");
        simrinex::PairSimulation p;
        p.IonosphereLines = ionosphere;
        {
            auto project = mztest::OpenProjectCopy(dir.Path() / "sim.wqa");
            auto param = mztest::OpenParamsCopy(dir.Path() / "simparam.zqd");
            ASSERT_GT(simrinex::WritePair(*project, *param, dir.Path(), p), 6);
        }
        const Vector v = Process(dir.Path(), {dir.Path() / p.BaseName, dir.Path() / p.RoverName, dir.Path() / p.GpsNavName,
                                              dir.Path() / p.GalileoNavName});
        EXPECT_EQ(v.recordsets, 2) << v.made;
        EXPECT_EQ(v.siteNames, (std::vector<std::string>{"BASE", "ROVR"})) << v.made;
        EXPECT_NE(v.made.find("BASE1820.10o: record set 1 (BASE), 601 epochs, 601 with positions"), std::string::npos) << v.made;
        EXPECT_NE(v.made.find("brdc1820.10n: navigation, "), std::string::npos) << v.made;
        EXPECT_TRUE(v.fixed) << v.summary;
        const double truth[3] = {p.Rover[0] - p.Base[0], p.Rover[1] - p.Base[1], p.Rover[2] - p.Base[2]};
        const double off = std::sqrt(std::pow(v.dx - truth[0], 2) + std::pow(v.dy - truth[1], 2) + std::pow(v.dz - truth[2], 2));
        std::printf("simulated pair %s: %.4f m off the truth\n", ionosphere ? "with ionosphere" : "without", off);
        EXPECT_LT(off, 0.01) << v.dx << " " << v.dy << " " << v.dz;
    }
}

// The pair with its epochs tagged in the time system its header names, as a
// GLONASS receiver tags them in UTC (RINEX's GLO: 13 leap seconds behind GPS
// time in 2005) and a BeiDou one in BDT (14 s behind): the record sets span
// the recorded hour and the vector is the recorded files' to the last digit.
// Before, GLO tags were taken for GLONASS system time (3 h ahead of UTC):
// the epochs fell 3 h early, without positions and without a vector; BDT
// tags were taken for GPS time.
TEST(mzprocessForeignFiles, EpochsTaggedInUtcOrBdtGiveTheRecordedVector) {
    mztest::IsolatedFolder dir("mzprocess-tags-");
    const Vector ref = RecordedVector(dir.Path());
    ASSERT_TRUE(ref.fixed) << ref.summary;
    for (const auto& [system, behind] : {std::pair{"GLO", 13}, {"BDT", 14}}) {
        SCOPED_TRACE(system);
        const fs::path d = dir.Path() / system;
        fs::create_directories(d);
        for (const char* f : {"07590920.05o", "30400920.05o"})
            WriteText(d / f, shifted_hours::TaggedBehind(ReadText(Rinex(f)), behind, system));
        const Vector v = Process(d, {d / "07590920.05o", d / "30400920.05o", Rinex("07590920.05n")});
        EXPECT_NE(v.made.find("30400920.05o: record set 2 (3040), 120 epochs, 120 with positions"), std::string::npos) << v.made;
        ASSERT_TRUE(v.fixed) << v.summary << v.made;
        EXPECT_EQ(v.dx, ref.dx);
        EXPECT_EQ(v.dy, ref.dy);
        EXPECT_EQ(v.dz, ref.dz);
    }
}

// A writer that scales its values before it writes them (the rover's phases
// by 10, told by OBS SCALE FACTOR): the recorded vector within a
// micrometre. Before, the import kept the phases as written and the vector
// failed ("more than 500 ambiguities (cycle slips in most epochs?)").
TEST(mzprocessForeignFiles, ScaledValuesGiveTheRecordedVector) {
    mztest::IsolatedFolder dir("mzprocess-scaled-");
    const Vector ref = RecordedVector(dir.Path());
    ASSERT_TRUE(ref.fixed) << ref.summary;
    const fs::path d = dir.Path() / "scaled";
    fs::create_directories(d);
    WriteText(d / "30400920.05o", shifted_hours::ScaledBy(ReadText(Rinex("30400920.05o")), 10, {"L1", "L2"}));
    const Vector v = Process(d, {Rinex("07590920.05o"), d / "30400920.05o", Rinex("07590920.05n")});
    ASSERT_TRUE(v.fixed) << v.summary << v.made;
    EXPECT_NEAR(v.dx, ref.dx, 1e-6);
    EXPECT_NEAR(v.dy, ref.dy, 1e-6);
    EXPECT_NEAR(v.dz, ref.dz, 1e-6);
}

// An antenna type whose radome a writer closed up to its code ("ASH701945E_M
// SCIS") is calibrated as the type in its columns: the rover so named gives
// the vector of the rover named "ASH701945E_M    SCIS", no note. Before, it
// had no calibration: its phase centre offsets were not applied and the
// vector was 6 to 7 cm off, told in a note.
TEST(mzprocessForeignFiles, AnAntennaTypeClosedUpToItsRadomeIsCalibrated) {
    mztest::IsolatedFolder dir("mzprocess-radome-");
    Vector v[2];
    const char* types[] = {"ASH701945E_M    SCIS", "ASH701945E_M SCIS"};
    for (int k = 0; k < 2; ++k) {
        const fs::path d = dir.Path() / std::to_string(k);
        fs::create_directories(d);
        WriteText(d / "30400920.05o",
                  WithHeaderLine(ReadText(Rinex("30400920.05o")), "ANT # / TYPE", std::string(20, ' ') + types[k]));
        v[k] = Process(d, {Rinex("07590920.05o"), d / "30400920.05o", Rinex("07590920.05n")});
        ASSERT_TRUE(v[k].fixed) << v[k].summary << v[k].made;
        EXPECT_EQ(v[k].summary.find("no calibration"), std::string::npos) << v[k].summary;
    }
    EXPECT_EQ(v[1].dx, v[0].dx);
    EXPECT_EQ(v[1].dy, v[0].dy);
    EXPECT_EQ(v[1].dz, v[0].dz);
}

// Marker names of a Windows writer, in its 8-bit code page ("Güssing" in
// Latin-1), and the same names in UTF-8: both give the sites and the
// report UTF-8 names, and the recorded vector. Before, the Latin-1 bytes
// went into the project as they were, no UTF-8: the program and the report
// showed "G\uFFFDssing".
TEST(mzprocessForeignFiles, MarkerNamesOfAnEightBitCodePageComeInAsUtf8) {
    mztest::IsolatedFolder dir("mzprocess-names-");
    const auto named = [](const std::string& text, const std::string& name) { return WithHeaderLine(text, "MARKER NAME", name); };
    for (const bool latin1 : {true, false}) {
        SCOPED_TRACE(latin1 ? "Latin-1" : "UTF-8");
        const fs::path d = dir.Path() / (latin1 ? "latin1" : "utf8");
        fs::create_directories(d);
        WriteText(d / "07590920.05o", named(ReadText(Rinex("07590920.05o")), latin1 ? "G\xfcssing" : "G\xc3\xbcssing"));
        WriteText(d / "30400920.05o", named(ReadText(Rinex("30400920.05o")), latin1 ? "M\xf6"
                                                                                      "dling"
                                                                                    : "M\xc3\xb6"
                                                                                      "dling"));
        const Vector v = Process(d, {d / "07590920.05o", d / "30400920.05o", Rinex("07590920.05n")});
        EXPECT_EQ(v.siteNames, (std::vector<std::string>{"G\xc3\xbcssing",
                                                         "M\xc3\xb6"
                                                         "dling"}))
            << v.made;
        EXPECT_TRUE(v.fixed) << v.summary;
        const Result report = Exec(d, {Program(), "--report", d.string(), (d / "out.wqa").string()});
        ASSERT_EQ(report.Code, 0) << report.Err;
        std::string text;
        for (const auto& f : fs::directory_iterator(d))
            if (f.path().string().ends_with("_SolutionReport.txt")) text = ReadText(f.path());
        ASSERT_GE(text.size(), 2u);
        std::u16string units;
        for (size_t i = 2; i + 1 < text.size(); i += 2)
            units.push_back(
                static_cast<char16_t>(static_cast<unsigned char>(text[i]) | static_cast<unsigned char>(text[i + 1]) << 8));
        EXPECT_NE(units.find(u"G\u00fcssing - M\u00f6dling"), std::u16string::npos);
        EXPECT_EQ(units.find(u'\uFFFD'), std::u16string::npos);
    }
}

// Without navigation the two files give record sets without positions and
// no vector: every file is told with the reason, the record sets' comments
// say it, and --new exits with its own code (5).
TEST(mzprocessForeignFiles, PairWithoutNavigationSaysWhyAndExitsWithItsCode) {
    mztest::IsolatedFolder dir("mzprocess-nonav-");
    simrinex::PairSimulation p;
    p.Seconds = 60;
    {
        auto project = mztest::OpenProjectCopy(dir.Path() / "sim.wqa");
        auto param = mztest::OpenParamsCopy(dir.Path() / "simparam.zqd");
        simrinex::WritePair(*project, *param, dir.Path(), p);
    }
    WriteText(dir.Path() / "notes.txt", "base over the nail, rover on the fence post\n");
    const fs::path project = dir.Path() / "in.wqa";
    const Result r = Exec(dir.Path(), {Program(), "--new", project.string(), (dir.Path() / p.BaseName).string(),
                                       (dir.Path() / p.RoverName).string(), (dir.Path() / "notes.txt").string()});
    EXPECT_EQ(r.Code, 5) << r.Out << r.Err;
    EXPECT_EQ(r.Summary(), "2 record sets, 0 sites, 0 vectors") << r.Out;
    EXPECT_NE(r.Out.find("notes.txt: not a file this program reads"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("BASE1820.10o: record set 1 (BASE), 61 epochs, 0 with positions"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("ROVR1820.10o: epochs without positions: no navigation data for the file's time"), std::string::npos)
        << r.Out;
    EXPECT_NE(r.Err.find("2 receiver files gave no vector"), std::string::npos) << r.Err;
    auto db = Open(project);
    EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Recordset WHERE Comment LIKE 'Epochs without positions: no navigation*'"), 2);
}

// Recorded RTCM 3 streams of the pair, as MSM7 and as the legacy 1004/1012
// str2str makes of them without a station position, give the vector of the
// RINEX files within 1 cm. A 1003 stream without a station position gives
// no record set (its ranges lack their whole milliseconds): it is told with
// the reason, and --new exits with its own code (5).
TEST(mzprocessForeignFiles, RecordedStreamsGiveTheVectorOrAreTold) {
    mztest::IsolatedFolder dir("mzprocess-streams-");
    const Vector ref = RecordedVector(dir.Path());
    ASSERT_TRUE(ref.fixed) << ref.summary;
    const auto stream = [](const char* name) { return fs::path(MZ_TESTDATA_DIR) / "rtcm3" / name; };
    const struct {
        const char* form;
        std::vector<const char*> files;
        int code;
    } cases[] = {
        {"msm7", {"07590920_msm7.rtcm3", "30400920_msm7.rtcm3"}, 0},
        {"legacy", {"0759_0920_legacy.rtcm3", "3040_0920_legacy.rtcm3"}, 0},
        {"1003", {"0759_0920_legacy.rtcm3", "3040_0920_1003.rtcm3"}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        const fs::path here = dir.Path() / c.form;
        fs::create_directories(here);
        std::vector<fs::path> files;
        for (const char* f : c.files) {
            fs::copy_file(stream(f), here / f);
            // the hour's end, as a recording's file time is
            ASSERT_EQ(Shell("touch -d '2005-04-02 01:05 UTC' '" + (here / f).string() + "'"), 0);
            files.push_back(here / f);
        }
        files.push_back(Rinex("07590920.05n"));
        const Vector v = Process(here, files, c.code);
        if (c.code != 0) {
            EXPECT_NE(v.made.find("3040_0920_1003.rtcm3: no record set: no observation epochs (120 epochs not kept: their "
                                  "ranges (RTCM 3 1003/1011) carry no whole milliseconds, and no station position "
                                  "(1005/1006) came before them to give those)"),
                      std::string::npos)
                << v.made;
            // the 1004/1012 stream and the navigation file became something
            EXPECT_NE(v.made.find("\n2 files imported, 1 refused\n"), std::string::npos) << v.made;
            continue;
        }
        EXPECT_EQ(v.recordsets, 2) << v.made;
        EXPECT_TRUE(v.fixed) << v.summary << "\n" << v.made;
        const double apart = std::sqrt(std::pow(v.dx - ref.dx, 2) + std::pow(v.dy - ref.dy, 2) + std::pow(v.dz - ref.dz, 2));
        EXPECT_LT(apart, 0.01) << v.dx << " " << v.dy << " " << v.dz;
    }
}

// A single-frequency receiver of one system against a base of every
// system on two bands, the same antenna (ESBC00DNK's hour, testdata
// README): the vector is the common system's, zero as rnx2rtkp gives it
// (`rnx2rtkp -p 3 -f 1 -m 10 -sys R|E|G -e -r 3582104.6025 532589.8714
// 5232755.4409 ROVER BASE esbc_nav_hour.rnx`: 0.0 mm). The settings name
// GPS alone for a static vector; the base's RINEX 2 L1 comes back written
// as the P(Y) tracking's, beside the rover's C/A, and Galileo's as 1X.
TEST(mzprocessForeignFiles, OneSystemSingleFrequencyRoverGivesTheCommonSystemsVector) {
    mztest::IsolatedFolder dir("mzprocess-onesys-");
    const struct {
        const char* rover;
        const char* base;
        bool fixed;  // GLONASS ambiguities stay float
    } cases[] = {
        {"esbc_gps_l1.rnx", "esbc_base_211.obs.gz", true},      {"esbc_gps_l1.rnx", "esbc_base_304.obs.gz", true},
        {"esbc_galileo_e1x.rnx", "esbc_base_211.obs.gz", true}, {"esbc_galileo_e1x.rnx", "esbc_base_304.obs.gz", true},
        {"esbc_glonass_l1.rnx", "esbc_base_211.obs.gz", false}, {"esbc_glonass_l1.rnx", "esbc_base_304.obs.gz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rover) + " against " + c.base);
        const fs::path here = dir.Path() / (std::string(c.rover) + c.base);
        fs::create_directories(here);
        const Vector v = Process(here, {Rinex(c.rover), Rinex(c.base), Rinex("esbc_nav_hour.rnx")});
        EXPECT_EQ(v.recordsets, 2) << v.made;
        EXPECT_EQ(v.fixed, c.fixed) << v.summary;
        EXPECT_EQ(v.summary.find("failed"), std::string::npos) << v.summary;
        EXPECT_LT(std::sqrt(v.dx * v.dx + v.dy * v.dy + v.dz * v.dz), 0.005) << v.dx << " " << v.dy << " " << v.dz;
    }
}

// The project's satellites choose the systems processed: a new project's
// list takes those of Options > Satellites, Process (GPS and GLONASS by
// default), its properties' Satellites page changes them. A Galileo-only
// receiver against a base of every system in a project of the default list
// gives no RINEX to process, and the failure says where the systems are
// chosen (the writer's "No satellites selected for output" was all it
// said); with Galileo processed it is fixed. A receiver of GPS and Galileo
// (the moved L1 + L2C / E1 + E5b one) against the station's day is solved on
// GPS alone by the default list, and on Galileo too with Galileo processed:
// before, a list that processed Galileo still gave the engine GPS alone.
TEST(mzprocessForeignFiles, TheProjectsSatellitesChooseTheSystemsProcessed) {
    mztest::IsolatedFolder dir("mzprocess-listed-");
    const fs::path moved = dir.Path() / "MOVD1770.20o";
    ASSERT_EQ(Shell("gzip -dc '" + Rinex("esbc_moved_e1e5b.rnx.gz") + "' > '" + moved.string() + "'"), 0);
    const std::string day = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz";
    // Project > New's list: the satellites of the systems imported, those of
    // the systems not processed excluded.
    const auto list = [](const fs::path& project, std::initializer_list<int> processed) {
        std::array<uint8_t, 256> status{};
        for (int n = 1; n < 256; ++n) {
            const int system = gnss::models::SatNumberToSystem(static_cast<gnss::models::SatNumber>(n));
            if (std::find(processed.begin(), processed.end(), system) != processed.end())
                status[static_cast<size_t>(n)] = 0x0A;
            else if (system >= 1 && system <= 8 && system != 5 && system != 6)
                status[static_cast<size_t>(n)] = 0x1A;
        }
        qvx::TQVX_SatArrayNew sats;
        sats.LoadFromStatusBytes(status);
        auto db = Open(project);
        auto rs = db->OpenRecordsetBound("SELECT * FROM Project WHERE ProjID = 0", {});
        rs->Edit();
        sats.SaveToField(*rs);
        rs->Update();
    };
    const struct {
        std::vector<std::string> files;
        std::initializer_list<int> processed;
        const char* failure;  // "" none
    } cases[] = {
        {{Rinex("esbc_galileo_e1x.rnx"), Rinex("esbc_base_304.obs.gz"), Rinex("esbc_nav_hour.rnx")},
         {1, 2},
         "RINEX files could not be written: No satellites selected for output (every satellite of esbc_galileo_e1x is left "
         "out by the project's satellites: Project > Properties, Satellites; a new project takes the systems of Options > "
         "Satellites, Process)"},
        {{Rinex("esbc_galileo_e1x.rnx"), Rinex("esbc_base_304.obs.gz"), Rinex("esbc_nav_hour.rnx")}, {1, 2, 3}, ""},
        {{moved.string(), day, Rinex("esbc_nav_hour.rnx")}, {1, 2}, ""},
        {{moved.string(), day, Rinex("esbc_nav_hour.rnx")}, {1, 2, 3}, ""},
    };
    int k = 0;
    std::vector<double> used;  // the satellites each vector used
    for (const auto& c : cases) {
        SCOPED_TRACE(k);
        const fs::path here = dir.Path() / std::to_string(k++);
        fs::create_directories(here);
        const fs::path project = here / "in.wqa", out = here / "out.wqa";
        std::vector<std::string> argv{Program(), "--new", project.string()};
        argv.insert(argv.end(), c.files.begin(), c.files.end());
        ASSERT_EQ(Exec(here, argv).Code, 0);
        list(project, c.processed);
        const Result r = Exec(here, {Program(), project.string(), out.string()});
        EXPECT_EQ(r.Code, 0) << r.Err;
        const std::string summary = r.Summary();
        if (*c.failure) {
            EXPECT_NE(summary.find(c.failure), std::string::npos) << summary;  // the receiver's record set, named after its file
            continue;
        }
        EXPECT_EQ(summary.find("the chosen systems are not in both files"), std::string::npos) << summary;
        auto db = Open(out);
        EXPECT_EQ(Value(*db, "SELECT Count (*) FROM Solution WHERE EnableForAdjust"), 1) << summary;
        used.push_back(Value(*db, "SELECT SatUsed FROM Solution"));
    }
    // GPS's nine satellites, and with Galileo processed Galileo's beside them
    ASSERT_EQ(used.size(), 3u);
    EXPECT_GE(used[2], used[1] + 5) << used[1] << " " << used[2];
}

// A receiver of two bands as the low-cost ones track them (GPS L1 C/A +
// L2C, Galileo E1 + E5b) against a base of E1 and E5b and against one of
// every band: ESBC00DNK's hour with its antenna moved by 180 m east and
// 95 m south (rinex/esbc_moved_e1e5b.rnx.gz), whole (the settings' GPS) and
// cut to its Galileo records (tools/one_system_cut.py: the program takes
// Galileo, the system both files share); the base of every band is the
// station's day as published (compact, gzipped). The vector is the move, on
// both bands (the second band in the solution's observations), within
// 1.5 mm (rnx2rtkp: 0.7 mm). Before, Galileo was taken on E1 alone, and
// GPS too: the program writes the rover's L2C beside the base's L2 P(Y)
// tracking, named and unfilled, and the engine took the named one.
TEST(mzprocessForeignFiles, ReceiverOfL2cAndE5bPairsOnBothBands) {
    mztest::IsolatedFolder dir("mzprocess-e5b-");
    const fs::path moved = dir.Path() / "MOVD1770.20o", galileo = dir.Path() / "MOVE1770.20o";
    ASSERT_EQ(Shell("gzip -dc '" + Rinex("esbc_moved_e1e5b.rnx.gz") + "' > '" + moved.string() + "'"), 0);
    ASSERT_EQ(Shell("/usr/bin/python3 '" + std::string(MZ_TESTDATA_DIR) + "/tools/one_system_cut.py' '" + moved.string() + "' '" +
                    galileo.string() + "' E C1C,L1C,C7Q,L7Q"),
              0);
    const fs::path day = std::string(MZ_TESTDATA_DIR) + "/ppp-esbc-2020177/ESBC00DNK_R_20201770000_01D_30S_MO.crx.gz";
    // convbin's base has no antenna type: the rover then none either, so
    // that no calibration enters at one end alone.
    const fs::path untyped = dir.Path() / "MOVE1770.20d";
    WriteText(untyped, WithHeaderLine(ReadText(galileo), "ANT # / TYPE", ""));
    constexpr double kMove[3] = {50.7957, 189.5310, -54.0629};
    const struct {
        fs::path rover, base;
        bool galileo;  // the vector of Galileo, else of GPS
    } cases[] = {{untyped, Rinex("esbc_base_304.obs.gz"), true}, {galileo, day, true}, {moved, day, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rover.filename().string() + " against " + c.base.filename().string());
        const fs::path here = dir.Path() / ("with-" + c.rover.filename().string() + c.base.filename().string());
        fs::create_directories(here);
        const Vector v = Process(here, {c.rover, c.base, Rinex("esbc_nav_hour.rnx")});
        EXPECT_EQ(v.recordsets, 2) << v.made;
        EXPECT_TRUE(v.fixed) << v.summary;
        EXPECT_EQ(v.summary.find("Galileo used") != std::string::npos, c.galileo) << v.summary;
        EXPECT_TRUE(v.secondBand) << v.summary;
        EXPECT_LT(std::hypot(v.dx - kMove[0], v.dy - kMove[1], v.dz - kMove[2]), 0.0015) << v.dx << " " << v.dy << " " << v.dz;
    }
}
